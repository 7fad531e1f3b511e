#pragma once

#include "platform/TestSetting.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace orv::platform {

// One IP address record of an adapter, as the system reports it: the dotted
// address and the dotted mask (the mask may be empty).
struct IpAddressString
{
    QString address;
    QString mask;
};

// One network adapter of the machine.
struct AdapterInfo
{
    QString description;
    std::optional<IpAddressString> firstAddress; // first IPv4 address, if any
    QByteArray mac;                              // hardware address bytes, may be empty
};

// Where the adapter list comes from. The real source reads the machine's
// interfaces; tests hand in any list.
class AdapterSource
{
public:
    virtual ~AdapterSource() = default;
    // Fills `adapters` in the order the system reports them (loopback is not
    // an adapter). Returns false when the adapters cannot be read.
    virtual bool readAdapters(QList<AdapterInfo>& adapters) const = 0;
};

// The machine's own interfaces.
class SystemAdapterSource : public AdapterSource
{
public:
    bool readAdapters(QList<AdapterInfo>& adapters) const override;
};

// A fixed list, or a source that fails to read.
class ListAdapterSource : public AdapterSource
{
public:
    explicit ListAdapterSource(QList<AdapterInfo> adapters = {}, bool readable = true)
        : m_adapters(std::move(adapters)), m_readable(readable)
    {
    }
    bool readAdapters(QList<AdapterInfo>& adapters) const override;

private:
    QList<AdapterInfo> m_adapters;
    bool m_readable;
};

// The source the program uses: the machine's interfaces unless a test has
// installed another one.
const AdapterSource& adapterSource();
// For tests: the source adapterSource() gives (nullptr: the machine's).
TestSetting<const AdapterSource*>& adapterSourceForTests();

} // namespace orv::platform
