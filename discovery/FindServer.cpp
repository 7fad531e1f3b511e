/*
 * Runs the server discovery dialog and turns its outcome into a server choice. chooseDataServer
 * prepares the dialog from the saved settings. It then skips the dialog when an address is saved,
 * shows the address page after a failed address, or starts a search cycle with the window fully
 * transparent. TimerClose ends each cycle: it retries while nobody has answered and the retry
 * meter has room, and otherwise evaluates the replies, closing the dialog or showing the server
 * list. Every close passes through done and FormCloseQuery; afterwards the settings are saved, a
 * changed server is confirmed and the unchosen servers may be unregistered.
 */
#include "discovery/FindServer.h"

#include "discovery/AdapterSelection.h"
#include "discovery/DiscoveryTiming.h"
#include "ui_FindServer.h"

#include "platform/AppPaths.h"
#include "platform/OrvError.h"
#include "platform/db/Session.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "platform/widgets/PaletteColors.h"
#include "platform/widgets/TabStopItemDelegate.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <optional>

namespace orv::discovery {

using platform::MessageBoxes;
using platform::reportErrors;

// This is set only while chooseDataServer runs, through its FormVariable guard, and is null at all
// other times.
TformFindDatabaseServer* formFindDatabaseServer = nullptr;

namespace {
// This is only the interval the timer is created with; startSearch sets the real interval before
// each start.
constexpr int kStoredTimerInterval = 30000;
// Each server row stores, under this role, the index of the list entry it shows. Rows whose text
// repeats are skipped, so row numbers need not match entry indices.
constexpr int kEntryRole = Qt::UserRole;
constexpr int kAdapterTabWidth = 400; // dialog units

} // namespace

platform::TestSetting<std::function<void(TformFindDatabaseServer&)>>& findServerCreatedForTests()
{
    // A hook that tests set to reach the dialog right after chooseDataServer creates it, before
    // the settings are loaded.
    static platform::TestSetting<std::function<void(TformFindDatabaseServer&)>> created;
    return created;
}

TformFindDatabaseServer::TformFindDatabaseServer(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TformFindDatabaseServer>()), m_protocol(new DiscoveryProtocol(this)),
      TimerClose(new QTimer(this))
{
    m_ui->setupUi(this);
    // No close button appears in the title bar. Together with Escape being swallowed, the dialog
    // closes only through its buttons and its own decisions.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(388, 212);

    // The strip along the Searching page runs from a dark to a light shade
    // of the desktop's selection colour, whatever the theme.
    m_ui->RzBackground1->setAutoFillBackground(true);
    platform::keepRoleDerived(m_ui->RzBackground1, QPalette::Window, [](const QPalette& palette) {
        QLinearGradient strip(0, 0, 0, 1);
        strip.setCoordinateMode(QGradient::ObjectMode);
        strip.setColorAt(0, palette.color(QPalette::Highlight).darker(220));
        strip.setColorAt(1, palette.color(QPalette::Highlight).lighter(170));
        return QBrush(strip);
    });

    platform::keepSelectionReadable(m_ui->lbServers);
    platform::keepSelectionReadable(m_ui->lbAdapters);

    QFont warningFont(QStringLiteral("Arial"));
    warningFont.setPixelSize(19);
    warningFont.setBold(true);
    m_ui->labWarning->setFont(warningFont);
    m_ui->lbAdapters->setTextElideMode(Qt::ElideNone);
    // The adapter lines' columns start at the list's tab stops (TabWidth),
    // which are in dialog units of the form's font.
    m_ui->lbAdapters->setItemDelegate(
        new platform::TabStopItemDelegate(platform::dialogUnitsToPixels(font(), kAdapterTabWidth), m_ui->lbAdapters));
    // Four lines of advice must fit the stored 367 x 56 block in the stand-in faces too.
    QFont adviceFont = m_ui->labMessage2->font();
    adviceFont.setPixelSize(10);
    m_ui->labMessage2->setFont(adviceFont);

    TimerClose->setInterval(kStoredTimerInterval);

    // The timer and datagram handlers run inside reportErrors, so an exception thrown in them goes
    // to that function instead of into the event loop.
    connect(TimerClose, &QTimer::timeout, this, [this] { reportErrors([this] { TimerCloseTimer(); }); });
    connect(m_protocol, &DiscoveryProtocol::datagramAvailable, this,
            [this] { reportErrors([this] { ListenSocketDataAvailable(); }); });
    connect(m_protocol, &DiscoveryProtocol::sendFailed, this, &TformFindDatabaseServer::sendFailed);
    // The protocol calls this for the local address at each broadcast; it reads the adapter lines
    // and the saved adapter.
    m_protocol->setLocalAddressProvider([this] { return GetAdapterAddress(); });

    connect(m_ui->btnStopSearching, &QPushButton::clicked, this, &TformFindDatabaseServer::btnStopSearchingClick);
    connect(m_ui->btnSearchAgain, &QPushButton::clicked, this, &TformFindDatabaseServer::btnSearchAgainClick);
    connect(m_ui->btnClose, &QPushButton::clicked, this, &TformFindDatabaseServer::btnCloseClick);
    connect(m_ui->btnAbort, &QPushButton::clicked, this, &TformFindDatabaseServer::btnAbortClick);
    connect(m_ui->btnSelectAdapter, &QPushButton::clicked, this, &TformFindDatabaseServer::btnSelectAdapterClick);
    connect(m_ui->btnContinue, &QPushButton::clicked, this, &TformFindDatabaseServer::btnContinueClick);
    connect(m_ui->lbServers, &QListWidget::itemSelectionChanged, this, &TformFindDatabaseServer::lbServersClick);
    // A click on the item already selected changes no selection but still
    // chooses its entry (a late reply may have changed the index meanwhile).
    connect(m_ui->lbServers, &QListWidget::itemClicked, this, &TformFindDatabaseServer::lbServersClick);
    connect(m_ui->lbAdapters, &QListWidget::itemSelectionChanged, this, &TformFindDatabaseServer::lbAdaptersClick);
    // The list's mouse events arrive at its viewport, so the filter sees clicks below the last row
    // and double clicks. The server-list page passes on clicks on its empty area.
    m_ui->lbServers->viewport()->installEventFilter(this);
    m_ui->tsServerList->installEventFilter(this);

    // FormCreate resets the flags, the lists and the retry meter before chooseDataServer loads the
    // settings.
    FormCreate();
}

TformFindDatabaseServer::~TformFindDatabaseServer()
{
    FormDestroy();
    // Marking the dialog closed before updateBusyCursor restores the busy cursor when a dialog
    // that is still transparent is destroyed without passing through done().
    m_closed = true;
    updateBusyCursor();
}

// --- life cycle ------------------------------------------------------------

void TformFindDatabaseServer::FormCreate()
{
    m_aborted = false;
    m_userInteraction = false;
    m_protocol->clearServerList();
    m_protocol->clearTrace();
    m_ui->labWarning->setBlinking(true);
    m_ui->meterRetry->setMaximum(kMeterMaximum);
    m_ui->meterRetry->setValue(0);
}

void TformFindDatabaseServer::FormShow()
{
    m_ui->Animate1->setActive(true);
}

void TformFindDatabaseServer::FormDestroy()
{
    // Listening stops so that no further reply reaches a dialog that is being destroyed.
    m_protocol->closeListenSocket();
}

void TformFindDatabaseServer::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
    // Opacity is applied again once the dialog is visible, which can lift WA_DontShowOnScreen and
    // emit becameVisible.
    updateOpacity();
}

