// The discovery dialog as a real widget, offscreen, without sockets: the
// server list is filled the way replies fill it, and the buttons are clicked.

#include "discovery/FindServer.h"
#include "tests/common/TestMain.h"
#include "ui_FindServer.h"

#include "platform/AppPaths.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "platform/widgets/PaletteColors.h"
#include "platform/widgets/TabStopItemDelegate.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using orv::platform::TestOverride;
using namespace orv::discovery;
using orv::platform::MessageBoxes;
using Page = TformFindDatabaseServer::Page;

namespace {
// These texts are compared exactly with the dialog's labels and warning box; the \r\n pairs are
// part of the expected text.
const QString kNotFound1 = "A Database Server cannot be found on this network.";
const QString kNotFound2 = "To correct this problem:\r\n1. Make sure the database server is running\r\n"
                           "2. Make sure port 22009 is not blocked by your firewall for the UDP protocol\r\n"
                           "3. Or enter the IP Address of the server below";
const QString kMultiple1 = "Multiple databases for this program found.";
const QString kMultiple2 =
    "There is more that one computer with data for this program. Select the correct computer below that is your "
    "database server. The servers not selected will have their data connection removed. (The data will not be "
    "deleted.)";
const QString kMustSelect = "A computer (database server) must be selected to continue.";

QStringList items(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Each line is cut after the first " - ", and its last two characters are dropped. A line without
// " - " gives at = -1, so its text starts at position 2. An empty result is a line with nothing
// between those parts.
QStringList traceMessages(const QStringList& trace)
{
    QStringList out;
    for (const QString& line : trace) {
        const qsizetype at = line.indexOf(" - ");
        out << line.mid(at + 3, line.size() - at - 3 - 2);
    }
    return out;
}

// Replies from two servers, ALPHA and BETA, as a search takes them.
void takeTwoReplies(TformFindDatabaseServer& d)
{
    // A reply reads "dbsFound:NAME`port~port". oneServerDecided shows that ALPHA's reply gives
    // database port 22007 and second port 22008.
    d.protocol().takeReply("dbsFound:ALPHA`22007~22008", QHostAddress("10.222.0.11"));
    d.protocol().takeReply("dbsFound:BETA`22017~22018", QHostAddress("10.222.0.12"));
}

void clickRow(QListWidget* list, int row)
{
    // The click lands at the item's centre in viewport coordinates, so the list must have been
    // laid out, which is why the tests show the dialog first.
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Where the columns of one painted line start: runs of ink separated by
// gaps wider than `gap` pixels.
QList<int> inkColumnStarts(const QImage& image, QRgb background, int gap)
{
    // A pixel column has ink when any of its pixels differs from the background. lastInk starts at
    // -gap - 1 so that the first inked column always starts a run. For example, with gap 100, ink
    // at 0..50, 60..80 and 300..310 gives starts 0 and 300, because 60 - 50 is not over 100 but
    // 300 - 80 is.
    QList<int> starts;
    int lastInk = -gap - 1;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; ++y)
            ink = image.pixel(x, y) != background;
        if (!ink)
            continue;
        if (x - lastInk > gap)
            starts.append(x);
        lastInk = x;
    }
    return starts;
}
} // namespace

// QTest runs init before each slot and cleanup after it, so each test starts with fresh overrides.
class TestFindServerDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void formAsStored();
    void notFoundEvaluation();
    void oneServerDecided();
    void severalServersToChoose();
    void defaultServerAmongOthersDecided();
    void itemRemembersItsEntry();
    void closeWithoutSelectionWarns();
    void doubleClickBelowLastItemWarns();
    void clickThenConnectCloses();
    void clickOnSelectedItemSelectsAgain();
    void doubleClickOnItemCloses();
    void searchAgainWithSelectionCloses();
    void searchAgainWithoutSelectionStays();
    void searchAgainWithTypedAddressStays();
    void connectOnEmptyNotFoundCloses();
    void abortClosesAnyState();
    void pageBackgroundTogglesCheckBoxes();
    void adapterPage();
    void escapeClosesNothing();
    void adapterColumnsLineUp();
    void badPortDuringEvaluationReported();
    void changedServerQuestionText();
    void blinkingWarning();
    void renderPages();

private:
    std::unique_ptr<TformFindDatabaseServer> makeDialog();
    std::unique_ptr<TformFindDatabaseServer> choosingDialog();
    // One directory serves the whole run. The executable path points into it, and
    // notFoundEvaluation reads SDTraceLog.txt from there.
    QTemporaryDir m_dir;
    // These are optional so that init can install the overrides and cleanup can undo them, in the
    // reverse order.
    std::optional<TestOverride<QString>> m_executable;
    std::optional<TestOverride<bool>> m_recordBoxes;
};

