#pragma once

// A POS database of the test's own on the suite's kit instance: the kit's
// tables (server/sql/pos-tables.sql) and the test's rows, readable by
// "ORV User". It is dropped, and the user's rights on it revoked, when the
// object ends, so no test leaves a database behind for the next one.
#include "tests/common/KitSql.h"

#include <QFile>
#include <QString>

class ScratchDatabase
{
public:
    ScratchDatabase(const QString& kitDir, const QString& name) : m_kitDir(kitDir), m_name(name) {}
    ~ScratchDatabase()
    {
        if (m_created)
            runKitSql(m_kitDir,
                      QStringLiteral("DROP DATABASE IF EXISTS \"%1\"; REVOKE ALL ON \"%1\".* FROM 'ORV User'@'%';")
                          .arg(m_name));
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    // Makes the database afresh: the tables, then `sql` run inside it, then
    // the read right of "ORV User". True when every statement ran.
    bool create(const QString& sql = QString())
    {
        QFile tables(qEnvironmentVariable("ORV_SOURCE_DIR") + QStringLiteral("/server/sql/pos-tables.sql"));
        if (!tables.open(QIODevice::ReadOnly))
            return false;
        m_created = true;
        return runKitSql(
            m_kitDir,
            QStringLiteral("DROP DATABASE IF EXISTS \"%1\"; CREATE DATABASE \"%1\"; USE \"%1\";\n").arg(m_name) +
                QString::fromUtf8(tables.readAll()) + QLatin1Char('\n') + sql +
                QStringLiteral("\nGRANT SELECT ON \"%1\".* TO 'ORV User'@'%';").arg(m_name));
    }

private:
    QString m_kitDir;
    QString m_name;
    bool m_created = false;
};
