// The discovery responder on real sockets: a broadcast answered by two hosts
// on a private network, and the registry read from a real server.
#include "tests/common/TestMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <vector>

namespace {
// The shell script that the tests run with "up", "exec" and "down" to manage the host namespaces,
// found under ORV_SOURCE_DIR.
QString hostsScript()
{
    return qEnvironmentVariable("ORV_SOURCE_DIR") + QStringLiteral("/tests/net/hosts.sh");
}
// The responder binary under ORV_BIN_DIR.
QString responder()
{
    return qEnvironmentVariable("ORV_BIN_DIR") + QStringLiteral("/orv-dbs-responder");
}

// Collects datagrams on a socket until count arrived or the time is up.
QList<QNetworkDatagram> collect(QUdpSocket& socket, int count, int ms)
{
    QList<QNetworkDatagram> got;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < count && timer.elapsed() < ms) {
        // Waits up to 50 ms only when nothing is pending, then drains all pending datagrams. It
        // can return more than count when several arrive at once, and fewer when ms runs out.
        if (!socket.hasPendingDatagrams())
            socket.waitForReadyRead(50);
        while (socket.hasPendingDatagrams())
            got.append(socket.receiveDatagram());
    }
    return got;
}

void waitForListening(QProcess& p)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray err;
    // Reads the merged output, since startResponder merges the channels, until it contains
    // "listening" or 5 seconds pass. The test fails and shows the output otherwise.
    while (!err.contains("listening") && timer.elapsed() < 5000) {
        p.waitForReadyRead(100);
        err += p.readAll();
    }
    QVERIFY2(err.contains("listening"), err.constData());
}
} // namespace

class TestResponder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void broadcastAnsweredByTwoHosts();
    void registryDecidesTheMark_data();
    void registryDecidesTheMark();
    void refusesUnusableReplies_data();
    void refusesUnusableReplies();
    void longestReplyTakenWhole();

private:
    // Owns every responder started in a test until cleanup kills it.
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QProcess* startResponder(const QStringList& prefix, const QStringList& args);

private Q_SLOTS:
    void cleanup();
};

QProcess* TestResponder::startResponder(const QStringList& prefix, const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::MergedChannels);
    // The prefix comes first and its first element becomes the program. For example, {script,
    // "exec", lab, "1"} runs the script with the responder path and args after it, while an empty
    // prefix runs the responder itself.
    QStringList all = prefix;
    all << responder() << args;
    p->start(all.takeFirst(), all);
    p->waitForStarted();
    m_processes.push_back(std::move(p));
    return m_processes.back().get();
}

void TestResponder::cleanup()
{
    // Kills each process and waits up to 2 s for it, then clears the list, so each test starts
    // with none.
    for (auto& p : m_processes) {
        p->kill();
        p->waitForFinished(2000);
    }
    m_processes.clear();
}

void TestResponder::broadcastAnsweredByTwoHosts()
{
    // Runs only when ORV_NETNS is "1".
    if (qEnvironmentVariable("ORV_NETNS") != QLatin1String("1"))
        ORV_SKIP("broadcasts only inside the private network namespace of scripts/test");
    // Host namespace names are files in the machine's /run/netns: one set per run.
    const QString lab = QStringLiteral("rsp%1").arg(QCoreApplication::applicationPid() % 100000);
    // With pid 1234567 the lab is "rsp34567". The scope guard takes the two hosts down when the
    // test returns, also after a failed check.
    QCOMPARE(QProcess::execute(hostsScript(), {"up", lab, "2"}), 0);
    auto down = qScopeGuard([&lab] { QProcess::execute(hostsScript(), {"down", lab, "2"}); });

    QProcess* a = startResponder({hostsScript(), "exec", lab, "1"}, {"--name", "SHOP"});
    // The second host differs in three ways: --exclude changes the reply prefix to "dbsFoundX:",
    // --db-port replaces the first port with 23007, and --extra appends the text after "#", as the
    // expected replies below show.
    QProcess* b = startResponder({hostsScript(), "exec", lab, "2"},
                                 {"--name", "SHOP2", "--exclude", "--db-port", "23007", "--extra", "till 2"});
    waitForListening(*a);
    waitForListening(*b);

    QUdpSocket listen;
    // Replies go to port 22010 and requests to broadcast port 22009. The 21 is the length of the
    // request text.
    QVERIFY(listen.bind(QHostAddress::AnyIPv4, 22010));
    QUdpSocket send;
    QCOMPARE(send.writeDatagram("Helloooo dbserver:ORV", QHostAddress::Broadcast, 22009), qint64(21));

    QList<QNetworkDatagram> got = collect(listen, 2, 5000);
    QCOMPARE(got.size(), 2);
    QMap<QString, QByteArray> bySender;
    for (const QNetworkDatagram& d : got)
        bySender[QHostAddress(d.senderAddress().toIPv4Address()).toString()] = d.data();
    QCOMPARE(bySender.value("10.222.0.11"), QByteArray("dbsFound:SHOP`22007~22008"));
    QCOMPARE(bySender.value("10.222.0.12"), QByteArray("dbsFoundX:SHOP2`23007~22008#till 2"));
}

