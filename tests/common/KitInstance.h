#pragma once

// A POS server kit instance of a test's own, in a temporary folder, for
// tests that change the server's state or need it at a given address.
#include "tests/common/KitSql.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class KitInstance
{
public:
    KitInstance(const QString& address, int port, const QStringList& extra = {}) : m_address(address), m_port(port)
    {
        m_startArgs =
            QStringList{"start",           "--dir", m_dir.path(), "--address", address, "--port", QString::number(port),
                        "--sample-orders", "300"};
        m_startArgs << extra;
        m_started = run(m_startArgs, &m_output);
    }
    ~KitInstance() { run({"stop", "--dir", m_dir.path()}, nullptr); }
    KitInstance(const KitInstance&) = delete;
    KitInstance& operator=(const KitInstance&) = delete;

    bool started() const { return m_started; }
    QString output() const { return m_output; }
    QString address() const { return m_address; }
    int port() const { return m_port; }
    QString dir() const { return m_dir.path(); }

    // Runs SQL as the server's administrator (ANSI quotes); the output in
    // batch form, or false with the error text in *output.
    bool sql(const QString& statements, QString* output = nullptr) const
    {
        return runKitSql(m_dir.path(), statements, output);
    }

    // Runs SQL as sql() does; when it fails, the error text goes to the
    // test's log.
    bool execute(const QString& statements) const
    {
        QString out;
        const bool ok = sql(statements, &out);
        if (!ok)
            qWarning("%s", qPrintable(out));
        return ok;
    }

    // Stops the server (for failure tests); the destructor stops nothing more.
    bool stop() { return run({"stop", "--dir", m_dir.path()}, nullptr); }
    // Starts a stopped server again with its data, as a restart does.
    bool start() { return run(m_startArgs, &m_output); }

private:
    bool run(const QStringList& args, QString* output) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(kitScript(), args);
        const bool finished = p.waitForFinished(120000);
        const QString text = QString::fromUtf8(p.readAll()).trimmed();
        if (output)
            *output = text;
        return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QStringList m_startArgs;
    QString m_address;
    int m_port;
    bool m_started = false;
    QString m_output;
};
