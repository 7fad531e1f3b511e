/*
 * Wraps one client handle to a MySQL-protocol server: the constructor opens and configures the
 * connection, and the member functions run plain queries or prepared statements on it. Prepared
 * statements go through the local Statement class, which owns the statement handle, binds
 * parameters through ParamBuffers and turns every library failure into an OrvError. Each failure
 * also stores its error number in the Connection's m_statementErrorNumber. readRows turns a result
 * into text rows, and drainResults consumes any further result sets so the connection is ready for
 * the next command. errno is captured right after each failing call so that timedOut and
 * failureText can tell a silent server from a closed connection.
 */
#include "platform/db/Connection.h"

#include "platform/OrvError.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace orv::db {

namespace {

// The connect part waits at most this long, so an address where nothing
// answers fails quickly whatever the session's timeout.
constexpr unsigned int MaxConnectSeconds = 5;

QString serverOf(const ConnectionSettings& s)
{
    // Formats host and port as "address:port", e.g. "db.local:3306", for messages.
    return QStringLiteral("%1:%2").arg(s.address).arg(s.port);
}

// The shortest text that reads back as the same number, as the server
// writes such values in its text results ("2.5", "0.1", "1e+300").
template <typename Real> QByteArray shortestText(Real value)
{
    std::array<char, 64> buffer{};
    // std::to_chars without a format writes the shortest form that round-trips, e.g. 0.1 as "0.1"
    // rather than "0.10000000000000001".
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QByteArray(buffer.data(), qsizetype(result.ptr - buffer.data()));
}

// Keeps the bound parameter values alive while a statement runs.
struct ParamBuffers
{
    std::vector<MYSQL_BIND> binds;
    std::vector<QByteArray> texts;
    std::vector<long long> integers;
    std::vector<double> doubles;
    std::vector<unsigned long> lengths;

    // Every vector is sized before any pointer into it is stored, so the addresses bound in binds
    // never move; element i of each vector belongs to parameter i.
    explicit ParamBuffers(const QVariantList& values)
        : binds(values.size()), texts(values.size()), integers(values.size()), doubles(values.size()),
          lengths(values.size())
    {
        for (qsizetype i = 0; i < values.size(); ++i) {
            MYSQL_BIND& b = binds[i];
            std::memset(&b, 0, sizeof b);
            const QVariant& v = values[i];
            // A null QVariant binds as SQL NULL whatever its type, so a null Int is sent as NULL,
            // not 0.
            switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
            case QMetaType::UnknownType:
            case QMetaType::Nullptr:
                b.buffer_type = MYSQL_TYPE_NULL;
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            // Bool and UInt also go out as 64-bit integers, with true sent as 1.
            case QMetaType::Bool:
                integers[i] = v.toLongLong();
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &integers[i];
                break;
            case QMetaType::Double:
                doubles[i] = v.toDouble();
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &doubles[i];
                break;
            case QMetaType::QByteArray:
                texts[i] = v.toByteArray();
                b.buffer_type = MYSQL_TYPE_STRING;
                break;
            // Any other type is sent as its QString text in UTF-8, and the server converts it.
            default:
                texts[i] = v.toString().toUtf8();
                b.buffer_type = MYSQL_TYPE_STRING;
                break;
            }
            // Text parameters point at the QByteArray held in texts and carry an explicit length,
            // so embedded NUL bytes are sent as they are.
            if (b.buffer_type == MYSQL_TYPE_STRING) {
                lengths[i] = static_cast<unsigned long>(texts[i].size());
                b.buffer = texts[i].data();
                b.buffer_length = lengths[i];
                b.length = &lengths[i];
            }
        }
    }
};

