// What a screen reader is told, read through the desktop's real
// accessibility bus (AT-SPI) as Orca reads it: the program's windows on a
// display of their own (tests/gui/desktop-session), their objects by role,
// name, description and label, and every control named; the progress
// window's announcements as the bus delivers them; and the window icon at
// every size, as the window system holds it.
#include "platform/AppPaths.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/TestMain.h"
#include "ui_ExportProgressWindow.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

using orv::platform::MessageBoxes;
using orv::platform::TestOverride;
using orv::testsupport::makeProgramWindow;

namespace {

// One object as the bus tells it.
struct Accessible
{
    // Nesting level as the reader reports it; describe indents two spaces for each level, so a
    // failure message shows the tree's shape.
    int depth = 0;
    QString role;
    QString name;
    QString description;
    QString value;
    // Parsed from a comma-separated field; labelledBy below comes from a field separated by "|"
    // instead.
    QStringList states;
    QStringList labelledBy;
};

// The reader is started directly as a program, so the script under ORV_SOURCE_DIR must be
// executable.
QString script()
{
    return qEnvironmentVariable("ORV_SOURCE_DIR") + QStringLiteral("/tests/gui/atspi-tree.py");
}

// Runs the reader script while this process goes on answering the bus (the
// reader asks the program for every object). `onLine` sees each line of
// its output as it comes.
QString runReader(const QStringList& arguments, const std::function<void(const QString&)>& onLine = {},
                  int* exitCode = nullptr)
{
    QProcess reader;
    QString output;
    QEventLoop loop;
    // Only complete lines are taken here, and chopped(1) drops each line's newline; a partial line
    // stays buffered until more output arrives or the final read after the loop collects it.
    QObject::connect(&reader, &QProcess::readyReadStandardOutput, &reader, [&] {
        while (reader.canReadLine()) {
            const QString line = QString::fromUtf8(reader.readLine()).chopped(1);
            output += line + QLatin1Char('\n');
            if (onLine)
                onLine(line);
        }
    });
    // Finishing, a process error and the guard timer below all quit the same loop, so whichever
    // comes first ends the wait.
    QObject::connect(&reader, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&reader, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Sixty seconds at most; while the loop runs, this process keeps handling events, which is how
    // it answers the reader's questions.
    guard.start(60000);
    // The reader's error output goes straight to the test's own, so only standard output is parsed
    // as lines.
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(script(), arguments);
    loop.exec();
    // Only the guard's timeout leaves the reader still running; it is killed and waited for so the
    // QProcess is not destroyed while its process lives.
    if (reader.state() != QProcess::NotRunning) {
        reader.kill();
        reader.waitForFinished();
    }
    // Anything left without a final newline, e.g. a last line the slot could not take as complete.
    output += QString::fromUtf8(reader.readAllStandardOutput());
    // A crashed or killed reader reports -1, so readTree treats it like any other failure.
    if (exitCode)
        *exitCode = reader.exitStatus() == QProcess::NormalExit ? reader.exitCode() : -1;
    return output;
}

// Each line holds seven tab-separated fields: depth, role, name, description, value, states,
// labels. Shorter lines are skipped, extra fields ignored, and a non-zero exit gives an empty
// list, which the window test reports as the window missing from the bus.
QList<Accessible> readTree(const QString& windowTitle)
{
    int exitCode = -1;
    const QString output = runReader({"tree", QApplication::applicationName(), windowTitle}, {}, &exitCode);
    QList<Accessible> objects;
    if (exitCode != 0)
        return objects;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() < 7)
            continue;
        objects.append({f[0].toInt(), f[1], f[2], f[3], f[4], f[5].split(',', Qt::SkipEmptyParts),
                        f[6].split('|', Qt::SkipEmptyParts)});
    }
    return objects;
}

// One line per object for failure messages; the states are read but left out here.
QString describe(const Accessible& a)
{
    return QStringLiteral("%1%2 \"%3\" (%4) [%5] labelled by %6")
        .arg(QString(a.depth * 2, QLatin1Char(' ')), a.role, a.name, a.description, a.value, a.labelledBy.join(','));
}

// "role|name|description|label|value": the name exact, or contained when it
// starts with "~"; the description contained; the label one that labels it;
// empty fields are not checked.
bool matches(const Accessible& a, const QString& expected)
{
    // Missing fields come back empty from value(), so "label|Last Date Exported:" checks role and
    // name only. Example: "combo box|~12/5/|The first business day to export|Export Start Date:"
    // needs role "combo box", a name containing "12/5/", that description text, and "Export Start
    // Date:" among the labels; the value is not checked. An empty description always passes, since
    // every string contains "".
    const QStringList f = expected.split(QLatin1Char('|'));
    const QString name = f.value(1);
    return a.role == f.value(0) &&
           (name.isEmpty() || (name.startsWith('~') ? a.name.contains(name.mid(1)) : a.name == name)) &&
           a.description.contains(f.value(2)) && (f.value(3).isEmpty() || a.labelledBy.contains(f.value(3))) &&
           (f.value(4).isEmpty() || a.value == f.value(4));
}

