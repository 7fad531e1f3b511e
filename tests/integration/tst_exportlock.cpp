// The window's export and the server's export lock: the window takes it only
// for the run itself, once its questions are answered, so another export
// may run while a person looks at a dialog, and a date moved meanwhile
// brings the overlap warning back; while another workstation (here: a
// second session of the test) holds the lock of the same POS database,
// "Export Order Data" stops with a message, stores nothing and writes
// nothing; a lock of another database does not stop it; and a run gives the
// lock back however it ends.
#include "export/ExportProcedure.h"
#include "export/widgets/ExportRun.h"
#include "export/widgets/Warning.h"
#include "platform/DateTimeValue.h"
#include "platform/OrvError.h"
#include "platform/db/Database.h"
#include "platform/db/NamedLock.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "tests/common/CraftedExportRows.h"
#include "tests/common/KitSql.h"
#include "tests/common/ModalStep.h"
#include "tests/common/ProgramFolder.h"
#include "tests/common/ProgramLogin.h"
#include "tests/common/ScratchDatabase.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestMain.h"
#include "ui_Warning.h"

#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using orv::platform::dateValue;
using orv::platform::FileDialogs;
using orv::platform::MessageBoxes;
using orv::testsupport::ModalStep;
using orv::testsupport::ProgramFolder;
using orv::testsupport::ProgramLogin;
using namespace orv::exporting;

namespace {
const QString Scratch = QStringLiteral("ORV Lock Scratch");

std::unique_ptr<orv::db::Session> otherWorkstation()
{
    auto session = std::make_unique<orv::db::Session>(QStringLiteral("OtherWorkstation"));
    session->setRemoteAddress(qEnvironmentVariable("ORV_TEST_DB_HOST", QStringLiteral("127.0.0.1")));
    session->setRemotePort(qEnvironmentVariableIntValue("ORV_TEST_DB_PORT"));
    session->setRemoteUser(QStringLiteral("ORV User"));
    session->setRemotePassword(QStringLiteral("hobtral"));
    session->setActive(true);
    return session;
}
} // namespace

class TestExportLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void lockOfAnotherWorkstation_data();
    void lockOfAnotherWorkstation();
    void lockGivenBackAfterEveryEnd_data();
    void lockGivenBackAfterEveryEnd();
    void lockOnlyForTheRun_data();
    void lockOnlyForTheRun();

private:
    ExportRun::Outcome runExport(const QDate& start, const QDate& end);

    QString m_kitDir;
    std::optional<ScratchDatabase> m_scratch;
    std::unique_ptr<orv::testsupport::ProgramLogin> m_login;
    std::unique_ptr<orv::db::Query> m_query;
    std::optional<ProgramFolder> m_dir;
    QList<QPair<QString, double>> m_dateOptions;
};

void TestExportLock::initTestCase()
{
    // Both variables must be set for the kit to be reachable; if either is empty, every test of
    // the case is skipped rather than failed.
    if (qEnvironmentVariableIsEmpty("ORV_TEST_DB_PORT") || qEnvironmentVariableIsEmpty("ORV_TEST_KIT_DIR"))
        ORV_SKIP("needs scripts/test (the POS server kit and its administrator access)");
    m_kitDir = qEnvironmentVariable("ORV_TEST_KIT_DIR");
    // The scratch database is built from the crafted rows; if that fails, the whole case fails,
    // because each test reads those rows.
    QVERIFY(m_scratch.emplace(m_kitDir, Scratch).create(orv::testdata::craftedDataSql()));

    // The program logs into Scratch, so its export lock is the one named by
    // exportLockName(Scratch). That is the name the "same database" row and otherWorkstation's
    // callers hold.
    m_login = std::make_unique<ProgramLogin>(ProgramLogin::testKitHost(), ProgramLogin::testKitPort(), Scratch);
    m_query = std::make_unique<orv::db::Query>();
}

void TestExportLock::cleanupTestCase()
{
    // Torn down in reverse order of creation: the query before the login it uses, and the login
    // before its scratch database goes.
    m_query.reset();
    m_login.reset();
    m_scratch.reset();
}

void TestExportLock::init()
{
    // Each row gets a fresh program folder and an empty m_dateOptions, so the date-store counts
    // below start at zero.
    m_dir.emplace();
    m_dateOptions.clear();
}

void TestExportLock::cleanup()
{
    m_dir.reset();
}

ExportRun::Outcome TestExportLock::runExport(const QDate& start, const QDate& end)
{
    // The last-export-date reader answers 0.0 for every option. Each date the run stores is
    // appended as a (name, value) pair, and that list is how the tests tell whether a run recorded
    // its date.
    ExportRun exportRun(
        *m_query, [](const QString&) { return 0.0; },
        [this](const QString& name, double value) {
            m_dateOptions.append({name, value});
        });
    // The third date is 8 December in every call, one day after the latest end date any row
    // passes.
    return exportRun.run({dateValue(start), dateValue(end), dateValue(QDate(2005, 12, 8))});
}

