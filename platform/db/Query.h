#pragma once

#include "platform/db/Field.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

namespace orv::db {

class Connection;
class Session;

// An SQL query on a database of a session: its lines are sent to the server
// as they are, joined with line ends. By default the whole result is
// fetched at open (record count, first, next); a unidirectional query
// instead streams its rows over a connection of its own, so memory stays
// flat however many rows it walks and the session stays free for other
// work meanwhile.
class Query
{
public:
    Query();
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString& name) { m_databaseName = name; }
    QString sessionName() const { return m_sessionName; }
    void setSessionName(const QString& name) { m_sessionName = name; }

    QStringList& sql() { return m_sql; }
    const QStringList& sql() const { return m_sql; }
    // Copies the lines.
    void setSql(const QStringList& lines) { m_sql = lines; }

    bool unidirectional() const { return m_unidirectional; }
    // Takes effect at the next open.
    void setUnidirectional(bool on) { m_unidirectional = on; }

    // Connects the database when needed and runs the SQL. Server errors
    // raise OrvError with the server's text.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    // Breaks off a streaming query from another thread: the server is
    // dropped, so a read that waits for it (and every later one) fails at
    // once with the lost connection's error. Does nothing to a buffered
    // query or when no streaming connection is open. Safe to call at any
    // time, also while another thread opens, walks or closes the query.
    void interrupt();

    // Rows of the result; raises OrvError for a unidirectional query.
    int recordCount() const;
    // Back to the first row; a unidirectional query can only be at its
    // first row before it has moved on.
    void first();
    void next();
    bool eof() const { return m_eof; }

    // Raises OrvError naming the column when the result has none of that
    // name (matched without regard to case).
    Field& fieldByName(const QString& name);
    Field* findField(const QString& name);
    int fieldCount() const { return int(m_fields.size()); }
    Field& field(int i) { return *m_fields.at(i); }

private:
    void fetchRow();
    QString describe() const;

    QString m_databaseName;
    QString m_sessionName;
    QStringList m_sql;
    bool m_unidirectional = false;
    bool m_open = false;
    bool m_eof = true;
    qint64 m_rowIndex = -1;
    bool m_movedOn = false; // next() was called since open
    QList<std::shared_ptr<Field>> m_fields;
    std::unique_ptr<Connection> m_ownConnection;
    // The streaming connection as interrupt() sees it, published under the
    // mutex while it lives.
    std::mutex m_interruptMutex;
    Connection* m_interruptible = nullptr;
    void publishInterruptible(Connection* connection);
    struct Result;
    std::unique_ptr<Result> m_result;
};

} // namespace orv::db
