// The main window's start-up against a real server of the test's own: the
// business-day rule, the server clock in the workstation's time zone, the
// default range, and the failures.
#include "app/Main.h"
#include "data/dmORVMain.h"
#include "discovery/DiscoveryTiming.h"
#include "discovery/FindServer.h"
#include "platform/AppPaths.h"
#include "platform/DateTimeValue.h"
#include "platform/IniFile.h"
#include "platform/NetworkAdapters.h"
#include "platform/OrvError.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/MessageBoxes.h"
#include "tests/common/KitInstance.h"
#include "tests/common/ModalStep.h"
#include "tests/common/ReadOnlyFolder.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestMain.h"
#include "ui_FindServer.h"
#include "ui_Main.h"

#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <ctime>
#include <memory>
#include <optional>

using orv::platform::dateValue;
using orv::platform::TestOverride;

// Lets data rows carry an optional option value, where an empty optional means the option's row is
// deleted and not inserted again.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// The server clock every test sees unless it installs its own: noon UTC. In the default UTC0 zone
// the local day is therefore the same date.
const QDateTime kServerUtc(QDate(2026, 6, 10), QTime(12, 0), Qt::UTC);

// Setting TZ alone does not change C-library conversions already initialised; tzset makes the new
// zone apply at once. init puts UTC back before each test.
void setTimeZone(const char* tz)
{
    qputenv("TZ", tz);
    tzset();
}
} // namespace

// Each test starts from a settings file naming the kit's server, a fixed server clock, the UTC
// zone and US English dates. Options are written through the kit's SQL before a TformMain runs
// FormCreate. Results are then read from its ui, its accessors and the recorded message boxes.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void businessDayRule_data();
    void businessDayRule();
    void serverClockInWorkstationZone();
    void serverClockInWorkstationDaylightGap();
    void defaultRange_data();
    void defaultRange();
    void nonIntegerUseBusinessDayIsReported();
    void failedConnectionEndsStartup();
    void savedAddressThatFailsCanBeCorrected();
    void failedConnectionLeavesNoWindow();
    void savedServerDownIsShown();
    void refusedLoginIsShown();
    void missingSampleDatabaseIsShown();
    void mismatchedTableIsShown();
    void firstSearchThatCannotListenIsShown();
    void unwritableServerSettingsAreShown();
    void answerNoEndsSilently();
    void abortEndsSilently();
    void newerBuildHandsOffToInstaller_data();
    void newerBuildHandsOffToInstaller();
    void oneTabStopPerControl();
    void emptyStartCalendarOpensTheMonthBeforeTheBusinessDay();
    void unreadableDateIsRefused_data();
    void unreadableDateIsRefused();

private:
    bool setOption(const QString& name, const std::optional<QString>& value);
    // Start-up ends, after the error box with a text containing each part.
    // With `failedAddress`, the discovery dialog first opens on its Not found
    // page with that address in the box, and the person aborts there.
    void expectStartupError(const QStringList& parts, const QString& failedAddress = QString());
    // Start-up ends without any error box.
    void expectSilentEnd();
    // Started once in initTestCase and shared by all tests, so tests that alter its users, tables
    // or rows undo the change with a scope guard.
    std::unique_ptr<KitInstance> m_kit;
    QTemporaryDir m_exeDir;
    // Depends on m_exeDir being declared, and so constructed, before it; if the two members
    // swapped places, filePath would be taken from a folder that does not yet exist.
    const TestOverride<QString> m_executable{orv::platform::executablePathForTests(),
                                             m_exeDir.filePath(QStringLiteral("ferromont-export"))};
    const TestOverride<bool> m_recordBoxes{orv::platform::MessageBoxes::recordingForTests(), true};
    const TestOverride<QStringList> m_arguments{argumentsForTests(), {"ferromont-export"}};
    // Optional so init can install a fresh clock override for each test and cleanup can remove it.
    std::optional<TestOverride<std::function<QDateTime()>>> m_clock;
};

void TestMainWindow::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ORV_TEST_DB_PORT"))
        ORV_SKIP("needs scripts/test (a private network namespace with the POS server kit)");
    // The kit's address is the ServerIP that init writes into the settings file for every test.
    m_kit = std::make_unique<KitInstance>(QStringLiteral("127.0.0.3"), 22007);
    QVERIFY2(m_kit->started(), qPrintable(m_kit->output()));
}

void TestMainWindow::cleanupTestCase()
{
    m_kit.reset();
}

