/*
 * Unit tests for the discovery protocol. The free functions parseServerListEntry and
 * serverDisplayText take stored entries of the form "address=dbsFound:name`port~port#extra". A
 * DiscoveryProtocol instance is fed raw datagrams through takeReply, then checked through
 * serverList, selectedIndex, responseCounter and traceList. Every test builds its own protocol
 * object, so no cycle state carries from one test to the next; clearServerList and openSockets are
 * the calls that start a new cycle inside a test. The trace tests read SDTraceLog.txt from the
 * folder of the redirected executable path, and the fixture pins the C locale because trace time
 * stamps use the default locale's time separator.
 */
#include "discovery/DiscoveryProtocol.h"
#include "tests/common/TestMain.h"

#include "platform/AppPaths.h"
#include "platform/OrvError.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using orv::platform::TestOverride;
using namespace orv::discovery;

// Fixture shared by every test. Its members redirect the executable path into a fresh temporary
// folder, so each trace file lands where the tests can read it.
class TestDiscoveryProtocol : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test. A temporary folder that could not be made fails the test here, before
    // any trace write can go astray.
    void init();
    // Runs after each test and undoes the default locale, including the one traceLineFormat sets.
    void cleanup();

    void parseEntry_data();
    void parseEntry();
    void parseEntryBadPort_data();
    void parseEntryBadPort();
    void parseEntryPositionOutOfRange();
    void displayText_data();
    void displayText();

    void requestText();
    void repliesMakeEntries();
    void sameServerTwiceOneEntry();
    void exclusionMarkNoEntry();
    void notAReply_data();
    void notAReply();
    void emptyDatagramTrace();
    void replyCutAtNul();
    void defaultServerName_data();
    void defaultServerName();
    void openSocketsResetsCycleState();

    void hostileReplies_data();
    void hostileReplies();
    void duplicatesWithoutRegardToCase_data();
    void duplicatesWithoutRegardToCase();
    void mostServersPerCycle();

    void traceLineFormat_data();
    void traceLineFormat();
    void traceFileBytes();
    void traceShowsEveryReplyByte();
    void traceStaysUnderItsLimit();
    void unwritableTraceFileSkipped();

private:
    // Declared before m_executable on purpose: members are built in declaration order, and the
    // override's initializer already calls m_dir.filePath.
    QTemporaryDir m_dir;
    // While the fixture lives, the executable path points at a file inside m_dir, so trace saves
    // write SDTraceLog.txt into m_dir.
    const orv::platform::TestOverride<QString> m_executable{orv::platform::executablePathForTests(),
                                                            m_dir.filePath("ferromont-export")};
};

void TestDiscoveryProtocol::init()
{
    QVERIFY(m_dir.isValid());
    // traceFileBytes and the other trace checks expect ':' between the time parts, which the C
    // locale gives.
    QLocale::setDefault(QLocale::c());
}

void TestDiscoveryProtocol::cleanup()
{
    QLocale::setDefault(QLocale::system());
}

// Each row gives an entry and the fields expected after parsing. Where a separator is missing, the
// expected fields are the starting values, which shows that nothing was written.
void TestDiscoveryProtocol::parseEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("dbPort");
    QTest::addColumn<int>("secondPort");
    QTest::addColumn<QString>("extra");
    // Fields start as name "old", ports 1 and 2, extra "keep": unchanged values show through.
    QTest::newRow("all separators") << "192.168.1.20=dbsFound:BACKOFFICE`22007~22008#v4.25"
                                    << "192.168.1.20"
                                    << "BACKOFFICE" << 22007 << 22008 << "v4.25";
    QTest::newRow("no hash: second port to the end, extra untouched") << "10.0.0.2=dbsFound:TILL1`22007~22008"
                                                                      << "10.0.0.2"
                                                                      << "TILL1" << 22007 << 22008 << "keep";
    QTest::newRow("empty extra after hash") << "10.0.0.2=dbsFound:S`1~2#"
                                            << "10.0.0.2"
                                            << "S" << 1 << 2 << "";
    // Only the first '#' after the tilde splits the entry; everything after it, separators
    // included, becomes the extra text.
    QTest::newRow("extra with separators") << "10.0.0.2=dbsFound:S`1~2#a:b`c~d#e"
                                           << "10.0.0.2"
                                           << "S" << 1 << 2 << "a:b`c~d#e";
    // The name starts after the first ':' that follows the prefix, so the "ZZZ" in between never
    // reaches any field.
    QTest::newRow("text between prefix and colon ignored") << "10.0.0.3=dbsFoundZZZ:NAME`5~6"
                                                           << "10.0.0.3"
                                                           << "NAME" << 5 << 6 << "keep";
    // Any one of ':', '`' or '~' missing means the address is still returned but every field keeps
    // its old value.
    QTest::newRow("no colon: address only") << "10.0.0.4=dbsFoundNAME`22007~22008"
                                            << "10.0.0.4"
                                            << "old" << 1 << 2 << "keep";
    QTest::newRow("no grave: address only") << "10.0.0.4=dbsFound:NAME22007~22008"
                                            << "10.0.0.4"
                                            << "old" << 1 << 2 << "keep";
    QTest::newRow("no tilde: address only") << "10.0.0.4=dbsFound:NAME`22007"
                                            << "10.0.0.4"
                                            << "old" << 1 << 2 << "keep";
    // Without '=' the returned address is empty, yet the fields are still parsed from the rest.
    QTest::newRow("no equals: no address") << "dbsFound:NAME`7~8"
                                           << ""
                                           << "NAME" << 7 << 8 << "keep";
    QTest::newRow("empty name") << "10.0.0.5=dbsFound:`7~8"
                                << "10.0.0.5"
                                << "" << 7 << 8 << "keep";
    QTest::newRow("lowest and highest ports") << "10.0.0.6=dbsFound:S`1~65535"
                                              << "10.0.0.6"
                                              << "S" << 1 << 65535 << "keep";
    // Leading zeros are stripped by the number parse, so "00022008" gives 22008. Compare the
    // "00000" row among the bad ports, which is refused as port 0.
    QTest::newRow("leading zeros are digits") << "10.0.0.6=dbsFound:S`022007~00022008#"
                                              << "10.0.0.6"
                                              << "S" << 22007 << 22008 << "";
}

