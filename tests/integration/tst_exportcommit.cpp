// How an export is committed: the file first, then the last export date,
// and a run either completes with both or leaves both as they were. The
// faults are real: a tmpfs of a small size (in a mount namespace of the
// test's own) that fills at each point of the file's writing; a second
// session on the kit that holds the option's row while the date is stored;
// the server breaking off the left-out count, or the connection that holds
// the export lock. Every run that fails must leave the old file byte for
// byte (or no file at all), the date unmoved and nothing else in the folder.
#include "data/dmORVMain.h"
#include "discovery/ServerSelection.h"
#include "export/ExportFormat.h"
#include "export/widgets/ExportRun.h"
#include "platform/DateTimeValue.h"
#include "platform/OrvError.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "tests/common/KitSql.h"
#include "tests/common/ProgramFolder.h"
#include "tests/common/ProgramLogin.h"
#include "tests/common/ScratchDatabase.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using orv::OrvError;
using orv::platform::dateValue;
using orv::platform::FileDialogs;
using orv::platform::MessageBoxes;
using orv::testsupport::ProgramFolder;
using orv::testsupport::ProgramLogin;
using namespace orv::exporting;

namespace {
const QString Scratch = QStringLiteral("ORV Export Commit");
// One line per product, about six times the parts in which the lines
// reach the disk.
const int Products = 20000;
// The option's name as the table keeps it (25 characters).
const QString OptionRow = QStringLiteral("Last Ferromont Export Dat");
const QByteArray OldExport = "last week's export\r\n";
constexpr qint64 Page = 4096;

ExportRunDates exportDates()
{
    return {dateValue(QDate(2005, 12, 1)), dateValue(QDate(2005, 12, 19)), dateValue(QDate(2005, 12, 20))};
}

QByteArray expectedExport()
{
    const QString decimal = regionalDecimalSymbol();
    const QString rest = QStringLiteral(",1") + decimal + QStringLiteral("00,1") + decimal + QStringLiteral("25\r\n");
    QByteArray out;
    for (int i = 1; i <= Products; ++i)
        out += (QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0')) + rest).toLatin1();
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

qint64 freePages(const QString& folder)
{
    struct statvfs st = {};
    if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize) / Page;
}

qint64 pagesOf(qint64 bytes)
{
    return (bytes + Page - 1) / Page;
}

QString noSpace()
{
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}
} // namespace

class TestExportCommit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void diskFills_data();
    void diskFills();
    void dateCannotBeStored_data();
    void dateCannotBeStored();
    void exportLeavesNoAbortedClient();
    void leftOutCountFailsExportCompletes();
    void lockNotGivenBackExportCompletes();

private:
    // Runs "Export Order Data" into target; the error's message, empty when it completed.
    QString exportInto(const QString& target);
    QString optionValue();
    QString kitValue(const QString& sql);
    // A second session of the kit's administrator runs `sql` and then
    // sleeps, holding what it took, until killSleeper().
    void startSleeper(QProcess& process, const QString& sql);
    void killSleeper();

    QString m_kitDir;
    std::optional<ScratchDatabase> m_scratch;
    bool m_canMount = false;
    QString m_cannotMount;
    std::unique_ptr<TDataModuleMain> m_dataModule;
    std::unique_ptr<orv::db::Query> m_query;
    std::optional<ProgramFolder> m_exeDir;
    QString m_oldOption;
};

void TestExportCommit::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ORV_TEST_DB_PORT") || qEnvironmentVariableIsEmpty("ORV_TEST_KIT_DIR"))
        ORV_SKIP("needs scripts/test (the POS server kit and its administrator access)");
    m_kitDir = qEnvironmentVariable("ORV_TEST_KIT_DIR");
    QVERIFY(m_scratch.emplace(m_kitDir, Scratch)
                .create(QStringLiteral(R"SQL(
INSERT INTO "Product" ("Code", "PLU Code") SELECT seq, CONCAT('P', LPAD(seq, 6, '0')) FROM seq_1_to_%3;
INSERT INTO "Order" ("Number", "Business Day", "Status") SELECT seq, '2005-12-10', 'Closed' FROM seq_1_to_100;
INSERT INTO "OrderItems" ("Order Number", "Product", "Quantity", "Amount", "Receipt Description")
    SELECT 1 + seq % 100, seq, 1, 1.25, 'Item' FROM seq_1_to_%3;
GRANT INSERT, UPDATE ON "%1"."ProgramOptions" TO 'ORV User'@'%';
)SQL")
                            .arg(Scratch)
                            .arg(Products)));
    m_oldOption = dateToOptionText(dateValue(QDate(2005, 11, 30)));

    // A mount namespace of the test's own: the small disks it mounts are
    // seen by this process alone and go when it ends.
    if (::geteuid() != 0)
        m_cannotMount = QStringLiteral("mounting a small tmpfs needs root; the suite runs as root in CI");
    else if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        m_cannotMount = QStringLiteral("no mount namespace of the test's own: %1").arg(std::strerror(errno));
    m_canMount = m_cannotMount.isEmpty();
}

