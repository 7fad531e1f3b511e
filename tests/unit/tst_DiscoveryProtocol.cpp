#include "discovery/DiscoveryProtocol.h"

#include "platform/AppPaths.h"
#include "platform/OrvError.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using orv::platform::TestOverride;
using namespace orv::discovery;

class TestDiscoveryProtocol : public QObject
{
    Q_OBJECT
private slots:
    void init();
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

    void traceLineFormat_data();
    void traceLineFormat();
    void traceFileBytes();
    void traceKeepsEveryReplyByte();
    void unwritableTraceFileSkipped();

private:
    QTemporaryDir m_dir;
    const orv::platform::TestOverride<QString> m_executable{orv::platform::executablePathForTests(),
                                                            m_dir.filePath("ferromont-export")};
};

void TestDiscoveryProtocol::init()
{
    QVERIFY(m_dir.isValid());
    QLocale::setDefault(QLocale::c());
}

void TestDiscoveryProtocol::cleanup()
{
    QLocale::setDefault(QLocale::system());
}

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
    QTest::newRow("extra with separators") << "10.0.0.2=dbsFound:S`1~2#a:b`c~d#e"
                                           << "10.0.0.2"
                                           << "S" << 1 << 2 << "a:b`c~d#e";
    QTest::newRow("text between prefix and colon ignored") << "10.0.0.3=dbsFoundZZZ:NAME`5~6"
                                                           << "10.0.0.3"
                                                           << "NAME" << 5 << 6 << "keep";
    QTest::newRow("no colon: address only") << "10.0.0.4=dbsFoundNAME`22007~22008"
                                            << "10.0.0.4"
                                            << "old" << 1 << 2 << "keep";
    QTest::newRow("no grave: address only") << "10.0.0.4=dbsFound:NAME22007~22008"
                                            << "10.0.0.4"
                                            << "old" << 1 << 2 << "keep";
    QTest::newRow("no tilde: address only") << "10.0.0.4=dbsFound:NAME`22007"
                                            << "10.0.0.4"
                                            << "old" << 1 << 2 << "keep";
    QTest::newRow("no equals: no address") << "dbsFound:NAME`7~8"
                                           << ""
                                           << "NAME" << 7 << 8 << "keep";
    QTest::newRow("empty name") << "10.0.0.5=dbsFound:`7~8"
                                << "10.0.0.5"
                                << "" << 7 << 8 << "keep";
    QTest::newRow("lowest and highest ports") << "10.0.0.6=dbsFound:S`1~65535"
                                              << "10.0.0.6"
                                              << "S" << 1 << 65535 << "keep";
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
    ServerEntry fields{"old", 1, 2, "keep"};
    QCOMPARE(parseServerListEntry(entry, fields), address);
    QCOMPARE(fields.serverName, name);
    QCOMPARE(fields.databasePort, dbPort);
    QCOMPARE(fields.secondPort, secondPort);
    QCOMPARE(fields.extraText, extra);
}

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
    QTest::newRow("database port other digits") << QString::fromUtf8("10.0.0.2=dbsFound:S`\u0662\u0662007~22008");
    // A number that names no port, instead of wrapping to another one.
    QTest::newRow("database port 0") << "10.0.0.2=dbsFound:S`0~22008";
    QTest::newRow("database port 00000") << "10.0.0.2=dbsFound:S`00000~22008";
    QTest::newRow("database port 65536") << "10.0.0.2=dbsFound:S`65536~22008";
    QTest::newRow("database port wraps to 3306") << "10.0.0.2=dbsFound:S`4294970602~22008";
    QTest::newRow("database port very long") << "10.0.0.2=dbsFound:S`99999999999999999999999~22008";
    QTest::newRow("second port 0") << "10.0.0.2=dbsFound:S`22007~0";
    QTest::newRow("second port 70000") << "10.0.0.2=dbsFound:S`22007~70000#x";
}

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
    QCOMPARE(fields.serverName, QString()); // nothing half-filled
}

void TestDiscoveryProtocol::parseEntryPositionOutOfRange()
{
    DiscoveryProtocol protocol;
    ServerEntry fields{"old", 1, 2, "x"};
    QCOMPARE(protocol.parseEntry(0, fields), QString());
    QVERIFY(protocol.takeReply("dbsFound:A`3~4", QHostAddress("10.0.0.1")));
    QCOMPARE(protocol.serverList(), QStringList({"10.0.0.1=dbsFound:A`3~4"}));
    QCOMPARE(protocol.parseEntry(1, fields), QString());
    QCOMPARE(fields.serverName, QString("old"));
    QCOMPARE(protocol.parseEntry(0, fields), QString("10.0.0.1"));
    QCOMPARE(fields.serverName, QString("A"));
}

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
    const qsizetype equals = entry.indexOf('=');
    QVERIFY(protocol.takeReply(entry.mid(equals + 1).toUtf8(), QHostAddress(entry.left(equals))));
    QCOMPARE(protocol.serverList(), QStringList({entry}));
    QCOMPARE(protocol.displayText(0), expected);
}