void TestDiscoveryProtocol::parseEntry()
{
    QFETCH(QString, entry);
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(int, dbPort);
    QFETCH(int, secondPort);
    QFETCH(QString, extra);
    // The fields start with sentinel values so the comparisons below can tell written fields from
    // untouched ones.
    ServerEntry fields{"old", 1, 2, "keep"};
    QCOMPARE(parseServerListEntry(entry, fields), address);
    QCOMPARE(fields.serverName, name);
    QCOMPARE(fields.databasePort, dbPort);
    QCOMPARE(fields.secondPort, secondPort);
    QCOMPARE(fields.extraText, extra);
}

// Each row holds one entry whose database port or second port must be refused with an OrvError.
void TestDiscoveryProtocol::parseEntryBadPort_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("database port letters") << "10.0.0.2=dbsFound:S`22x07~22008";
    QTest::newRow("database port empty") << "10.0.0.2=dbsFound:S`~22008";
    QTest::newRow("second port letters") << "10.0.0.2=dbsFound:S`22007~abc";
    QTest::newRow("second port before hash empty") << "10.0.0.2=dbsFound:S`22007~#x";
    QTest::newRow("second port to end empty") << "10.0.0.2=dbsFound:S`22007~";
    // Decimal digits only: no blanks, sign or line end around them.
    QTest::newRow("database port leading blank") << "10.0.0.2=dbsFound:S` 22007~22008";
    QTest::newRow("database port trailing blank") << "10.0.0.2=dbsFound:S`22007 ~22008";
    QTest::newRow("database port plus sign") << "10.0.0.2=dbsFound:S`+22007~22008";
    QTest::newRow("database port minus sign") << "10.0.0.2=dbsFound:S`-22007~22008";
    QTest::newRow("database port tab") << "10.0.0.2=dbsFound:S`\t22007~22008";
    QTest::newRow("second port line end") << "10.0.0.2=dbsFound:S`22007~22008\r\n";
    QTest::newRow("second port before hash blank") << "10.0.0.2=dbsFound:S`22007~22008 #x";
    QTest::newRow("second port plus sign") << "10.0.0.2=dbsFound:S`22007~+22008";
    // Digits from another script are refused, so only ASCII 0 to 9 make a port.
    QTest::newRow("database port other digits") << QString::fromUtf8("10.0.0.2=dbsFound:S`\u0662\u0662007~22008");
    // A number that names no port, instead of wrapping to another one.
    QTest::newRow("database port 0") << "10.0.0.2=dbsFound:S`0~22008";
    QTest::newRow("database port 00000") << "10.0.0.2=dbsFound:S`00000~22008";
    QTest::newRow("database port 65536") << "10.0.0.2=dbsFound:S`65536~22008";
    // 4294970602 is 4294967296 + 3306, so a parse that wrapped modulo 2^32 would accept it as
    // 3306.
    QTest::newRow("database port wraps to 3306") << "10.0.0.2=dbsFound:S`4294970602~22008";
    QTest::newRow("database port very long") << "10.0.0.2=dbsFound:S`99999999999999999999999~22008";
    QTest::newRow("second port 0") << "10.0.0.2=dbsFound:S`22007~0";
    QTest::newRow("second port 70000") << "10.0.0.2=dbsFound:S`22007~70000#x";
}