void TestFindServerDialog::init()
{
    QVERIFY(m_dir.isValid());
    m_executable.emplace(orv::platform::executablePathForTests(), m_dir.filePath("ferromont-export"));
    // Message boxes are recorded, and tests read them back with MessageBoxes::takeShown.
    m_recordBoxes.emplace(MessageBoxes::recordingForTests(), true);
}

void TestFindServerDialog::cleanup()
{
    m_recordBoxes.reset();
    m_executable.reset();
}

std::unique_ptr<TformFindDatabaseServer> TestFindServerDialog::makeDialog()
{
    auto dialog = std::make_unique<TformFindDatabaseServer>();
    dialog->protocol().setApplicationCode("ORV");
    return dialog;
}

// The dialog shown with ALPHA and BETA to choose from; none when the
// evaluation decides by itself instead of leaving the choice to the user.
std::unique_ptr<TformFindDatabaseServer> TestFindServerDialog::choosingDialog()
{
    auto dialog = makeDialog();
    // The dialog is shown before the replies arrive, so its list items have geometry for the
    // clicks in the tests that use it.
    dialog->show();
    takeTwoReplies(*dialog);
    // true means the evaluation chose a server by itself; callers then fail on the null pointer.
    if (dialog->evaluateResponses())
        return nullptr;
    return dialog;
}

