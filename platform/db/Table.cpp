/*
 * Maps a server table onto fields and one current record. Opening reads the table's columns and
 * indexes from information_schema, then binds either the declared persistent fields, checked by
 * name, type and string size, or one field per column; m_fields[i] always pairs with m_columns[i].
 * Every move reads a single row with SELECT ... LIMIT 1, ordered by the chosen index. edit()
 * starts a transaction and re-reads the row under a lock, append() blanks the fields, post()
 * writes the modified fields and re-reads the stored row by its key, and cancel() rolls back and
 * restores the values saved before editing.
 */
#include "platform/db/Table.h"

#include "platform/OrvError.h"
#include "platform/db/Connection.h"
#include "platform/db/Registry.h"
#include "platform/db/Session.h"

#include <QMap>

#include <mysqld_error.h>

namespace orv::db {

using detail::sameName;

namespace {

// How long an edit waits for a record that another user has locked.
constexpr int LockWaitSeconds = 2;

// Column facts from information_schema; size is the character length for String columns and 0 for
// every other type.
struct ColumnInfo
{
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0;
};

// The program's field type of a column, from its information-schema entry.
FieldType typeOfColumn(const QString& dataType, const QString& columnType, int scale, const QString& extra)
{
    const QString t = dataType.toLower();
    if (t == u"varchar" || t == u"char")
        return FieldType::String;
    if (t == u"tinytext" || t == u"text" || t == u"mediumtext" || t == u"longtext")
        return FieldType::Memo;
    // Checked before the integer rule, so tinyint(1) is Boolean; startsWith also accepts forms
    // such as "tinyint(1) unsigned".
    if (t == u"tinyint" && columnType.toLower().startsWith(u"tinyint(1)"))
        return FieldType::Boolean;
    if (t == u"bit" && columnType.toLower() == u"bit(1)")
        return FieldType::Boolean;
    if (t == u"tinyint" || t == u"smallint" || t == u"mediumint" || t == u"int" || t == u"bigint")
        return extra.contains(u"auto_increment", Qt::CaseInsensitive) ? FieldType::AutoInc : FieldType::Integer;
    // The scale decides: decimal(10,2) has scale 2 and becomes Currency, while decimal(12,6) has
    // scale 6 and becomes Float.
    if (t == u"decimal")
        return scale <= 4 ? FieldType::Currency : FieldType::Float;
    if (t == u"float" || t == u"double")
        return FieldType::Float;
    if (t == u"datetime" || t == u"timestamp")
        return FieldType::DateTime;
    if (t == u"date")
        return FieldType::Date;
    return FieldType::Unknown;
}

// A NULL column and a column past the row's end both give an empty string.
QString text(const TextRow& row, int i)
{
    return i < row.size() && row[i] ? QString::fromUtf8(*row[i]) : QString();
}

} // namespace

struct Table::Structure
{
    QString remoteDatabase;
    QString serverTable;
    QList<ColumnInfo> columns;
    // Filled from STATISTICS rows ordered by SEQ_IN_INDEX, so each list keeps the index's column
    // order; the primary key is the entry named PRIMARY.
    QMap<QString, QStringList> indexes; // server index name -> columns in order
    QStringList primaryKey;
    // When several columns are auto-increment, the last one read wins.
    QString autoIncColumn;