// --- transparency ----------------------------------------------------------

void TformFindDatabaseServer::setAlphaBlend(bool on)
{
    m_alphaBlend = on;
    updateOpacity();
}

void TformFindDatabaseServer::setAlphaBlendValue(int value)
{
    // The value is clamped to 0–255; updateOpacity maps 255 to full opacity.
    m_alphaBlendValue = std::clamp(value, 0, 255);
    updateOpacity();
}

bool TformFindDatabaseServer::seenByUser() const
{
    // A dialog shown with blending on and value 0 counts as unseen.
    return isVisible() && (!m_alphaBlend || m_alphaBlendValue > 0);
}

void TformFindDatabaseServer::updateOpacity()
{
    // Example: blending on with value 0 gives opacity 0.0 and counts as transparent; value 128
    // gives about 0.50; blending off gives 1.0 whatever the value.
    const bool transparent = m_alphaBlend && m_alphaBlendValue == 0;
    setWindowOpacity(m_alphaBlend ? m_alphaBlendValue / 255.0 : 1.0);
    // Window opacity needs a compositing window manager. A dialog that starts
    // fully transparent is therefore also kept off the screen until it is to
    // be seen; its modal loop runs all the same.
    if (transparent && !isVisible()) {
        setAttribute(Qt::WA_DontShowOnScreen, true);
    } else if (!transparent && testAttribute(Qt::WA_DontShowOnScreen)) {
        setAttribute(Qt::WA_DontShowOnScreen, false);
        if (isVisible() && windowHandle()) {
            windowHandle()->setVisible(true);
            update();
        }
    }
    updateBusyCursor();
    // becameVisible is emitted once, the first time the dialog is seen; later showings do not
    // repeat it.
    if (!m_everSeen && seenByUser()) {
        m_everSeen = true;
        emit becameVisible();
    }
}

