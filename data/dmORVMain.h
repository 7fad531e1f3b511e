#pragma once

#include "data/UpdateCheck.h"
#include "platform/TestSetting.h"
#include "platform/db/Database.h"
#include "platform/db/Field.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Chooses a server and opens the session on it, like ConnectToServer: false
// with the reason in `message`, never raises. The window chooses through
// the discovery dialog, the command line without a window.
using ServerSelector = std::function<bool(const QString& applicationCode, orv::db::Session& session,
                                          QString& serverName, QString& message)>;

// The one holder of the program's database objects: the application
// session "RemoteSession" with the POS databases, the options and audit
// tables, and the install session for the update check.
class TDataModuleMain : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString ServerName READ ServerName)
    Q_PROPERTY(QString DataAlias READ DataAlias)

public:
    explicit TDataModuleMain(QObject* Owner = nullptr);
    ~TDataModuleMain() override;

    // Chooses the server, connects both databases and opens both tables;
    // false on any failure. Shows nothing itself: the reason of a failure
    // is kept in connectError for the caller to tell. The POS database is
    // dataName, or the one the command line's positional arguments select
    // (GetRemoteDataName).
    bool Connect(const ServerSelector& selectServer);
    bool Connect(const ServerSelector& selectServer, const QString& dataName);
    bool SelectServer(const ServerSelector& selectServer);
    // The same with the window's server selection (the discovery dialog).
    // Defined in the window's library (orv_data), so a program without
    // windows cannot reach the dialog.
    bool Connect();
    bool SelectServer();
    void CloseSession();

    // Before an action reads the server: when the session no longer reaches
    // it (the server restarted, or the network broke since the last
    // action), connects once more with the same settings (session, both
    // databases, both tables) before anything is reported. When that fails
    // too, raises OrvError saying that the connection to the POS data server
    // was lost and could not be restored, with the server's reason. Does
    // nothing before Connect has succeeded.
    void restoreConnection();

    int GetIntegerOption(const QString& Name);
    double GetDateOption(const QString& Name);
    void SetDateOption(const QString& Name, double Value);

    // Whether the server has a newer build of this program registered.
    bool UpdateAvailable();
    // The builds the last UpdateAvailable compared.
    orv::data::UpdateCheckBuilds updateBuilds() const { return m_updateBuilds; }

    // The server's current date and time in the workstation's local time.
    double GetServerDateTime();

    QString ServerName() const { return FServerName; }
    // Why the last Connect failed, for a person to read: the selection's
    // message or the database error. Empty after a success, and when the
    // person chose to end the selection (no server selected).
    QString connectError() const { return m_connectError; }
    QString DataAlias() const { return FDataAlias; }

    orv::db::Session sesAppSession;
    orv::db::Session sessionInstall;
    orv::db::Database DatabaseApp;
    orv::db::Database DatabaseSystem;
    orv::db::Database dbSoftware;
    orv::db::Table tblProgramOptions;
    orv::db::Field* tblProgramOptionsProperty = nullptr;
    orv::db::Field* tblProgramOptionsValue = nullptr;
    orv::db::Table tblAudit;
    orv::db::Field* tblAuditNumber = nullptr;
    orv::db::Field* tblAuditType = nullptr;
    orv::db::Field* tblAuditTable = nullptr;
    orv::db::Field* tblAuditItemID = nullptr;
    orv::db::Field* tblAuditDescription = nullptr;
    orv::db::Field* tblAuditChangeDate = nullptr;
    orv::db::Table tblSoftware;

private:
    void DataModuleCreate();
    void DataModuleDestroy();
    void sesAppSessionStartup(orv::db::Session& Sender);
    void DatabaseAppBeforeConnect(orv::db::Database& Sender);
    void DatabaseSystemBeforeConnect(orv::db::Database& Sender);

    // Reconnects the databases and tables that Connect left open.
    void OpenDataObjects();

    QString FServerName;
    QString m_connectError;
    bool m_connected = false; // Connect succeeded once
    QString FDataAlias;
    orv::data::UpdateCheckBuilds m_updateBuilds;
};

extern TDataModuleMain* DataModuleMain;

// Creates the data module and connects through the window's server
// selection, then runs the update check and hands off to the installer
// when a newer build is registered; false means the program must end.
// Defined in the window's library (orv_data).
bool StartDataModule();
// The server's current date and time, in the workstation's local time.
double ServerDateTime();
// UTC to the workstation's local time; an invalid zone or a failed
// conversion keeps the UTC value.
double UTCToLocalDateTime(double Value);
// "ORV Data", or "ORV Sample" when the command line asks for the sample data.
QString GetRemoteDataName();
QString GetRemoteDataName(const QStringList& arguments);
orv::db::Database* GetAppDatabase();

// For tests: the server clock (UTC; empty: the server's own) and the
// command line (empty: the program's own).
orv::platform::TestSetting<std::function<QDateTime()>>& serverClockForTests();
orv::platform::TestSetting<QStringList>& argumentsForTests();

// Option text conversions.
// An option's text as an integer, by the one rule for integer text
// (orv::db::textToInt32: leading blanks, sign, decimal digits or hex after
// "$" or "0x"); anything else raises the conversion error "'<text>' is not
// a valid integer value".
int optionTextToInteger(const QString& text);
// Decimal day number with the workstation's decimal separator, in the
// supported date range; false otherwise.
bool optionTextToDate(const QString& text, double* value);
QString dateToOptionText(double value);