// Checks that parseServerListEntry throws rather than returning, and that the message names the
// port problem.
void TestDiscoveryProtocol::parseEntryBadPort()
{
    QFETCH(QString, entry);
    ServerEntry fields;
    try {
        parseServerListEntry(entry, fields);
        QFAIL("no error raised");
    } catch (const orv::OrvError& e) {
        QVERIFY2(e.message().contains("not a valid port number"), qPrintable(e.message()));
    }
    // A default ServerEntry has an empty name. Finding it still empty shows the name was not
    // stored before the port check failed.
    QCOMPARE(fields.serverName, QString()); // nothing half-filled
}

// parseEntry by list position returns an empty address and leaves the fields alone when the
// position is not in serverList: 0 on an empty list, 1 on a list of one.
void TestDiscoveryProtocol::parseEntryPositionOutOfRange()
{
    DiscoveryProtocol protocol;
    ServerEntry fields{"old", 1, 2, "x"};
    QCOMPARE(protocol.parseEntry(0, fields), QString());
    // takeReply stores the entry as the sender's address, '=' and the reply text.
    QVERIFY(protocol.takeReply("dbsFound:A`3~4", QHostAddress("10.0.0.1")));
    QCOMPARE(protocol.serverList(), QStringList({"10.0.0.1=dbsFound:A`3~4"}));
    QCOMPARE(protocol.parseEntry(1, fields), QString());
    QCOMPARE(fields.serverName, QString("old"));
    QCOMPARE(protocol.parseEntry(0, fields), QString("10.0.0.1"));
    QCOMPARE(fields.serverName, QString("A"));
}

// Expected display text is two backslashes, the name, two blanks, "- " and the address. With no
// ':' the name is empty, and the extra text is never shown.
void TestDiscoveryProtocol::displayText_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected");
    QTest::newRow("named") << "192.168.1.20=dbsFound:BACKOFFICE`22007~22008"
                           << "\\\\BACKOFFICE  - 192.168.1.20";
    QTest::newRow("no colon") << "192.168.1.21=dbsFoundBACKOFFICE`22007~22008"
                              << "\\\\  - 192.168.1.21";
    QTest::newRow("with extra") << "10.0.0.9=dbsFound:SHOP2`1~2#more"
                                << "\\\\SHOP2  - 10.0.0.9";
}

void TestDiscoveryProtocol::displayText()
{
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    QCOMPARE(serverDisplayText(entry), expected);
    DiscoveryProtocol protocol;
    // Splits the entry at '=' to rebuild the datagram and its sender. The member displayText(0) is
    // then checked against the same expectation as the free function.
    const qsizetype equals = entry.indexOf('=');
    QVERIFY(protocol.takeReply(entry.mid(equals + 1).toUtf8(), QHostAddress(entry.left(equals))));
    QCOMPARE(protocol.serverList(), QStringList({entry}));
    QCOMPARE(protocol.displayText(0), expected);
}

void TestDiscoveryProtocol::requestText()
{
    DiscoveryProtocol protocol;
    QCOMPARE(protocol.requestText(), QByteArray("Helloooo dbserver:ORV"));
    // The size of 21 shows that no terminating NUL is part of the request.
    QCOMPARE(protocol.requestText().size(), 21);
}

// Pulls the message out of a trace line "stamp - message<<": it keeps the text after the first " -
// " and drops the closing "<<". Worked example: for "9:05  07:042 - msg<<" (20 characters) " - "
// is at 12, so mid(15, 20 - 12 - 3 - 2 = 3) gives "msg".
static QString messageOf(const QString& line)
{
    const qsizetype at = line.indexOf(" - ");
    return line.mid(at + 3, line.size() - at - 3 - 2);
}

// Two distinct replies become two entries in arrival order, each with one trace line "Response n:
// reply<>address". With no default name set, nothing is selected.
void TestDiscoveryProtocol::repliesMakeEntries()
{
    DiscoveryProtocol protocol;
    QVERIFY(protocol.takeReply("dbsFound:ALPHA`22007~22008", QHostAddress("10.222.0.2")));
    QVERIFY(protocol.takeReply("dbsFound:BETA`22017~22018#x", QHostAddress("10.222.0.3")));
    QCOMPARE(protocol.serverList(),
             QStringList({"10.222.0.2=dbsFound:ALPHA`22007~22008", "10.222.0.3=dbsFound:BETA`22017~22018#x"}));
    QCOMPARE(protocol.responseCounter(), 2);
    QCOMPARE(protocol.selectedIndex(), -1);
    QCOMPARE(protocol.traceList().size(), 2);
    QCOMPARE(messageOf(protocol.traceList()[0]), QString("Response 1: dbsFound:ALPHA`22007~22008<>10.222.0.2"));
    QCOMPARE(messageOf(protocol.traceList()[1]), QString("Response 2: dbsFound:BETA`22017~22018#x<>10.222.0.3"));
}

