/*
 * Checks the update check against a running POS server kit. The test registers build numbers in
 * the kit's "Install"."Installables" table through the kit's administrator SQL. It then points the
 * program's executable path at a binary with or without a version block and runs
 * orv::data::updateAvailable through UpdateCheckParts. Each row expects "update", "none" or an
 * OrvError; afterwards the install table, database and session must be closed and the server must
 * count no login of "NBoie". initTestCase must pass first: it takes the server and kit folder from
 * the environment and saves the kit's own build row, which realExecutable writes back after every
 * row.
 */
#include "data/UpdateCheck.h"
#include "platform/AppPaths.h"
#include "platform/OrvError.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "tests/common/TestMain.h"

#include "tests/support/BinaryVariants.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QtTest>

using orv::platform::TestOverride;
#include <optional>

namespace {

// Rows of this test's own program name are added and removed by the test;
// the kit's own rows are only changed by realExecutable, which restores them.
const QString kProgramName = QStringLiteral("orv-update-check-test");

// Fixed header lines with the caller's line appended, so that line must bring its own newline;
// versionBlock("") gives a block with no FileVersion line, which is still not a null QByteArray.
QByteArray versionBlock(const QByteArray& fileVersionLine)
{
    return "ORV-VERSION 1\nTranslation=0409 04E4\n[040904E4]\nProductName=Ferromont Data Export Utility\n" +
           fileVersionLine;
}

// The parts of the check as the program holds them: its own session on the
// test's server, and the install session, database and table that the check
// opens and must leave closed.
struct UpdateCheckParts
{
    // Only the application session gets the test server's address here; setUpInstallComponents
    // ties the install session, database and table together, and the updateAvailable test checks
    // afterwards that the install session took this same host and port.
    UpdateCheckParts(const QString& host, int port)
    {
        sesAppSession.setRemoteAddress(host);
        sesAppSession.setRemotePort(port);
        orv::data::setUpInstallComponents(sessionInstall, dbSoftware, tblSoftware);
    }
    // Not copyable: updateAvailable and the checks after it work on these very members by
    // reference.
    UpdateCheckParts(const UpdateCheckParts&) = delete;
    UpdateCheckParts& operator=(const UpdateCheckParts&) = delete;

    // True when the check finds an update; a failing check comes out as orv::OrvError, which every
    // caller here catches.
    bool check() { return orv::data::updateAvailable(sesAppSession, sessionInstall, dbSoftware, tblSoftware); }

    // Named "RemoteSession"; the install session is left default-constructed for
    // setUpInstallComponents.
    orv::db::Session sesAppSession{QStringLiteral("RemoteSession")};
    orv::db::Session sessionInstall;
    orv::db::Database dbSoftware;
    orv::db::Table tblSoftware;
};

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void updateAvailable_data();
    void updateAvailable();
    void realExecutable_data();
    void realExecutable();
    void loginFailsWithNothingLeftOpen();

private:
    // Runs SQL as the kit's administrator; returns the output rows.
    bool rootSql(const QString& sql, QString* output = nullptr);
    bool setRegisteredBuild(const QString& programName, std::optional<int> build);
    // Logins of "NBoie" the server still counts, once they have settled.
    int installLoginsAfterSettling();
    void checkAllClosed(UpdateCheckParts& parts);

    // Test binaries: copies of the program with or without a version block, each in its own folder
    // below path(QString()), and realExecutable() for the built program itself.
    BinaryVariants m_variants;
    QString m_host;
    int m_port = 0;
    QString m_kitDir;
    // The kit's own build number, as the text rootSql returned, read once in initTestCase and put
    // back unchanged after each realExecutable row.
    QString m_originalRealBuild;
};

