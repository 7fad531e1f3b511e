// Server discovery and selection end to end: the real dialog (offscreen),
// real sockets inside the suite's private network namespace, responder hosts
// on a test bridge, POS data server kits on those hosts where a connection
// is made.

#include "discovery/DiscoveryTiming.h"
#include "discovery/FindServer.h"
#include "tests/common/TestMain.h"
#include "tests/net/NetLab.h"
#include "ui_FindServer.h"

#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/NetworkAdapters.h"
#include "platform/db/Session.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <optional>

using orv::platform::TestOverride;
using namespace orv::discovery;
using orv::platform::AdapterInfo;
using orv::platform::IniFile;
using orv::platform::IpAddressString;
using orv::platform::ListAdapterSource;
using orv::platform::MessageBoxes;
using Page = TformFindDatabaseServer::Page;

namespace {
const QString kMustSelect = "A computer (database server) must be selected to continue.";

// What a test saw of one dialog.
struct Seen
{
    bool created = false;
    bool everVisible = false;
    // Page and meter at the latest becameVisible; Searching and -1 until then.
    Page pageWhenVisible = Page::Searching;
    int meterWhenVisible = -1;
    // Milliseconds from creation to the latest datagram, -1 until one arrives; the first one also
    // sets offScreenAtDatagram.
    qint64 lastDatagramMs = -1;
    // Milliseconds from creation to QDialog::finished, -1 while the dialog is open.
    qint64 closedMs = -1;
    // Set when drive's guard had to press Abort; every test expects it false.
    bool guardFired = false;
    bool offScreenAtDatagram = false; // kept off the screen when the first datagram came
    bool offScreenWhenVisible = true;
    // Size of serverList when the dialog finished.
    int entriesAtClose = -1;
    QElapsedTimer clock;
};

using Condition = std::function<bool(TformFindDatabaseServer&)>;
using Action = std::function<void(TformFindDatabaseServer&)>;
// One step of drive: when is polled every 20 ms and then runs once, the first time it holds; steps
// run strictly in order.
struct Step
{
    Condition when;
    Action then;
};

// Reads the dialog's trace file, whose lines end in CR LF: each line loses its CR, then keeps the
// text after " - " without the closing "<<". Empty pieces, such as the one after the last LF, are
// skipped, and a missing file gives an empty list. A line with nothing between " - " and "<<"
// gives an empty message, as oneServerFirstCycle expects.
QStringList traceMessages(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        if (raw.isEmpty())
            continue;
        const QString line = QString::fromLatin1(raw.chopped(1)); // without CR
        const qsizetype at = line.indexOf(" - ");
        out << line.mid(at + 3, line.size() - at - 3 - 2);
    }
    return out;
}

// What the search for the program's server gives.
struct Found
{
    QString address;
    QString name;
    int port = 0;
};

// Searches as the program does for "ORV"; the address stays empty when no server is chosen, as the
// aborted tests check.
Found findDataServer()
{
    Found found;
    FindDataServer("ORV", found.address, found.name, found.port);
    return found;
}

// The two adapters of a workstation with two networks: LAN A on the
// responders' network, LAN B on another.
AdapterInfo lanA()
{
    return AdapterInfo{"LAN A", IpAddressString{"10.222.0.1", "255.255.255.0"}, QByteArray("\x02\0\0\0\0\x0A", 6)};
}

AdapterInfo lanB()
{
    return AdapterInfo{"LAN B", IpAddressString{"10.77.0.1", "255.255.0.0"}, QByteArray("\x02\0\0\0\0\x0B", 6)};
}

// Index of the first row whose text holds text, -1 when none does.
int rowContaining(QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().contains(text))
            return i;
    return -1;
}

// Clicks the middle of the row in the list's viewport, as a person selects it.
void clickRow(QListWidget* list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// True only once the person can see the dialog and it is on page.
bool showing(TformFindDatabaseServer& f, Page page)
{
    return f.seenByUser() && f.currentPage() == page;
}

// Escape pressed where the keyboard focus is in the dialog.
void pressEscape(TformFindDatabaseServer& f)
{
    QWidget* target = f.focusWidget() ? f.focusWidget() : &f;
    QTest::keyClick(target, Qt::Key_Escape);
}

// The search of the current cycle still runs: listening, countdown armed.
bool stillSearching(TformFindDatabaseServer& f)
{
    // Checked after Escape: still visible on the search page, still listening, countdown still
    // running.
    return f.isVisible() && f.currentPage() == Page::Searching && !f.protocol().listenSocketClosed() &&
           f.timerClose().isActive();
}
} // namespace

class TestFindServerFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void oneServerFirstCycle();
    void defaultServerAmongOthers();
    void twoRepliesMatchDefault();
    void nobodyAnswers();
    void stopSearchingAndSearchAgain();
    void lateReplyAfterClick();
    void twoAdaptersNoneSaved();
    void listenFailureAfterAdapterChoice();
    void escapeOnAdapterPageAtStart();
    void escapeWhileSearchingAndOnNotFound();
    void escapeOnChooseServer();

    void savedAdapterSearchesAtOnce();
    void sendFailureShownAndRetried();
    void sendFailureBoxLeavesTheDialogUsable();
    void busyCursorWhileTheSearchIsUnseen_data();
    void busyCursorWhileTheSearchIsUnseen();
    void checkBoxesDecideTheirKeys_data();
    void checkBoxesDecideTheirKeys();
    void notFoundWithRememberedName();
    void firstSearchCannotListen();
    void savedServerIp();
    void savedServerIpOtherName();
    void localServerOverridesServerIp();
    void typedLoopbackNotSaved();
    void serverIpPageWithKeysAlone();
    void answerNo();
    void unregisterOtherServer_data();
    void unregisterOtherServer();
    void otherServerUnreachable();
    void loginRefused();
    void addressThatFailedLeadsBackToTheDialog_data();
    void addressThatFailedLeadsBackToTheDialog();

    void hostileReplies_data();
    void hostileReplies();
    void repeatedReplyEndsTheCycle();

private:
    // Runs the steps inside the modal dialog; an overall guard aborts it.
    void drive(std::vector<Step> steps, int guardMs = 20000);
    QString iniPath() const { return m_dir->filePath("ORVDS.ini"); }
    QString tracePath() const { return m_dir->filePath("SDTraceLog.txt"); }
    void writeIni(const QString& text);
    void startKits();

    NetLab* m_lab = nullptr;
    // Kit folders for .11 and .12, filled by startKits the first time a test needs them.
    QString m_kitAlpha;
    QString m_kitBeta;
    // A fresh folder per test; the executable path set in init points into it, and iniPath and
    // tracePath lie in it too.
    std::unique_ptr<QTemporaryDir> m_dir;
    // One test bridge adapter by default; tests replace it and install their own override for the
    // adapter source.
    std::unique_ptr<ListAdapterSource> m_adapters;
    Seen m_seen;
    // Emplaced in init and reset in cleanup in the reverse order.
    std::optional<TestOverride<QString>> m_executable;
    std::optional<TestOverride<bool>> m_recordBoxes;
    std::optional<TestOverride<DiscoveryIntervals>> m_intervals;
    std::optional<TestOverride<const orv::platform::AdapterSource*>> m_adapterSource;
    // The hook drive() installs, for the rest of the test.
    std::optional<TestOverride<std::function<void(TformFindDatabaseServer&)>>> m_created;
};

void TestFindServerFlow::initTestCase()
{
    if (!NetLab::allowed())
        ORV_SKIP("broadcasts: runs only inside the suite's private network namespace (ORV_NETNS=1)");
    // No responders yet: each test starts those it needs on these hosts.
    m_lab = new NetLab;
    m_lab->addAdapter(0);
    for (int host = 1; host <= 4; ++host)
        m_lab->addHost(0, host); // 10.222.0.11 .. 14
    NetLab::settle();
}

void TestFindServerFlow::cleanupTestCase()
{
    delete m_lab;
    m_lab = nullptr;
}

void TestFindServerFlow::init()
{
    // Each test starts without an ini or trace file.
    m_dir = std::make_unique<QTemporaryDir>();
    m_executable.emplace(orv::platform::executablePathForTests(), m_dir->filePath("ferromont-export"));
    // Message boxes are recorded instead of shown; tests read them with MessageBoxes::takeShown
    // and answer questions with setNextAnswer.
    m_recordBoxes.emplace(MessageBoxes::recordingForTests(), true);
    // 1500 ms per search cycle and 750 ms of waiting after a reply, the values
    // repeatedReplyEndsTheCycle counts on.
    m_intervals.emplace(discoveryIntervalsForTests(), DiscoveryIntervals{1500, 750});
    // A single adapter, so the dialog has nothing to choose and goes straight to searching.
    m_adapters = std::make_unique<ListAdapterSource>(QList<AdapterInfo>{
        AdapterInfo{"Test bridge", IpAddressString{"10.222.0.1", "255.255.255.0"}, QByteArray("\x02\0\0\0\0\x0A", 6)}});
    m_adapterSource.emplace(orv::platform::adapterSourceForTests(), m_adapters.get());
    m_seen = Seen{};
}