void TformFindDatabaseServer::updateBusyCursor()
{
    // Nothing is on screen while the first cycle runs (10 seconds when
    // nobody answers): the cursor tells the person that the program works.
    const bool busy = m_alphaBlend && m_alphaBlendValue == 0 && !m_closed;
    // Override cursors stack, so the flag keeps the calls paired: one set, then one restore.
    if (busy == m_busyCursor)
        return;
    m_busyCursor = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void TformFindDatabaseServer::sendFailed()
{
    // Only one message is shown per run of cycles. btnSearchAgainClick and btnContinueClick clear
    // the flag so that the next failure is reported again.
    if (m_sendFailureTold)
        return;
    m_sendFailureTold = true;
    // Beside the dialog, not over it: Stop Searching and the other buttons
    // stay usable while the box is open, and the cycles go on.
    MessageBoxes::plainAlongside(kSendFailedText, this);
}

// --- search cycles ---------------------------------------------------------

void TformFindDatabaseServer::startSearch()
{
    // The timer is stopped first so that a pending timeout from the previous cycle cannot fire
    // during the new one.
    TimerClose->stop();
    m_ui->lbServers->clear();
    m_protocol->openSockets(); // a failure to listen leaves before the timer is armed
    // The timer is armed whether sendRequest returns or throws, so a cycle that failed to send
    // still ends and retries.
    auto arm = [this] {
        TimerClose->setInterval(discoveryIntervals().searchMs);
        TimerClose->start();
    };
    try {
        m_protocol->sendRequest();
    } catch (...) {
        arm();
        throw;
    }
    arm();
}

void TformFindDatabaseServer::startSearchFromEvent()
{
    try {
        startSearch();
    } catch (const std::exception& error) {
        // No timer runs now: the user must be able to type an address, search
        // again or abort, also after an invisible cycle. The page shows
        // before the error box does.
        showNotFound();
        platform::OrvApplication::showException(error);
    }
}

void TformFindDatabaseServer::ListenSocketDataAvailable()
{
    // Every datagram restarts the countdown, within the cycle's deadline.
    const bool running = TimerClose->isActive();
    const bool reply = m_protocol->takeDatagram();
    if (const std::optional<int> wait = m_protocol->countdownAfterDatagram(reply, running))
        TimerClose->start(*wait);
}

void TformFindDatabaseServer::showPage(Page page)
{
    switch (page) {
    case Page::Searching:
        m_ui->PageControl->setCurrentWidget(m_ui->tsSearching);
        break;
    case Page::ServerList:
        m_ui->PageControl->setCurrentWidget(m_ui->tsServerList);
        break;
    case Page::Adapter:
        m_ui->PageControl->setCurrentWidget(m_ui->tsAdapter);
        break;
    }
    // Leaving the Searching page means the person now decides, and FormCloseQuery then requires a
    // choice.
    if (page != Page::Searching)
        m_userInteraction = true;
    // Any page that is shown makes the dialog fully opaque.
    setAlphaBlend(false);
    focusPage();
}

void TformFindDatabaseServer::focusPage()
{
    // The keyboard starts where the person types or chooses, and Enter there
    // presses the page's main button: Connect to Server after a typed address
    // or a chosen server, Continue after a chosen adapter.
    const QWidget* page = m_ui->PageControl->currentWidget();
    QWidget* start = m_ui->lbAdapters;
    QPushButton* main = m_ui->btnContinue;
    if (page == m_ui->tsSearching) {
        start = main = m_ui->btnStopSearching;
    } else if (page == m_ui->tsServerList) {
        // The address box gets the focus when its panel is shown; otherwise the server list does.
        start = m_ui->panelServerIP->isVisibleTo(this) ? static_cast<QWidget*>(m_ui->edComputerIP) : m_ui->lbServers;
        main = m_ui->btnClose;
    }
    start->setFocus();
    // Once the focus has moved: a button that had the focus held the default
    // only for as long as it had it, and then handed it back to the button
    // of the page before. Claimed again, it becomes the dialog's own.
    main->setDefault(false);
    main->setDefault(true);
}

TformFindDatabaseServer::Page TformFindDatabaseServer::currentPage() const
{
    const QWidget* page = m_ui->PageControl->currentWidget();
    if (page == m_ui->tsServerList)
        return Page::ServerList;
    if (page == m_ui->tsAdapter)
        return Page::Adapter;
    // Any other page, or none, counts as Searching.
    return Page::Searching;
}

void TformFindDatabaseServer::showNotFound()
{
    m_ui->PageControl->setCurrentWidget(m_ui->tsServerList);
    m_ui->labMessage1->setText(QStringLiteral("A Database Server cannot be found on this network."));
    m_ui->labMessage2->setText(QStringLiteral("To correct this problem:\r\n"
                                              "1. Make sure the database server is running\r\n"
                                              "2. Make sure port 22009 is not blocked by your firewall for the UDP "
                                              "protocol\r\n"
                                              "3. Or enter the IP Address of the server below"));
    // Only the address box is offered, because no server answered.
    m_ui->lbServers->hide();
    m_ui->panelServerIP->show();
    // showPage sets the same page again, marks user interaction and makes the dialog opaque.
    showPage(Page::ServerList);
}

bool TformFindDatabaseServer::evaluateResponses()
{
    m_protocol->traceEvaluation();

    const QStringList& servers = m_protocol->serverList();
    // decideOnReplies may change the selected index, so the index passes through a local and is
    // written back.
    int selected = m_protocol->selectedIndex();
    const SearchDecision decision = decideOnReplies(servers, selected);
    m_protocol->setSelectedIndex(selected);
    if (decision == SearchDecision::NoServer) {
        showNotFound();
        return false;
    }
    // A single reply needs no list, and the dialog may close.
    if (servers.size() == 1)
        return true;

    m_ui->panelServerIP->hide();
    m_ui->lbServers->show();
    setWindowTitle(QStringLiteral("Select Data Server"));
    m_ui->PageControl->setCurrentWidget(m_ui->tsServerList);
    // Rows whose display text is already listed, ignoring case, are skipped, so that text keeps
    // the first entry's index.
    for (int i = 0; i < servers.size(); ++i) {
        const QString text = m_protocol->displayText(i);
        bool listed = false;
        for (int row = 0; row < m_ui->lbServers->count() && !listed; ++row)
            listed = m_ui->lbServers->item(row)->text().compare(text, Qt::CaseInsensitive) == 0;
        if (listed)
            continue;
        auto* item = new QListWidgetItem(text);
        item->setData(kEntryRole, i); // the item selects the entry it shows
        m_ui->lbServers->addItem(item);
    }
    // A decided choice closes without asking. The list stays filled but was not shown through
    // showPage, so it does not count as user interaction.
    if (decision == SearchDecision::Decided)
        return true;

    m_ui->labMessage1->setText(QStringLiteral("Multiple databases for this program found."));
    m_ui->labMessage2->setText(QStringLiteral(
        "There is more that one computer with data for this program. Select the correct computer below that is your "
        "database server. The servers not selected will have their data connection removed. (The data will not be "
        "deleted.)"));
    showPage(Page::ServerList);
    // Returning false keeps the dialog open for the person to choose.
    return false;
}

void TformFindDatabaseServer::TimerCloseTimer()
{
    TimerClose->stop();
    const int selected = m_protocol->selectedIndex();
    // With nothing chosen, nothing typed and nothing heard, the cycle is a failed try. With the
    // defaults the meter climbs 10, 20 … 100 over ten retries; the eleventh silent cycle would
    // reach 110 > 100, so it evaluates instead and shows the not-found page.
    if (selected == -1 && m_ui->edComputerIP->text().isEmpty() && m_protocol->serverList().isEmpty()) {
        // The listening socket closes between cycles, and openSockets reopens it in the next
        // cycle.
        m_protocol->closeListenSocket();
        const int sum = m_ui->meterRetry->value() + kMeterStep;
        if (sum > kMeterMaximum) {
            evaluateResponses();
            return;
        }
        m_ui->meterRetry->setValue(sum);
        showPage(Page::Searching);
        startSearchFromEvent();
        return;
    }
    // An empty list here means an index is set or an address is typed, so the dialog closes. With
    // replies it closes at once when an entry is chosen; otherwise it closes only if
    // evaluateResponses agrees.
    if (m_protocol->serverList().isEmpty())
        requestClose();
    else if (selected >= 0)
        requestClose();
    else if (evaluateResponses())
        requestClose();
}

// --- closing ---------------------------------------------------------------

void TformFindDatabaseServer::requestClose()
{
    // Every close goes through done, so FormCloseQuery can refuse it.
    done(QDialog::Accepted);
}

void TformFindDatabaseServer::done(int result)
{
    bool allowed = false;
    // An exception from FormCloseQuery is reported and counts as a refusal, since allowed stays
    // false.
    reportErrors([&] { allowed = FormCloseQuery(); });
    if (!allowed)
        return;
    TimerClose->stop();
    // The dialog is marked closed before updateBusyCursor, so the busy cursor is restored before
    // the modal loop ends.
    m_closed = true;
    updateBusyCursor();
    QDialog::done(result);
}

void TformFindDatabaseServer::keyPressEvent(QKeyEvent* event)
{
    // The dialog has no Cancel: each page is left only through its buttons
    // (or a decision of its own), so Escape closes nothing and stops nothing.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TformFindDatabaseServer::FormCloseQuery()
{
    // The animation stops and listening ends even when the close is then refused.
    m_ui->Animate1->setActive(false);
    m_protocol->closeListenSocket();
    if (m_aborted)
        return true;
    // Without the person's involvement, the replies decide. A false result here means
    // evaluateResponses has just shown the not-found or choose-a-server page.
    if (!m_userInteraction)
        return evaluateResponses();
    // An empty list (the address page) or a chosen row lets the close through; a filled list with
    // nothing chosen is refused with a warning.
    if (m_ui->lbServers->count() == 0 || m_protocol->selectedIndex() >= 0)
        return true;
    MessageBoxes::warning(QStringLiteral("A computer (database server) must be selected to continue."));
    return false;
}

// --- buttons and lists -----------------------------------------------------

void TformFindDatabaseServer::btnStopSearchingClick()
{
    // Filling the meter makes the silent-cycle check below evaluate at once, because the next step
    // would pass the maximum.
    m_ui->meterRetry->setValue(kMeterMaximum);
    reportErrors([this] { TimerCloseTimer(); });
}

void TformFindDatabaseServer::btnSearchAgainClick()
{
    // The address that failed stands in the box only to be corrected: a
    // search asked for while it is still there searches.
    if (!m_failedAddress.isEmpty() && m_ui->edComputerIP->text() == m_failedAddress)
        m_ui->edComputerIP->clear();
    // Resetting the flags and the meter, then calling TimerCloseTimer, starts a fresh run of
    // cycles when nothing is typed and no replies are held; with an address in the box, the dialog
    // closes instead.
    m_sendFailureTold = false;
    m_userInteraction = false;
    m_ui->meterRetry->setValue(0);
    reportErrors([this] { TimerCloseTimer(); });
}

void TformFindDatabaseServer::btnCloseClick()
{
    requestClose();
}

void TformFindDatabaseServer::btnAbortClick()
{
    // Setting this makes FormCloseQuery accept at once and chooseDataServer return an empty
    // choice.
    m_aborted = true;
    requestClose();
}

void TformFindDatabaseServer::btnSelectAdapterClick()
{
    showPage(Page::Adapter);
}

void TformFindDatabaseServer::btnContinueClick()
{
    m_sendFailureTold = false;
    // The dialog turns transparent again for the new search and reappears when a page is next
    // shown.
    setAlphaBlend(true);
    startSearchFromEvent();
}

void TformFindDatabaseServer::lbServersClick()
{
    const QListWidgetItem* item = m_ui->lbServers->currentItem();
    // The row's stored entry index becomes the selection, not its row number; when no row is
    // selected the index is -1.
    m_protocol->setSelectedIndex(item && item->isSelected() ? item->data(kEntryRole).toInt() : -1);
}

void TformFindDatabaseServer::lbServersDblClick()
{
    // The row is selected first so that the closing check sees it.
    lbServersClick();
    requestClose();
}

void TformFindDatabaseServer::tsServerListClick()
{
    // A click on the page's empty area toggles the two check boxes, which SaveServerSettings
    // honours only while they are shown.
    m_ui->ckDoNotClear->setHidden(!m_ui->ckDoNotClear->isHidden());
    m_ui->ckSaveDefault->setHidden(!m_ui->ckSaveDefault->isHidden());
}

bool TformFindDatabaseServer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->lbServers->viewport()) {
        const bool press = event->type() == QEvent::MouseButtonPress;
        const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
        if (press || doubleClick) {
            // A click below the last item selects nothing.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Below the last row the selection is cleared and the index drops to -1. The press is
            // consumed so that the list does not select a row again.
            if (!m_ui->lbServers->indexAt(mouse->position().toPoint()).isValid()) {
                m_ui->lbServers->setCurrentItem(nullptr);
                m_ui->lbServers->clearSelection();
                lbServersClick();
                if (press)
                    return true;
            }
        }
        // A double click closes the dialog with whatever is now chosen. Below the rows nothing is
        // chosen, and FormCloseQuery judges that close like any other close without a choice.
        if (doubleClick) {
            lbServersDblClick();
            return true;
        }
    } else if (watched == m_ui->tsServerList && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_ui->tsServerList->childAt(mouse->position().toPoint()))
            tsServerListClick();
    }
    return QDialog::eventFilter(watched, event);
}