// The roles of what a person operates.
const QStringList kControlRoles = {"push button",  "check box",   "radio button", "combo box",  "text",
                                   "list",         "list item",   "table",        "table cell", "table column header",
                                   "progress bar", "spin button", "slider",       "page tab"};

} // namespace

// Each test shows real program windows, then reads them back through the reader script while this
// process answers the bus.
class TestScreenReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowsAsAScreenReaderFindsThem_data();
    void windowsAsAScreenReaderFindsThem();
    void progressIsAnnounced();
    void windowIconAtEverySize();

private:
    QTemporaryDir m_dir;
    std::optional<TestOverride<QString>> m_executable;
    std::optional<TestOverride<bool>> m_recordBoxes;
};

void TestScreenReader::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        ORV_SKIP("runs on a desktop of its own: tests/gui/desktop-session tst_screenreader");
    // The expected texts below are written in this locale's form: dates month first, as "12/5/",
    // and thousands grouped with commas, as "1,500".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestScreenReader::init()
{
    QVERIFY(m_dir.isValid());
    // Each test gets the executable path and message-box recording overrides afresh; they are held
    // in optionals so cleanup can end them and the next init can emplace new ones.
    m_executable.emplace(orv::platform::executablePathForTests(), m_dir.filePath("ferromont-export"));
    m_recordBoxes.emplace(MessageBoxes::recordingForTests(), true);
}

void TestScreenReader::cleanup()
{
    // Ended in the reverse order of init.
    m_recordBoxes.reset();
    m_executable.reset();
}

void TestScreenReader::windowsAsAScreenReaderFindsThem_data()
{
    // The window name goes to makeProgramWindow, the title is what the reader looks for, and each
    // object string uses the format that matches reads.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("objects");
    QTest::newRow("main window") << "main window"
                                 << "Ferromont Data Export Utility"
                                 << QStringList{
                                        "frame|Ferromont Data Export Utility",
                                        "combo box|~12/5/|The first business day to export|Export Start Date:",
                                        "text|Export Start Date|The first business day to export",
                                        "combo box|~12/7/|The last business day to export|Export End Date:",
                                        "text|Export End Date|The last business day to export",
                                        "push button|Export Order Data|records the end date as the last export date",
                                        "push button|Preview...|without writing anything",
                                        "push button|About...|version and maker",
                                        "push button|Close|Ends the program",
                                        "label|Last Date Exported:",
                                        "label|12/4/2005|The end date of the last export",
                                        "label|12/8/2005|The business day that the point-of-sale system has open",
                                    };
    QTest::newRow("discovery dialog, searching")
        << "discovery: searching"
        << "Data Server Discovery"
        << QStringList{"dialog|Data Server Discovery",
                       "progress bar|Search retries|gives up when the meter is full||30", "animation|Search animation",
                       "push button|Stop Searching|type the server's IP address", "label|Searching for server..."};
    QTest::newRow("discovery dialog, Server IP page")
        << "discovery: not found"
        << "Data Server Discovery"
        << QStringList{"dialog|Data Server Discovery",
                       "label|A Database Server cannot be found on this network.",
                       "text|Server IP|four numbers separated by dots|Server IP:",
                       "push button|Connect to Server|the IP address typed",
                       "push button|Search Again|again",
                       "push button|Abort Connection|without connecting"};
    QTest::newRow("discovery dialog, servers")
        << "discovery: servers"
        << "Select Data Server"
        << QStringList{"dialog|Select Data Server",
                       "label|Multiple databases for this program found.",
                       "list|Database servers found|The database servers that answered",
                       "list item|~BACKOFFICE",
                       "list item|~KITCHEN-PC",
                       "push button|Connect to Server"};
    QTest::newRow("discovery dialog, adapters")
        << "discovery: adapters"
        << "Data Server Discovery"
        << QStringList{"list|Network adapters|The search is sent from the one chosen", "list item|~eth0",
                       "push button|Continue|from the chosen adapter"};
    QTest::newRow("preview") << "preview"
                             << "Preview"
                             << QStringList{
                                    "dialog|Preview",
                                    "text|Before you export|open orders|Before you export:",
                                    "table|Export lines|One row for each PLU code",
                                    "table column header|PLU Code",
                                    "table column header|Amount",
                                    "table cell|1001",
                                    "table cell|43.2",
                                    "push button|Print...|printed",
                                    "push button|Copy|clipboard",
                                    "push button|Export...|exports the same days",
                                    "push button|Close|without exporting",
                                };
}