void TestFindServerFlow::cleanup()
{
    // Responders stop so the next test's hosts answer only as it asks; kits keep running.
    if (m_lab)
        m_lab->stopResponders();
    // The creation hook goes first, then the overrides in the reverse order of init.
    m_created.reset();
    m_adapterSource.reset();
    m_intervals.reset();
    m_recordBoxes.reset();
    m_executable.reset();
}

// Writes Latin-1 over any earlier file; tests pass CR LF line ends, the form the dialog writes, as
// hostileReplies shows. A failing QVERIFY returns only from this helper.
void TestFindServerFlow::writeIni(const QString& text)
{
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toLatin1());
}

// Starts each kit once per test run and keeps its folder, so later tests reuse the running kits.
void TestFindServerFlow::startKits()
{
    if (m_kitAlpha.isEmpty())
        m_kitAlpha = m_lab->startKit("10.222.0.11");
    if (m_kitBeta.isEmpty())
        m_kitBeta = m_lab->startKit("10.222.0.12");
    QVERIFY(!m_kitAlpha.isEmpty());
    QVERIFY(!m_kitBeta.isEmpty());
}

// Does not open the dialog: it sets the creation hook, so the next dialog made by FindDataServer
// or ConnectToServer runs the steps. The hook starts the clock, records into m_seen what becomes
// visible, the datagrams and the close, polls the steps every 20 ms, and after guardMs presses
// Abort if the dialog is still visible. The hook stays until the next drive or cleanup; each
// dialog gets its own step counter, so a second dialog starts again at the first step.
void TestFindServerFlow::drive(std::vector<Step> steps, int guardMs)
{
    Seen* seen = &m_seen;
    // Shared, so the copies of the hook and of each poll lambda use one list.
    auto shared = std::make_shared<std::vector<Step>>(std::move(steps));
    m_created.reset();
    m_created.emplace(findServerCreatedForTests(), [seen, shared, guardMs](TformFindDatabaseServer& form) {
        seen->created = true;
        seen->clock.start();
        // Each showing records page, meter and whether the dialog is kept off screen; the latest
        // showing wins.
        QObject::connect(&form, &TformFindDatabaseServer::becameVisible, &form, [seen, &form] {
            seen->everVisible = true;
            seen->pageWhenVisible = form.currentPage();
            seen->meterWhenVisible = form.ui().meterRetry->value();
            seen->offScreenWhenVisible = form.testAttribute(Qt::WA_DontShowOnScreen);
        });
        QObject::connect(&form.protocol(), &DiscoveryProtocol::datagramAvailable, &form, [seen, &form] {
            // Only the first datagram records whether the dialog was then kept off screen.
            if (seen->lastDatagramMs < 0)
                seen->offScreenAtDatagram = form.testAttribute(Qt::WA_DontShowOnScreen);
            seen->lastDatagramMs = seen->clock.elapsed();
        });
        // At close, records the time and how many entries the protocol holds, which hostileReplies
        // reads.
        QObject::connect(&form, &QDialog::finished, &form, [seen, &form] {
            seen->closedMs = seen->clock.elapsed();
            seen->entriesAtClose = int(form.protocol().serverList().size());
        });
        // Poll timer and guard are tied to the dialog, so they stop with it.
        auto* poll = new QTimer(&form);
        auto next = std::make_shared<std::size_t>(0);
        // At most one step per tick; a step whose condition never holds keeps all later steps from
        // running until the guard aborts.
        QObject::connect(poll, &QTimer::timeout, &form, [shared, next, &form] {
            if (*next < shared->size() && (*shared)[*next].when(form))
                (*shared)[(*next)++].then(form);
        });
        poll->start(20);
        // Ends the modal dialog through Abort, so a stuck test fails on guardFired instead of
        // hanging.
        QTimer::singleShot(guardMs, &form, [seen, &form] {
            if (form.isVisible()) {
                seen->guardFired = true;
                form.btnAbortClick();
            }
        });
    });
}

// --- the dialog's own behaviour ---------------------------------------------

void TestFindServerFlow::oneServerFirstCycle()
{
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "ALPHA"}));
    // A 5000 ms cycle: one reply and the 750 ms wait after it close the dialog long before the
    // cycle ends, so it is never shown.
    const TestOverride intervals(orv::discovery::discoveryIntervalsForTests(), {5000, 750});
    drive({});
    const auto [address, name, port] = findDataServer();
    QVERIFY(!m_seen.guardFired);
    QCOMPARE(address, QString("10.222.0.11"));
    QCOMPARE(name, QString("ALPHA"));
    QCOMPARE(port, 22007);
    QVERIFY(!m_seen.everVisible);
    QVERIFY(m_seen.offScreenAtDatagram);
    const qint64 wait = m_seen.closedMs - m_seen.lastDatagramMs;
    // The close came 700 to 3000 ms after the last datagram: the 750 ms wait, with room for a busy
    // machine.
    QVERIFY2(wait >= 700 && wait < 3000, qPrintable(QString::number(wait)));

    const QStringList trace = traceMessages(tracePath());
    // Seven lines: the send pair, one response, then "No more responses" and an empty message,
    // twice.
    QCOMPARE(trace.size(), 7);
    QCOMPARE(trace.mid(0, 2), QStringList({"Send broadcast", "Broadcast sent"}));
    QCOMPARE(trace[2], QString("Response 1: dbsFound:ALPHA`22007~22008<>10.222.0.11"));
    QCOMPARE(trace.mid(3), QStringList({"No more responses", "", "No more responses", ""}));

    // Only LastServerName is written when the single server is taken.
    const IniFile ini(iniPath());
    QCOMPARE(ini.readString("Database", "LastServerName", "-"), QString("ALPHA"));
    QVERIFY(!ini.valueExists("Network", "Adapter"));
    QVERIFY(!ini.valueExists("Database", "ServerIP"));
    QVERIFY(!ini.valueExists("Database", "ServerName"));
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestFindServerFlow::defaultServerAmongOthers()
{
    // The saved ServerName BETA is taken among three replies without showing the dialog, with
    // BETA's own port 22017.
    writeIni("[Database]\r\nServerName=BETA\r\n[Network]\r\nAdapter=02-00-00-00-00-0F\r\n");
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "ALPHA"}));
    QVERIFY(m_lab->startResponder("10.222.0.12", {"--name", "BETA", "--db-port", "22017"}));
    QVERIFY(m_lab->startResponder("10.222.0.13", {"--name", "GAMMA"}));
    drive({});
    const auto [address, name, port] = findDataServer();
    QCOMPARE(address, QString("10.222.0.12"));
    QCOMPARE(name, QString("BETA"));
    QCOMPARE(port, 22017);
    QVERIFY(!m_seen.everVisible);
    QVERIFY(MessageBoxes::takeShown().isEmpty()); // the remembered server: no question
    // One adapter: nothing to choose, so the saved one is forgotten.
    const IniFile settings(iniPath());
    QVERIFY(!settings.valueExists("Network", "Adapter"));
    QCOMPARE(settings.readString("Database", "ServerName", ""), QString("BETA"));
}

void TestFindServerFlow::savedAdapterSearchesAtOnce()
{
    // Two adapters, the saved one being lanA: the search starts at once, without the adapter page.
    m_adapters = std::make_unique<ListAdapterSource>(QList<AdapterInfo>{lanB(), lanA()});
    const TestOverride adapters(orv::platform::adapterSourceForTests(), m_adapters.get());
    writeIni("[Network]\r\nAdapter=02-00-00-00-00-0A\r\n");
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "ALPHA"}));
    bool selectAdapterShown = false;
    // Its own hook instead of drive: no steps or guard, as the dialog never waits for a person.
    const TestOverride onCreated(findServerCreatedForTests(), [&](TformFindDatabaseServer& f) {
        QObject::connect(&f.protocol(), &DiscoveryProtocol::datagramAvailable, &f,
                         [&] { selectAdapterShown = !f.ui().btnSelectAdapter->isHidden(); });
        QObject::connect(&f, &TformFindDatabaseServer::becameVisible, &f, [&] { m_seen.everVisible = true; });
    });
    const auto [address, name, port] = findDataServer();
    QCOMPARE(address, QString("10.222.0.11"));
    QVERIFY(!m_seen.everVisible);
    // With two adapters the Select Adapter button shows; it is read when the datagram arrives.
    QVERIFY(selectAdapterShown);
    QCOMPARE(IniFile(iniPath()).readString("Network", "Adapter", ""), QString("02-00-00-00-00-0A"));
}

