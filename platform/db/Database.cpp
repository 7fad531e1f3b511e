/*
 * Keeps a process-wide list of live Database objects so that find and disconnectAll can reach them
 * by name. A database is opened by activating its session and selecting the remote database on
 * that session's connection. Registration follows the object's lifetime: the constructor adds it
 * to the list and the destructor removes it.
 */
#include "platform/db/Database.h"

#include "platform/OrvError.h"
#include "platform/db/Connection.h"
#include "platform/db/Registry.h"
#include "platform/db/Session.h"

namespace orv::db {

namespace {

QList<Database*>& databases()
{
    // A function-local static, so the list exists before the first Database registers.
    static QList<Database*> list;
    return list;
}

} // namespace

Database::Database(const QString& databaseName) : m_databaseName(databaseName)
{
    databases().append(this);
}

Database::~Database()
{
    databases().removeOne(this);
}

Database* Database::find(const QString& databaseName, const QString& sessionName)
{
    // Returns the first match in construction order; an empty session name matches any session.
    for (Database* d : databases())
        if (detail::sameName(d->databaseName(), databaseName) &&
            (sessionName.isEmpty() || detail::sameName(d->sessionName(), sessionName)))
            return d;
    return nullptr;
}

void Database::disconnectAll(const QString& sessionName)
{
    for (Database* d : databases())
        if (detail::sameName(d->sessionName(), sessionName))
            d->m_connected = false;
}

Session& Database::session() const
{
    Session* s = Session::find(m_sessionName);
    if (!s)
        throw OrvError(QStringLiteral("The database \"%1\" names the session \"%2\", which does not exist")
                           .arg(m_databaseName, m_sessionName));
    return *s;
}

void Database::connect()
{
    if (m_connected)
        return;
    // Runs before the session lookup and the remote-name check, so it can still set those.
    if (beforeConnect)
        beforeConnect(*this);
    Session& s = session();
    if (m_remoteDatabase.isEmpty())
        throw OrvError(QStringLiteral("The database \"%1\" names no database on the server").arg(m_databaseName));
    if (!s.active())
        s.setActive(true);
    // Selecting it asks the server whether it exists and this login may use it.
    s.connection().useDatabase(m_remoteDatabase);
    // Set only after the select succeeds, so a failed connect is tried again on the next call.
    m_connected = true;
}

void Database::disconnect()
{
    if (!m_connected)
        return;
    detail::closeDataSets(m_sessionName, m_databaseName);
    m_connected = false;
}

} // namespace orv::db