void TestExportLock::lockOfAnotherWorkstation_data()
{
    QTest::addColumn<QString>("heldFor"); // the POS database whose export lock the other workstation holds
    QTest::addColumn<bool>("stopped");
    QTest::newRow("same database: stopped") << Scratch << true;
    QTest::newRow("another database: goes on") << QStringLiteral("ORV Data") << false;
}

void TestExportLock::lockOfAnotherWorkstation()
{
    QFETCH(QString, heldFor);
    QFETCH(bool, stopped);
    const auto other = otherWorkstation();
    // The lock is taken through a separate session, so it belongs to a different connection than
    // the program's login; tryAcquire must succeed or the row proves nothing.
    orv::db::NamedLock held(*other, ExportProcedure::exportLockName(heldFor));
    QVERIFY(held.tryAcquire());

    const QString target = m_dir->filePath(QStringLiteral("ORVANTA.TXT"));
    FileDialogs::setNextFileName(target);
    const ExportRun::Outcome outcome = runExport(QDate(2005, 12, 5), QDate(2005, 12, 7));
    const auto shown = MessageBoxes::takeShown();
    // Exactly one box in both rows: the "another export" information box when stopped, the
    // completion box otherwise.
    QCOMPARE(shown.size(), 1);
    if (stopped) {
        QCOMPARE(outcome, ExportRun::Outcome::AnotherExportRunning);
        QCOMPARE(shown[0].kind, MessageBoxes::Kind::Information);
        QCOMPARE(shown[0].text, ExportProcedure::anotherExportRunningText(Scratch));
        QVERIFY(shown[0].text.contains(QStringLiteral("Another Ferromont order export of \"%1\"").arg(Scratch)));
        // The questions come first: the lock is taken for the run itself.
        QCOMPARE(FileDialogs::takeRequests().size(), 1);
        QVERIFY(!QFile::exists(target));
        QVERIFY(m_dateOptions.isEmpty());
    } else {
        QCOMPARE(outcome, ExportRun::Outcome::Completed);
        QCOMPARE(fileBytes(target), orv::testdata::craftedFile('.'));
        QCOMPARE(m_dateOptions.size(), 1);
    }
}

void TestExportLock::lockGivenBackAfterEveryEnd_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("fileName"); // the save dialog's answer; empty: Cancel
    QTest::addColumn<int>("outcome");
    QTest::newRow("completed") << QDate(2005, 12, 5) << QDate(2005, 12, 7) << "ORVANTA.TXT"
                               << int(ExportRun::Outcome::Completed);
    QTest::newRow("save dialog cancelled")
        << QDate(2005, 12, 5) << QDate(2005, 12, 7) << "" << int(ExportRun::Outcome::Cancelled);
    // "missing-folder" does not exist in the fresh program folder, so writing fails; -1 marks the
    // rows where runExport must throw OrvError instead of returning an outcome.
    QTest::newRow("file cannot be written")
        << QDate(2005, 12, 5) << QDate(2005, 12, 7) << "missing-folder/ORVANTA.TXT" << -1;
    // Start after end (7 to 5 December) is refused outright.
    QTest::newRow("range refused") << QDate(2005, 12, 7) << QDate(2005, 12, 5) << ""
                                   << int(ExportRun::Outcome::RangeRefused);
}

void TestExportLock::lockGivenBackAfterEveryEnd()
{
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QString, fileName);
    QFETCH(int, outcome);
    // An empty column becomes a null name, which is the dialog's Cancel answer.
    FileDialogs::setNextFileName(fileName.isEmpty() ? QString() : m_dir->filePath(fileName));
    if (outcome < 0)
        QVERIFY_THROWS_EXCEPTION(orv::OrvError, runExport(start, end));
    else
        QCOMPARE(int(runExport(start, end)), outcome);

    // The next workstation may export at once.
    const auto other = otherWorkstation();
    // Another session can acquire the lock only if the run gave it back, whichever of the four
    // ends it reached, including the thrown one.
    orv::db::NamedLock next(*other, ExportProcedure::exportLockName(Scratch));
    QVERIFY(next.tryAcquire());
}

