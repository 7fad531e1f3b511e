// The program's main job from end to end, on a private network: start-up
// finds the server by broadcast, connects, shows the default range, and
// "Export Order Data" writes the file and stores the new last export date
// on that server.
#include "app/Main.h"
#include "data/dmORVMain.h"
#include "discovery/DiscoveryTiming.h"
#include "platform/DateTimeValue.h"
#include "platform/IniFile.h"
#include "platform/NetworkAdapters.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/MessageBoxes.h"
#include "tests/common/ProgramFolder.h"
#include "tests/common/TestMain.h"
#include "tests/net/NetLab.h"
#include "ui_Main.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <optional>

using orv::platform::MessageBoxes;
using orv::platform::TestOverride;

// The fixture gives each test a fresh NetLab and program folder in init, and cleanup frees the
// data module, the lab, queued message boxes and file dialog requests, so no state passes from one
// test to the next.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void discoverConnectAndExport();
    void serverWithoutNameConnects();

private:
    std::unique_ptr<NetLab> m_lab;
    std::optional<orv::testsupport::ProgramFolder> m_exeDir;
    // The adapter list the program reads instead of the machine's. It is declared before
    // m_adapters, so it is built before the override that points at it and destroyed after it.
    orv::platform::ListAdapterSource m_oneAdapter{
        {{"Ethernet", orv::platform::IpAddressString{"10.222.1.1", "255.255.255.0"},
          QByteArray("\x00\x0c\x29\x3a\x5b\x7c", 6)}}};
    // Each TestOverride swaps in its value for the fixture's whole lifetime: the adapter source,
    // the discovery intervals and the argument list "ferromont-export".
    const TestOverride<const orv::platform::AdapterSource*> m_adapters{orv::platform::adapterSourceForTests(),
                                                                       &m_oneAdapter};
    const TestOverride<orv::discovery::DiscoveryIntervals> m_intervals{orv::discovery::discoveryIntervalsForTests(),
                                                                       {2000, 300}};
    const TestOverride<QStringList> m_arguments{argumentsForTests(), {"ferromont-export"}};
};

void TestEndToEnd::initTestCase()
{
    // Skips every test of the class when NetLab reports that broadcasts are not allowed here.
    if (!NetLab::allowed())
        ORV_SKIP("broadcasts only inside the private network namespace of scripts/test");
}

void TestEndToEnd::init()
{
    // Built anew before each test, so each test adds its own adapters and hosts.
    m_lab = std::make_unique<NetLab>();
    m_exeDir.emplace();
}

void TestEndToEnd::cleanup()
{
    // DataModuleMain is a global that FormCreate or the second test creates. Deleting and nulling
    // it here keeps the next test from finding the previous data module.
    delete DataModuleMain;
    DataModuleMain = nullptr;
    m_lab.reset();
    // Draining the message boxes and file dialog requests keeps leftovers from reaching the next
    // test's checks, such as the shown.size() == 1 below.
    MessageBoxes::takeShown();
    orv::platform::FileDialogs::takeRequests();
    m_exeDir.reset();
}

