// The export run against a real POS data server from the kit, with real
// dialogs offscreen: range checks, the overlap warning, the open-orders
// dialog and its report, the save dialog's start, setup.ini, and the
// export file of a crafted data set. The crafted data lives in a scratch
// database of this test's own.
#include "export/ExportQueries.h"
#include "export/widgets/ExportRun.h"
#include "export/widgets/OpenOrders.h"
#include "export/widgets/TextViewer.h"
#include "export/widgets/Warning.h"
#include "platform/DateTimeValue.h"
#include "platform/IniFile.h"
#include "platform/OrvError.h"
#include "platform/PrintableText.h"
#include "platform/db/Database.h"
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
#include "tests/common/WorkstationLocale.h"
#include "ui_OpenOrders.h"
#include "ui_TextViewer.h"
#include "ui_Warning.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <optional>

using orv::OrvError;
using orv::platform::FileDialogs;
using orv::platform::MessageBoxes;
using orv::testsupport::ModalStep;
using orv::testsupport::ProgramFolder;
using orv::testsupport::ProgramLogin;
using namespace orv::exporting;

namespace {

// Name of the scratch database this test creates in initTestCase; every statement sent through
// admin starts with USE of it, and the program login connects to it.
const QString Scratch = QStringLiteral("ORV Export Scratch");

// Turns a calendar date into the double date value that the run and RunDates take. A value of 0
// means no date: a stored last export of 0 means none is recorded, and a business day of 0 makes
// the end date check refuse the range.
double day(int y, int m, int d)
{
    return orv::platform::dateValue(QDate(y, m, d));
}

} // namespace

// QTest runs each private slot as a test, with init before it and cleanup after it. A slot ending
// in _data fills the table of rows that its partner slot reads through QFETCH.
class TestExportRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startAfterEnd();
    void endDateAgainstBusinessDay_data();
    void endDateAgainstBusinessDay();
    void noLastExportNoWarning();
    void startOnLastExportWarns_data();
    void startOnLastExportWarns();
    void continueGoesOn();
    void openOrdersStopTheRun();
    void reportOfNoRows();
    void saveCancelledWritesNothing();
    void saveDialogStart_data();
    void saveDialogStart();
    void emptyResult();
    void craftedData_data();
    void craftedData();
    void rangeCoversStartDateNotTheDayBefore();
    void setupIniUnwritable();
    void exportFileUnwritable();
    void lastExportDateReadAtTheOverlapCheck_data();
    void lastExportDateReadAtTheOverlapCheck();
    void unwritableCodes_data();
    void unwritableCodes();
    void unreadableValueNamesCodeAndOrder_data();
    void unreadableValueNamesCodeAndOrder();

private:
    // A run's dates and the last export date that the options table holds
    // when it starts (0: none recorded).
    struct RunDates
    {
        double startDate = 0;
        double endDate = 0;
        // The end date must lie before this value, compared with any time of day it holds, not
        // just its date.
        double currentBusinessDay = 0;
        double storedLastExport = 0;
    };

    // Runs SQL through the kit's administrator access and returns whether it succeeded. Callers
    // wrap it in QVERIFY, so a failed statement fails the test there.
    bool admin(const QString& sql);
    // Empties the scratch tables so that each test starts with no orders, products or items.
    void clearData();
    void insertOrder(int number, const QString& businessDay, const QString& status);
    // Runs one export against the scratch database, with the options table stood in for by
    // m_storedLastExport and the two lists below.
    ExportRun::Outcome run(const RunDates& dates);

    // Kit folder taken from ORV_TEST_KIT_DIR; runKitSql needs it for every admin statement.
    QString m_kitDir;
    // Held in an optional so that it is built only after the environment checks in initTestCase
    // have passed.
    std::optional<ScratchDatabase> m_scratch;
    // The login and the query are built after the scratch database exists and are released before
    // it in cleanupTestCase.
    std::unique_ptr<orv::testsupport::ProgramLogin> m_login;
    std::unique_ptr<orv::db::Query> m_query;
    // A fresh folder for each test, made in init and dropped in cleanup. setup.ini and the export
    // files land here, so nothing carries over from one test to the next.
    std::optional<ProgramFolder> m_dir;
    // Each (name, value) the run asked to store, in order. It stays empty when the run stops
    // before its final step.
    QList<QPair<QString, double>> m_dateOptions; // stored
    // Each option name the run read, in order; lastExportDateReadAtTheOverlapCheck counts these.
    QStringList m_dateReads;
    // The last export date as the run currently sees it. run seeds it from RunDates and the store
    // callback updates it.
    double m_storedLastExport = 0;
    // The default locale from before the test; init saves it before forcing en_US, and cleanup
    // puts it back.
    QLocale m_savedLocale;
};

