/*
 * Reads and rewrites settings files of bracketed sections and key=value lines. Every call loads
 * the file afresh into a list of lines, each with its own line end, falling back to the defaults
 * file while the user's own file cannot be read. Lookups find the section header and then the key
 * within it, comparing names without regard to case, and the first match wins. Writes change,
 * insert or remove one line and save the whole list through replaceFileInOwnFolder, so untouched
 * lines and their ends go back byte for byte. Text goes through Windows-1252 both ways.
 */
#include "platform/IniFile.h"

#include "platform/AppPaths.h"
#include "platform/OrvError.h"
#include "platform/TextFile.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace orv::platform {

namespace {

// One line of the file as stored: its text and its own line end, so lines
// that a write does not touch go back exactly as they were.
struct Line
{
    QByteArray text;
    QByteArray end;
};

struct Parsed
{
    // True when either file could be read, even if it was empty.
    bool exists = false;
    QList<Line> lines;
};

// The lines of the file, or of the administrator's copy while the user has
// none of their own.
Parsed load(const QString& path, const QString& defaultsPath)
{
    Parsed p;
    std::optional<QByteArray> read = readSettingsBytes(path);
    // The defaults file is read only while the user's own cannot be; once the user has a file, the
    // defaults no longer show through, not even for keys the user's file lacks.
    if (!read && !defaultsPath.isEmpty())
        read = readSettingsBytes(defaultsPath);
    if (!read)
        return p;
    p.exists = true;
    const QByteArray& bytes = *read;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', start);
        Line line;
        // A last line without a newline keeps an empty end, which writeString checks before adding
        // lines after it.
        if (nl < 0) {
            line.text = bytes.mid(start);
            start = bytes.size();
        } else {
            qsizetype textEnd = nl;
            // textEnd > start stops the check from reading the previous line's byte when the
            // newline comes first; "\r\n" alone gives empty text with the end "\r\n".
            if (textEnd > start && bytes[textEnd - 1] == '\r')
                --textEnd;
            line.text = bytes.mid(start, textEnd - start);
            line.end = bytes.mid(textEnd, nl + 1 - textEnd);
            start = nl + 1;
        }
        p.lines.append(line);
    }
    return p;
}

// The section name of a header line, or a null string.
QString sectionOf(const QByteArray& text)
{
    const QString t = fromWindows1252(text).trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return QString();
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    // Without a closing bracket the rest of the line is the name: "[Main" reads as Main.
    const QString name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    // An empty name comes back empty but not null, so callers can tell "[]" from a line that is no
    // header.
    return name.isNull() ? QStringLiteral("") : name;
}

// Key and raw value of a "key=value" line; false for other lines.
bool keyValueOf(const QByteArray& text, QString* key, QString* value)
{
    const QString t = fromWindows1252(text);
    const QString trimmed = t.trimmed();
    // Comment lines starting with ';' and header lines are never key lines, even when they contain
    // '='.
    if (trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('[')))
        return false;
    // The first '=' splits, so a value may contain more of them.
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = t.left(eq).trimmed();
    *value = t.mid(eq + 1).trimmed();
    return true;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index of the section's header line, or -1.
qsizetype findSection(const Parsed& p, const QString& section)
{
    for (qsizetype i = 0; i < p.lines.size(); ++i) {
        const QString name = sectionOf(p.lines[i].text);
        // The first header with the name wins; a later section of the same name is never reached.
        if (!name.isNull() && sameName(name, section.trimmed()))
            return i;
    }
    return -1;
}

// Index of the key's line inside the section, or -1; *sectionEnd is the
// index just after the section's last line.
qsizetype findKey(const Parsed& p, qsizetype sectionLine, const QString& key, QString* value,
                  qsizetype* sectionEnd = nullptr)
{
    qsizetype found = -1;
    qsizetype i = sectionLine + 1;
    for (; i < p.lines.size(); ++i) {
        // The next header ends the section; the loop runs on past a match so that sectionEnd is
        // still found.
        if (!sectionOf(p.lines[i].text).isNull())
            break;
        QString k, v;
        if (found < 0 && keyValueOf(p.lines[i].text, &k, &v) && sameName(k, key.trimmed())) {
            found = i;
            if (value)
                *value = v;
        }
    }
    if (sectionEnd)
        *sectionEnd = i;
    return found;
}

bool lookup(const Parsed& p, const QString& section, const QString& key, QString* value)
{
    const qsizetype s = findSection(p, section);
    return s >= 0 && findKey(p, s, key, value) >= 0;
}

void save(const QString& path, const QList<Line>& lines, MissingFolder missingFolder)
{
    QByteArray bytes;
    for (const Line& line : lines)
        bytes += line.text + line.end;
    switch (replaceFileInOwnFolder(path, bytes, missingFolder)) {
    case WriteOutcome::Written:
        return;
    case WriteOutcome::NotOwnFolder:
        throw OrvError(QStringLiteral("Unable to write to %1: the folder %2 belongs to another user, and settings are "
                                      "written only into folders of the user's own")
                           .arg(path, QFileInfo(path).absolutePath()));
    case WriteOutcome::Failed:
        break;
    }
    throw OrvError(QStringLiteral("Unable to write to %1").arg(path));
}

