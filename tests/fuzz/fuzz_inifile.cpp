// Settings files that people edit by hand: reads against a plain model of
// the profile rules, and writes and deletes that change only their own line
// and keep every other byte (line ends, blanks, comments, odd lines); a value
// with a line break or a NUL is refused and changes nothing.
//
// Input: records separated by the byte 0x1E: the operation ("w" write, "d"
// delete, "i" integer write, anything else only reads), the section, the
// key, the value, and the file's bytes (the rest, which may hold 0x1E too).
// An "n" in the operation record starts without a file.
#include "tests/fuzz/FuzzCheck.h"

#include "platform/IniFile.h"
#include "platform/OrvError.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

using orv::OrvError;
using orv::fuzz::visible;
using orv::platform::fromWindows1252;
using orv::platform::IniFile;
using orv::platform::toWindows1252;

namespace {

QString path()
{
    // In memory where the machine has it: the target writes a file per input.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/orv-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/orv-fuzz-XXXXXX"));
    return dir.filePath(QStringLiteral("fuzz.ini"));
}

QByteArray readFile()
{
    QFile f(path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lines with their own line ends ("\n", "\r\n" or none for the last).
QList<QByteArray> splitLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', start);
        const qsizetype end = nl < 0 ? bytes.size() : nl + 1;
        lines.append(bytes.mid(start, end - start));
        start = end;
    }
    return lines;
}

QString lineText(const QByteArray& line)
{
    QByteArray t = line;
    if (t.endsWith('\n'))
        t.chop(1);
    if (t.endsWith('\r') && line.endsWith('\n'))
        t.chop(1);
    return fromWindows1252(t);
}

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<QString> sectionName(const QString& text)
{
    const QString t = text.trimmed();
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
}

// The raw value of the first matching key in the first matching section.
std::optional<QString> referenceLookup(const QByteArray& bytes, const QString& section, const QString& key)
{
    const QList<QByteArray> lines = splitLines(bytes);
    qsizetype i = 0;
    for (; i < lines.size(); ++i) {
        const auto name = sectionName(lineText(lines[i]));
        if (name && same(*name, section.trimmed()))
            break;
    }
    for (++i; i < lines.size(); ++i) {
        const QString t = lineText(lines[i]);
        if (sectionName(t))
            return std::nullopt;
        if (t.trimmed().startsWith(u';') || !t.contains(u'='))
            continue;
        if (same(t.left(t.indexOf(u'=')).trimmed(), key.trimmed()))
            return t.mid(t.indexOf(u'=') + 1).trimmed();
    }
    return std::nullopt;
}

QString unquoted(QString v)
{
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// Decimal, or hexadecimal after "0x" (the 32-bit pattern); nothing else.
std::optional<int> referenceInteger(const QString& text)
{
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        if (text.size() == 2)
            return std::nullopt;
        quint64 v = 0;
        for (QChar c : text.mid(2)) {
            const int d = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
            if (d < 0 || c.unicode() > 127)
                return std::nullopt;
            v = std::min<quint64>(v * 16 + quint64(d), quint64(1) << 40);
        }
        return v > 0xFFFFFFFFu ? std::nullopt : std::optional<int>(int(quint32(v)));
    }
    qsizetype i = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        if (text[i].unicode() < '0' || text[i].unicode() > '9')
            return std::nullopt;
        v = std::min<qint64>(v * 10 + (text[i].unicode() - '0'), qint64(1) << 40);
    }
    v = text.startsWith(u'-') ? -v : v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

// Index of the section's header line and of the line just after the
// section; -1 when there is no such section.
qsizetype sectionAt(const QList<QByteArray>& lines, const QString& section, qsizetype* sectionEnd)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lineText(lines[i]));
        if (!name || !same(*name, section.trimmed()))
            continue;
        qsizetype end = i + 1;
        while (end < lines.size() && !sectionName(lineText(lines[end])))
            ++end;
        *sectionEnd = end;
        return i;
    }
    return -1;
}