void TestFindServerFlow::sendFailureShownAndRetried()
{
    // The saved adapter is listed, but the machine no longer has its address.
    m_adapters = std::make_unique<ListAdapterSource>(QList<AdapterInfo>{lanA(), lanB()});
    const TestOverride adapters(orv::platform::adapterSourceForTests(), m_adapters.get());
    writeIni("[Network]\r\nAdapter=02-00-00-00-00-0B\r\n");
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "ALPHA"}));
    // 200 ms cycles; the meter shows 10 in the second cycle and 10 more each cycle, so 20 is
    // reached in the third.
    const TestOverride intervals(orv::discovery::discoveryIntervalsForTests(), {200, 50});
    QList<MessageBoxes::Shown> firstSearch;
    QList<MessageBoxes::Shown> secondSearch;
    // Each search is told once, however many of its cycles fail to send.
    drive({{[](auto& f) { return showing(f, Page::Searching) && f.ui().meterRetry->value() >= 20; },
            [&](auto& f) {
                firstSearch = MessageBoxes::takeShown(); // three cycles
                QTest::mouseClick(f.ui().btnStopSearching, Qt::LeftButton);
            }},
           {[](auto& f) { return showing(f, Page::ServerList); },
            [](auto& f) { QTest::mouseClick(f.ui().btnSearchAgain, Qt::LeftButton); }},
           {[](auto& f) { return showing(f, Page::Searching) && f.ui().meterRetry->value() >= 30; },
            [&](auto& f) {
                // After Search Again the meter restarts at 10, so waiting for 30 lets several
                // failed cycles pass, yet one box is expected.
                secondSearch = MessageBoxes::takeShown();
                QTest::mouseClick(f.ui().btnStopSearching, Qt::LeftButton);
            }},
           {[](auto& f) { return showing(f, Page::ServerList); },
            [](auto& f) { QTest::mouseClick(f.ui().btnAbort, Qt::LeftButton); }}});
    const auto [address, name, port] = findDataServer();
    QVERIFY(!m_seen.guardFired);
    QCOMPARE(firstSearch.size(), 1);
    QCOMPARE(secondSearch.size(), 1);
    for (const auto& box : firstSearch + secondSearch) {
        QCOMPARE(box.kind, MessageBoxes::Kind::Plain);
        // A plain box, not an error box, with the same text both times.
        QCOMPARE(box.text, QString("The server discovery message could not be sent"));
    }
    const QStringList trace = traceMessages(tracePath());
    // Each failed cycle still traces its send pair, and no response ever comes.
    QCOMPARE(trace.mid(0, 4), QStringList({"Send broadcast", "Broadcast sent", "Send broadcast", "Broadcast sent"}));
    QVERIFY(!trace.join('|').contains("Response"));
    QCOMPARE(address, QString());
}

void TestFindServerFlow::sendFailureBoxLeavesTheDialogUsable()
{
    // The saved adapter's address is gone, so every send fails.
    m_adapters = std::make_unique<ListAdapterSource>(QList<AdapterInfo>{lanA(), lanB()});
    const TestOverride adapters(orv::platform::adapterSourceForTests(), m_adapters.get());
    writeIni("[Network]\r\nAdapter=02-00-00-00-00-0B\r\n");
    const TestOverride intervals(orv::discovery::discoveryIntervalsForTests(), {300, 50});
    // The box as a person meets it, not recorded.
    m_recordBoxes.reset();
    // The visible send-failure box among the top-level widgets, or null.
    const auto sendFailedBox = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w);
                box && box->isVisible() && box->text() == "The server discovery message could not be sent")
                return box;
        return static_cast<QMessageBox*>(nullptr);
    };
    // A box that took the whole application would never let the steps run.
    QTimer rescue;
    // Every 5 s closes whatever message box is the active modal widget.
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); qobject_cast<QMessageBox*>(modal))
            modal->close();
    });
    rescue.start(5000);
    int boxesOpen = -1;
    bool boxStillOpen = false;
    drive({{[&](auto& f) { return showing(f, Page::Searching) && sendFailedBox(); },
            [&](auto& f) {
                boxesOpen = 0;
                for (QWidget* w : QApplication::topLevelWidgets())
                    boxesOpen += qobject_cast<QMessageBox*>(w) && w->isVisible() ? 1 : 0;
                // A click as the window system delivers it: a modal box would swallow it.
                QPushButton* stop = f.ui().btnStopSearching;
                // The stop button's centre, mapped to dialog coordinates, is clicked on the
                // window, so the click takes the window system's path to the button.
                QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, stop->mapTo(&f, stop->rect().center()));
            }},
           {[](auto& f) { return showing(f, Page::ServerList); },
            [&](auto& f) {
                // Read before the box is dismissed: the server list page came while it was still
                // open.
                boxStillOpen = sendFailedBox() != nullptr;
                if (QMessageBox* box = sendFailedBox())
                    box->button(QMessageBox::Ok)->click();
                QTest::mouseClick(f.ui().btnAbort, Qt::LeftButton);
            }}});
    const auto [address, name, port] = findDataServer();
    rescue.stop();
    QVERIFY(!m_seen.guardFired);
    // Exactly one box was open when the step ran.
    QCOMPARE(boxesOpen, 1);
    QVERIFY(boxStillOpen); // Stop Searching worked beside it
    QVERIFY(!sendFailedBox());
}

void TestFindServerFlow::busyCursorWhileTheSearchIsUnseen_data()
{
    QTest::addColumn<bool>("adapterFirst");
    // The second row puts the adapter page before the search, where no busy cursor may show.
    QTest::newRow("first cycle") << false;
    QTest::newRow("first cycle after an adapter choice") << true;
}

void TestFindServerFlow::busyCursorWhileTheSearchIsUnseen()
{
    QFETCH(bool, adapterFirst);
    if (adapterFirst) {
        m_adapters = std::make_unique<ListAdapterSource>(QList<AdapterInfo>{lanA(), lanB()});
    }
    // Replaces init's adapter override with this test's list, two adapters when the adapter page
    // should come first.
    const TestOverride adapters(orv::platform::adapterSourceForTests(), m_adapters.get());
    // Nobody answers: the first cycle runs unseen, the second one shows.
    const TestOverride intervals(orv::discovery::discoveryIntervalsForTests(), {600, 50});
    // The override cursor's shape, or -1 when none is set.
    const auto cursor = [] {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c ? int(c->shape()) : -1;
    };
    int onAdapterPage = -2;
    int unseen = -2;
    int shown = -2;
    std::vector<Step> steps;
    if (adapterFirst)
        steps.push_back({[](auto& f) { return showing(f, Page::Adapter); },
                         [&](auto& f) {
                             onAdapterPage = cursor();
                             clickRow(f.ui().lbAdapters, 0);
                             QTest::mouseClick(f.ui().btnContinue, Qt::LeftButton);
                         }});
    // Visible but not yet seen by the person: the first cycle of the search.
    steps.push_back({[](auto& f) { return f.isVisible() && !f.seenByUser(); }, [&](auto&) { unseen = cursor(); }});
    steps.push_back({[](auto& f) { return showing(f, Page::Searching); },
                     [&](auto& f) {
                         shown = cursor();
                         QTest::mouseClick(f.ui().btnStopSearching, Qt::LeftButton);
                     }});
    steps.push_back({[](auto& f) { return showing(f, Page::ServerList); },
                     [](auto& f) { QTest::mouseClick(f.ui().btnAbort, Qt::LeftButton); }});
    drive(steps);
    const auto [address, name, port] = findDataServer();
    QVERIFY(!m_seen.guardFired);
    if (adapterFirst)
        QCOMPARE(onAdapterPage, -1); // the person is asked: no busy cursor
    QCOMPARE(unseen, int(Qt::BusyCursor));
    QCOMPARE(shown, -1);
    QCOMPARE(cursor(), -1); // nothing left behind
}

void TestFindServerFlow::checkBoxesDecideTheirKeys_data()
{
    // Hidden boxes leave both keys as saved; revealed and unticked, both keys are removed; both
    // ticked, ClearAppRegistries stays 0 and BETA is saved as ServerName.
    QTest::addColumn<bool>("reveal");
    QTest::addColumn<bool>("tickDoNotClear");
    QTest::addColumn<bool>("tickSaveDefault");
    QTest::addColumn<QString>("clearKey"); // "-" for no key
    QTest::addColumn<QString>("serverNameKey");
    QTest::newRow("hidden: keys untouched") << false << false << false << "0"
                                            << "OLDSHOP";
    QTest::newRow("revealed, nothing ticked") << true << false << false << "-"
                                              << "-";
    QTest::newRow("revealed, both ticked") << true << true << true << "0"
                                           << "BETA";
}