void TestFindServerDialog::formAsStored()
{
    // Checks the dialog as built, before any reply or click: its texts, hidden parts, flags, timer
    // and protocol state.
    auto d = makeDialog();
    auto& ui = d->ui();
    QCOMPARE(d->windowTitle(), QString("Data Server Discovery"));
    QVERIFY(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!d->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(ui.PageControl->currentWidget(), ui.tsSearching);
    QCOMPARE(ui.PageControl->count(), 3);
    QCOMPARE(ui.tsSearching->windowTitle(), QString("Searching"));
    QCOMPARE(ui.tsServerList->windowTitle(), QString("Server List"));
    QCOMPARE(ui.tsAdapter->windowTitle(), QString("Adapter List"));
    QCOMPARE(ui.labMessage->text(), QString("Searching for server..."));
    QCOMPARE(ui.Label2->text(), QString("Please wait."));
    QVERIFY(ui.Label2->font().bold());
    QCOMPARE(ui.Label3->text(), QString("Note: If there is a firewall notice asking if a program (or port) is allowed "
                                        "access, please click on Unblock (or Allow)  button."));
    QCOMPARE(ui.btnStopSearching->text(), QString("Stop Searching"));
    QCOMPARE(ui.btnClose->text(), QString("Connect to Server"));
    QCOMPARE(ui.btnSearchAgain->text(), QString("Search Again"));
    QCOMPARE(ui.btnAbort->text(), QString("Abort Connection"));
    QCOMPARE(ui.btnSelectAdapter->text(), QString("Select Network Adapter"));
    QVERIFY(ui.btnSelectAdapter->isHidden());
    QCOMPARE(ui.Label1->text(), QString("Server IP:"));
    QVERIFY(ui.panelServerIP->isHidden());
    QCOMPARE(ui.ckDoNotClear->text(), QString("Do not clear other servers"));
    QCOMPARE(ui.ckSaveDefault->text(), QString("Save selected as the default server"));
    QVERIFY(ui.ckDoNotClear->isHidden());
    QVERIFY(ui.ckSaveDefault->isHidden());
    QVERIFY(!ui.ckSaveDefault->isChecked());
    QCOMPARE(ui.labWarning->text(), QString("Warning!"));
    QCOMPARE(ui.labWarning->font().pixelSize(), 19);
    QVERIFY(ui.labWarning->blinking());
    QVERIFY(ui.labMessage2->wordWrap());
    QCOMPARE(ui.meterRetry->value(), 0);
    QCOMPARE(ui.meterRetry->maximum(), 100);
    // The close timer is set to 30 seconds but has not been started.
    QVERIFY(!d->timerClose().isActive());
    QCOMPARE(d->timerClose().interval(), 30000);
    QCOMPARE(ui.Label8->text(), QString("Select a &Network Adapter"));
    QCOMPARE(ui.Label8->buddy(), ui.lbAdapters);
    QCOMPARE(ui.RzGroupBox1->title(), QString(" Selected Adapter "));
    QCOMPARE(ui.Label10->text(), QString("Name:"));
    QCOMPARE(ui.Label11->text(), QString("IP:"));
    QCOMPARE(ui.Label12->text(), QString("MAC:"));
    QCOMPARE(ui.btnContinue->text(), QString("Continue"));
    QVERIFY(!ui.btnContinue->isEnabled());
    QCOMPARE(d->protocol().selectedIndex(), -1);
    QVERIFY(!d->aborted());
    QVERIFY(!d->userInteraction());

    // The address box takes four groups of one to three digits.
    ui.edComputerIP->clear();
    // The trailing x is rejected, and the four groups are kept.
    QTest::keyClicks(ui.edComputerIP, "192.168.1.200x");
    QCOMPARE(ui.edComputerIP->text(), QString("192.168.1.200"));
    ui.edComputerIP->clear();
    QTest::keyClicks(ui.edComputerIP, "1234");
    // Only three digits fit into the first group, and no dot was typed, so the fourth digit is
    // dropped.
    QCOMPARE(ui.edComputerIP->text(), QString("123"));
}

void TestFindServerDialog::notFoundEvaluation()
{
    auto d = makeDialog();
    // A fully transparent dialog must be made opaque again when the not-found page needs the user.
    d->setAlphaBlendValue(0);
    d->setAlphaBlend(true);
    QVERIFY(!d->evaluateResponses());
    auto& ui = d->ui();
    QCOMPARE(d->currentPage(), Page::ServerList);
    QCOMPARE(ui.labMessage1->text(), kNotFound1);
    QCOMPARE(ui.labMessage2->text(), kNotFound2);
    QVERIFY(ui.lbServers->isHidden());
    QVERIFY(!ui.panelServerIP->isHidden());
    QVERIFY(d->userInteraction());
    QVERIFY(!d->alphaBlend());
    QCOMPARE(d->windowTitle(), QString("Data Server Discovery"));

    // The evaluation leaves two trace entries, and the trace file on disk holds two CRLF-ended
    // lines.
    QCOMPARE(traceMessages(d->protocol().traceList()), QStringList({"No more responses", ""}));
    QFile trace(m_dir.filePath("SDTraceLog.txt"));
    QVERIFY(trace.open(QIODevice::ReadOnly));
    QCOMPARE(trace.readAll().count("\r\n"), 2);
}

void TestFindServerDialog::oneServerDecided()
{
    auto d = makeDialog();
    // A single reply is decided without the user: index 0, the Searching page stays current, and
    // the name and ports come from the reply.
    d->protocol().takeReply("dbsFound:ALPHA`22007~22008", QHostAddress("10.222.0.11"));
    QVERIFY(d->evaluateResponses());
    QCOMPARE(d->protocol().selectedIndex(), 0);
    QCOMPARE(d->currentPage(), Page::Searching);
    QVERIFY(!d->userInteraction());
    QCOMPARE(d->GetSelectedServer(0), QString("10.222.0.11"));
    QCOMPARE(d->chosenServerName(), QString("ALPHA"));
    QCOMPARE(d->databasePort(), 22007);
    QCOMPARE(d->secondPort(), 22008);
}

void TestFindServerDialog::severalServersToChoose()
{
    auto d = makeDialog();
    auto& ui = d->ui();
    takeTwoReplies(*d);
    QVERIFY(!d->evaluateResponses());
    QCOMPARE(d->currentPage(), Page::ServerList);
    // The title changes, and each item reads "\\NAME  - address", with two spaces before the dash.
    QCOMPARE(d->windowTitle(), QString("Select Data Server"));
    QCOMPARE(ui.labMessage1->text(), kMultiple1);
    QCOMPARE(ui.labMessage2->text(), kMultiple2);
    QVERIFY(!ui.lbServers->isHidden());
    QVERIFY(ui.panelServerIP->isHidden());
    QCOMPARE(items(ui.lbServers), QStringList({"\\\\ALPHA  - 10.222.0.11", "\\\\BETA  - 10.222.0.12"}));
    QVERIFY(d->userInteraction());

    // A later evaluation appends only what is new.
    d->protocol().takeReply("dbsFound:GAMMA`22027~22028", QHostAddress("10.222.0.13"));
    QVERIFY(!d->evaluateResponses());
    QCOMPARE(items(ui.lbServers),
             QStringList({"\\\\ALPHA  - 10.222.0.11", "\\\\BETA  - 10.222.0.12", "\\\\GAMMA  - 10.222.0.13"}));
}

void TestFindServerDialog::defaultServerAmongOthersDecided()
{
    auto d = makeDialog();
    // With BETA as the default server, three replies are decided without the user, and index 1 is
    // BETA's entry in reply order.
    d->protocol().setDefaultServerName("BETA");
    takeTwoReplies(*d);
    d->protocol().takeReply("dbsFound:GAMMA`22027~22028", QHostAddress("10.222.0.13"));
    QVERIFY(d->evaluateResponses());
    QCOMPARE(d->protocol().selectedIndex(), 1);
    QVERIFY(!d->userInteraction());
}

void TestFindServerDialog::itemRemembersItsEntry()
{
    auto d = makeDialog();
    d->show();
    auto& ui = d->ui();
    // Two entries differing only in their ports show one item.
    d->protocol().takeReply("dbsFound:ALPHA`22007~22008", QHostAddress("10.222.0.11"));
    d->protocol().takeReply("dbsFound:ALPHA`23007~23008", QHostAddress("10.222.0.11"));
    d->protocol().takeReply("dbsFound:BETA`22017~22018", QHostAddress("10.222.0.12"));
    QVERIFY(!d->evaluateResponses());
    QCOMPARE(items(ui.lbServers), QStringList({"\\\\ALPHA  - 10.222.0.11", "\\\\BETA  - 10.222.0.12"}));
    clickRow(ui.lbServers, 1);
    QCOMPARE(d->protocol().selectedIndex(), 2); // BETA's entry, not item position 1
    clickRow(ui.lbServers, 0);
    QCOMPARE(d->protocol().selectedIndex(), 0);
}

void TestFindServerDialog::closeWithoutSelectionWarns()
{
    // The list holds ALPHA and BETA and nothing is selected, so Connect warns and keeps the dialog
    // open.
    auto d = choosingDialog();
    QVERIFY(d);
    MessageBoxes::takeShown();
    QTest::mouseClick(d->ui().btnClose, Qt::LeftButton);
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageBoxes::Kind::Warning);
    QCOMPARE(shown[0].text, kMustSelect);
    QVERIFY(d->isVisible());
    QVERIFY(!d->ui().Animate1->active()); // stopped by the close request for good
}