// A prepared statement, freed on every path: a member that owns it, since
// the destructor of a constructor that throws (a failed prepare) never runs.
class Statement
{
public:
    // The connection's statement error number is reset first, so it reads 0 unless this statement
    // fails. The Connection is held by reference and must outlive the Statement.
    Statement(const Connection& connection, const QString& sql, unsigned int* errorNumber)
        : m_connection(connection), m_stmt(mysql_stmt_init(connection.handle())), m_errorNumber(errorNumber)
    {
        *m_errorNumber = 0;
        // A failed init leaves no statement to ask, so the text comes from the connection handle
        // and the number stays 0.
        if (!m_stmt)
            throw OrvError(m_connection.lastError());
        const QByteArray text = sql.toUtf8();
        if (mysql_stmt_prepare(get(), text.constData(), static_cast<unsigned long>(text.size())) != 0)
            fail();
    }

    void execute(const QVariantList& values)
    {
        ParamBuffers params(values);
        // When there are no values, nothing is bound.
        if (!values.isEmpty() && mysql_stmt_bind_param(get(), params.binds.data()) != 0)
            fail();
        if (mysql_stmt_execute(get()) != 0)
            fail();
    }

    [[noreturn]] void fail()
    {
        // errno is read before any other library call can overwrite it.
        const int systemError = errno;
        *m_errorNumber = mysql_stmt_errno(get());
        throw OrvError(
            m_connection.failureText(QString::fromUtf8(mysql_stmt_error(get())), *m_errorNumber, systemError));
    }

    MYSQL_STMT* get() const { return m_stmt.get(); }

private:
    struct Close
    {
        void operator()(MYSQL_STMT* stmt) const { mysql_stmt_close(stmt); }
    };

    const Connection& m_connection;
    std::unique_ptr<MYSQL_STMT, Close> m_stmt;
    unsigned int* m_errorNumber;
};

// Reads the rows of the statement's current result as text.
QList<TextRow> readRows(Statement& st, QStringList* columnNames)
{
    QList<TextRow> rows;
    // No metadata means the statement produced no result set: the row list is empty and
    // columnNames is left as it was.
    MYSQL_RES* meta = mysql_stmt_result_metadata(st.get());
    if (!meta)
        return rows;
    const unsigned int count = mysql_num_fields(meta);
    std::vector<enum_field_types> types(count);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    for (unsigned int i = 0; i < count; ++i) {
        types[i] = fields[i].type;
        if (columnNames) {
            // columnNames is cleared only once a column exists, so the caller's list is replaced
            // rather than appended to.
            if (i == 0)
                columnNames->clear();
            columnNames->append(QString::fromUtf8(fields[i].name));
        }
    }
    mysql_free_result(meta);
    // Buffers the whole result on the client, which the per-column reads below rely on.
    if (mysql_stmt_store_result(st.get()) != 0)
        st.fail();

    std::vector<MYSQL_BIND> binds(count);
    std::vector<unsigned long> lengths(count);
    std::vector<my_bool> nulls(count);
    std::vector<my_bool> errors(count);
    std::vector<double> doubles(count);
    std::vector<float> floats(count);
    for (unsigned int i = 0; i < count; ++i) {
        std::memset(&binds[i], 0, sizeof binds[i]);
        binds[i].length = &lengths[i];
        binds[i].is_null = &nulls[i];
        binds[i].error = &errors[i];
        // Floating-point values come in their binary form: the client's own
        // conversion to text writes no more characters than the buffer holds,
        // which for the length-finding fetch below is none.
        if (types[i] == MYSQL_TYPE_DOUBLE) {
            binds[i].buffer_type = MYSQL_TYPE_DOUBLE;
            binds[i].buffer = &doubles[i];
        } else if (types[i] == MYSQL_TYPE_FLOAT) {
            binds[i].buffer_type = MYSQL_TYPE_FLOAT;
            binds[i].buffer = &floats[i];
        } else {
            // Every other value as text; a first fetch without buffers tells the length.
            binds[i].buffer_type = MYSQL_TYPE_STRING;
        }
    }
    if (count && mysql_stmt_bind_result(st.get(), binds.data()) != 0)
        st.fail();
    for (;;) {
        const int rc = mysql_stmt_fetch(st.get());
        if (rc == MYSQL_NO_DATA)
            break;
        // Only 1 is an error. MYSQL_DATA_TRUNCATED is expected here because text columns have no
        // buffer, and it is taken as a row whose lengths are now known.
        if (rc == 1)
            st.fail();
        TextRow row;
        for (unsigned int i = 0; i < count; ++i) {
            if (nulls[i]) {
                row.append(std::nullopt);
                continue;
            }
            if (types[i] == MYSQL_TYPE_DOUBLE) {
                row.append(shortestText(doubles[i]));
                continue;
            }
            if (types[i] == MYSQL_TYPE_FLOAT) {
                row.append(shortestText(floats[i]));
                continue;
            }
            // Sized from the length the first fetch reported, e.g. 5 for "hello"; an empty value
            // needs no second read.
            QByteArray value(qsizetype(lengths[i]), Qt::Uninitialized);
            if (lengths[i] > 0) {
                MYSQL_BIND col;
                std::memset(&col, 0, sizeof col);
                unsigned long len = 0;
                col.buffer_type = MYSQL_TYPE_STRING;
                col.buffer = value.data();
                col.buffer_length = lengths[i];
                col.length = &len;
                // Reads column i again from offset 0, this time into a buffer of the right size.
                if (mysql_stmt_fetch_column(st.get(), &col, i, 0) != 0)
                    st.fail();
                // Keeps no more bytes than the buffer holds.
                value.truncate(qsizetype(std::min(len, lengths[i])));
            }
            // BIT values arrive as raw bytes and are turned into decimal text.
            row.append(types[i] == MYSQL_TYPE_BIT ? bitValueText(value) : value);
        }
        rows.append(row);
    }
    mysql_stmt_free_result(st.get());
    return rows;
}

