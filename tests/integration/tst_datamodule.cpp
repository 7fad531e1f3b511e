// The data module and the program options against a real server of the
// test's own (so it may change its options and tables freely).
#include "data/dcApplicationService.h"
#include "data/dmORVMain.h"
#include "discovery/ServerSelection.h"
#include "platform/AppPaths.h"
#include "platform/DateTimeValue.h"
#include "platform/IniFile.h"
#include "platform/OrvError.h"
#include "platform/widgets/MessageBoxes.h"
#include "tests/common/KitInstance.h"
#include "tests/common/TestMain.h"
#include "tests/common/WorkstationLocale.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using orv::platform::dateValue;
using orv::platform::TestOverride;

// Runs each test against a fresh global DataModuleMain made in init() and deleted in cleanup(),
// while one server kit, started in initTestCase(), serves the whole run. Tests change rows and
// columns on that server through m_kit->sql() behind the program's back, then check what the
// module reads or writes.
class TestDataModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void remoteDataName_data();
    void remoteDataName();
    void connectsAndOpensTables_data();
    void connectsAndOpensTables();
    void integerOption_data();
    void integerOption();
    void integerOptionRaisesOnText_data();
    void integerOptionRaisesOnText();
    void dateOption_data();
    void dateOption();
    void dateOptionUnderCommaLocale();
    void dateOptionOfTheWorkstation();
    void optionNamesMatchOnFirst25Characters();
    void setDateOptionAppendsThenEdits();
    void refusedDateWriteLeavesOptionsUsable_data();
    void refusedDateWriteLeavesOptionsUsable();
    void applicationServicesIsOneObject();
    void connectFailsOnAuditWithoutItemId();
    void connectKeepsTheReasonOfAFailure();
    // QtTest runs the slots in the order they are declared here, so this test runs last even
    // though its definition comes before connectKeepsTheReasonOfAFailure; it drops a database that
    // nothing recreates.
    void connectFailsWhenSampleDatabaseMissing();

private:
    // Replaces any row of the option with exactly one row; a null value is stored as SQL NULL.
    bool setOption(const QString& name, const QString& value);
    // Created in initTestCase() and released in cleanupTestCase(); its sql() runs statements on
    // the server outside the program's own session.
    std::unique_ptr<KitInstance> m_kit;
    QTemporaryDir m_exeDir;
    // m_exeDir is declared before this member, so it is already constructed when filePath() is
    // called here; the program's executable path then points into the folder where initTestCase()
    // writes ORVDS.ini.
    const TestOverride<QString> m_executable{orv::platform::executablePathForTests(),
                                             m_exeDir.filePath(QStringLiteral("ferromont-export"))};
    // Message boxes are recorded rather than shown; cleanup() requires each test to have taken
    // every recorded box.
    const TestOverride<bool> m_recordBoxes{orv::platform::MessageBoxes::recordingForTests(), true};
    // The default command line is the program name alone; tests that need other arguments override
    // it for their own scope.
    const TestOverride<QStringList> m_arguments{argumentsForTests(), {"ferromont-export"}};
};

void TestDataModule::initTestCase()
{
    const QString problem = orv::testsupport::workstationLocaleProblem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // Without the port variable the server kit is not available, so the whole class is skipped
    // rather than failed.
    if (qEnvironmentVariableIsEmpty("ORV_TEST_DB_PORT"))
        ORV_SKIP("needs scripts/test (a private network namespace with the POS server kit)");
    // The program's saved-address port is 22007; this server listens on an
    // address of its own on the loopback network.
    m_kit = std::make_unique<KitInstance>(QStringLiteral("127.0.0.2"), 22007);
    // On a failed start, the kit's output is printed as the failure message.
    QVERIFY2(m_kit->started(), qPrintable(m_kit->output()));
    // Puts the kit's address in the ini file the program reads for its server, so Connect()
    // reaches this kit; connectsAndOpensTables checks that ServerName() comes back as this
    // address.
    orv::platform::IniFile(m_exeDir.filePath("ORVDS.ini")).writeString("Database", "ServerIP", "127.0.0.2");
}