void TestExportCommit::cleanupTestCase()
{
    m_scratch.reset();
}

void TestExportCommit::init()
{
    m_exeDir.emplace();
    QVERIFY(runKitSql(m_kitDir,
                      QStringLiteral("DELETE FROM \"%1\".\"ProgramOptions\"; INSERT INTO \"%1\".\"ProgramOptions\" "
                                     "(\"Property\", \"Value\") VALUES ('%2', '%3');")
                          .arg(Scratch, OptionRow, m_oldOption)));

    // The program's own log-in, a fresh one per test (one of them loses its connection).
    m_dataModule = std::make_unique<TDataModuleMain>();
    DataModuleMain = m_dataModule.get();
    const ServerSelector selector = [](const QString& code, orv::db::Session& session, QString& name,
                                       QString& message) {
        try {
            orv::discovery::openServerSession(code, session, ProgramLogin::testKitHost(), ProgramLogin::testKitPort());
        } catch (const OrvError& e) {
            message = e.message();
            return false;
        }
        name = QStringLiteral("TEST");
        return true;
    };
    QVERIFY2(m_dataModule->Connect(selector, Scratch), qPrintable(m_dataModule->connectError()));
    m_query = std::make_unique<orv::db::Query>();
}

void TestExportCommit::cleanup()
{
    killSleeper();
    m_query.reset();
    m_dataModule.reset();
    m_exeDir.reset();
}

QString TestExportCommit::exportInto(const QString& target)
{
    ExportRun run(
        *m_query, [this](const QString& name) { return m_dataModule->GetDateOption(name); },
        [this](const QString& name, double value) { m_dataModule->SetDateOption(name, value); });
    FileDialogs::setNextFileName(target);
    try {
        const ExportRun::Outcome outcome = run.run(exportDates());
        return outcome == ExportRun::Outcome::Completed ? QString() : QStringLiteral("outcome %1").arg(int(outcome));
    } catch (const OrvError& e) {
        return e.message();
    }
}

QString TestExportCommit::kitValue(const QString& sql)
{
    QString out;
    if (!runKitSql(m_kitDir, sql, &out))
        return QStringLiteral("<failed: %1>").arg(out);
    return out;
}

QString TestExportCommit::optionValue()
{
    return kitValue(QStringLiteral("SELECT \"Value\" FROM \"%1\".\"ProgramOptions\" WHERE \"Property\" = '%2'")
                        .arg(Scratch, OptionRow));
}

void TestExportCommit::startSleeper(QProcess& process, const QString& sql)
{
    process.start(kitScript(), {QStringLiteral("sql"), QStringLiteral("--dir"), m_kitDir});
    QVERIFY(process.waitForStarted());
    process.write(
        QStringLiteral("USE \"%1\"; %2; SELECT SLEEP(60) AS \"held by the test\";\n").arg(Scratch, sql).toUtf8());
    process.closeWriteChannel();
    QTRY_COMPARE_WITH_TIMEOUT(kitValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                                                      "INFO LIKE 'SELECT SLEEP(60) AS %held by the test%'")),
                              QStringLiteral("1"), 20000);
}

void TestExportCommit::killSleeper()
{
    if (m_kitDir.isEmpty())
        return;
    const QString ids = kitValue(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE "
                                                "'SELECT SLEEP(60) AS %held by the test%'"));
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!id.startsWith(QLatin1Char('<')))
            runKitSql(m_kitDir, QStringLiteral("KILL CONNECTION %1;").arg(id));
}