// Replies count toward responseCounter even when they add no entry, which is why three replies
// make one entry and a count of 3. Case is ignored when comparing, but the address is part of the
// entry.
void TestDiscoveryProtocol::sameServerTwiceOneEntry()
{
    DiscoveryProtocol protocol;
    QVERIFY(protocol.takeReply("dbsFound:ALPHA`22007~22008", QHostAddress("10.222.0.2")));
    QVERIFY(protocol.takeReply("dbsFound:ALPHA`22007~22008", QHostAddress("10.222.0.2")));
    QVERIFY(protocol.takeReply("dbsFound:alpha`22007~22008", QHostAddress("10.222.0.2")));
    QCOMPARE(protocol.serverList().size(), 1);
    QCOMPARE(protocol.responseCounter(), 3);
    // The same reply from another address is another entry.
    QVERIFY(protocol.takeReply("dbsFound:ALPHA`22007~22008", QHostAddress("10.222.0.4")));
    QCOMPARE(protocol.serverList().size(), 2);
}

// The X after the prefix keeps the reply out of the list, and so out of selection, although its
// name equals the default. It is still counted.
void TestDiscoveryProtocol::exclusionMarkNoEntry()
{
    DiscoveryProtocol protocol;
    protocol.setDefaultServerName("ALPHA");
    QVERIFY(protocol.takeReply("dbsFoundX:ALPHA`22007~22008", QHostAddress("10.222.0.2")));
    QVERIFY(protocol.serverList().isEmpty());
    QCOMPARE(protocol.selectedIndex(), -1);
    QCOMPARE(protocol.responseCounter(), 1);
}

// Rows that do not begin with the exact, case-sensitive "dbsFound" make takeReply return false.
// The request text itself is one of them, and so is a prefix cut short.
void TestDiscoveryProtocol::notAReply_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("other text") << QByteArray("Helloooo dbserver:ORV");
    QTest::newRow("lower case prefix") << QByteArray("dbsfound:A`1~2");
    QTest::newRow("prefix cut short") << QByteArray("dbsFoun");
    QTest::newRow("empty") << QByteArray();
}

// A datagram that is not a reply is still counted and traced, but adds no entry.
void TestDiscoveryProtocol::notAReply()
{
    QFETCH(QByteArray, bytes);
    DiscoveryProtocol protocol;
    QVERIFY(!protocol.takeReply(bytes, QHostAddress("10.222.0.2")));
    QVERIFY(protocol.serverList().isEmpty());
    QCOMPARE(protocol.responseCounter(), 1);
    QCOMPARE(protocol.traceList().size(), 1);
}

void TestDiscoveryProtocol::emptyDatagramTrace()
{
    DiscoveryProtocol protocol;
    // An empty datagram leaves nothing between "Response 1: " and "<>".
    QVERIFY(!protocol.takeReply(QByteArray(), QHostAddress("10.222.0.7")));
    QCOMPARE(messageOf(protocol.traceList().value(0)), QString("Response 1: <>10.222.0.7"));
}

void TestDiscoveryProtocol::replyCutAtNul()
{
    DiscoveryProtocol protocol;
    // The explicit length 22 keeps the NUL and "garbage" inside the array (14 + 1 + 7 bytes); the
    // entry ends at the NUL.
    QVERIFY(protocol.takeReply(QByteArray("dbsFound:A`1~2\0garbage", 22), QHostAddress("10.222.0.2")));
    QCOMPARE(protocol.serverList(), QStringList({"10.222.0.2=dbsFound:A`1~2"}));
}

