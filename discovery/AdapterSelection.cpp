/*
 * Builds the tab-separated adapter lines that the adapter page lists, and reads them back.
 * ListNetworkAdapters joins each adapter's description, its address text and its MAC text.
 * GetAdapterAddress later cuts the address column out of the line that holds the saved adapter.
 * adapterLineSelected splits a chosen line into the page's labels and stores its MAC column as the
 * saved adapter, the one piece of state the other functions share.
 */
#include "discovery/AdapterSelection.h"

namespace orv::discovery {

namespace {
const QChar kTab = QLatin1Char('\t');
}

void ListNetworkAdapters(QStringList& lines, const platform::AdapterSource& source)
{
    QList<platform::AdapterInfo> adapters;
    if (!source.readAdapters(adapters))
        return;
    for (const platform::AdapterInfo& adapter : adapters)
        lines.append(adapter.description + kTab + FormatAddressMask(adapter.firstAddress) + kTab +
                     macText(adapter.mac));
}

QString FormatAddressMask(const std::optional<platform::IpAddressString>& record)
{
    if (!record)
        return {};
    QString text = record->address;
    if (!record->mask.isEmpty())
        text += QLatin1Char('/') + record->mask;
    return text;
}

QString macText(const QByteArray& mac)
{
    QStringList parts;
    // Each byte becomes two upper-case hex digits, so byte 12 gives "0C"; the cast keeps bytes
    // above 127 from being formatted as negative numbers.
    for (char byte : mac)
        parts.append(QStringLiteral("%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')).toUpper());
    return parts.join(QLatin1Char('-'));
}

QString GetAdapterAddress(const QStringList& adapterLines, QString& savedAdapter)
{
    QString result;
    if (adapterLines.size() == 1) {
        savedAdapter.clear();
        return result;
    }
    if (adapterLines.size() > 1 && !savedAdapter.isEmpty()) {
        for (const QString& line : adapterLines) {
            // This is a substring test on the whole line, so the saved MAC text may match in any
            // column.
            if (!line.contains(savedAdapter))
                continue;
            const QString column = line.section(kTab, 1, 1);
            result = column.section(QLatin1Char('/'), 0, 0); // last match wins
        }
    }
    return result;
}

AdapterPageState adapterLineSelected(const std::optional<QString>& selectedLine, QString& savedAdapter)
{
    AdapterPageState state;
    if (!selectedLine)
        return state;
    const QString& line = *selectedLine;
    state.name = line.section(kTab, 0, 0);
    state.ip = line.section(kTab, 1, 1);
    state.mac = line.section(kTab, 2);
    state.continueEnabled = true;
    savedAdapter = state.mac;
    return state;
}

} // namespace orv::discovery
