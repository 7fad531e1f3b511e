/*
 * Drives DiscoveryProtocol over real sockets: broadcasts inside NetLab networks answered by
 * orv-dbs-responder hosts, send and listen failures, size limits of replies sent over loopback,
 * and the countdown after a datagram. A cycle runs as openSockets then sendRequest, with replies
 * taken as they arrive through takeAll and read back from serverList, responseCounter and
 * traceList; closeListenSocket ends it. Each test builds its own NetLab, whose destructor takes
 * down everything it made, and init skips every test outside the private network namespace.
 */
#include "discovery/DiscoveryProtocol.h"
#include "discovery/DiscoveryTiming.h"
#include "tests/common/TestMain.h"
#include "tests/net/NetLab.h"

#include "platform/AppPaths.h"
#include "platform/OrvError.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

using orv::platform::TestOverride;
using namespace orv::discovery;

class TestDiscoveryWire : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void broadcastAnsweredByTwoHosts();
    void sendLeavesFromChosenAdapter();
    void failedSendReportedAndSocketClosed();
    void listenPortHeld_data();
    void listenPortHeld();
    void datagramSizes();
    void countdownEndsByTheCycleDeadline();

private:
    QTemporaryDir m_dir;
    // Declared after m_dir: members are built in declaration order, so the folder exists when its
    // path is taken.
    const orv::platform::TestOverride<QString> m_executable{orv::platform::executablePathForTests(),
                                                            m_dir.filePath("ferromont-export")};
};

namespace {
// Every datagram is taken as the dialog takes it.
void takeAll(DiscoveryProtocol& protocol)
{
    // The protocol is the connection's context, so the connection ends with it; takeDatagram's
    // result is ignored.
    QObject::connect(&protocol, &DiscoveryProtocol::datagramAvailable, &protocol,
                     [&protocol] { protocol.takeDatagram(); });
}

// Keeps the message of a trace line: the text after " - " without its last two characters, the
// closing "<<". A line without " - " loses its first two and last two characters instead.
QStringList messages(const QStringList& trace)
{
    QStringList out;
    for (const QString& line : trace) {
        const qsizetype at = line.indexOf(" - ");
        out << line.mid(at + 3, line.size() - at - 3 - 2);
    }
    return out;
}
} // namespace

void TestDiscoveryWire::init()
{
    if (!NetLab::allowed())
        ORV_SKIP("broadcasts: runs only inside the suite's private network namespace (ORV_NETNS=1)");
}

