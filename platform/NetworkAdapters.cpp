/*
 * Lists the machine's network adapters through Qt's QNetworkInterface, skipping loopback and
 * keeping each adapter's name, its first IPv4 address with mask, and its hardware address as raw
 * bytes. ListAdapterSource serves tests with a fixed list or a failing read. adapterSource() hands
 * out the source a test has installed, and otherwise a function-local static system source.
 */
#include "platform/NetworkAdapters.h"

#include <QNetworkInterface>

namespace orv::platform {

namespace {

// "AA:BB:CC:DD:EE:FF" (Qt's text) back to its bytes; anything else gives none.
QByteArray macBytes(const QString& text)
{
    QByteArray bytes;
    if (text.isEmpty())
        return bytes;
    // Each colon-separated part must be exactly two hex digits, so "00:1A:2B:3C:4D:5E" gives six
    // bytes while "0:1A" or "GG:1A" gives none at all.
    for (const QString& part : text.split(QLatin1Char(':'))) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        if (!ok || part.size() != 2)
            return {};
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}
} // namespace

bool SystemAdapterSource::readAdapters(QList<AdapterInfo>& adapters) const
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        // Loopback is tested both by flag and by type, so either one excludes the interface.
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack) || iface.type() == QNetworkInterface::Loopback)
            continue;
        AdapterInfo info;
        info.description = iface.humanReadableName();
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // Only the first IPv4 entry is kept; a null netmask becomes an empty mask string.
            info.firstAddress = IpAddressString{entry.ip().toString(),
                                                entry.netmask().isNull() ? QString() : entry.netmask().toString()};
            break;
        }
        info.mac = macBytes(iface.hardwareAddress());
        adapters.append(info);
    }
    // Appends to what the caller passed and never clears it; this source never reports failure.
    return true;
}

bool ListAdapterSource::readAdapters(QList<AdapterInfo>& adapters) const
{
    if (!m_readable)
        return false;
    adapters.append(m_adapters);
    return true;
}

const AdapterSource& adapterSource()
{
    static const SystemAdapterSource system;
    // The test setting is consulted on every call, so installing or removing a test source takes
    // effect at once.
    return adapterSourceForTests().value() ? *adapterSourceForTests().value() : system;
}

TestSetting<const AdapterSource*>& adapterSourceForTests()
{
    static TestSetting<const AdapterSource*> source(nullptr);
    return source;
}

} // namespace orv::platform
