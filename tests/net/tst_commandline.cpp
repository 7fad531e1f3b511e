// The export without a window, run as the program itself: a copy of
// ferromont-export in a folder of the test's own (for its ORVDS.ini), with no
// display and no QT_QPA_PLATFORM, against kit instances of the test's own,
// and inside private network namespaces for the search without a window.
#include "platform/DateTimeValue.h"
#include "platform/PrintableText.h"
#include "tests/common/CraftedExportRows.h"
#include "tests/common/KitInstance.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestMain.h"
#include "tests/net/NetLab.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The main kit's address. Each ORVDS.ini written here names it as ServerIP, and initTestCase
// starts the kit on it at port 22007, which the messages below expect as the default port.
const QString kMainKit = QStringLiteral("127.0.0.12");
const QString kSecondKit = QStringLiteral("127.0.0.13");
constexpr int kSecondKitPort = 22017;
// Must match, character for character, the name under which the program takes its server-side
// lock. secondRunWhileFirstHoldsLock asks IS_USED_LOCK and IS_FREE_LOCK about this name; a
// different text would only ever look free.
const QString kLockName = QStringLiteral("Ferromont order export: ORV Data");

// Everything a finished run leaves behind. Both output streams are read whole after the process
// ends.
struct Run
{
    // Stays -1 unless the process exited normally. A crash, or the kill after the timeout in
    // ProgramCopy::run, also reports -1.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// A copy of the program in a folder of its own, with the given ORVDS.ini.
class ProgramCopy
{
public:
    // m_dir is built before this body runs, so program() already names a path inside the fresh
    // folder. An empty `settings` means no ORVDS.ini at all, which exportRun checks after the run.
    // m_ok turns false if the copy fails, the file cannot be opened, or fewer bytes than the UTF-8
    // text are written.
    explicit ProgramCopy(const QString& settings = QString())
    {
        m_ok = QFile::copy(qEnvironmentVariable("ORV_BIN_DIR") + QStringLiteral("/ferromont-export"), program());
        if (!settings.isEmpty()) {
            QFile ini(m_dir.filePath(QStringLiteral("ORVDS.ini")));
            // m_ok already holds the copy's result, so the && chain keeps an earlier failure from
            // being overwritten.
            m_ok = m_ok && ini.open(QIODevice::WriteOnly) && ini.write(settings.toUtf8()) == settings.toUtf8().size();
        }
    }
    bool ok() const { return m_ok; }
    QString program() const { return m_dir.filePath(QStringLiteral("ferromont-export")); }
    // A path inside the copy's folder. Tests use it for the export file and for what the program
    // leaves beside itself, such as ORVDS.ini and SDTraceLog.txt.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString folder() const { return m_dir.path(); }

    // Starts the program with no display of any kind; the C.UTF-8 locale
    // unless `extra` names a LANG of its own.
    void start(QProcess& process, const QStringList& args, const QProcessEnvironment& extra = {}) const
    {
        // Starts from the test's own environment and removes every variable through which Qt could
        // find an X11 or Wayland display. With any of them left, a run that wrongly starts the
        // window could succeed instead of failing.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
            env.remove(QString::fromLatin1(name));
        // LC_ALL overrides LANG. A caller that names a LANG therefore gets LC_ALL removed; every
        // other run is fixed to C.UTF-8, so its numbers are written with a point.
        if (extra.contains(QStringLiteral("LANG")))
            env.remove(QStringLiteral("LC_ALL"));
        else
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // The caller's variables go in after the defaults, so they win over the system environment
        // and over the LC_ALL set just above.
        for (const QString& name : extra.keys())
            env.insert(name, extra.value(name));
        // Set after the caller's variables, so no test can change the search timing through
        // `extra`.
        env.insert(QStringLiteral("ORV_DISCOVERY_INTERVALS"), QStringLiteral("1500,300"));
        process.setProcessEnvironment(env);
        // The working directory is the copy's folder, so relative paths the program uses resolve
        // beside the copy and are removed with the temporary folder.
        process.setWorkingDirectory(m_dir.path());
        process.start(program(), args);
    }

