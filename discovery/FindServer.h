#pragma once

#include "discovery/DiscoveryProtocol.h"
#include "discovery/ServerSelection.h"
#include "platform/TestSetting.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QKeyEvent;
class QTimer;

namespace Ui {
class TformFindDatabaseServer;
}

namespace orv::db {
class Session;
}

namespace orv::discovery {

// The server that one selection chose.
struct ServerChoice
{
    QString address; // empty: none
    QString serverName;
    int databasePort = 0;
    // The address came from the address box: saved, or typed on the Not found page.
    bool fromAddressBox = false;
    // A person saw the dialog; otherwise the settings file decided alone.
    bool dialogShown = false;
};

// The discovery dialog: repeats search cycles until servers answer or the
// retries run out, decides by itself when one server qualifies, and asks the
// user otherwise. Invisible while its first cycle runs.
class TformFindDatabaseServer : public QDialog
{
    Q_OBJECT
public:
    enum class Page { Searching, ServerList, Adapter };

    explicit TformFindDatabaseServer(QWidget* parent = nullptr);
    ~TformFindDatabaseServer() override;

    // One search cycle: listens, broadcasts, arms the timer. A failure to
    // listen is raised to the caller.
    void startSearch();
    void showPage(Page page);
    // True when a server is decided.
    bool evaluateResponses();

    QString GetAdapterAddress();
    QString GetSelectedServer(int index);
    void LoadServerSettings();
    void SaveServerSettings();
    void UnregisterApplication(const QString& address);

    // Handlers.
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormDestroy();
    void TimerCloseTimer();
    void ListenSocketDataAvailable();
    void btnStopSearchingClick();
    void btnSearchAgainClick();
    void btnCloseClick();
    void btnAbortClick();
    void btnSelectAdapterClick();
    void btnContinueClick();
    void lbServersClick();
    void lbServersDblClick();
    void lbAdaptersClick();
    void tsServerListClick();

    // State shared with the server selection (FindDataServer, which also
    // sets it).
    DiscoveryProtocol& protocol() { return *m_protocol; }
    const DiscoveryProtocol& protocol() const { return *m_protocol; }
    bool aborted() const { return m_aborted; }
    bool userInteraction() const { return m_userInteraction; }
    QString chosenServerName() const { return m_chosenServerName; }
    int databasePort() const { return m_databasePort; }
    int secondPort() const { return m_secondPort; }
    QString lastServerName() const { return m_lastServerName; }
    bool clearOtherServers() const { return m_clearOtherServers; }
    QString savedAdapter() const { return m_savedAdapter; }
    QStringList adapterLines() const { return m_adapterLines; }

    // Transparency: with blending on, the dialog shows at alphaBlendValue
    // (0 = fully transparent); off, it is fully visible.
    void setAlphaBlend(bool on);
    bool alphaBlend() const { return m_alphaBlend; }
    void setAlphaBlendValue(int value);
    int alphaBlendValue() const { return m_alphaBlendValue; }
    // Whether a person could see the dialog now, and whether one ever could.
    bool seenByUser() const;
    bool everSeenByUser() const { return m_everSeen; }

    // For tests and the server selection.
    Ui::TformFindDatabaseServer& ui() { return *m_ui; }
    // The components keep the names the design gives them:
    //   RzBackground1  the background behind the pages
    //   Animate1       the search animation
    //   Label2         "Please wait."
    //   Label3         the note on firewall notices
    //   Label1         the caption of the address box (Server IP)
    //   Label8         the caption of the adapter list
    //   RzGroupBox1    the frame of the selected adapter's details
    //   Label10        "Name:" of the selected adapter
    //   Label11        "IP:" of the selected adapter
    //   Label12        "MAC:" of the selected adapter
    QTimer& timerClose() { return *TimerClose; }
    Page currentPage() const;
    void fillAdapterList(const QStringList& lines);

signals:
    // Emitted the first time a person could see the dialog.
    void becameVisible();

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend ServerChoice chooseDataServer(const QString& applicationCode, const QString& failedAddress);

    void requestClose();
    // A search started from an event: a failure to listen shows the Not
    // found state with the error in the application's error box.
    void startSearchFromEvent();
    void showNotFound();
    void focusPage();
    void updateOpacity();
    // The busy cursor while a search runs unseen.
    void updateBusyCursor();
    // A failed send is told once per search, not at every cycle.
    void sendFailed();

    std::unique_ptr<Ui::TformFindDatabaseServer> m_ui;
    DiscoveryProtocol* m_protocol;
    QTimer* TimerClose;
    bool m_alphaBlend = false;
    int m_alphaBlendValue = 100; // as stored; the server selection sets 0
    bool m_everSeen = false;
    bool m_closed = false;
    bool m_busyCursor = false;
    bool m_sendFailureTold = false; // in this search
    QString m_failedAddress;        // the address whose connection failed before this dialog
    bool m_aborted = false;
    bool m_userInteraction = false;
    QString m_chosenServerName;
    int m_databasePort = 0;
    int m_secondPort = 0;
    QString m_lastServerName;
    bool m_clearOtherServers = false;
    QString m_savedAdapter;
    QStringList m_adapterLines;
};

// The dialog while FindDataServer runs it, else nullptr.
extern TformFindDatabaseServer* formFindDatabaseServer;

// For tests: called with each dialog FindDataServer creates, before it is
// used (empty: nothing is called).
platform::TestSetting<std::function<void(TformFindDatabaseServer&)>>& findServerCreatedForTests();

// Has a server chosen (from the settings file, or by discovery) and returns
// its address (empty: none), name and database port.
void FindDataServer(const QString& applicationCode, QString& address, QString& serverName, int& databasePort);

// FindDataServer's steps. With `failedAddress`, the connection to that
// address has just failed: the dialog opens visibly on its Not found page
// with the address in the box, so the person can correct it, search again
// (which clears the box while it still holds that address) or abort. Nothing
// is stored unless they choose a server; a server found by the search then
// replaces that address as ServerIP.
ServerChoice chooseDataServer(const QString& applicationCode, const QString& failedAddress = QString());

// Chooses a server and opens `session` on it. Never raises: false with the
// reason in `message`.
bool ConnectToServer(const QString& applicationCode, db::Session& session, QString& serverName, QString& message);

// The window's start-up: ConnectToServer, except that when the session
// cannot be opened on an address from the address box (a saved address, or
// one typed in the dialog), the reason is shown in the error box and the
// dialog opens on its Not found page with that address
// (chooseDataServer), again until a connection is made or the person gives
// up. A saved address that fails never traps the person.
bool connectToServerAtStartup(const QString& applicationCode, db::Session& session, QString& serverName,
                              QString& message);

} // namespace orv::discovery
