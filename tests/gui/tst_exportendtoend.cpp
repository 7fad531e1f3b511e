// From the main window's start-up to the export file on disk and the new
// last export date on the server: a kit instance of the test's own holds
// the crafted rows in "ORV Data", the server is named in ORVDS.ini, and
// "Export Order Data" is clicked with the default range.
#include "app/Main.h"
#include "data/dcApplicationService.h"
#include "data/dmORVMain.h"
#include "platform/DateTimeValue.h"
#include "platform/IniFile.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "tests/common/CraftedExportRows.h"
#include "tests/common/KitInstance.h"
#include "tests/common/ModalStep.h"
#include "tests/common/ProgramFolder.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestMain.h"
#include "tests/common/WorkstationLocale.h"
#include "ui_Main.h"

#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using orv::platform::dateValue;
using orv::platform::FileDialogs;
using orv::platform::MessageBoxes;
using orv::platform::TestOverride;
using orv::testsupport::ModalStep;
using orv::testsupport::ProgramFolder;

namespace {

// The main window started and on the screen.
bool startShown(TformMain& window)
{
    window.FormCreate();
    if (window.terminateRequested())
        return false;
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// Answers the dialog of an export: the warning's Cancel, any other closed;
// the warnings are counted.
void cancelCountingWarnings(QWidget* w, int& warnings)
{
    if (w->windowTitle() == QStringLiteral("Warning!"))
        ++warnings;
    if (auto* cancel = w->findChild<QPushButton*>(QStringLiteral("btnCancel")))
        QTest::mouseClick(cancel, Qt::LeftButton);
    else
        w->close();
}

} // namespace

class TestExportEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void exportFromStartUp();
    void secondExportOfTheSameRangeWarns();
    void exportElsewhereMeanwhileWarns();
    void failedExportIsShownByTheButtonHandler();
    void openOrdersCountedForThePickerRange();

private:
    bool resetSite();
    QString storedLastExport();

    std::unique_ptr<KitInstance> m_kit;
    std::optional<ProgramFolder> m_exeDir;
    char m_decimal = '.';
    const TestOverride<QStringList> m_arguments{argumentsForTests(), {"ferromont-export"}};
};

void TestExportEndToEnd::initTestCase()
{
    const QString problem = orv::testsupport::workstationLocaleProblem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    if (qEnvironmentVariableIsEmpty("ORV_NETNS") || qEnvironmentVariableIsEmpty("ORV_TEST_DB_PORT"))
        ORV_SKIP("needs scripts/test (a private network namespace with the POS server kit)");
    m_kit = std::make_unique<KitInstance>(QStringLiteral("127.0.0.5"), 22007);
    QVERIFY2(m_kit->started(), qPrintable(m_kit->output()));
    // English (United States), or in the German run the workstation's own
    // settings as the environment gives them.
    m_decimal = orv::testsupport::useWorkstationLocale();
}

void TestExportEndToEnd::cleanupTestCase()
{
    delete DataModuleMain;
    DataModuleMain = nullptr;
    m_kit.reset();
}

void TestExportEndToEnd::init()
{
    m_exeDir.emplace();
}

void TestExportEndToEnd::cleanup()
{
    // Each test starts the program afresh, in a folder of its own, without
    // boxes or file names that a stopped run left behind.
    delete DataModuleMain;
    DataModuleMain = nullptr;
    m_exeDir.reset();
}

// The POS data of the site: the crafted rows, the business day open on
// 8 December 2005, the last export on the 4th; the server named in ORVDS.ini.
bool TestExportEndToEnd::resetSite()
{
    orv::platform::IniFile(m_exeDir->filePath(QStringLiteral("ORVDS.ini")))
        .writeString(QStringLiteral("Database"), QStringLiteral("ServerIP"), QStringLiteral("127.0.0.5"));
    return m_kit->execute(orv::testdata::craftedSiteSql());
}

// The last export date as the server holds it; none when it cannot be read.
QString TestExportEndToEnd::storedLastExport()
{
    QString stored;
    if (!m_kit->sql(QStringLiteral("SELECT \"Value\" FROM \"ORV Data\".\"ProgramOptions\" WHERE \"Property\" = "
                                   "'Last Ferromont Export Dat'"),
                    &stored))
        return QString();
    return stored;
}

void TestExportEndToEnd::exportFromStartUp()
{
    QVERIFY(resetSite());

    TformMain window;
    QVERIFY(startShown(window));
    QCOMPARE(window.ui().dtpStart->dateValue(), dateValue(QDate(2005, 12, 5)));
    QCOMPARE(window.ui().dtpEnd->dateValue(), dateValue(QDate(2005, 12, 7)));
    QCOMPARE(window.ui().labLastExportDate->text(), m_decimal == ',' ? "04.12.2005" : "12/4/2005");

    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("ORVANTA.TXT"));
    FileDialogs::setNextFileName(target);
    QTest::mouseClick(window.ui().btnExport, Qt::LeftButton);

    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("Ferromont order export is complete!\n\nPLU Codes Exported: %1\nOrder "
                                           "Items Exported: %2")
                                .arg(orv::testdata::craftedCodes())
                                .arg(orv::testdata::craftedItems()));
    const auto requests = FileDialogs::takeRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].fileName, QStringLiteral("ORVANTA.TXT"));
    const QByteArray bytes = fileBytes(target);
    QCOMPARE(bytes, orv::testdata::craftedFile(m_decimal));
    QVERIFY(bytes.startsWith(m_decimal == ',' ? "1001,2,50,7,5\r\n" : "1001,2.50,7.5\r\n"));
    QCOMPARE(orv::platform::IniFile(m_exeDir->filePath(QStringLiteral("setup.ini")))
                 .readString(QStringLiteral("Setup"), QStringLiteral("Export Filename"), QString()),
             target);
    // The new last export date, as the server holds it now.
    QCOMPARE(ApplicationServices()->GetDateOption(QStringLiteral("Last Ferromont Export Date")),
             dateValue(QDate(2005, 12, 7)));
    QVERIFY2(!storedLastExport().isEmpty(), "the option is on the server");
    window.close();
}