// Runs pos-server from ORV_SOURCE_DIR with its sql command against the kit folder. --batch and
// --skip-column-names leave bare rows, and the trim makes a single value plain text, such as "0"
// for a count. A run that takes over 30 s, crashes or exits non-zero logs its SQL and stderr and
// returns false without touching output.
bool TestUpdateCheck::rootSql(const QString& sql, QString* output)
{
    QProcess process;
    process.start(qEnvironmentVariable("ORV_SOURCE_DIR") + QStringLiteral("/server/pos-server"),
                  {QStringLiteral("sql"), QStringLiteral("--dir"), m_kitDir, QStringLiteral("--batch"),
                   QStringLiteral("--skip-column-names"), QStringLiteral("-e"), sql});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("root SQL failed: %s\n%s", qPrintable(sql), process.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return true;
}

// Always deletes the program's row first, then inserts one with version '2.5' only when a build is
// given, both in one rootSql call; std::nullopt therefore leaves the program unregistered, which
// the "no record" rows rely on.
bool TestUpdateCheck::setRegisteredBuild(const QString& programName, std::optional<int> build)
{
    QString sql =
        QStringLiteral("DELETE FROM \"Install\".\"Installables\" WHERE \"Program Name\" = '%1';").arg(programName);
    if (build)
        sql +=
            QStringLiteral(" INSERT INTO \"Install\".\"Installables\" VALUES ('%1', 'Update check test', '2.5', %2);")
                .arg(programName)
                .arg(*build);
    return rootSql(sql);
}

// Polls the process list every 50 ms for up to 5 s. Returns 0 as soon as the trimmed count reads
// "0", -1 when the SQL itself fails, and otherwise the last count seen at the deadline;
// checkAllClosed compares with 0, so both -1 and a lingering login fail there.
int TestUpdateCheck::installLoginsAfterSettling()
{
    // The server ends a connection's thread shortly after the client quits.
    QString count;
    QDeadlineTimer deadline(5000);
    do {
        if (!rootSql(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = 'NBoie'"),
                     &count))
            return -1;
        if (count == QLatin1String("0"))
            return 0;
        QTest::qWait(50);
    } while (!deadline.hasExpired());
    return count.toInt();
}

// Client side first (table, database, install session), then the server's own count of "NBoie"
// logins. A failing QVERIFY here returns only from this helper; the calling test goes on, already
// marked failed.
void TestUpdateCheck::checkAllClosed(UpdateCheckParts& parts)
{
    QVERIFY(!parts.tblSoftware.isOpen());
    QVERIFY(!parts.dbSoftware.connected());
    QVERIFY(!parts.sessionInstall.active());
    QCOMPARE(installLoginsAfterSettling(), 0);
}

// Skips the whole case when the server port or kit folder is missing; the host falls back to
// 127.0.0.1. The kit's own program row is read here because realExecutable overwrites it; an empty
// answer means there is nothing to restore, so the case stops.
void TestUpdateCheck::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ORV_TEST_DB_PORT"))
        ORV_SKIP("ORV_TEST_DB_PORT is not set: the update check needs the POS server kit (run scripts/test)");
    if (qEnvironmentVariableIsEmpty("ORV_TEST_KIT_DIR"))
        ORV_SKIP("ORV_TEST_KIT_DIR is not set: the test registers builds with the kit's administrator SQL");
    m_host = qEnvironmentVariable("ORV_TEST_DB_HOST", QStringLiteral("127.0.0.1"));
    m_port = qEnvironmentVariableIntValue("ORV_TEST_DB_PORT");
    m_kitDir = qEnvironmentVariable("ORV_TEST_KIT_DIR");
    QVERIFY(m_variants.isValid());
    QVERIFY(rootSql(QStringLiteral("SELECT \"Build Number\" FROM \"Install\".\"Installables\" "
                                   "WHERE \"Program Name\" = 'ferromont-export'"),
                    &m_originalRealBuild));
    QVERIFY2(!m_originalRealBuild.isEmpty(), "the kit has no row for ferromont-export");
}

// m_kitDir is still empty when initTestCase skipped, so nothing is deleted then; the delete's
// result is not checked.
void TestUpdateCheck::cleanupTestCase()
{
    if (m_kitDir.isEmpty())
        return;
    setRegisteredBuild(kProgramName, std::nullopt);
}