qsizetype keyAt(const QList<QByteArray>& lines, qsizetype from, qsizetype to, const QString& key)
{
    for (qsizetype i = from; i < to; ++i) {
        const QString t = lineText(lines[i]);
        if (!t.trimmed().startsWith(u';') && t.contains(u'=') && same(t.left(t.indexOf(u'=')).trimmed(), key.trimmed()))
            return i;
    }
    return -1;
}

QByteArray withEnd(QByteArray line)
{
    return line.endsWith('\n') ? line : line + "\r\n";
}

QByteArray referenceWrite(const QByteArray& bytes, const QString& section, const QString& key, const QByteArray& line)
{
    QList<QByteArray> lines = splitLines(bytes);
    qsizetype end = 0;
    const qsizetype s = sectionAt(lines, section, &end);
    if (s < 0) {
        if (!lines.isEmpty())
            lines.last() = withEnd(lines.last());
        lines.append('[' + toWindows1252(section.trimmed()) + "]\r\n");
        lines.append(line + "\r\n");
        return lines.join();
    }
    if (const qsizetype k = keyAt(lines, s + 1, end, key); k >= 0) {
        const QByteArray& old = lines[k];
        lines[k] = line + (old.endsWith("\r\n") ? "\r\n" : old.endsWith('\n') ? "\n" : "");
        return lines.join();
    }
    // After the section's last line that is not blank.
    qsizetype at = end;
    while (at > s + 1 && lines[at - 1].trimmed().isEmpty())
        --at;
    lines[at - 1] = withEnd(lines[at - 1]);
    lines.insert(at, line + "\r\n");
    return lines.join();
}

QByteArray referenceDelete(const QByteArray& bytes, const QString& section, const QString& key)
{
    QList<QByteArray> lines = splitLines(bytes);
    qsizetype end = 0;
    const qsizetype s = sectionAt(lines, section, &end);
    const qsizetype k = s < 0 ? -1 : keyAt(lines, s + 1, end, key);
    if (k >= 0)
        lines.removeAt(k);
    return lines.join();
}

// The operation's own section and key first, then some that the file
// names, capped so that one input stays quick.
QList<std::pair<QString, QString>> namesIn(const QByteArray& bytes, const QString& section, const QString& key)
{
    QStringList sections{section}, keys{key};
    for (const QByteArray& line : splitLines(bytes)) {
        const QString t = lineText(line);
        if (const auto name = sectionName(t); name && sections.size() < 3)
            sections.append(*name);
        else if (t.contains(u'=') && keys.size() < 4)
            keys.append(t.left(t.indexOf(u'=')).trimmed());
    }
    QList<std::pair<QString, QString>> pairs;
    for (const QString& s : sections)
        for (const QString& k : keys)
            pairs.append({s, k});
    return pairs;
}

void checkReads(const QByteArray& bytes, const QList<std::pair<QString, QString>>& pairs)
{
    IniFile ini(path());
    for (const auto& [section, key] : pairs) {
        const auto raw = referenceLookup(bytes, section, key);
        const QString value = ini.readString(section, key, QStringLiteral("(default)"));
        FUZZ_CHECK(
            value == (raw ? unquoted(*raw) : QStringLiteral("(default)")),
            QStringLiteral("[%1] %2 reads %3, expected %4")
                .arg(visible(section), visible(key), visible(value), raw ? visible(*raw) : QStringLiteral("none")));
        const bool own = section == pairs.first().first && key == pairs.first().second;
        FUZZ_CHECK(!own || ini.valueExists(section, key) == raw.has_value(), visible(key));
        const auto number = raw ? referenceInteger(*raw) : std::nullopt;
        FUZZ_CHECK(ini.readInteger(section, key, -7) == number.value_or(-7),
                   QStringLiteral("[%1] %2 = %3 reads as integer %4")
                       .arg(visible(section), visible(key), raw ? visible(*raw) : QString())
                       .arg(ini.readInteger(section, key, -7)));
        FUZZ_CHECK(!own || ini.readBool(section, key, true) == (number ? *number != 0 : true), visible(key));
    }
}