void TestExportEndToEnd::secondExportOfTheSameRangeWarns()
{
    QVERIFY(resetSite());
    TformMain window;
    QVERIFY(startShown(window));

    QTemporaryDir out;
    FileDialogs::setNextFileName(out.filePath(QStringLiteral("first.txt")));
    QTest::mouseClick(window.ui().btnExport, Qt::LeftButton);
    QCOMPARE(MessageBoxes::takeShown().size(), 1);
    QCOMPARE(FileDialogs::takeRequests().size(), 1);
    // The window shows the date just stored; the pickers keep the range.
    QCOMPARE(window.LastExportDate(), dateValue(QDate(2005, 12, 7)));
    QCOMPARE(window.ui().labLastExportDate->text(), m_decimal == ',' ? "07.12.2005" : "12/7/2005");
    QCOMPARE(window.ui().dtpStart->dateValue(), dateValue(QDate(2005, 12, 5)));
    QCOMPARE(window.ui().dtpEnd->dateValue(), dateValue(QDate(2005, 12, 7)));

    // The same range again: those days were exported, so the warning comes.
    int warnings = 0;
    const ModalStep answer([&](QWidget* w) { cancelCountingWarnings(w, warnings); });
    const QString second = out.filePath(QStringLiteral("second.txt"));
    FileDialogs::setNextFileName(second);
    QTest::mouseClick(window.ui().btnExport, Qt::LeftButton);
    QCOMPARE(warnings, 1);
    QVERIFY(FileDialogs::takeRequests().isEmpty());
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    QVERIFY(!QFile::exists(second));
    window.close();
}

void TestExportEndToEnd::exportElsewhereMeanwhileWarns()
{
    QVERIFY(resetSite());
    TformMain window;
    QVERIFY(startShown(window));
    QCOMPARE(window.ui().dtpStart->dateValue(), dateValue(QDate(2005, 12, 5)));

    // Another workstation (or a scheduled run) exports through the 6th while
    // this window is open.
    QVERIFY(m_kit->execute(QStringLiteral("UPDATE \"ORV Data\".\"ProgramOptions\" SET \"Value\" = '%1' "
                                          "WHERE \"Property\" = 'Last Ferromont Export Dat'")
                               .arg(dateValue(QDate(2005, 12, 6)))));

    int warnings = 0;
    const ModalStep answer([&](QWidget* w) { cancelCountingWarnings(w, warnings); });
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("again.txt"));
    FileDialogs::setNextFileName(target);
    QTest::mouseClick(window.ui().btnExport, Qt::LeftButton);
    QCOMPARE(warnings, 1);
    QVERIFY(FileDialogs::takeRequests().isEmpty());
    QVERIFY(!QFile::exists(target));
    QCOMPARE(storedLastExport(), QString::number(dateValue(QDate(2005, 12, 6))));
    window.close();
}

void TestExportEndToEnd::failedExportIsShownByTheButtonHandler()
{
    QVERIFY(resetSite());
    TformMain window;
    window.FormCreate();
    QVERIFY(!window.terminateRequested());

    // The file cannot be written. The button's signal alone runs the handler
    // (no event passes the application object), so only the handler itself
    // can put the failure into the error box.
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("missing folder/ORVANTA.TXT"));
    FileDialogs::setNextFileName(target);
    window.ui().btnExport->click();

    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageBoxes::Kind::Error);
    QVERIFY2(shown[0].text.contains(QStringLiteral("missing folder")), qPrintable(shown[0].text));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(storedLastExport(), QString::number(dateValue(QDate(2005, 12, 4))));
    QCOMPARE(window.LastExportDate(), dateValue(QDate(2005, 12, 4)));
}

void TestExportEndToEnd::openOrdersCountedForThePickerRange()
{
    QVERIFY(resetSite());
    QVERIFY(m_kit->execute(QStringLiteral(R"SQL(USE "ORV Data";
INSERT INTO "Order" ("Number", "Business Day", "Status") VALUES (9001, '2005-12-06', 'Open'), (9002, '2005-12-09', 'Open');
)SQL")));
    TformMain window;
    window.FormCreate();
    QVERIFY(!window.terminateRequested());
    QCOMPARE(window.CountOpenOrders(), 1);
    window.ui().dtpEnd->setDateValue(dateValue(QDate(2005, 12, 9)));
    QCOMPARE(window.CountOpenOrders(), 2);
    window.ui().dtpStart->setDateValue(dateValue(QDate(2005, 12, 7)));
    QCOMPARE(window.CountOpenOrders(), 1);
}

int main(int argc, char** argv)
{
    orv::platform::OrvApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Ferromont Data Export Utility"));
    TestExportEndToEnd test;
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_exportendtoend.moc"