// --- adapters --------------------------------------------------------------

void TformFindDatabaseServer::fillAdapterList(const QStringList& lines)
{
    // The lines are kept as the source for GetAdapterAddress; the list widget only displays them.
    m_adapterLines = lines;
    m_ui->lbAdapters->clear();
    m_ui->lbAdapters->addItems(lines);
}

QString TformFindDatabaseServer::GetAdapterAddress()
{
    // When there is exactly one adapter line, this also clears the saved adapter.
    return discovery::GetAdapterAddress(m_adapterLines, m_savedAdapter);
}

void TformFindDatabaseServer::lbAdaptersClick()
{
    std::optional<QString> line;
    const QListWidgetItem* item = m_ui->lbAdapters->currentItem();
    // With no selected row no line is passed, so the labels go blank, Continue is disabled and the
    // saved adapter stays.
    if (item && item->isSelected())
        line = item->text();
    const AdapterPageState state = adapterLineSelected(line, m_savedAdapter);
    m_ui->labName->setText(state.name);
    m_ui->labIP->setText(state.ip);
    m_ui->labMAC->setText(state.mac);
    m_ui->btnContinue->setEnabled(state.continueEnabled);
}

// --- server selection ------------------------------------------------------

QString TformFindDatabaseServer::GetSelectedServer(int index)
{
    if (index >= 0) {
        // The current values are passed in, so an entry without the separators leaves the previous
        // name and ports unchanged.
        ServerEntry fields{m_chosenServerName, m_databasePort, m_secondPort, QString()};
        const QString address = m_protocol->parseEntry(index, fields);
        m_chosenServerName = fields.serverName;
        m_databasePort = fields.databasePort;
        m_secondPort = fields.secondPort;
        return address;
    }
    // Without an entry index, the typed address serves as both name and address, with the default
    // ports.
    const QString typed = m_ui->edComputerIP->text();
    if (typed.isEmpty())
        return {};
    m_chosenServerName = typed;
    m_databasePort = kDefaultDatabasePort;
    m_secondPort = kDefaultSecondPort;
    return typed;
}