// Text that a write can store and read back: single-byte, one line.
QString storable(const QByteArray& bytes)
{
    QString t = fromWindows1252(bytes);
    t.remove(u'\r').remove(u'\n');
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> parts = input.split('\x1e');
    while (parts.size() < 5)
        parts.append(QByteArray());
    const char op = parts[0].isEmpty() ? 'r' : parts[0][0];
    const QString section = storable(parts[1]).remove(u']');
    QString key = storable(parts[2]).remove(u'=');
    while (key.trimmed().startsWith(u'[') || key.trimmed().startsWith(u';'))
        key = key.trimmed().mid(1);
    const QString value = storable(parts[3]);
    const bool noFile = parts[0].contains('n');
    QByteArray before = noFile ? QByteArray() : parts.mid(4).join('\x1e');
    {
        QFile::remove(path());
        if (!noFile) {
            QFile f(path());
            if (!f.open(QIODevice::WriteOnly) || f.write(before) != before.size())
                return 0;
        }
    }

    // The code page: every byte comes back as it was.
    FUZZ_CHECK(toWindows1252(fromWindows1252(before)) == before, QStringLiteral("code page round trip"));

    const auto pairs = namesIn(before, section, key);
    checkReads(before, pairs);
    IniFile ini(path());
    qsizetype sectionEnd = 0;
    FUZZ_CHECK(ini.sectionExists(section) == (sectionAt(splitLines(before), section, &sectionEnd) >= 0),
               visible(section));

    QList<QByteArray> expectedNew; // lines a write adds or puts in place of the old one
    if (op == 'w' || op == 'i') {
        // A value with a line break or a NUL would make lines of its own (or
        // be cut): refused, and the file stays as it was (or is not made).
        const auto refused = [&](const QString& text) {
            try {
                ini.writeString(section, key, text);
            } catch (const OrvError&) {
                return readFile() == before && QFile::exists(path()) == !noFile;
            }
            return false;
        };
        const QString raw = fromWindows1252(parts[3]);
        if (op == 'w' && raw != value)
            FUZZ_CHECK(refused(raw), visible(raw));
        const QString written =
            op == 'i' ? QString::number(value.toUtf8().size() * (value.startsWith(u'-') ? -1 : 1)) : value;
        if (written.contains(QChar(0))) {
            FUZZ_CHECK(refused(written), visible(written));
            return 0;
        }
        try {
            if (op == 'i')
                ini.writeInteger(section, key, written.toInt());
            else
                ini.writeString(section, key, written);
        } catch (const OrvError& e) {
            FUZZ_CHECK(false, e.message());
        }
        const QString stored = ini.readString(section, key, QString());
        FUZZ_CHECK(stored == unquoted(written.trimmed()),
                   QStringLiteral("[%1] %2 written %3, reads %4")
                       .arg(visible(section), visible(key), visible(written), visible(stored)));
        FUZZ_CHECK(ini.sectionExists(section), visible(section));
        expectedNew.append(toWindows1252(key.trimmed()) + '=' + toWindows1252(written));
    } else if (op == 'd') {
        ini.deleteKey(section, key);
        FUZZ_CHECK(QFile::exists(path()) == !noFile, QStringLiteral("a delete created the file"));
    }
    const QByteArray after = readFile();

    // Every other name reads as before.
    for (const auto& [s, k] : pairs) {
        if (same(s.trimmed(), section.trimmed()) && same(k.trimmed(), key.trimmed()))
            continue;
        const auto was = referenceLookup(before, s, k);
        const auto now = referenceLookup(after, s, k);
        FUZZ_CHECK(was == now,
                   QStringLiteral("[%1] %2 changed from %3 to %4")
                       .arg(visible(s), visible(k), was ? visible(*was) : QString(), now ? visible(*now) : QString()));
    }

    // Bytes: the old lines, each kept as it was, except the one line the
    // operation replaces or removes, the new lines it adds, and a missing
    // line end after the old last line when a line goes after it.
    const QByteArray expected = op == 'w' || op == 'i' ? referenceWrite(before, section, key, expectedNew.first())
                                : op == 'd'            ? referenceDelete(before, section, key)
                                                       : before;
    FUZZ_CHECK(
        after == expected,
        QStringLiteral("before %1\nafter %2\nexpected %3").arg(visible(before), visible(after), visible(expected)));
    return 0;
}