void TestDataModule::cleanupTestCase()
{
    m_kit.reset();
}

void TestDataModule::init()
{
    // A new module per test, so no connection, open table or cached option carries from one test
    // to the next.
    DataModuleMain = new TDataModuleMain();
}

void TestDataModule::cleanup()
{
    delete DataModuleMain;
    DataModuleMain = nullptr;
    // dateOptionUnderCommaLocale sets a German default; resetting to C keeps later rows, such as
    // "comma under a point locale", reading with a point decimal.
    QLocale::setDefault(QLocale::c());
    // Any message box a test did not take with takeShown() fails that test here.
    QVERIFY(orv::platform::MessageBoxes::takeShown().isEmpty());
}

bool TestDataModule::setOption(const QString& name, const QString& value)
{
    QString out;
    // The name and value are pasted into the SQL as they stand; for example setOption("Test Date",
    // "38000") deletes the 'Test Date' row and then inserts ('Test Date', '38000').
    const QString v = value.isNull() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(value);
    const bool ok = m_kit->sql(QStringLiteral("DELETE FROM \"ORV Data\".\"ProgramOptions\" WHERE \"Property\" = '%1';"
                                              "INSERT INTO \"ORV Data\".\"ProgramOptions\" (\"Property\", \"Value\") "
                                              "VALUES ('%1', %2)")
                                   .arg(name, v),
                               &out);
    // The server's output is logged to explain why the statement failed.
    if (!ok)
        qWarning() << out;
    return ok;
}

// The rows show that "SAMPLE" as the first argument, or "demo" as a later one, selects "ORV
// Sample" in any case. Words only containing these, such as "samples", and "install" alone keep
// "ORV Data".
void TestDataModule::remoteDataName_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::newRow("none") << QStringList{"prog"} << "ORV Data";
    QTest::newRow("SAMPLE") << QStringList{"prog", "SAMPLE"} << "ORV Sample";
    QTest::newRow("install DEMO") << QStringList{"prog", "install", "DEMO"} << "ORV Sample";
    QTest::newRow("anything demo") << QStringList{"prog", "x", "demo"} << "ORV Sample";
    QTest::newRow("install alone") << QStringList{"prog", "install"} << "ORV Data";
    QTest::newRow("samples") << QStringList{"prog", "samples"} << "ORV Data";
    QTest::newRow("empty first") << QStringList{"prog", ""} << "ORV Data";
}

void TestDataModule::remoteDataName()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QCOMPARE(GetRemoteDataName(arguments), name);
}

void TestDataModule::connectsAndOpensTables_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("alias");
    QTest::newRow("live") << QStringList{"prog"} << "ORV Data";
    QTest::newRow("sample") << QStringList{"prog", "Sample"} << "ORV Sample";
}

void TestDataModule::connectsAndOpensTables()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, alias);
    // The override lasts only until the end of this test, and Connect() reads it to choose the
    // data alias.
    const TestOverride commandLine(argumentsForTests(), arguments);
    QVERIFY(DataModuleMain->Connect());
    QCOMPARE(DataModuleMain->DataAlias(), alias);
    QCOMPARE(DataModuleMain->ServerName(), QStringLiteral("127.0.0.2"));
    QVERIFY(DataModuleMain->sesAppSession.active());
    QVERIFY(DataModuleMain->sesAppSession.keepConnections());
    QCOMPARE(DataModuleMain->DatabaseApp.remoteDatabase(), alias);
    QVERIFY(DataModuleMain->DatabaseApp.directory().isEmpty());
    QVERIFY(DataModuleMain->DatabaseSystem.connected());
    QVERIFY(DataModuleMain->tblProgramOptions.isOpen());
    QVERIFY(DataModuleMain->tblAudit.isOpen());
    // GetAppDatabase() must hand out the module's own DatabaseApp object, not a copy.
    QCOMPARE(GetAppDatabase(), &DataModuleMain->DatabaseApp);
}

