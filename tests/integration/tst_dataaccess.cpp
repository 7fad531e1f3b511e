// The data-access layer against a real POS data server from the kit. Tests
// that change data do it in a scratch database of their own, or put back
// what they changed, so the shared instance stays as the other tests expect.
#include "platform/Currency.h"
#include "platform/DateTimeValue.h"
#include "platform/OrvError.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "tests/common/KitSql.h"
#include "tests/common/ScratchDatabase.h"
#include "tests/common/SilentRelay.h"
#include "tests/common/TestMain.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>

#include <ctime>
#include <limits>
#include <memory>
#include <optional>

using namespace orv::db;
using orv::OrvError;
using orv::platform::Currency;

namespace {

// The scratch database that initTestCase creates when ORV_TEST_KIT_DIR is set. Tests that write
// data, or need crafted rows, use it and call requireAdmin first.
const QString Scratch = QStringLiteral("ORV DAL Scratch");

// Runs f and returns the message of an OrvError it throws, or an empty string when f returns
// normally. Exceptions of other types pass through.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const OrvError& e) {
        return e.message();
    }
    return QString();
}

// Where a component finds its session and database, by their names.
void attach(Database& database, const QString& session, const QString& remoteDatabase)
{
    database.setSessionName(session);
    database.setRemoteDatabase(remoteDatabase);
}

// The database argument names a Database component. Where no component of that name exists, the
// tests pass the server's database name directly, as persistentFieldMissingOrMistyped does.
void attach(Table& table, const QString& session, const QString& database, const QString& tableName)
{
    table.setSessionName(session);
    table.setDatabaseName(database);
    table.setTableName(tableName);
}

void attach(Query& query, const QString& session, const QString& database)
{
    query.setSessionName(session);
    query.setDatabaseName(database);
}

// The program's declared fields of its options table.
struct OptionFields
{
    // A reference into a field owned by the table; it follows the table's current record, so
    // findKey, append and cancel change what it reads.
    Field& property;
    Field& value;
};

// Declares Property with size 25 and Value with size 30. Open checks these sizes against the
// columns, as stringSizeMismatch shows with 20. Writes and key searches cut values to these sizes.
OptionFields addOptionFields(Table& table)
{
    return {table.addPersistentField(QStringLiteral("Property"), FieldType::String, 25),
            table.addPersistentField(QStringLiteral("Value"), FieldType::String, 30)};
}

// The program's declared fields of its audit table.
void addAuditFields(Table& table)
{
    // Six declared fields. In ORV Data the Audit table opens with all of them. The scratch Audit
    // lacks Item ID and Audit2 has an INT Type, so opening either of those fails.
    table.addPersistentField(QStringLiteral("Number"), FieldType::AutoInc);
    table.addPersistentField(QStringLiteral("Type"), FieldType::String, 10);
    table.addPersistentField(QStringLiteral("Table"), FieldType::String, 30);
    table.addPersistentField(QStringLiteral("Item ID"), FieldType::String, 20);
    table.addPersistentField(QStringLiteral("Description"), FieldType::Memo);
    table.addPersistentField(QStringLiteral("Change Date"), FieldType::DateTime);
}

} // namespace

class TestDataAccess : public QObject
{
    Q_OBJECT

    QString m_host;
    // The data server's port from ORV_TEST_DB_PORT. serverUnreachable and silentAfterLogin
    // override it on their own sessions.
    int m_port = 0;
    // Empty when ORV_TEST_KIT_DIR is unset; then initTestCase creates no scratch database and
    // requireAdmin skips.
    QString m_kitDir;
    // Engaged only when initTestCase created the scratch database; cleanupTestCase resets it.
    std::optional<ScratchDatabase> m_scratch;

    // Builds a remote session under name, not yet active. Components find it by that name while
    // the returned pointer lives, and the lookup ignores case, as sessionsAndDatabasesFoundByName
    // shows. The timeout is in seconds, going by the "did not answer within 2 seconds" message
    // after setRemoteTimeout(2).
    std::unique_ptr<Session> session(const QString& name, const QString& user = QStringLiteral("ORV User"),
                                     const QString& password = QStringLiteral("hobtral"))
    {
        auto s = std::make_unique<Session>(name);
        s->setSessionType(SessionType::Remote);
        s->setRemoteAddress(m_host);
        s->setRemotePort(m_port);
        s->setRemoteUser(user);
        s->setRemotePassword(password);
        s->setRemoteTimeout(30);
        return s;
    }

    // Runs SQL as the server's administrator through the kit.
    bool admin(const QString& sql) { return runKitSql(m_kitDir, sql); }

    // Called first in tests that need the scratch database or administrator SQL, before they set
    // anything up.
    void requireAdmin()
    {
        if (m_kitDir.isEmpty())
            ORV_SKIP("ORV_TEST_KIT_DIR is not set: this test needs the kit's administrator access");
    }

    // The server's clock read as UTC: on the same machine it is ours, give or
    // take the round trip.
    void checkServerUtcTime(const QString& sessionName)
    {
        // The local UTC clock is read just before and just after the server read. The server's
        // value must fall inside that window widened by one second at each end, and it must carry
        // the UTC time spec.
        auto s = session(sessionName);
        s->setActive(true);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QDateTime server = s->currentServerUtcDateTime();
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QCOMPARE(server.timeSpec(), Qt::UTC);
        QVERIFY2(server >= before.addMSecs(-1000) && server <= after.addMSecs(1000),
                 qPrintable(server.toString(Qt::ISODateWithMs) + " vs " + before.toString(Qt::ISODateWithMs)));
    }

    // Five SQL lines for the open orders of a day range, with the dates as quoted literals;
    // openOrdersQuery checks that all five lines move to a copy.
    static QStringList openOrdersLines(const QString& start, const QString& end)
    {
        return {QStringLiteral("SELECT \"Business Day\", \"Number\" AS \"Order Number\""),
                QStringLiteral("FROM \"Order\""), QStringLiteral("WHERE \"Status\" = 'Open'"),
                QStringLiteral("  AND \"Order\".\"Business Day\" BETWEEN '") + start + QStringLiteral("' AND '") + end +
                    QStringLiteral("'"),
                QStringLiteral("ORDER BY \"Business Day\", \"Number\"")};
    }

