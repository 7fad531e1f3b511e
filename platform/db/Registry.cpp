/*
 * Keeps process-wide lists of the tables and queries that exist, so that a session or database
 * going away can close the open ones running on it. It also turns a database name plus a session
 * name into the session and server database that a table or query runs against. A matching
 * database component takes precedence; otherwise the name is read as a database on the server.
 */
#include "platform/db/Registry.h"

#include "platform/OrvError.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"

namespace orv::db::detail {

namespace {
QList<Table*>& tables()
{
    static QList<Table*> list;
    return list;
}
QList<Query*>& queries()
{
    static QList<Query*> list;
    return list;
}
bool matches(const QString& ownSession, const QString& ownDatabase, const QString& sessionName,
             const QString& databaseName)
{
    // Session names must match without regard to case, and an empty databaseName matches every
    // database, so deactivating a session closes all of its data sets.
    return sameName(ownSession, sessionName) && (databaseName.isEmpty() || sameName(ownDatabase, databaseName));
}
} // namespace

void registerDataSet(Table* table)
{
    tables().append(table);
}
void unregisterDataSet(Table* table)
{
    tables().removeOne(table);
}
void registerDataSet(Query* query)
{
    queries().append(query);
}
void unregisterDataSet(Query* query)
{
    queries().removeOne(query);
}

void closeDataSets(const QString& sessionName, const QString& databaseName)
{
    // Walks a copy, so closing cannot disturb the iteration over the live list.
    for (Table* t : QList<Table*>(tables()))
        if (t->isOpen() && matches(t->sessionName(), t->databaseName(), sessionName, databaseName))
            t->close();
    for (Query* q : QList<Query*>(queries()))
        if (q->isOpen() && matches(q->sessionName(), q->databaseName(), sessionName, databaseName))
            q->close();
}

Target resolveTarget(const QString& databaseName, const QString& sessionName)
{
    Target target;
    if (Database* db = Database::find(databaseName, sessionName)) {
        db->connect();
        target.session = &db->session();
        target.remoteDatabase = db->remoteDatabase();
        return target;
    }
    target.session = Session::find(sessionName);
    if (!target.session)
        throw OrvError(QStringLiteral("The session \"%1\" does not exist").arg(sessionName));
    if (databaseName.isEmpty())
        throw OrvError(QStringLiteral("No database is named for the session \"%1\"").arg(sessionName));
    if (!target.session->active())
        target.session->setActive(true);
    target.remoteDatabase = databaseName;
    return target;
}

} // namespace orv::db::detail