void TestDataModule::integerOption_data()
{
    // Absent and empty both read as 0. Hex is accepted with either prefix, so "$1F" gives 31 and
    // "0x10" gives 16.
    QTest::addColumn<QString>("stored"); // null string: no such option
    QTest::addColumn<int>("value");
    QTest::newRow("absent") << QString() << 0;
    QTest::newRow("empty") << QString("") << 0;
    QTest::newRow("one") << QString("1") << 1;
    QTest::newRow("two") << QString("2") << 2;
    QTest::newRow("minus one") << QString("-1") << -1;
    // The same integer text as a text field reads (textToInt32).
    QTest::newRow("leading blanks") << QString("  7") << 7;
    QTest::newRow("dollar hex") << QString("$1F") << 31;
    QTest::newRow("0x hex") << QString("0x10") << 16;
}

void TestDataModule::integerOption()
{
    QFETCH(QString, stored);
    QFETCH(int, value);
    QVERIFY(DataModuleMain->Connect());
    // The row is removed first, so the "absent" row really finds none; setOption is called only
    // for rows with stored text.
    QVERIFY(m_kit->sql("DELETE FROM \"ORV Data\".\"ProgramOptions\" WHERE \"Property\" = 'Use Business Day'"));
    if (!stored.isNull())
        QVERIFY(setOption("Use Business Day", stored));
    // Written behind the program's back: every read refreshes first.
    QCOMPARE(DataModuleMain->GetIntegerOption("use business day"), value);
}

// Only leading spaces are tolerated. A tab, a trailing blank, a line end, a fraction or a word
// must all raise.
void TestDataModule::integerOptionRaisesOnText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("word") << QString("yes");
    QTest::newRow("fraction") << QString("1.5");
    QTest::newRow("line end after the digits") << QString("1\n");
    QTest::newRow("tab before the digits") << QString("\t1");
    QTest::newRow("trailing blank") << QString("1 ");
}

void TestDataModule::integerOptionRaisesOnText()
{
    QFETCH(QString, stored);
    QVERIFY(DataModuleMain->Connect());
    QVERIFY(setOption("Use Business Day", stored));
    try {
        DataModuleMain->GetIntegerOption("Use Business Day");
        QFAIL("a text that is no integer must raise");
    } catch (const orv::OrvError& e) {
        // The message quotes the stored text exactly, so "1.5" gives "'1.5' is not a valid integer
        // value".
        QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(stored));
    }
    // Leaves a readable integer in the option after each row.
    QVERIFY(setOption("Use Business Day", "1"));
}

// Values are days with fractions for the time of day, where 2 is 1 January 1900 and 2.5 is that
// day's noon. Unreadable text and dates before year 100 or after 9999 read as 0, while -657434, 1
// January 100, is kept.
void TestDataModule::dateOption_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("value");
    QTest::newRow("2 is 1 January 1900") << "2" << 2.0;
    QTest::newRow("2.5 is its noon") << "2.5" << 2.5;
    QTest::newRow("a date in 2005") << "38698" << dateValue(QDate(2005, 12, 12));
    QTest::newRow("abc") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("before year 100") << "-700000" << 0.0;
    QTest::newRow("1 January 100") << "-657434" << -657434.0;
    QTest::newRow("after 9999") << "2958466" << 0.0;
    QTest::newRow("comma under a point locale") << "2,5" << 0.0;
}

void TestDataModule::dateOption()
{
    QFETCH(QString, stored);
    QFETCH(double, value);
    QVERIFY(DataModuleMain->Connect());
    QVERIFY(setOption("Current Business Day", stored));
    QCOMPARE(DataModuleMain->GetDateOption("Current Business Day"), value);
    // The same option is reached through ApplicationServices() with the name in upper case, so
    // names match regardless of case.
    QCOMPARE(ApplicationServices()->GetDateOption("CURRENT BUSINESS DAY"), value);
}

