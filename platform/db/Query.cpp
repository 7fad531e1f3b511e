/*
 * Runs SQL text against a session's database and exposes the current row as Field objects. open
 * resolves the target, runs the statement, builds one Field per result column and reads the first
 * row; next and first move on through fetchRow, which points each field at that row's bytes. A
 * unidirectional query streams its rows over an extra connection of its own, which interrupt can
 * cancel from another thread; otherwise the whole result is stored, so it can be counted and
 * rewound. close frees the result and the extra connection and drops the fields.
 */
#include "platform/db/Query.h"

#include "platform/OrvError.h"
#include "platform/db/Connection.h"
#include "platform/db/Registry.h"
#include "platform/db/Session.h"

#include <mysql.h>

#include <cerrno>
#include <vector>

namespace orv::db {

namespace {

// The program's field type of a result column.
FieldType typeOfResultColumn(const MYSQL_FIELD& f)
{
    switch (f.type) {
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VARCHAR:
        return FieldType::String;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        // A blob with character set number 63 reads as Unknown, any other as Memo, read as text.
        return f.charsetnr == 63 ? FieldType::Unknown : FieldType::Memo;
    case MYSQL_TYPE_TINY:
        // TINYINT with display length 1 is a Boolean; any other length falls through to the
        // integer types.
        if (f.length == 1)
            return FieldType::Boolean;
        [[fallthrough]];
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
        return (f.flags & AUTO_INCREMENT_FLAG) ? FieldType::AutoInc : FieldType::Integer;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        // At most four decimals matches the currency's ten-thousandths; more decimals would lose
        // digits there, so such columns read as Float.
        return f.decimals <= 4 ? FieldType::Currency : FieldType::Float;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return FieldType::Float;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return FieldType::Date;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
    // TIME also maps to DateTime; sqlDateTextToValue reads a time alone as a fraction of a day.
    case MYSQL_TYPE_TIME:
        return FieldType::DateTime;
    case MYSQL_TYPE_BIT:
        return f.length == 1 ? FieldType::Boolean : FieldType::Unknown;
    default:
        return FieldType::Unknown;
    }
}

int sizeOfResultColumn(const MYSQL_FIELD& f, FieldType type)
{
    if (type != FieldType::String)
        return 0;
    const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(f.charsetnr);
    const unsigned int perChar = cs && cs->char_maxlen > 0 ? cs->char_maxlen : 1;
    // length counts bytes, so it is divided by the most bytes a character takes: length 40 in a
    // charset of up to four bytes per character gives 10. An unknown charset counts one byte per
    // character.
    return int(f.length / perChar);
}

} // namespace

struct Query::Result
{
    // Owned by this struct and freed with it; mysql is the handle of the connection in use, used
    // only to ask for errors.
    MYSQL_RES* res = nullptr;
    MYSQL* mysql = nullptr;
    // Per column, what each row is set into: the field, and whether the
    // column is BIT (its bytes read as a number).
    struct Column
    {
        Field* field;
        bool bit;
    };
    // One entry per result column, in column order, so index i matches row[i] in fetchRow; the
    // Field pointers point into m_fields.
    std::vector<Column> columns;
    ~Result()
    {
        if (res)
            mysql_free_result(res);
    }
};

Query::Query()
{
    detail::registerDataSet(this);
}

Query::~Query()
{
    detail::unregisterDataSet(this);
    // Unregistered first, then closed, which frees the result and any connection of its own.
    close();
}

QString Query::describe() const
{
    return QStringLiteral("the query on the database \"%1\"").arg(m_databaseName);
}

void Query::open()
{
    // Reopening always starts from a clean state, even when the previous open failed halfway.
    close();
    const detail::Target target = detail::resolveTarget(m_databaseName, m_sessionName);
    const QByteArray text = m_sql.join(u'\n').toUtf8();
    if (text.trimmed().isEmpty())
        throw OrvError(QStringLiteral("The query on the database \"%1\" has no SQL text").arg(m_databaseName));

    auto result = std::make_unique<Result>();
    Connection* connection = nullptr;
    if (m_unidirectional) {
        // A connection of its own: streaming keeps it busy until the last
        // row, and the session's own connection stays free meanwhile.
        m_ownConnection = target.session->openExtraConnection();
        connection = m_ownConnection.get();
        // Published only now that the connection exists, so interrupt can cancel a statement that
        // is still running.
        publishInterruptible(connection);
    } else {
        connection = &target.session->connection();
    }
    connection->useDatabase(target.remoteDatabase);
    MYSQL* mysql = connection->handle();
    result->mysql = mysql;
    auto fail = [&]() {
        // errno and the error number are read first, before any other call can change them.
        const int systemError = errno;
        const unsigned int errorNumber = connection->lastErrorNumber();
        const QString message = QStringLiteral("Unable to open %1 on the server at %2: %3")
                                    .arg(describe(), target.session->serverText(),
                                         connection->failureText(connection->lastError(), errorNumber, systemError));
        // Result, published connection and own connection are dropped before raising, leaving the
        // query closed.
        result.reset();
        publishInterruptible(nullptr);
        m_ownConnection.reset();
        Connection::raise(message, errorNumber, systemError);
    };
    if (mysql_real_query(mysql, text.constData(), static_cast<unsigned long>(text.size())) != 0)
        fail();
    result->res = m_unidirectional ? mysql_use_result(mysql) : mysql_store_result(mysql);
    // No result with a field count of zero is a statement that returns no rows; the query then
    // opens with no fields.
    if (!result->res && mysql_field_count(mysql) != 0)
        fail();
    // Streaming leaves rows pending on the connection, so further results can only be skipped for
    // a stored result.
    if (!m_unidirectional) {
        // Further results (from a procedure call) are not used.
        while (mysql_more_results(mysql) && mysql_next_result(mysql) == 0)
            if (MYSQL_RES* more = mysql_store_result(mysql))
                mysql_free_result(more);
    }

    m_fields.clear();
    if (result->res) {
        const unsigned int count = mysql_num_fields(result->res);
        const MYSQL_FIELD* fields = mysql_fetch_fields(result->res);
        for (unsigned int i = 0; i < count; ++i) {
            const FieldType type = typeOfResultColumn(fields[i]);
            m_fields.append(std::make_shared<Field>(QString::fromUtf8(fields[i].name, fields[i].name_length), type,
                                                    sizeOfResultColumn(fields[i], type)));
            // BIT is noted per column so fetchRow knows to convert its bytes instead of referring
            // to them.
            result->columns.push_back({m_fields.back().get(), fields[i].type == MYSQL_TYPE_BIT});
        }
    }
    m_result = std::move(result);
    m_open = true;
    m_rowIndex = -1;
    m_eof = false;
    m_movedOn = false;
    try {
        // The first row is read at once, so fields hold values straight after open; a failure here
        // closes the query again.
        fetchRow();
    } catch (...) {
        close();
        throw;
    }
}

void Query::fetchRow()
{
    MYSQL_ROW row = m_result->res ? mysql_fetch_row(m_result->res) : nullptr;
    if (!row) {
        // End of data, or a streamed read that broke off.
        if (m_unidirectional && m_result->res && mysql_errno(m_result->mysql) != 0) {
            const int systemError = errno;
            const unsigned int errorNumber = mysql_errno(m_result->mysql);
            const QString message =
                QStringLiteral("Unable to read the rows of %1: %2")
                    .arg(describe(), m_ownConnection->failureText(clientErrorText(mysql_error(m_result->mysql)),
                                                                  errorNumber, systemError));
            // Set before raising, so a later next() does not try to fetch again.
            m_eof = true;
            Connection::raise(message, errorNumber, systemError);
        }
        m_eof = true;
        // Past the last row every field reads as NULL.
        for (auto& f : m_fields)
            f->setNull();
        return;
    }
    const unsigned long* lengths = mysql_fetch_lengths(m_result->res);
    std::size_t i = 0;
    for (const Result::Column& column : m_result->columns) {
        if (column.bit && row[i])
            column.field->setRawCopy(bitValueText(QByteArray::fromRawData(row[i], qsizetype(lengths[i]))), false);
        else
            column.field->setRaw(row[i], lengths[i]);
        ++i;
    }
    // Starts at -1 after open or first, so the first row read is index 0.
    ++m_rowIndex;
    m_eof = false;
}

void Query::close()
{
    if (!m_open && !m_result && !m_ownConnection)
        return;
    // Only a stream with rows still unread is cancelled; a stored or fully read result is simply
    // freed.
    if (m_result && m_result->res && m_unidirectional && !m_eof && m_ownConnection) {
        // Reading the rest of a streamed result could take long: drop the
        // connection instead, which also stops the statement on the server.
        mariadb_cancel(m_ownConnection->handle());
    }
    m_result.reset();
    // The connection is unpublished before it is destroyed, so interrupt never reaches a
    // connection that is gone.
    publishInterruptible(nullptr);
    m_ownConnection.reset();
    // Fields are dropped with the result; after close findField finds nothing.
    m_fields.clear();
    m_open = false;
    m_eof = true;
    m_rowIndex = -1;
}

void Query::publishInterruptible(Connection* connection)
{
    const std::lock_guard lock(m_interruptMutex);
    m_interruptible = connection;
}

void Query::interrupt()
{
    // Under the mutex the connection cannot be closed meanwhile; shutting
    // its socket down is safe while another thread waits on it.
    const std::lock_guard lock(m_interruptMutex);
    if (m_interruptible)
        mariadb_cancel(m_interruptible->handle());
}

int Query::recordCount() const
{
    if (!m_open)
        throw OrvError(QStringLiteral("Cannot count the records of %1: it is not open").arg(describe()));
    if (m_unidirectional)
        throw OrvError(
            QStringLiteral("The record count of %1 is not known: it reads its rows one by one").arg(describe()));
    // A statement that returned no rows counts 0.
    return m_result->res ? int(mysql_num_rows(m_result->res)) : 0;
}

void Query::first()
{
    if (!m_open)
        throw OrvError(QStringLiteral("Cannot move in %1: it is not open").arg(describe()));
    if (m_unidirectional) {
        // Before any next() the query is still on its first row, so first is allowed and does
        // nothing.
        if (m_movedOn)
            throw OrvError(
                QStringLiteral("%1 reads its rows one by one and cannot go back to the first").arg(describe()));
        return;
    }
    if (!m_result->res)
        return;
    // Goes back to the stored first row and reads it again; m_rowIndex is reset so it becomes 0.
    mysql_data_seek(m_result->res, 0);
    m_rowIndex = -1;
    fetchRow();
}

void Query::next()
{
    if (!m_open)
        throw OrvError(QStringLiteral("Cannot move in %1: it is not open").arg(describe()));
    // At the end next does nothing rather than raising.
    if (!m_eof) {
        m_movedOn = true;
        fetchRow();
    }
}

Field* Query::findField(const QString& name)
{
    // Linear search by detail::sameName; the first matching column wins when names repeat.
    for (auto& f : m_fields)
        if (detail::sameName(f->fieldName(), name))
            return f.get();
    return nullptr;
}

Field& Query::fieldByName(const QString& name)
{
    if (Field* f = findField(name))
        return *f;
    // A closed query has no fields, so a miss there is reported as not open rather than as a
    // missing column.
    if (!m_open)
        throw OrvError(QStringLiteral("Cannot read the field \"%1\": %2 is not open").arg(name, describe()));
    throw OrvError(QStringLiteral("The result of %1 has no column named \"%2\"").arg(describe(), name));
}

} // namespace orv::db