    // Blocks for up to two minutes. A run still going then is killed and waited for, which makes
    // exitCode -1 while keeping whatever output it had produced.
    Run run(const QStringList& args, const QProcessEnvironment& extra = {}) const
    {
        QProcess process;
        start(process, args, extra);
        Run result;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// The first lines of a successful export's standard output. For example, completion(10, 20) gives
// the fixed heading, then "PLU Codes Exported: 10" and "Order Items Exported: 20", each followed
// by a newline.
QString completion(int codes, int items)
{
    return QStringLiteral("Ferromont order export is complete!\n\nPLU Codes Exported: %1\nOrder Items Exported: %2\n")
        .arg(codes)
        .arg(items);
}

// The saved adapter as the window saves it: the MAC text of the interface
// that carries the address.
QString adapterMacOf(const QString& address)
{
    // Walks every interface and every address on it, and returns at the first one carrying
    // `address`. The MAC's colons become dashes and the text is upper-cased, so
    // "02:42:0a:de:01:01" becomes "02-42-0A-DE-01-01". Returns an empty string when no interface
    // carries the address.
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            if (entry.ip().toString() == address)
                return iface.hardwareAddress().replace(QLatin1Char(':'), QLatin1Char('-')).toUpper();
    return {};
}
} // namespace

// Runs the export program as a child process against two kit instances that live for the whole
// test case. init rewrites the main kit's crafted site before every test function, so each
// function starts from the same rows and last export date.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void exportRun_data();
    void exportRun();
    void figuresNameTheDecimalSymbol_data();
    void figuresNameTheDecimalSymbol();
    void discovery_data();
    void discovery();
    void hostileReplies_data();
    void hostileReplies();
    void unwritableCodesReported();
    void secondRunWhileFirstHoldsLock();
    void serverOptionReachesSecondKit();
    void shippedScheduleLines_data();
    void shippedScheduleLines();
    void manualExamples();
    void readmeExamples();
    void administratorsSettingsForAnotherUser();
    void otherArgumentsStartTheWindow_data();
    void otherArgumentsStartTheWindow();

private:
    // Reads the last export date the program stores on `kit` and returns it as an ISO date, so the
    // tests can compare plain strings.
    QString storedLastExport(const KitInstance& kit, const QString& database = QStringLiteral("ORV Data"));
    // Created in initTestCase and destroyed in cleanupTestCase. m_kit is null when initTestCase
    // skipped, which init relies on.
    std::unique_ptr<KitInstance> m_kit;
    // Unlike m_kit, nothing rewrites this kit between test functions. A test that changes it, such
    // as serverOptionReachesSecondKit, must undo the change itself.
    std::unique_ptr<KitInstance> m_kit2;
};

void TestCommandLine::initTestCase()
{
    // Outside scripts/test the variable is unset and the whole test case is skipped. No kit is
    // started then, and m_kit stays null.
    if (qEnvironmentVariableIsEmpty("ORV_TEST_DB_PORT"))
        ORV_SKIP("needs scripts/test (a private network namespace with the POS server kit)");
    // The kits start on fixed addresses. When one fails to start, its own output becomes the
    // failure message.
    m_kit = std::make_unique<KitInstance>(kMainKit, 22007);
    QVERIFY2(m_kit->started(), qPrintable(m_kit->output()));
    m_kit2 = std::make_unique<KitInstance>(kSecondKit, kSecondKitPort);
    QVERIFY2(m_kit2->started(), qPrintable(m_kit2->output()));
}

void TestCommandLine::cleanupTestCase()
{
    m_kit.reset();
    m_kit2.reset();
}

// Runs before every test function and every data row.
void TestCommandLine::init()
{
    // Null when initTestCase skipped; every function is skipped then anyway.
    if (!m_kit)
        return;
    // The site of every row: the crafted rows on 5 to 7 December 2005, the
    // business day open on the 8th, the last export on the 4th.
    QString out;
    // Each exportRun row moves the stored date or inserts rows, so restoring the site here is what
    // lets rows expect "2005-12-04" and the crafted file independently of each other.
    QVERIFY2(m_kit->sql(orv::testdata::craftedSiteSql(), &out), qPrintable(out));
}

// The value is stored as a number of days in text form. dateOf turns it back into a date, the
// inverse of the dateValue used to build lastExportOn7th. Text that is not a number comes back as
// it stands, for example empty when the query returned nothing, so a comparison then fails showing
// that text.
QString TestCommandLine::storedLastExport(const KitInstance& kit, const QString& database)
{
    QString value;
    kit.sql(QStringLiteral("SELECT \"Value\" FROM \"%1\".\"ProgramOptions\" WHERE \"Property\" = "
                           "'Last Ferromont Export Dat'")
                .arg(database),
            &value);
    bool ok = false;
    const double day = value.toDouble(&ok);
    return ok ? orv::platform::dateOf(day).toString(Qt::ISODate) : value;
}

// One program run per row. Each row name begins with the exit code the row expects, and "help" and
// "version" are named for their option.
void TestCommandLine::exportRun_data()
{
    // Only some columns are compared: an empty "out" is not compared, and an empty "err" matches
    // any standard error.
    QTest::addColumn<QStringList>("args"); // "{file}" is the export file's path
    QTest::addColumn<QString>("settings"); // ORVDS.ini
    QTest::addColumn<QString>("before");   // SQL on the main kit before the run
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");        // standard output, whole ("*" = the crafted file's bytes)
    QTest::addColumn<QString>("err");        // a part of standard error
    QTest::addColumn<bool>("fileWritten");   // the file holds the crafted export (else: no file after a
                                             // refusal, an error or a trial run)
    QTest::addColumn<QString>("lastExport"); // stored afterwards on the main kit

    // The settings of most rows: only the main kit's address, with the default port.
    const QString serverIP = QStringLiteral("[Database]\nServerIP=127.0.0.12\n");
    // The completion text, then what the file leaves out (the crafted rows'
    // napkin without a PLU code, their "No" modifiers and voided order).
    const QString crafted = completion(orv::testdata::craftedCodes(), orv::testdata::craftedItems()) +
                            QStringLiteral("Export file: {file}\nDecimal symbol in the file: \".\" (point)\n"
                                           "Items without a PLU code: 1, amount 100.00\n"
                                           "Items skipped as \"No\" modifiers: 9, amount 21.00\n"
                                           "Items whose quantity did not count: 2\nVoided orders in the range: 1\n");
    const QStringList file{"--export", "{file}"};

    // The stored last export is the 4th and the business day the 8th, so the default range is the
    // 5th to the 7th. Afterwards the 7th is stored.
    QTest::newRow("0 default range from ORVDS.ini")
        << file << serverIP << "" << 0 << crafted << "" << true << "2005-12-07";
    QTest::newRow("0 range given") << file + QStringList{"--from", "2005-12-05", "--to", "2005-12-07"} << serverIP << ""
                                   << 0 << crafted << "" << true << "2005-12-07";
    // In a trial run the figures move to standard error and the file's bytes go to standard
    // output. The stored date stays at the 4th.
    QTest::newRow("0 dry run: the file's bytes on stdout, nothing stored")
        << file + QStringList{"--dry-run"} << serverIP << "" << 0 << "*"
        << "Trial run: no file written, the last export date is unchanged. PLU Codes: 10, Order Items: 20.\n"
           "Decimal symbol in the file: \".\" (point)\nItems without a PLU code: 1, amount 100.00\n"
        << false << "2005-12-04";
    QTest::newRow("0 sample data, trial run")
        << file + QStringList{"--sample", "--dry-run"} << serverIP << "" << 0 << ""
        << "Trial run" << false << "2005-12-04";
    // Starting on the day already exported passes only with --allow-overlap. Neither output is
    // compared, and no file check applies to this row.
    QTest::newRow("0 overlap allowed") << file + QStringList{"--from", "2005-12-04", "--allow-overlap"} << serverIP
                                       << "" << 0 << ""
                                       << "" << false << "2005-12-07";
    // With the option row deleted there is no last export to start after. The program still writes
    // the date afterwards, so the 7th is read back.
    QTest::newRow("0 no export recorded: all days up to yesterday")
        << file << serverIP
        << "DELETE FROM \"ORV Data\".\"ProgramOptions\" WHERE \"Property\" = 'Last Ferromont Export Dat'" << 0 << ""
        << "" << false << "2005-12-07";
    // Everything up to the day before the business day is exported already:
    // the default range is empty, which is no failure.
    const QString lastExportOn7th =
        QStringLiteral("UPDATE \"ORV Data\".\"ProgramOptions\" SET \"Value\" = '%1' WHERE \"Property\" = "
                       "'Last Ferromont Export Dat'")
            .arg(orv::platform::dateValue(QDate(2005, 12, 7)));
    QTest::newRow("0 nothing new since the last export")
        << file << serverIP << lastExportOn7th << 0
        << "Nothing to export: everything up to 2005-12-07 has been exported.\n"
        << "" << false << "2005-12-07";
    // The same state as the row before, but an explicit --to turns the empty range into a refusal
    // with exit 2 instead of the quiet exit 0.
    QTest::newRow("2 nothing new, but an end date given")
        << file + QStringList{"--to", "2005-12-07"} << serverIP << lastExportOn7th << 2 << ""
        << "The Export Start Date must be before the Export End Date" << false << "2005-12-07";
    QTest::newRow("1 unknown option") << file + QStringList{"--fast"} << serverIP << "" << 1 << ""
                                      << "Unknown option 'fast'" << false << "2005-12-04";
    QTest::newRow("1 folder missing") << QStringList{"--export", "/nonexistent-folder/ORVANTA.TXT"} << serverIP << ""
                                      << 1 << ""
                                      << "/nonexistent-folder/ORVANTA.TXT" << false << "2005-12-04";
    // The message names the address with the default port appended, which shows where the program
    // tried to connect.
    QTest::newRow("1 server not reachable") << file + QStringList{"--server", "127.0.0.99"} << serverIP << "" << 1 << ""
                                            << "127.0.0.99:22007" << false << "2005-12-04";
    // 70000 is above the largest TCP port, 65535, so the address is refused before any connection
    // is tried.
    QTest::newRow("1 server with a bad port")
        << file + QStringList{"--server", "127.0.0.12:70000"} << serverIP << "" << 1 << ""
        << "not a server address" << false << "2005-12-04";
    // exportRun grants the right back straight after the run, so later rows and test functions can
    // still read the sample database.
    QTest::newRow("1 database refused") << file + QStringList{"--sample"} << serverIP
                                        << "REVOKE SELECT ON \"ORV Sample\".* FROM 'ORV User'@'%'" << 1 << ""
                                        << "ORV Sample" << false << "2005-12-04";
    QTest::newRow("2 not a date") << file + QStringList{"--from", "5/12/2005"} << serverIP << "" << 2 << ""
                                  << "--from \"5/12/2005\" is not a date" << false << "2005-12-04";
    // The text has the right form, but 30 February does not exist, so it counts as "not a date"
    // just like a wrong format.
    QTest::newRow("2 no such day") << file + QStringList{"--to", "2005-02-30"} << serverIP << "" << 2 << ""
                                   << "--to \"2005-02-30\" is not a date" << false << "2005-12-04";
    QTest::newRow("2 start after end") << file + QStringList{"--from", "2005-12-07", "--to", "2005-12-06"} << serverIP
                                       << "" << 2 << ""
                                       << "The Export Start Date must be before the Export End Date" << false
                                       << "2005-12-04";
    // The 8th is the open business day, so it cannot be the end of the range.
    QTest::newRow("2 end on the business day")
        << file + QStringList{"--to", "2005-12-08"} << serverIP << "" << 2 << ""
        << "The Export End Date cannot be the Current Business Day or any date in the future." << false << "2005-12-04";
    QTest::newRow("3 overlap") << file + QStringList{"--from", "2005-12-04"} << serverIP << "" << 3 << ""
                               << "If you continue orders that took place before the last export date will be "
                                  "exported causing overlap in your export data and duplicate sales in your Ferromont "
                                  "software."
                               << false << "2005-12-04";
    // An open order on the 6th, inside the default range, refuses the export with exit 4. The
    // order is listed on standard error with its date written month-day-year.
    QTest::newRow("4 open orders")
        << file << serverIP
        << "INSERT INTO \"ORV Data\".\"Order\" (\"Number\", \"Business Day\", \"Status\") VALUES (77, '2005-12-06', "
           "'Open')"
        << 4 << ""
        << "Order Date                  Order Number\n-----------------------------------------------\n"
           "12-06-2005                  77\n"
        << false << "2005-12-04";
    // ORVDS.ini remembers a server name, "BACKOFFICE". The run stops with exit 5, and the message
    // quotes that name.
    QTest::newRow("5 server changed since the last run")
        << file << "[Database]\nServerIP=127.0.0.12\nLastServerName=BACKOFFICE\n"
        << "" << 5 << ""
        << "\"BACKOFFICE\"" << false << "2005-12-04";
    // No settings, so exportRun also checks that no ORVDS.ini appears. The text of --help is
    // checked by this row's tag further down in exportRun.
    QTest::newRow("help") << QStringList{"--help"} << ""
                          << "" << 0 << ""
                          << "" << false << "2005-12-04";
    // ORV_BUILD_NUMBER must expand to a string literal; it is joined to the text around it at
    // compile time.
    QTest::newRow("version") << QStringList{"--version"} << ""
                             << "" << 0 << "Ferromont Data Export Utility 2.5.0." ORV_BUILD_NUMBER "\n"
                             << "" << false << "2005-12-04";
}

void TestCommandLine::exportRun()
{
    QFETCH(QStringList, args);
    QFETCH(QString, settings);
    QFETCH(QString, before);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(bool, fileWritten);
    QFETCH(QString, lastExport);

    QString sqlOut;
    // Runs after init has restored the site, so the row's change applies to the crafted rows and
    // nothing else.
    if (!before.isEmpty())
        QVERIFY2(m_kit->sql(before, &sqlOut), qPrintable(sqlOut));
    ProgramCopy copy(settings);
    QVERIFY(copy.ok());
    const QString exportFile = copy.path(QStringLiteral("ORVANTA.TXT"));
    // The export file lives in the copy's own folder, so "{file}" is replaced in both the
    // arguments and the expected output before the run.
    args.replaceInStrings(QStringLiteral("{file}"), exportFile);
    out.replace(QStringLiteral("{file}"), exportFile);

    const Run run = copy.run(args);
    // The grant is restored before any check that could end the function early, so a failing row
    // cannot leave the sample database revoked for the rows after it.
    if (before.startsWith(QLatin1String("REVOKE")))
        QVERIFY(m_kit->sql(QStringLiteral("GRANT SELECT ON \"ORV Sample\".* TO 'ORV User'@'%'")));

    QVERIFY2(run.exitCode == exitCode,
             qPrintable(QStringLiteral("exit %1, stderr: %2").arg(run.exitCode).arg(QString::fromUtf8(run.err))));
    // "*" compares standard output byte for byte with the crafted file written with a point. An
    // empty "out" skips the comparison.
    if (out == QLatin1String("*"))
        QCOMPARE(run.out, orv::testdata::craftedFile('.'));
    else if (!out.isEmpty())
        QCOMPARE(QString::fromUtf8(run.out), out);
    // An empty `err` is contained in any text, so rows that expect nothing on standard error pass
    // here whatever it holds.
    QVERIFY2(QString::fromUtf8(run.err).contains(err), run.err.constData());
    // Any refusal or error must explain itself on standard error and print nothing on standard
    // output.
    if (exitCode != 0) {
        QVERIFY2(!run.err.isEmpty(), "a refusal or error always says why");
        QVERIFY(run.out.isEmpty());
    }
    // A row that expects the file compares it with the crafted export. Runs that were refused,
    // trial runs and runs with nothing new must leave no file. Rows of none of these kinds are not
    // checked for the file.
    if (fileWritten) {
        QCOMPARE(fileBytes(exportFile), orv::testdata::craftedFile('.'));
    } else if (exitCode != 0 || args.contains(QStringLiteral("--dry-run")) ||
               out.startsWith(QLatin1String("Nothing to export"))) {
        QVERIFY2(!QFile::exists(exportFile), "no file from a refused run or a trial run");
    }
    QCOMPARE(storedLastExport(*m_kit), lastExport);
    // A run without a window never writes the server settings.
    QCOMPARE(QFile::exists(copy.path(QStringLiteral("ORVDS.ini"))), !settings.isEmpty());
    if (!settings.isEmpty()) {
        QCOMPARE(QString::fromUtf8(fileBytes(copy.path(QStringLiteral("ORVDS.ini")))), settings);
    }
    // The help text must list exit codes 0 to 6, each with its short meaning, and show how
    // --export takes its file.
    if (QTest::currentDataTag() == QLatin1String("help")) {
        for (const char* code : {"0  done", "1  error", "2  range refused", "3  overlap", "4  open orders",
                                 "5  no server chosen", "6  another export"})
            QVERIFY2(run.out.contains(code), code);
        QVERIFY(run.out.contains("--export <FILE>"));
    }
}

// The locale reaches the program through LANG alone. ProgramCopy::start then removes LC_ALL, so
// the German rows write numbers with a comma.
void TestCommandLine::figuresNameTheDecimalSymbol_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<char>("decimal");
    QTest::addColumn<QString>("named");
    QTest::newRow("C, file") << "C.UTF-8" << false << '.' << "Decimal symbol in the file: \".\" (point)";
    QTest::newRow("German, file") << "de_DE.UTF-8" << false << ',' << "Decimal symbol in the file: \",\" (comma)";
    QTest::newRow("German, trial run") << "de_DE.UTF-8" << true << ',' << "Decimal symbol in the file: \",\" (comma)";
}