void TestFindServerFlow::checkBoxesDecideTheirKeys()
{
    QFETCH(bool, reveal);
    QFETCH(bool, tickDoNotClear);
    QFETCH(bool, tickSaveDefault);
    QFETCH(QString, clearKey);
    QFETCH(QString, serverNameKey);
    // ClearAppRegistries=0 is what leaves ckDoNotClear ticked when the list shows.
    writeIni("[Database]\r\nServerName=OLDSHOP\r\nClearAppRegistries=0\r\n");
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "ALPHA"}));
    QVERIFY(m_lab->startResponder("10.222.0.12", {"--name", "BETA"}));
    bool presetTicked = false;
    drive({{[](auto& f) { return showing(f, Page::ServerList) && f.ui().lbServers->count() == 2; },
            [&](auto& f) {
                auto& ui = f.ui();
                presetTicked = ui.ckDoNotClear->isChecked();
                // A click at (300, 8) on tsServerList reveals the boxes; without it they stay
                // hidden.
                if (reveal)
                    QTest::mouseClick(ui.tsServerList, Qt::LeftButton, {}, QPoint(300, 8));
                // Clicked only when its state differs from the row's wish, so unticking is one
                // click too.
                if (reveal && ui.ckDoNotClear->isChecked() != tickDoNotClear)
                    QTest::mouseClick(ui.ckDoNotClear, Qt::LeftButton, {}, QPoint(5, 8));
                if (reveal && tickSaveDefault)
                    QTest::mouseClick(ui.ckSaveDefault, Qt::LeftButton, {}, QPoint(5, 8));
                clickRow(ui.lbServers, rowContaining(ui.lbServers, "BETA"));
                QTest::mouseClick(ui.btnClose, Qt::LeftButton);
            }}});
    MessageBoxes::setNextAnswer(true); // OLDSHOP is not there
    const auto [address, name, port] = findDataServer();
    QVERIFY(!m_seen.guardFired);
    QVERIFY(presetTicked);
    QCOMPARE(address, QString("10.222.0.12"));
    const IniFile ini(iniPath());
    QCOMPARE(ini.readString("Database", "ClearAppRegistries", "-"), clearKey);
    QCOMPARE(ini.readString("Database", "ServerName", "-"), serverNameKey);
    QCOMPARE(ini.readString("Database", "LastServerName", "-"), QString("BETA"));
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    // One question: the saved OLDSHOP against the chosen BETA.
    QCOMPARE(shown[0].text, changedServerQuestion("OLDSHOP", "BETA"));
}

void TestFindServerFlow::notFoundWithRememberedName()
{
    const TestOverride intervals(orv::discovery::discoveryIntervalsForTests(), {100, 50});
    writeIni("[Database]\r\nLastServerName=OLDSERVER\r\n");
    // Yes and No end alike: no server is chosen, the question names an empty new server, and
    // LastServerName stays OLDSERVER.
    for (bool yes : {true, false}) {
        drive({{[](auto& f) { return showing(f, Page::Searching); },
                [](auto& f) { QTest::mouseClick(f.ui().btnStopSearching, Qt::LeftButton); }},
               {[](auto& f) { return showing(f, Page::ServerList); },
                [](auto& f) { QTest::mouseClick(f.ui().btnClose, Qt::LeftButton); }}});
        MessageBoxes::setNextAnswer(yes);
        orv::db::Session session("RemoteSession");
        QString name, message;
        QVERIFY(!ConnectToServer("ORV", session, name, message));
        QVERIFY(!m_seen.guardFired);
        QCOMPARE(message, QString("No Data Servers were selected."));
        const auto shown = MessageBoxes::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, changedServerQuestion("OLDSERVER", ""));
        QCOMPARE(IniFile(iniPath()).readString("Database", "LastServerName", ""), QString("OLDSERVER"));
    }
}

void TestFindServerFlow::twoRepliesMatchDefault()
{
    // Saved ServerName SHOP with replies from SHOP and SHOP2: no silent pick; the dialog opens
    // straight on the server list with its multiple-databases messages.
    writeIni("[Database]\r\nServerName=SHOP\r\n");
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "SHOP"}));
    QVERIFY(m_lab->startResponder("10.222.0.12", {"--name", "SHOP2"}));
    QString message1, message2;
    drive({{[](auto& f) { return showing(f, Page::ServerList); },
            [&](auto& f) {
                message1 = f.ui().labMessage1->text();
                message2 = f.ui().labMessage2->text();
                QTest::mouseClick(f.ui().btnAbort, Qt::LeftButton);
            }}});
    const auto [address, name, port] = findDataServer();
    QVERIFY(!m_seen.guardFired);
    QCOMPARE(message1, QString("Multiple databases for this program found."));
    QVERIFY(message2.startsWith("There is more that one computer"));
    QVERIFY(m_seen.everVisible);
    QCOMPARE(m_seen.pageWhenVisible, Page::ServerList);
    QCOMPARE(address, QString());
}

void TestFindServerFlow::nobodyAnswers()
{
    // With 100 ms cycles and no reply the search runs 11 cycles: the first unseen, the meter at 10
    // on the second and 10 more each cycle up to 100 on the eleventh, then the not found page.
    const TestOverride intervals(orv::discovery::discoveryIntervalsForTests(), {100, 50});
    int meterAtNotFound = -1;
    bool panelShown = false;
    drive({{[](auto& f) { return showing(f, Page::ServerList); },
            [&](auto& f) {
                meterAtNotFound = f.ui().meterRetry->value();
                panelShown = !f.ui().panelServerIP->isHidden();
                QTest::mouseClick(f.ui().btnClose, Qt::LeftButton); // Connect to Server, nothing typed
            }}});
    auto [address, name, port] = findDataServer();
    QVERIFY(!m_seen.guardFired);
    QCOMPARE(address, QString());
    QVERIFY(m_seen.everVisible);
    QCOMPARE(m_seen.pageWhenVisible, Page::Searching); // visible from the second cycle
    QCOMPARE(m_seen.meterWhenVisible, 10);
    // Shown on the screen, not kept off it.
    QVERIFY(!m_seen.offScreenWhenVisible);
    QCOMPARE(meterAtNotFound, 100);
    QVERIFY(panelShown);
    const QStringList trace = traceMessages(tracePath());
    QCOMPARE(trace.count("Send broadcast"), 11);
    QCOMPARE(trace.count("No more responses"), 1);

    // Through ConnectToServer the same gives the message and no connection.
    orv::db::Session session("RemoteSession");
    // The hook's new steps serve the dialog ConnectToServer opens.
    drive({{[](auto& f) { return showing(f, Page::ServerList); },
            [](auto& f) { QTest::mouseClick(f.ui().btnClose, Qt::LeftButton); }}});
    QString message;
    QVERIFY(!ConnectToServer("ORV", session, name, message));
    QCOMPARE(message, QString("No Data Servers were selected."));
    QVERIFY(!session.active());
}

void TestFindServerFlow::stopSearchingAndSearchAgain()
{
    // 400 ms cycles; at the first visible page two broadcasts were sent, the unseen cycle's and
    // the visible one's.
    const TestOverride intervals(orv::discovery::discoveryIntervalsForTests(), {400, 100});
    int broadcastsAtStop = -1;
    bool notFoundAtOnce = false;
    int meterAfterAgain = -1;
    drive({
        {[](auto& f) { return showing(f, Page::Searching); },
         [&](auto& f) {
             // Trace lines in memory end with "<<", so this counts sends only.
             broadcastsAtStop = f.protocol().traceList().filter(" - Send broadcast<<").size();
             QTest::mouseClick(f.ui().btnStopSearching, Qt::LeftButton);
             // Stop Searching goes at once to the not found page with its address panel.
             notFoundAtOnce = f.currentPage() == Page::ServerList && !f.ui().panelServerIP->isHidden();
         }},
        {[](auto& f) { return showing(f, Page::ServerList); },
         [&](auto& f) {
             QTest::mouseClick(f.ui().btnSearchAgain, Qt::LeftButton);
             // Search Again shows the search at once with the meter at 10; stopping there adds the
             // third broadcast.
             meterAfterAgain = f.ui().meterRetry->value();
         }},
        {[](auto& f) { return showing(f, Page::Searching); },
         [](auto& f) { QTest::mouseClick(f.ui().btnStopSearching, Qt::LeftButton); }},
        {[](auto& f) { return showing(f, Page::ServerList); },
         [](auto& f) { QTest::mouseClick(f.ui().btnAbort, Qt::LeftButton); }},
    });
    const auto [address, name, port] = findDataServer();
    QVERIFY(!m_seen.guardFired);
    QCOMPARE(broadcastsAtStop, 2);
    QVERIFY(notFoundAtOnce);
    QCOMPARE(meterAfterAgain, 10);
    QCOMPARE(traceMessages(tracePath()).count("Send broadcast"), 3);
    QCOMPARE(address, QString());
    QVERIFY(!QFile::exists(iniPath())); // aborted: nothing saved
}

