#pragma once

#include "platform/db/Field.h"
#include "platform/db/FieldType.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace orv::db {

class Database;
class Session;

// A table on the server, seen one record at a time: it opens after checking
// its structure (never loading its rows), selects an index by name, finds a
// record by exact key, and edits or appends records. Every statement is a
// prepared statement; values never become part of the SQL text.
class Table
{
public:
    enum class State { Inactive, Browse, Edit, Insert };

    Table();
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    QString tableName() const { return m_tableName; }
    void setTableName(const QString& name) { m_tableName = name; }
    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString& name) { m_databaseName = name; }
    QString sessionName() const { return m_sessionName; }
    void setSessionName(const QString& name) { m_sessionName = name; }

    // Matched to the server's index names without regard to case; empty
    // means the primary index. An unknown name fails the open, or the set
    // itself while the table is open.
    QString indexName() const { return m_indexName; }
    void setIndexName(const QString& name);

    // Declared before opening. When any are declared, the table exposes
    // just these fields, and the open fails unless each exists with that
    // type (and, for strings, that size). Without declarations every column
    // of the table is a field.
    Field& addPersistentField(const QString& name, FieldType type, int size = 0);

    // Connects the database when needed, checks the table and its fields,
    // and makes the first record in index order current.
    void open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    // Re-reads the current record from the server.
    void refresh();

    // Exact search on the leading fields of the current index, compared with
    // the index's own collation. String keys are cut to their field's size
    // first. Found: that record becomes current. Not found: the current
    // record stays.
    bool findKey(const QVariantList& keyValues);

    // True when the table holds no current record (it is empty).
    bool isEmpty() const { return !m_hasRecord; }

    // Locks the current record (pessimistically, as another workstation
    // may edit it too) and re-reads it; a record locked elsewhere fails
    // after a short wait, one deleted meanwhile fails at once.
    void edit();
    void append();
    // Writes the record: an UPDATE of the changed fields by primary key, or
    // an INSERT; strings are cut to their field's size. Server errors (a
    // duplicate key, a missing right) raise OrvError with the server's text.
    void post();
    void cancel();

    // Raises OrvError naming the field when the table has no such field.
    Field& fieldByName(const QString& name);
    Field* findField(const QString& name);
    int fieldCount() const { return int(m_fields.size()); }
    Field& field(int i) { return *m_fields.at(i); }

    // The server's name for the open index ("By Property"), empty for none.
    QString serverIndexName() const { return m_serverIndex; }

private:
    struct Structure;
    void checkBrowse(const char* operation) const;
    void resolveIndex();
    // Reads one record (the first in index order that matches) into the
    // fields; false when there is none.
    bool readRecord(const QStringList& whereColumns, const QVariantList& values, bool lock = false);
    void endTransaction(bool commit);
    void clearRecord();
    QString qualifiedName() const;
    QString describe() const;
    QVariant valueForServer(int fieldIndex) const;

    QString m_tableName;
    QString m_databaseName;
    QString m_sessionName;
    QString m_indexName;
    QList<std::shared_ptr<Field>> m_fields;
    QStringList m_columns; // server column of each field
    bool m_persistent = false;
    std::unique_ptr<Structure> m_structure;
    QString m_serverIndex;
    QStringList m_indexColumns;
    QVariantList m_currentKey; // primary key of the current record
    QList<QByteArray> m_savedValues;
    QList<bool> m_savedNulls;
    bool m_hasRecord = false;
    bool m_locked = false; // a transaction holds the edited record's lock
    State m_state = State::Inactive;
};

} // namespace orv::db