void TestFindServerDialog::doubleClickBelowLastItemWarns()
{
    auto d = choosingDialog();
    QVERIFY(d);
    auto& ui = d->ui();
    clickRow(ui.lbServers, 0);
    QCOMPARE(d->protocol().selectedIndex(), 0);
    MessageBoxes::takeShown();
    const QRect last = ui.lbServers->visualItemRect(ui.lbServers->item(1));
    // A point 10 pixels below the last item hits no item, as the next line checks.
    const QPoint below(last.center().x(), last.bottom() + 10);
    QVERIFY(!ui.lbServers->indexAt(below).isValid());
    QTest::mouseDClick(ui.lbServers->viewport(), Qt::LeftButton, {}, below);
    // A double-click on empty space clears the selection to -1, then warns that a server must be
    // selected.
    QCOMPARE(d->protocol().selectedIndex(), -1);
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, kMustSelect);
    QVERIFY(d->isVisible());
}

void TestFindServerDialog::clickThenConnectCloses()
{
    auto d = choosingDialog();
    QVERIFY(d);
    auto& ui = d->ui();
    // Selecting BETA and then connecting closes the dialog without any message box, keeping index
    // 1.
    clickRow(ui.lbServers, 1);
    QTest::mouseClick(ui.btnClose, Qt::LeftButton);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->protocol().selectedIndex(), 1);
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestFindServerDialog::clickOnSelectedItemSelectsAgain()
{
    auto d = makeDialog();
    d->show();
    auto& ui = d->ui();
    d->protocol().setDefaultServerName("SHOP");
    takeTwoReplies(*d);
    QVERIFY(!d->evaluateResponses());
    clickRow(ui.lbServers, 1);
    QCOMPARE(d->protocol().selectedIndex(), 1);
    // Two late replies naming the default server leave the index at -2 while
    // the list still shows BETA selected.
    d->protocol().takeReply("dbsFound:SHOP`22027~22028", QHostAddress("10.222.0.13"));
    d->protocol().takeReply("dbsFound:SHOP2`22037~22038", QHostAddress("10.222.0.14"));
    QCOMPARE(d->protocol().selectedIndex(), -2);
    QVERIFY(ui.lbServers->item(1)->isSelected());
    // Clicking the selected item again selects its entry again.
    clickRow(ui.lbServers, 1);
    QCOMPARE(d->protocol().selectedIndex(), 1);
    // Connect now closes with BETA's entry and shows no warning.
    QTest::mouseClick(ui.btnClose, Qt::LeftButton);
    QVERIFY(!d->isVisible());
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestFindServerDialog::doubleClickOnItemCloses()
{
    auto d = choosingDialog();
    QVERIFY(d);
    auto& ui = d->ui();
    const QRect r = ui.lbServers->visualItemRect(ui.lbServers->item(0));
    // The single click selects ALPHA; the double-click at the same point then closes with its
    // entry.
    QTest::mouseClick(ui.lbServers->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(ui.lbServers->viewport(), Qt::LeftButton, {}, r.center());
    QVERIFY(!d->isVisible());
    QCOMPARE(d->protocol().selectedIndex(), 0);
}

void TestFindServerDialog::searchAgainWithSelectionCloses()
{
    auto d = choosingDialog();
    QVERIFY(d);
    auto& ui = d->ui();
    clickRow(ui.lbServers, 1);
    // With a selection, Search Again closes the dialog as decided, clears the user-interaction
    // flag and leaves the retry meter at 0.
    QTest::mouseClick(ui.btnSearchAgain, Qt::LeftButton);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->protocol().selectedIndex(), 1);
    QVERIFY(!d->userInteraction());
    QCOMPARE(ui.meterRetry->value(), 0);
}

void TestFindServerDialog::searchAgainWithoutSelectionStays()
{
    auto d = choosingDialog();
    QVERIFY(d);
    auto& ui = d->ui();
    const int traceBefore = d->protocol().traceList().size();
    // Without a selection, Search Again keeps the list of two and starts no broadcast and no close
    // timer.
    QTest::mouseClick(ui.btnSearchAgain, Qt::LeftButton);
    QVERIFY(d->isVisible());
    QCOMPARE(d->currentPage(), Page::ServerList);
    QCOMPARE(ui.lbServers->count(), 2);
    QVERIFY(d->protocol().listenSocketClosed()); // no new search
    QVERIFY(!traceMessages(d->protocol().traceList().mid(traceBefore)).contains("Send broadcast"));
    QVERIFY(!d->timerClose().isActive());
}

void TestFindServerDialog::searchAgainWithTypedAddressStays()
{
    auto d = makeDialog();
    d->show();
    auto& ui = d->ui();
    QVERIFY(!d->evaluateResponses()); // Not found
    QTest::keyClicks(ui.edComputerIP, "10.1.2.3");
    const int traceBefore = d->protocol().traceList().size();
    // With an address typed on the not-found page, Search Again stays on that page. It
    // re-evaluates, which adds the same two trace messages as the first evaluation.
    QTest::mouseClick(ui.btnSearchAgain, Qt::LeftButton);
    QVERIFY(d->isVisible());
    QCOMPARE(d->currentPage(), Page::ServerList);
    QVERIFY(!ui.panelServerIP->isHidden());
    QCOMPARE(ui.labMessage1->text(), kNotFound1);
    QCOMPARE(traceMessages(d->protocol().traceList().mid(traceBefore)), QStringList({"No more responses", ""}));
    QVERIFY(!d->timerClose().isActive());
}

void TestFindServerDialog::connectOnEmptyNotFoundCloses()
{
    auto d = makeDialog();
    d->show();
    QVERIFY(!d->evaluateResponses());
    // Connect on an empty not-found page closes with no server: GetSelectedServer of the index
    // gives an empty string.
    QTest::mouseClick(d->ui().btnClose, Qt::LeftButton);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->GetSelectedServer(d->protocol().selectedIndex()), QString());

    // With an address typed, that address with the default ports.
    auto typed = makeDialog();
    typed->show();
    QVERIFY(!typed->evaluateResponses());
    QTest::keyClicks(typed->ui().edComputerIP, "10.1.2.3");
    QTest::mouseClick(typed->ui().btnClose, Qt::LeftButton);
    QVERIFY(!typed->isVisible());
    // A typed address becomes both the server and its name, with 22007 and 22008 as ports, the
    // same values as ALPHA's reply.
    QCOMPARE(typed->GetSelectedServer(-1), QString("10.1.2.3"));
    QCOMPARE(typed->chosenServerName(), QString("10.1.2.3"));
    QCOMPARE(typed->databasePort(), 22007);
    QCOMPARE(typed->secondPort(), 22008);
}