void TestMainWindow::init()
{
    QFile::remove(m_exeDir.filePath("ORVDS.ini")); // nothing remembered from an earlier test
    // Every test begins with the kit's server saved; tests about failures overwrite this entry or
    // remove the file.
    orv::platform::IniFile(m_exeDir.filePath("ORVDS.ini")).writeString("Database", "ServerIP", "127.0.0.3");
    // Tests that need another time install a local override that stacks on this one for their own
    // scope.
    m_clock.emplace(serverClockForTests(), [] { return kServerUtc; });
    setTimeZone("UTC0");
    // US English gives the M/d/yyyy text that the label checks compare against.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestMainWindow::cleanup()
{
    // FormCreate leaves the global data module in place, and the later tests read its session.
    // Deleting it here lets the next start-up build a new one.
    delete DataModuleMain;
    DataModuleMain = nullptr;
    // Drains the recorded boxes so that none is counted by the next test.
    orv::platform::MessageBoxes::takeShown();
    m_clock.reset();
}

bool TestMainWindow::setOption(const QString& name, const std::optional<QString>& value)
{
    // The property's row is always deleted first; with a value it is inserted again, so nullopt
    // leaves the option absent. Both statements go to the kit as one batch, and the value is
    // placed between single quotes as it stands.
    QString statements =
        QStringLiteral("DELETE FROM \"ORV Data\".\"ProgramOptions\" WHERE \"Property\" = '%1';").arg(name);
    if (value)
        statements += QStringLiteral("INSERT INTO \"ORV Data\".\"ProgramOptions\" (\"Property\", \"Value\") "
                                     "VALUES ('%1', '%2');")
                          .arg(name, *value);
    QString out;
    const bool ok = m_kit->sql(statements, &out);
    // The kit's output is logged so that a failed statement shows its reason.
    if (!ok)
        qWarning() << out;
    return ok;
}

void TestMainWindow::businessDayRule_data()
{
    QTest::addColumn<std::optional<QString>>("useBusinessDay");
    QTest::addColumn<std::optional<QString>>("currentBusinessDay");
    QTest::addColumn<double>("expected");
    // dateValue gives a day number whose fractional part is the time of day, so a stored value of
    // storedText + ".75" adds three quarters of a day (18:00).
    const double server = dateValue(QDate(2026, 6, 10));
    const double stored = dateValue(QDate(2026, 5, 20));
    const std::optional<QString> none;
    const QString storedText = QString::number(stored);
    // The stored day is taken only when "Use Business Day" is 1 and the stored value reads as a
    // non-zero number. The absent, empty, 0, 2 and -1 switches all fall back to the server's day,
    // as do missing, zero and text stored values.
    QTest::newRow("absent") << none << std::optional<QString>(storedText) << server;
    QTest::newRow("empty") << std::optional<QString>("") << std::optional<QString>(storedText) << server;
    QTest::newRow("0") << std::optional<QString>("0") << std::optional<QString>(storedText) << server;
    QTest::newRow("1 with a date") << std::optional<QString>("1") << std::optional<QString>(storedText) << stored;
    QTest::newRow("1 with a date and time")
        << std::optional<QString>("1") << std::optional<QString>(storedText + ".75") << stored + 0.75;
    QTest::newRow("1 with none") << std::optional<QString>("1") << none << server;
    QTest::newRow("1 with zero") << std::optional<QString>("1") << std::optional<QString>("0") << server;
    QTest::newRow("1 with text") << std::optional<QString>("1") << std::optional<QString>("soon") << server;
    QTest::newRow("2") << std::optional<QString>("2") << std::optional<QString>(storedText) << server;
    QTest::newRow("-1") << std::optional<QString>("-1") << std::optional<QString>(storedText) << server;
}

void TestMainWindow::businessDayRule()
{
    QFETCH(std::optional<QString>, useBusinessDay);
    QFETCH(std::optional<QString>, currentBusinessDay);
    QFETCH(double, expected);
    QVERIFY(setOption("Use Business Day", useBusinessDay));
    QVERIFY(setOption("Current Business Day", currentBusinessDay));

    TformMain window;
    window.FormCreate();
    // A valid configuration must not ask the program to end.
    QVERIFY(!window.terminateRequested());
    QCOMPARE(window.CurrentBusinessDay(), expected);
    const QDate day = orv::platform::dateOf(expected);
    // The label shows the chosen day as M/d/yyyy, and the end picker always holds the day before
    // it, both as a date and as a day number.
    QCOMPARE(window.ui().labCurrentDay->text(), day.toString(QStringLiteral("M/d/yyyy")));
    QCOMPARE(window.ui().dtpEnd->date(), day.addDays(-1));
    QCOMPARE(window.ui().dtpEnd->dateValue(), dateValue(day.addDays(-1)));
}

void TestMainWindow::serverClockInWorkstationZone()
{
    QVERIFY(setOption("Use Business Day", std::nullopt));
    // Stacks over the clock from init for this test only: the server reads 23:30 UTC.
    const TestOverride clock(serverClockForTests(),
                             [] { return QDateTime(QDate(2026, 6, 10), QTime(23, 30), Qt::UTC); });
    setTimeZone("XXX-2"); // two hours east of UTC
    TformMain window;
    window.FormCreate();
    // 23:30 UTC plus two hours is 01:30 on the following day, so the business day moves one day
    // forward.
    QCOMPARE(window.CurrentBusinessDay(), dateValue(QDate(2026, 6, 11)));
    // The same conversion in day numbers: 23.5/24 of one day becomes 1.5/24 of the next.
    QCOMPARE(UTCToLocalDateTime(dateValue(QDate(2026, 6, 10)) + 23.5 / 24), dateValue(QDate(2026, 6, 11)) + 1.5 / 24);
}

void TestMainWindow::serverClockInWorkstationDaylightGap()
{
    // 02:30 UTC on 8 March 2026 is 21:30 on 7 March in New York, while 02:30
    // on 8 March does not exist there as a local time (clocks go from 02:00
    // to 03:00): the UTC fields must not be taken for a local time.
    QVERIFY(setOption("Use Business Day", std::nullopt));
    const TestOverride clock(serverClockForTests(), [] { return QDateTime(QDate(2026, 3, 8), QTime(2, 30), Qt::UTC); });
    // Eastern time with daylight saving starting on March's second Sunday. At 02:30 UTC standard
    // time still applies, five hours behind UTC.
    setTimeZone("EST5EDT,M3.2.0,M11.1.0");
    TformMain window;
    window.FormCreate();
    QCOMPARE(window.CurrentBusinessDay(), dateValue(QDate(2026, 3, 7)));
    // ServerDateTime is the server clock in local time: 02:30 UTC minus five hours is 21:30 on the
    // previous day.
    QCOMPARE(ServerDateTime(), dateValue(QDate(2026, 3, 7)) + 21.5 / 24);
    // The end date is the day before that local business day.
    QCOMPARE(window.ui().dtpEnd->dateValue(), dateValue(QDate(2026, 3, 6)));
}

void TestMainWindow::defaultRange_data()
{
    QTest::addColumn<std::optional<QString>>("lastExport");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("start");
    // A last export on one day makes the start the following day, while the label shows the export
    // day itself.
    QTest::newRow("5 June") << std::optional<QString>(QString::number(dateValue(QDate(2026, 6, 5)))) << "6/5/2026"
                            << dateValue(QDate(2026, 6, 6));
    // With no option, or a stored 0, the label is empty and the start picker is empty with day
    // number 0.
    QTest::newRow("none") << std::optional<QString>() << "" << 0.0;
    QTest::newRow("stored as 0") << std::optional<QString>("0") << "" << 0.0;
}

void TestMainWindow::defaultRange()
{
    QFETCH(std::optional<QString>, lastExport);
    QFETCH(QString, label);
    QFETCH(double, start);
    QVERIFY(setOption("Use Business Day", std::optional<QString>("1")));
    // With the business day stored, the end is always the day before it, whatever the last export
    // was.
    QVERIFY(setOption("Current Business Day", std::optional<QString>(QString::number(dateValue(QDate(2026, 6, 9))))));
    QVERIFY(setOption("Last Ferromont Export Dat", lastExport));

    TformMain window;
    window.FormCreate();
    QCOMPARE(window.ui().labLastExportDate->text(), label);
    QCOMPARE(window.ui().dtpStart->dateValue(), start);
    QCOMPARE(window.ui().dtpStart->isEmpty(), start == 0);
    // LastExportDate is the start minus one day, or 0 when the start is empty.
    QCOMPARE(window.LastExportDate(), start == 0 ? 0.0 : start - 1);
    QCOMPARE(window.ui().dtpEnd->dateValue(), dateValue(QDate(2026, 6, 8)));
}

void TestMainWindow::nonIntegerUseBusinessDayIsReported()
{
    // "yes" cannot be converted to an integer, so FormCreate must throw rather than return.
    QVERIFY(setOption("Use Business Day", std::optional<QString>("yes")));
    TformMain window;
    try {
        window.FormCreate();
        QFAIL("start-up must raise the conversion error");
    } catch (const orv::OrvError& e) {
        QCOMPARE(e.message(), QStringLiteral("'yes' is not a valid integer value"));
    }
    // After the throw no termination is requested, the business day stays 0, the labels keep their
    // text and both pickers are empty.
    QVERIFY(!window.terminateRequested());
    QCOMPARE(window.CurrentBusinessDay(), 0.0);
    QCOMPARE(window.ui().labCurrentDay->text(), QStringLiteral("10/12/2005"));
    QCOMPARE(window.ui().labLastExportDate->text(), QStringLiteral("10/12/2005"));
    QVERIFY(window.ui().dtpStart->isEmpty());
    QVERIFY(window.ui().dtpEnd->isEmpty());
    // The kit's options outlast this test, so a valid value is written back.
    QVERIFY(setOption("Use Business Day", std::optional<QString>("1")));
}

void TestMainWindow::failedConnectionEndsStartup()
{
    // Nothing listens at this address; the person aborts in the dialog that
    // offers to correct it.
    orv::platform::IniFile(m_exeDir.filePath("ORVDS.ini")).writeString("Database", "ServerIP", "127.0.0.9");
    expectStartupError({"127.0.0.9"}, "127.0.0.9");
}

void TestMainWindow::savedAddressThatFailsCanBeCorrected()
{
    // The saved address is mistyped: after the error the person types the
    // server's address on the Not found page and connects.
    orv::platform::IniFile(m_exeDir.filePath("ORVDS.ini")).writeString("Database", "ServerIP", "127.0.0.9");
    QString offered;
    bool visibleAtOnce = false;
    // Called for each discovery dialog created. The dialog runs modally inside FormCreate, so a
    // timer polls until it is visible and acts from within its loop.
    const TestOverride onCreated(
        orv::discovery::findServerCreatedForTests(), [&](orv::discovery::TformFindDatabaseServer& form) {
            // Parented to the form, so the timer is deleted with the dialog.
            auto* poll = new QTimer(&form);
            QObject::connect(poll, &QTimer::timeout, &form, [&, poll] {
                if (!form.isVisible())
                    return;
                poll->stop();
                // When the dialog first appears it must already count as seen by the user, be on
                // the ServerList page and show the address panel.
                visibleAtOnce = form.seenByUser() &&
                                form.currentPage() == orv::discovery::TformFindDatabaseServer::Page::ServerList &&
                                form.ui().panelServerIP->isVisible();
                offered = form.ui().edComputerIP->text();
                // Replaces the mistyped address with the kit's and presses Close, which in this
                // case connects.
                form.ui().edComputerIP->setText("127.0.0.3");
                QTest::mouseClick(form.ui().btnClose, Qt::LeftButton);
            });
            poll->start(20);
        });
    TformMain window;
    window.FormCreate();
    QVERIFY(!window.terminateRequested());
    QVERIFY(visibleAtOnce);
    QCOMPARE(offered, QStringLiteral("127.0.0.9"));
    // The session uses the corrected address and is active.
    QCOMPARE(DataModuleMain->sesAppSession.remoteAddress(), QStringLiteral("127.0.0.3"));
    QVERIFY(DataModuleMain->sesAppSession.active());
    const auto shown = orv::platform::MessageBoxes::takeShown();
    // Exactly one box was shown, and it is the error naming the failed address.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, orv::platform::MessageBoxes::Kind::Error);
    QVERIFY2(shown[0].text.contains("127.0.0.9"), qPrintable(shown[0].text));
    QVERIFY(window.CurrentBusinessDay() != 0); // start-up went on
}

void TestMainWindow::failedConnectionLeavesNoWindow()
{
    // The real program on a display of its own, from a folder whose settings
    // name an address where nothing listens: it shows the error box; once
    // the person presses Enter on it, the discovery dialog offers to correct
    // the address, and after Abort Connection there the program ends without
    // a window left.
    QTemporaryDir dir;
    const QString program = dir.filePath("ferromont-export");
    // The real program is copied from ORV_BIN_DIR into a temporary folder so that its settings
    // file can sit beside it.
    QVERIFY(QFile::copy(qEnvironmentVariable("ORV_BIN_DIR") + "/ferromont-export", program));
    orv::platform::IniFile(dir.filePath("ORVDS.ini")).writeString("Database", "ServerIP", "127.0.0.9");
    // When ORV_SCREENSHOT_DIR is set, the screenshots are kept there; otherwise they go into the
    // temporary folder.
    const QString shotDir = qEnvironmentVariable("ORV_SCREENSHOT_DIR", dir.path());
    const QString shot = QDir(shotDir).filePath("startup-error.png");
    const QString dialogShot = QDir(shotDir).filePath("startup-error-not-found.png");
    // Old screenshots are removed so the size checks can only pass on new ones.
    QFile::remove(shot);
    QFile::remove(dialogShot);
    // Xvfb picks a free display itself (-displayfd), so parallel runs never
    // race for one.
    const QString script = QStringLiteral(R"SH(
Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$DISPLAYFILE" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null' EXIT
for i in $(seq 100); do
    [ -s "$DISPLAYFILE" ] && break
    sleep 0.1
done
export DISPLAY=":$(cat "$DISPLAYFILE")"
"$PROGRAM" & pid=$!
win=
for i in $(seq 300); do
    win=$(xdotool search --onlyvisible --name '^Ferromont Data Export Utility$' 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$win" ]; then
    echo "no window"
    kill "$pid" 2>/dev/null
    wait "$pid"
    echo "ended=$?"
    exit 0
fi
sleep 1
echo "box windows=$(xdotool search --onlyvisible --name . 2>/dev/null | wc -l)"
import -window root "$SHOT"
xdotool windowfocus --sync "$win" key Return
dialog=
for i in $(seq 100); do
    dialog=$(xdotool search --onlyvisible --name '^Data Server Discovery$' 2>/dev/null | head -n 1)
    [ -n "$dialog" ] && break
    sleep 0.1
done
if [ -z "$dialog" ]; then
    echo "no dialog"
else
    sleep 1
    echo "dialog windows=$(xdotool search --onlyvisible --name . 2>/dev/null | wc -l)"
    import -window root "$DIALOGSHOT"
    # "Abort Connection": the centre of btnAbort in FindServer.ui.
    xdotool mousemove --window "$dialog" 315 167 click 1
fi
for i in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "still running"
    kill "$pid"
fi
wait "$pid"
echo "ended=$?"
)SH");
    // The script reports through its output: "no window", "no dialog" or "still running" on
    // failure, the count of visible windows before each screenshot, and the program's exit status
    // as "ended=".
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PROGRAM", program);
    env.insert("SHOT", shot);
    env.insert("DIALOGSHOT", dialogShot);
    env.insert("DISPLAYFILE", dir.filePath("display"));
    // xcb makes the program draw on the script's virtual display and not offscreen, so its windows
    // can be found and pressed.
    env.insert("QT_QPA_PLATFORM", "xcb");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("sh", {"-c", script});
    // The script's loops wait at most about 10 s, 30 s, 10 s and 10 s, plus two one-second pauses,
    // about 62 s in all, so 90 s bounds a full run.
    QVERIFY(p.waitForFinished(90000));
    const QString output = QString::fromLocal8Bit(p.readAll());
    QVERIFY2(!output.contains("no window") && !output.contains("no dialog") && !output.contains("still running"),
             qPrintable(output));
    // The error box, then the dialog, each the only window: the main window
    // never opened.
    QVERIFY2(output.contains("box windows=1"), qPrintable(output));
    QVERIFY2(output.contains("dialog windows=1"), qPrintable(output));
    // ended=0 means the program exited by itself with status 0 after Abort, without the script
    // having to kill it.
    QVERIFY2(output.contains("ended=0"), qPrintable(output));
    // Both screenshots must exist and be non-empty.
    QVERIFY(QFileInfo(shot).size() > 0);
    QVERIFY(QFileInfo(dialogShot).size() > 0);
    // Aborted: the settings are as they were.
    QCOMPARE(orv::platform::IniFile(dir.filePath("ORVDS.ini")).readString("Database", "ServerIP", ""),
             QStringLiteral("127.0.0.9"));
}

void TestMainWindow::expectStartupError(const QStringList& parts, const QString& failedAddress)
{
    // Earlier boxes are discarded so only this start-up's boxes are counted.
    orv::platform::MessageBoxes::takeShown();
    QStringList offered; // the address box of each dialog that opened, as the person saw it
    const TestOverride onCreated(
        orv::discovery::findServerCreatedForTests(), [&offered](orv::discovery::TformFindDatabaseServer& form) {
            auto* poll = new QTimer(&form);
            QObject::connect(poll, &QTimer::timeout, &form, [&form, &offered, poll] {
                // Waits until the dialog is seen on its ServerList page, records the address shown
                // in its box, then presses Abort Connection.
                if (!form.seenByUser() ||
                    form.currentPage() != orv::discovery::TformFindDatabaseServer::Page::ServerList)
                    return;
                poll->stop();
                offered << form.ui().edComputerIP->text();
                QTest::mouseClick(form.ui().btnAbort, Qt::LeftButton);
            });
            poll->start(20);
        });
    // The file's raw bytes are compared, so any rewrite fails the check, even one that stores the
    // same value.
    const QByteArray settingsBefore = fileBytes(m_exeDir.filePath("ORVDS.ini"));
    TformMain window;
    window.FormCreate();
    // With no failedAddress, no discovery dialog may open at all; otherwise exactly one opens,
    // showing that address.
    QCOMPARE(offered, failedAddress.isEmpty() ? QStringList() : QStringList{failedAddress});
    if (!failedAddress.isEmpty()) // aborted: nothing stored changed
        QCOMPARE(fileBytes(m_exeDir.filePath("ORVDS.ini")), settingsBefore);
    QVERIFY(window.terminateRequested());
    QVERIFY(!window.isVisible());
    // Non-error boxes such as questions are skipped. Exactly one error must remain, and its text
    // must contain every part.
    QList<orv::platform::MessageBoxes::Shown> errors;
    for (const auto& box : orv::platform::MessageBoxes::takeShown())
        if (box.kind == orv::platform::MessageBoxes::Kind::Error)
            errors.append(box);
    QCOMPARE(errors.size(), 1);
    for (const QString& part : parts)
        QVERIFY2(errors[0].text.contains(part), qPrintable(errors[0].text));
}

void TestMainWindow::expectSilentEnd()
{
    TformMain window;
    window.FormCreate();
    QVERIFY(window.terminateRequested());
    QVERIFY(!window.isVisible());
    // Boxes of other kinds may appear; none may be an error.
    for (const auto& box : orv::platform::MessageBoxes::takeShown())
        QVERIFY2(box.kind != orv::platform::MessageBoxes::Kind::Error, qPrintable(box.text));
}

void TestMainWindow::savedServerDownIsShown()
{
    // Nothing listens at the saved address.
    orv::platform::IniFile(m_exeDir.filePath("ORVDS.ini")).writeString("Database", "ServerIP", "127.0.0.9");
    expectStartupError({"127.0.0.9"}, "127.0.0.9");
}

void TestMainWindow::refusedLoginIsShown()
{
    QVERIFY(m_kit->sql("ALTER USER 'ORV User'@'%' IDENTIFIED BY 'changed'"));
    // Puts the original password back even when a check fails partway through.
    auto restore = qScopeGuard([this] { m_kit->sql("ALTER USER 'ORV User'@'%' IDENTIFIED BY 'hobtral'"); });
    // The dialog opens on the kit's own address because that is the saved one.
    expectStartupError({"refused the login", "ORV User", "Access denied"}, "127.0.0.3");
}

void TestMainWindow::missingSampleDatabaseIsShown()
{
    // The database does not come back; no other test here uses it.
    QVERIFY(m_kit->sql("DROP DATABASE IF EXISTS \"ORV Sample\""));
    // With the extra "sample" argument, start-up needs the database just dropped, so the error
    // names it. No discovery dialog may open for this failure.
    const TestOverride arguments(argumentsForTests(), {"ferromont-export", "sample"});
    expectStartupError({"ORV Sample"});
}

void TestMainWindow::mismatchedTableIsShown()
{
    // Renames a column in the Audit table; the error must name both the expected column and the
    // table. The guard renames it back.
    QVERIFY(m_kit->sql("ALTER TABLE \"ORV Data\".\"Audit\" CHANGE \"Item ID\" \"Item Code\" VARCHAR(20) NULL"));
    auto restore = qScopeGuard(
        [this] { m_kit->sql("ALTER TABLE \"ORV Data\".\"Audit\" CHANGE \"Item Code\" \"Item ID\" VARCHAR(20) NULL"); });
    expectStartupError({"Item ID", "Audit"});
}

void TestMainWindow::firstSearchThatCannotListenIsShown()
{
    // No saved server: the search starts at once, and its reply port is
    // held, so it cannot listen. Nothing is sent.
    QFile::remove(m_exeDir.filePath("ORVDS.ini"));
    const orv::platform::ListAdapterSource noAdapters;
    // An empty adapter list is installed for the search.
    const TestOverride adapters(orv::platform::adapterSourceForTests(), &noAdapters);
    QUdpSocket holder;
    // The reply port is bound here first, so the search cannot bind it, and the error must name
    // that port.
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, 22010));
    expectStartupError({"22010"});
}