void TestDiscoveryProtocol::requestText()
{
    DiscoveryProtocol protocol;
    QCOMPARE(protocol.requestText(), QByteArray("Helloooo dbserver:ORV"));
    QCOMPARE(protocol.requestText().size(), 21);
}

static QString messageOf(const QString& line)
{
    const qsizetype at = line.indexOf(" - ");
    return line.mid(at + 3, line.size() - at - 3 - 2);
}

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

void TestDiscoveryProtocol::exclusionMarkNoEntry()
{
    DiscoveryProtocol protocol;
    protocol.setDefaultServerName("ALPHA");
    QVERIFY(protocol.takeReply("dbsFoundX:ALPHA`22007~22008", QHostAddress("10.222.0.2")));
    QVERIFY(protocol.serverList().isEmpty());
    QCOMPARE(protocol.selectedIndex(), -1);
    QCOMPARE(protocol.responseCounter(), 1);
}

void TestDiscoveryProtocol::notAReply_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("other text") << QByteArray("Helloooo dbserver:ORV");
    QTest::newRow("lower case prefix") << QByteArray("dbsfound:A`1~2");
    QTest::newRow("prefix cut short") << QByteArray("dbsFoun");
    QTest::newRow("empty") << QByteArray();
}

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
    QVERIFY(!protocol.takeReply(QByteArray(), QHostAddress("10.222.0.7")));
    QCOMPARE(messageOf(protocol.traceList().value(0)), QString("Response 1: <>10.222.0.7"));
}

void TestDiscoveryProtocol::replyCutAtNul()
{
    DiscoveryProtocol protocol;
    QVERIFY(protocol.takeReply(QByteArray("dbsFound:A`1~2\0garbage", 22), QHostAddress("10.222.0.2")));
    QCOMPARE(protocol.serverList(), QStringList({"10.222.0.2=dbsFound:A`1~2"}));
}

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

void TestDiscoveryProtocol::openSocketsResetsCycleState()
{
    if (qEnvironmentVariable("ORV_NETNS") != "1")
        QSKIP("binds UDP port 22010; runs only inside the suite's private network namespace (ORV_NETNS=1)");
    DiscoveryProtocol protocol;
    protocol.setDefaultServerName("A");
    protocol.takeReply("dbsFound:A`1~2", QHostAddress("10.222.0.2"));
    protocol.takeReply("dbsFound:AB`1~2", QHostAddress("10.222.0.2"));
    QCOMPARE(protocol.selectedIndex(), -2);
    protocol.openSockets();
    QCOMPARE(protocol.responseCounter(), 0);
    QVERIFY(protocol.serverList().isEmpty());
    QCOMPARE(protocol.selectedIndex(), -1);
    QCOMPARE(protocol.traceList().size(), 2); // the trace lives as long as the dialog
    QVERIFY(!protocol.listenSocketClosed());
    protocol.closeListenSocket();
    QVERIFY(protocol.listenSocketClosed());
}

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

void TestDiscoveryProtocol::traceKeepsEveryReplyByte()
{
    // Every byte from 0x01 to 0xFF, the five that Windows-1252 leaves
    // undefined included, comes back in the trace file as it arrived.
    QByteArray name;
    for (int b = 1; b < 256; ++b)
        if (b != '`' && b != '~' && b != '#' && b != '\r' && b != '\n')
            name.append(char(b));
    const QByteArray reply = "dbsFound:" + name + "`1~2";
    DiscoveryProtocol protocol;
    protocol.takeReply(reply, QHostAddress("10.222.0.2"));
    protocol.saveTrace();

    QFile file(m_dir.filePath("SDTraceLog.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.endsWith(" - Response 1: " + reply + "<>10.222.0.2<<\r\n"));
}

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
    QCOMPARE(lines.size(), 5); // four lines, each ended by CR LF
    QVERIFY(lines.last().isEmpty());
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
    QCOMPARE(file.readAll().count("\r\n"), 5);
}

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

QTEST_GUILESS_MAIN(TestDiscoveryProtocol)
#include "tst_DiscoveryProtocol.moc"