void TestFindServerDialog::abortClosesAnyState()
{
    auto d = choosingDialog();
    QVERIFY(d);
    // Abort closes from the choosing state, sets aborted and shows no box.
    QTest::mouseClick(d->ui().btnAbort, Qt::LeftButton);
    QVERIFY(!d->isVisible());
    QVERIFY(d->aborted());
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestFindServerDialog::pageBackgroundTogglesCheckBoxes()
{
    auto d = makeDialog();
    d->show();
    auto& ui = d->ui();
    QVERIFY(!d->evaluateResponses());
    // A click on the page background at (300, 8) shows both check boxes; a second such click hides
    // them again.
    QTest::mouseClick(ui.tsServerList, Qt::LeftButton, {}, QPoint(300, 8));
    QVERIFY(!ui.ckDoNotClear->isHidden());
    QVERIFY(!ui.ckSaveDefault->isHidden());
    // A click on a label is not a click on the page.
    QTest::mouseClick(ui.labMessage1, Qt::LeftButton);
    QVERIFY(!ui.ckDoNotClear->isHidden());
    QTest::mouseClick(ui.tsServerList, Qt::LeftButton, {}, QPoint(300, 8));
    QVERIFY(ui.ckDoNotClear->isHidden());
    QVERIFY(ui.ckSaveDefault->isHidden());
}

void TestFindServerDialog::adapterPage()
{
    auto d = makeDialog();
    d->show();
    auto& ui = d->ui();
    // Each adapter line holds a name, an address/mask and a MAC, separated by tabs.
    d->fillAdapterList(
        {"LAN A\t192.168.1.20/255.255.255.0\t00-0C-29-3A-5B-7C", "LAN B\t10.1.2.3/255.0.0.0\t00-0C-29-00-00-01"});
    // A click handled before any row is selected leaves the fields empty and Continue disabled.
    d->lbAdaptersClick();
    d->showPage(Page::Adapter);
    QVERIFY(d->userInteraction());
    QCOMPARE(ui.labName->text(), QString());
    QCOMPARE(ui.labIP->text(), QString());
    QCOMPARE(ui.labMAC->text(), QString());
    QVERIFY(!ui.btnContinue->isEnabled());
    clickRow(ui.lbAdapters, 1);
    QCOMPARE(ui.labName->text(), QString("LAN B"));
    QCOMPARE(ui.labIP->text(), QString("10.1.2.3/255.0.0.0"));
    QCOMPARE(ui.labMAC->text(), QString("00-0C-29-00-00-01"));
    QVERIFY(ui.btnContinue->isEnabled());
    QCOMPARE(d->savedAdapter(), QString("00-0C-29-00-00-01"));
    // savedAdapter keeps the MAC, and GetAdapterAddress gives the address without its mask.
    QCOMPARE(d->GetAdapterAddress(), QString("10.1.2.3"));
}

void TestFindServerDialog::escapeClosesNothing()
{
    // Not found, Choose server (with and without a selection) and the
    // adapter page: Escape leaves each as it was.
    auto d = makeDialog();
    d->show();
    // Waits for the window to become active before keys are sent to its focus widget.
    QVERIFY(QTest::qWaitForWindowActive(d.get()));
    auto& ui = d->ui();
    // Escape goes to the focused widget, or to the dialog itself when nothing has focus.
    auto escape = [&] { QTest::keyClick(d->focusWidget() ? d->focusWidget() : d.get(), Qt::Key_Escape); };

    QVERIFY(!d->evaluateResponses());
    escape();
    QVERIFY(d->isVisible());
    QCOMPARE(d->currentPage(), Page::ServerList);
    QVERIFY(!ui.panelServerIP->isHidden());
    ui.edComputerIP->setFocus();
    escape();
    QVERIFY(d->isVisible());

    takeTwoReplies(*d);
    QVERIFY(!d->evaluateResponses());
    ui.lbServers->setFocus();
    escape();
    QVERIFY(d->isVisible());
    QCOMPARE(ui.lbServers->count(), 2);
    clickRow(ui.lbServers, 1);
    escape();
    QVERIFY(d->isVisible());
    QCOMPARE(d->protocol().selectedIndex(), 1);

    d->fillAdapterList(
        {"LAN A\t192.168.1.20/255.255.255.0\t00-0C-29-3A-5B-7C", "LAN B\t10.1.2.3/255.0.0.0\t00-0C-29-00-00-01"});
    d->showPage(Page::Adapter);
    ui.lbAdapters->setFocus();
    escape();
    QVERIFY(d->isVisible());
    QCOMPARE(d->currentPage(), Page::Adapter);
    QVERIFY(!d->aborted());
    QVERIFY(MessageBoxes::takeShown().isEmpty()); // not even the "must be selected" warning
}

void TestFindServerDialog::adapterColumnsLineUp()
{
    // Descriptions of very different lengths, long Linux interface names
    // among them: the address and MAC columns start at the same tab stops,
    // 400 dialog units of the form's font apart.
    auto d = makeDialog();
    d->show();
    QListWidget* list = d->ui().lbAdapters;
    const QStringList lines = {"eth0\t192.168.1.20/255.255.255.0\t00-0C-29-3A-5B-7C",
                               "enx00e04c680123\t10.1.2.3/255.0.0.0\t00-E0-4C-68-01-23",
                               "br-3f2a9c1d7e4b\t172.18.0.1/255.255.0.0\t02-42-3F-2A-9C-1D",
                               "wlp0s20f3\t192.168.178.44/255.255.255.0\t04-7C-16-AA-0B-91",
                               "Intel(R) PRO/1000 MT Network Connection\t10.77.0.1/255.255.0.0\t00-0C-29-00-00-01"};
    d->fillAdapterList(lines);
    // 400 dialog units of the dialog's font, in pixels: the distance between tab stops.
    const qreal tab = orv::platform::dialogUnitsToPixels(d->font(), 400);
    QVERIFY2(tab > 300, qPrintable(QString::number(tab))); // about 100 average characters

    // Each line as the list paints it, on a strip wide enough for all columns.
    const int width = int(3 * tab);
    // One item's height is used for each line's image.
    const int height = list->visualItemRect(list->item(0)).height();
    QImage all(width, height * int(lines.size()), QImage::Format_RGB32);
    all.fill(Qt::white);
    QList<QList<int>> starts;
    for (int row = 0; row < lines.size(); ++row) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.initFrom(list);
            // Focus is cleared from the state so that no focus frame adds ink to the image.
            option.state &= ~QStyle::State_HasFocus;
            option.rect = QRect(0, 0, width, height);
            option.font = list->font();
            option.widget = list;
            list->itemDelegate()->paint(&painter, option, list->model()->index(row, 0));
        }
        // Each line is also copied into one strip, which is saved when ORV_SCREENSHOT_DIR is set.
        QPainter(&all).drawImage(0, row * height, image);
        // A gap of a quarter tab keeps the words of a long adapter name in one run, while the
        // space before each tab stop is wider.
        starts.append(inkColumnStarts(image, QColor(Qt::white).rgb(), int(tab / 4)));
    }
    if (const QString outDir = qEnvironmentVariable("ORV_SCREENSHOT_DIR"); !outDir.isEmpty())
        QVERIFY(all.save(QDir(outDir).filePath("adapter-columns.png")));
    for (int row = 0; row < lines.size(); ++row) {
        // Each line has exactly three runs (name, address, MAC), and every line's second and third
        // runs start where the first line's do.
        QCOMPARE(starts[row].size(), 3);
        QCOMPARE(starts[row][1], starts[0][1]);
        QCOMPARE(starts[row][2], starts[0][2]);
    }
    // The stops lie where 400 and 800 dialog units put them (glyphs may sit a
    // pixel or two inside their cell).
    QVERIFY2(std::abs(starts[0][2] - starts[0][1] - tab) <= 2,
             qPrintable(QString::number(starts[0][2] - starts[0][1])));
    QVERIFY2(std::abs(starts[0][1] - starts[0][0] - tab) <= 2,
             qPrintable(QString::number(starts[0][1] - starts[0][0])));

    // The list scrolls far enough to the right for the MAC column.
    QCoreApplication::processEvents();
    // The width the list can scroll to, the scroll maximum plus the viewport width, must reach 60
    // pixels past the start of the MAC column.
    QVERIFY(list->horizontalScrollBar()->maximum() + list->viewport()->width() > starts[0][2] + 60);
}