void TestResponder::registryDecidesTheMark_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    // The same responder answers "ORV" with "dbsFound:" and "ZZZ" with "dbsFoundX:", so the mark
    // depends on the registry read from the server. A "Hello" datagram is not a request and gets
    // no reply.
    QTest::newRow("registered") << QByteArray("Helloooo dbserver:ORV") << QByteArray("dbsFound:TILLS`22007~22008");
    QTest::newRow("not registered") << QByteArray("Helloooo dbserver:ZZZ") << QByteArray("dbsFoundX:TILLS`22007~22008");
    QTest::newRow("not a request") << QByteArray("Hello dbserver:ORV") << QByteArray();
}

void TestResponder::registryDecidesTheMark()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    const QString port = qEnvironmentVariable("ORV_TEST_DB_PORT");
    if (port.isEmpty())
        ORV_SKIP("needs the POS server kit instance of scripts/test (ORV_TEST_DB_PORT)");

    // Loopback only: the responder listens on 127.0.0.1 and answers on another port.
    QProcess* p =
        startResponder({}, {"--name", "TILLS", "--listen-address", "127.0.0.1", "--listen-port", "32009",
                            "--reply-port", "32010", "--registry-host", "127.0.0.1", "--registry-port", port});
    waitForListening(*p);
    QUdpSocket listen;
    QVERIFY(listen.bind(QHostAddress::LocalHost, 32010));
    QUdpSocket send;
    send.writeDatagram(request, QHostAddress::LocalHost, 32009);
    // For the no-reply row, success means the whole wait passes with nothing received, so that row
    // waits 1 s instead of 5.
    const QList<QNetworkDatagram> got = collect(listen, 1, reply.isEmpty() ? 1000 : 5000);
    if (reply.isEmpty()) {
        QVERIFY(got.isEmpty());
    } else {
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().data(), reply);
    }
}

void TestResponder::refusesUnusableReplies_data()
{
    // Each row gives the arguments and a text the responder's output must contain.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("grave accent in name") << QStringList{"--name", "TILL`1"} << QString("must not contain \"`\"");
    QTest::newRow("tilde in name") << QStringList{"--name", "TILL~1"} << QString("must not contain \"~\"");
    QTest::newRow("hash in name") << QStringList{"--name", "TILL#1"} << QString("must not contain \"#\"");
    QTest::newRow("not 8-bit") << QStringList{"--name", QString::fromUtf8("KASSE\u20ac")}
                               << QString("cannot be sent as 8-bit text");
    // "x" is reported as 0, so text that is not a number is refused as a port, like 70000.
    QTest::newRow("port not a number") << QStringList{"--name", "TILL", "--db-port", "x"}
                                       << QString("0 is not a port number");
    QTest::newRow("port too big") << QStringList{"--name", "TILL", "--second-port", "70000"}
                                  << QString("70000 is not a port number");
    // "dbsFoundX:" + "TILL" + "`22007~22008" is 26 bytes; "#" and 998 more make 1025.
    QTest::newRow("longer than 1024") << QStringList{"--name", "TILL", "--extra", QString(998, 'e')}
                                      << QString("would be 1025 bytes long");
}

void TestResponder::refusesUnusableReplies()
{
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    // It refuses before it binds anything: loopback only, all the same.
    QProcess* p = startResponder({}, args + QStringList{"--listen-address", "127.0.0.1", "--listen-port", "32019"});
    // The responder must exit by itself within 5 s. It gets exit code 1, the reason, and no
    // "listening" line.
    QVERIFY(p->waitForFinished(5000));
    const QString out = QString::fromUtf8(p->readAll());
    QCOMPARE(p->exitCode(), 1);
    QVERIFY2(out.contains(reason), qPrintable(out));
    QVERIFY2(!out.contains("listening"), qPrintable(out));
}

void TestResponder::longestReplyTakenWhole()
{
    // The longer of its two replies (with the exclusion mark): 26 bytes of
    // prefix, name and ports, "#" and 997 bytes of extra text make 1024.
    QProcess* p = startResponder({}, {"--name", "TILL", "--exclude", "--extra", QString(997, 'e'), "--listen-address",
                                      "127.0.0.1", "--listen-port", "32029", "--reply-port", "32030"});
    waitForListening(*p);
    QUdpSocket listen;
    QVERIFY(listen.bind(QHostAddress::LocalHost, 32030));
    QUdpSocket send;
    send.writeDatagram("Helloooo dbserver:ORV", QHostAddress::LocalHost, 32029);
    const QList<QNetworkDatagram> got = collect(listen, 1, 5000);
    QCOMPARE(got.size(), 1);
    // The size must be exactly 1024: 26 bytes, "#" and 997 bytes of extra text. So the reply at
    // the limit arrives whole and is not refused.
    QCOMPARE(got.first().data().size(), 1024);
    QVERIFY(got.first().data().startsWith("dbsFoundX:TILL`22007~22008#eee"));
}

ORV_TEST_GUILESS_MAIN(TestResponder)
#include "tst_responder.moc"