void TestDataModule::dateOptionUnderCommaLocale()
{
    // Under a German default the decimal symbol is a comma: "2,25" reads as 2.25, and 3.75 is
    // written as "3,75".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(DataModuleMain->Connect());
    QVERIFY(setOption("Current Business Day", "2,25"));
    QCOMPARE(DataModuleMain->GetDateOption("Current Business Day"), 2.25);
    DataModuleMain->SetDateOption("Current Business Day", 3.75);
    QString out;
    QVERIFY(m_kit->sql(
        "SELECT \"Value\" FROM \"ORV Data\".\"ProgramOptions\" WHERE \"Property\" = 'Current Business Day'", &out));
    QCOMPARE(out, QStringLiteral("3,75"));
}

void TestDataModule::dateOptionOfTheWorkstation()
{
    // The symbol returned is the workstation's decimal character, so the stored text is built with
    // whichever symbol is in force.
    const QString d{QLatin1Char(orv::testsupport::useWorkstationLocale())};
    QVERIFY(DataModuleMain->Connect());
    QVERIFY(setOption("Current Business Day", "2" + d + "25"));
    QCOMPARE(DataModuleMain->GetDateOption("Current Business Day"), 2.25);
    DataModuleMain->SetDateOption("Current Business Day", 38698.75);
    QString out;
    QVERIFY(m_kit->sql(
        "SELECT \"Value\" FROM \"ORV Data\".\"ProgramOptions\" WHERE \"Property\" = 'Current Business Day'", &out));
    QCOMPARE(out, "38698" + d + "75");
    QCOMPARE(ApplicationServices()->GetDateOption("Current Business Day"), 38698.75);
    // A whole day has no decimal symbol at all.
    DataModuleMain->SetDateOption("Current Business Day", 38698);
    QVERIFY(m_kit->sql(
        "SELECT \"Value\" FROM \"ORV Data\".\"ProgramOptions\" WHERE \"Property\" = 'Current Business Day'", &out));
    QCOMPARE(out, QStringLiteral("38698"));
}

// "Last Ferromont Export Date" has 26 characters and is stored cut to its first 25, "Last
// Ferromont Export Dat". A lookup compares only those 25 characters, in any case, so "Last
// Ferromont Export Data Whatever" finds the same row; 5 June 2005 is stored as 38508.
void TestDataModule::optionNamesMatchOnFirst25Characters()
{
    QVERIFY(DataModuleMain->Connect());
    // LIKE removes the row under either the full name or the cut one.
    QVERIFY(m_kit->sql("DELETE FROM \"ORV Data\".\"ProgramOptions\" WHERE \"Property\" LIKE 'Last Ferromont%'"));
    const double day = dateValue(QDate(2005, 6, 5));
    DataModuleMain->SetDateOption("Last Ferromont Export Date", day);
    QString out;
    QVERIFY(m_kit->sql("SELECT CONCAT(\"Property\", '=', \"Value\") FROM \"ORV Data\".\"ProgramOptions\" "
                       "WHERE \"Property\" LIKE 'Last Ferromont%'",
                       &out));
    QCOMPARE(out, QStringLiteral("Last Ferromont Export Dat=38508"));
    // Another name with the same first 25 characters is the same option.
    QCOMPARE(DataModuleMain->GetDateOption("Last Ferromont Export Data Whatever"), day);
    QCOMPARE(DataModuleMain->GetDateOption("last ferromont export date"), day);
}