void TestFindServerDialog::badPortDuringEvaluationReported()
{
    auto d = makeDialog();
    d->show();
    // "22x07" is not a number, so taking ALPHA's reply during the evaluation fails.
    d->protocol().takeReply("dbsFound:ALPHA`22x07~22008", QHostAddress("10.222.0.11"));
    d->protocol().takeReply("dbsFound:BETA`22017~22018", QHostAddress("10.222.0.12"));
    MessageBoxes::takeShown();
    // The close request evaluates; the error keeps the dialog open and is shown in the error box.
    QTest::mouseClick(d->ui().btnClose, Qt::LeftButton);
    QVERIFY(d->isVisible());
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageBoxes::Kind::Error);
    QVERIFY2(shown[0].text.contains("22x07"), qPrintable(shown[0].text));
    // Abort still closes: the aborted flag is tested first.
    QTest::mouseClick(d->ui().btnAbort, Qt::LeftButton);
    QVERIFY(!d->isVisible());
}

void TestFindServerDialog::changedServerQuestionText()
{
    // The text is compared exactly, including its mix of \n and \r\n.
    QCOMPARE(changedServerQuestion("OLDSRV", "NEWSRV"),
             QString("Normally this application should connect to server \"OLDSRV\" which is not found\n"
                     "(or was not selected). A new server called \"NEWSRV\" is found (or was selected).\n\n"
                     "If you have changed the data server and this is expected then select \"Yes\". If this is not "
                     "expected then answer \"No\".\r\n\r\nDo you want to connect to the new server?"));
}