// Replies carrying control bytes still count as replies (true) but make no entry. The trace spells
// those bytes as \r, \n, \t or \xNN so they cannot break a trace line.
void TestDiscoveryProtocol::hostileReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("taken");     // what takeReply returns: a "dbsFound" reply
    QTest::addColumn<QString>("entry");  // the entry made after "10.222.0.66=", empty for none
    QTest::addColumn<QString>("traced"); // the reply as the trace line shows it

    const QByteArray tail = "`22007~22008";
    QTest::newRow("CR LF forging a settings key")
        << QByteArray("dbsFound:10.66.66.66\r\nServerIP=10.66.66.66\r\n" + tail) << true << ""
        << "dbsFound:10.66.66.66\\r\\nServerIP=10.66.66.66\\r\\n`22007~22008";
    QTest::newRow("LF alone") << QByteArray("dbsFound:EVIL\nServerIP=1.2.3.4" + tail) << true << ""
                              << "dbsFound:EVIL\\nServerIP=1.2.3.4`22007~22008";
    QTest::newRow("CR alone") << QByteArray("dbsFound:EVIL\r" + tail) << true << ""
                              << "dbsFound:EVIL\\r`22007~22008";
    QTest::newRow("terminal escape") << QByteArray("dbsFound:\x1b[2J\x1b]0;x\x07NAME" + tail) << true << ""
                                     << "dbsFound:\\x1b[2J\\x1b]0;x\\x07NAME`22007~22008";
    QTest::newRow("tab") << QByteArray("dbsFound:A\tB" + tail) << true << ""
                         << "dbsFound:A\\tB`22007~22008";
    QTest::newRow("DEL") << QByteArray("dbsFound:A\x7f" + tail) << true << ""
                         << "dbsFound:A\\x7f`22007~22008";
    QTest::newRow("undefined byte of the code page") << QByteArray("dbsFound:A\x9d" + tail) << true << ""
                                                     << "dbsFound:A\\x9d`22007~22008";
    QTest::newRow("control character in the extra text") << QByteArray("dbsFound:A" + tail + "#x\x1by") << true << ""
                                                         << "dbsFound:A`22007~22008#x\\x1by";
    // A NUL ends the reply: what follows never reaches the entry or the trace.
    QTest::newRow("NUL cuts the forged part off")
        << QByteArray("dbsFound:NULNAME" + tail + QByteArray("\0\r\nServerIP=10.66.66.66", 23)) << true
        << "dbsFound:NULNAME`22007~22008"
        << "dbsFound:NULNAME`22007~22008";
    // The longest reply that still makes an entry: 9 prefix bytes, 491 'N' and 12 tail bytes, 512
    // in all.
    const QByteArray head = "dbsFound:";
    const QByteArray longest = head + QByteArray(512 - head.size() - tail.size(), 'N') + tail;
    QTest::newRow("512 bytes: an entry") << longest << true << QString::fromLatin1(longest)
                                         << QString::fromLatin1(longest);
    // One byte more makes no entry, yet the whole reply is still traced.
    const QByteArray overLong = head + QByteArray(513 - head.size() - tail.size(), 'N') + tail;
    QTest::newRow("513 bytes: too long") << overLong << true << "" << QString::fromLatin1(overLong);
    // Printable 8-bit bytes are read as Windows-1252, so 0x80 shows as U+20AC and 0xC9 as U+00C9.
    // The reply makes an entry.
    QTest::newRow("printable 8-bit text is a name") << QByteArray("dbsFound:CAF\xc9 \x80\xff" + tail) << true
                                                    << QString::fromUtf8("dbsFound:CAF\u00c9 \u20ac\u00ff`22007~22008")
                                                    << QString::fromUtf8("dbsFound:CAF\u00c9 \u20ac\u00ff`22007~22008");
    QTest::newRow("not a reply, with a line break") << QByteArray("hello\r\nworld") << false << ""
                                                    << "hello\\r\\nworld";
}

void TestDiscoveryProtocol::hostileReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, taken);
    QFETCH(QString, entry);
    QFETCH(QString, traced);
    DiscoveryProtocol protocol;
    protocol.setDefaultServerName("N"); // a match would select the entry
    QCOMPARE(protocol.takeReply(reply, QHostAddress("10.222.0.66")), taken);
    QCOMPARE(protocol.serverList(), entry.isEmpty() ? QStringList() : QStringList{"10.222.0.66=" + entry});
    // Selection is by case-sensitive substring, so the expected index follows from whether the
    // entry contains 'N'.
    QCOMPARE(protocol.selectedIndex(), entry.contains('N') ? 0 : -1);
    QCOMPARE(protocol.traceList().size(), 1);
    QCOMPARE(messageOf(protocol.traceList()[0]), "Response 1: " + traced + "<>10.222.0.66");
    // No character below 0x20 and no DEL may reach a trace line raw.
    for (const QChar c : protocol.traceList()[0])
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f, qPrintable(protocol.traceList()[0]));
}

// Rows give two replies from one address and whether the second counts as a duplicate of the
// first.
void TestDiscoveryProtocol::duplicatesWithoutRegardToCase_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("same");
    QTest::newRow("name in other case") << QByteArray("dbsFound:Shop`1~2") << QByteArray("dbsFound:sHOP`1~2") << true;
    // "dbsFound" is eight bytes. After it, even the text before ':' is compared without case.
    QTest::newRow("prefix in other case after the first eight")
        << QByteArray("dbsFoundZ:A`1~2") << QByteArray("dbsFoundz:a`1~2") << true;
    QTest::newRow("E acute") << QByteArray("dbsFound:CAF\xc9`1~2") << QByteArray("dbsFound:caf\xe9`1~2") << true;
    // Case folding covers Windows-1252 letters too: 0x8A/0x9A, 0x9F/0xFF, and 0xC9/0xE9 in the row
    // above.
    QTest::newRow("S caron (0x8A, 0x9A)") << QByteArray("dbsFound:\x8a`1~2") << QByteArray("dbsFound:\x9a`1~2") << true;
    QTest::newRow("Y diaeresis (0x9F, 0xFF)")
        << QByteArray("dbsFound:\x9f`1~2") << QByteArray("dbsFound:\xff`1~2") << true;
    QTest::newRow("other letters") << QByteArray("dbsFound:A`1~2") << QByteArray("dbsFound:B`1~2") << false;
    QTest::newRow("other ports") << QByteArray("dbsFound:A`1~2") << QByteArray("dbsFound:A`1~3") << false;
}