void TformFindDatabaseServer::LoadServerSettings()
{
    m_clearOtherServers = false;
    m_lastServerName.clear();
    m_protocol->setDefaultServerName(QString());
    m_ui->edComputerIP->clear();

    const ServerSettings settings = ServerSettings::load(m_protocol->applicationCode());
    m_clearOtherServers = settings.clearOtherServers;
    m_protocol->setDefaultServerName(settings.defaultServerName);
    m_lastServerName = settings.lastServerName;
    m_savedAdapter = settings.savedAdapter;

    // The check box shows the inverse of clearOtherServers.
    m_ui->ckDoNotClear->setChecked(!m_clearOtherServers);
    m_ui->edComputerIP->setText(settings.savedAddress());
}

void TformFindDatabaseServer::SaveServerSettings()
{
    ServerSettingsChange change;
    change.address = m_ui->edComputerIP->text();
    change.serverName = m_chosenServerName;
    // The check boxes only count once the user has revealed them.
    if (!m_ui->ckDoNotClear->isHidden())
        change.doNotClearOtherServers = m_ui->ckDoNotClear->isChecked();
    if (!m_ui->ckSaveDefault->isHidden())
        change.saveAsDefaultServer = m_ui->ckSaveDefault->isChecked();
    change.adapter = m_savedAdapter;
    // A server found by the search replaces the saved address that failed.
    change.forgetServerIP = !m_failedAddress.isEmpty() && m_protocol->selectedIndex() >= 0 &&
                            ServerSettings::load(m_protocol->applicationCode()).serverIP == m_failedAddress;
    saveServerSettings(m_protocol->applicationCode(), change);
}

