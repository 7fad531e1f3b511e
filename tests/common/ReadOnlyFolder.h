#pragma once

// A folder that refuses to be written to while the object lives, also to
// root (the suite runs as root in CI, and root passes every permission
// check): as root the folder is mounted read-only over itself, which needs
// the private mount namespace that scripts/test sets up (ORV_NETNS=1); any
// other user loses the folder's write permission.
#include <QFile>
#include <QProcess>
#include <QString>

#include <unistd.h>

class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString& path) : m_path(path)
    {
        if (geteuid() != 0) {
            m_permissions = QFile::permissions(path);
            m_ready = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
            m_changed = m_ready;
            if (!m_ready)
                m_error = QStringLiteral("cannot take the write permission of %1").arg(path);
            return;
        }
        if (qEnvironmentVariable("ORV_NETNS") != QLatin1String("1")) {
            m_error = QStringLiteral("as root this needs the private mount namespace of scripts/test (ORV_NETNS=1)");
            return;
        }
        if (!run({QStringLiteral("--bind"), path, path}))
            return;
        m_mounted = true;
        m_ready = run({QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), path});
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_path});
        if (m_changed)
            QFile::setPermissions(m_path, m_permissions);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False when the folder could not be made read-only; error() says why.
    bool ready() const { return m_ready; }
    QString error() const { return m_error; }

private:
    bool run(const QStringList& arguments)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("mount"), arguments);
        if (p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        m_error = QStringLiteral("mount %1: %2").arg(arguments.join(u' '), QString::fromLocal8Bit(p.readAll()));
        return false;
    }

    QString m_path;
    QString m_error;
    QFile::Permissions m_permissions;
    bool m_ready = false;
    bool m_mounted = false;
    bool m_changed = false;
};
