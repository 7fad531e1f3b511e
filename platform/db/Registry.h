#pragma once

#include <QString>

namespace orv::db::detail {

// Closes the open tables and queries that run on the given session (and,
// when databaseName is not empty, on that database of it).
void closeDataSets(const QString& sessionName, const QString& databaseName);

bool sameName(const QString& a, const QString& b);

} // namespace orv::db::detail

namespace orv::db {
class Session;
class Table;
class Query;
} // namespace orv::db

namespace orv::db::detail {

// Where a table or query runs: the session and the database on the server.
// A database name that names no database component is taken as the name
// of a database on the server.
struct Target
{
    Session* session = nullptr;
    QString remoteDatabase;
};
Target resolveTarget(const QString& databaseName, const QString& sessionName);

void registerDataSet(Table* table);
void unregisterDataSet(Table* table);
void registerDataSet(Query* query);
void unregisterDataSet(Query* query);

} // namespace orv::db::detail