void TformFindDatabaseServer::UnregisterApplication(const QString& address)
{
    // A separate session is opened to the other server with the registry user, only to call
    // UnRegApp.
    auto session = std::make_unique<db::Session>();
    session->setRemoteAddress(address);
    session->setRemoteEncryption(false);
    session->setRemoteEncryptionPassword(kEncryptionPassword);
    session->setRemoteUser(kRegistryUser);
    session->setRemotePassword(kServerPassword);
    session->setRemotePing(false);
    session->setRemotePort(m_databasePort);
    session->setSessionName(QStringLiteral("UnRegAppSession"));
    session->setSessionType(db::SessionType::Remote);
    session->setActive(true); // a failure here ends the whole selection

    session->remoteParams()
        .createParam(QStringLiteral("Code"), db::ParamType::String)
        .setAsString(m_protocol->applicationCode());
    // A failing procedure call is shown as a warning, and the session is still closed afterwards.
    try {
        session->callRemoteProcedure(QStringLiteral("UnRegApp"));
    } catch (const OrvError& e) {
        MessageBoxes::warning(e.message());
    }
    session->setActive(false);
}

void FindDataServer(const QString& applicationCode, QString& address, QString& serverName, int& databasePort)
{
    // This entry point takes the same choice without a failed address and hands back three of its
    // fields.
    const ServerChoice choice = chooseDataServer(applicationCode);
    address = choice.address;
    serverName = choice.serverName;
    databasePort = choice.databasePort;
}