bool TestExportRun::admin(const QString& sql)
{
    return runKitSql(m_kitDir, sql);
}

void TestExportRun::initTestCase()
{
    // A locale problem on the workstation fails the whole case instead of skipping it, so a
    // misconfigured machine is not mistaken for a missing server.
    const QString problem = orv::testsupport::workstationLocaleProblem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    if (qEnvironmentVariableIsEmpty("ORV_TEST_DB_PORT"))
        ORV_SKIP("ORV_TEST_DB_PORT is not set: these tests need a POS data server from the kit (scripts/test)");
    m_kitDir = qEnvironmentVariable("ORV_TEST_KIT_DIR");
    if (m_kitDir.isEmpty())
        ORV_SKIP("ORV_TEST_KIT_DIR is not set: the crafted data needs the kit's administrator access");

    // If the scratch database cannot be created, initTestCase fails, and QTest then runs none of
    // the test functions.
    QVERIFY(m_scratch.emplace(m_kitDir, Scratch).create());

    m_login = std::make_unique<ProgramLogin>(ProgramLogin::testKitHost(), ProgramLogin::testKitPort(), Scratch, 60);
    m_query = std::make_unique<orv::db::Query>();
}

// Releases in the reverse order of creation: the query goes first, then the login, then the
// scratch database.
void TestExportRun::cleanupTestCase()
{
    m_query.reset();
    m_login.reset();
    m_scratch.reset();
}

void TestExportRun::init()
{
    // setup.ini lives beside the executable: here, in the test's folder.
    m_dir.emplace();
    // The folder must exist before anything writes setup.ini or an export file into it.
    QVERIFY(m_dir->isValid());
    m_dateOptions.clear();
    m_dateReads.clear();
    // Saved before setDefault below changes it, so that cleanup restores the locale the test
    // started with.
    m_savedLocale = QLocale();
    // A fixed locale makes number and date text the same on every machine; craftedData overrides
    // it per row.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A failed delete here fails the test before it runs.
    clearData();
}

void TestExportRun::cleanup()
{
    QLocale::setDefault(m_savedLocale);
    m_dir.reset();
}

void TestExportRun::clearData()
{
    // Items are deleted first, then the orders and products they refer to.
    QVERIFY(
        admin(QStringLiteral("USE \"%1\"; DELETE FROM \"OrderItems\"; DELETE FROM \"Order\"; DELETE FROM \"Product\";")
                  .arg(Scratch)));
}

// The options table of the run: the last export date as stored, and the
// dates the run stores.
ExportRun::Outcome TestExportRun::run(const RunDates& dates)
{
    // Seeds the stored last export date before the run can read it.
    m_storedLastExport = dates.storedLastExport;
    ExportRun exportRun(
        *m_query,
        [this](const QString& name) {
            m_dateReads.append(name);
            // Only the last export date has a stored value; any other option name reads as 0.
            return name == QStringLiteral("Last Ferromont Export Date") ? m_storedLastExport : 0.0;
        },
        [this](const QString& name, double value) {
            m_dateOptions.append({name, value});
            if (name == QStringLiteral("Last Ferromont Export Date"))
                m_storedLastExport = value;
        });
    // The run gets the stored last export date only through the read callback above, not in this
    // argument.
    return exportRun.run({dates.startDate, dates.endDate, dates.currentBusinessDay});
}

void TestExportRun::startAfterEnd()
{
    // The 11th is after the 10th, and the business day (the 20th) would pass on its own, so only
    // the start-before-end check can refuse this run.
    const auto outcome = run({day(2005, 12, 11), day(2005, 12, 10), day(2005, 12, 20), 0});
    QCOMPARE(outcome, ExportRun::Outcome::RangeRefused);
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageBoxes::Kind::Information);
    QCOMPARE(shown[0].title, QStringLiteral("Information"));
    QCOMPARE(shown[0].text, QStringLiteral("The Export Start Date must be before the Export End Date"));
    // A refused range never opens the query, shows no save dialog and stores no date.
    QVERIFY(!m_query->isOpen());
    QVERIFY(FileDialogs::takeRequests().isEmpty());
    QVERIFY(m_dateOptions.isEmpty());
}