void TestEndToEnd::discoverConnectAndExport()
{
    m_lab->addAdapter(1);
    const QString server = m_lab->addHost(1, 1);
    const QString kit = m_lab->startKit(server);
    QVERIFY(!kit.isEmpty());
    // Starts the responder with the name BACKOFFICE and points its registry host at the same
    // server, so the reply carries that name.
    QVERIFY(m_lab->startResponder(server, {"--name", "BACKOFFICE", "--registry-host", server}));
    NetLab::settle();

    TformMain window;
    // FormCreate runs start-up. The checks after it show the result: no termination, the name from
    // the reply, the server's address, the name written to ORVDS.ini and a trace log in the
    // program folder.
    window.FormCreate();
    QVERIFY(!window.terminateRequested());
    QCOMPARE(DataModuleMain->ServerName(), QStringLiteral("BACKOFFICE"));
    QCOMPARE(DataModuleMain->sesAppSession.remoteAddress(), server);
    QCOMPARE(orv::platform::IniFile(m_exeDir->filePath("ORVDS.ini")).readString("Database", "LastServerName", ""),
             QStringLiteral("BACKOFFICE"));
    QVERIFY(QFile::exists(m_exeDir->filePath("SDTraceLog.txt")));

    // The kit's data: business day 27 November 2026, last export 19 November.
    const QDate businessDay(2026, 11, 27);
    QCOMPARE(window.CurrentBusinessDay(), orv::platform::dateValue(businessDay));
    // The default range comes from the kit's dates. With the last export on 19 November and the
    // business day on 27 November, the start is the next day (20) and the end is the day before
    // the business day (26).
    QCOMPARE(window.ui().dtpStart->date(), QDate(2026, 11, 20));
    QCOMPARE(window.ui().dtpEnd->date(), QDate(2026, 11, 26));

    const QString exportFile = m_exeDir->filePath("ORVANTA.TXT");
    // Queues the file name for the next save dialog, so the button click writes there without
    // asking.
    orv::platform::FileDialogs::setNextFileName(exportFile);
    window.ui().btnExport->click();

    const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    // Capture 1 is the number of PLU codes and capture 2 the number of order items. The text must
    // match whole, from ^ to $.
    const QRegularExpression done(
        "^Ferromont order export is complete!\n\nPLU Codes Exported: (\\d+)\nOrder Items Exported: (\\d+)$");
    const QRegularExpressionMatch counts = done.match(shown.first().text);
    QVERIFY2(counts.hasMatch(), qPrintable(shown.first().text));

    QFile file(exportFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.endsWith("\r\n"));
    // Equal counts mean every LF has a CR before it.
    QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
    // Every line ends in CR LF; the lines without their ends.
    const QList<QByteArray> lines = bytes.chopped(2).split('\n');
    // Each line keeps a trailing CR after the split. For example, "A\r\nB\r\n" chopped becomes
    // "A\r\nB", which splits into "A\r" and "B". There is one line per exported PLU code, and at
    // least as many order items as lines.
    QCOMPARE(lines.size(), counts.captured(1).toInt());
    QVERIFY(counts.captured(2).toInt() >= lines.size());
    // A line is text without a comma, an amount with two decimals, and a whole number or one with
    // one or two decimals, for example "Item,12.50,3".
    const QRegularExpression line("^[^,]+,-?\\d+\\.\\d\\d,-?\\d+(\\.\\d\\d?)?$");
    for (const QByteArray& l : lines)
        QVERIFY2(line.match(QString::fromLatin1(l).remove('\r')).hasMatch(), l.constData());

    // The end date is stored on the server, under the option's first 25 characters.
    QCOMPARE(NetLab::kitSql(kit, "SELECT \"Value\" FROM \"ORV Data\".\"ProgramOptions\" "
                                 "WHERE \"Property\" = 'Last Ferromont Export Dat'"),
             QString::number(orv::platform::dateValue(QDate(2026, 11, 26))));
}

void TestEndToEnd::serverWithoutNameConnects()
{
    // A reply without a server name: the connection is made, and the data
    // module's server name is the connection message.
    m_lab->addAdapter(1);
    const QString server = m_lab->addHost(1, 1);
    QVERIFY(!m_lab->startKit(server).isEmpty());
    QVERIFY(m_lab->startResponder(server, {"--name", ""}));
    NetLab::settle();

    // Creates the data module directly, without the window, so only its Connect runs. cleanup
    // deletes it.
    DataModuleMain = new TDataModuleMain();
    QVERIFY(DataModuleMain->Connect());
    // The reply names no server, so nothing follows "Connected to ".
    QCOMPARE(DataModuleMain->ServerName(), QStringLiteral("Connected to "));
}

ORV_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