void TestCommandLine::figuresNameTheDecimalSymbol()
{
    QFETCH(QString, locale);
    QFETCH(bool, dryRun);
    QFETCH(char, decimal);
    QFETCH(QString, named);
    ProgramCopy copy(QStringLiteral("[Database]\nServerIP=127.0.0.12\n"));
    QVERIFY(copy.ok());
    const QString exportFile = copy.path(QStringLiteral("ORVANTA.TXT"));
    QStringList args{"--export", exportFile};
    if (dryRun)
        args << QStringLiteral("--dry-run");
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LANG"), locale);
    const Run run = copy.run(args, environment);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // A trial run's file bytes arrive on standard output. Otherwise the written file is read back
    // and compared with the crafted file in the same decimal symbol.
    QByteArray written = run.out;
    if (!dryRun) {
        QFile file(exportFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        written = file.readAll();
    }
    QCOMPARE(written, orv::testdata::craftedFile(decimal));
    // The figures say which symbol the numbers were written with, and use it.
    const QStringList figures = QString::fromUtf8(dryRun ? run.err : run.out).split(QLatin1Char('\n'));
    const qsizetype at = figures.indexOf(named);
    QVERIFY2(at >= 0, qPrintable(figures.join(QLatin1Char('\n'))));
    // The line after the one naming the symbol must use that symbol. For ',' it reads "Items
    // without a PLU code: 1, amount 100,00".
    QCOMPARE(figures.value(at + 1),
             QStringLiteral("Items without a PLU code: 1, amount 100") + QLatin1Char(decimal) + QStringLiteral("00"));
}

// Each row builds one lab network with 0, 1 or 2 responders.
void TestCommandLine::discovery_data()
{
    QTest::addColumn<int>("servers");      // responders on the lab's network
    QTest::addColumn<bool>("withKit");     // the first one is a kit that can be exported from
    QTest::addColumn<bool>("saveAdapter"); // ORVDS.ini names the lab's adapter
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("err");

    // One answer alone is enough: the program connects to the kit behind it and finishes a trial
    // run with exit 0.
    QTest::newRow("one server: found, connected, exported")
        << 1 << true << true << QStringList{"--dry-run"} << 0 << QStringList{"Trial run"};
    QTest::newRow("two servers: a person must choose")
        << 2 << false << true << QStringList{} << 5
        << QStringList{"2 database servers answered", "SHOP1  10.222.1.11  port 22007",
                       "SHOP2  10.222.1.12  port 22007"};
    QTest::newRow("nobody answers") << 0 << false << true << QStringList{} << 5
                                    << QStringList{"No database server answered"};
    // Without a saved adapter, no ORVDS.ini is written at all, and the search refuses to choose
    // among the workstation's adapters.
    QTest::newRow("several adapters, none saved")
        << 1 << false << false << QStringList{} << 5 << QStringList{"network adapters and none is saved"};
    // With no responder at all, the export still succeeds on the second kit, reached through the
    // address and port given with --server.
    QTest::newRow("--server wins over the search")
        << 0 << false << true << QStringList{"--server", "127.0.0.13:22017", "--dry-run"} << 0
        << QStringList{"Trial run"};
}

void TestCommandLine::discovery()
{
    QFETCH(int, servers);
    QFETCH(bool, withKit);
    QFETCH(bool, saveAdapter);
    QFETCH(QStringList, extra);
    QFETCH(int, exitCode);
    QFETCH(QStringList, err);
    // Broadcasts are sent only inside the private network namespace, so elsewhere the test is
    // skipped.
    if (!NetLab::allowed())
        ORV_SKIP("broadcasts only inside the private network namespace of scripts/test");

    NetLab lab;
    // The workstation's address on network 1. Its interface's MAC is what ORVDS.ini saves as the
    // adapter.
    const QString adapter = lab.addAdapter(1);
    for (int i = 1; i <= servers; ++i) {
        const QString host = lab.addHost(1, i);
        // Only the first host gets a kit behind it. The other responders only answer the search,
        // so connecting to them cannot export.
        if (i == 1 && withKit)
            QVERIFY(!lab.startKit(host).isEmpty());
        QVERIFY(lab.startResponder(host, {"--name", QStringLiteral("SHOP%1").arg(i)}));
    }
    if (servers == 0)
        lab.addHost(1, 9); // a host that does not answer: two adapters on the workstation all the same
    // Waits for the lab's hosts and responders to be in place before the program's search starts.
    NetLab::settle();

    const QString mac = adapterMacOf(adapter);
    QVERIFY(!mac.isEmpty());
    // An empty string writes no ORVDS.ini, which is what the row without a saved adapter needs.
    ProgramCopy copy(saveAdapter ? QStringLiteral("[Network]\nAdapter=%1\n").arg(mac) : QString());
    QVERIFY(copy.ok());
    const Run run = copy.run(QStringList{"--export", copy.path("ORVANTA.TXT")} + extra);

    QVERIFY2(run.exitCode == exitCode,
             qPrintable(QStringLiteral("exit %1, stderr: %2").arg(run.exitCode).arg(QString::fromUtf8(run.err))));
    for (const QString& part : err)
        QVERIFY2(QString::fromUtf8(run.err).contains(part), run.err.constData());
    // Every row either fails or runs a trial, so no export file may exist afterwards.
    QVERIFY(!QFile::exists(copy.path("ORVANTA.TXT")));
    if (exitCode == 0)
        QVERIFY(!run.out.isEmpty());
    // The settings file is left as it was; the trace of a search is written.
    QCOMPARE(QFile::exists(copy.path("ORVDS.ini")), saveAdapter);
    // Only the rows without extra arguments search with a saved adapter and no trial run. For
    // them, the settings are compared byte for byte and the search's trace must exist.
    if (saveAdapter && extra.isEmpty()) {
        QCOMPARE(fileBytes(copy.path("ORVDS.ini")), QStringLiteral("[Network]\nAdapter=%1\n").arg(mac).toUtf8());
        QVERIFY(QFile::exists(copy.path("SDTraceLog.txt")));
    }
}

// One crafted host sends the replies below. A real responder on host 1 answers beside it when
// "shop" is set.
void TestCommandLine::hostileReplies_data()
{
    QTest::addColumn<QStringList>("hostile"); // the hostile host's arguments
    QTest::addColumn<bool>("shop");           // a real server answers too (no database behind it)
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");    // a part of standard error
    QTest::addColumn<int>("listed");     // servers listed on standard error
    QTest::addColumn<QString>("traced"); // what the trace shows of the replies

    // The payload goes through as hex, so bytes a command line cannot carry, such as NUL, CR and
    // LF, still reach the hostile host.
    const auto send = [](const QByteArray& payload) {
        return QStringList{"--send", QString::fromLatin1(payload.toHex())};
    };
    // The same tail ends every crafted reply, so the program reads each one as a server on port
    // 22007.
    const QByteArray tail = "`22007~22008";
    // The server chosen is the real one: connecting to it fails, and the
    // message names where the program went.
    QTest::newRow("CR LF forging ServerIP beside a server")
        << send("dbsFound:10.66.66.66\r\nServerIP=10.66.66.66\r\n" + tail) << true << 1 << "10.222.1.11:22007" << 0
        << "dbsFound:10.66.66.66\\r\\nServerIP=10.66.66.66\\r\\n`22007~22008";
    QTest::newRow("terminal escape beside a server")
        << send("dbsFound:\x1b[2J\x1b]0;owned\x07" + tail) << true << 1 << "10.222.1.11:22007" << 0
        << "dbsFound:\\x1b[2J\\x1b]0;owned\\x07`22007~22008";
    // The explicit length of 23 keeps the bytes after the NUL in the payload. The trace shows the
    // reply only up to the NUL, followed by the sender's address.
    QTest::newRow("NUL: what follows never arrives")
        << send("dbsFound:NULNAME" + tail + QByteArray("\0\r\nServerIP=10.66.66.66", 23)) << false << 1
        << "10.222.1.14:22007" << 0 << "dbsFound:NULNAME`22007~22008<>10.222.1.14";
    QTest::newRow("over-long name beside a server") << send("dbsFound:" + QByteArray(600, 'N') + tail) << true << 1
                                                    << "10.222.1.11:22007" << 0 << QString(600, 'N');
    // Of 20000 replies, only 256 are listed on standard error. The trace notes that further
    // responses were ignored, which also bounds the trace's size.
    QTest::newRow("flood of 20000 replies: 256 listed")
        << QStringList{"--flood", "20000"} << true << 5 << "256 database servers answered" << 256
        << "More than 256 servers answered: further responses of this search are ignored";
    // Each reply would restart the wait after a reply; the cycle ends by its deadline all the same.
    QTest::newRow("one reply repeated every 200 ms")
        << send("dbsFound:REPEAT" + tail) + QStringList{"--repeat-ms", "200", "--for-ms", "30000"} << false << 1
        << "10.222.1.14:22007" << 0 << "dbsFound:REPEAT`22007~22008<>10.222.1.14";
}

// Besides the row's expectations, every row checks that standard error and the trace hold only
// printable bytes, that the forged address never appears, and that ORVDS.ini is left unchanged.
void TestCommandLine::hostileReplies()
{
    QFETCH(QStringList, hostile);
    QFETCH(bool, shop);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(int, listed);
    QFETCH(QString, traced);
    if (!NetLab::allowed())
        ORV_SKIP("broadcasts only inside the private network namespace of scripts/test");

    NetLab lab;
    const QString adapter = lab.addAdapter(1);
    const QString shopHost = lab.addHost(1, 1);
    if (shop)
        QVERIFY(lab.startResponder(shopHost, {"--name", "SHOP1"}));
    QVERIFY(lab.startListener(lab.addHost(1, 4), QStringLiteral(ORV_HOSTILE_HOST), hostile));
    NetLab::settle();

    const QString settings = QStringLiteral("[Network]\nAdapter=%1\n").arg(adapterMacOf(adapter));
    ProgramCopy copy(settings);
    QVERIFY(copy.ok());
    // Measures the whole run, so a search that kept restarting its wait would show in tookMs.
    QElapsedTimer clock;
    clock.start();
    const Run run = copy.run(QStringList{"--export", copy.path("ORVANTA.TXT")});
    const qint64 tookMs = clock.elapsed();

    QVERIFY2(run.exitCode == exitCode,
             qPrintable(QStringLiteral("exit %1, stderr: %2").arg(run.exitCode).arg(QString::fromUtf8(run.err))));
    QVERIFY2(QString::fromUtf8(run.err).contains(err), run.err.constData());
    // The forged ServerIP text must not reach the messages, whether as text or as a CR LF setting
    // line.
    QVERIFY(!run.err.contains("10.66.66.66") && !run.err.contains("ServerIP"));
    // Apart from newlines, every byte on standard error must be printable: no control characters
    // and no DEL.
    for (const char c : run.err)
        QVERIFY2(c == '\n' || (quint8(c) >= 0x20 && quint8(c) != 0x7f), run.err.constData());
    // Counts the servers listed on standard error. When one server answered and the program
    // connected straight to it, nothing is listed, hence 0.
    QCOMPARE(run.err.count("  port 22007"), listed);
    // One cycle and the connection: far less than the 30 s a repeating host sends for.
    QVERIFY2(tookMs < 15000, qPrintable(QString::number(tookMs)));

    // The settings stay as written. The forged "ServerIP=" line in a reply must not land in
    // ORVDS.ini.
    QCOMPARE(QString::fromLatin1(fileBytes(copy.path("ORVDS.ini"))), settings);
    QFile trace(copy.path("SDTraceLog.txt"));
    QVERIFY(trace.open(QIODevice::ReadOnly));
    const QByteArray bytes = trace.readAll();
    // Stays under 1 MiB even after the flood of 20000 replies.
    QVERIFY(bytes.size() < 1024 * 1024);
    // A CR ending a line is allowed. Every other byte must be printable, so escaped forms like
    // "\r" are the only way control bytes show up.
    for (const QByteArray& line : bytes.split('\n'))
        for (const char c : line.chopped(line.endsWith('\r') ? 1 : 0))
            QVERIFY2(quint8(c) >= 0x20 && quint8(c) != 0x7f, line.constData());
    // When the expected text is missing, the failure message shows the first 2000 bytes of the
    // trace.
    QVERIFY2(bytes.contains(traced.toLatin1()), bytes.left(2000).constData());
}

// Codes that the export file cannot hold stay out of it; what the window's
// "Show Details..." lists follows the completion text on standard output,
// each code escaped.
void TestCommandLine::unwritableCodesReported()
{
    // Gathers every code from the cases, then keeps only the crafted rows that carry one of those
    // codes.
    QStringList codes;
    for (const auto& c : orv::testdata::unwritableCodeCases())
        codes += c.codes;
    QList<orv::testdata::CraftedRow> rows;
    for (const auto& row : orv::testdata::rowsWithCodes(codes))
        if (codes.contains(row.plu))
            rows.append(row);
    QString out;
    // The rows go into "ORV Data" next to the crafted site, so the ordinary export is unchanged
    // apart from what is left out.
    QVERIFY2(m_kit->sql(QStringLiteral("USE \"ORV Data\";\n") + orv::testdata::craftedRowsSql(rows, 5000), &out),
             qPrintable(out));

    ProgramCopy copy(QStringLiteral("[Database]\nServerIP=127.0.0.12\n"));
    QVERIFY(copy.ok());
    const QString exportFile = copy.path(QStringLiteral("ORVANTA.TXT"));
    const Run run = copy.run({"--export", exportFile});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // Rows whose codes cannot be written are left out of the file, so it matches the crafted file
    // exactly.
    QCOMPARE(fileBytes(exportFile), orv::testdata::craftedFile('.')); // the ordinary lines, unchanged
    const QString text = QString::fromUtf8(run.out);
    // Each code carries 2 items worth 3.75 in all. For 4 codes the line ends "8, amount 15.00".
    QVERIFY2(text.contains(QStringLiteral("Items whose PLU code cannot be written to the file (a comma, a control "
                                          "character or a character outside its code page): %1, amount %2\n")
                               .arg(2 * codes.size())
                               .arg(QString::number(3.75 * codes.size(), 'f', 2))),
             run.out.constData());
    // The per-code check below assumes every code is listed. At most 20 codes are used here.
    QVERIFY(codes.size() <= 20); // every one named
    for (const QString& code : codes)
        QVERIFY2(text.contains(
                     QStringLiteral("  PLU code \"%1\": 2 items, amount 3.75\n").arg(orv::platform::printable(code))),
                 qPrintable(code));
    for (const char c : run.out)
        QVERIFY2(c == '\n' || (quint8(c) >= 0x20 && quint8(c) != 0x7f), run.out.constData());
}

// The tables process keeps one SQL session open, and its locks last as long as that session, so
// the session must stay open until UNLOCK TABLES.
void TestCommandLine::secondRunWhileFirstHoldsLock()
{
    // The first run holds the export lock and waits on the tables, which the
    // administrator holds for a moment; the second stops at once.
    QProcess tables;
    tables.start(kitScript(), {"sql", "--dir", m_kit->dir()});
    QVERIFY(tables.waitForStarted());
    tables.write("LOCK TABLES `ORV Data`.`Order` WRITE, `ORV Data`.`OrderItems` WRITE;\n");
    // The lambda is called inside the macro's condition, so each retry queries again, for up to 20
    // s, until OrderItems shows as in use.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QString inUse;
            m_kit->sql(QStringLiteral("SHOW OPEN TABLES FROM `ORV Data` WHERE In_use > 0"), &inUse);
            return inUse.contains(QLatin1String("OrderItems"));
        }(),
        20000);

    const QString settings = QStringLiteral("[Database]\nServerIP=127.0.0.12\n");
    ProgramCopy first(settings);
    ProgramCopy second(settings);
    QVERIFY(first.ok() && second.ok());
    QProcess firstRun;
    // Started without waiting. The first run takes the export lock and then blocks on the locked
    // tables.
    first.start(firstRun, {"--export", first.path("ORVANTA.TXT")});
    QVERIFY(firstRun.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QString holder;
            // IS_USED_LOCK gives NULL for a free lock, shown here as 'free'. An empty result means
            // the query failed, so it does not count as held either.
            m_kit->sql(QStringLiteral("SELECT IFNULL(IS_USED_LOCK('%1'), 'free')").arg(kLockName), &holder);
            return holder != QLatin1String("free") && !holder.isEmpty();
        }(),
        30000);

    // Must stop at once with exit 6, leaving no file, and must not change the stored date.
    const Run secondRun = second.run({"--export", second.path("ORVANTA.TXT")});
    QCOMPARE(secondRun.exitCode, 6);
    QVERIFY2(secondRun.err.contains("Another Ferromont order export of \"ORV Data\" is running"),
             secondRun.err.constData());
    QVERIFY(secondRun.out.isEmpty());
    QVERIFY(!QFile::exists(second.path("ORVANTA.TXT")));
    QCOMPARE(storedLastExport(*m_kit), QStringLiteral("2005-12-04"));

    // Ending the lock and closing the client's input lets the first run go on and finish.
    tables.write("UNLOCK TABLES;\n");
    tables.closeWriteChannel();
    QVERIFY(tables.waitForFinished(30000));
    QVERIFY(firstRun.waitForFinished(60000));
    QCOMPARE(firstRun.exitCode(), 0);
    QCOMPARE(fileBytes(first.path("ORVANTA.TXT")), orv::testdata::craftedFile('.'));
    // The blocked run then completes the ordinary export and stores the 7th.
    QCOMPARE(storedLastExport(*m_kit), QStringLiteral("2005-12-07"));

    // Given back at the end: the next run is not stopped.
    QString state;
    // 1 means the lock is free again once the first run has ended.
    m_kit->sql(QStringLiteral("SELECT IS_FREE_LOCK('%1')").arg(kLockName), &state);
    QCOMPARE(state, QStringLiteral("1"));
}