    // Case-insensitive lookup by column name; nullptr when the table has no such column.
    const ColumnInfo* column(const QString& name) const
    {
        for (const ColumnInfo& c : columns)
            if (sameName(c.name, name))
                return &c;
        return nullptr;
    }
};

Table::Table()
{
    // Registered so that deactivating its session closes it.
    detail::registerDataSet(this);
}

Table::~Table()
{
    detail::unregisterDataSet(this);
}

QString Table::describe() const
{
    // Names the resolved server database once open, and the configured database name before that.
    return QStringLiteral("the table \"%1\" of the database \"%2\"")
        .arg(m_tableName, m_structure ? m_structure->remoteDatabase : m_databaseName);
}

QString Table::qualifiedName() const
{
    return quoteName(m_structure->remoteDatabase) + QLatin1Char('.') + quoteName(m_structure->serverTable);
}

// Declaring fields is allowed only while closed. The first declared field discards any fields
// built from columns at a previous open; from then on the table binds only declared fields, and a
// size is kept only for String fields.
Field& Table::addPersistentField(const QString& name, FieldType type, int size)
{
    if (isOpen())
        throw OrvError(QStringLiteral("Fields of %1 can only be declared while it is closed").arg(describe()));
    if (!m_persistent)
        m_fields.clear();
    m_persistent = true;
    m_fields.append(std::make_shared<Field>(name, type, type == FieldType::String ? size : 0));
    return *m_fields.back();
}

// While closed, the name is only stored and is checked at the next open. While open, the table
// must be browsing and the index must exist; on either failure the previous name is restored
// before the error goes on. The current record is not re-read.
void Table::setIndexName(const QString& name)
{
    const QString previous = m_indexName;
    m_indexName = name;
    if (!isOpen())
        return;
    try {
        checkBrowse("change the index of");
        resolveIndex();
    } catch (...) {
        m_indexName = previous;
        throw;
    }
}

// An empty name selects the primary key, or no order at all when the table has none. Otherwise the
// search ignores case but keeps the server's spelling, so "byname" resolves to an index stored as
// "ByName".
void Table::resolveIndex()
{
    if (m_indexName.isEmpty()) {
        m_serverIndex = m_structure->primaryKey.isEmpty() ? QString() : QStringLiteral("PRIMARY");
        m_indexColumns = m_structure->primaryKey;
        return;
    }
    for (auto it = m_structure->indexes.cbegin(); it != m_structure->indexes.cend(); ++it) {
        if (sameName(it.key(), m_indexName)) {
            m_serverIndex = it.key();
            m_indexColumns = it.value();
            return;
        }
    }
    throw OrvError(QStringLiteral("The index \"%1\" does not exist for %2").arg(m_indexName, describe()));
}

void Table::open()
{
    if (isOpen())
        return;
    if (m_tableName.isEmpty())
        throw OrvError(QStringLiteral("No table name is set for a table of the database \"%1\"").arg(m_databaseName));
    // May activate the session or connect a database component as a side effect.
    const detail::Target target = detail::resolveTarget(m_databaseName, m_sessionName);
    Connection& connection = target.session->connection();
    auto structure = std::make_unique<Structure>();
    structure->remoteDatabase = target.remoteDatabase;

    // Shared by the three schema queries; schema and table are bound as parameters.
    const QString where = QStringLiteral(" WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ?");
    QList<TextRow> rows;
    try {
        rows = connection.select(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES") + where,
                                 {target.remoteDatabase, m_tableName});
    } catch (const OrvError& e) {
        throw OrvError(QStringLiteral("Unable to open %1: %2").arg(describe(), e.message()));
    }
    if (rows.isEmpty())
        throw OrvError(QStringLiteral("The table \"%1\" does not exist in the database \"%2\" on the server at %3")
                           .arg(m_tableName, target.remoteDatabase, target.session->serverText()));
    // Later lookups use the server's spelling of the table name, not m_tableName.
    structure->serverTable = text(rows[0], 0);

    try {
        rows = connection.select(
            QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, COLUMN_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_SCALE, EXTRA "
                           "FROM information_schema.COLUMNS") +
                where + QStringLiteral(" ORDER BY ORDINAL_POSITION"),
            {target.remoteDatabase, structure->serverTable});
        for (const TextRow& row : rows) {
            ColumnInfo c;
            c.name = text(row, 0);
            c.type = typeOfColumn(text(row, 1), text(row, 2), text(row, 4).toInt(), text(row, 5));
            // CHARACTER_MAXIMUM_LENGTH counts only for String columns; other types get size 0,
            // matching what addPersistentField keeps.
            c.size = c.type == FieldType::String ? text(row, 3).toInt() : 0;
            if (c.type == FieldType::AutoInc)
                structure->autoIncColumn = c.name;
            structure->columns.append(c);
        }
        rows = connection.select(QStringLiteral("SELECT INDEX_NAME, COLUMN_NAME FROM information_schema.STATISTICS") +
                                     where + QStringLiteral(" ORDER BY INDEX_NAME, SEQ_IN_INDEX"),
                                 {target.remoteDatabase, structure->serverTable});
        for (const TextRow& row : rows)
            structure->indexes[text(row, 0)].append(text(row, 1));
        structure->primaryKey = structure->indexes.value(QStringLiteral("PRIMARY"));
    } catch (const OrvError& e) {
        throw OrvError(QStringLiteral("Unable to read the structure of %1: %2").arg(describe(), e.message()));
    }