void TestMainWindow::unwritableServerSettingsAreShown()
{
    // An installation, whose settings live in the user's XDG folder, and that
    // folder cannot be written: the selection cannot remember the server it
    // connected to.
    QTemporaryDir folder;
    QTemporaryDir config;
    const QString own = config.filePath("ferromont-export");
    QVERIFY(QDir().mkpath(own));
    orv::platform::IniFile(own + "/ORVDS.ini").writeString("Database", "ServerIP", "127.0.0.3");
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    // Whether the variable was set is kept apart from its value, so an originally unset variable
    // ends up unset rather than empty.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("XDG_CONFIG_HOME", previous);
        else
            qunsetenv("XDG_CONFIG_HOME");
    });
    const TestOverride executable(orv::platform::executablePathForTests(), folder.filePath("ferromont-export"));
    // Both the program's folder and the config folder are made read-only. The error must name the
    // config file's path.
    ReadOnlyFolder readOnlyProgram(folder.path());
    QVERIFY2(readOnlyProgram.ready(), qPrintable(readOnlyProgram.error()));
    ReadOnlyFolder readOnly(own);
    QVERIFY2(readOnly.ready(), qPrintable(readOnly.error()));
    expectStartupError({"Unable to write to " + own + "/ORVDS.ini"});
}

