/*
 * Parses the program's embedded version block into a translations list and string tables whose
 * names match without regard to case. ofExecutable and fromFile read the ELF section from disk and
 * pass its bytes to fromBlock, which does all the parsing. Any read or format failure yields a
 * default object whose hasVersionInfo is false. value and fileVersion normalise names with the
 * same key functions the parser used, so both sides must stay in step.
 */
#include "platform/VersionResource.h"

#include "platform/AppPaths.h"
#include "platform/ElfSection.h"

#include <QRegularExpression>

namespace orv::platform {

namespace {

const QString kFormatLine = QStringLiteral("ORV-VERSION 1");

// Table names are stored upper-cased, so "040904e4" and "040904E4" reach the same table.
QString tableKey(const QString& table)
{
    return table.toUpper();
}

// Item names are case-folded, so "fileversion" finds "FileVersion".
QString itemKey(const QString& item)
{
    return item.toCaseFolded();
}

} // namespace

VersionResource VersionResource::ofExecutable()
{
    return fromFile(executablePath());
}

VersionResource VersionResource::fromFile(const QString& path)
{
    const auto section = readElfSection(path, sectionName);
    if (!section)
        return {};
    return fromBlock(*section);
}

VersionResource VersionResource::fromBlock(const QByteArray& block)
{
    static const QRegularExpression translationLine(QStringLiteral("^Translation=([0-9A-Fa-f]{4}) ([0-9A-Fa-f]{4})$"));
    static const QRegularExpression tableLine(QStringLiteral("^\\[([0-9A-Fa-f]{8})\\]$"));

    // Text after the first NUL is ignored; a block without a NUL is read to its end.
    const qsizetype nul = block.indexOf('\0');
    QStringList lines = QString::fromUtf8(nul < 0 ? block : block.left(nul)).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    if (lines.isEmpty() || lines.first() != kFormatLine)
        return {};

    VersionResource resource;
    QHash<QString, QString>* table = nullptr;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (const auto match = tableLine.match(line); match.hasMatch()) {
            // A repeated header returns the same table, so its items merge with the earlier ones.
            table = &resource.m_tables[tableKey(match.captured(1))];
            continue;
        }
        // Only translation lines may come before the first table header; after it, a
        // "Translation=" line is read as an ordinary item.
        if (!table) {
            const auto match = translationLine.match(line);
            if (!match.hasMatch())
                return {};
            // The two hex groups join into one table key: "0409" and "04e4" give "040904E4".
            resource.m_translations.append(tableKey(match.captured(1) + match.captured(2)));
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Rejects lines without "=" (-1) and lines with an empty name (0). The value is everything
        // after the first "=", so "A=b=c" stores "b=c", and a repeated item keeps its last value.
        if (equals <= 0)
            return {};
        table->insert(itemKey(line.left(equals)), line.mid(equals + 1));
    }
    // Set only after every line has parsed; any early return leaves the default, invalid object.
    resource.m_valid = true;
    return resource;
}

QString VersionResource::firstTranslation() const
{
    return m_translations.isEmpty() ? QString() : m_translations.first();
}

std::optional<QString> VersionResource::value(const QString& table, const QString& item) const
{
    const auto t = m_tables.constFind(tableKey(table));
    if (t == m_tables.constEnd())
        return std::nullopt;
    const auto v = t->constFind(itemKey(item));
    if (v == t->constEnd())
        return std::nullopt;
    return *v;
}

QString VersionResource::fileVersion() const
{
    if (m_translations.isEmpty())
        return {};
    return value(m_translations.first(), QStringLiteral("FileVersion")).value_or(QString());
}

} // namespace orv::platform