void TestDiscoveryProtocol::duplicatesWithoutRegardToCase()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, same);
    DiscoveryProtocol protocol;
    // Many entries before: the duplicate is found among them, not only next to it.
    for (int i = 0; i < 100; ++i)
        protocol.takeReply("dbsFound:OTHER" + QByteArray::number(i) + "`1~2", QHostAddress("10.222.0.5"));
    protocol.takeReply(first, QHostAddress("10.222.0.7"));
    protocol.takeReply(second, QHostAddress("10.222.0.7"));
    // The 100 fillers come from another address, so the pair adds one entry when the second is a
    // duplicate and two when it is not.
    QCOMPARE(protocol.serverList().size(), same ? 101 : 102);
    // A new cycle forgets them.
    protocol.clearServerList();
    protocol.takeReply(second, QHostAddress("10.222.0.7"));
    QCOMPARE(protocol.serverList().size(), 1);
}

// Shows the per-cycle entry limit: entries stop at kMostServers, and one notice line replaces the
// later trace lines.
void TestDiscoveryProtocol::mostServersPerCycle()
{
    DiscoveryProtocol protocol;
    protocol.setDefaultServerName("LATE");
    for (int i = 0; i < 300; ++i)
        QVERIFY(protocol.takeReply("dbsFound:S" + QByteArray::number(i) + "`1~2", QHostAddress("10.222.0.8")));
    // Replies after the list is full are counted only: one of them, even
    // from the default server, makes no entry.
    QVERIFY(protocol.takeReply("dbsFound:LATE`1~2", QHostAddress("10.222.0.9")));
    QVERIFY(!protocol.takeReply("noise", QHostAddress("10.222.0.9")));
    QCOMPARE(protocol.serverList().size(), DiscoveryProtocol::kMostServers);
    // The last kept entry is S255, so the first 256 replies (S0 to S255) made the list.
    QCOMPARE(protocol.serverList().last(), QString("10.222.0.8=dbsFound:S255`1~2"));
    QCOMPARE(protocol.selectedIndex(), -1);
    // 300 + the late reply + the noise datagram: every datagram is counted, whether listed or not.
    QCOMPARE(protocol.responseCounter(), 302);
    const QStringList trace = protocol.traceList();
    QCOMPARE(trace.size(), 258); // 257 responses and the line that says the rest is ignored
    QCOMPARE(messageOf(trace.last()),
             QString("More than 256 servers answered: further responses of this search are ignored"));
    QCOMPARE(trace.filter("servers answered").size(), 1);

    // The next cycle takes replies again.
    protocol.clearServerList();
    // clearServerList resets the full state, so the default name matches again and is selected at
    // 0.
    QVERIFY(protocol.takeReply("dbsFound:LATE`1~2", QHostAddress("10.222.0.9")));
    QCOMPARE(protocol.serverList().size(), 1);
    QCOMPARE(protocol.selectedIndex(), 0);
}

// Selection rules: -1 when nothing matches or the default is empty, the entry's position for one
// match, and -2 once a second distinct entry matches. A repeated reply is no new entry, so it is
// no second match.
void TestDiscoveryProtocol::defaultServerName_data()
{
    QTest::addColumn<QString>("defaultName");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<int>("selected");
    QTest::newRow("empty default selects nothing") << "" << QStringList{"dbsFound:SHOP`1~2"} << -1;
    QTest::newRow("no match") << "SHOP" << QStringList{"dbsFound:TILL`1~2"} << -1;
    QTest::newRow("match is the entry's position")
        << "SHOP" << QStringList{"dbsFound:TILL`1~2", "dbsFound:SHOP`1~2"} << 1;
    QTest::newRow("substring of another name") << "SHOP" << QStringList{"dbsFound:SHOP2`1~2"} << 0;
    QTest::newRow("equal to a port's text") << "22007" << QStringList{"dbsFound:TILL`22007~22008"} << 0;
    QTest::newRow("case-sensitive") << "shop" << QStringList{"dbsFound:SHOP`1~2"} << -1;
    QTest::newRow("second match gives -2")
        << "SHOP" << QStringList{"dbsFound:SHOP`1~2", "dbsFound:TILL`1~2", "dbsFound:SHOP2`1~2"} << -2;
    QTest::newRow("third match stays -2")
        << "SHOP" << QStringList{"dbsFound:SHOP`1~2", "dbsFound:SHOP2`1~2", "dbsFound:SHOP3`1~2"} << -2;
    QTest::newRow("repeated reply is no second match")
        << "SHOP" << QStringList{"dbsFound:SHOP`1~2", "dbsFound:SHOP`1~2"} << 0;
    QTest::newRow("excluded reply is no match") << "SHOP" << QStringList{"dbsFoundX:SHOP`1~2"} << -1;
}