void TestUpdateCheck::updateAvailable_data()
{
    QTest::addColumn<QByteArray>("block"); // null: no version block at all
    QTest::addColumn<bool>("record");      // whether the program is registered
    QTest::addColumn<int>("registered");
    QTest::addColumn<QString>("expected"); // "update", "none" or "error"

    // The blocks differ only in their FileVersion line.
    const QByteArray build17 = versionBlock("FileVersion=2.5.0.17\n");
    const QByteArray version25 = versionBlock("FileVersion=2.5\n");
    const QByteArray trailingDot = versionBlock("FileVersion=2.5.0.\n");
    QTest::newRow("build 17, 18 registered") << build17 << true << 18 << "update";
    QTest::newRow("build 17, 17 registered") << build17 << true << 17 << "none";
    QTest::newRow("build 17, 16 registered") << build17 << true << 16 << "none";
    QTest::newRow("build 17, -1 registered") << build17 << true << -1 << "none";
    QTest::newRow("build 17, no record") << build17 << false << 0 << "none";
    QTest::newRow("version 2.5, 6 registered") << version25 << true << 6 << "update";
    QTest::newRow("version 2.5, 5 registered") << version25 << true << 5 << "none";
    QTest::newRow("trailing dot, 18 registered") << trailingDot << true << 18 << "error";
    QTest::newRow("trailing dot, no record") << trailingDot << false << 0 << "none";
    QTest::newRow("no dot, 18 registered") << versionBlock("FileVersion=17\n") << true << 18 << "none";
    QTest::newRow("no FileVersion, 18 registered") << versionBlock("") << true << 18 << "none";
    QTest::newRow("no version block, 18 registered") << QByteArray() << true << 18 << "none";
}

void TestUpdateCheck::updateAvailable()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, record);
    QFETCH(int, registered);
    QFETCH(QString, expected);

    // Every variant carries the same file name, the lookup key, in a folder of its own.
    QString folder = QString::fromLatin1(QTest::currentDataTag());
    // Turns the data tag into a folder name, e.g. "build 17, 18 registered" becomes
    // "build-17--18-registered", so each row gets a folder of its own.
    for (QChar& c : folder) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char('-');
    }
    QVERIFY(QDir(m_variants.path(QString())).mkpath(folder));
    const QString name = folder + QLatin1Char('/') + kProgramName;
    // Only a null block, the "no version block" row, builds a binary without a block;
    // versionBlock("") is empty but not null and still gets one.
    const QString variant = block.isNull() ? m_variants.withoutBlock(name) : m_variants.withBlock(name, block);
    QVERIFY(!variant.isEmpty());
    // The check reads this path as its own executable, so it sees the variant.
    const TestOverride executable(orv::platform::executablePathForTests(), variant);
    // For "no record" rows std::nullopt only deletes the row; the registered column is ignored
    // then.
    QVERIFY(setRegisteredBuild(kProgramName, record ? std::optional<int>(registered) : std::nullopt));

    UpdateCheckParts parts(m_host, m_port);
    // Here the caller logs in before the check; realExecutable and loginFailsWithNothingLeftOpen
    // leave the application session unopened.
    parts.sesAppSession.setRemoteUser(QStringLiteral("ORV User"));
    parts.sesAppSession.setRemotePassword(QStringLiteral("hobtral"));
    parts.sesAppSession.setActive(true);

    QString outcome;
    QString message;
    // An OrvError becomes the outcome "error", its message kept for the check below.
    try {
        outcome = parts.check() ? QStringLiteral("update") : QStringLiteral("none");
    } catch (const orv::OrvError& error) {
        outcome = QStringLiteral("error");
        message = error.message();
    }
    QCOMPARE(outcome, expected);
    // The error names the bad FileVersion in double quotes, here "2.5.0.".
    if (outcome == QLatin1String("error"))
        QVERIFY2(message.contains(QLatin1String("\"2.5.0.\"")), qPrintable(message));
    // The install session went to the application session's server.
    QCOMPARE(parts.sessionInstall.remoteAddress(), m_host);
    QCOMPARE(parts.sessionInstall.remotePort(), m_port);
    checkAllClosed(parts);
    // The check closes only what it opened: the caller's session stays logged in.
    QVERIFY(parts.sesAppSession.active());
}