void TestCommandLine::serverOptionReachesSecondKit()
{
    // The second kit holds its own sample site (business day 27 November
    // 2026, last export on the 19th) and registers a newer build of the
    // program: the run says so in one line and goes on.
    QVERIFY(m_kit2->sql(QStringLiteral("UPDATE \"Install\".\"Installables\" SET \"Build Number\" = 99 WHERE "
                                       "\"Program Name\" = 'ferromont-export'")));
    // ORVDS.ini names the main kit, but --server must take precedence. The main kit's stored date
    // stays at the 4th.
    ProgramCopy copy(QStringLiteral("[Database]\nServerIP=127.0.0.12\n"));
    QVERIFY(copy.ok());
    const Run run = copy.run({"--export", copy.path("ORVANTA.TXT"), "--server", "127.0.0.13:22017"});
    QVERIFY(m_kit2->sql(QStringLiteral("UPDATE \"Install\".\"Installables\" SET \"Build Number\" = 17 WHERE "
                                       "\"Program Name\" = 'ferromont-export'")));

    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The newer-build note must be the only line on standard error.
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.startsWith("A newer build of this program is registered on the server"), run.err.constData());
    QVERIFY(run.out.startsWith("Ferromont order export is complete!\n\nPLU Codes Exported: "));
    QVERIFY(QFile::exists(copy.path("ORVANTA.TXT")));
    // The day before the second kit's business day, the 27th, is stored as its last export.
    QCOMPARE(storedLastExport(*m_kit2), QStringLiteral("2026-11-26"));
    QCOMPARE(storedLastExport(*m_kit), QStringLiteral("2005-12-04"));
    // No hand-off to an installer: nothing was started beside the program.
    QVERIFY(!QFile::exists(copy.path("AppInstaller.exe")));
}