    // Bind the fields: the declared ones by name, type and size, or else
    // every column.
    QStringList columns;
    if (m_persistent) {
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            const Field& f = *m_fields[i];
            const ColumnInfo* c = structure->column(f.fieldName());
            if (!c)
                throw OrvError(
                    QStringLiteral("The field \"%1\" was not found in the table \"%2\" of the database \"%3\"")
                        .arg(f.fieldName(), m_tableName, target.remoteDatabase));
            // Types are compared after typeOfColumn's mapping, so a field declared Integer fails
            // against an auto-increment column, which maps to AutoInc.
            if (c->type != f.dataType())
                throw OrvError(
                    QStringLiteral("Type mismatch for the field \"%1\" of the table \"%2\": expecting %3, "
                                   "the server has %4")
                        .arg(f.fieldName(), m_tableName, fieldTypeName(f.dataType()), fieldTypeName(c->type)));
            // Size is compared only for String fields; for example, a field declared with 30
            // characters fails against a varchar(40) column.
            if (c->type == FieldType::String && c->size != f.size())
                throw OrvError(QStringLiteral("Size mismatch for the field \"%1\" of the table \"%2\": expecting %3 "
                                              "characters, the server has %4")
                                   .arg(f.fieldName(), m_tableName)
                                   .arg(f.size())
                                   .arg(c->size));
            columns.append(c->name);
        }
    } else {
        m_fields.clear();
        for (const ColumnInfo& c : structure->columns) {
            m_fields.append(std::make_shared<Field>(c.name, c.type, c.size));
            columns.append(c.name);
        }
    }
    // The structure is installed only after every check has passed, so a failure above leaves the
    // table closed with no structure.
    m_structure = std::move(structure);
    m_columns = columns;
    try {
        resolveIndex();
        m_state = State::Browse;
        readRecord({}, {});
    } catch (...) {
        // A missing index or a failed first read undoes the opening; the bound fields stay as they
        // are.
        m_state = State::Inactive;
        m_structure.reset();
        throw;
    }
}

void Table::close()
{
    if (!isOpen())
        return;
    // Rolls back an edit in progress before the state changes.
    endTransaction(false);
    m_state = State::Inactive;
    clearRecord();
    m_structure.reset();
    // Column-built fields are dropped; they are rebuilt from the server at the next open.
    if (!m_persistent)
        m_fields.clear();
}

void Table::clearRecord()
{
    m_hasRecord = false;
    m_currentKey.clear();
    for (auto& f : m_fields) {
        f->setEditable(false);
        f->setModified(false);
        f->setNull();
    }
}