void TestExportRun::endDateAgainstBusinessDay_data()
{
    QTest::addColumn<double>("endDate");
    QTest::addColumn<double>("businessDay");
    QTest::addColumn<bool>("refused");

    // Refused whenever the end is not before the business day. For example, end the 20th against a
    // business day of the 20th is refused, while end the 19th passes.
    QTest::newRow("end on the business day") << day(2005, 12, 20) << day(2005, 12, 20) << true;
    QTest::newRow("end after the business day") << day(2005, 12, 21) << day(2005, 12, 20) << true;
    QTest::newRow("end the day before") << day(2005, 12, 19) << day(2005, 12, 20) << false;
    // A stored business day with a time of day lies after its own date.
    QTest::newRow("end on its date, day has a time") << day(2005, 12, 20) << day(2005, 12, 20) + 0.25 << false;
    // With a business day of 0, any real end date such as the 19th is not before it, so the range
    // is refused.
    QTest::newRow("no business day") << day(2005, 12, 19) << 0.0 << true;
}

void TestExportRun::endDateAgainstBusinessDay()
{
    QFETCH(double, endDate);
    QFETCH(double, businessDay);
    QFETCH(bool, refused);
    FileDialogs::setNextFileName(QString()); // cancel the save dialog when the run gets there
    const auto outcome = run({day(2005, 12, 1), endDate, businessDay, 0});
    const auto shown = MessageBoxes::takeShown();
    if (refused) {
        QCOMPARE(outcome, ExportRun::Outcome::RangeRefused);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text,
                 QStringLiteral("The Export End Date cannot be the Current Business Day or any date in the future."));
        QVERIFY(FileDialogs::takeRequests().isEmpty());
    } else {
        // A range that passes goes on past the overlap check (no last export is stored) to the
        // save dialog, where the cancel set above stops it.
        QCOMPARE(outcome, ExportRun::Outcome::Cancelled);
        QVERIFY(shown.isEmpty());
        QCOMPARE(FileDialogs::takeRequests().size(), 1);
    }
}

void TestExportRun::noLastExportNoWarning()
{
    bool modalShown = false;
    // Watches for any modal window and closes it, so that an unexpected dialog is recorded instead
    // of blocking the test.
    const ModalStep watch([&](QWidget* w) {
        modalShown = true;
        w->close();
    });
    FileDialogs::setNextFileName(QString());
    // A start date of 0 counts as before the end, and with no stored last export no overlap
    // warning appears; the run reaches the save dialog and is cancelled there.
    QCOMPARE(run({0, day(2005, 12, 19), day(2005, 12, 20), 0}), ExportRun::Outcome::Cancelled);
    QVERIFY(!modalShown);
    QCOMPARE(FileDialogs::takeRequests().size(), 1);
}

void TestExportRun::startOnLastExportWarns_data()
{
    QTest::addColumn<double>("startDate");
    QTest::addColumn<bool>("warned");
    // The stored last export in the test is the 10th. Starting on it or before it overlaps the
    // last export and warns; starting on the 11th does not.
    QTest::newRow("start on the last export") << day(2005, 12, 10) << true;
    QTest::newRow("start before it") << day(2005, 12, 1) << true;
    QTest::newRow("start the day after (the default)") << day(2005, 12, 11) << false;
}