void TestExportCommit::diskFills_data()
{
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<bool>("secondLink"); // a second hard link: the file is written in place
    // Free pages on the small disk, from the new file's pages and the old file's.
    QTest::addColumn<int>("freeForNew");  // times the new file's pages
    QTest::addColumn<int>("freeForOld");  // times the old file's pages
    QTest::addColumn<int>("freeMore");    // and pages more (or less)
    QTest::addColumn<QString>("failure"); // empty: the export completes

    QTest::newRow("first write, no old file") << false << false << 0 << 0 << 0 << noSpace();
    QTest::newRow("first write, old file") << true << false << 0 << 0 << 0 << noSpace();
    QTest::newRow("last part, written at the commit, no old file") << false << false << 1 << 0 << -1 << noSpace();
    QTest::newRow("last part, written at the commit, old file") << true << false << 1 << 0 << -1 << noSpace();
    QTest::newRow("room enough, old file replaced") << true << false << 1 << 0 << 0 << QString();
    QTest::newRow("in place: first write") << true << true << 0 << 0 << 0 << noSpace();
    QTest::newRow("in place: no room to keep the old content aside")
        << true << true << 1 << 1 << -1 << QStringLiteral("could not be kept aside");
    // The old file grows into the new one: its room is reserved before
    // anything of it is overwritten.
    QTest::newRow("in place: no room for the copy in place") << true << true << 2 << 0 << -1 << noSpace();
    QTest::newRow("in place: room enough") << true << true << 2 << 0 << 0 << QString();
}

void TestExportCommit::diskFills()
{
    QFETCH(bool, oldFile);
    QFETCH(bool, secondLink);
    QFETCH(int, freeForNew);
    QFETCH(int, freeForOld);
    QFETCH(int, freeMore);
    QFETCH(QString, failure);
    if (!m_canMount)
        ORV_SKIP(qPrintable(m_cannotMount));

    QTemporaryDir disk;
    QVERIFY(disk.isValid());
    const QByteArray mountPoint = QFile::encodeName(disk.path());
    QVERIFY2(::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0755") == 0,
             std::strerror(errno));
    const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });

    const QString folder = disk.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkdir(folder));
    const QString target = folder + QStringLiteral("/ORVANTA.TXT");
    const QString link = folder + QStringLiteral("/import.txt");
    QStringList before;
    if (oldFile) {
        writeFile(target, OldExport);
        before << QStringLiteral("ORVANTA.TXT");
        if (secondLink) {
            QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0);
            before << QStringLiteral("import.txt");
        }
    }
    before.sort();

    // The disk is filled up to what the row leaves free.
    const QByteArray expected = expectedExport();
    const qint64 wanted =
        freeForNew * pagesOf(expected.size()) + freeForOld * (oldFile ? pagesOf(OldExport.size()) : 0) + freeMore;
    const qint64 available = freePages(disk.path());
    QVERIFY(available > wanted);
    {
        const QByteArray filler = QFile::encodeName(disk.filePath(QStringLiteral("filler")));
        const int fd = ::open(filler.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        const int filled = ::posix_fallocate(fd, 0, off_t((available - wanted) * Page));
        ::close(fd);
        QCOMPARE(filled, 0);
    }
    QCOMPARE(freePages(disk.path()), wanted);

    const QString error = exportInto(target);
    if (failure.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(fileBytes(target), expected);
        if (secondLink)
            QCOMPARE(fileBytes(link), expected);
        QCOMPARE(entries(folder), before.isEmpty() ? QStringList{"ORVANTA.TXT"} : before);
        QVERIFY(optionValue() != m_oldOption);
        return;
    }
    QVERIFY2(error.contains(QStringLiteral("Cannot write file \"%1\"").arg(target)), qPrintable(error));
    QVERIFY2(error.contains(failure), qPrintable(error));
    if (oldFile)
        QCOMPARE(fileBytes(target), OldExport);
    if (secondLink)
        QCOMPARE(fileBytes(link), OldExport);
    QCOMPARE(entries(folder), before);
    QCOMPARE(optionValue(), m_oldOption);
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    // Nothing of the run's own, named or not, still takes room.
    QCOMPARE(freePages(disk.path()), wanted);
}

void TestExportCommit::dateCannotBeStored_data()
{
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<bool>("secondLink");
    QTest::newRow("no old file") << false << false;
    QTest::newRow("old file, replaced by a rename") << true << false;
    QTest::newRow("old file with a second link, written in place") << true << true;
}

// Another session holds the option's row: storing the date fails after the
// new file was put in place, and the old file comes back.
void TestExportCommit::dateCannotBeStored()
{
    QFETCH(bool, oldFile);
    QFETCH(bool, secondLink);
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("ORVANTA.TXT"));
    const QString link = out.filePath(QStringLiteral("import.txt"));
    if (oldFile)
        writeFile(target, OldExport);
    if (secondLink)
        QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0);
    const QStringList before = entries(out.path());

    QProcess sleeper;
    startSleeper(sleeper,
                 QStringLiteral("START TRANSACTION; SELECT * FROM \"ProgramOptions\" WHERE \"Property\" = '%1' "
                                "FOR UPDATE")
                     .arg(OptionRow));
    const QString error = exportInto(target);
    killSleeper();
    QTRY_COMPARE_WITH_TIMEOUT(sleeper.state(), QProcess::NotRunning, 20000);

    QVERIFY2(error.contains(QStringLiteral("Lock wait timeout")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("nothing was exported")), qPrintable(error));
    QVERIFY2(error.contains(target), qPrintable(error));
    if (oldFile)
        QCOMPARE(fileBytes(target), OldExport);
    else
        QVERIFY(!QFile::exists(target));
    if (secondLink)
        QCOMPARE(fileBytes(link), OldExport);
    QCOMPARE(entries(out.path()), before);
    QCOMPARE(optionValue(), m_oldOption);
    QVERIFY(MessageBoxes::takeShown().isEmpty());

    // Once the row is free, the same export completes.
    QCOMPARE(exportInto(target), QString());
    QCOMPARE(fileBytes(target), expectedExport());
    QVERIFY(optionValue() != m_oldOption);
}