void TestMainWindow::answerNoEndsSilently()
{
    // The default server differs from the saved address: the changed-server
    // question, answered "No", is the person's own choice.
    orv::platform::IniFile(m_exeDir.filePath("ORVDS.ini")).writeString("Database", "ServerName", "BACKOFFICE");
    auto restore = qScopeGuard(
        [this] { orv::platform::IniFile(m_exeDir.filePath("ORVDS.ini")).deleteKey("Database", "ServerName"); });
    // The next recorded question is answered No.
    orv::platform::MessageBoxes::setNextAnswer(false);
    expectSilentEnd();
}

void TestMainWindow::abortEndsSilently()
{
    if (qEnvironmentVariable("ORV_NETNS") != QLatin1String("1"))
        ORV_SKIP("searches: runs only inside the suite's private network namespace (ORV_NETNS=1)");
    // Nobody answers; on the Not found page the person chooses Abort Connection.
    QFile::remove(m_exeDir.filePath("ORVDS.ini"));
    const orv::platform::ListAdapterSource noAdapters;
    const TestOverride adapters(orv::platform::adapterSourceForTests(), &noAdapters);
    // Both discovery intervals are shortened to 20 so the search reaches Not found quickly.
    const TestOverride intervals(orv::discovery::discoveryIntervalsForTests(), {20, 20});
    bool aborted = false;
    const TestOverride onCreated(
        orv::discovery::findServerCreatedForTests(), [&aborted](orv::discovery::TformFindDatabaseServer& form) {
            auto* poll = new QTimer(&form);
            QObject::connect(poll, &QTimer::timeout, &form, [&form, &aborted, poll] {
                if (form.seenByUser() &&
                    form.currentPage() == orv::discovery::TformFindDatabaseServer::Page::ServerList) {
                    poll->stop();
                    // Set before the click, because the click ends the dialog's loop.
                    aborted = true;
                    QTest::mouseClick(form.ui().btnAbort, Qt::LeftButton);
                }
            });
            poll->start(20);
        });
    expectSilentEnd();
    QVERIFY(aborted);
}