void TestFindServerFlow::lateReplyAfterClick()
{
    // 300 ms of waiting after a reply. Selecting BETA does not close the dialog; a late datagram
    // to the listening port 22010 then closes it 250 to 2500 ms later, and BETA stays the choice.
    const TestOverride intervals(orv::discovery::discoveryIntervalsForTests(), {1500, 300});
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "ALPHA"}));
    QVERIFY(m_lab->startResponder("10.222.0.12", {"--name", "BETA"}));
    QUdpSocket late;
    qint64 sentMs = -1;
    drive({{[](auto& f) { return showing(f, Page::ServerList) && f.ui().lbServers->count() == 2; },
            [&](auto& f) {
                clickRow(f.ui().lbServers, rowContaining(f.ui().lbServers, "BETA"));
                QTest::qWait(500); // the click alone does not close
                QVERIFY(f.isVisible());
                sentMs = m_seen.clock.elapsed();
                late.writeDatagram("dbsFound:LATE`1~2", QHostAddress::LocalHost, 22010);
            }}});
    const auto [address, name, port] = findDataServer();
    QVERIFY(!m_seen.guardFired);
    QCOMPARE(address, QString("10.222.0.12"));
    QCOMPARE(name, QString("BETA"));
    QVERIFY(MessageBoxes::takeShown().isEmpty()); // no remembered name: no question
    QVERIFY(m_seen.lastDatagramMs >= sentMs);
    const qint64 wait = m_seen.closedMs - m_seen.lastDatagramMs;
    QVERIFY2(wait >= 250 && wait < 2500, qPrintable(QString::number(wait)));
}

void TestFindServerFlow::twoAdaptersNoneSaved()
{
    // Two adapters, none saved: the adapter page comes first, with empty details and Continue
    // disabled until a row is chosen.
    m_adapters = std::make_unique<ListAdapterSource>(QList<AdapterInfo>{lanA(), lanB()});
    const TestOverride adapters(orv::platform::adapterSourceForTests(), m_adapters.get());
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "ALPHA"}));
    bool blankAtStart = false, selectAdapterShown = false, filled = false;
    drive({{[](auto& f) { return showing(f, Page::Adapter); },
            [&](auto& f) {
                auto& ui = f.ui();
                blankAtStart = ui.labName->text().isEmpty() && ui.labIP->text().isEmpty() &&
                               ui.labMAC->text().isEmpty() && !ui.btnContinue->isEnabled();
                selectAdapterShown = !ui.btnSelectAdapter->isHidden();
                clickRow(ui.lbAdapters, 0);
                // Choosing LAN A shows its name, address/mask and hardware address; the choice is
                // saved under [Network] Adapter.
                filled = ui.labName->text() == "LAN A" && ui.labIP->text() == "10.222.0.1/255.255.255.0" &&
                         ui.labMAC->text() == "02-00-00-00-00-0A" && ui.btnContinue->isEnabled();
                QTest::mouseClick(ui.btnContinue, Qt::LeftButton);
            }}});
    const auto [address, name, port] = findDataServer();
    QVERIFY(!m_seen.guardFired);
    QCOMPARE(m_seen.pageWhenVisible, Page::Adapter);
    QVERIFY(blankAtStart);
    QVERIFY(selectAdapterShown);
    QVERIFY(filled);
    QCOMPARE(address, QString("10.222.0.11"));
    const IniFile ini(iniPath());
    QCOMPARE(ini.readString("Network", "Adapter", ""), QString("02-00-00-00-00-0A"));
    QCOMPARE(ini.readString("Database", "LastServerName", ""), QString("ALPHA"));
}

void TestFindServerFlow::listenFailureAfterAdapterChoice()
{
    // Port 22010 is taken inside the step, after the adapter page showed, so the search after
    // Continue cannot listen.
    m_adapters = std::make_unique<ListAdapterSource>(QList<AdapterInfo>{lanA(), lanB()});
    const TestOverride adapters(orv::platform::adapterSourceForTests(), m_adapters.get());
    QUdpSocket holder;
    bool notFoundVisible = false;
    QList<MessageBoxes::Shown> boxes;
    drive({{[](auto& f) { return showing(f, Page::Adapter); },
            [&](auto& f) {
                QVERIFY(holder.bind(QHostAddress::AnyIPv4, 22010));
                clickRow(f.ui().lbAdapters, 0);
                QTest::mouseClick(f.ui().btnContinue, Qt::LeftButton);
                // Read right after the click: the not found page is already up, without blend
                // effect or countdown.
                notFoundVisible = showing(f, Page::ServerList) && !f.ui().panelServerIP->isHidden() &&
                                  !f.alphaBlend() && !f.timerClose().isActive();
                boxes = MessageBoxes::takeShown();
                QTest::mouseClick(f.ui().btnAbort, Qt::LeftButton);
            }}});
    const auto [address, name, port] = findDataServer();
    QVERIFY(!m_seen.guardFired);
    QVERIFY(notFoundVisible);
    // One error box, naming the port.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].kind, MessageBoxes::Kind::Error);
    QVERIFY2(boxes[0].text.contains("22010"), qPrintable(boxes[0].text));
}

void TestFindServerFlow::escapeOnAdapterPageAtStart()
{
    // Two adapters, none saved: the adapter page is left only by Continue.
    m_adapters = std::make_unique<ListAdapterSource>(QList<AdapterInfo>{lanA(), lanB()});
    const TestOverride adapters(orv::platform::adapterSourceForTests(), m_adapters.get());
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "ALPHA"}));
    bool stayed = false, stayedAfterChoice = false;
    drive({{[](auto& f) { return showing(f, Page::Adapter); },
            [&](auto& f) {
                // Escape neither closes nor leaves the adapter page, before or after a row is
                // chosen.
                pressEscape(f);
                stayed = showing(f, Page::Adapter);
                clickRow(f.ui().lbAdapters, 0);
                pressEscape(f);
                stayedAfterChoice = showing(f, Page::Adapter) && f.ui().btnContinue->isEnabled();
                QTest::mouseClick(f.ui().btnContinue, Qt::LeftButton);
            }}});
    const auto [address, name, port] = findDataServer();
    QVERIFY(!m_seen.guardFired);
    QVERIFY(stayed);
    QVERIFY(stayedAfterChoice);
    QCOMPARE(address, QString("10.222.0.11"));
    QCOMPARE(name, QString("ALPHA"));
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestFindServerFlow::escapeWhileSearchingAndOnNotFound()
{
    // 600 ms cycles: the first step catches the unseen cycle, the second the visible one.
    const TestOverride intervals(orv::discovery::discoveryIntervalsForTests(), {600, 100});
    bool hiddenSearchGoesOn = false, visibleSearchGoesOn = false, notFoundStays = false;
    int broadcasts = -1;
    drive({
        // The first, invisible cycle.
        {[](auto& f) { return f.isVisible() && !f.seenByUser() && f.timerClose().isActive(); },
         [&](auto& f) {
             pressEscape(f);
             // After Escape in the unseen cycle the search goes on and stays unseen.
             hiddenSearchGoesOn = stillSearching(f) && !f.seenByUser();
         }},
        // The second cycle, visible with the meter.
        {[](auto& f) { return showing(f, Page::Searching); },
         [&](auto& f) {
             pressEscape(f);
             visibleSearchGoesOn = stillSearching(f) && f.seenByUser();
             broadcasts = f.protocol().traceList().filter(" - Send broadcast<<").size();
             QTest::mouseClick(f.ui().btnStopSearching, Qt::LeftButton);
         }},
        {[](auto& f) { return showing(f, Page::ServerList); },
         [&](auto& f) {
             pressEscape(f);
             notFoundStays = showing(f, Page::ServerList) && !f.ui().panelServerIP->isHidden();
             QTest::mouseClick(f.ui().btnAbort, Qt::LeftButton);
         }},
    });
    const auto [address, name, port] = findDataServer();
    QVERIFY(!m_seen.guardFired);
    QVERIFY(hiddenSearchGoesOn);
    QVERIFY(visibleSearchGoesOn);
    QCOMPARE(broadcasts, 2); // the escaped first cycle ran to its end
    QVERIFY(notFoundStays);
    QCOMPARE(address, QString());
    QVERIFY(!QFile::exists(iniPath())); // aborted, not closed by Escape: nothing saved
}