namespace {

// Reads a file from the source tree under ORV_SOURCE_DIR. Returns an empty string when it cannot
// be opened, which callers verify against.
QString sourceText(const QString& path)
{
    QFile file(qEnvironmentVariable("ORV_SOURCE_DIR") + QLatin1Char('/') + path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The value of "Key=" lines of a unit file, in order.
QStringList unitValues(const QString& unit, const QString& key)
{
    QStringList values;
    for (const QString& line : unit.split(QLatin1Char('\n')))
        if (line.startsWith(key + QLatin1Char('=')))
            values << line.mid(key.size() + 1);
    return values;
}

// The address every example names for the back office's server, and the
// folder of the scheduled export: the tests put their own in their place.
const QString kExampleServer = QStringLiteral("192.168.1.20");
// The folder the shipped schedule exports into. Tests replace it in commands with a ProgramCopy's
// folder.
const QString kExportFolder = QStringLiteral("/var/lib/ferromont-export");

} // namespace

void TestCommandLine::shippedScheduleLines_data()
{
    QTest::addColumn<QString>("file");   // in dist/
    QTest::addColumn<QString>("marker"); // what the line starts with
    // The cron row's marker ends with the user field of a cron.d line, so what follows it begins
    // with the program's path.
    QTest::newRow("systemd service") << "systemd/ferromont-export.service"
                                     << "ExecStart=";
    QTest::newRow("cron line") << "cron/ferromont-export"
                               << "0 4 * * * ferromont-export ";
}

void TestCommandLine::shippedScheduleLines()
{
    // The command of the shipped schedule, in the environment the file
    // gives it, with the program, the server and the export folder where
    // this test keeps them, exports the default range; and every folder it
    // needs is one the file makes or tells the administrator to make.
    QFETCH(QString, file);
    QFETCH(QString, marker);
    const QString text = sourceText(QStringLiteral("dist/") + file);
    QVERIFY(!text.isEmpty());
    QString command;
    QProcessEnvironment environment;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Takes what follows the marker, cut before any " >>" redirection, so a cron line's log
        // redirection is not passed to the program as arguments.
        if (line.startsWith(marker))
            command = line.mid(marker.size()).section(QStringLiteral(" >>"), 0, 0);
        // Assignments come from "Environment=" lines and from lines of the form NAME=value.
        // Comments are skipped, and so are "ExecStart=" and the cron line, which do not match the
        // upper-case pattern.
        QString assignments = line;
        if (line.startsWith(QLatin1String("Environment=")))
            assignments = line.mid(12);
        else if (line.startsWith(QLatin1Char('#')) ||
                 !QRegularExpression(QStringLiteral("^[A-Z_]+=")).match(line).hasMatch())
            continue;
        // splitCommand handles quoted values and several assignments on one line. Each value is
        // what follows the first '=', so a value may contain '=' itself.
        for (const QString& assignment : QProcess::splitCommand(assignments))
            environment.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
    }
    QStringList words = QProcess::splitCommand(command);
    QVERIFY2(words.size() >= 3, qPrintable(command));
    QCOMPARE(words.takeFirst(), QStringLiteral("/usr/bin/ferromont-export"));
    const qsizetype exportAt = words.indexOf(QStringLiteral("--export"));
    QVERIFY(exportAt >= 0 && exportAt + 1 < words.size());
    // The export file must lie directly in kExportFolder.
    QCOMPARE(QFileInfo(words[exportAt + 1]).absolutePath(), kExportFolder);
    QVERIFY2(words.contains(QStringLiteral("--server")), "the schedule names its server");
    QCOMPARE(environment.value(QStringLiteral("LANG")), QStringLiteral("en_US.UTF-8"));
    // Settings and trace in the folders the administrator finds them in.
    QCOMPARE(environment.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/ferromont-export"),
             QStringLiteral("/etc/ferromont-export"));
    QCOMPARE(environment.value(QStringLiteral("XDG_STATE_HOME")) + QStringLiteral("/ferromont-export"), kExportFolder);
    // The systemd unit must make its state and configuration folders itself, work in the export
    // folder, run as its own user and set a start timeout.
    if (file.startsWith(QLatin1String("systemd/"))) {
        QCOMPARE(unitValues(text, QStringLiteral("StateDirectory")), QStringList{QStringLiteral("ferromont-export")});
        QCOMPARE(unitValues(text, QStringLiteral("ConfigurationDirectory")),
                 QStringList{QStringLiteral("ferromont-export")});
        QCOMPARE(unitValues(text, QStringLiteral("WorkingDirectory")), QStringList{kExportFolder});
        QCOMPARE(unitValues(text, QStringLiteral("User")), QStringList{QStringLiteral("ferromont-export")});
        QVERIFY(!unitValues(text, QStringLiteral("TimeoutStartSec")).isEmpty());
    } else {
        // The folders the line writes to are among those it says to make.
        const QString make = text.section(QStringLiteral("install -d -o ferromont-export -g ferromont-export "), 1)
                                 .section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(make.split(QLatin1Char(' ')).contains(kExportFolder), qPrintable(make));
        QVERIFY2(make.split(QLatin1Char(' ')).contains(QStringLiteral("/var/log/ferromont-export")), qPrintable(make));
        QVERIFY(text.contains(QStringLiteral(">>/var/log/ferromont-export/export.log")));
    }

    ProgramCopy copy(QStringLiteral("[Database]\nServerIP=127.0.0.12\n"));
    QVERIFY(copy.ok());
    // replaceInStrings works on substrings, so the export file's path moves into the copy's folder
    // together with the folder itself.
    words.replaceInStrings(kExportFolder, copy.folder());
    words.replaceInStrings(kExampleServer, kMainKit);
    // The file's own environment is passed in, so its LANG applies and ProgramCopy::start drops
    // the C.UTF-8 LC_ALL.
    const Run run = copy.run(words, environment);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(fileBytes(copy.path("ORVANTA.TXT")), orv::testdata::craftedFile('.'));
    QCOMPARE(storedLastExport(*m_kit), QStringLiteral("2005-12-07"));
}

void TestCommandLine::manualExamples()
{
    // Every command in the manual page's examples runs as printed, with the
    // test's server in the place of the example's, on the sample data's day
    // (the second kit holds the sample data as "ORV Data"); the nightly line
    // is the one shipped for cron, which shippedScheduleLines runs.
    const QString page = sourceText(QStringLiteral("packaging/man/ferromont-export.1"));
    QVERIFY(!page.isEmpty());
    QStringList commands;
    bool inExample = false;
    // In roff, ".nf" starts unfilled text and ".fi" ends it. Only lines in between that call the
    // program count as commands.
    for (QString line : page.split(QLatin1Char('\n'))) {
        if (line == QLatin1String(".nf") || line == QLatin1String(".fi")) {
            inExample = line == QLatin1String(".nf");
            continue;
        }
        // "\-" is roff's way of writing a minus, so options are turned back into what a shell
        // receives.
        line.replace(QStringLiteral("\\-"), QStringLiteral("-"));
        if (inExample && line.contains(QLatin1String("ferromont-export ")))
            commands << line;
    }
    QVERIFY2(commands.size() >= 2, qPrintable(commands.join(QLatin1Char('\n'))));
    // The second-to-last piece after splitting on newlines is the last line of a file that ends
    // with a newline.
    const QString cronLine =
        sourceText(QStringLiteral("dist/cron/ferromont-export")).section(QLatin1Char('\n'), -2, -2);
    for (const QString& command : commands) {
        if (command.startsWith(QLatin1String("0 4 * * * "))) {
            QCOMPARE(command, cronLine); // run by shippedScheduleLines
            continue;
        }
        QStringList words = QProcess::splitCommand(command);
        QCOMPARE(words.takeFirst(), QStringLiteral("ferromont-export"));
        // No ORVDS.ini here, so each printed command must carry everything the run needs.
        ProgramCopy copy;
        QVERIFY(copy.ok());
        words.replaceInStrings(kExportFolder, copy.folder());
        // Examples name the server without a port, so the replacement adds the second kit's port.
        words.replaceInStrings(kExampleServer, QStringLiteral("%1:%2").arg(kSecondKit).arg(kSecondKitPort));
        const Run run = copy.run(words);
        QVERIFY2(run.exitCode == 0, qPrintable(command + QStringLiteral(": ") + QString::fromUtf8(run.err)));
        if (words.contains(QStringLiteral("--dry-run")))
            QVERIFY2(!run.out.isEmpty(), qPrintable(command));
    }
}

void TestCommandLine::readmeExamples()
{
    // The README's ORVDS.ini, copied as printed (with the test's server's
    // address), starts the export without a question; its schedule lines
    // are the shipped ones.
    const QString readme = sourceText(QStringLiteral("README.md"));
    // The README shows ORVDS.ini indented by four spaces. The block runs from its "[Database]"
    // line to the first blank line, and that heading line is consumed by the split and added back
    // below.
    const QString ini = readme.section(QStringLiteral("\n    [Database]\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    QVERIFY(!ini.isEmpty());
    QString settings = QStringLiteral("[Database]\n");
    for (const QString& line : ini.split(QLatin1Char('\n')))
        settings += line.mid(4) + QLatin1Char('\n');
    QVERIFY2(settings.contains(QStringLiteral("ServerIP=") + kExampleServer + QLatin1Char('\n')), qPrintable(settings));
    settings.replace(kExampleServer, kMainKit);
    ProgramCopy copy(settings);
    QVERIFY(copy.ok());
    const Run run =
        copy.run({QStringLiteral("--export"), copy.path(QStringLiteral("ORVANTA.TXT")), QStringLiteral("--dry-run")});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(run.out, orv::testdata::craftedFile('.'));

    const QString cron = sourceText(QStringLiteral("dist/cron/ferromont-export"));
    // The README must show the cron file's last line, indented as a code block.
    QVERIFY(readme.contains(QStringLiteral("    ") + cron.section(QLatin1Char('\n'), -2, -2) + QLatin1Char('\n')));
    const QStringList unit =
        sourceText(QStringLiteral("dist/systemd/ferromont-export.service")).split(QLatin1Char('\n'));
    const QString shown =
        readme.section(QStringLiteral("    # ferromont-export.service\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    QVERIFY(!shown.isEmpty());
    // Each line shown for the unit, once its indent is stripped, must be a line of the shipped
    // unit.
    for (const QString& line : shown.split(QLatin1Char('\n')))
        QVERIFY2(unit.contains(line.mid(4)), qPrintable(line));
}

void TestCommandLine::administratorsSettingsForAnotherUser()
{
    // An installation: the program in a folder of root's that the user
    // cannot write, the server named only in the administrator's ORVDS.ini
    // ($XDG_CONFIG_DIRS). An ordinary user (nobody) exports with it; nothing
    // is written beside the program or into the user's settings.
    if (::geteuid() != 0)
        ORV_SKIP("needs root to run the program as another user (setpriv)");
    const passwd* nobody = ::getpwnam("nobody");
    QVERIFY(nobody);
    QTemporaryDir base;
    // The temporary folder is created for its owner only. 0755 lets "nobody" pass through it to
    // the program and its home.
    QVERIFY(::chmod(QFile::encodeName(base.path()).constData(), 0755) == 0);
    const QString programFolder = base.filePath(QStringLiteral("opt"));
    const QString administrators = base.filePath(QStringLiteral("etc/xdg/ferromont-export"));
    const QString home = base.filePath(QStringLiteral("home"));
    // Only "home" is handed to nobody below. The program's folder and the administrator's settings
    // stay root's, so the user cannot write there.
    for (const QString& folder : {programFolder, administrators, home})
        QVERIFY(QDir().mkpath(folder));
    QVERIFY(::chown(QFile::encodeName(home).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    const QString program = programFolder + QStringLiteral("/ferromont-export");
    QVERIFY(QFile::copy(qEnvironmentVariable("ORV_BIN_DIR") + QStringLiteral("/ferromont-export"), program));
    QFile ini(administrators + QStringLiteral("/ORVDS.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The administrator's file uses CR LF line ends, which the program must read like plain LF.
    ini.write("[Database]\r\nServerIP=127.0.0.12\r\n");
    ini.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With XDG_CONFIG_HOME and XDG_STATE_HOME removed, the user's folders fall back under HOME,
    // which is the checked "home" folder.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    // The settings are found only through XDG_CONFIG_DIRS: etc/xdg holds
    // ferromont-export/ORVDS.ini.
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), base.filePath(QStringLiteral("etc/xdg")));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home);
    const QString exportFile = home + QStringLiteral("/ORVANTA.TXT");
    // setpriv drops to nobody's user and group ids and clears the extra groups before starting the
    // program, so the export runs without root's rights.
    process.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=%1").arg(nobody->pw_uid), QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                   QStringLiteral("--clear-groups"), QStringLiteral("--"), program, QStringLiteral("--export"),
                   exportFile});
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QCOMPARE(fileBytes(exportFile), orv::testdata::craftedFile('.'));
    QCOMPARE(storedLastExport(*m_kit), QStringLiteral("2005-12-07"));
    // Hidden entries are listed too, so any settings or trace file written beside the program, or
    // into the user's home, would make these lists longer.
    QCOMPARE(QDir(programFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("ferromont-export")});
    QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("ORVANTA.TXT")});
}

void TestCommandLine::otherArgumentsStartTheWindow_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("none") << QStringList{};
    QTest::newRow("sample") << QStringList{"sample"};
    QTest::newRow("install demo") << QStringList{"install", "demo"};
    QTest::newRow("unknown option") << QStringList{"--fast", "sample"};
    // Export options without --export do not select the command line, so these runs must start the
    // window as well.
    QTest::newRow("export options without --export") << QStringList{"--from", "2005-12-05", "--dry-run"};
}

void TestCommandLine::otherArgumentsStartTheWindow()
{
    // Without a display the window cannot open: the platform's own complaint
    // shows that the window was started, not the command line.
    QFETCH(QStringList, args);
    ProgramCopy copy(QStringLiteral("[Database]\nServerIP=127.0.0.12\n"));
    QVERIFY(copy.ok());
    const Run run = copy.run(args);
    // With every display variable removed, the window fails to start. The platform plugin's
    // complaint on standard error shows it was the window that started.
    QVERIFY2(run.exitCode != 0, run.err.constData());
    QVERIFY2(run.err.contains("platform plugin"), run.err.constData());
    QVERIFY(run.out.isEmpty());
}

ORV_TEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