ServerChoice chooseDataServer(const QString& applicationCode, const QString& failedAddress)
{
    ServerChoice choice;
    auto dialog = std::make_unique<TformFindDatabaseServer>();
    // The guard publishes the dialog in formFindDatabaseServer and clears it on every return or
    // exception.
    struct FormVariable
    {
        explicit FormVariable(TformFindDatabaseServer* form) { formFindDatabaseServer = form; }
        ~FormVariable() { formFindDatabaseServer = nullptr; }
    } formVariable(dialog.get());
    TformFindDatabaseServer& form = *dialog;
    DiscoveryProtocol& protocol = form.protocol();

    form.m_aborted = false;
    form.m_userInteraction = false;
    protocol.setApplicationCode(applicationCode);
    if (const auto& created = findServerCreatedForTests().value())
        created(form);

    // Called with nothing selected, so the adapter labels start blank and Continue starts
    // disabled.
    form.lbAdaptersClick();
    form.LoadServerSettings();
    // The index is reset after the settings load, so no index from before the dialog applies.
    protocol.setSelectedIndex(-1);
    const bool afterFailure = !failedAddress.isEmpty();
    if (afterFailure) {
        form.m_failedAddress = failedAddress;
        form.ui().edComputerIP->setText(failedAddress);
    }

    // A saved address with no failure skips the dialog entirely, and the choice below then reads
    // the address box.
    if (afterFailure || form.ui().edComputerIP->text().isEmpty()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            // The dialog is centred horizontally and placed a fifth of the free height from the
            // top; on a 1920×1080 screen the 388×212 dialog lands at 766, 173.
            form.move(area.left() + (area.width() - form.width()) / 2,
                      area.top() + (area.height() - form.height()) / 5);
        }
        // The dialog starts fully transparent, so the first cycle runs unseen under the busy
        // cursor.
        form.setAlphaBlendValue(0);
        // Adapters are read only when no lines are held yet; tests may have filled them through
        // the creation hook.
        if (form.m_adapterLines.isEmpty()) {
            QStringList lines;
            ListNetworkAdapters(lines);
            form.fillAdapterList(lines);
        }
        if (afterFailure) {
            // The person decides, with the address that failed in front of them.
            form.ui().btnSelectAdapter->setVisible(form.m_adapterLines.size() > 1);
            form.showNotFound();
        } else if (form.m_adapterLines.size() <= 1) {
            form.startSearch();
            form.setAlphaBlend(true);
        } else {
            form.ui().btnSelectAdapter->setVisible(true);
            // With several adapters and none saved, the person picks one first, and Continue then
            // starts the search.
            if (form.m_savedAdapter.isEmpty()) {
                form.showPage(TformFindDatabaseServer::Page::Adapter);
            } else {
                form.startSearch();
                form.setAlphaBlend(true);
            }
        }
        // Runs the modal loop until done() accepts a close.
        form.exec();
    }

    if (form.m_aborted)
        return {};
    // Copied before anything below can change the dialog's state.
    choice.fromAddressBox = protocol.selectedIndex() < 0;
    choice.dialogShown = form.everSeenByUser();
    // GetSelectedServer also sets the chosen name and port that the next lines read.
    choice.address = form.GetSelectedServer(protocol.selectedIndex());
    choice.serverName = form.m_chosenServerName;
    choice.databasePort = form.m_databasePort;

    // The settings are written before any confirmation or unregistering, so they stay written even
    // when the change is then refused.
    form.SaveServerSettings();

    // The default server name takes precedence over the last server name as the one the new choice
    // is compared with.
    const QString remembered =
        !protocol.defaultServerName().isEmpty() ? protocol.defaultServerName() : form.m_lastServerName;
    if (remembered.isEmpty())
        return choice;
    if (changedServerNeedsConfirmation(remembered, choice.serverName) &&
        !MessageBoxes::warningYesNo(changedServerQuestion(remembered, choice.serverName)))
        form.m_aborted = true;
    // A refused change keeps the name and port but clears the address, which connectToServer
    // treats as no server selected.
    if (form.m_aborted) {
        choice.address.clear();
        return choice;
    }
    QListWidget* list = form.ui().lbServers;
    // Other servers are unregistered only after a person has chosen one row out of several.
    if (!form.m_userInteraction || list->count() <= 1 || protocol.selectedIndex() < 0)
        return choice;
    const int chosen = protocol.selectedIndex();
    // The entry indices are collected first, because GetSelectedServer below overwrites the chosen
    // name and ports for each entry.
    QList<int> others;
    for (int row = 0; row < list->count(); ++row)
        others.append(list->item(row)->data(kEntryRole).toInt());
    for (int entry : others) {
        if (entry == chosen)
            continue;
        const QString otherAddress = form.GetSelectedServer(entry);
        // The chosen name now holds the other entry's name. An entry whose name in upper case
        // equals kReservedServerName is skipped, and no entry is unregistered unless the settings
        // ask to clear other servers.
        if (form.m_chosenServerName.toUpper() == kReservedServerName)
            continue;
        if (!form.m_clearOtherServers)
            continue;
        if (otherAddress.isEmpty())
            continue;
        form.UnregisterApplication(otherAddress);
    }
    return choice;
}