void TestFindServerFlow::escapeOnChooseServer()
{
    // Escape on the server list keeps the page, both rows and the listening socket, even with a
    // row chosen; Connect to Server then takes BETA.
    const TestOverride intervals(orv::discovery::discoveryIntervalsForTests(), {1500, 300});
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "ALPHA"}));
    QVERIFY(m_lab->startResponder("10.222.0.12", {"--name", "BETA"}));
    bool stayed = false, stillListening = false;
    drive({{[](auto& f) { return showing(f, Page::ServerList) && f.ui().lbServers->count() == 2; },
            [&](auto& f) {
                pressEscape(f);
                stayed = showing(f, Page::ServerList) && f.ui().lbServers->count() == 2;
                stillListening = !f.protocol().listenSocketClosed();
                clickRow(f.ui().lbServers, rowContaining(f.ui().lbServers, "BETA"));
                pressEscape(f);
                stayed = stayed && showing(f, Page::ServerList);
                QTest::mouseClick(f.ui().btnClose, Qt::LeftButton);
            }}});
    const auto [address, name, port] = findDataServer();
    QVERIFY(!m_seen.guardFired);
    QVERIFY(stayed);
    QVERIFY(stillListening);
    QCOMPARE(address, QString("10.222.0.12"));
    QVERIFY(MessageBoxes::takeShown().isEmpty()); // no "must be selected" warning either
}

// --- server selection and its settings -------------------------------------

void TestFindServerFlow::firstSearchCannotListen()
{
    // Port 22010 is taken before the first search, so it cannot listen at all.
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, 22010));
    bool created = false;
    const TestOverride onCreated(orv::discovery::findServerCreatedForTests(),
                                 [&](TformFindDatabaseServer&) { created = true; });
    orv::db::Session session("RemoteSession");
    QString name, message;
    QVERIFY(!ConnectToServer("ORV", session, name, message));
    QVERIFY(created);
    // The dialog was created, then destroyed: formFindDatabaseServer is null again, the error
    // names the port, and no ini file was written.
    QVERIFY(formFindDatabaseServer == nullptr); // the dialog is gone
    QVERIFY2(message.contains("22010"), qPrintable(message));
    QVERIFY(!session.active());
    QVERIFY(!QFile::exists(iniPath()));
}

void TestFindServerFlow::savedServerIp()
{
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "ALPHA"}));
    // A saved ServerIP is used directly: no dialog, no trace file, the address doubles as the
    // name, and the port is 22007.
    writeIni("[Database]\r\nServerIP=10.222.0.50\r\n");
    bool shown = false;
    const TestOverride onCreated(findServerCreatedForTests(), [&](TformFindDatabaseServer& f) {
        QObject::connect(&f, &TformFindDatabaseServer::becameVisible, &f, [&] { shown = true; });
    });
    const auto [address, name, port] = findDataServer();
    QCOMPARE(address, QString("10.222.0.50"));
    QCOMPARE(name, QString("10.222.0.50"));
    QCOMPARE(port, 22007);
    QVERIFY(!shown);
    QVERIFY(!QFile::exists(tracePath())); // no search ran
    const IniFile ini(iniPath());
    QCOMPARE(ini.readString("Database", "LastServerName", ""), QString("10.222.0.50"));
    QCOMPARE(ini.readString("Database", "ServerIP", ""), QString("10.222.0.50"));
}

void TestFindServerFlow::savedServerIpOtherName()
{
    writeIni("[Database]\r\nServerIP=10.222.0.50\r\nServerName=BACKOFFICE\r\n");
    // The question comes on both starts, not only the first.
    for (int start = 0; start < 2; ++start) {
        MessageBoxes::setNextAnswer(true);
        const auto [address, name, port] = findDataServer();
        QCOMPARE(address, QString("10.222.0.50"));
        const auto shown = MessageBoxes::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, MessageBoxes::Kind::Question);
        QCOMPARE(shown[0].text, changedServerQuestion("BACKOFFICE", "10.222.0.50"));
    }
}

void TestFindServerFlow::localServerOverridesServerIp()
{
    writeIni("[Database]\r\nLocalServer=0x1\r\nServerIP=10.222.0.50\r\n");
    auto [address, name, port] = findDataServer();
    QCOMPARE(address, QString("127.0.0.1"));
    QCOMPARE(name, QString("127.0.0.1"));
    QCOMPARE(port, 22007);
    const IniFile ini(iniPath());
    QCOMPARE(ini.readString("Database", "ServerIP", ""), QString("10.222.0.50"));
    QCOMPARE(ini.readString("Database", "LastServerName", ""), QString("127.0.0.1"));
    QVERIFY(!ini.valueExists("Network", "Adapter"));

    // With the shared kit on this namespace's loopback the session opens.
    if (qEnvironmentVariable("ORV_TEST_DB_PORT") != "22007")
        ORV_SKIP("needs the suite's kit on 127.0.0.1:22007 (ORV_TEST_DB_PORT)");
    // The session carries the program's settings: its user, port 22007, ping on, encryption off.
    orv::db::Session session("RemoteSession");
    QString message;
    QVERIFY2(ConnectToServer("ORV", session, name, message), qPrintable(message));
    QCOMPARE(message, QString("Connected to 127.0.0.1"));
    QVERIFY(session.active());
    QCOMPARE(session.remoteUser(), QString("ORV User"));
    QCOMPARE(session.remotePort(), 22007);
    QVERIFY(session.remotePing());
    QVERIFY(!session.remoteEncryption());
    QCOMPARE(session.remoteEncryptionPassword(), QString("quvane7364"));
    QCOMPARE(session.sessionName(), QString("RemoteSession"));
    session.setActive(false);
}

void TestFindServerFlow::typedLoopbackNotSaved()
{
    // Short cycles: the person stops the search and types the loopback address.
    const TestOverride intervals(orv::discovery::discoveryIntervalsForTests(), {100, 50});
    drive({{[](auto& f) { return showing(f, Page::Searching); },
            [](auto& f) { QTest::mouseClick(f.ui().btnStopSearching, Qt::LeftButton); }},
           {[](auto& f) { return showing(f, Page::ServerList); },
            [](auto& f) {
                QTest::keyClicks(f.ui().edComputerIP, "127.0.0.1");
                QTest::mouseClick(f.ui().btnClose, Qt::LeftButton);
            }}});
    const auto [address, name, port] = findDataServer();
    QVERIFY(!m_seen.guardFired);
    QCOMPARE(address, QString("127.0.0.1"));
    QCOMPARE(port, 22007);
    const IniFile ini(iniPath());
    // A typed loopback address is used but not stored as ServerIP; LastServerName still records
    // it.
    QVERIFY(!ini.valueExists("Database", "ServerIP"));
    QCOMPARE(ini.readString("Database", "LastServerName", ""), QString("127.0.0.1"));
}

void TestFindServerFlow::serverIpPageWithKeysAlone()
{
    // Nobody answers; Enter on the visible search stops it, the address is
    // typed where the Server IP page puts the focus, and Enter connects.
    startKits();
    const TestOverride intervals(orv::discovery::discoveryIntervalsForTests(), {400, 100});
    QString searchingFocus;
    QString notFoundFocus;
    // Waits until the dialog's window is active, then sends the key to the focused widget. A
    // failing QVERIFY returns only from this lambda.
    auto pressOnFocus = [](TformFindDatabaseServer& f, int key) {
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == &f);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    };
    drive({{[](auto& f) { return showing(f, Page::Searching); },
            [&](auto& f) {
                QVERIFY(QTest::qWaitForWindowActive(&f));
                searchingFocus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "";
                pressOnFocus(f, Qt::Key_Return);
            }},
           {[](auto& f) { return showing(f, Page::ServerList); },
            [&](auto& f) {
                QVERIFY(QTest::qWaitForWindowActive(&f));
                notFoundFocus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "";
                // Typed into whatever has focus, which must be the address box.
                QTest::keyClicks(QApplication::focusWidget(), "10.222.0.11");
                pressOnFocus(f, Qt::Key_Return);
            }}});
    orv::db::Session session("RemoteSession");
    QString name, message;
    QVERIFY2(ConnectToServer("ORV", session, name, message), qPrintable(message));
    QVERIFY(!m_seen.guardFired);
    // Focus lands on Stop Searching while searching and on the address box on the not found page.
    QCOMPARE(searchingFocus, QString("btnStopSearching"));
    QCOMPARE(notFoundFocus, QString("edComputerIP"));
    QVERIFY(session.active());
    QCOMPARE(session.remoteAddress(), QString("10.222.0.11"));
    QCOMPARE(session.remotePort(), 22007);
}