// The second write, with the name in upper case, must edit the row the first one appended. One row
// remains, still spelled "Test Date", holding 38600; the output columns are separated by tabs.
void TestDataModule::setDateOptionAppendsThenEdits()
{
    QVERIFY(DataModuleMain->Connect());
    QVERIFY(m_kit->sql("DELETE FROM \"ORV Data\".\"ProgramOptions\" WHERE \"Property\" = 'Test Date'"));
    DataModuleMain->SetDateOption("Test Date", 38508.25);
    DataModuleMain->SetDateOption("TEST DATE", 38600);
    QString out;
    QVERIFY(m_kit->sql("SELECT COUNT(*), MAX(\"Property\"), MAX(\"Value\") FROM \"ORV Data\".\"ProgramOptions\" "
                       "WHERE \"Property\" = 'Test Date'",
                       &out));
    QCOMPARE(out, QStringLiteral("1\tTest Date\t38600"));
}

void TestDataModule::refusedDateWriteLeavesOptionsUsable_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("edit") << true;
    QTest::newRow("append") << false;
}

void TestDataModule::refusedDateWriteLeavesOptionsUsable()
{
    QFETCH(bool, exists);
    QVERIFY(DataModuleMain->Connect());
    QVERIFY(m_kit->sql("DELETE FROM \"ORV Data\".\"ProgramOptions\" WHERE \"Property\" = 'Test Date'"));
    if (exists)
        QVERIFY(setOption("Test Date", "38000"));
    // The server refuses the write, as it does for a record held by another
    // workstation.
    const QString trigger = exists ? "UPDATE" : "INSERT";
    QVERIFY(m_kit->sql(
        QStringLiteral("CREATE TRIGGER \"ORV Data\".refuse_option BEFORE %1 ON \"ORV Data\".\"ProgramOptions\" "
                       "FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Record locked'")
            .arg(trigger)));
    bool raised = false;
    try {
        DataModuleMain->SetDateOption("Test Date", 38600);
    } catch (const orv::OrvError& e) {
        raised = e.message().contains("Record locked");
    }
    // A write left pending would hold the table and keep this waiting.
    QVERIFY(m_kit->sql("SET SESSION lock_wait_timeout = 5; DROP TRIGGER \"ORV Data\".refuse_option"));
    // Checked only after the trigger is dropped, so a failed check does not leave the trigger on
    // the table for later tests.
    QVERIFY(raised);

    // Nothing of the refused write stays behind: the record is not held
    // (another workstation can change it at once) and the options can be
    // read and written again.
    QVERIFY(m_kit->sql(
        "SET SESSION innodb_lock_wait_timeout = 2; "
        "DELETE FROM \"ORV Data\".\"ProgramOptions\" WHERE \"Property\" = 'Test Date'; "
        "INSERT INTO \"ORV Data\".\"ProgramOptions\" (\"Property\", \"Value\") VALUES ('Test Date', '38001')"));
    QCOMPARE(DataModuleMain->GetDateOption("Test Date"), 38001.0);
    DataModuleMain->SetDateOption("Test Date", 38600);
    QCOMPARE(DataModuleMain->GetDateOption("Test Date"), 38600.0);
}

// While an instance exists, direct construction raises "already initialized"; once it is deleted,
// direct construction raises the other message, and ApplicationServices() makes a new instance.
// SetDataPath() leaves DataPath() empty.
void TestDataModule::applicationServicesIsOneObject()
{
    TdcApplicationServices* first = ApplicationServices();
    QVERIFY(first);
    QCOMPARE(ApplicationServices(), first);
    try {
        TdcApplicationServices again(nullptr);
        QFAIL("direct construction must raise");
    } catch (const orv::OrvError& e) {
        QCOMPARE(e.message(), QStringLiteral("TdcApplicationServices class already initialized."));
    }
    // Freed, a direct construction is refused for the other reason.
    delete first;
    try {
        TdcApplicationServices direct(nullptr);
        QFAIL("direct construction must raise");
    } catch (const orv::OrvError& e) {
        QCOMPARE(e.message(), QStringLiteral("Call the ApplicationServices function to reference this class."));
    }
    TdcApplicationServices* second = ApplicationServices();
    QVERIFY(second);
    second->SetDataPath("C:\\Data");
    QVERIFY(second->DataPath().isEmpty());
}