void TestScreenReader::windowsAsAScreenReaderFindsThem()
{
    QFETCH(QString, window);
    QFETCH(QString, title);
    QFETCH(QStringList, objects);
    std::unique_ptr<QWidget> shown = makeProgramWindow(window);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    // Read only after the window is exposed, so it can already be on the bus when the reader walks
    // it.
    const QList<Accessible> tree = readTree(title);
    QVERIFY2(!tree.isEmpty(), "the window did not appear on the accessibility bus");
    QStringList told;
    for (const Accessible& a : tree)
        told << describe(a);

    // Each expected object needs at least one match anywhere in the tree; a failure prints the
    // whole tree as the reader saw it.
    for (const QString& expected : objects) {
        const bool found =
            std::any_of(tree.begin(), tree.end(), [&](const Accessible& a) { return matches(a, expected); });
        QVERIFY2(found, qPrintable(QStringLiteral("not told: %1\n%2").arg(expected, told.join('\n'))));
    }
    // Every control has a name, or a label that names it.
    for (const Accessible& a : tree)
        if (kControlRoles.contains(a.role))
            QVERIFY2(!a.name.trimmed().isEmpty() || !a.labelledBy.isEmpty(), qPrintable(describe(a)));
}

void TestScreenReader::progressIsAnnounced()
{
    auto progress = std::make_unique<orv::exporting::TformExportProgress>();
    progress->show();
    QVERIFY(QTest::qWaitForWindowExposed(progress.get()));
    // The lines expected below are all reported for the push button Cancel, with its description
    // carrying the progress text.
    progress->ui().btnCancel->setFocus();
    // While the reader listens: the same stage (nothing to tell), the first
    // rows (a new stage), more rows within the interval (nothing), the
    // figures once the interval has passed, and Cancel.
    const QList<std::function<void()>> steps = {
        [&] { progress->showProgress(0, 0, 400); },
        [&] { progress->showProgress(1500, 3, 700); },
        [&] { progress->showProgress(2500, 5, 1200); },
        [&] { progress->showProgress(90000, 40, 10800); },
        [&] { QTest::mouseClick(progress->ui().btnCancel, Qt::LeftButton); },
    };
    QStringList announced;
    // The steps are scheduled only once the reader prints "listening", so none runs before it is
    // subscribed; they then fire 300, 600, 900, 1200 and 1500 ms later. The "listening" line
    // itself is not counted as an announcement.
    runReader({"descriptions", QApplication::applicationName(), "5"}, [&](const QString& line) {
        if (line == QLatin1String("listening")) {
            for (int i = 0; i < steps.size(); ++i)
                QTimer::singleShot(300 * (i + 1), progress.get(), steps[i]);
        } else {
            announced << line;
        }
    });
    // Three lines for five steps: the first step and the third (within the interval) announce
    // nothing. 1500 rows with 700 are read back as 1,500 walked and 0:00 elapsed, 90000 with 10800
    // as 90,000 and 0:10, and Cancel keeps those figures under "Cancelling...".
    QCOMPARE(announced,
             (QStringList{"push button\tCancel\tReading the order items... 1,500 order items walked, 3 PLU codes "
                          "written, 0:00 elapsed.",
                          "push button\tCancel\tReading the order items... 90,000 order items walked, 40 PLU codes "
                          "written, 0:10 elapsed.",
                          "push button\tCancel\tCancelling... 90,000 order items walked, 40 PLU codes written, 0:10 "
                          "elapsed."}));
}

void TestScreenReader::windowIconAtEverySize()
{
    // Set before the window is created and shown, so the icon is already on the window when the
    // property is read.
    setApplicationIcon();
    TformMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QProcess xprop;
    // All of it: the pictures of every size make more than xprop reads by default.
    xprop.start(QStringLiteral("xprop"), {"-len", "100000000", "-id", QString::number(window.winId()), "_NET_WM_ICON"});
    // Ten seconds at most for xprop; a timeout fails the test.
    QVERIFY(xprop.waitForFinished(10000));
    const QString output = QString::fromUtf8(xprop.readAllStandardOutput());
    QList<int> sizes;
    // Captures the width and height of every "Icon (W x H)" that xprop prints; each picture must
    // be square.
    QRegularExpressionMatchIterator icons =
        QRegularExpression(QStringLiteral(R"(Icon \((\d+) x (\d+)\))")).globalMatch(output);
    while (icons.hasNext()) {
        const QRegularExpressionMatch icon = icons.next();
        QCOMPARE(icon.captured(1), icon.captured(2));
        sizes << icon.captured(1).toInt();
    }
    // Sorted and joined with spaces, so the order in the property does not matter but a size held
    // twice would appear twice, e.g. 16, 32 and 48 become "16 32 48".
    std::sort(sizes.begin(), sizes.end());
    QStringList shown;
    for (int size : sizes)
        shown << QString::number(size);
    QCOMPARE(shown.join(QLatin1Char(' ')), QStringLiteral(ORV_ICON_SIZES));
}

int main(int argc, char** argv)
{
    // The application object comes first; the title is set before any test runs, and the reader is
    // later given QApplication::applicationName() to find this process.
    orv::platform::OrvApplication app(argc, argv);
    setApplicationTitle();
    TestScreenReader test;
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_screenreader.moc"
