#pragma once

#include "platform/NetworkAdapters.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orv::discovery {

// Appends one line per adapter: description, TAB, address text, TAB, MAC
// text. Adds nothing when the adapters cannot be read.
void ListNetworkAdapters(QStringList& lines, const platform::AdapterSource& source = platform::adapterSource());

// "192.168.1.20/255.255.255.0"; the address alone when the mask is empty;
// empty for no record.
QString FormatAddressMask(const std::optional<platform::IpAddressString>& record);

// "00-0C-29-3A-5B-7C"; empty for no bytes.
QString macText(const QByteArray& mac);

// The local address the discovery request is sent from: the address of the
// saved adapter's line (without its mask), or empty for "any". With exactly
// one line the saved adapter is cleared: nothing to choose, nothing to keep.
QString GetAdapterAddress(const QStringList& adapterLines, QString& savedAdapter);

// What the adapter page shows for the selected line (none: blank labels,
// Continue disabled, the saved adapter kept).
struct AdapterPageState
{
    QString name;
    QString ip;
    QString mac;
    bool continueEnabled = false;
};
AdapterPageState adapterLineSelected(const std::optional<QString>& selectedLine, QString& savedAdapter);

} // namespace orv::discovery