void TestDiscoveryWire::broadcastAnsweredByTwoHosts()
{
    NetLab lab;
    lab.addAdapter(0);
    const QString alpha = lab.addHost(0, 1);
    const QString beta = lab.addHost(0, 2);
    QVERIFY(lab.startResponder(alpha, {"--name", "ALPHA"}));
    QVERIFY(
        lab.startResponder(beta, {"--name", "BETA", "--db-port", "22017", "--second-port", "22018", "--extra", "v2"}));
    NetLab::settle();

    DiscoveryProtocol protocol;
    takeAll(protocol);
    protocol.openSockets();
    QSignalSpy failed(&protocol, &DiscoveryProtocol::sendFailed);
    protocol.sendRequest();
    // A send failure would be signalled inside sendRequest, so checking at once is enough.
    QVERIFY(failed.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(protocol.serverList().size(), 2, 5000);

    QStringList entries = protocol.serverList();
    // Sorted because the two hosts answer in no fixed order.
    entries.sort();
    QCOMPARE(entries,
             QStringList({"10.222.0.11=dbsFound:ALPHA`22007~22008", "10.222.0.12=dbsFound:BETA`22017~22018#v2"}));
    QVERIFY(protocol.sendSocketClosed()); // closed by the "data sent" event
    QCOMPARE(protocol.responseCounter(), 2);

    const QStringList trace = messages(protocol.traceList());
    // Two lines for the send, one per response; responses are numbered in arrival order and end
    // with "<>" and the sender's address.
    QCOMPARE(trace.size(), 4);
    QCOMPARE(trace[0], QString("Send broadcast"));
    QCOMPARE(trace[1], QString("Broadcast sent"));
    QStringList responses = trace.mid(2);
    QVERIFY(responses[0].startsWith("Response 1: dbsFound:"));
    QVERIFY(responses[1].startsWith("Response 2: dbsFound:"));
    QVERIFY(responses.join('|').contains("dbsFound:ALPHA`22007~22008<>10.222.0.11"));
    QVERIFY(responses.join('|').contains("dbsFound:BETA`22017~22018#v2<>10.222.0.12"));

    ServerEntry fields;
    // serverList is unsorted, so BETA's index is looked up; parseEntry returns the entry's address
    // and fills the fields.
    const int betaAt = protocol.serverList()[0].startsWith("10.222.0.12") ? 0 : 1;
    QCOMPARE(protocol.parseEntry(betaAt, fields), beta);
    QCOMPARE(fields.serverName, QString("BETA"));
    QCOMPARE(fields.databasePort, 22017);
    protocol.closeListenSocket();
}

void TestDiscoveryWire::sendLeavesFromChosenAdapter()
{
    NetLab lab;
    lab.addAdapter(0);
    const QString second = lab.addAdapter(1);
    QVERIFY(lab.startResponder(lab.addHost(0, 1), {"--name", "FRONT"}));
    QVERIFY(lab.startResponder(lab.addHost(1, 1), {"--name", "BACK"}));
    NetLab::settle();

    DiscoveryProtocol protocol;
    takeAll(protocol);
    QString local = second;
    protocol.setLocalAddressProvider([&local] { return local; });

    protocol.openSockets();
    protocol.sendRequest();
    QTRY_COMPARE_WITH_TIMEOUT(protocol.serverList().size(), 1, 5000);
    QTest::qWait(500); // the other network must stay silent
    QCOMPARE(protocol.serverList(), QStringList({"10.222.1.11=dbsFound:BACK`22007~22008"}));

    // The next cycle sets another local address on the closed socket.
    local = "10.222.0.1";
    // The new cycle starts from an empty list: afterwards only FRONT is listed, BACK's entry is
    // gone.
    protocol.openSockets();
    protocol.sendRequest();
    QTRY_COMPARE_WITH_TIMEOUT(protocol.serverList().size(), 1, 5000);
    QTest::qWait(500);
    QCOMPARE(protocol.serverList(), QStringList({"10.222.0.11=dbsFound:FRONT`22007~22008"}));
    protocol.closeListenSocket();
}

void TestDiscoveryWire::failedSendReportedAndSocketClosed()
{
    NetLab lab;
    lab.addAdapter(0);
    QVERIFY(lab.startResponder(lab.addHost(0, 1), {"--name", "ALPHA"}));
    NetLab::settle();

    DiscoveryProtocol protocol;
    takeAll(protocol);
    QString local = "10.99.99.99"; // an adapter the machine no longer has
    protocol.setLocalAddressProvider([&local] { return local; });
    QSignalSpy failed(&protocol, &DiscoveryProtocol::sendFailed);
    protocol.openSockets();
    protocol.sendRequest();
    QCOMPARE(failed.size(), 1);
    QVERIFY(!failed[0][0].toString().isEmpty());
    QVERIFY(protocol.sendSocketClosed());
    QCOMPARE(messages(protocol.traceList()), QStringList({"Send broadcast", "Broadcast sent"}));
    QTest::qWait(500);
    QVERIFY(protocol.serverList().isEmpty());

    // Not an address at all.
    local = "not-an-address";
    // sendRequest without a new openSockets still reports a failure of its own.
    protocol.sendRequest();
    QCOMPARE(failed.size(), 2);
    QVERIFY(protocol.sendSocketClosed());

    // The next cycle can bind again.
    local = "10.222.0.1";
    // openSockets binds afresh with a usable address; the failure count stays at 2.
    protocol.openSockets();
    protocol.sendRequest();
    QCOMPARE(failed.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(protocol.serverList().size(), 1, 5000);
    protocol.closeListenSocket();
}

void TestDiscoveryWire::listenPortHeld_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("held exclusively") << int(QAbstractSocket::DontShareAddress);
    QTest::newRow("held with address reuse") << int(QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
}

// openSockets throws an OrvError naming port 22010, with more text than the number, and leaves the
// listen socket closed; the same object listens once the port is free.
void TestDiscoveryWire::listenPortHeld()
{
    QFETCH(int, mode);
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, 22010, QAbstractSocket::BindMode(mode)));

    DiscoveryProtocol protocol;
    try {
        protocol.openSockets();
        QFAIL("listening did not fail");
    } catch (const orv::OrvError& e) {
        QVERIFY2(e.message().contains("22010"), qPrintable(e.message()));
        QVERIFY(e.message().size() > 20);
    }
    QVERIFY(protocol.listenSocketClosed());
    holder.close();
    protocol.openSockets(); // free again: listens
    QVERIFY(!protocol.listenSocketClosed());
    protocol.closeListenSocket();
}