void TestDataModule::connectFailsOnAuditWithoutItemId()
{
    // Renaming "Item ID" makes opening the audit table fail. The name is restored before the
    // result is checked, so a failed check does not leave the table changed for later tests.
    QVERIFY(m_kit->sql("ALTER TABLE \"ORV Data\".\"Audit\" CHANGE \"Item ID\" \"Item Code\" VARCHAR(20) NULL"));
    const bool connected = DataModuleMain->Connect();
    QVERIFY(m_kit->sql("ALTER TABLE \"ORV Data\".\"Audit\" CHANGE \"Item Code\" \"Item ID\" VARCHAR(20) NULL"));
    QVERIFY(!connected);
    // The options table opened before the audit table failed.
    QVERIFY(DataModuleMain->tblProgramOptions.isOpen());
    QVERIFY(!DataModuleMain->tblAudit.isOpen());
    // A failure in opening a table leaves the session active and the tables opened before it still
    // open.
    QVERIFY(DataModuleMain->sesAppSession.active());
}

void TestDataModule::connectFailsWhenSampleDatabaseMissing()
{
    // Last: the database does not come back.
    QVERIFY(m_kit->sql("DROP DATABASE \"ORV Sample\""));
    // "sample" in lower case still selects "ORV Sample", which no longer exists, so Connect()
    // fails with that alias set and the application database unconnected.
    const TestOverride commandLine(argumentsForTests(), {"prog", "sample"});
    QVERIFY(!DataModuleMain->Connect());
    QCOMPARE(DataModuleMain->DataAlias(), QStringLiteral("ORV Sample"));
    QVERIFY(!DataModuleMain->DatabaseApp.connected());
}

void TestDataModule::connectKeepsTheReasonOfAFailure()
{
    // Any selector: the reason of a failed selection is kept for the caller
    // to tell, unless the person chose to end it.
    const auto failing = [](const QString& reason) {
        // The selector reports failure with its reason in the message argument, and leaves the
        // server name unset.
        return [reason](const QString&, orv::db::Session&, QString&, QString& message) {
            message = reason;
            return false;
        };
    };
    QVERIFY(!DataModuleMain->Connect(failing("Unable to write to /opt/pos/ORVDS.ini")));
    QCOMPARE(DataModuleMain->connectError(), QStringLiteral("Unable to write to /opt/pos/ORVDS.ini"));
    QVERIFY(DataModuleMain->ServerName().isEmpty());
    // kNoServerSelectedMessage counts as the person ending the selection, so no reason is kept and
    // connectError() is empty.
    QVERIFY(!DataModuleMain->Connect(failing(orv::discovery::kNoServerSelectedMessage)));
    QCOMPARE(DataModuleMain->connectError(), QString());

    // A database error after the selection.
    QVERIFY(m_kit->sql("ALTER TABLE \"ORV Data\".\"Audit\" CHANGE \"Item ID\" \"Item Code\" VARCHAR(20) NULL"));
    const bool connected = DataModuleMain->Connect();
    QVERIFY(m_kit->sql("ALTER TABLE \"ORV Data\".\"Audit\" CHANGE \"Item Code\" \"Item ID\" VARCHAR(20) NULL"));
    QVERIFY(!connected);
    // A database error raised after a successful selection is kept word for word as the reason.
    QCOMPARE(DataModuleMain->connectError(),
             QStringLiteral("The field \"Item ID\" was not found in the table \"Audit\" of the database \"ORV Data\""));

    // A success leaves no reason behind.
    QVERIFY(DataModuleMain->Connect());
    QCOMPARE(DataModuleMain->connectError(), QString());
}

ORV_TEST_MAIN(TestDataModule)
#include "tst_datamodule.moc"