    // Nine SQL lines for items of closed orders in the date range whose products have a PLU code.
    // Line index 4 ends at BETWEEN, and line index 5 holds both dates. For 2005-12-09 to
    // 2005-12-10 in the scratch data, this keeps both items of order 300 and the steak of order
    // 301. It drops the napkin, whose PLU is empty, and order 302 of 2005-12-08, leaving three
    // rows.
    static QStringList exportLines(const QString& start, const QString& end)
    {
        return {QStringLiteral(
                    "SELECT Product.\"PLU Code\", \"Portion Size\", \"Multiple Portion\", OrderItems.\"Amount\", "
                    "OrderItems.\"Quantity\", OrderItems.\"Receipt Description\""),
                QStringLiteral("FROM OrderItems, \"Order\", Product"),
                QStringLiteral("WHERE \"Order Number\" = \"Order\".\"Number\""),
                QStringLiteral("  AND OrderItems.\"Product\" = Product.\"Code\""),
                QStringLiteral("  AND \"Order\".\"Business Day\" BETWEEN "),
                QStringLiteral("'") + start + QStringLiteral("' AND '") + end + QStringLiteral("'"),
                QStringLiteral("  AND Product.\"PLU Code\" <> ''"),
                QStringLiteral("  AND \"Order\".Status = 'Closed'"),
                QStringLiteral("ORDER BY 1")};
    }

private slots:
    // Skips without a server port. Without a kit it returns with no scratch database, so every
    // test that needs one skips through requireAdmin.
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("ORV_TEST_DB_PORT"))
            ORV_SKIP("ORV_TEST_DB_PORT is not set: these tests need a POS data server from the kit (scripts/test)");
        m_host = qEnvironmentVariable("ORV_TEST_DB_HOST", QStringLiteral("127.0.0.1"));
        m_port = qEnvironmentVariableIntValue("ORV_TEST_DB_PORT");
        m_kitDir = qEnvironmentVariable("ORV_TEST_KIT_DIR");
        if (m_kitDir.isEmpty())
            return;
        // A scratch POS database with crafted rows, writable by "ORV User".
        QVERIFY(m_scratch.emplace(m_kitDir, Scratch).create(QStringLiteral(R"SQL(
INSERT INTO "Product" VALUES (1, 'Burger', 'Food', '1001', 5), (2, 'Fries', 'Food', '1002', 2.5),
    (3, 'Napkin', 'Other', '', 0), (4, 'Steak', 'Food', '2000', 30);
INSERT INTO "Order" ("Number", "Business Day", "Status", "Opened") VALUES
    (7, '2005-12-10', 'Open', '2005-12-10 11:30:00'), (12, '2005-12-10', 'Open', NULL),
    (105, '2005-12-10', 'Open', NULL), (6, '2005-12-09', 'Open', NULL), (200, '2005-12-11', 'Open', NULL),
    (300, '2005-12-10', 'Closed', NULL), (301, '2005-12-09', 'Closed', NULL), (302, '2005-12-08', 'Closed', NULL);
INSERT INTO "OrderItems" ("Order Number", "Product", "Portion Size", "Multiple Portion", "Quantity", "Amount", "Receipt Description") VALUES
    (300, 2, 1, -1, 3, 1.0050, 'Fries'),
    (300, 1, 0, 1, 2, -0.0050, '-No cheese'),
    (301, 4, 3, 2, 1, 922337203685477.5807, 'Steak'),
    (301, 3, 0, 1, 1, 0, 'Napkin'),
    (302, 1, 0, 1, 9, 45, 'Burger');
CREATE TABLE "Types" (
    "Id" INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "Name" VARCHAR(12) NULL, "Count" INT NULL,
    "Notes" TEXT NULL, "Stamp" DATETIME(3) NULL, "Day" DATE NULL, "Price" DECIMAL(19,4) NULL,
    "Ratio" DOUBLE NULL, "Flag" TINYINT(1) NULL);
INSERT INTO "Types" VALUES (1, 'Napoli', 42, 'long text', '2005-12-10 18:00:00.250', '1900-01-01', 12.3400, 2.5, 1),
    (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
DROP TABLE "Audit";
CREATE TABLE "Audit" ("Number" INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "Type" VARCHAR(10) NULL,
    "Table" VARCHAR(30) NULL, "Description" TEXT NULL, "Change Date" DATETIME NULL);
CREATE TABLE "Audit2" ("Number" INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "Type" INT NULL,
    "Table" VARCHAR(30) NULL, "Item ID" VARCHAR(20) NULL, "Description" TEXT NULL, "Change Date" DATETIME NULL);
INSERT INTO "ProgramOptions" ("Property", "Value") VALUES ('Use Business Day', '1'), ('Last Ferromont Export Dat', '38695');
GRANT ALL ON "ORV DAL Scratch".* TO 'ORV User'@'%';
)SQL")));
    }

    void cleanupTestCase() { m_scratch.reset(); }

    void loginRefused()
    {
        // A wrong password: the message must carry both the program's wording and the server's
        // "Access denied", and the session must stay inactive.
        auto s = session(QStringLiteral("RefusedSession"), QStringLiteral("ORV User"), QStringLiteral("wrong"));
        const QString error = errorOf([&] { s->setActive(true); });
        QVERIFY2(error.contains(QStringLiteral("refused the login")) && error.contains(QStringLiteral("Access denied")),
                 qPrintable(error));
        QVERIFY(!s->active());
    }

    // Nothing listens at the port, or something accepts the connection but
    // never answers (the session's timeout ends the wait).
    void serverUnreachable_data()
    {
        QTest::addColumn<bool>("accepting");
        QTest::newRow("nothing listening") << false;
        QTest::newRow("silent server times out") << true;
    }
    // Both cases must fail with the same "Unable to connect" message naming the port. In the
    // silent case the listening socket takes the connection but nothing ever answers, so only the
    // 2-second timeout ends the wait.
    void serverUnreachable()
    {
        QFETCH(bool, accepting);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // Listening first gets a port the system handed out. Closing the server then leaves a port
        // where nothing answers, without picking a number by hand.
        const int port = server.serverPort();
        if (!accepting)
            server.close(); // a port that was free a moment ago: nothing answers there
        auto s = session(QStringLiteral("UnreachableSession"));
        s->setRemotePort(port);
        if (accepting)
            s->setRemoteTimeout(2);
        const QString error = errorOf([&] { s->setActive(true); });
        QVERIFY2(error.startsWith(QStringLiteral("Unable to connect to the database server at 127.0.0.1:%1").arg(port)),
                 qPrintable(error));
        QVERIFY(!s->active());
    }

    // The server logs the session in and then stops answering (it hangs):
    // whatever the session asks next ends after its time-out with a message
    // that says the server did not answer, not only "Lost connection".
    void silentAfterLogin_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("database") << "database";
        QTest::newRow("table") << "table";
        QTest::newRow("query") << "query";
        QTest::newRow("streamed query") << "streamed query";
    }
    // SilentRelay forwards traffic to the real server until goSilent. So the log-in and the
    // earlier steps succeed, and only the step under test meets the hang.
    void silentAfterLogin()
    {
        QFETCH(QString, step);
        SilentRelay relay{quint16(m_port)};
        QVERIFY(relay.port());
        auto s = session(QStringLiteral("HangingSession"));
        s->setRemoteAddress(QStringLiteral("127.0.0.1"));
        s->setRemotePort(relay.port());
        s->setRemoteTimeout(2);
        s->setActive(true);
        Database database(QStringLiteral("HangingDatabase"));
        attach(database, QStringLiteral("HangingSession"), QStringLiteral("ORV Data"));
        if (step != QLatin1String("database"))
            database.connect();
        Table table;
        attach(table, QStringLiteral("HangingSession"), QStringLiteral("HangingDatabase"),
               QStringLiteral("ProgramOptions"));
        Query query;
        attach(query, QStringLiteral("HangingSession"), QStringLiteral("HangingDatabase"));
        query.setUnidirectional(step == QLatin1String("streamed query"));
        query.sql() << QStringLiteral("SELECT COUNT(*) FROM \"Product\"");

        relay.goSilent();
        QElapsedTimer timer;
        timer.start();
        const QString error = errorOf([&] {
            if (step == QLatin1String("database"))
                database.connect();
            else if (step == QLatin1String("table"))
                table.open();
            else
                query.open();
        });
        const double seconds = timer.elapsed() / 1000.0;
        // Between 1.5 and 8 seconds: the wait must come from the 2-second timeout, not end at
        // once, and it must not run on much longer.
        QVERIFY2(seconds >= 1.5 && seconds < 8, qPrintable(QString::number(seconds)));
        // A streamed query opens a connection of its own, so there it is the
        // log-in that gets no answer.
        QVERIFY2(error.contains(QStringLiteral("127.0.0.1:%1").arg(relay.port())) &&
                     error.contains(QStringLiteral("did not answer within 2 seconds")),
                 qPrintable(error));
    }

    void compressionAndEncryption()
    {
        auto s = session(QStringLiteral("OptionsSession"));
        // Compression level 6; the server's Compression status of ON for this connection shows
        // that it was negotiated.
        s->setRemoteCompression(6);
        s->setActive(true);
        Query q;
        attach(q, QStringLiteral("OptionsSession"), QStringLiteral("ORV Data"));
        q.sql() << QStringLiteral("SHOW SESSION STATUS LIKE 'Compression'");
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("Value")).asString(), QString("ON"));
        // The session is closed first, so that the next activation connects again with the changed
        // options.
        s->setActive(false);
        // The kit's server offers no TLS: a session that requires it does not
        // fall back to plain text.
        s->setRemoteCompression(0);
        s->setRemoteEncryption(true);
        const QString error = errorOf([&] { s->setActive(true); });
        QVERIFY2(error.startsWith(QStringLiteral("Unable to connect")) && error.contains(QStringLiteral("SSL")),
                 qPrintable(error));
        QVERIFY(!s->active());
    }

    void sessionsAndDatabasesFoundByName()
    {
        auto s = session(QStringLiteral("RemoteSession"));
        // Session names are matched regardless of case: "remotesession" finds "RemoteSession", and
        // "APPDATABASE" finds "AppDatabase".
        QCOMPARE(Session::find(QStringLiteral("remotesession")), s.get());
        Database db(QStringLiteral("AppDatabase"));
        attach(db, QStringLiteral("RemoteSession"), QStringLiteral("ORV Data"));
        QCOMPARE(Database::find(QStringLiteral("APPDATABASE")), &db);
        bool hookRan = false;
        // A non-empty directory value for the beforeConnect hook to clear; the empty directory
        // afterwards shows that the hook ran before the connection.
        db.setDirectory(QStringLiteral("C:\\design\\time"));
        db.beforeConnect = [&](Database& d) {
            hookRan = true;
            d.setDirectory(QString());
        };
        bool started = false;
        s->onStartup = [&](Session& ses) {
            started = true;
            ses.setKeepConnections(true);
        };
        // Connecting the database activates its session, so onStartup runs and can set
        // keepConnections before the database is connected.
        db.connect(); // activates the session too
        QVERIFY(hookRan && started);
        QVERIFY(s->active() && s->keepConnections() && db.connected());
        QVERIFY(db.directory().isEmpty());
        s->setActive(false);
        // Deactivating the session disconnects the database that depends on it.
        QVERIFY(!db.connected());
    }

    void remoteDatabaseMissing()
    {
        auto s = session(QStringLiteral("MissingDbSession"));
        Database db(QStringLiteral("MissingDb"));
        attach(db, QStringLiteral("MissingDbSession"), QStringLiteral("ORV Nowhere"));
        const QString error = errorOf([&] { db.connect(); });
        // The message must carry both the program's sentence naming the database and the server's
        // access-denied text for the user.
        QVERIFY2(error.contains(QStringLiteral("The database \"ORV Nowhere\" does not exist")) &&
                     error.contains(QStringLiteral("Access denied for user 'ORV User'")),
                 qPrintable(error));
        QVERIFY(!db.connected());
    }

    void tableMissing()
    {
        auto s = session(QStringLiteral("TblSession"));
        Database db(QStringLiteral("TblDatabase"));
        attach(db, QStringLiteral("TblSession"), QStringLiteral("ORV Data"));
        Table t;
        attach(t, QStringLiteral("TblSession"), QStringLiteral("TblDatabase"), QStringLiteral("NoSuchTable"));
        const QString error = errorOf([&] { t.open(); });
        // Open fails with the table name quoted, and the table stays closed.
        QVERIFY2(error.contains(QStringLiteral("\"NoSuchTable\" does not exist")), qPrintable(error));
        QVERIFY(!t.isOpen());
    }

    void auditTableOpensWithItsFields()
    {
        auto s = session(QStringLiteral("AuditSession"));
        Database db(QStringLiteral("AuditDb"));
        attach(db, QStringLiteral("AuditSession"), QStringLiteral("ORV Data"));
        Table t;
        attach(t, QStringLiteral("AuditSession"), QStringLiteral("AuditDb"), QStringLiteral("Audit"));
        addAuditFields(t);
        t.open();
        QVERIFY(t.isOpen());
        // Only the declared fields count: six, matching addAuditFields.
        QCOMPARE(t.fieldCount(), 6);
    }

    void persistentFieldMissingOrMistyped_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Item ID missing") << "Audit"
                                         << "The field \"Item ID\" was not found";
        QTest::newRow("Type is an integer") << "Audit2"
                                            << "Type mismatch for the field \"Type\"";
    }
    void persistentFieldMissingOrMistyped()
    {
        requireAdmin();
        QFETCH(QString, table);
        QFETCH(QString, expected);
        auto s = session(QStringLiteral("ScratchSession"));
        Table t;
        // No database component: the server's database itself.
        attach(t, QStringLiteral("ScratchSession"), Scratch, table);
        addAuditFields(t);
        const QString error = errorOf([&] { t.open(); });
        QVERIFY2(error.contains(expected), qPrintable(error));
        QVERIFY(!t.isOpen());
    }

    void stringSizeMismatch()
    {
        auto s = session(QStringLiteral("SizeSession"));
        Table t;
        attach(t, QStringLiteral("SizeSession"), QStringLiteral("ORV Data"), QStringLiteral("ProgramOptions"));
        // Property declared with size 20 against the column's 25, which addOptionFields declares;
        // open must report the size mismatch.
        t.addPersistentField(QStringLiteral("Property"), FieldType::String, 20);
        const QString error = errorOf([&] { t.open(); });
        QVERIFY2(error.contains(QStringLiteral("Size mismatch for the field \"Property\"")), qPrintable(error));
    }

    void indexNameAndKeySearch()
    {
        auto s = session(QStringLiteral("OptSession"));
        Database db(QStringLiteral("OptDb"));
        attach(db, QStringLiteral("OptSession"), QStringLiteral("ORV Data"));
        Table t;
        attach(t, QStringLiteral("OptSession"), QStringLiteral("OptDb"), QStringLiteral("ProgramOptions"));
        t.setIndexName(QStringLiteral("NO SUCH INDEX"));
        auto [property, value] = addOptionFields(t);
        // An unknown index name fails at open, with the name quoted.
        QString error = errorOf([&] { t.open(); });
        QVERIFY2(error.contains(QStringLiteral("\"NO SUCH INDEX\" does not exist")), qPrintable(error));

        t.setIndexName(QStringLiteral("BY PROPERTY"));
        t.open();
        // Index names match regardless of case; serverIndexName gives the server's own spelling
        // "By Property" for "BY PROPERTY".
        QCOMPARE(t.serverIndexName(), QString("By Property"));
        error = errorOf([&] { t.setIndexName(QStringLiteral("By Nothing")); });
        QVERIFY2(error.contains(QStringLiteral("\"By Nothing\" does not exist")), qPrintable(error));
        // On an open table, a rejected index name throws, and the previous name stays in force.
        QCOMPARE(t.indexName(), QString("BY PROPERTY"));

        // Key search ignores case, and the found record's values show up through the declared
        // fields.
        QVERIFY(t.findKey({QStringLiteral("use business day")}));
        QCOMPARE(property.asString(), QString("Use Business Day"));
        QCOMPARE(value.asInteger(), 1);
        // 26 characters: found under the first 25.
        QVERIFY(t.findKey({QStringLiteral("Last Ferromont Export Date")}));
        QCOMPARE(property.asString(), QString("Last Ferromont Export Dat"));
        // "LAST FERROMONT EXPORT DATXYZ" has 28 characters. Cut to its first 25, it is "LAST
        // FERROMONT EXPORT DAT", which matches the stored name regardless of case.
        QVERIFY(t.findKey({QStringLiteral("LAST FERROMONT EXPORT DATXYZ")}));
        // Not found: the current record stays.
        QVERIFY(!t.findKey({QStringLiteral("No such option")}));
        QCOMPARE(property.asString(), QString("Last Ferromont Export Dat"));
        // refresh re-reads the data but keeps the table on the same record.
        t.refresh();
        QCOMPARE(property.asString(), QString("Last Ferromont Export Dat"));
        // The program's own login may lock the record for an edit.
        t.edit();
        QCOMPARE(t.state(), Table::State::Edit);
        t.cancel();
        // Asking for a field the table does not have throws, with the name quoted.
        error = errorOf([&] { t.fieldByName(QStringLiteral("Missing")); });
        QVERIFY2(error.contains(QStringLiteral("\"Missing\"")), qPrintable(error));
    }

    void editAppendAndPost()
    {
        // Writes to the scratch ProgramOptions, which starts with two rows: "Use Business Day" and
        // "Last Ferromont Export Dat".
        requireAdmin();
        auto s = session(QStringLiteral("EditSession"));
        Table t;
        attach(t, QStringLiteral("EditSession"), Scratch, QStringLiteral("ProgramOptions"));
        t.setIndexName(QStringLiteral("by property"));
        auto [property, value] = addOptionFields(t);
        t.open();

        // Edit and post; the value is cut to the field's 30 characters.
        QVERIFY(t.findKey({QStringLiteral("Last Ferromont Export Date")}));
        t.edit();
        value.setAsString(QStringLiteral("38700"));
        t.post();
        QCOMPARE(t.state(), Table::State::Browse);
        // Moving to another key and back makes the value come from the table again rather than
        // from the edit buffer.
        QVERIFY(t.findKey({QStringLiteral("use business day")}));
        QVERIFY(t.findKey({QStringLiteral("Last Ferromont Export Date")}));
        QCOMPARE(value.asString(), QString("38700"));
        t.edit();
        value.setAsString(QStringLiteral("0123456789012345678901234567890123456789"));
        t.post();
        // The 40-character value is stored as its first 30 characters.
        QCOMPARE(value.asString(), QString("012345678901234567890123456789"));

        // Append and post; the name is stored cut to 25 characters.
        t.append();
        // A new record starts with null fields.
        QVERIFY(property.isNull());
        property.setAsString(QStringLiteral("A Brand New Option Name XYZ"));
        value.setAsString(QStringLiteral("38701.5"));
        t.post();
        QCOMPARE(property.asString(), QString("A Brand New Option Name X"));
        QVERIFY(t.findKey({QStringLiteral("use business day")}));
        // "a brand new option name xy" has 26 characters; cut to 25, it matches the stored name
        // regardless of case.
        QVERIFY(t.findKey({QStringLiteral("a brand new option name xy")}));
        QCOMPARE(value.asString(), QString("38701.5"));

        // Cancel puts the record back as it was.
        t.edit();
        value.setAsString(QStringLiteral("changed"));
        t.cancel();
        QCOMPARE(value.asString(), QString("38701.5"));

        // Checked from another session: the rows are on the server.
        auto other = session(QStringLiteral("CheckSession"));
        Query q;
        attach(q, QStringLiteral("CheckSession"), Scratch);
        q.sql() << QStringLiteral("SELECT \"Property\", \"Value\" FROM \"ProgramOptions\" ORDER BY \"RecordID\"");
        q.open();
        // Three rows by RecordID: the two original options and the appended one. After open, the
        // first next reaches the second row, whose value was cut to 30 characters, and the second
        // next reaches the new option.
        QCOMPARE(q.recordCount(), 3);
        q.next();
        QCOMPARE(q.fieldByName(QStringLiteral("Value")).asString(), QString("012345678901234567890123456789"));
        q.next();
        QCOMPARE(q.fieldByName(QStringLiteral("Property")).asString(), QString("A Brand New Option Name X"));
    }

    // Editing locks the record: a second workstation cannot edit it until the
    // first has posted or cancelled, and then sees the posted value.
    void editLocksTheRecord()
    {
        requireAdmin();
        auto sa = session(QStringLiteral("LockSessionA"));
        auto sb = session(QStringLiteral("LockSessionB"));
        Table a, b;
        // Both workstations open the same table and stand on the "Use Business Day" record before
        // either edits.
        for (auto [t, name] : {std::pair{&a, "LockSessionA"}, std::pair{&b, "LockSessionB"}}) {
            attach(*t, QLatin1String(name), Scratch, QStringLiteral("ProgramOptions"));
            t->setIndexName(QStringLiteral("By Property"));
            t->open();
            QVERIFY(t->findKey({QStringLiteral("Use Business Day")}));
        }
        a.edit();
        a.fieldByName(QStringLiteral("Value")).setAsString(QStringLiteral("0"));
        // The second edit fails while the first holds the lock, and the failed edit leaves b
        // browsing.
        const QString error = errorOf([&] { b.edit(); });
        QVERIFY2(error.contains(QStringLiteral("is locked by another user")), qPrintable(error));
        QCOMPARE(b.state(), Table::State::Browse);
        a.post();
        b.edit(); // the lock is gone, and the edit starts from the posted value
        QCOMPARE(b.fieldByName(QStringLiteral("Value")).asString(), QString("0"));
        // b writes "1", the value the scratch data started with, so the row ends as initTestCase
        // made it.
        b.fieldByName(QStringLiteral("Value")).setAsString(QStringLiteral("1"));
        b.post();
        // A cancelled edit releases its lock too.
        a.edit();
        QCOMPARE(a.fieldByName(QStringLiteral("Value")).asString(), QString("1"));
        // Cancelling releases a's lock, which the following edit by b proves.
        a.cancel();
        b.edit();
        b.cancel();
    }

    void uniqueIndexViolation()
    {
        requireAdmin();
        auto s = session(QStringLiteral("DupSession"));
        Table t;
        attach(t, QStringLiteral("DupSession"), Scratch, QStringLiteral("ProgramOptions"));
        t.setIndexName(QStringLiteral("BY PROPERTY"));
        Field& property = addOptionFields(t).property;
        t.open();
        t.append();
        property.setAsString(QStringLiteral("USE BUSINESS DAY"));
        const QString error = errorOf([&] { t.post(); });
        // "USE BUSINESS DAY" differs from the stored "Use Business Day" only in case, yet the
        // server's unique "By Property" index rejects it, and its message reaches the caller.
        QVERIFY2(error.contains(QStringLiteral("Duplicate entry 'USE BUSINESS DAY' for key 'By Property'")),
                 qPrintable(error));
        // A failed post keeps the table inserting, so the record can be fixed and posted again, or
        // cancelled.
        QCOMPARE(t.state(), Table::State::Insert);
        t.cancel();
        QCOMPARE(t.state(), Table::State::Browse);
    }

    void tableWithoutDeclaredFields()
    {
        // With no declared fields, the table takes its fields from the server's columns, so "Build
        // Number" is found by name.
        auto s = session(QStringLiteral("AppInstall"), QStringLiteral("NBoie"));
        Database db(QStringLiteral("SoftwareInstall"));
        attach(db, QStringLiteral("AppInstall"), QStringLiteral("Install"));
        s->setActive(true);
        Table t;
        attach(t, QStringLiteral("AppInstall"), QStringLiteral("SoftwareInstall"), QStringLiteral("Installables"));
        t.setIndexName(QStringLiteral("By Title"));
        // Opening the table connects its database, which was not connected explicitly.
        t.open(); // connects the database
        QVERIFY(db.connected());
        // Switching the index on an open table lets findKey search by program name.
        t.setIndexName(QStringLiteral("By Program Name"));
        QVERIFY(t.findKey({QStringLiteral("ferromont-export")}));
        QCOMPARE(t.fieldByName(QStringLiteral("Build Number")).asInteger(), 17);
        // Key search matches the whole name: a longer text does not find "ferromont-export".
        QVERIFY(!t.findKey({QStringLiteral("ferromont-export.exe")}));
        t.close();
        db.disconnect();
        s->setActive(false);
        QVERIFY(!t.isOpen() && !db.connected() && !s->active());
    }

    void openOrdersQuery()
    {
        requireAdmin();
        auto s = session(QStringLiteral("QrySession"));
        Database db(QStringLiteral("QryDatabase"));
        attach(db, QStringLiteral("QrySession"), Scratch);
        Query q;
        attach(q, QStringLiteral("QrySession"), QStringLiteral("QryDatabase"));
        q.sql().clear();
        for (const QString& line : openOrdersLines(QStringLiteral("2005-12-10"), QStringLiteral("2005-12-10")))
            q.sql().append(line);
        q.open();
        // Open orders of 2005-12-10 in the scratch data: 7, 12 and 105. Order 6 falls on 12-09,
        // order 200 on 12-11, and order 300 is closed.
        QCOMPARE(q.recordCount(), 3);
        QList<int> numbers;
        for (q.first(); !q.eof(); q.next()) {
            QCOMPARE(q.fieldByName(QStringLiteral("Business Day")).asDateTime(),
                     orv::platform::dateValue(QDate(2005, 12, 10)));
            // A DATE column reads as a Date field, and its value equals dateValue of the same day.
            QCOMPARE(q.fieldByName(QStringLiteral("Business Day")).dataType(), FieldType::Date);
            numbers.append(q.fieldByName(QStringLiteral("Order Number")).asInteger());
        }
        QCOMPARE(numbers, QList<int>({7, 12, 105}));
        // Walked again from the first row; the lines copy into another query.
        q.first();
        QCOMPARE(q.fieldByName(QStringLiteral("Order Number")).asInteger(), 7);
        Query copy;
        attach(copy, QStringLiteral("QrySession"), QStringLiteral("QryDatabase"));
        // setSql copies the lines: clearing q afterwards leaves the copy with all five.
        copy.setSql(q.sql());
        q.sql().clear();
        QCOMPARE(copy.sql().size(), 5);
        copy.open();
        QCOMPARE(copy.recordCount(), 3);
        const QString error = errorOf([&] { copy.fieldByName(QStringLiteral("Status")); });
        // fieldByName of a column that the query does not select throws, naming the column.
        QVERIFY2(error.contains(QStringLiteral("no column named \"Status\"")), qPrintable(error));
    }

    void exportQuery_data()
    {
        QTest::addColumn<bool>("unidirectional");
        QTest::newRow("buffered") << false;
        QTest::newRow("unidirectional") << true;
    }
    void exportQuery()
    {
        requireAdmin();
        QFETCH(bool, unidirectional);
        auto s = session(QStringLiteral("ExportSession"));
        Database db(QStringLiteral("ExportDb"));
        attach(db, QStringLiteral("ExportSession"), Scratch);
        Query q;
        attach(q, QStringLiteral("ExportSession"), QStringLiteral("ExportDb"));
        q.setUnidirectional(unidirectional);
        // Start date itself on line 6: 2005-12-09 through 2005-12-10.
        for (const QString& line : exportLines(QStringLiteral("2005-12-09"), QStringLiteral("2005-12-10")))
            q.sql().append(line);
        // Index 4 is the line that ends at BETWEEN, before the quoted dates on the next line.
        QCOMPARE(q.sql().at(4), QString("  AND \"Order\".\"Business Day\" BETWEEN "));
        q.open();
        if (unidirectional)
            QVERIFY_THROWS_EXCEPTION(OrvError, q.recordCount());
        else
            QCOMPARE(q.recordCount(), 3);
        // first is called on both paths: right after open, it stays on the first row even when
        // streaming.
        q.first();
        struct Row
        {
            QString plu;
            int portion, multiple;
            qint64 amount;
            int quantity;
            QString description;
        };
        QList<Row> rows;
        for (; !q.eof(); q.next())
            rows.append({q.fieldByName(QStringLiteral("PLU Code")).asString(),
                         q.fieldByName(QStringLiteral("Portion Size")).asInteger(),
                         q.fieldByName(QStringLiteral("Multiple Portion")).asInteger(),
                         q.fieldByName(QStringLiteral("Amount")).asCurrency().value,
                         q.fieldByName(QStringLiteral("Quantity")).asInteger(),
                         q.fieldByName(QStringLiteral("Receipt Description")).asString()});
        QCOMPARE(rows.size(), 3);
        // Sorting by amount gives a fixed order to compare against, whatever order the server
        // returns rows that share a PLU.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.amount < b.amount; });
        QCOMPARE(rows[0].plu, QString("1001"));
        // Amounts read as currency values at four decimal places: -0.0050 gives -50, 1.0050 gives
        // 10050, and 922337203685477.5807 gives the largest qint64.
        QCOMPARE(rows[0].amount, qint64(-50));
        QCOMPARE(rows[0].description, QString("-No cheese"));
        QCOMPARE(rows[1].plu, QString("1002"));
        QCOMPARE(rows[1].amount, qint64(10050));
        QCOMPARE(rows[1].portion, 1);
        QCOMPARE(rows[1].multiple, -1);
        QCOMPARE(rows[1].quantity, 3);
        QCOMPARE(rows[2].plu, QString("2000"));
        QCOMPARE(rows[2].amount, std::numeric_limits<qint64>::max());
        QCOMPARE(rows[2].portion, 3);
        QCOMPARE(rows[2].multiple, 2);
        QCOMPARE(q.fieldByName(QStringLiteral("PLU Code")).dataType(), FieldType::String);
        q.close();
        QVERIFY(!q.isOpen());
    }

    void everyFieldType()
    {
        requireAdmin();
        auto s = session(QStringLiteral("TypesSession"));
        Query q;
        attach(q, QStringLiteral("TypesSession"), Scratch);
        // Two lines appended to sql(); the rows come in Id order, filled row first.
        q.sql() << QStringLiteral("SELECT * FROM \"Types\"") << QStringLiteral("ORDER BY \"Id\"");
        q.open();
        const struct
        {
            const char* name;
            FieldType type;
        } expected[] = {{"Id", FieldType::AutoInc},     {"Name", FieldType::String},    {"Count", FieldType::Integer},
                        {"Notes", FieldType::Memo},     {"Stamp", FieldType::DateTime}, {"Day", FieldType::Date},
                        {"Price", FieldType::Currency}, {"Ratio", FieldType::Float},    {"Flag", FieldType::Boolean}};
        for (const auto& e : expected)
            QCOMPARE(fieldTypeName(q.fieldByName(QLatin1String(e.name)).dataType()), fieldTypeName(e.type));
        QCOMPARE(q.fieldByName(QStringLiteral("Name")).size(), 12);
        QCOMPARE(q.fieldByName(QStringLiteral("Name")).asString(), QString("Napoli"));
        QCOMPARE(q.fieldByName(QStringLiteral("Count")).asInteger(), 42);
        QCOMPARE(q.fieldByName(QStringLiteral("Notes")).asString(), QString("long text"));
        QCOMPARE(q.fieldByName(QStringLiteral("Stamp")).asDateTime(),
                 orv::platform::toDateTimeValue(QDateTime(QDate(2005, 12, 10), QTime(18, 0, 0, 250))));
        // Date values count days from an epoch where 1900-01-01 reads as 2.0.
        QCOMPARE(q.fieldByName(QStringLiteral("Day")).asDateTime(), 2.0);
        // 12.3400 as currency is 123400; asInteger gives 12.
        QCOMPARE(q.fieldByName(QStringLiteral("Price")).asCurrency().value, qint64(123400));
        QCOMPARE(q.fieldByName(QStringLiteral("Price")).asInteger(), 12);
        QCOMPARE(q.fieldByName(QStringLiteral("Ratio")).asFloat(), 2.5);
        QCOMPARE(q.fieldByName(QStringLiteral("Ratio")).asInteger(), 2); // half to even
        QCOMPARE(q.fieldByName(QStringLiteral("Flag")).asBoolean(), true);
        QVERIFY(!q.fieldByName(QStringLiteral("Name")).isNull());
        q.next();
        // On the all-NULL row, every column except Id is null. The reads below show null as an
        // empty string, 0, 0.0 and a zero currency value.
        for (const auto& e : expected)
            if (QByteArray(e.name) != "Id")
                QVERIFY(q.fieldByName(QLatin1String(e.name)).isNull());
        QCOMPARE(q.fieldByName(QStringLiteral("Name")).asString(), QString());
        QCOMPARE(q.fieldByName(QStringLiteral("Count")).asInteger(), 0);
        QCOMPARE(q.fieldByName(QStringLiteral("Stamp")).asDateTime(), 0.0);
        QCOMPARE(q.fieldByName(QStringLiteral("Price")).asCurrency().value, qint64(0));
        q.next();
        // Past the second row the query is at its end.
        QVERIFY(q.eof());

        // The same values read through a table (prepared statements).
        Table t;
        attach(t, QStringLiteral("TypesSession"), Scratch, QStringLiteral("Types"));
        t.open();
        QCOMPARE(t.fieldByName(QStringLiteral("Stamp")).asDateTime(),
                 orv::platform::toDateTimeValue(QDateTime(QDate(2005, 12, 10), QTime(18, 0, 0, 250))));
        QCOMPARE(t.fieldByName(QStringLiteral("Price")).asCurrency().value, qint64(123400));
        QCOMPARE(t.fieldByName(QStringLiteral("Count")).asInteger(), 42);
        QCOMPARE(t.fieldByName(QStringLiteral("Day")).asDateTime(), 2.0);
        QCOMPARE(t.fieldByName(QStringLiteral("Flag")).asBoolean(), true);
        t.edit();
        t.fieldByName(QStringLiteral("Stamp"))
            .setAsDateTime(orv::platform::toDateTimeValue(QDateTime(QDate(2006, 1, 2), QTime(3, 4, 5, 600))));
        // Currency{-50} is -0.0050 at four decimal places.
        t.fieldByName(QStringLiteral("Price")).setAsCurrency(Currency{-50});
        t.fieldByName(QStringLiteral("Day")).setAsDateTime(2.75);
        t.post();
        QCOMPARE(t.fieldByName(QStringLiteral("Stamp")).asDateTime(),
                 orv::platform::toDateTimeValue(QDateTime(QDate(2006, 1, 2), QTime(3, 4, 5, 600))));
        QCOMPARE(t.fieldByName(QStringLiteral("Price")).asCurrency().value, qint64(-50));
        // 2.75 is day 2 plus a fraction of a day; the DATE column keeps only the day, so it reads
        // back as 2.0.
        QCOMPARE(t.fieldByName(QStringLiteral("Day")).asDateTime(), 2.0);
    }

    void numericColumnsReadAsTheirValues_data()
    {
        // Each row stores one value in a fresh column of the given type and reads it back through
        // a table and through a query.
        QTest::addColumn<QString>("column");  // the column's SQL type
        QTest::addColumn<QString>("value");   // SQL literal stored
        QTest::addColumn<QString>("text");    // asString; empty when only the number counts
        QTest::addColumn<double>("number");   // asFloat
        QTest::addColumn<QString>("integer"); // asInteger, or "error" for a conversion error
        QTest::newRow("tinyint") << "TINYINT"
                                 << "-128"
                                 << "-128" << -128.0 << "-128";
        QTest::newRow("tinyint unsigned") << "TINYINT UNSIGNED"
                                          << "255"
                                          << "255" << 255.0 << "255";
        QTest::newRow("smallint") << "SMALLINT"
                                  << "-32768"
                                  << "-32768" << -32768.0 << "-32768";
        QTest::newRow("mediumint unsigned") << "MEDIUMINT UNSIGNED"
                                            << "16777215"
                                            << "16777215" << 16777215.0 << "16777215";
        QTest::newRow("int") << "INT"
                             << "-2147483648"
                             << "-2147483648" << -2147483648.0 << "-2147483648";
        // 4294967295 does not fit an int, so asInteger throws; the same goes for the BIGINT and
        // BIGINT UNSIGNED extremes below.
        QTest::newRow("int unsigned") << "INT UNSIGNED"
                                      << "4294967295"
                                      << "4294967295" << 4294967295.0 << "error";
        QTest::newRow("bigint") << "BIGINT"
                                << "-9223372036854775808"
                                << "-9223372036854775808" << -9223372036854775808.0 << "error";
        QTest::newRow("bigint unsigned") << "BIGINT UNSIGNED"
                                         << "18446744073709551615"
                                         << "18446744073709551615" << 18446744073709551615.0 << "error";
        QTest::newRow("decimal(19,4)") << "DECIMAL(19,4)"
                                       << "12.3450"
                                       << "12.3450" << 12.345 << "12";
        // -1.5000000001 lies just below -1.5, so asInteger rounds it to -2.
        QTest::newRow("decimal(30,10)") << "DECIMAL(30,10)"
                                        << "-1.5000000001"
                                        << "-1.5000000001" << -1.5000000001 << "-2";
        QTest::newRow("float") << "FLOAT"
                               << "2.5"
                               << "2.5" << 2.5 << "2";
        QTest::newRow("float fraction") << "FLOAT"
                                        << "0.1"
                                        << "0.1" << 0.1 << "0";
        QTest::newRow("float large") << "FLOAT"
                                     << "-3e38"
                                     << "" << -3e38 << "error";
        // A build number kept in a DOUBLE column.
        QTest::newRow("double whole") << "DOUBLE"
                                      << "17"
                                      << "17" << 17.0 << "17";
        // -2.5 rounds half to even, giving -2; 2.5 in the FLOAT row gives 2 the same way.
        QTest::newRow("double half") << "DOUBLE"
                                     << "-2.5"
                                     << "-2.5" << -2.5 << "-2";
        QTest::newRow("double fraction") << "DOUBLE"
                                         << "0.1e0 + 0.2e0"
                                         << "" << 0.1 + 0.2 << "0";
        QTest::newRow("double tiny") << "DOUBLE"
                                     << "5e-324"
                                     << "" << 5e-324 << "0";
        QTest::newRow("double large") << "DOUBLE"
                                      << "1.7976931348623157e308"
                                      << "" << 1.7976931348623157e308 << "error";
        QTest::newRow("bit(1)") << "BIT(1)"
                                << "b'1'"
                                << "1" << 1.0 << "1";
        // b'1000000001' is 512 + 1 = 513.
        QTest::newRow("bit(10)") << "BIT(10)"
                                 << "b'1000000001'"
                                 << "513" << 513.0 << "513";
        // Sixty-four set bits are 18446744073709551615, which is beyond an int, so asInteger
        // throws.
        QTest::newRow("bit(64)") << "BIT(64)"
                                 << "b'1111111111111111111111111111111111111111111111111111111111111111'"
                                 << "18446744073709551615" << 18446744073709551615.0 << "error";
        QTest::newRow("boolean") << "BOOLEAN"
                                 << "TRUE"
                                 << "1" << 1.0 << "1";
    }

    // Every numeric column reads as its value, through a table (prepared
    // statements) and through a query alike.
    void numericColumnsReadAsTheirValues()
    {
        requireAdmin();
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, text);
        QFETCH(double, number);
        QFETCH(QString, integer);
        // Each row drops and recreates the Numbers table with its own column type and its single
        // value.
        QVERIFY(admin(QStringLiteral("USE \"%1\"; DROP TABLE IF EXISTS \"Numbers\"; "
                                     "CREATE TABLE \"Numbers\" (\"Id\" INT NOT NULL PRIMARY KEY, \"V\" %2 NULL); "
                                     "INSERT INTO \"Numbers\" VALUES (1, %3);")
                          .arg(Scratch, column, value)));
        auto s = session(QStringLiteral("NumbersSession"));
        Table t;
        attach(t, QStringLiteral("NumbersSession"), Scratch, QStringLiteral("Numbers"));
        t.open();
        Query q;
        attach(q, QStringLiteral("NumbersSession"), Scratch);
        q.sql() << QStringLiteral("SELECT \"V\" FROM \"Numbers\"");
        q.open();
        for (Field* f : {&t.fieldByName(QStringLiteral("V")), &q.fieldByName(QStringLiteral("V"))}) {
            // The query's field is the second entry of the loop, so comparing addresses labels the
            // failing path.
            const char* path = f == &q.fieldByName(QStringLiteral("V")) ? "query" : "table";
            QVERIFY2(!f->isNull() && !f->asString().isEmpty(), path);
            if (!text.isEmpty())
                QCOMPARE(f->asString(), text);
            // Only the floating value is compared for every row; the text is compared only where
            // the row gives one.
            QCOMPARE(f->asFloat(), number);
            if (integer == QLatin1String("error")) {
                const QString error = errorOf([&] { f->asInteger(); });
                QVERIFY2(error.contains(QStringLiteral("is not a valid integer value")), qPrintable(error));
            } else {
                QCOMPARE(f->asInteger(), integer.toInt());
            }
        }
        // A record keyed by such a value can still be written back.
        if (column.startsWith(QLatin1String("DOUBLE"))) {
            // Edit and post with nothing changed must succeed, and the read-back value must stay
            // the same double.
            t.edit();
            t.post();
            QCOMPARE(t.fieldByName(QStringLiteral("V")).asFloat(), number);
        }
    }

    // The server's error text repeats what it was given (it escapes some
    // control characters itself, not a line feed): they come out escaped.
    void badSqlCarriesServerText_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown column") << "No Such Column"
                                        << "Unknown column 'No Such Column'";
        // A carriage return and line feed in the column name come back as the two-character
        // sequences \r and \n.
        QTest::newRow("server text escaped") << "No\r\nSuch Column"
                                             << "Unknown column 'No\\r\\nSuch Column'";
    }
    void badSqlCarriesServerText()
    {
        QFETCH(QString, column);
        QFETCH(QString, expected);
        auto s = session(QStringLiteral("BadSqlSession"));
        Query q;
        attach(q, QStringLiteral("BadSqlSession"), QStringLiteral("ORV Data"));
        q.sql() << QStringLiteral("SELECT \"%1\" FROM \"Order\"").arg(column);
        const QString error = errorOf([&] { q.open(); });
        QVERIFY2(error.contains(expected), qPrintable(error));
        // No character below 0x20, and no 0x7f, may appear anywhere in the message.
        for (const QChar c : error)
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f, qPrintable(error));
        QVERIFY(!q.isOpen());
    }

    // A server may ask the client for a file of this computer (LOAD DATA
    // LOCAL INFILE): the program's connections never send one, neither the
    // session's own nor a streaming query's own.
    void localFilesAreNeverSent_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::newRow("the session's connection") << false;
        QTest::newRow("a streaming query's connection") << true;
    }
    void localFilesAreNeverSent()
    {
        requireAdmin();
        QFETCH(bool, streaming);
        QTemporaryFile secret;
        QVERIFY(secret.open());
        secret.write("a line of a file of this computer\n");
        secret.flush();
        // The server allows it; whether a file goes is the client's choice.
        QVERIFY(admin(QStringLiteral("SET GLOBAL local_infile = 1; DROP TABLE IF EXISTS \"%1\".\"Local File\"; "
                                     "CREATE TABLE \"%1\".\"Local File\" (\"Line\" VARCHAR(100));")
                          .arg(Scratch)));
        auto s = session(QStringLiteral("LocalFileSession"));
        Query q;
        attach(q, QStringLiteral("LocalFileSession"), Scratch);
        q.setUnidirectional(streaming);
        q.sql() << QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE \"Local File\"").arg(secret.fileName());
        const QString error = errorOf([&] { q.open(); });
        // The statement must fail, since the client refuses to send the file.
        QVERIFY2(!error.isEmpty(), "the server was sent the file");
        QString rows;
        QVERIFY(runKitSql(m_kitDir, QStringLiteral("SELECT COUNT(*) FROM \"%1\".\"Local File\"").arg(Scratch), &rows));
        // The last trimmed line of the kit's output is the count; 0 means no line of the file
        // reached the table.
        QCOMPARE(rows.trimmed().split(QLatin1Char('\n')).last().trimmed(), QStringLiteral("0"));
    }

    void serverUtcTime() { checkServerUtcTime(QStringLiteral("ClockSession")); }

    // The local zone is switched so that the current wall-clock time does not exist locally. The
    // server's UTC reading must still come out right.
    void serverUtcTimeInLocalDaylightGap()
    {
        // A workstation zone whose clocks jump twelve hours ahead right now:
        // the server's UTC fields, taken as a local time, do not exist.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDate today = now.date();
        // The zero-based day of the rule counts 29 February ("J" days do not).
        const int day = today.dayOfYear() - 1;
        // The standard zone AAA has offset 0, so local standard time equals UTC. Summer time BBB
        // is twelve hours ahead and starts today at the current UTC hour, then ends three days
        // later. For example, at 14:37 UTC the clocks jump from 14:00 to 02:00 the next day, so
        // 14:37 today has no local time. The modulo keeps the end day inside the year.
        const QByteArray zone = QStringLiteral("AAA0BBB-12,%1/%2,%3/0")
                                    .arg(day)
                                    .arg(now.time().hour())
                                    .arg((day + 3) % today.daysInYear())
                                    .toLatin1();
        const QByteArray saved = qgetenv("TZ");
        // TZ being unset is told apart from TZ being empty, so the guard restores exactly the
        // prior environment.
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", zone);
        tzset();
        const auto restore = qScopeGuard([&] {
            if (hadZone)
                qputenv("TZ", saved);
            else
                qunsetenv("TZ");
            // tzset makes the C library read TZ again, both after the change and after the
            // restore.
            tzset();
        });
        // Guards the setup itself: the current UTC date and time, taken as local, must be invalid
        // under the new zone.
        QVERIFY2(!QDateTime(now.date(), now.time()).isValid(), "the zone must leave out the current local time");
        checkServerUtcTime(QStringLiteral("GapClockSession"));
    }

    void unregisterApplication()
    {
        requireAdmin();
        auto s = session(QStringLiteral("UnRegAppSession"), QStringLiteral("NBoie"));
        s->setRemotePing(false);
        s->setActive(true);
        Query check;
        attach(check, QStringLiteral("UnRegAppSession"), QStringLiteral("Server Procedures"));
        check.sql() << QStringLiteral("SELECT \"Code\", \"Registered\" FROM \"AppRegistry\" WHERE \"Code\" = 'ORV'");
        check.open();
        QCOMPARE(check.recordCount(), 1);
        const QString registered = check.fieldByName(QStringLiteral("Registered")).asString();
        // The guard puts the ORV registration back with its saved Registered value when the test
        // ends, even after a failed check. INSERT IGNORE leaves it alone if the row is still
        // there.
        auto restore = qScopeGuard([&] {
            admin(QStringLiteral("INSERT IGNORE INTO \"Server Procedures\".\"AppRegistry\" VALUES ('ORV', '%1');")
                      .arg(registered));
        });

        // The procedure's parameters are created on the session before the call; Code names the
        // application to unregister.
        s->remoteParams().createParam(QStringLiteral("Code"), ParamType::String).setAsString(QStringLiteral("ORV"));
        s->callRemoteProcedure(QStringLiteral("UnRegApp"));
        // Opening the check query again runs it afresh, and it now finds no row.
        check.open();
        QCOMPARE(check.recordCount(), 0);

        // Another procedure name: the server's text reaches the caller.
        const QString error = errorOf([&] { s->callRemoteProcedure(QStringLiteral("NoSuchProc")); });
        // An unknown procedure name fails, and the message carries the name from the server.
        QVERIFY2(error.contains(QStringLiteral("\"NoSuchProc\"")) && error.contains(QStringLiteral("NoSuchProc")),
                 qPrintable(error));
    }

    // The keep-alive keeps an idle session alive past the server's idle
    // timeout; without it the same session is dropped.
    void pingKeepsSessionAlive_data()
    {
        QTest::addColumn<bool>("ping");
        QTest::newRow("ping on") << true;
        QTest::newRow("ping off") << false;
    }
    void pingKeepsSessionAlive()
    {
        QFETCH(bool, ping);
        auto s = session(QStringLiteral("PingSession"));
        s->setRemotePing(ping);
        s->setRemotePingInterval(1);
        Query q;
        attach(q, QStringLiteral("PingSession"), QStringLiteral("ORV Data"));
        // The server drops this session's connection after 2 idle seconds; the wait of 4 seconds
        // goes past that. The ping runs every second when enabled.
        q.sql() << QStringLiteral("SET SESSION wait_timeout = 2");
        q.open();
        q.close();
        QTest::qWait(4000);
        q.sql().clear();
        q.sql() << QStringLiteral("SELECT 1 AS \"One\"");
        const QString error = errorOf([&] { q.open(); });
        if (ping) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(q.fieldByName(QStringLiteral("One")).asInteger(), 1);
        } else {
            // Without the ping the connection was dropped, so the next open fails.
            QVERIFY(!error.isEmpty());
        }
    }

    // A streamed walk that breaks off is an error, never a normal end of data.
    void brokenWalkRaises()
    {
        requireAdmin();
        auto s = session(QStringLiteral("BrokenSession"));
        Query walk;
        attach(walk, QStringLiteral("BrokenSession"), QStringLiteral("ORV Data"));
        walk.setUnidirectional(true);
        // A streamed walk over 5,000,000 generated rows. CONNECTION_ID shows which server
        // connection the walk reads from, so that this connection can be killed.
        walk.sql() << QStringLiteral("SELECT seq, CONNECTION_ID() AS \"Connection\" FROM seq_1_to_5000000");
        walk.open();
        const int id = walk.fieldByName(QStringLiteral("Connection")).asInteger();
        QVERIFY(admin(QStringLiteral("KILL CONNECTION %1;").arg(id)));
        // Counts from 1 because open already stands on the first row.
        qint64 rows = 1;
        const QString error = errorOf([&] {
            while (!walk.eof()) {
                walk.next();
                ++rows;
            }
        });
        QVERIFY2(!error.isEmpty(), qPrintable(QStringLiteral("walk ended normally after %1 rows").arg(rows)));
        // The walk must break off before the last row, not read all the rows that were already on
        // their way.
        QVERIFY(rows < 5000000);
        QVERIFY2(error.startsWith(QStringLiteral("Unable to read the rows")), qPrintable(error));
        walk.close();
    }

    // A statement sent without waiting for its answer holds nobody up (the
    // export lock given back after a run that failed); its late answer is
    // read before the session's next request, which gets its own answer.
    void answerNotWaitedFor()
    {
        auto s = session(QStringLiteral("NoWaitSession"));
        s->setActive(true);
        QElapsedTimer sent;
        sent.start();
        // The statement sleeps 2 seconds on the server, yet the call returns within 1.5 seconds.
        s->connection().sendWithoutWaiting(QStringLiteral("DO SLEEP(2)"), 100);
        QVERIFY2(sent.elapsed() < 1500, qPrintable(QString::number(sent.elapsed())));
        const QList<TextRow> rows = s->connection().select(QStringLiteral("SELECT 'next'"), {});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(0).value_or(QByteArray()), QByteArray("next"));
        // The select first reads the sleep's late answer and only then its own, so it returns its
        // own row "next" no sooner than about 2 seconds after the send.
        QVERIFY(sent.elapsed() >= 1900);
    }

    // A streaming walk leaves the session's own connection free.
    void unidirectionalLeavesSessionUsable()
    {
        auto s = session(QStringLiteral("StreamSession"));
        Query walk;
        attach(walk, QStringLiteral("StreamSession"), QStringLiteral("ORV Data"));
        walk.setUnidirectional(true);
        walk.sql() << QStringLiteral("SELECT seq FROM seq_1_to_100000");
        walk.open();
        QCOMPARE(walk.fieldByName(QStringLiteral("seq")).asInteger(), 1);
        walk.next();
        Query other;
        attach(other, QStringLiteral("StreamSession"), QStringLiteral("ORV Data"));
        other.sql() << QStringLiteral("SELECT COUNT(*) AS \"N\" FROM \"Product\"");
        // While the walk is open, another query runs on the session's own connection, and the walk
        // keeps its place on row 2.
        other.open();
        QVERIFY(other.fieldByName(QStringLiteral("N")).asInteger() > 0);
        QCOMPARE(walk.fieldByName(QStringLiteral("seq")).asInteger(), 2);
        // A streamed walk cannot go back, so first throws once the walk has moved past row 1.
        QVERIFY_THROWS_EXCEPTION(OrvError, walk.first());
        walk.close(); // early, without reading the rest
        QVERIFY(!walk.isOpen());
    }
};

ORV_TEST_GUILESS_MAIN(TestDataAccess)
#include "tst_dataaccess.moc"