void TestMainWindow::newerBuildHandsOffToInstaller_data()
{
    QTest::addColumn<int>("registered");
    QTest::addColumn<bool>("handsOff");
    // The program is build 17 (FileVersion 2.5.0.17).
    QTest::newRow("18 registered") << 18 << true;
    QTest::newRow("17 registered") << 17 << false;
    QTest::newRow("16 registered") << 16 << false;
}

void TestMainWindow::newerBuildHandsOffToInstaller()
{
    QFETCH(int, registered);
    QFETCH(bool, handsOff);
    // The registered build is compared with the program's own build: only a higher one hands off.
    QVERIFY(m_kit->sql(QStringLiteral("UPDATE \"Install\".\"Installables\" SET \"Build Number\" = %1 "
                                      "WHERE \"Program Name\" = 'ferromont-export'")
                           .arg(registered)));
    // Puts the registered build back even when a check fails.
    auto restore = qScopeGuard([this] {
        m_kit->sql("UPDATE \"Install\".\"Installables\" SET \"Build Number\" = 17 "
                   "WHERE \"Program Name\" = 'ferromont-export'");
    });

    // The real program in a folder whose path holds a space, beside a
    // stand-in installer that writes down its arguments.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("Back Office"));
    const QString folder = dir.filePath("Back Office");
    const QString program = folder + "/ferromont-export";
    QVERIFY(QFile::copy(qEnvironmentVariable("ORV_BIN_DIR") + "/ferromont-export", program));
    const QString record = dir.filePath("installer-arguments.txt");
    QFile installer(folder + "/AppInstaller.exe");
    QVERIFY(installer.open(QIODevice::WriteOnly));
    // The script writes each argument it receives on a line of its own into the record file; the
    // path sits between single quotes.
    installer.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(record).toUtf8());
    installer.close();
    // The owner must be able to execute the file for the program to start it.
    installer.setPermissions(installer.permissions() | QFileDevice::ExeOwner);
    orv::platform::IniFile(folder + "/ORVDS.ini").writeString("Database", "ServerIP", "127.0.0.3");

    QProcess p;
    p.start(program, {});
    // A hand-off must end the program within 30 s. Otherwise the program is expected to stay up,
    // so running for 5 s counts as success and it is then killed.
    const bool ended = p.waitForFinished(handsOff ? 30000 : 5000);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    QCOMPARE(ended, handsOff);
    if (handsOff) {
        QCOMPARE(p.exitCode(), 0);
        // The installer runs on by itself; wait until it has written.
        const auto recorded = [&record] {
            QFile f(record);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        // The installer gets "u" and the program's full path as two separate arguments, with the
        // space in the folder name kept inside the path.
        QTRY_COMPARE_WITH_TIMEOUT(recorded(), QStringLiteral("u\n%1\n").arg(program), 5000);
    } else {
        QVERIFY(!QFile::exists(record));
    }
}