void TestDiscoveryProtocol::defaultServerName()
{
    QFETCH(QString, defaultName);
    QFETCH(QStringList, replies);
    DiscoveryProtocol protocol;
    protocol.setDefaultServerName(defaultName);
    for (const QString& reply : replies)
        protocol.takeReply(reply.toLatin1(), QHostAddress("10.222.0.2"));
    QFETCH(int, selected);
    QCOMPARE(protocol.selectedIndex(), selected);
}

// Needs a real UDP bind, so it runs only where ORV_NETNS is "1".
void TestDiscoveryProtocol::openSocketsResetsCycleState()
{
    if (qEnvironmentVariable("ORV_NETNS") != "1")
        ORV_SKIP("binds UDP port 22010; runs only inside the suite's private network namespace (ORV_NETNS=1)");
    DiscoveryProtocol protocol;
    protocol.setDefaultServerName("A");
    protocol.takeReply("dbsFound:A`1~2", QHostAddress("10.222.0.2"));
    protocol.takeReply("dbsFound:AB`1~2", QHostAddress("10.222.0.2"));
    // Two matching entries, "A" and "AB", give -2 before the reset.
    QCOMPARE(protocol.selectedIndex(), -2);
    // openSockets starts a cycle: the counter, list and selection reset, but the trace stays.
    protocol.openSockets();
    QCOMPARE(protocol.responseCounter(), 0);
    QVERIFY(protocol.serverList().isEmpty());
    QCOMPARE(protocol.selectedIndex(), -1);
    QCOMPARE(protocol.traceList().size(), 2); // the trace lives as long as the dialog
    QVERIFY(!protocol.listenSocketClosed());
    protocol.closeListenSocket();
    QVERIFY(protocol.listenSocketClosed());
}

// Time stamps read as hour without a leading zero, separator, two-digit minutes, two blanks,
// seconds, separator, three-digit milliseconds. 9:05:07.042 thus gives "9:05  07:042" in the C
// locale; the Finnish row expects '.' as the separator.
void TestDiscoveryProtocol::traceLineFormat_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");
    QTest::newRow("morning") << QLocale::c() << QTime(9, 5, 7, 42) << "9:05  07:042 - msg<<";
    QTest::newRow("afternoon") << QLocale::c() << QTime(23, 59, 59, 999) << "23:59  59:999 - msg<<";
    QTest::newRow("midnight") << QLocale::c() << QTime(0, 0, 0, 0) << "0:00  00:000 - msg<<";
    QTest::newRow("dot separator") << QLocale(QLocale::Finnish, QLocale::Finland) << QTime(14, 3, 2, 1)
                                   << "14.03  02.001 - msg<<";
}

void TestDiscoveryProtocol::traceLineFormat()
{
    QFETCH(QLocale, locale);
    QFETCH(QTime, time);
    QFETCH(QString, expected);
    QLocale::setDefault(locale);
    QCOMPARE(traceLine(time, "msg"), expected);
}