void TestDiscoveryWire::datagramSizes()
{
    QUdpSocket loopback;
    QVERIFY(loopback.bind(QHostAddress::LocalHost, 0));
    DiscoveryProtocol protocol;
    protocol.openSockets();
    QSignalSpy available(&protocol, &DiscoveryProtocol::datagramAvailable);

    // Waits up to 3 s for datagramAvailable; a datagram that never came is only warned about, and
    // takeDatagram's result is what the caller checks.
    auto exchange = [&](const QByteArray& bytes) {
        available.clear();
        loopback.writeDatagram(bytes, QHostAddress::LocalHost, DiscoveryProtocol::kReplyPort);
        if (!available.wait(3000))
            qWarning("no datagram arrived");
        return protocol.takeDatagram();
    };

    // Zero bytes: a "Response" line with an empty reply text.
    QVERIFY(!exchange(QByteArray()));
    QCOMPARE(messages(protocol.traceList()).last(), QString("Response 1: <>127.0.0.1"));

    // 1024 bytes are read whole and traced whole, but a reply that long
    // makes no entry: its limit is 512 bytes.
    const QByteArray head = "dbsFound:BIG`22007~22008#";
    // The head is 25 bytes, so 999 padding bytes make exactly 1024.
    const QByteArray exact = head + QByteArray(1024 - head.size(), 'x');
    QVERIFY(exchange(exact));
    QVERIFY(protocol.serverList().isEmpty());
    QCOMPARE(messages(protocol.traceList()).last(), "Response 2: " + QString::fromLatin1(exact) + "<>127.0.0.1");
    const QByteArray longest = head + QByteArray(512 - head.size(), 'x');
    QVERIFY(exchange(longest));
    QCOMPARE(protocol.serverList(), QStringList({"127.0.0.1=" + QString::fromLatin1(longest)}));
    QCOMPARE(protocol.responseCounter(), 3);

    const int traceBefore = protocol.traceList().size();
    QVERIFY(!exchange(head + QByteArray(1025 - head.size(), 'y')));
    QCOMPARE(protocol.traceList().size(), traceBefore); // dropped: no trace line
    QCOMPARE(protocol.responseCounter(), 3);
    QCOMPARE(protocol.serverList().size(), 1);

    // The socket goes on with the next datagram.
    QVERIFY(exchange("dbsFound:SMALL`1~2"));
    QCOMPARE(protocol.serverList().size(), 2);
    protocol.closeListenSocket();
}

// 2000 ms for the cycle and 3000 ms after a reply. Right after sendRequest, (true, true) gives at
// most 2000, cut to the deadline rather than 3000. After 2100 ms both calls with true second give
// no value, (false, false) gives 3000, and in a fresh cycle (false, true) lies between 1000 and
// 2000.
void TestDiscoveryWire::countdownEndsByTheCycleDeadline()
{
    NetLab lab;
    lab.addAdapter(0);
    // No responder: the countdowns are asked for directly.
    NetLab::settle();
    // A shorter wait after a reply than the cycle's whole interval would
    // never be cut; here the wait after a reply is the longer one.
    const TestOverride intervals(discoveryIntervalsForTests(), DiscoveryIntervals{2000, 3000});
    DiscoveryProtocol protocol;
    protocol.openSockets();
    protocol.sendRequest();
    const std::optional<int> first = protocol.countdownAfterDatagram(true, true);
    QVERIFY(first && *first > 0);
    QVERIFY2(*first <= 2000, qPrintable(QString::number(*first))); // cut at the deadline
    // Once the deadline has passed, the running countdown is left to end.
    QTest::qWait(2100);
    QCOMPARE(protocol.countdownAfterDatagram(true, true), std::optional<int>());
    QCOMPARE(protocol.countdownAfterDatagram(false, true), std::optional<int>());
    // After the cycle has ended, a late reply waits the interval after a reply.
    QCOMPARE(protocol.countdownAfterDatagram(false, false), std::optional<int>(3000));

    // A new cycle has a deadline of its own; before any reply a datagram
    // keeps the cycle's interval, within it.
    protocol.openSockets();
    protocol.sendRequest();
    const std::optional<int> again = protocol.countdownAfterDatagram(false, true);
    QVERIFY(again && *again > 1000 && *again <= 2000);
    protocol.closeListenSocket();
}

ORV_TEST_GUILESS_MAIN(TestDiscoveryWire)
#include "tst_DiscoveryWire.moc"