void TestExportLock::lockOnlyForTheRun_data()
{
    QTest::addColumn<bool>("inSaveDialog"); // else in the overlap warning
    QTest::addColumn<QDate>("start");
    QTest::addColumn<bool>("otherExports");  // another export records 7 December meanwhile
    QTest::addColumn<bool>("continueAgain"); // the answer to a second warning
    QTest::addColumn<int>("warnings");
    QTest::addColumn<int>("outcome");
    const int completed = int(ExportRun::Outcome::Completed);
    const int stopped = int(ExportRun::Outcome::OverlapRefused);
    // Start 4 December equals lastExport, so the overlap warning comes first; in the save-dialog
    // rows start is 5 December, after lastExport, so nothing warns unless the other export moves
    // the date.
    QTest::newRow("warning open, nothing moved") << false << QDate(2005, 12, 4) << false << false << 1 << completed;
    QTest::newRow("warning open, moved: asked again, Continue")
        << false << QDate(2005, 12, 4) << true << true << 2 << completed;
    QTest::newRow("save dialog open, moved: warned, Continue")
        << true << QDate(2005, 12, 5) << true << true << 1 << completed;
    QTest::newRow("save dialog open, moved: warned, Cancel Export")
        << true << QDate(2005, 12, 5) << true << false << 1 << stopped;
    QTest::newRow("save dialog open, nothing moved") << true << QDate(2005, 12, 5) << false << false << 0 << completed;
}

void TestExportLock::lockOnlyForTheRun()
{
    QFETCH(bool, inSaveDialog);
    QFETCH(QDate, start);
    QFETCH(bool, otherExports);
    QFETCH(bool, continueAgain);
    QFETCH(int, warnings);
    QFETCH(int, outcome);
    // Read through the reader lambda below, so a date moved by otherExport is what the run sees on
    // its later reads.
    double lastExport = dateValue(QDate(2005, 12, 4));
    const QString target = m_dir->filePath(QStringLiteral("ORVANTA.TXT"));
    // The save dialog as a person meets it, so the test can wait in it.
    const orv::platform::TestOverride showDialogs(FileDialogs::recordingForTests(), false);

    // While the person is asked, a scheduled run exports: it gets the lock.
    bool otherGotTheLock = false;
    // Tries the lock from a second session; it succeeds only if ExportRun does not hold it at that
    // moment. The lock and session are destroyed when the lambda returns. With otherExports, a
    // successful try moves the last export date to 7 December, as a finished export would.
    const auto otherExport = [&] {
        const auto other = otherWorkstation();
        orv::db::NamedLock lock(*other, ExportProcedure::exportLockName(Scratch));
        otherGotTheLock = lock.tryAcquire();
        if (otherGotTheLock && otherExports)
            lastExport = dateValue(QDate(2005, 12, 7));
    };
    QList<double> warnedAbout;
    std::function<void(QWidget*)> answer;
    std::unique_ptr<ModalStep> next;
    // Each branch re-arms a ModalStep before closing its dialog, so the next modal dialog of the
    // same run is caught too.
    answer = [&](QWidget* w) {
        if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            if (inSaveDialog)
                otherExport();
            next = std::make_unique<ModalStep>(answer);
            dialog->selectFile(target);
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog makes it protected
            return;
        }
        auto* warning = dynamic_cast<TformExportWarning*>(w);
        QVERIFY(warning);
        warnedAbout << lastExport;
        // True only for the first warning of a warning-open row. The other export runs there and
        // Continue is clicked; every later warning, and the one in save-dialog rows, gets the
        // continueAgain answer. Row two traced: a warning at 4 December; the other export moves
        // the date to 7 December; Continue; then the save dialog; the run reads 7 December, which
        // is not after start 4, warns again, Continue, and the run completes with two warnings.
        const bool first = warnedAbout.size() == 1 && !inSaveDialog;
        if (first)
            otherExport();
        next = std::make_unique<ModalStep>(answer);
        QTest::mouseClick(first || continueAgain ? warning->ui().btnContinue : warning->ui().btnCancel, Qt::LeftButton);
    };
    next = std::make_unique<ModalStep>(answer);
    ExportRun exportRun(
        *m_query, [&lastExport](const QString&) { return lastExport; },
        [this](const QString& name, double value) {
            m_dateOptions.append({name, value});
        });
    const auto result = exportRun.run({dateValue(start), dateValue(QDate(2005, 12, 7)), dateValue(QDate(2005, 12, 8))});
    // Dropped so that no pending step catches a dialog after this run.
    next.reset();

    // Each row has the other export try while a dialog is open, so a lock held during the
    // questions fails here.
    QVERIFY2(otherGotTheLock, "the lock was held while a person was asked");
    QCOMPARE(int(result), outcome);
    QCOMPARE(warnedAbout.size(), warnings);
    if (warnings == 2)
        QCOMPARE(warnedAbout.last(), dateValue(QDate(2005, 12, 7))); // the date the other export recorded
    // The file exists, and one date is stored, only in completed rows; a refused overlap writes
    // and stores nothing.
    QCOMPARE(QFile::exists(target), outcome == int(ExportRun::Outcome::Completed));
    QCOMPARE(m_dateOptions.size(), outcome == int(ExportRun::Outcome::Completed) ? 1 : 0);
}

int main(int argc, char** argv)
{
    // The application object must exist before the test object and its widgets.
    orv::platform::OrvApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Ferromont Data Export Utility"));
    TestExportLock test;
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_exportlock.moc"