// Builds one SELECT from the bound columns followed by the primary key columns again, so the key
// is read at position m_columns.size()+k even when a key column is also bound. With columns [Id,
// Name] and key [Id], the list is Id, Name, Id and the key sits at index 2. No where columns means
// the first row in index order. Returns false, leaving fields and key untouched, when no row
// matches.
bool Table::readRecord(const QStringList& whereColumns, const QVariantList& values, bool lock)
{
    const QStringList& key = m_structure->primaryKey;
    QStringList select;
    for (const QString& c : m_columns)
        select.append(quoteName(c));
    for (const QString& c : key)
        select.append(quoteName(c));
    QString sql = QStringLiteral("SELECT ") + select.join(u", ") + QStringLiteral(" FROM ") + qualifiedName();
    QStringList conditions;
    for (const QString& c : whereColumns)
        conditions.append(quoteName(c) + QStringLiteral(" = ?"));
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    if (!m_indexColumns.isEmpty()) {
        QStringList order;
        for (const QString& c : m_indexColumns)
            order.append(quoteName(c));
        sql += QStringLiteral(" ORDER BY ") + order.join(u", ");
    }
    sql += QStringLiteral(" LIMIT 1");
    // Waits at most LockWaitSeconds for a row locked by another transaction.
    if (lock)
        sql += QStringLiteral(" FOR UPDATE WAIT %1").arg(LockWaitSeconds);

    Session& session = *detail::resolveTarget(m_databaseName, m_sessionName).session;
    QList<TextRow> rows;
    try {
        rows = session.connection().select(sql, values);
    } catch (const OrvError& e) {
        // The server's error number tells a lock time-out apart from other failures, so only that
        // case gets the locked-by-another-user message.
        if (lock && session.connection().lastStatementErrorNumber() == ER_LOCK_WAIT_TIMEOUT)
            throw OrvError(
                QStringLiteral("The record of %1 is locked by another user: %2").arg(describe(), e.message()));
        throw OrvError(QStringLiteral("Unable to read %1: %2").arg(describe(), e.message()));
    }
    if (rows.isEmpty())
        return false;
    const TextRow& row = rows[0];
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const auto& v = row.value(i);
        // A NULL column sets an empty value with the null flag.
        m_fields[i]->setRawCopy(v ? *v : QByteArray(), !v.has_value());
        m_fields[i]->setModified(false);
    }
    m_currentKey.clear();
    for (qsizetype k = 0; k < key.size(); ++k) {
        const auto& v = row.value(m_columns.size() + k);
        m_currentKey.append(v ? QVariant(*v) : QVariant());
    }
    m_hasRecord = true;
    return true;
}

void Table::checkBrowse(const char* operation) const
{
    if (!isOpen())
        throw OrvError(
            QStringLiteral("Cannot %1 the table \"%2\": it is not open").arg(QLatin1String(operation), m_tableName));
    if (m_state != State::Browse)
        throw OrvError(QStringLiteral("Cannot %1 the table \"%2\" while a record is being edited")
                           .arg(QLatin1String(operation), m_tableName));
}

void Table::refresh()
{
    checkBrowse("refresh");
    // Re-reads the current record by its primary key; when there is none, or it has been deleted
    // meanwhile, falls back to the first record in index order.
    if (m_hasRecord && !m_currentKey.isEmpty() && readRecord(m_structure->primaryKey, m_currentKey))
        return;
    clearRecord();
    readRecord({}, {});
}

bool Table::findKey(const QVariantList& keyValues)
{
    checkBrowse("search");
    if (m_indexColumns.isEmpty())
        throw OrvError(QStringLiteral("Cannot search %1: it has no index to search").arg(describe()));
    // A prefix of the index is allowed: with an index on (A, B), a single value compares A only,
    // and the first match in index order becomes current.
    if (keyValues.isEmpty() || keyValues.size() > m_indexColumns.size())
        throw OrvError(QStringLiteral("The index \"%1\" of %2 has %3 fields; the search gave %4 values")
                           .arg(m_serverIndex, describe())
                           .arg(m_indexColumns.size())
                           .arg(keyValues.size()));
    QStringList columns;
    QVariantList values;
    for (qsizetype i = 0; i < keyValues.size(); ++i) {
        const ColumnInfo* c = m_structure->column(m_indexColumns[i]);
        QVariant v = keyValues[i];
        // The key goes through the field, so a longer text finds the record
        // stored under its first characters.
        if (c && c->type == FieldType::String && c->size > 0 && v.typeId() == QMetaType::QString)
            v = v.toString().left(c->size);
        columns.append(m_indexColumns[i]);
        values.append(v);
    }
    return readRecord(columns, values);
}