// The offset is added to the build this binary was made with, e.g. build 40 with offset 1
// registers 41 and expects an update.
void TestUpdateCheck::realExecutable_data()
{
    QTest::addColumn<int>("registeredOffset");
    QTest::addColumn<bool>("update");
    QTest::newRow("one build newer registered") << 1 << true;
    QTest::newRow("same build registered") << 0 << false;
    QTest::newRow("older build registered") << -1 << false;
}

// Uses the built test program, so the version read is the real one. result starts as the opposite
// of the expectation, so a thrown OrvError, which is only logged, still fails the compare.
void TestUpdateCheck::realExecutable()
{
    QFETCH(int, registeredOffset);
    QFETCH(bool, update);
    // ORV_BUILD_NUMBER is turned into text and parsed, giving the running build.
    const int running = QStringLiteral(ORV_BUILD_NUMBER).toInt();
    QVERIFY(rootSql(QStringLiteral("UPDATE \"Install\".\"Installables\" SET \"Build Number\" = %1 "
                                   "WHERE \"Program Name\" = 'ferromont-export'")
                        .arg(running + registeredOffset)));
    const TestOverride executable(orv::platform::executablePathForTests(), BinaryVariants::realExecutable());

    UpdateCheckParts parts(m_host, m_port);
    bool result = !update;
    try {
        result = parts.check();
    } catch (const orv::OrvError& error) {
        qWarning("%s", qPrintable(error.message()));
    }
    // Put the kit's row back whatever happened.
    QVERIFY(rootSql(QStringLiteral("UPDATE \"Install\".\"Installables\" SET \"Build Number\" = %1 "
                                   "WHERE \"Program Name\" = 'ferromont-export'")
                        .arg(m_originalRealBuild)));
    // Compared only after the kit's row is back: a failing QCOMPARE returns at once and would
    // otherwise leave the row changed for the next rows.
    QCOMPARE(result, update);
    checkAllClosed(parts);
}

// Two failures, each with nothing left open: first the check logs in but may not read "Install",
// then it cannot log in at all.
void TestUpdateCheck::loginFailsWithNothingLeftOpen()
{
    const TestOverride executable(orv::platform::executablePathForTests(), BinaryVariants::realExecutable());
    UpdateCheckParts parts(m_host, m_port);
    // Remove the right to read "Install" for the time of the check.
    QVERIFY(rootSql(QStringLiteral("REVOKE SELECT ON \"Install\".* FROM 'NBoie'@'%'")));
    QString message;
    try {
        parts.check();
    } catch (const orv::OrvError& error) {
        message = error.message();
    }
    // Granted back before any verification, so a check that wrongly succeeds still leaves the
    // right in place for later tests.
    QVERIFY(rootSql(QStringLiteral("GRANT SELECT ON \"Install\".* TO 'NBoie'@'%'")));
    QVERIFY2(!message.isEmpty(), "no error without the right to read \"Install\"");
    checkAllClosed(parts);

    // A server that does not answer: the login fails and nothing is open.
    parts.sesAppSession.setRemotePort(1);
    // The install session takes the application session's port, as the updateAvailable test
    // checks, so its login goes to port 1, where nothing listens.
    message.clear();
    try {
        parts.check();
    } catch (const orv::OrvError& error) {
        message = error.message();
    }
    QVERIFY2(!message.isEmpty(), "no error from a login to a closed port");
    QVERIFY(!parts.sessionInstall.active());
    QVERIFY(!parts.dbSoftware.connected());
}

ORV_TEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