void drainResults(Statement& st)
{
    for (;;) {
        // -1 means there are no more results, a positive value is an error, and 0 means another
        // result, which is stored and dropped unread.
        const int rc = mysql_stmt_next_result(st.get());
        if (rc == -1)
            return;
        if (rc > 0)
            st.fail();
        if (mysql_stmt_field_count(st.get()) > 0) {
            mysql_stmt_store_result(st.get());
            mysql_stmt_free_result(st.get());
        }
    }
}

} // namespace

// Folds the bytes big-endian into one number: bytes 0x01 0x02 give "258", and no bytes give "0".
QByteArray bitValueText(const QByteArray& bytes)
{
    quint64 value = 0;
    for (char byte : bytes)
        value = (value << 8) | static_cast<unsigned char>(byte);
    return QByteArray::number(value);
}

QString quoteName(const QString& name)
{
    // Doubles each backtick before wrapping the name, so a`b becomes `a``b`.
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

Connection::Connection(const ConnectionSettings& settings) : m_settings(settings)
{
    // On every failure below the handle is closed by hand, because a constructor that throws never
    // reaches the destructor.
    m_mysql = mysql_init(nullptr);
    if (!m_mysql)
        throw OrvError(
            QStringLiteral("Out of memory while connecting to the database server at %1").arg(serverOf(settings)));
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    // The session timeout is at least 1 second and governs reads and writes, while connecting
    // waits at most MaxConnectSeconds. A timeout of 300 gives 300 and 5; a timeout of 0 gives 1
    // and 1.
    const unsigned int timeout = static_cast<unsigned int>(std::max(1, settings.timeoutSeconds));
    const unsigned int connectTimeout = std::min(timeout, MaxConnectSeconds);
    mysql_optionsv(m_mysql, MYSQL_OPT_PROTOCOL, &protocol);
    // utf8mb4 matches the UTF-8 that the program sends and reads back.
    mysql_optionsv(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_optionsv(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_optionsv(m_mysql, MYSQL_OPT_READ_TIMEOUT, &timeout);
    mysql_optionsv(m_mysql, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
    // The server may never ask for a file of this computer (LOAD DATA LOCAL),
    // whatever the client library was built to allow.
    const unsigned int localFiles = 0;
    mysql_optionsv(m_mysql, MYSQL_OPT_LOCAL_INFILE, &localFiles);
    if (settings.compression)
        mysql_optionsv(m_mysql, MYSQL_OPT_COMPRESS, nullptr);
    if (settings.encryption) {
        // TLS required: no silent fall-back to plain text.
        const my_bool enforce = 1;
        // Null key, certificate and CA arguments turn TLS on without client certificates, and the
        // enforce option makes a failed handshake a connect error.
        mysql_ssl_set(m_mysql, nullptr, nullptr, nullptr, nullptr, nullptr);
        mysql_optionsv(m_mysql, MYSQL_OPT_SSL_ENFORCE, &enforce);
    }

    const QByteArray host = settings.address.toUtf8();
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    // Found rows instead of changed rows, so an UPDATE that rewrites the
    // same values still tells that its record exists.
    const unsigned long flags = CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS;
    // CLIENT_MULTI_RESULTS lets a statement return several result sets, which execute and
    // drainResults consume. The timer measures the wait that is reported when the server stays
    // silent.
    QElapsedTimer waited;
    waited.start();
    if (!mysql_real_connect(m_mysql, host.constData(), user.constData(), password.constData(), nullptr,
                            static_cast<unsigned int>(settings.port), nullptr, flags)) {
        // errno and the library's error are saved before mysql_close can change them.
        const int systemError = errno;
        const unsigned int code = mysql_errno(m_mysql);
        const QString text = QString::fromUtf8(mysql_error(m_mysql));
        mysql_close(m_mysql);
        m_mysql = nullptr;
        // Each of these three server codes means the login, or its access to a database, was
        // refused.
        if (code == ER_ACCESS_DENIED_ERROR || code == ER_ACCESS_DENIED_NO_PASSWORD_ERROR ||
            code == ER_DBACCESS_DENIED_ERROR)
            throw OrvError(QStringLiteral("The database server at %1 refused the login of user \"%2\": %3")
                               .arg(serverOf(settings), settings.user, text));
        if (timedOut(code, systemError))
            // Something accepted the connection and then sent nothing: a
            // server that hangs, or a program that is no database server.
            throw OrvError(QStringLiteral("Unable to connect to the database server at %1: it accepted the "
                                          "connection but did not answer within %2 seconds (%3)")
                               .arg(serverOf(settings))
                               .arg(std::lround(double(waited.elapsed()) / 1000))
                               .arg(text));
        throw OrvError(
            QStringLiteral("Unable to connect to the database server at %1: %2").arg(serverOf(settings), text));
    }
    if (settings.encryption && !mysql_get_ssl_cipher(m_mysql)) {
        // The client library may fall back to plain text; the session asked
        // for encryption, so that is a failure.
        mysql_close(m_mysql);
        m_mysql = nullptr;
        throw OrvError(QStringLiteral("Unable to connect to the database server at %1: the session requires an "
                                      "encrypted connection (SSL/TLS), and the server offers none")
                           .arg(serverOf(settings)));
    }
    // NULLIF turns an empty mode into NULL, which CONCAT_WS skips, so "" becomes "ANSI_QUOTES" and
    // "STRICT_TRANS_TABLES" becomes "STRICT_TRANS_TABLES,ANSI_QUOTES". Any failure here closes the
    // handle and rethrows, since the object is not yet constructed.
    try {
        // The program's SQL quotes names in double quotes.
        execute(QStringLiteral("SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'ANSI_QUOTES')"));
    } catch (...) {
        mysql_close(m_mysql);
        m_mysql = nullptr;
        throw;
    }
}

Connection::~Connection()
{
    if (m_mysql)
        mysql_close(m_mysql);
}

void Connection::useDatabase(const QString& remoteDatabase)
{
    // Skips the round trip when this name is already the selected database.
    if (m_hasCurrentDatabase && m_currentDatabase == remoteDatabase)
        return;
    if (mysql_select_db(m_mysql, remoteDatabase.toUtf8().constData()) != 0) {
        const int systemError = errno;
        // Cleared so that the next call, whatever the name, asks the server again.
        m_hasCurrentDatabase = false;
        if (timedOut(lastErrorNumber(), systemError))
            throw OrvError(QStringLiteral("Unable to open the database \"%1\": %2")
                               .arg(remoteDatabase, failureText(lastError(), lastErrorNumber(), systemError)));
        // The server answers "Access denied" also for a database that does
        // not exist, so the message names both causes.
        throw OrvError(QStringLiteral("The database \"%1\" does not exist on the server at %2 or the user \"%3\" may "
                                      "not use it: %4")
                           .arg(remoteDatabase, serverOf(m_settings), m_settings.user, lastError()));
    }
    m_currentDatabase = remoteDatabase;
    m_hasCurrentDatabase = true;
}

void Connection::execute(const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    // A failed send raises OrvError, and a timeout gets the longer silent-server text.
    if (mysql_real_query(m_mysql, text.constData(), static_cast<unsigned long>(text.size())) != 0) {
        const int systemError = errno;
        if (timedOut(lastErrorNumber(), systemError))
            throw OrvError(QStringLiteral("Unable to run a statement: %1")
                               .arg(failureText(lastError(), lastErrorNumber(), systemError)));
        throw OrvError(
            QStringLiteral("The database server at %1 reported an error: %2").arg(serverOf(m_settings), lastError()));
    }
    // Every result set is read and freed, since the client refuses new commands while results are
    // pending; any rows are discarded.
    do {
        if (MYSQL_RES* res = mysql_store_result(m_mysql))
            mysql_free_result(res);
    } while (mysql_next_result(m_mysql) == 0);
}

QList<TextRow> Connection::select(const QString& sql, const QVariantList& values, QStringList* columnNames)
{
    // The Statement closes its handle when this scope ends, including on a throw.
    Statement st(*this, sql, &m_statementErrorNumber);
    st.execute(values);
    QList<TextRow> rows = readRows(st, columnNames);
    // Later result sets, such as the status that a CALL adds, are consumed before returning.
    drainResults(st);
    return rows;
}

quint64 Connection::run(const QString& sql, const QVariantList& values)
{
    Statement st(*this, sql, &m_statementErrorNumber);
    st.execute(values);
    // Both values are read right after execution. lastInsertId changes only here, never in select.
    const quint64 affected = mysql_stmt_affected_rows(st.get());
    m_lastInsertId = mysql_stmt_insert_id(st.get());
    // Rows from a statement that returns them are buffered and discarded so the handle stays
    // usable.
    if (mysql_stmt_field_count(st.get()) > 0) {
        mysql_stmt_store_result(st.get());
        mysql_stmt_free_result(st.get());
    }
    drainResults(st);
    return affected;
}

quint64 Connection::lastInsertId() const
{
    return m_lastInsertId;
}

bool Connection::ping()
{
    // Any nonzero result, including a lost connection, gives false.
    return mysql_ping(m_mysql) == 0;
}

QString Connection::lastError() const
{
    // Reports the last call made on the connection handle; prepared statements keep their own
    // error.
    return QString::fromUtf8(mysql_error(m_mysql));
}

unsigned int Connection::lastErrorNumber() const
{
    return mysql_errno(m_mysql);
}

bool Connection::timedOut(unsigned int errorNumber, int systemError)
{
    // A closed connection ends the wait with another system error (or none).
    return systemError == ETIMEDOUT && (errorNumber == CR_SERVER_LOST || errorNumber == CR_SERVER_GONE_ERROR);
}

QString Connection::failureText(const QString& libraryText, unsigned int errorNumber, int systemError) const
{
    // For example, a timeout with timeoutSeconds 0 on db:3306 gives "the database server at
    // db:3306 did not answer within 1 seconds (…)".
    if (!timedOut(errorNumber, systemError))
        return libraryText;
    return QStringLiteral("the database server at %1 did not answer within %2 seconds (%3)")
        .arg(serverOf(m_settings))
        .arg(std::max(1, m_settings.timeoutSeconds))
        .arg(libraryText);
}

unsigned int Connection::lastStatementErrorNumber() const
{
    // Statement sets this: it is reset to 0 at each prepare and then holds the failing call's
    // number.
    return m_statementErrorNumber;
}

} // namespace orv::db
