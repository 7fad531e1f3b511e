// Discovery replies from anyone on the network against a plain model of the
// server list: which replies make an entry (none longer than 512 bytes or
// holding a control character, at most 256), duplicates, the selected entry
// index for the default server name (kept valid), the trace, and each
// entry taken apart into name, ports and extra text, and its display text.
// No control character ever reaches an entry, a trace line or a settings
// value unescaped: no entry's name holds one, and a reply's text written as
// a settings value is refused when it holds a line break.
//
// Input: records separated by the byte 0x1E. The first is the default
// server name; each further one is a datagram whose first byte picks the
// sender among four addresses.
#include "tests/fuzz/FuzzCheck.h"

#include "discovery/DiscoveryProtocol.h"
#include "platform/IniFile.h"
#include "platform/OrvError.h"
#include "platform/PrintableText.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

using orv::OrvError;
using orv::discovery::DiscoveryProtocol;
using orv::discovery::ServerEntry;
using orv::fuzz::visible;
using orv::platform::isControlCharacter;

namespace {

const char* const Senders[] = {"192.168.1.20", "192.168.1.21", "10.0.0.7", "172.16.5.1"};

// The port text of a reply: decimal digits only (leading zeros allowed), a
// port from 1 to 65535; std::nullopt where the program must refuse it.
std::optional<int> referencePort(const QString& text)
{
    qint64 value = 0;
    for (QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return std::nullopt;
        value = std::min<qint64>(value * 10 + (c.unicode() - '0'), 100000);
    }
    return !text.isEmpty() && value >= 1 && value <= 65535 ? std::optional<int>(int(value)) : std::nullopt;
}

struct Parsed
{
    QString address;
    bool fieldsSet = false;
    bool extraSet = false;
    bool refused = false;
    ServerEntry fields;
};

QString between(const QString& text, qsizetype from, qsizetype to)
{
    return to > from ? text.mid(from + 1, to - from - 1) : QString();
}

// "address=dbsFound:name`port~port[#extra]": the first "=", ":", "`", "~"
// and "#" split it.
Parsed referenceParse(const QString& entry)
{
    Parsed p;
    p.address = entry.contains(u'=') ? entry.left(entry.indexOf(u'=')) : QString();
    const qsizetype colon = entry.indexOf(u':'), grave = entry.indexOf(u'`'), tilde = entry.indexOf(u'~'),
                    hash = entry.indexOf(u'#');
    if (colon < 0 || grave < 0 || tilde < 0)
        return p;
    p.fields.serverName = between(entry, colon, grave);
    const auto database = referencePort(between(entry, grave, tilde));
    const auto second = referencePort(hash >= 0 ? between(entry, tilde, hash) : entry.mid(tilde + 1));
    if (!database || !second) {
        p.refused = true;
        return p;
    }
    p.fields.databasePort = *database;
    p.fields.secondPort = *second;
    // Without "#" the extra text stays as the caller had it.
    p.extraSet = hash >= 0;
    p.fields.extraText = hash >= 0 ? entry.mid(hash + 1) : QString();
    p.fieldsSet = true;
    return p;
}

void checkEntry(const DiscoveryProtocol& protocol, int position)
{
    const QString entry = protocol.serverList().at(position);
    const Parsed expected = referenceParse(entry);
    // Fields the entry does not set stay as they were.
    ServerEntry fields{QStringLiteral("before"), 1, 2, QStringLiteral("kept")};

    QString address, display;
    bool refused = false;
    try {
        address = protocol.parseEntry(position, fields);
    } catch (const OrvError& e) {
        refused = true;
        FUZZ_CHECK(e.message().contains(QLatin1String("is not a valid port number")), e.message());
    }
    FUZZ_CHECK(
        refused == expected.refused,
        QStringLiteral("entry %1: refused %2, expected %3").arg(visible(entry)).arg(refused).arg(expected.refused));
    bool displayRefused = false;
    try {
        display = protocol.displayText(position);
    } catch (const OrvError&) {
        displayRefused = true;
    }
    FUZZ_CHECK(displayRefused == refused, QStringLiteral("display text of %1").arg(visible(entry)));
    if (refused)
        return;
    const ServerEntry before{QStringLiteral("before"), 1, 2, QStringLiteral("kept")};
    ServerEntry want = expected.fieldsSet ? expected.fields : before;
    if (!expected.extraSet)
        want.extraText = before.extraText;
    FUZZ_CHECK(address == expected.address && fields.serverName == want.serverName &&
                   fields.databasePort == want.databasePort && fields.secondPort == want.secondPort &&
                   fields.extraText == want.extraText,
               QStringLiteral("entry %1: %2 / %3 / %4 / %5 / %6")
                   .arg(visible(entry), address, fields.serverName)
                   .arg(fields.databasePort)
                   .arg(fields.secondPort)
                   .arg(fields.extraText));
    const QString name = expected.fieldsSet ? expected.fields.serverName : QString();
    FUZZ_CHECK(display == QStringLiteral("\\\\") + name + QStringLiteral("  - ") + expected.address,
               QStringLiteral("entry %1 shows as %2").arg(visible(entry), visible(display)));
}

bool holdsControl(const QString& text)
{
    for (const QChar c : text)
        if (isControlCharacter(c.unicode()))
            return true;
    return false;
}

QTemporaryDir* settingsFolder = nullptr;

// What the server selection may save of a reply: the chosen entry's name
// (ServerName, LastServerName) holds no control character, so it is one
// line of the settings file; and a reply's text with a line break, written
// as a value, is refused before the file is touched. (The settings file's
// own rules are fuzz_inifile's.)
void checkSettingsValues(const QString& name, const QString& reply)
{
    FUZZ_CHECK(!holdsControl(name), visible(name));
    if (!reply.contains(QLatin1Char('\r')) && !reply.contains(QLatin1Char('\n')))
        return;
    const QString path = settingsFolder->filePath(QStringLiteral("ORVDS.ini"));
    bool refused = false;
    try {
        orv::platform::IniFile(path).writeString(QStringLiteral("Database"), QStringLiteral("ServerName"), reply);
    } catch (const OrvError&) {
        refused = true;
    }
    FUZZ_CHECK(refused && !QFile::exists(path), visible(reply));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // In memory where the system has it: every input writes the file twice.
    static QTemporaryDir folder;
    settingsFolder = &folder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts = orv::fuzz::records(data, size);
    DiscoveryProtocol protocol;
    protocol.setDefaultServerName(orv::platform::fromWindows1252(parts.first()));

    QStringList list; // the model
    // The entries by their lower-case text, so the plain case-insensitive
    // comparison runs only among likely matches (inputs hold hundreds).
    QHash<QString, QStringList> byLowerCase;
    int selected = -1;
    bool full = false;
    qsizetype traceLines = 0;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray& record = parts[i];
        const QString sender = QLatin1String(Senders[record.isEmpty() ? 0 : quint8(record[0]) % 4]);
        const QByteArray datagram = record.mid(1, DiscoveryProtocol::kReplyBufferSize);

        const bool taken = protocol.takeReply(datagram, QHostAddress(sender));

        const QByteArray text = datagram.left(datagram.indexOf('\0') >= 0 ? datagram.indexOf('\0') : datagram.size());
        const QString reply = orv::platform::fromWindows1252(text);
        FUZZ_CHECK(taken == reply.startsWith(QLatin1String("dbsFound")), visible(reply));
        FUZZ_CHECK(protocol.responseCounter() == i, QString::number(protocol.responseCounter()));
        if (!full) {
            // Shown escaped: the text comes back once the escapes are undone.
            const QString line = protocol.traceList().value(traceLines++);
            FUZZ_CHECK(line.endsWith(QStringLiteral(": ") + orv::platform::printable(reply) + QStringLiteral("<>") +
                                     sender + QStringLiteral("<<")),
                       line);
        }
        const bool entryText = text.size() <= DiscoveryProtocol::kLongestReply && !holdsControl(reply);
        if (!full && taken && !reply.startsWith(QLatin1String("dbsFoundX")) && entryText) {
            const QString entry = sender + QLatin1Char('=') + reply;
            bool known = false;
            for (const QString& e : byLowerCase.value(entry.toLower()))
                known = known || e.compare(entry, Qt::CaseInsensitive) == 0;
            if (!known && list.size() == DiscoveryProtocol::kMostServers) {
                full = true;
                ++traceLines;
                FUZZ_CHECK(protocol.traceList().size() == traceLines &&
                               protocol.traceList().last().contains(QLatin1String("further responses")),
                           protocol.traceList().last());
            } else if (!known) {
                list.append(entry);
                byLowerCase[entry.toLower()].append(entry);
                if (!protocol.defaultServerName().isEmpty() && reply.contains(protocol.defaultServerName())) {
                    if (selected == -1)
                        selected = int(list.size() - 1);
                    else if (selected >= 0)
                        selected = -2;
                }
            }
        }
        FUZZ_CHECK(protocol.serverList() == list,
                   QStringLiteral("server list %1").arg(protocol.serverList().join(u'|')));
        FUZZ_CHECK(protocol.selectedIndex() == selected,
                   QStringLiteral("selected %1, expected %2").arg(protocol.selectedIndex()).arg(selected));
        FUZZ_CHECK(protocol.selectedIndex() >= -2 && protocol.selectedIndex() < protocol.serverList().size(),
                   QString::number(protocol.selectedIndex()));
        FUZZ_CHECK(protocol.traceList().size() == traceLines, QString::number(protocol.traceList().size()));
    }
    for (const QString& line : protocol.traceList())
        FUZZ_CHECK(!holdsControl(line), visible(line));
    for (int i = 0; i < protocol.serverList().size(); ++i) {
        FUZZ_CHECK(!holdsControl(protocol.serverList().at(i)), visible(protocol.serverList().at(i)));
        checkEntry(protocol, i);
    }
    // The first entry's name as a settings value, and the last datagram's
    // whole text as one.
    if (!protocol.serverList().isEmpty() || parts.size() > 1) {
        ServerEntry fields;
        try {
            if (!protocol.serverList().isEmpty())
                protocol.parseEntry(0, fields);
        } catch (const OrvError&) {
        }
        const QByteArray last = parts.last().mid(1);
        checkSettingsValues(fields.serverName, orv::platform::fromWindows1252(last.left(
                                                   last.indexOf('\0') >= 0 ? last.indexOf('\0') : last.size())));
    }
    // Outside the list (none selected, several matches) the display text is empty.
    for (int position : {-2, -1, int(protocol.serverList().size())})
        FUZZ_CHECK(protocol.displayText(position) == QStringLiteral("\\\\  - "), protocol.displayText(position));
    return 0;
}