const QByteArray CrLf("\r\n");

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

IniFile::IniFile(const QString& path) : m_path(path) {}

IniFile::IniFile(const QString& path, const QString& defaultsPath, MissingFolder missingFolder)
    : m_path(path), m_defaultsPath(defaultsPath), m_missingFolder(missingFolder)
{
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    QString value;
    if (!lookup(load(m_path, m_defaultsPath), section, key, &value))
        return defaultValue;
    // Strips one pair of matching outer quotes, single or double; a lone or mismatched quote
    // stays.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    QString text;
    if (!lookup(load(m_path, m_defaultsPath), section, key, &text))
        return defaultValue;
    bool ok = false;
    int result = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        // Hexadecimal digits right after the prefix and nothing else (Qt's
        // conversion would also skip blanks and a second "0x").
        quint64 u = 0;
        ok = text.size() > 2;
        for (qsizetype i = 2; ok && i < text.size(); ++i) {
            const int digit = hexDigit(text[i]);
            ok = digit >= 0;
            // The clamp at 2^32 keeps u from wrapping on long digit runs, and the check below
            // refuses anything that reaches it.
            u = std::min<quint64>(u * 16 + quint64(digit), quint64(1) << 32);
        }
        ok = ok && u <= 0xFFFFFFFFu;
        // "0x80000000" gives 2147483648 as u and then -2147483648.
        result = int(quint32(u)); // "0xFFFFFFFF" is -1, as a 32-bit profile value
    } else {
        // A sign and decimal digits, nothing else (Qt's conversion would stop
        // at a NUL character).
        qint64 value = 0;
        const qsizetype first = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
        ok = text.size() > first;
        for (qsizetype i = first; ok && i < text.size(); ++i) {
            // hexDigit is reused with a bound of 10, so only 0 to 9 pass.
            const int digit = hexDigit(text[i]);
            ok = digit >= 0 && digit < 10;
            // Clamped at 2^32 as in the hexadecimal branch, a value outside int with either sign,
            // which the range check then refuses.
            value = std::min<qint64>(value * 10 + digit, qint64(1) << 32);
        }
        value = text.startsWith(QLatin1Char('-')) ? -value : value;
        // "-2147483648" gives 2147483648, negated to the int minimum, which passes.
        ok = ok && value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
        result = int(value);
    }
    // Text that is empty, malformed or out of range gives defaultValue, never a partial number.
    return ok ? result : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // Any non-zero number is true; text that is not a number gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    Parsed p = load(m_path, m_defaultsPath);
    // The value is written as given; readString trims it and strips one pair of outer quotes on
    // reading.
    const QByteArray newLine = toWindows1252(key.trimmed()) + '=' + toWindows1252(value);
    const qsizetype s = findSection(p, section);
    if (s < 0) {
        // A last line without an end gets CRLF, otherwise the new header would join it.
        if (!p.lines.isEmpty() && p.lines.back().end.isEmpty())
            p.lines.back().end = CrLf;
        p.lines.append(Line{'[' + toWindows1252(section.trimmed()) + ']', CrLf});
        p.lines.append(Line{newLine, CrLf});
    } else {
        qsizetype sectionEnd = 0;
        const qsizetype k = findKey(p, s, key, nullptr, &sectionEnd);
        if (k >= 0) {
            p.lines[k].text = newLine;
        } else {
            // After the section's last non-blank line.
            qsizetype at = sectionEnd;
            // Backs over trailing blank lines so the key follows the section's last entry and the
            // blanks still separate it from the next section; at most it stops right after the
            // header.
            while (at > s + 1 && p.lines[at - 1].text.trimmed().isEmpty())
                --at;
            // The line before the insert may be the file's last and have no end; CRLF keeps the
            // two lines apart.
            if (p.lines[at - 1].end.isEmpty())
                p.lines[at - 1].end = CrLf;
            p.lines.insert(at, Line{newLine, CrLf});
        }
    }
    // The list goes to m_path even when it was loaded from the defaults file, so the user's file
    // then starts as a copy of the administrator's.
    save(m_path, p.lines, m_missingFolder);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    Parsed p = load(m_path, m_defaultsPath);
    const qsizetype s = findSection(p, section);
    if (s < 0)
        return;
    const qsizetype k = findKey(p, s, key, nullptr);
    if (k < 0)
        return;
    // When the key existed only in the defaults file, this saves the user a copy without it.
    p.lines.removeAt(k);
    save(m_path, p.lines, m_missingFolder);
}

bool IniFile::sectionExists(const QString& section) const
{
    return findSection(load(m_path, m_defaultsPath), section) >= 0;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    QString value;
    return lookup(load(m_path, m_defaultsPath), section, key, &value);
}

IniFile settingsFile(const QString& fileName)
{
    // A user file read through the shared defaults file of the same name, with missingDataFolder()
    // deciding what happens when the folder does not exist.
    return IniFile(userSettingsFile(fileName), sharedSettingsFile(fileName), missingDataFolder());
}

} // namespace orv::platform