// Builds a name from every byte 0x01 to 0xFF and, next to it, the exact text the trace must show
// for it.
void TestDiscoveryProtocol::traceShowsEveryReplyByte()
{
    // Every byte from 0x01 to 0xFF comes back in the trace file: the
    // printable ones as they arrived, the control characters (the five bytes
    // that Windows-1252 leaves undefined are C1 control characters) as
    // escapes, so no reply can break or forge a line of the file.
    QByteArray name;
    QByteArray shown;
    for (int b = 1; b < 256; ++b) {
        // These are the entry separators. Leaving them out keeps the reply with one '`' and one
        // '~'.
        if (b == '`' || b == '~' || b == '#')
            continue;
        name.append(char(b));
        if (b == '\r')
            shown += "\\r";
        else if (b == '\n')
            shown += "\\n";
        else if (b == '\t')
            shown += "\\t";
        else if (b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
            shown += "\\x" + QByteArray::number(b, 16).rightJustified(2, '0');
        else
            shown.append(char(b));
    }
    const QByteArray reply = "dbsFound:" + name + "`1~2";
    DiscoveryProtocol protocol;
    protocol.takeReply(reply, QHostAddress("10.222.0.2"));
    // Control bytes in the name keep it out of the list, yet the trace still carries every byte.
    QVERIFY(protocol.serverList().isEmpty());
    protocol.saveTrace();

    QFile file(m_dir.filePath("SDTraceLog.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Compares from the first " - " on, skipping the time stamp. Each file line ends with "<<" and
    // CR LF.
    QCOMPARE(bytes.mid(bytes.indexOf(" - ")), " - Response 1: dbsFound:" + shown + "`1~2<>10.222.0.2<<\r\n");
}

void TestDiscoveryProtocol::traceStaysUnderItsLimit()
{
    // Datagrams that are no replies are all traced, a kilobyte each, until
    // the trace is full; the evaluations still end the file.
    DiscoveryProtocol protocol;
    const QByteArray noise(1000, 'n');
    // 2000 non-reply datagrams of 1000 bytes each are far more than the trace file limit.
    for (int i = 0; i < 2000; ++i)
        QVERIFY(!protocol.takeReply(noise, QHostAddress("10.222.0.9")));
    QCOMPARE(protocol.responseCounter(), 2000);
    // The notice that the trace is full appears once, not once per dropped line.
    QCOMPARE(protocol.traceList().filter("The trace is full").size(), 1);
    // Each traceEvaluation adds a "No more responses" line and an empty message line, then writes
    // the file; no saveTrace call is made here.
    for (int i = 0; i < 3; ++i)
        protocol.traceEvaluation();

    QFile file(m_dir.filePath("SDTraceLog.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.size() < DiscoveryProtocol::kTraceFileLimit, QByteArray::number(bytes.size()));
    // Within 10000 bytes of the limit shows the trace was filled, not cut off early.
    QVERIFY(bytes.size() > DiscoveryProtocol::kTraceFileLimit - 10000); // filled, not cut early
    const QList<QByteArray> lines = bytes.split('\n');
    QVERIFY(lines.last().isEmpty());
    QVERIFY(lines[lines.size() - 3].endsWith(" - No more responses<<\r"));
    QVERIFY(lines[lines.size() - 2].endsWith(" - <<\r"));
    QCOMPARE(bytes.count(" - No more responses<<"), 3);

    // Filled to the last byte it allows (the room kept for evaluations is
    // some hundred of them), it stays under the limit. (Saved into a folder
    // that is not there meanwhile, which is quicker than writing a
    // megabyte each time.)
    {
        // In this block every write fails, so the 150 evaluations only grow the trace in memory.
        // The write after the block then has to respect the limit.
        const TestOverride nowhere(orv::platform::executablePathForTests(), m_dir.filePath("missing/program"));
        for (int i = 0; i < 150; ++i)
            protocol.traceEvaluation();
    }
    protocol.traceEvaluation();
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.size() < DiscoveryProtocol::kTraceFileLimit);
    // Within 100 bytes of the limit: the room kept for evaluations gets used up without the file
    // going over.
    QVERIFY(file.size() > DiscoveryProtocol::kTraceFileLimit - 100);
}

// The file keeps 8-bit bytes as they came (0xC9 stays one byte), ends each line with CR LF and
// starts with no UTF-8 byte order mark.
void TestDiscoveryProtocol::traceFileBytes()
{
    DiscoveryProtocol protocol;
    protocol.addTraceLine("Send broadcast");
    protocol.takeReply("dbsFound:CAF\xc9`1~2", QHostAddress("10.222.0.2")); // 8-bit text: "CAFÉ"
    protocol.addTraceLine("No more responses");
    protocol.addTraceLine("");
    protocol.saveTrace();

    QFile file(m_dir.filePath("SDTraceLog.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QList<QByteArray> lines = bytes.split('\n');
    // Splitting on '\n' gives four lines plus the empty part after the final LF.
    QCOMPARE(lines.size(), 5); // four lines, each ended by CR LF
    QVERIFY(lines.last().isEmpty());
    // Matches the C-locale stamp: hour of one or two digits, ':', minutes, two blanks, seconds,
    // ':', milliseconds.
    const QRegularExpression stamp("^\\d{1,2}:\\d\\d  \\d\\d:\\d\\d\\d - ");
    for (int i = 0; i < 4; ++i) {
        QVERIFY(lines[i].endsWith("<<\r"));
        QVERIFY2(stamp.match(QString::fromLatin1(lines[i])).hasMatch(), lines[i].constData());
    }
    QVERIFY(lines[0].endsWith(" - Send broadcast<<\r"));
    QVERIFY(lines[1].endsWith(" - Response 1: dbsFound:CAF\xc9`1~2<>10.222.0.2<<\r"));
    QVERIFY(lines[2].endsWith(" - No more responses<<\r"));
    QVERIFY(lines[3].endsWith(" - <<\r"));
    QVERIFY(!bytes.startsWith("\xef\xbb\xbf"));

    // Saving again replaces the file with the whole trace.
    protocol.addTraceLine("again");
    protocol.saveTrace();
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Five CR LF, not nine: the save rewrote the whole trace and did not append to the old file.
    QCOMPARE(file.readAll().count("\r\n"), 5);
}

// A failed trace write is swallowed: saveTrace neither throws nor creates the missing folder.
void TestDiscoveryProtocol::unwritableTraceFileSkipped()
{
    // The "executable" lives in a folder that does not exist: the write fails.
    const orv::platform::TestOverride executable(orv::platform::executablePathForTests(),
                                                 m_dir.filePath("missing/ferromont-export"));
    DiscoveryProtocol protocol;
    protocol.addTraceLine("x");
    protocol.saveTrace(); // no exception, no message
    QVERIFY(!QFile::exists(m_dir.filePath("missing/SDTraceLog.txt")));
}

ORV_TEST_GUILESS_MAIN(TestDiscoveryProtocol)
#include "tst_DiscoveryProtocol.moc"
