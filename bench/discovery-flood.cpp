// The processor time the discovery takes for a flood of distinct replies,
// as anyone on the network can send them: the replies read from the reply
// port by the same handler as the dialog's (take the datagram, restart the
// countdown), until the flood has passed.
//
//   orv-discovery-flood [COUNT]            (default 20000)
//   orv-discovery-flood --send COUNT       the sender (started by the above)
//
// Binds UDP 22010 on every address and sends to 127.0.0.1: run it through
// bench/discovery-flood, which gives it a network namespace of its own.
// Prints the datagrams taken, the entries kept, the trace's lines and size,
// and the receiver's processor seconds in all and per thousand datagrams.
#include "bench/ProcessCpu.h"
#include "discovery/DiscoveryProtocol.h"
#include "discovery/DiscoveryTiming.h"
#include "platform/AppPaths.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>

using orv::discovery::DiscoveryProtocol;

namespace {
// Paced in bursts, about 25,000 a second: a flood, yet one the socket's
// buffer does not simply drop.
int sendFlood(int count)
{
    QUdpSocket socket;
    for (int i = 0; i < count; ++i) {
        const QByteArray reply = "dbsFound:FLOOD" + QByteArray::number(i) + "`22007~22008";
        if (socket.writeDatagram(reply, QHostAddress::LocalHost, DiscoveryProtocol::kReplyPort) < 0)
            return 1;
        if (i % 50 == 49)
            QThread::msleep(2);
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--send"))
        return sendFlood(args[2].toInt());
    const int count = args.size() > 1 ? args[1].toInt() : 20000;
    if (count < 1 || count > 1000000) {
        std::fprintf(stderr, "orv-discovery-flood: COUNT must be from 1 to 1000000\n");
        return 2;
    }

    // The trace file goes beside a stand-in executable in a folder of its own.
    QTemporaryDir folder;
    const orv::platform::TestOverride<QString> executable(orv::platform::executablePathForTests(),
                                                          folder.filePath(QStringLiteral("ferromont-export")));
    DiscoveryProtocol protocol;
    QTimer countdown;
    countdown.setSingleShot(true);
    int datagrams = 0;
    QObject::connect(&protocol, &DiscoveryProtocol::datagramAvailable, &app, [&] {
        ++datagrams;
        const bool running = countdown.isActive();
        const bool reply = protocol.takeDatagram();
        if (const auto wait = protocol.countdownAfterDatagram(reply, running))
            countdown.start(*wait);
    });
    try {
        protocol.openSockets();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orv-discovery-flood: %s\n", e.what());
        return 1;
    }

    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedChannels);
    // The flood ends when the sender has finished and the socket is quiet.
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &app, &QCoreApplication::quit);
    QObject::connect(&sender, &QProcess::finished, &app, [&] { quiet.start(500); });
    QTimer::singleShot(120000, &app, &QCoreApplication::quit); // bounded whatever happens

    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    sender.start(app.applicationFilePath(), {QStringLiteral("--send"), QString::number(count)});
    app.exec();
    const double cpu = processCpuSeconds() - cpuBefore;
    protocol.traceEvaluation();

    const qint64 traceBytes = orv::platform::textFileBytes(protocol.traceList()).size();
    std::printf("datagrams sent %d, taken %d (%d counted), entries kept %lld, trace %lld lines %lld bytes\n", count,
                datagrams, protocol.responseCounter(), static_cast<long long>(protocol.serverList().size()),
                static_cast<long long>(protocol.traceList().size()), static_cast<long long>(traceBytes));
    std::printf("receiver: %.3f s of processor over %.3f s (%.3f ms per 1000 datagrams)\n", cpu,
                wall.elapsed() / 1000.0, datagrams > 0 ? cpu * 1e6 / datagrams : 0.0);
    return sender.exitCode();
}