void TestMainWindow::oneTabStopPerControl()
{
    QVERIFY(setOption("Last Ferromont Export Dat", QString::number(dateValue(QDate(2026, 6, 5)))));
    TformMain window;
    window.FormCreate();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.ui().dtpStart->setFocus(Qt::TabFocusReason);
    // Starting at dtpStart, six Tabs must visit each of the other five controls once, in order,
    // and come back to dtpStart.
    QStringList stops{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops.append(QApplication::focusWidget()->objectName());
    }
    // "Preview..." between "Close" and "About...", as it sits between them.
    QCOMPARE(stops,
             (QStringList{"dtpStart", "dtpEnd", "btnExport", "btnClose", "btnPreview", "RzButton1", "dtpStart"}));
}

void TestMainWindow::emptyStartCalendarOpensTheMonthBeforeTheBusinessDay()
{
    QVERIFY(setOption("Use Business Day", std::optional<QString>("1")));
    QVERIFY(setOption("Current Business Day", std::optional<QString>(QString::number(dateValue(QDate(2026, 6, 9))))));
    QVERIFY(setOption("Last Ferromont Export Dat", std::nullopt));
    TformMain window;
    window.FormCreate();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(window.ui().dtpStart->isEmpty());
    window.ui().dtpStart->setFocus(Qt::TabFocusReason);
    // F4 opens the picker's calendar.
    QTest::keyClick(window.ui().dtpStart, Qt::Key_F4);
    QCalendarWidget* calendar = window.ui().dtpStart->calendarWidget();
    QVERIFY(calendar && calendar->isVisible());
    QCOMPARE(calendar->yearShown(), 2026);
    // The empty start picker opens on the month before the business day's month.
    QCOMPARE(calendar->monthShown(), 5);
    QTest::keyClick(calendar, Qt::Key_Escape);
    // Escape closes the calendar without choosing, so the picker stays empty.
    QVERIFY(window.ui().dtpStart->isEmpty());
}

