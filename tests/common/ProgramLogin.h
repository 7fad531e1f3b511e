// The log-in the program's data module makes, aimed at a kit instance: the
// session "RemoteSession" with the program's user on HOST:PORT, and the
// database "AppDatabase" on it, connected when a database name is given.
// The names are written out on purpose: tests and benchmarks check what the
// program sends.
#pragma once

#include "platform/db/Database.h"
#include "platform/db/Session.h"

#include <QString>

#include <optional>

namespace orv::testsupport {

struct ProgramLogin
{
    // `timeout`: the session's read time-out in seconds (none: the program's own).
    ProgramLogin(const QString& host, int port, const QString& databaseName, std::optional<int> timeout = std::nullopt)
    {
        session.setRemoteAddress(host);
        session.setRemotePort(port);
        session.setRemoteUser(QStringLiteral("ORV User"));
        session.setRemotePassword(QStringLiteral("hobtral"));
        if (timeout)
            session.setRemoteTimeout(*timeout);
        database.setSessionName(QStringLiteral("RemoteSession"));
        if (!databaseName.isEmpty()) {
            database.setRemoteDatabase(databaseName);
            database.connect();
        }
    }

    // The kit instance that scripts/test starts (ORV_TEST_DB_HOST, ORV_TEST_DB_PORT).
    static QString testKitHost() { return qEnvironmentVariable("ORV_TEST_DB_HOST", QStringLiteral("127.0.0.1")); }
    static int testKitPort() { return qEnvironmentVariableIntValue("ORV_TEST_DB_PORT"); }

    orv::db::Session session{QStringLiteral("RemoteSession")};
    orv::db::Database database{QStringLiteral("AppDatabase")};
};

} // namespace orv::testsupport