void TestFindServerFlow::answerNo()
{
    // Answering No refuses the new server yet records NEWSERVER, so the next start, with the same
    // reply, asks nothing.
    writeIni("[Database]\r\nLastServerName=OLDSERVER\r\n");
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "NEWSERVER"}));
    MessageBoxes::setNextAnswer(false);
    orv::db::Session session("RemoteSession");
    QString name, message;
    QVERIFY(!ConnectToServer("ORV", session, name, message));
    QCOMPARE(message, QString("No Data Servers were selected."));
    QVERIFY(!session.active());
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, changedServerQuestion("OLDSERVER", "NEWSERVER"));
    QCOMPARE(IniFile(iniPath()).readString("Database", "LastServerName", ""), QString("NEWSERVER"));

    // The next start asks nothing for that server.
    QCOMPARE(findDataServer().address, QString("10.222.0.11"));
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestFindServerFlow::unregisterOtherServer_data()
{
    // Whether choosing ALPHA removes "ORV" from the other server's registry: it does for a plain
    // other server, while ClearAppRegistries=0 or the name "orvbackupsrv" keeps it.
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("otherName");
    QTest::addColumn<bool>("removed");
    QTest::newRow("other server cleared") << "[Database]\r\nLastServerName=ALPHA\r\n"
                                          << "BETA" << true;
    QTest::newRow("ClearAppRegistries=0") << "[Database]\r\nLastServerName=ALPHA\r\nClearAppRegistries=0\r\n"
                                          << "BETA" << false;
    QTest::newRow("reserved name") << "[Database]\r\nLastServerName=ALPHA\r\n"
                                   << "orvbackupsrv" << false;
}

void TestFindServerFlow::unregisterOtherServer()
{
    QFETCH(QString, ini);
    QFETCH(QString, otherName);
    QFETCH(bool, removed);
    startKits();
    // Codes of the kit's AppRegistry, one per line from kitSql.
    const QString registry = "SELECT \"Code\" FROM \"Server Procedures\".\"AppRegistry\" ORDER BY 1";
    // INSERT IGNORE, so the row is there for each data row whether or not an earlier row removed
    // it.
    NetLab::kitSql(m_kitBeta, "INSERT IGNORE INTO \"Server Procedures\".\"AppRegistry\" (\"Code\", \"Registered\") "
                              "VALUES ('ORV', NOW())");
    QVERIFY(NetLab::kitSql(m_kitBeta, registry).split('\n').contains("ORV"));
    writeIni(ini);
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "ALPHA"}));
    // The responder on .12 takes the row's name; BETA's kit is on that host either way.
    QVERIFY(m_lab->startResponder("10.222.0.12", {"--name", otherName}));
    drive({{[](auto& f) { return showing(f, Page::ServerList) && f.ui().lbServers->count() == 2; },
            [](auto& f) {
                clickRow(f.ui().lbServers, rowContaining(f.ui().lbServers, "ALPHA"));
                QTest::mouseClick(f.ui().btnClose, Qt::LeftButton);
            }}});
    orv::db::Session session("RemoteSession");
    QString name, message;
    QVERIFY2(ConnectToServer("ORV", session, name, message), qPrintable(message));
    QVERIFY(!m_seen.guardFired);
    QCOMPARE(name, QString("ALPHA"));
    QCOMPARE(message, QString("Connected to ALPHA"));
    QVERIFY(session.active());
    QCOMPARE(session.remoteAddress(), QString("10.222.0.11"));
    session.setActive(false);
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    QCOMPARE(NetLab::kitSql(m_kitBeta, registry).split('\n').contains("ORV"), !removed);
    // The chosen server keeps its own registration.
    QVERIFY(NetLab::kitSql(m_kitAlpha, registry).split('\n').contains("ORV"));
}

void TestFindServerFlow::otherServerUnreachable()
{
    // ALPHA is chosen while GHOST on .13 advertises port 22999, where nothing listens. The whole
    // connect is expected to fail without a success message, yet ALPHA is already saved as
    // LastServerName.
    startKits();
    writeIni("[Database]\r\nLastServerName=ALPHA\r\n");
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "ALPHA"}));
    QVERIFY(m_lab->startResponder("10.222.0.13", {"--name", "GHOST", "--db-port", "22999"})); // no database there
    drive({{[](auto& f) { return showing(f, Page::ServerList) && f.ui().lbServers->count() == 2; },
            [](auto& f) {
                clickRow(f.ui().lbServers, rowContaining(f.ui().lbServers, "ALPHA"));
                QTest::mouseClick(f.ui().btnClose, Qt::LeftButton);
            }}});
    orv::db::Session session("RemoteSession");
    QString name, message;
    QVERIFY(!ConnectToServer("ORV", session, name, message));
    QVERIFY(!message.isEmpty());
    QVERIFY2(!message.startsWith("Connected"), qPrintable(message));
    QVERIFY(!session.active());
    // The settings were saved before.
    QCOMPARE(IniFile(iniPath()).readString("Database", "LastServerName", ""), QString("ALPHA"));
}

void TestFindServerFlow::loginRefused()
{
    startKits();
    // ORV User's password on ALPHA's kit differs for the call and is set back before any
    // verification.
    NetLab::kitSql(m_kitAlpha, "SET PASSWORD FOR 'ORV User'@'%' = PASSWORD('changed')");
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "ALPHA"}));
    orv::db::Session session("RemoteSession");
    QString name, message;
    const bool connected = ConnectToServer("ORV", session, name, message);
    NetLab::kitSql(m_kitAlpha, "SET PASSWORD FOR 'ORV User'@'%' = PASSWORD('hobtral')");
    QVERIFY(!connected);
    // The refusal reaches the caller as the server's "Access denied" message, with the name still
    // ALPHA.
    QVERIFY2(message.contains("Access denied"), qPrintable(message));
    QCOMPARE(name, QString("ALPHA"));
    QVERIFY(!session.active());
}

// --- a host that sends what it likes -------------------------------------------

namespace {
// Host 4 on adapter 0: it sends what each row gives.
const QString kHostileHost = QStringLiteral("10.222.0.14");

// Each payload goes hex-encoded after --send, so any byte, NUL and CR included, survives the
// command line; e.g. "AB" goes as "4142". --flood is added only for a positive count.
QStringList hostileArgs(const QList<QByteArray>& payloads, int flood)
{
    QStringList args;
    for (const QByteArray& payload : payloads)
        args << "--send" << QString::fromLatin1(payload.toHex());
    if (flood > 0)
        args << "--flood" << QString::number(flood);
    return args;
}

// What a person or a program reading the trace file meets: lines of the
// trace format, under the size limit, with no control character inside.
void checkTraceFile(const QString& path, const QString& mustHold)
{
    // The file must stay under kTraceFileLimit and end with LF; each line must end in "<<" and CR,
    // and before the CR no byte may be below 0x20 or be 0x7f, while bytes from 0x80 up pass. The
    // bytes must also hold mustHold.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.size() < DiscoveryProtocol::kTraceFileLimit, QByteArray::number(bytes.size()));
    const QList<QByteArray> lines = bytes.split('\n');
    QVERIFY(lines.last().isEmpty());
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QVERIFY2(lines[i].endsWith("<<\r"), lines[i].constData());
        for (const char c : lines[i].chopped(1))
            QVERIFY2(quint8(c) >= 0x20 && quint8(c) != 0x7f, lines[i].constData());
    }
    QVERIFY2(bytes.contains(mustHold.toLatin1()), bytes.left(2000).constData());
}
} // namespace

void TestFindServerFlow::hostileReplies_data()
{
    QTest::addColumn<QList<QByteArray>>("payloads"); // what the hostile host sends
    QTest::addColumn<int>("flood");                  // distinct replies it sends after them
    QTest::addColumn<bool>("alpha");                 // a real server answers too
    QTest::addColumn<int>("entries");                // entries kept
    QTest::addColumn<QString>("chosen");             // the server chosen, empty: none (aborted)
    QTest::addColumn<QString>("traced");             // what the trace shows of the reply

    // 12 bytes of ports: the over-long name gives 9 + 600 + 12 = 621 bytes, over the 512-byte
    // limit datagramSizes shows, so only ALPHA is kept while the trace shows the reply whole.
    const QByteArray tail = "`22007~22008";
    // Control characters are traced as escaped text, e.g. CR LF as \r\n, so the forged lines stay
    // inside one trace line and never reach the ini file.
    QTest::newRow("CR LF forging ServerIP")
        << QList<QByteArray>{"dbsFound:10.66.66.66\r\nServerIP=10.66.66.66\r\n" + tail} << 0 << true << 1 << "ALPHA"
        << "dbsFound:10.66.66.66\\r\\nServerIP=10.66.66.66\\r\\n`22007~22008<>10.222.0.14";
    QTest::newRow("LF forging a section")
        << QList<QByteArray>{"dbsFound:EVIL\n[Network]\nAdapter=x" + tail} << 0 << true << 1 << "ALPHA"
        << "dbsFound:EVIL\\n[Network]\\nAdapter=x`22007~22008";
    // The payload's tail is 23 bytes from the NUL on; the reply ends at the NUL, so trace and
    // entry hold only NULNAME, which, alone, is chosen at .14.
    QTest::newRow("NUL: what follows never arrives")
        << QList<QByteArray>{"dbsFound:NULNAME" + tail + QByteArray("\0\r\nServerIP=10.66.66.66", 23)} << 0 << false
        << 1 << "NULNAME"
        << "Response 1: dbsFound:NULNAME`22007~22008<>10.222.0.14";
    QTest::newRow("terminal escape sequences")
        << QList<QByteArray>{"dbsFound:\x1b[2J\x1b]0;owned\x07" + tail} << 0 << true << 1 << "ALPHA"
        << "dbsFound:\\x1b[2J\\x1b]0;owned\\x07`22007~22008";
    QTest::newRow("over-long name") << QList<QByteArray>{"dbsFound:" + QByteArray(600, 'N') + tail} << 0 << true << 1
                                    << "ALPHA" << QString::fromLatin1("dbsFound:" + QByteArray(600, 'N') + tail);
    // kMostServers entries are kept and the rest ignored; with many entries the list shows and the
    // step aborts, while rows keeping one entry close on their own.
    QTest::newRow("flood of 20000 replies: 256 kept")
        << QList<QByteArray>{} << 20000 << true << DiscoveryProtocol::kMostServers << ""
        << "More than 256 servers answered: further responses of this search are ignored";
}

