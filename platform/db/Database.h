#pragma once

#include <QString>
#include <functional>

namespace orv::db {

class Session;

// A database of a session: a name the program uses ("AppDatabase") for a
// database on the server ("ORV Data"). Databases are found by name, so
// tables and queries name the database they read.
class Database
{
public:
    explicit Database(const QString& databaseName = QString());
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The live database of that name (case-insensitive), or nullptr; with a
    // session name, only one of that session.
    static Database* find(const QString& databaseName, const QString& sessionName = QString());

    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString& name) { m_databaseName = name; }
    QString remoteDatabase() const { return m_remoteDatabase; }
    void setRemoteDatabase(const QString& name) { m_remoteDatabase = name; }
    QString sessionName() const { return m_sessionName; }
    void setSessionName(const QString& name) { m_sessionName = name; }
    // A local folder; remote sessions do not use it.
    QString directory() const { return m_directory; }
    void setDirectory(const QString& directory) { m_directory = directory; }
    bool keepConnection() const { return m_keepConnection; }
    void setKeepConnection(bool on) { m_keepConnection = on; }

    // Runs before every connect.
    std::function<void(Database&)> beforeConnect;

    // Runs beforeConnect, activates the session when it is not active, and
    // checks that the remote database exists and this login may use it.
    // Raises OrvError naming the database and carrying the server's text.
    void connect();
    void disconnect();
    bool connected() const { return m_connected; }

    // Disconnects every database of the session (when it is deactivated).
    static void disconnectAll(const QString& sessionName);

    // The session (raises OrvError when no session of that name exists).
    Session& session() const;

private:
    QString m_databaseName;
    QString m_remoteDatabase;
    QString m_sessionName;
    QString m_directory;
    bool m_keepConnection = false;
    bool m_connected = false;
};

} // namespace orv::db
