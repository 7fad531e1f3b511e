#pragma once

// Private test networks for discovery on the wire. Only used inside the
// suite's own network namespace (ORV_NETNS=1): bridges in this namespace
// stand for the workstation's adapters, host namespaces behind veth pairs
// for the database servers, each answering with orv-dbs-responder.

#include "tests/common/KitSql.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <memory>
#include <vector>

#include <unistd.h>

class NetLab
{
public:
    // Skips the calling test outside a private namespace.
    static bool allowed() { return qEnvironmentVariable("ORV_NETNS") == QLatin1String("1"); }

    // Names carry the process and a lab number: a namespace being torn down by
    // the kernel must not meet the next lab's links.
    NetLab() : m_prefix(QStringLiteral("o%1%2").arg(::getpid() % 100000).arg(nextLabNumber()))
    {
        run({"link", "set", "lo", "up"});
    }
    ~NetLab() { down(); }

    // Bridge "adapter" number `net` with 10.222.<net>.1/24; the first one
    // carries the default route so that 255.255.255.255 has a way out.
    QString addAdapter(int net)
    {
        const QString br = bridgeName(net);
        run({"link", "add", br, "type", "bridge"});
        run({"addr", "add", QStringLiteral("10.222.%1.1/24").arg(net), "dev", br});
        run({"link", "set", br, "up"});
        if (m_bridges.empty())
            run({"route", "replace", "default", "dev", br});
        m_bridges.push_back(br);
        return QStringLiteral("10.222.%1.1").arg(net);
    }

    // A server host on adapter `net`, address 10.222.<net>.<10+host>.
    QString addHost(int net, int host)
    {
        const QString ns = QStringLiteral("%1-%2-%3").arg(m_prefix).arg(net).arg(host);
        const QString inner = QStringLiteral("%1h%2%3").arg(m_prefix).arg(net).arg(host);
        const QString outer = QStringLiteral("%1p%2%3").arg(m_prefix).arg(net).arg(host);
        const QString address = QStringLiteral("10.222.%1.%2").arg(net).arg(10 + host);
        run({"netns", "add", ns});
        m_namespaces.push_back(ns);
        run({"link", "add", inner, "type", "veth", "peer", "name", outer});
        m_links.push_back(outer);
        run({"link", "set", outer, "master", bridgeName(net)});
        run({"link", "set", outer, "up"});
        run({"link", "set", inner, "netns", ns});
        run({"-n", ns, "link", "set", "lo", "up"});
        run({"-n", ns, "addr", "add", address + "/24", "dev", inner});
        run({"-n", ns, "link", "set", inner, "up"});
        run({"-n", ns, "route", "add", "default", "dev", inner});
        m_hostNs[address] = ns;
        return address;
    }

    // Starts a responder on the host; true once it listens.
    bool startResponder(const QString& hostAddress, const QStringList& args)
    {
        return startListener(hostAddress, responderPath(), args);
    }

    // Starts a program on the host that says "listening on" on stderr once
    // it is ready (a responder, a hostile host); true once it listens. It
    // is stopped with the responders.
    bool startListener(const QString& hostAddress, const QString& program, const QStringList& args)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(QStringLiteral("ip"), QStringList{"netns", "exec", m_hostNs.value(hostAddress), program} + args);
        if (!process->waitForStarted(5000))
            return false;
        QByteArray err;
        QDeadlineTimer deadline(10000);
        while (!err.contains("listening on") && !deadline.hasExpired()) {
            if (!process->waitForReadyRead(200) && process->state() != QProcess::Running)
                break;
            err += process->readAllStandardError();
        }
        const bool ok = err.contains("listening on");
        if (!ok)
            qWarning("%s did not start: %s", qPrintable(program), err.constData());
        m_responders.push_back(std::move(process));
        return ok;
    }

    // A POS data server kit on the host, on port 22007 of its address.
    // Returns the kit's folder, empty on failure.
    QString startKit(const QString& hostAddress)
    {
        const QString dir = QStringLiteral("/tmp/orv-netlab-kit-%1-%2").arg(m_prefix, hostAddress);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("ip"), {"netns", "exec", m_hostNs.value(hostAddress), kitScript(), "start", "--dir", dir,
                                       "--address", hostAddress, "--port", "22007", "--sample-orders", "10"});
        p.waitForFinished(120000);
        m_kits.push_back(dir);
        if (p.exitCode() != 0) {
            qWarning("kit did not start: %s", p.readAll().constData());
            return {};
        }
        return dir;
    }

    // Runs SQL on a kit as its administrator; the rows as tab-separated lines.
    static QString kitSql(const QString& dir, const QString& statement)
    {
        QString rows;
        return runKitSql(dir, statement, &rows) ? rows : QString();
    }

    void stopResponders()
    {
        for (auto& process : m_responders) {
            process->kill();
            process->waitForFinished(5000);
        }
        m_responders.clear();
    }

    // Everything this lab made, in reverse.
    void down()
    {
        stopResponders();
        for (const QString& dir : m_kits) {
            QProcess p;
            p.start(kitScript(), {"stop", "--dir", dir});
            p.waitForFinished(60000);
            QDir(dir).removeRecursively();
        }
        m_kits.clear();
        for (const QString& link : m_links)
            run({"link", "del", link}); // takes its peer in the host with it
        m_links.clear();
        for (const QString& ns : m_namespaces)
            run({"netns", "del", ns});
        m_namespaces.clear();
        m_hostNs.clear();
        for (const QString& br : m_bridges)
            run({"link", "del", br});
        m_bridges.clear();
    }

    static QString responderPath()
    {
        return qEnvironmentVariable("ORV_BIN_DIR") + QStringLiteral("/orv-dbs-responder");
    }

    // Lets the bridge ports come up before the first broadcast.
    static void settle() { QTest::qWait(300); }

private:
    static int nextLabNumber()
    {
        static int number = 0;
        return number++ % 10;
    }
    QString bridgeName(int net) const { return QStringLiteral("%1b%2").arg(m_prefix).arg(net); }

    static int run(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral("ip"), args);
        p.waitForFinished(10000);
        if (p.exitCode() != 0)
            qWarning("ip %s: %s", qPrintable(args.join(' ')), p.readAllStandardError().constData());
        return p.exitCode();
    }

    QString m_prefix;
    std::vector<QString> m_bridges;
    std::vector<QString> m_namespaces;
    QHash<QString, QString> m_hostNs;
    std::vector<std::unique_ptr<QProcess>> m_responders;
    std::vector<QString> m_kits;
    std::vector<QString> m_links;
};