void Table::edit()
{
    checkBrowse("edit");
    if (!m_hasRecord)
        throw OrvError(QStringLiteral("Cannot edit %1: it has no current record").arg(describe()));
    if (m_structure->primaryKey.isEmpty())
        throw OrvError(QStringLiteral("Cannot edit %1: it has no primary key").arg(describe()));
    Connection& connection = detail::resolveTarget(m_databaseName, m_sessionName).session->connection();
    try {
        connection.execute(QStringLiteral("START TRANSACTION"));
    } catch (const OrvError& e) {
        throw OrvError(QStringLiteral("Unable to edit %1: %2").arg(describe(), e.message()));
    }
    // Set before the locked read, so endTransaction rolls the transaction back when the read
    // fails.
    m_locked = true;
    bool found = false;
    try {
        found = readRecord(m_structure->primaryKey, m_currentKey, true);
    } catch (...) {
        endTransaction(false);
        throw;
    }
    // The record vanished: roll back, move to the first record, then report it.
    if (!found) {
        endTransaction(false);
        clearRecord();
        readRecord({}, {});
        throw OrvError(QStringLiteral("Cannot edit %1: the record has been deleted by another user").arg(describe()));
    }
    // Saved so cancel can restore the record as it was before editing.
    m_savedValues.clear();
    m_savedNulls.clear();
    for (auto& f : m_fields) {
        m_savedValues.append(f->raw());
        m_savedNulls.append(f->isNull());
        f->setEditable(true);
        f->setModified(false);
    }
    m_state = State::Edit;
}

void Table::endTransaction(bool commit)
{
    if (!m_locked)
        return;
    // Cleared first, so a COMMIT that raises is not tried again by a later cancel or close; the
    // error reaches the caller.
    m_locked = false;
    Session* session = Session::find(m_sessionName);
    if (!session || !session->active())
        return; // the connection is gone, and its transaction with it
    if (commit) {
        session->connection().execute(QStringLiteral("COMMIT"));
        return;
    }
    try {
        session->connection().execute(QStringLiteral("ROLLBACK"));
    } catch (const OrvError&) {
        // A lost connection has rolled back already.
    }
}

void Table::append()
{
    checkBrowse("append to");
    // No transaction is started for an insert; the shown record's values are saved so cancel
    // brings it back.
    m_savedValues.clear();
    m_savedNulls.clear();
    for (auto& f : m_fields) {
        m_savedValues.append(f->raw());
        m_savedNulls.append(f->isNull());
        f->setNull();
        f->setEditable(true);
        f->setModified(false);
    }
    m_state = State::Insert;
}

// Does nothing while browsing; saved entries that are missing restore as null.
void Table::cancel()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    endTransaction(false);
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        m_fields[i]->setRawCopy(m_savedValues.value(i), m_savedNulls.value(i, true));
        m_fields[i]->setEditable(false);
        m_fields[i]->setModified(false);
    }
    m_state = State::Browse;
}

// Null fields go as an empty QVariant and non-string fields as their raw value. Strings are cut to
// the server column's length, else to the field's size: with a length of 10, "ABCDEFGHIJKL" goes
// as "ABCDEFGHIJ".
QVariant Table::valueForServer(int fieldIndex) const
{
    const Field& f = *m_fields[fieldIndex];
    if (f.isNull())
        return QVariant();
    if (f.dataType() == FieldType::String) {
        const ColumnInfo* c = m_structure->column(m_columns[fieldIndex]);
        const int size = c && c->size > 0 ? c->size : f.size();
        QString value = f.asString();
        if (size > 0)
            value.truncate(size);
        return value;
    }
    return f.raw();
}