void TestFindServerDialog::blinkingWarning()
{
    auto d = makeDialog();
    auto* label = d->ui().labWarning;
    QVERIFY(label->blinking());
    // The label starts black, turns to its blink colour within 1.5 seconds, and turns back within
    // another 1.5 seconds.
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    QTRY_VERIFY_WITH_TIMEOUT(label->showingBlinkColor(), 1500);
    // Red, as dark as it must be to read on the page as well as any text.
    const QColor red = label->palette().color(QPalette::WindowText);
    QCOMPARE(red.toHsl().hslHue(), 0);
    QVERIFY(red.red() > 180 && red.green() == 0 && red.blue() == 0);
    // 4.5 is the smallest contrast ratio accepted between the red and the page's window colour.
    QVERIFY(orv::platform::contrastRatio(red, label->palette().color(QPalette::Window)) >= 4.5);
    QTRY_VERIFY_WITH_TIMEOUT(!label->showingBlinkColor(), 1500);
}

void TestFindServerDialog::renderPages()
{
    // Pictures of the pages, for a person to look at (ORV_SCREENSHOT_DIR).
    const QString outDir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    auto d = makeDialog();
    d->show();
    auto& ui = d->ui();
    // Each step shows its page and draws something else than the step before.
    QImage previous;
    auto save = [&](const QString& name, Page page) {
        // Each saved step must be on the expected page and must differ from the picture before it,
        // so a step that changes nothing fails.
        QCOMPARE(d->currentPage(), page);
        const QImage picture = d->grab().toImage();
        QVERIFY2(picture != previous, qPrintable(name + " looks like the picture before it"));
        previous = picture;
        if (!outDir.isEmpty())
            QVERIFY(picture.save(QDir(outDir).filePath(name + ".png")));
    };
    // The meter is set to 40 so that the searching picture shows progress.
    ui.meterRetry->setValue(40);
    save("searching", Page::Searching);
    QVERIFY(!d->evaluateResponses());
    // The background click shows the two check boxes on the not-found picture.
    QTest::mouseClick(ui.tsServerList, Qt::LeftButton, {}, QPoint(300, 8));
    save("not-found", Page::ServerList);
    d->protocol().takeReply("dbsFound:BACKOFFICE`22007~22008", QHostAddress("192.168.1.20"));
    d->protocol().takeReply("dbsFound:TILLSERVER`22007~22008", QHostAddress("192.168.1.21"));
    QVERIFY(!d->evaluateResponses());
    clickRow(ui.lbServers, 0);
    // The adapter button is shown by hand so that it appears in the choose-server picture.
    ui.btnSelectAdapter->show();
    save("choose-server", Page::ServerList);
    d->fillAdapterList({"Intel(R) PRO/1000 MT Network Connection\t192.168.1.20/255.255.255.0\t00-0C-29-3A-5B-7C",
                        "Wireless LAN\t0.0.0.0/0.0.0.0\t00-0C-29-00-00-01"});
    d->showPage(Page::Adapter);
    clickRow(ui.lbAdapters, 0);
    save("adapter", Page::Adapter);
    // The address and MAC columns lie past the list's width, at its tab stops.
    ui.lbAdapters->horizontalScrollBar()->setValue(int(orv::platform::dialogUnitsToPixels(d->font(), 400)) - 40);
    save("adapter-scrolled", Page::Adapter);
}

int main(int argc, char** argv)
{
    // The application object is created before the test object, and the display name is set before
    // any dialog exists.
    orv::platform::OrvApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Ferromont Data Export Utility");
    TestFindServerDialog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_FindServerDialog.moc"