void TestMainWindow::unreadableDateIsRefused_data()
{
    QTest::addColumn<bool>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("preview"); // "Preview..." instead of "Export Order Data"
    QTest::newRow("start") << true << "13/45/26"
                           << "The Export Start Date \"13/45/26\" is not a valid date." << false;
    QTest::newRow("end") << false << "6/1/2O26"
                         << "The Export End Date \"6/1/2O26\" is not a valid date." << false;
    // Previewed, an unreadable start would read as no date, the whole history.
    QTest::newRow("preview, start") << true << "abc"
                                    << "The Export Start Date \"abc\" is not a valid date." << true;
    QTest::newRow("preview, end") << false << "11/2o/26"
                                  << "The Export End Date \"11/2o/26\" is not a valid date." << true;
}

void TestMainWindow::unreadableDateIsRefused()
{
    QFETCH(bool, start);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(bool, preview);
    QVERIFY(setOption("Use Business Day", std::optional<QString>("1")));
    QVERIFY(setOption("Current Business Day", std::optional<QString>(QString::number(dateValue(QDate(2026, 6, 9))))));
    QVERIFY(setOption("Last Ferromont Export Dat", std::nullopt));
    // A run that got that far would find no file name.
    const TestOverride recordDialogs(orv::platform::FileDialogs::recordingForTests(), true);
    TformMain window;
    window.FormCreate();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* picker = start ? window.ui().dtpStart : window.ui().dtpEnd;
    picker->setFocus(Qt::TabFocusReason);
    // Everything is selected first, so the typed text replaces what the picker held.
    picker->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(picker, typed);
    // A preview that ran regardless would wait in its window.
    bool previewShown = false;
    // Any modal window that opens is closed so the test cannot hang, and the flag records that one
    // opened.
    const orv::testsupport::ModalStep closePreview([&previewShown](QWidget* w) {
        previewShown = true;
        w->close();
    });
    QTest::mouseClick(preview ? window.ui().btnPreview : window.ui().btnExport, Qt::LeftButton);

    QVERIFY(!previewShown);
    const auto shown = orv::platform::MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    // The refusal is a single information box naming the field and quoting the text exactly as
    // typed.
    QCOMPARE(shown[0].kind, orv::platform::MessageBoxes::Kind::Information);
    QCOMPARE(shown[0].text, message);
    QVERIFY(orv::platform::FileDialogs::takeRequests().isEmpty());
    // The text stays as typed, for the user to correct.
    QCOMPARE(picker->findChild<QLineEdit*>()->text(), typed);
    // The focus stays on the picker so the date can be corrected there.
    QVERIFY(picker->hasFocus());
}

ORV_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