void TestExportCommit::exportLeavesNoAbortedClient()
{
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("ORVANTA.TXT"));
    const QString query = QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE "
                                         "VARIABLE_NAME = 'ABORTED_CLIENTS'");
    const QString before = kitValue(query);
    QCOMPARE(exportInto(target), QString());
    QCOMPARE(fileBytes(target), expectedExport());
    // Every connection the export opened of its own has said good-bye.
    QCOMPARE(kitValue(query), before);
}

// The server breaks off the count of what the file leaves out: the export
// still completes, and says the figures are not available.
void TestExportCommit::leftOutCountFailsExportCompletes()
{
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("ORVANTA.TXT"));
    writeFile(target, OldExport);
    QProcess sleeper;
    // The count waits for the items while the administrator holds them.
    startSleeper(sleeper, QStringLiteral("LOCK TABLES \"OrderItems\" WRITE"));
    int killed = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (killed)
            return;
        const QString id = kitValue(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE "
                                                   "'%No PLU Code Items%' AND INFO NOT LIKE '%PROCESSLIST%'"));
        if (id.isEmpty() || id.startsWith(QLatin1Char('<')))
            return;
        killed = runKitSql(m_kitDir, QStringLiteral("KILL QUERY %1;").arg(id)) ? 1 : -1;
        killSleeper();
    });
    watch.start(100);
    const QString error = exportInto(target);
    watch.stop();
    QTRY_COMPARE_WITH_TIMEOUT(sleeper.state(), QProcess::NotRunning, 20000);

    QCOMPARE(killed, 1);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(fileBytes(target), expectedExport());
    QVERIFY(optionValue() != m_oldOption);
    const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].text.startsWith(QStringLiteral("Ferromont order export is complete!")));
    QVERIFY2(shown[0].details.contains(QStringLiteral("Items without a PLU code: not available (")),
             qPrintable(shown[0].details));
    QVERIFY2(shown[0].details.contains(QStringLiteral("Voided orders in the range: not available")),
             qPrintable(shown[0].details));
    // What the walk counts itself is still there.
    QVERIFY2(shown[0].details.contains(QStringLiteral("Items skipped as \"No\" modifiers: 0")),
             qPrintable(shown[0].details));
}

// The connection that holds the export lock is lost right after the date
// was stored: giving the lock back fails, and the export is still complete.
void TestExportCommit::lockNotGivenBackExportCompletes()
{
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("ORVANTA.TXT"));
    writeFile(target, OldExport);
    const QList<orv::db::TextRow> id =
        m_dataModule->sesAppSession.connection().select(QStringLiteral("SELECT CONNECTION_ID()"), {});
    QCOMPARE(id.size(), 1);
    const QString connectionId = QString::fromLatin1(id[0].value(0).value_or(QByteArray()));

    ExportRun run(
        *m_query, [this](const QString& name) { return m_dataModule->GetDateOption(name); },
        [&](const QString& name, double value) {
            m_dataModule->SetDateOption(name, value);
            QVERIFY(runKitSql(m_kitDir, QStringLiteral("KILL CONNECTION %1;").arg(connectionId)));
        });
    FileDialogs::setNextFileName(target);
    QCOMPARE(run.run(exportDates()), ExportRun::Outcome::Completed);

    QCOMPARE(fileBytes(target), expectedExport());
    QCOMPARE(entries(out.path()), QStringList{"ORVANTA.TXT"});
    QVERIFY(optionValue() != m_oldOption);
    const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].text.startsWith(QStringLiteral("Ferromont order export is complete!")));
    QVERIFY2(shown[0].details.contains(
                 QStringLiteral("Unable to release the lock \"Ferromont order export: %1\"").arg(Scratch)),
             qPrintable(shown[0].details));
}

int main(int argc, char** argv)
{
    orv::platform::OrvApplication app(argc, argv);
    TestExportCommit test;
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_exportcommit.moc"
