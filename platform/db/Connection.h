#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <optional>

struct st_mysql;

namespace orv::db {

// Settings for opening one client connection.
struct ConnectionSettings
{
    QString address;
    int port = 0;
    QString user;
    QString password;
    bool encryption = false;
    bool compression = false;
    int timeoutSeconds = 300;
    // Counts the connection while it is open (a session's streaming
    // connections), for whoever must know that one is busy.
    std::shared_ptr<std::atomic<int>> openCount;
};

// One row of a small result read through a prepared statement: each value
// is the server's text, or empty for NULL.
using TextRow = QList<std::optional<QByteArray>>;

// One client connection to the server (the only place that holds a MYSQL
// handle). Internal to the data-access layer.
class Connection
{
public:
    // Connects and logs in; raises OrvError with the server's text.
    explicit Connection(const ConnectionSettings& settings);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    st_mysql* handle() const { return m_mysql; }
    const ConnectionSettings& settings() const { return m_settings; }

    // Makes the database the default one for unqualified names (only when
    // it is not already); raises OrvError with the server's text.
    void useDatabase(const QString& remoteDatabase);
    // Runs a statement that returns no rows.
    void execute(const QString& sql);
    // Prepared statement with the values bound in order; returns every row
    // as text. For small results only (structure, one record).
    QList<TextRow> select(const QString& sql, const QVariantList& values, QStringList* columnNames = nullptr);
    // Prepared statement without result rows; returns the affected rows.
    quint64 run(const QString& sql, const QVariantList& values);
    quint64 lastInsertId() const;
    // Keep-alive; false when the server does not answer.
    bool ping();
    // Sends a statement and waits for its answer no longer than waitMs; an
    // answer that has not come by then is read (and dropped) before the
    // next request on this connection. For what must not hold the program
    // up behind a server that stopped answering. Never raises: a lost
    // connection shows at the next request.
    void sendWithoutWaiting(const QString& sql, int waitMs);
    // The text as an SQL string literal for this connection.
    QString quoted(const QString& text) const;

    QString lastError() const;
    unsigned int lastErrorNumber() const;
    // A failure's text for a message: the client library's own, or, when the
    // server kept the connection but sent nothing for the whole time-out,
    // "the database server at A:P did not answer within N seconds (...)".
    // systemError is errno taken right after the failed call: the library
    // reports both cases as a lost connection.
    QString failureText(const QString& libraryText, unsigned int errorNumber, int systemError) const;
    static bool timedOut(unsigned int errorNumber, int systemError);
    // Raises the failure with this message: as ServerSilent when the server
    // did not answer within the time-out, else as OrvError.
    [[noreturn]] static void raise(const QString& message, unsigned int errorNumber, int systemError);
    // The server's error number of the last prepared statement that failed
    // (0 when it succeeded).
    unsigned int lastStatementErrorNumber() const;

private:
    // Reads the answer that sendWithoutWaiting left, if any.
    void takePendingAnswer();
    bool answerArrives(int waitMs) const;

    ConnectionSettings m_settings;
    st_mysql* m_mysql = nullptr;
    QString m_currentDatabase;
    bool m_hasCurrentDatabase = false;
    quint64 m_lastInsertId = 0;
    unsigned int m_statementErrorNumber = 0;
    bool m_answerPending = false;
};

// The value of a BIT column as decimal text. The server sends its bits as
// bytes, most significant first (at most 64 bits).
QByteArray bitValueText(const QByteArray& bytes);

// An identifier quoted for the server (backticks, which work whatever the
// SQL mode).
QString quoteName(const QString& name);

// The client library's error text, which may carry the server's own text
// (a procedure's message, a value it refused): control characters escaped,
// so it cannot forge lines or send terminal sequences where it is shown.
QString clientErrorText(const char* text);

} // namespace orv::db
