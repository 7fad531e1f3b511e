#pragma once

// SQL as a POS server kit instance's administrator, through
// `server/pos-server sql` (ANSI quotes). The statements go in on standard
// input; the rows come back tab-separated without column names.
#include <QDebug>
#include <QProcess>
#include <QString>

inline QString kitScript()
{
    return qEnvironmentVariable("ORV_SOURCE_DIR") + QStringLiteral("/server/pos-server");
}

// True when every statement ran; *output gets the rows, or the error text.
inline bool runKitSql(const QString& kitDir, const QString& statements, QString* output = nullptr)
{
    QProcess p;
    p.start(kitScript(), {QStringLiteral("sql"), QStringLiteral("--dir"), kitDir, QStringLiteral("--batch"),
                          QStringLiteral("--skip-column-names")});
    if (!p.waitForStarted())
        return false;
    p.write(statements.toUtf8());
    p.closeWriteChannel();
    const bool finished = p.waitForFinished(120000);
    const bool ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    const QString text = QString::fromUtf8(ok ? p.readAllStandardOutput() : p.readAllStandardError()).trimmed();
    if (!ok)
        qWarning() << "kit SQL failed:" << text;
    if (output)
        *output = text;
    return ok;
}