void Table::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw OrvError(QStringLiteral("Cannot post to the table \"%1\": no record is being edited").arg(m_tableName));
    Connection& connection = detail::resolveTarget(m_databaseName, m_sessionName).session->connection();
    const QStringList& key = m_structure->primaryKey;
    QStringList assignments;
    QStringList names;
    QVariantList values;
    // Only modified fields are written; an edit that changed nothing sends no UPDATE but still
    // commits.
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (!m_fields[i]->modified())
            continue;
        names.append(quoteName(m_columns[i]));
        assignments.append(quoteName(m_columns[i]) + QStringLiteral(" = ?"));
        values.append(valueForServer(int(i)));
    }

    QVariantList newKey;
    try {
        if (m_state == State::Edit) {
            if (!assignments.isEmpty()) {
                QStringList conditions;
                for (const QString& c : key)
                    conditions.append(quoteName(c) + QStringLiteral(" = ?"));
                const QString sql = QStringLiteral("UPDATE ") + qualifiedName() + QStringLiteral(" SET ") +
                                    assignments.join(u", ") + QStringLiteral(" WHERE ") +
                                    conditions.join(QStringLiteral(" AND "));
                // Binding order is the SET values first, then the key values for the WHERE clause;
                // no affected row is reported as a deletion.
                if (connection.run(sql, values + m_currentKey) == 0)
                    throw OrvError(QStringLiteral("the record has been deleted by another user"));
            }
            // Committing ends the lock taken in edit().
            endTransaction(true);
            newKey = m_currentKey;
        } else {
            QStringList marks;
            for (qsizetype i = 0; i < names.size(); ++i)
                marks.append(QStringLiteral("?"));
            const QString sql = QStringLiteral("INSERT INTO ") + qualifiedName() + QStringLiteral(" (") +
                                names.join(u", ") + QStringLiteral(") VALUES (") + marks.join(u", ") +
                                QStringLiteral(")");
            connection.run(sql, values);
        }
    } catch (const OrvError& e) {
        throw OrvError(QStringLiteral("Unable to post the record to %1: %2").arg(describe(), e.message()));
    }

    // The key of the record as now stored, to make it the current one.
    if (!key.isEmpty()) {
        newKey.clear();
        for (qsizetype k = 0; k < key.size(); ++k) {
            const qsizetype fi = m_columns.indexOf(key[k]);
            // An auto-increment key left unset by an insert takes the server's last insert id; a
            // key field that was set takes the value as sent; any other key part keeps the current
            // key's value.
            if (sameName(key[k], m_structure->autoIncColumn) && m_state == State::Insert &&
                (fi < 0 || !m_fields[fi]->modified()))
                newKey.append(QVariant(qlonglong(connection.lastInsertId())));
            else if (fi >= 0 && m_fields[fi]->modified())
                newKey.append(valueForServer(int(fi)));
            else
                newKey.append(m_currentKey.value(k));
        }
    }
    for (auto& f : m_fields) {
        f->setEditable(false);
        f->setModified(false);
    }
    m_state = State::Browse;
    // The stored row becomes current; without a key, or when it cannot be found again, the first
    // record does.
    if (key.isEmpty() || !readRecord(key, newKey)) {
        clearRecord();
        readRecord({}, {});
    }
}

Field* Table::findField(const QString& name)
{
    // Case-insensitive; nullptr when no field has that name.
    for (auto& f : m_fields)
        if (sameName(f->fieldName(), name))
            return f.get();
    return nullptr;
}

Field& Table::fieldByName(const QString& name)
{
    if (Field* f = findField(name))
        return *f;
    throw OrvError(QStringLiteral("The table \"%1\" has no field named \"%2\"").arg(m_tableName, name));
}

} // namespace orv::db