void TestExportRun::startOnLastExportWarns()
{
    QFETCH(double, startDate);
    QFETCH(bool, warned);
    // An open order in the range: the run counts it even after "Cancel
    // Export", but shows no open-orders dialog then.
    insertOrder(7, QStringLiteral("2005-12-12"), QStringLiteral("Open"));
    int warnings = 0;
    int openOrderDialogs = 0;
    // Answers by window type: Cancel on the overlap warning, OK on the open-orders dialog, and
    // close anything else so that it cannot hang the run.
    const ModalStep answer([&](QWidget* w) {
        if (auto* warning = dynamic_cast<TformExportWarning*>(w)) {
            ++warnings;
            QTest::mouseClick(warning->ui().btnCancel, Qt::LeftButton);
        } else if (auto* openOrders = dynamic_cast<TformOpenOrders*>(w)) {
            ++openOrderDialogs;
            QTest::mouseClick(openOrders->ui().btnOK, Qt::LeftButton);
        } else {
            w->close();
        }
    });
    // The range (startDate to the 19th) holds the open order of the 12th in every row.
    const auto outcome = run({startDate, day(2005, 12, 19), day(2005, 12, 20), day(2005, 12, 10)});
    QCOMPARE(outcome, warned ? ExportRun::Outcome::OverlapRefused : ExportRun::Outcome::OpenOrders);
    if (warned) {
        QCOMPARE(warnings, 1);
        QCOMPARE(openOrderDialogs, 0);
        // After Cancel Export the query still holds the open-orders SQL for the chosen range,
        // opened with its one row.
        QCOMPARE(m_query->sql(), openOrdersSql(orv::platform::dateOf(startDate), QDate(2005, 12, 19)));
        QVERIFY(m_query->isOpen());
        QCOMPARE(m_query->recordCount(), 1);
    } else {
        // No warning; the open order brings up the open-orders dialog.
        QCOMPARE(warnings, 0);
        QCOMPARE(openOrderDialogs, 1);
    }
    // Neither path reaches the save dialog or stores a date.
    QVERIFY(FileDialogs::takeRequests().isEmpty());
    QVERIFY(m_dateOptions.isEmpty());
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

// Adds one order row. The date and status are pasted between single quotes as given, so callers
// pass plain ISO dates and status words.
void TestExportRun::insertOrder(int number, const QString& businessDay, const QString& status)
{
    QVERIFY(admin(QStringLiteral("USE \"%1\"; INSERT INTO \"Order\" (\"Number\", \"Business Day\", \"Status\") "
                                 "VALUES (%2, '%3', '%4');")
                      .arg(Scratch)
                      .arg(number)
                      .arg(businessDay, status)));
}

void TestExportRun::continueGoesOn()
{
    int warnings = 0;
    // The overlap warning is the only modal window expected here; Continue lets the run go on.
    const ModalStep answer([&](QWidget* w) {
        auto* warning = dynamic_cast<TformExportWarning*>(w);
        QVERIFY(warning);
        ++warnings;
        QTest::mouseClick(warning->ui().btnContinue, Qt::LeftButton);
    });
    const QString target = m_dir->filePath(QStringLiteral("again.txt"));
    FileDialogs::setNextFileName(target);
    // Start and stored last export are both the 10th, so the warning appears. After Continue the
    // run writes the chosen file and stores one date.
    QCOMPARE(run({day(2005, 12, 10), day(2005, 12, 19), day(2005, 12, 20), day(2005, 12, 10)}),
             ExportRun::Outcome::Completed);
    QCOMPARE(warnings, 1);
    QCOMPARE(FileDialogs::takeRequests().size(), 1);
    QVERIFY(QFile::exists(target));
    QCOMPARE(m_dateOptions.size(), 1);
}

void TestExportRun::openOrdersStopTheRun()
{
    // Three open orders fall on the 10th. They are inserted out of number order to show that the
    // report sorts them.
    insertOrder(105, QStringLiteral("2005-12-10"), QStringLiteral("Open"));
    insertOrder(7, QStringLiteral("2005-12-10"), QStringLiteral("Open"));
    insertOrder(12, QStringLiteral("2005-12-10"), QStringLiteral("Open"));
    // The closed order, the order before the range and the order after it must all be left out;
    // the range is the 10th to the 11th.
    insertOrder(8, QStringLiteral("2005-12-10"), QStringLiteral("Closed"));
    insertOrder(9, QStringLiteral("2005-12-09"), QStringLiteral("Open"));  // before the range
    insertOrder(10, QStringLiteral("2005-12-12"), QStringLiteral("Open")); // after it

    QStringList reportShown;
    int dialogs = 0;
    const ModalStep step([&](QWidget* w) {
        auto* dialog = dynamic_cast<TformOpenOrders*>(w);
        QVERIFY(dialog);
        ++dialogs;
        // Twice: each press rebuilds the report from the first row.
        for (int press = 0; press < 2; ++press) {
            // The viewer opens as its own modal window during each Print press; this inner step
            // reads its text and closes it.
            const ModalStep viewerStep([&](QWidget* v) {
                auto* viewer = dynamic_cast<TformViewer*>(v);
                QVERIFY(viewer);
                reportShown = viewer->ui().wwDBRichEdit1->toPlainText().split(QLatin1Char('\n'));
                QTest::mouseClick(viewer->ui().btnClose, Qt::LeftButton);
            });
            QTest::mouseClick(dialog->ui().btnPrint, Qt::LeftButton);
        }
        QTest::mouseClick(dialog->ui().btnOK, Qt::LeftButton);
    });
    const auto outcome = run({day(2005, 12, 10), day(2005, 12, 11), day(2005, 12, 20), 0});
    QCOMPARE(outcome, ExportRun::Outcome::OpenOrders);
    QCOMPARE(dialogs, 1);
    // The heading, a rule of 47 dashes, then the three open orders in the range. They are sorted
    // as numbers (7, 12, 105), not as text, which would put 105 before 12.
    QCOMPARE(reportShown,
             (QStringList{"Order Date                  Order Number", QString(47, '-'), "12-10-2005                  7",
                          "12-10-2005                  12", "12-10-2005                  105"}));
    QVERIFY(FileDialogs::takeRequests().isEmpty());
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    QVERIFY(m_dateOptions.isEmpty());
}

void TestExportRun::reportOfNoRows()
{
    // The orders were closed after they were counted: the dialog's own query
    // finds none, and the report is only its heading.
    const QStringList sql = openOrdersSql(QDate(2005, 12, 10), QDate(2005, 12, 10));
    // Built straight from the SQL for the 10th, a day with no orders because init cleared the
    // tables.
    TformOpenOrders dialog(sql);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Opening the dialog on an empty result shows no message box.
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    QCOMPARE(dialog.query().sql(), sql);
    // With no rows the report is just the heading and the dashed rule.
    QCOMPARE(dialog.buildReport(), (QStringList{"Order Date                  Order Number", QString(47, '-')}));
    QStringList shownLines;
    const ModalStep viewerStep([&](QWidget* v) {
        auto* viewer = dynamic_cast<TformViewer*>(v);
        QVERIFY(viewer);
        // The viewer holds exactly those two lines, with no trailing empty line.
        QCOMPARE(viewer->lineCount(), 2);
        shownLines = viewer->ui().wwDBRichEdit1->toPlainText().split(QLatin1Char('\n'));
        QTest::mouseClick(viewer->ui().btnClose, Qt::LeftButton);
    });
    QTest::mouseClick(dialog.ui().btnPrint, Qt::LeftButton);
    QCOMPARE(shownLines.size(), 2);
    dialog.close();
}

void TestExportRun::saveCancelledWritesNothing()
{
    FileDialogs::setNextFileName(QString());
    QCOMPARE(run({day(2005, 12, 1), day(2005, 12, 19), day(2005, 12, 20), 0}), ExportRun::Outcome::Cancelled);
    // Hidden files are listed too, so this shows that a cancelled save leaves no setup.ini, no
    // export file and no temporary file.
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(m_dateOptions.isEmpty());
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestExportRun::saveDialogStart_data()
{
    // Text of setup.ini written before the run; the expected folder and file name are those handed
    // to the save dialog.
    QTest::addColumn<QString>("setupIni"); // empty: no file
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");

    // Without the file, or without the key, the dialog starts in Orvanta under the home folder
    // with the name ORVANTA.TXT.
    QTest::newRow("no setup.ini") << "" << QDir::homePath() + "/Orvanta"
                                  << "ORVANTA.TXT";
    QTest::newRow("no key") << "[Setup]\r\nOther=1\r\n"
                            << QDir::homePath() + "/Orvanta"
                            << "ORVANTA.TXT";
    // A stored path is split into folder and name, and the space in the name is kept.
    QTest::newRow("stored path") << "[Setup]\r\nExport Filename=/srv/exports/week 49.txt\r\n"
                                 << "/srv/exports"
                                 << "week 49.txt";
    // The section and key are found in lower case as well. A key that is present but empty gives
    // an empty folder and name, not the defaults.
    QTest::newRow("stored empty value") << "[setup]\r\nexport filename=\r\n"
                                        << ""
                                        << "";
    QTest::newRow("name without folder") << "[Setup]\r\nExport Filename=out.txt\r\n"
                                         << ""
                                         << "out.txt";
    // A file at the root gives "/" as its folder.
    QTest::newRow("file in the root") << "[Setup]\r\nExport Filename=/out.txt\r\n"
                                      << "/"
                                      << "out.txt";
}

void TestExportRun::saveDialogStart()
{
    QFETCH(QString, setupIni);
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    if (!setupIni.isEmpty()) {
        // The QFile is closed when the block ends, so the bytes are on disk before the run reads
        // setup.ini.
        QFile ini(m_dir->filePath(QStringLiteral("setup.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(setupIni.toLatin1());
    }
    FileDialogs::setNextFileName(QString());
    QCOMPARE(run({day(2005, 12, 1), day(2005, 12, 19), day(2005, 12, 20), 0}), ExportRun::Outcome::Cancelled);
    const auto requests = FileDialogs::takeRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].folder, folder);
    QCOMPARE(requests[0].fileName, fileName);
    // The dialog always asks for a txt suffix and shows only *.txt files.
    QCOMPARE(requests[0].defaultSuffix, QStringLiteral("txt"));
    QCOMPARE(requests[0].filter, QStringLiteral("*.txt"));
    // Cancelling left setup.ini as it was.
    QCOMPARE(QFile::exists(m_dir->filePath(QStringLiteral("setup.ini"))), !setupIni.isEmpty());
    if (!setupIni.isEmpty())
        QCOMPARE(QString::fromLatin1(fileBytes(m_dir->filePath(QStringLiteral("setup.ini")))), setupIni);
}

void TestExportRun::emptyResult()
{
    const QString target = m_dir->filePath(QStringLiteral("ORVANTA.TXT"));
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // An old file with content shows below that the run replaces the file instead of appending to
    // it.
    old.write("last week's export\r\n");
    old.close();
    FileDialogs::setNextFileName(target);
    // The tables are empty, so the run completes with no rows to write.
    QCOMPARE(run({day(2005, 12, 1), day(2005, 12, 19), day(2005, 12, 20), 0}), ExportRun::Outcome::Completed);
    // Size 0: the old content is gone even though no line was written.
    QCOMPARE(QFileInfo(target).size(), 0);
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageBoxes::Kind::Information);
    QCOMPARE(shown[0].text,
             QStringLiteral("Ferromont order export is complete!\n\nPLU Codes Exported: 0\nOrder Items Exported: 0"));
    QCOMPARE(m_dateOptions.size(), 1);
    QCOMPARE(m_dateOptions[0].first, QStringLiteral("Last Ferromont Export Date"));
    // The stored date is the end of the range (the 19th), which is where the next export starts
    // from.
    QCOMPARE(m_dateOptions[0].second, day(2005, 12, 19));
}

void TestExportRun::craftedData_data()
{
    // Each row supplies the columns "locale" and "decimal", which craftedData fetches.
    orv::testdata::addDecimalSymbolRows();
}

void TestExportRun::craftedData()
{
    QFETCH(QLocale, locale);
    QFETCH(char, decimal);
    // Loads the shared crafted rows into the scratch database on top of the tables that init
    // emptied.
    QVERIFY(admin(QStringLiteral("USE \"%1\";\n").arg(Scratch) + orv::testdata::craftedDataSql()));

    // Set after init's en_US default, so the run formats numbers under this row's locale.
    QLocale::setDefault(locale);
    const QString target = m_dir->filePath(QStringLiteral("export.txt"));
    FileDialogs::setNextFileName(target);
    // The stored last export is the 4th and the range starts on the 5th, so no overlap warning
    // comes up.
    QCOMPARE(run({day(2005, 12, 5), day(2005, 12, 7), day(2005, 12, 20), day(2005, 12, 4)}),
             ExportRun::Outcome::Completed);
    QCOMPARE(fileBytes(target), orv::testdata::craftedFile(decimal));
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("Ferromont order export is complete!\n\nPLU Codes Exported: %1\nOrder "
                                           "Items Exported: %2")
                                .arg(orv::testdata::craftedCodes())
                                .arg(orv::testdata::craftedItems()));
    // A completed run remembers the chosen path under Setup / Export Filename.
    QCOMPARE(orv::platform::IniFile(m_dir->filePath(QStringLiteral("setup.ini")))
                 .readString(QStringLiteral("Setup"), QStringLiteral("Export Filename"), QString()),
             target);
    QCOMPARE(m_dateOptions.size(), 1);
    QCOMPARE(m_dateOptions[0].second, day(2005, 12, 7));
    // Nothing left beside the file but setup.ini.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"export.txt", "setup.ini"}));
}

void TestExportRun::rangeCoversStartDateNotTheDayBefore()
{
    // Orders on the 9th to the 12th each hold one item of product A, with quantity and amount of
    // 1, 10, 100 and 1000.
    QVERIFY(admin(QStringLiteral(R"SQL(USE "%1";
INSERT INTO "Product" ("Code", "PLU Code") VALUES (1, 'A');
INSERT INTO "Order" ("Number", "Business Day", "Status") VALUES (1, '2005-12-09', 'Closed'), (2, '2005-12-10', 'Closed'),
    (3, '2005-12-11', 'Closed'), (4, '2005-12-12', 'Closed');
INSERT INTO "OrderItems" ("Order Number", "Product", "Quantity", "Amount") VALUES (1, 1, 1, 1), (2, 1, 10, 10),
    (3, 1, 100, 100), (4, 1, 1000, 1000);
)SQL")
                      .arg(Scratch)));
    // The last export ended on the 9th; the default range starts on the 10th.
    const QString target = m_dir->filePath(QStringLiteral("out.txt"));
    FileDialogs::setNextFileName(target);
    QCOMPARE(run({day(2005, 12, 10), day(2005, 12, 11), day(2005, 12, 20), day(2005, 12, 9)}),
             ExportRun::Outcome::Completed);
    // Only the 10th and 11th count, so 10 + 100 gives 110 for both quantity and amount; the 1 from
    // the 9th and the 1000 from the 12th are left out.
    QCOMPARE(fileBytes(target), QByteArray("A,110.00,110\r\n"));
}

void TestExportRun::setupIniUnwritable()
{
    // A folder where setup.ini should be: the file cannot be written.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("setup.ini")));
    const QString target = m_dir->filePath(QStringLiteral("out.txt"));
    FileDialogs::setNextFileName(target);
    // The run throws instead of returning an outcome; reaching QFAIL means that it did not throw.
    try {
        run({day(2005, 12, 1), day(2005, 12, 19), day(2005, 12, 20), 0});
        QFAIL("the run should have failed");
    } catch (const OrvError& e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Unable to write to %1").arg(m_dir->filePath(QStringLiteral("setup.ini"))));
    }
    // No export file exists afterwards, and nothing is stored or shown, so setup.ini is written
    // before the export file.
    QVERIFY(!QFile::exists(target));
    QVERIFY(m_dateOptions.isEmpty());
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestExportRun::exportFileUnwritable()
{
    // The folder does not exist, so the export file cannot be created.
    const QString target = m_dir->filePath(QStringLiteral("missing folder/out.txt"));
    FileDialogs::setNextFileName(target);
    try {
        run({day(2005, 12, 1), day(2005, 12, 19), day(2005, 12, 20), 0});
        QFAIL("the run should have failed");
    } catch (const OrvError& e) {
        // Only the path is checked; the rest of the message is not tied down.
        QVERIFY2(e.message().contains(target), qPrintable(e.message()));
    }
    QVERIFY(m_dateOptions.isEmpty());
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    // The choice is remembered all the same.
    QCOMPARE(orv::platform::IniFile(m_dir->filePath(QStringLiteral("setup.ini")))
                 .readString(QStringLiteral("Setup"), QStringLiteral("Export Filename"), QString()),
             target);
}

void TestExportRun::lastExportDateReadAtTheOverlapCheck_data()
{
    QTest::addColumn<double>("startDate");
    QTest::addColumn<double>("endDate");
    QTest::addColumn<int>("reads");
    // The range checks come first; a refused range reads nothing.
    QTest::newRow("start after end") << day(2005, 12, 11) << day(2005, 12, 10) << 0;
    QTest::newRow("end on the business day") << day(2005, 12, 11) << day(2005, 12, 20) << 0;
    QTest::newRow("range passes") << day(2005, 12, 11) << day(2005, 12, 19) << 1;
}

void TestExportRun::lastExportDateReadAtTheOverlapCheck()
{
    QFETCH(double, startDate);
    QFETCH(double, endDate);
    QFETCH(int, reads);
    FileDialogs::setNextFileName(QString());
    // The outcome is ignored: only the reads count, and the save dialog is cancelled if the run
    // gets there.
    run({startDate, endDate, day(2005, 12, 20), day(2005, 12, 10)});
    // A list holding the option name `reads` times, so exactly 0 or 1 reads are allowed.
    QCOMPARE(m_dateReads, QStringList(reads, QStringLiteral("Last Ferromont Export Date")));
}

void TestExportRun::unwritableCodes_data()
{
    QTest::addColumn<QStringList>("codes");
    // Each case carries a row name and a list of PLU codes that cannot be written to the export
    // file.
    for (const auto& c : orv::testdata::unwritableCodeCases())
        QTest::newRow(c.name) << c.codes;
}

void TestExportRun::unwritableCodes()
{
    QFETCH(QStringList, codes);
    // The given codes are loaded together with the ordinary rows.
    QVERIFY(admin(QStringLiteral("USE \"%1\";\n").arg(Scratch) +
                  orv::testdata::craftedRowsSql(orv::testdata::rowsWithCodes(codes), 100)));
    const QString target = m_dir->filePath(QStringLiteral("export.txt"));
    FileDialogs::setNextFileName(target);
    QCOMPARE(run({day(2005, 12, 5), day(2005, 12, 7), day(2005, 12, 20), 0}), ExportRun::Outcome::Completed);

    // The ordinary lines, exactly as without the other codes: three fields
    // each, no code twice.
    QCOMPARE(fileBytes(target), orv::testdata::ordinaryCodeFile());
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    // The counts take in only the three ordinary codes; the unwritable ones are not counted.
    QCOMPARE(shown[0].text,
             QStringLiteral("Ferromont order export is complete!\n\nPLU Codes Exported: 3\nOrder Items Exported: 3"));
    // "Show Details..." names each code as the server holds it, escaped.
    const QStringList details = shown[0].details.split('\n');
    // Each code adds 2 items and 3.75 to the summary line. For example, two codes give 4 items and
    // an amount of 7.50.
    QVERIFY2(details.contains(QStringLiteral("Items whose PLU code cannot be written to the file (a comma, a control "
                                             "character or a character outside its code page): %1, amount %2")
                                  .arg(2 * codes.size())
                                  .arg(QString::number(3.75 * codes.size(), 'f', 2))),
             qPrintable(shown[0].details));
    // Each code is listed in its printable form, so the details can be read even when the code
    // holds control characters.
    for (const QString& code : codes)
        QVERIFY2(details.contains(
                     QStringLiteral("  PLU code \"%1\": 2 items, amount 3.75").arg(orv::platform::printable(code))),
                 qPrintable(shown[0].details));
    // Apart from the line breaks, no control character reaches the details text.
    for (const QChar c : shown[0].details)
        QVERIFY2(c == '\n' || !orv::platform::isControlCharacter(c.unicode()), qPrintable(shown[0].details));
    QCOMPARE(m_dateOptions.size(), 1);
}

void TestExportRun::unreadableValueNamesCodeAndOrder_data()
{
    // The column is made DOUBLE so that it can hold a value the export cannot read; it is restored
    // from "definition" after the test.
    QTest::addColumn<QString>("column");     // made DOUBLE for the test
    QTest::addColumn<QString>("definition"); // as the kit declares it
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("quantity")
        << "Quantity"
        << "INT NOT NULL DEFAULT 1"
        << "1e30"
        << "PLU code \"Q1\", order 4242: '1e30' is not a valid integer value (field \"Quantity\")";
    // 3000000000 is above the largest 32-bit signed int (2147483647), so it cannot be read as an
    // integer.
    QTest::newRow("portion size") << "Portion Size"
                                  << "INT NOT NULL DEFAULT 0"
                                  << "3000000000"
                                  << "PLU code \"Q1\", order 4242: '3000000000' is not a valid integer value (field "
                                     "\"Portion Size\")";
    // 1e30 is outside the currency range as well as the integer range.
    QTest::newRow("amount") << "Amount"
                            << "DECIMAL(19,4) NOT NULL DEFAULT 0"
                            << "1e30"
                            << "PLU code \"Q1\", order 4242: '1e30' is outside the range of a currency value (field "
                               "\"Amount\")";
}

void TestExportRun::unreadableValueNamesCodeAndOrder()
{
    QFETCH(QString, column);
    QFETCH(QString, definition);
    QFETCH(QString, value);
    QFETCH(QString, message);
    // An ordinary code before it, and rows of the same code in other orders.
    QVERIFY(admin(QStringLiteral(R"SQL(USE "%1";
ALTER TABLE "OrderItems" MODIFY "%2" DOUBLE NOT NULL DEFAULT 0;
INSERT INTO "Product" ("Code", "PLU Code") VALUES (1, 'A1'), (2, 'Q1');
INSERT INTO "Order" ("Number", "Business Day", "Status") VALUES (4240, '2005-12-06', 'Closed'),
    (4241, '2005-12-06', 'Closed'), (4242, '2005-12-06', 'Closed'), (4243, '2005-12-06', 'Closed');
INSERT INTO "OrderItems" ("Order Number", "Product", "Portion Size", "Multiple Portion", "Quantity", "Amount")
    VALUES (4240, 1, 0, 1, 1, 1), (4241, 2, 0, 1, 1, 1), (4242, 2, 0, 1, 1, 1), (4243, 2, 0, 1, 1, 1);
UPDATE "OrderItems" SET "%2" = %3 WHERE "Order Number" = 4242;
)SQL")
                      .arg(Scratch, column, value)));
    const QString target = m_dir->filePath(QStringLiteral("out.txt"));
    FileDialogs::setNextFileName(target);
    QString error;
    // If the run does not throw, error stays empty and the comparison below fails.
    try {
        run({day(2005, 12, 5), day(2005, 12, 7), day(2005, 12, 20), 0});
    } catch (const OrvError& e) {
        error = e.message();
    }
    // Clearing the data and restoring the column come before any check, because a failed QCOMPARE
    // returns at once and would leave the altered column for later tests.
    clearData();
    const bool restored = admin(
        QStringLiteral("USE \"%1\"; ALTER TABLE \"OrderItems\" MODIFY \"%2\" %3;").arg(Scratch, column, definition));
    QCOMPARE(error, message);
    QVERIFY(restored);
    // The run stops without leaving an export file and without storing a date.
    QVERIFY(!QFile::exists(target));
    QVERIFY(m_dateOptions.isEmpty());
}

int main(int argc, char** argv)
{
    // The application object must exist before any widget is made or any test runs.
    orv::platform::OrvApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Ferromont Data Export Utility"));
    TestExportRun test;
    // The value from qExec goes through orvtest::exitCode, whose result is the exit status of the
    // program.
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_exportrun.moc"