void TestFindServerFlow::hostileReplies()
{
    QFETCH(QList<QByteArray>, payloads);
    QFETCH(int, flood);
    QFETCH(bool, alpha);
    QFETCH(int, entries);
    QFETCH(QString, chosen);
    QFETCH(QString, traced);
    // Goes on only once the hostile host says "listening on", as startListener waits for.
    QVERIFY(m_lab->startListener(kHostileHost, ORV_HOSTILE_HOST, hostileArgs(payloads, flood)));
    if (alpha)
        QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "ALPHA"}));
    int listed = -1;
    // Only a dialog that shows the server list reaches this step; a single kept entry is taken
    // without it.
    drive({{[](auto& f) { return showing(f, Page::ServerList); },
            [&](auto& f) {
                listed = f.ui().lbServers->count();
                QTest::mouseClick(f.ui().btnAbort, Qt::LeftButton);
            }}});
    const auto [address, name, port] = findDataServer();
    QVERIFY(!m_seen.guardFired);
    QCOMPARE(m_seen.entriesAtClose, entries);
    QCOMPARE(name, chosen);
    if (chosen.isEmpty()) {
        QCOMPARE(listed, entries); // the person chooses among those kept
        QVERIFY(!QFile::exists(iniPath()));
    } else {
        QCOMPARE(address, QString(alpha ? "10.222.0.11" : "10.222.0.14"));
        // The settings file holds what the program wrote, and nothing that came with a reply.
        QFile ini(iniPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // Exactly one section and one line: nothing from a reply got in.
        QCOMPARE(ini.readAll(), "[Database]\r\nLastServerName=" + chosen.toLatin1() + "\r\n");
    }
    checkTraceFile(tracePath(), traced);
}

void TestFindServerFlow::repeatedReplyEndsTheCycle()
{
    // One server repeats its reply every 200 ms for 10 s: each reply would
    // restart the 750 ms countdown, but the cycle ends by its deadline.
    QVERIFY(m_lab->startListener(kHostileHost, ORV_HOSTILE_HOST,
                                 hostileArgs({"dbsFound:REPEAT`22007~22008"}, 0) +
                                     QStringList{"--repeat-ms", "200", "--for-ms", "10000"}));
    drive({});
    const auto [address, name, port] = findDataServer(); // intervals 1500 and 750
    QVERIFY(!m_seen.guardFired);
    QCOMPARE(name, QString("REPEAT"));
    QVERIFY2(m_seen.closedMs < 5000, qPrintable(QString::number(m_seen.closedMs)));
    // At least three repeats, 200 ms apart, were traced before the close.
    QVERIFY(traceMessages(tracePath()).filter("Response").size() >= 3); // the repeats came meanwhile
}

void TestFindServerFlow::addressThatFailedLeadsBackToTheDialog_data()
{
    // What the person does on the Not found page each time it opens: "abort",
    // "search", or an address typed before Connect to Server.
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("serverIP"); // afterwards; "-" for none
    QTest::addColumn<QString>("lastServerName");
    // "-" means the key is absent afterwards; e.g. a search again removes ServerIP and saves
    // ALPHA.
    QTest::newRow("abort: nothing stored changes") << QStringList{"abort"} << false << "10.222.0.14"
                                                   << "-";
    QTest::newRow("the address corrected") << QStringList{"10.222.0.11"} << true << "10.222.0.11"
                                           << "10.222.0.11";
    QTest::newRow("search again finds the server") << QStringList{"search"} << true << "-"
                                                   << "ALPHA";
    QTest::newRow("corrected, fails again, abort") << QStringList{"10.222.0.13", "abort"} << false << "10.222.0.13"
                                                   << "10.222.0.13";
}

void TestFindServerFlow::addressThatFailedLeadsBackToTheDialog()
{
    QFETCH(QStringList, actions);
    QFETCH(bool, connected);
    QFETCH(QString, serverIP);
    QFETCH(QString, lastServerName);
    if (connected)
        startKits(); // the server behind 10.222.0.11
    QVERIFY(m_lab->startResponder("10.222.0.11", {"--name", "ALPHA"}));
    // Saved: an address where nothing listens.
    writeIni("[Database]\r\nServerIP=10.222.0.14\r\n");
    // The file as written, compared after an abort.
    QFile saved(iniPath());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();

    QStringList offered; // the address box each time the page opened
    // Its own hook: on each opening of the not found page with the address panel it notes the
    // address offered and does the next action, aborting once the actions run out. A 20 s guard
    // presses Abort if the dialog is still open.
    const TestOverride onCreated(findServerCreatedForTests(), [&](TformFindDatabaseServer& f) {
        auto* poll = new QTimer(&f);
        QObject::connect(poll, &QTimer::timeout, &f, [&, poll] {
            if (!showing(f, Page::ServerList) || !f.ui().panelServerIP->isVisible())
                return;
            poll->stop();
            offered << f.ui().edComputerIP->text();
            // offered.size() - 1 is the number of this opening from 0, e.g. the second opening
            // takes actions[1].
            const QString action = actions.value(offered.size() - 1, QStringLiteral("abort"));
            if (action == QLatin1String("abort")) {
                QTest::mouseClick(f.ui().btnAbort, Qt::LeftButton);
            } else if (action == QLatin1String("search")) {
                QTest::mouseClick(f.ui().btnSearchAgain, Qt::LeftButton);
            } else {
                f.ui().edComputerIP->setText(action);
                QTest::mouseClick(f.ui().btnClose, Qt::LeftButton);
            }
        });
        poll->start(20);
        QTimer::singleShot(20000, &f, [&f] {
            if (f.isVisible())
                f.btnAbortClick();
        });
    });
    orv::db::Session session("RemoteSession");
    QString name, message;
    // With the saved ServerIP failing, each failed address is expected to give an error box and
    // then the page again.
    const bool result = connectToServerAtStartup("ORV", session, name, message);
    QCOMPARE(result, connected);
    QCOMPARE(session.active(), connected);
    if (connected)
        QCOMPARE(session.remoteAddress(), QString("10.222.0.11"));
    else
        QCOMPARE(message, QString("No Data Servers were selected."));

    // Each failed address: its error, then the page with it in the box.
    QStringList failed{"10.222.0.14"};
    // Worked for "corrected, fails again, abort": .14 failed, then the typed .13 failed, and the
    // final abort adds nothing, so offered must be {.14, .13}. A last action that connects adds
    // nothing either.
    for (const QString& action : actions.mid(0, actions.size() - 1))
        failed << action;
    if (!connected && actions.last() != QLatin1String("abort"))
        failed << actions.last();
    QCOMPARE(offered, failed);
    const auto boxes = MessageBoxes::takeShown();
    QCOMPARE(boxes.size(), failed.size());
    for (int i = 0; i < boxes.size(); ++i) {
        QCOMPARE(boxes[i].kind, MessageBoxes::Kind::Error);
        QVERIFY2(boxes[i].text.contains(failed[i] + ":22007"), qPrintable(boxes[i].text));
    }

    const IniFile ini(iniPath());
    QCOMPARE(ini.readString("Database", "ServerIP", "-"), serverIP);
    QCOMPARE(ini.readString("Database", "LastServerName", "-"), lastServerName);
    // Aborted at once: the file is byte for byte as written, and no trace file exists, since
    // nothing was sent before the person chose.
    if (actions == QStringList{"abort"}) {
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), before);
        QVERIFY(!QFile::exists(tracePath())); // nothing was sent: the person decides first
    }
}

int main(int argc, char** argv)
{
    // The dialog and boxes are real widgets, so the program's application object is built here;
    // the display name is set before any window opens.
    orv::platform::OrvApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Ferromont Data Export Utility");
    TestFindServerFlow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_FindServerFlow.moc"