namespace {
// ConnectToServer's steps; `failedAddress` goes to chooseDataServer. When
// the session cannot be opened on an address from the address box,
// `unreachedAddress` names it.
bool connectToServer(const QString& applicationCode, db::Session& session, QString& serverName, QString& message,
                     const QString& failedAddress, QString& unreachedAddress)
{
    // The outputs are cleared so that a failure leaves no stale name or message.
    serverName.clear();
    message.clear();
    unreachedAddress.clear();
    try {
        session.setActive(false);
        // The selection writes the settings before it connects; a saved
        // address that cannot be reached must leave them as they were.
        const ServerSettingsSnapshot before(applicationCode);
        const ServerChoice choice = chooseDataServer(applicationCode, failedAddress);
        serverName = choice.serverName;
        if (choice.address.isEmpty()) {
            message = kNoServerSelectedMessage;
            return false;
        }
        try {
            openServerSession(applicationCode, session, choice.address, choice.databasePort);
        } catch (...) {
            // Only an address taken from the box is reported as unreached, and the earlier
            // settings are restored only when the dialog was never seen.
            if (choice.fromAddressBox) {
                unreachedAddress = choice.address;
                if (!choice.dialogShown)
                    before.restore();
            }
            // The error is rethrown so that the outer handler turns it into the message.
            throw;
        }
        message = QStringLiteral("Connected to ") + serverName;
        return true;
    } catch (const std::exception& e) {
        // An error derived from std::exception becomes the message, and the function returns
        // false.
        message = messageOf(e);
    }
    return false;
}
} // namespace

bool ConnectToServer(const QString& applicationCode, db::Session& session, QString& serverName, QString& message)
{
    QString unreached;
    // With no failed address, an unreachable typed address simply fails without reopening the
    // dialog.
    return connectToServer(applicationCode, session, serverName, message, QString(), unreached);
}

bool connectToServerAtStartup(const QString& applicationCode, db::Session& session, QString& serverName,
                              QString& message)
{
    QString failed;
    // The loop repeats until a connection succeeds or a failure is something other than an
    // unreached typed address. Each unreached address is shown as an error, then offered again on
    // the address page to be corrected.
    for (;;) {
        QString unreached;
        if (connectToServer(applicationCode, session, serverName, message, failed, unreached))
            return true;
        if (unreached.isEmpty())
            return false;
        platform::OrvApplication::showException(message);
        failed = unreached;
    }
}

} // namespace orv::discovery
