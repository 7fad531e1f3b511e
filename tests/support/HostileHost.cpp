// A host on a test network that answers discovery requests with whatever a
// test asks for: replies a real server would never send (line breaks, NUL,
// escape sequences, over-long names), floods of distinct replies, or one
// reply sent again and again. Runs inside a host namespace of a NetLab only,
// and ends by itself.
//
//   hostile-host [--send HEX]... [--flood N] [--repeat-ms MS] [--for-ms MS] [--life-ms MS]
//
// For every request that reaches UDP port 22009 it sends each --send payload
// (hexadecimal bytes) to the requester's port 22010, then N distinct replies
// "dbsFound:FLOOD<n>`22007~22008" paced in small bursts; with --repeat-ms it
// sends the payloads again every MS milliseconds until --for-ms (default
// 10000) have passed since the request. It quits after --life-ms (default
// 60000). "listening on" on stderr says it is ready.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>

namespace {
constexpr quint16 kRequestPort = 22009;
constexpr quint16 kReplyPort = 22010;
constexpr int kBurst = 50;
constexpr int kBurstPauseMs = 2;
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption send("send", "A reply to send, in hexadecimal bytes.", "hex");
    const QCommandLineOption flood("flood", "Distinct replies to send after the payloads.", "count", "0");
    const QCommandLineOption repeat("repeat-ms", "Send the payloads again every MS milliseconds.", "ms", "0");
    const QCommandLineOption forMs("for-ms", "How long to repeat after a request.", "ms", "10000");
    const QCommandLineOption life("life-ms", "Quit after this many milliseconds.", "ms", "60000");
    parser.addOptions({send, flood, repeat, forMs, life});
    parser.process(app);

    QList<QByteArray> payloads;
    for (const QString& hex : parser.values(send))
        payloads.append(QByteArray::fromHex(hex.toLatin1()));
    const int floodCount = std::min(parser.value(flood).toInt(), 100000);
    const int repeatMs = parser.value(repeat).toInt();
    const int repeatForMs = std::min(parser.value(forMs).toInt(), 60000);

    QUdpSocket socket;
    if (!socket.bind(QHostAddress::AnyIPv4, kRequestPort)) {
        std::fprintf(stderr, "hostile-host: cannot bind port %d: %s\n", kRequestPort, qPrintable(socket.errorString()));
        return 1;
    }
    QTimer::singleShot(std::min(parser.value(life).toInt(), 120000), &app, &QCoreApplication::quit);

    QTimer repeater;
    QElapsedTimer sinceRequest;
    QHostAddress requester;
    const auto sendPayloads = [&] {
        for (const QByteArray& payload : payloads)
            socket.writeDatagram(payload, requester, kReplyPort);
    };
    QObject::connect(&repeater, &QTimer::timeout, &app, [&] {
        if (sinceRequest.elapsed() >= repeatForMs)
            repeater.stop();
        else
            sendPayloads();
    });
    QObject::connect(&socket, &QUdpSocket::readyRead, &app, [&] {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram request = socket.receiveDatagram();
            if (!request.data().startsWith("Helloooo dbserver:"))
                continue;
            requester = request.senderAddress();
            sendPayloads();
            for (int i = 0; i < floodCount; ++i) {
                socket.writeDatagram("dbsFound:FLOOD" + QByteArray::number(i) + "`22007~22008", requester, kReplyPort);
                if (i % kBurst == kBurst - 1)
                    QThread::msleep(kBurstPauseMs);
            }
            if (repeatMs > 0) {
                sinceRequest.start();
                repeater.start(repeatMs);
            }
        }
    });
    std::fprintf(stderr, "hostile-host: listening on port %d\n", kRequestPort);
    std::fflush(stderr);
    return app.exec();
}
