/*
 * Sets up the data module's application session, two databases, options and audit tables and
 * install components, and connects them to a chosen server. Connect closes the session, lets a
 * selector fill in the server, points the application database at the data name taken from the
 * command line, and opens the databases and tables. restoreConnection reopens the same set after
 * the link is lost. Options are read and written as text in the options table, with dates stored
 * as day numbers in the locale's decimal notation. Server time comes from the session in UTC, or
 * from a test clock, and is turned into local time.
 */
#include "data/dmORVMain.h"

#include "data/ObjectNames.h"
#include "data/UpdateCheck.h"
#include "discovery/ServerAccess.h"
#include "discovery/ServerSelection.h"
#include "platform/DateTimeValue.h"
#include "platform/OrvError.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

using orv::data::kAppDatabaseName;
using orv::data::kAppSessionName;
using orv::data::kInstallDatabaseName;
using orv::data::kInstallSessionName;
using orv::data::kSystemDatabaseName;
using orv::db::FieldType;
using orv::db::SessionType;
using orv::discovery::applicationUser;
using orv::discovery::kApplicationCode;
using orv::discovery::kDefaultDatabasePort;
using orv::discovery::kEncryptionPassword;
using orv::discovery::kRegistryUserAsStored;
using orv::discovery::kServerPassword;

TDataModuleMain* DataModuleMain = nullptr;

// Function-local statics let tests set a clock and an argument list before use; when they are
// unset, the server clock and the real command line are used.
orv::platform::TestSetting<std::function<QDateTime()>>& serverClockForTests()
{
    static orv::platform::TestSetting<std::function<QDateTime()>> clock;
    return clock;
}

orv::platform::TestSetting<QStringList>& argumentsForTests()
{
    static orv::platform::TestSetting<QStringList> arguments;
    return arguments;
}

TDataModuleMain::TDataModuleMain(QObject* Owner)
    : QObject(Owner), sesAppSession(kAppSessionName), sessionInstall(kInstallSessionName),
      DatabaseApp(kAppDatabaseName), DatabaseSystem(kSystemDatabaseName), dbSoftware(kInstallDatabaseName)
{
    setObjectName(QStringLiteral("DataModuleMain"));

    sesAppSession.setSessionType(SessionType::Remote);
    sesAppSession.setRemoteAddress(QStringLiteral("127.0.0.1"));
    sesAppSession.setRemotePort(kDefaultDatabasePort);
    sesAppSession.setRemoteUser(applicationUser(kApplicationCode));
    sesAppSession.setRemotePassword(kServerPassword);
    sesAppSession.setRemoteEncryption(false);
    sesAppSession.setRemoteEncryptionPassword(kEncryptionPassword);
    sesAppSession.setRemoteCompression(0);
    sesAppSession.setRemoteTimeout(300);
    sesAppSession.setRemotePing(true);
    sesAppSession.setRemotePingInterval(60);
    sesAppSession.setKeepConnections(false);
    // The startup handler switches keep-connections on, although it is off here, and sets remote
    // mode again.
    sesAppSession.onStartup = [this](orv::db::Session& s) { sesAppSessionStartup(s); };

    // Shared install settings come first, then the defaults for address, port and stored registry
    // user; updateAvailable overwrites address, port and login before each check.
    orv::data::setUpInstallComponents(sessionInstall, dbSoftware, tblSoftware);
    sessionInstall.setRemoteAddress(QStringLiteral("127.0.0.1"));
    sessionInstall.setRemotePort(kDefaultDatabasePort);
    sessionInstall.setRemoteUser(kRegistryUserAsStored);
    sessionInstall.setRemotePassword(kServerPassword);
    sessionInstall.setRemoteEncryption(false);
    sessionInstall.setRemotePingInterval(60);
    // "By Title" is only the initial index; registeredBuildIsNewer switches to "By Program Name"
    // on each check.
    tblSoftware.setIndexName(QStringLiteral("By Title"));

    DatabaseApp.setRemoteDatabase(QStringLiteral("ORV Data"));
    DatabaseApp.setSessionName(kAppSessionName);
    DatabaseApp.setKeepConnection(false);
    DatabaseApp.setDirectory(QStringLiteral("C:\\Orvanta\\Data"));
    DatabaseApp.beforeConnect = [this](orv::db::Database& d) { DatabaseAppBeforeConnect(d); };

    DatabaseSystem.setRemoteDatabase(QStringLiteral("ORV System Data"));
    DatabaseSystem.setSessionName(kAppSessionName);
    DatabaseSystem.setKeepConnection(false);
    DatabaseSystem.setDirectory(QStringLiteral("C:\\Orvanta\\System"));
    DatabaseSystem.beforeConnect = [this](orv::db::Database& d) { DatabaseSystemBeforeConnect(d); };

    tblProgramOptions.setTableName(QStringLiteral("ProgramOptions"));
    tblProgramOptions.setDatabaseName(kAppDatabaseName);
    tblProgramOptions.setSessionName(kAppSessionName);
    tblProgramOptions.setIndexName(QStringLiteral("BY PROPERTY"));
    tblProgramOptionsProperty =
        &tblProgramOptions.addPersistentField(QStringLiteral("Property"), FieldType::String, 25);
    tblProgramOptionsValue = &tblProgramOptions.addPersistentField(QStringLiteral("Value"), FieldType::String, 30);

    tblAudit.setTableName(QStringLiteral("Audit"));
    tblAudit.setDatabaseName(kAppDatabaseName);
    tblAudit.setSessionName(kAppSessionName);
    tblAuditNumber = &tblAudit.addPersistentField(QStringLiteral("Number"), FieldType::AutoInc);
    tblAuditType = &tblAudit.addPersistentField(QStringLiteral("Type"), FieldType::String, 10);
    tblAuditTable = &tblAudit.addPersistentField(QStringLiteral("Table"), FieldType::String, 30);
    tblAuditItemID = &tblAudit.addPersistentField(QStringLiteral("Item ID"), FieldType::String, 20);
    tblAuditDescription = &tblAudit.addPersistentField(QStringLiteral("Description"), FieldType::Memo);
    tblAuditChangeDate = &tblAudit.addPersistentField(QStringLiteral("Change Date"), FieldType::DateTime);

    // Runs last, after every component is configured, and leaves the session inactive until
    // Connect.
    DataModuleCreate();
}

TDataModuleMain::~TDataModuleMain()
{
    DataModuleDestroy();
    // The global is cleared only when it points here, so destroying another module does not null
    // the live one.
    if (DataModuleMain == this)
        DataModuleMain = nullptr;
}

void TDataModuleMain::DataModuleCreate()
{
    sesAppSession.setActive(false);
}

void TDataModuleMain::DataModuleDestroy()
{
    tblProgramOptions.close();
}

void TDataModuleMain::sesAppSessionStartup(orv::db::Session& Sender)
{
    Sender.setKeepConnections(true);
    Sender.setSessionType(SessionType::Remote);
}

void TDataModuleMain::DatabaseAppBeforeConnect(orv::db::Database& Sender)
{
    // The directory set in the constructor is cleared and the session name reset before each
    // connect, so only the remote database name and the application session decide what is opened.
    Sender.setDirectory(QString());
    Sender.setSessionName(kAppSessionName);
}

void TDataModuleMain::DatabaseSystemBeforeConnect(orv::db::Database& Sender)
{
    Sender.setDirectory(QString());
    Sender.setSessionName(kAppSessionName);
}

void TDataModuleMain::CloseSession()
{
    sesAppSession.setActive(false);
}

bool TDataModuleMain::SelectServer(const ServerSelector& selectServer)
{
    QString chosenName;
    QString message;
    m_connectError.clear();
    // A failure carrying kNoServerSelectedMessage leaves m_connectError empty; any other failure
    // stores its message, or a generic text when the message is empty.
    if (!selectServer(kApplicationCode, sesAppSession, chosenName, message)) {
        if (message != orv::discovery::kNoServerSelectedMessage)
            m_connectError =
                message.isEmpty() ? QStringLiteral("The connection to the data server could not be made.") : message;
        return false;
    }
    // When the selector returns no name, its message is kept as FServerName instead.
    FServerName = chosenName.isEmpty() ? message : chosenName;
    return true;
}

bool TDataModuleMain::Connect(const ServerSelector& selectServer)
{
    return Connect(selectServer, GetRemoteDataName());
}

bool TDataModuleMain::Connect(const ServerSelector& selectServer, const QString& dataName)
{
    // Closing first means a connect never reuses a session still active on an earlier server.
    CloseSession();
    if (!SelectServer(selectServer))
        return false;
    try {
        const QString Name = dataName;
        DatabaseApp.setRemoteDatabase(Name);
        FDataAlias = Name;
        DatabaseSystem.setRemoteDatabase(QStringLiteral("ORV System Data"));
        OpenDataObjects();
    } catch (const std::exception& e) {
        m_connectError = orv::messageOf(e);
        return false;
    }
    m_connected = true;
    return true;
}

void TDataModuleMain::OpenDataObjects()
{
    // Both databases connect before the tables that name them are opened.
    DatabaseApp.connect();
    DatabaseSystem.connect();
    tblProgramOptions.open();
    tblAudit.open();
}

void TDataModuleMain::restoreConnection()
{
    // There is nothing to restore before the first successful Connect, or while the server still
    // answers.
    if (!m_connected || sesAppSession.reachesServer())
        return;
    try {
        // The server chosen at start-up, with the same settings; the session
        // closes what it still held open.
        sesAppSession.setActive(false);
        sesAppSession.setActive(true);
        OpenDataObjects();
    } catch (const orv::OrvError& e) {
        // Only OrvError is caught here; the new message keeps the inner reason after a fixed
        // prefix.
        throw orv::OrvError(
            QStringLiteral("The connection to the POS data server was lost and could not be restored: %1")
                .arg(e.message()));
    }
}

int TDataModuleMain::GetIntegerOption(const QString& Name)
{
    // Refreshes before each lookup so that the value read is the table's current one.
    tblProgramOptions.refresh();
    // A missing option or an empty value gives 0; text that is no 32-bit integer raises through
    // optionTextToInteger.
    if (!tblProgramOptions.findKey({Name}))
        return 0;
    const QString text = tblProgramOptionsValue->asString();
    if (text.isEmpty())
        return 0;
    return optionTextToInteger(text);
}

double TDataModuleMain::GetDateOption(const QString& Name)
{
    tblProgramOptions.refresh();
    // Missing, empty, malformed or out-of-range text all give 0, which LoadCurrentBusinessDay
    // treats as unset.
    if (!tblProgramOptions.findKey({Name}))
        return 0;
    const QString text = tblProgramOptionsValue->asString();
    double value = 0;
    if (text.isEmpty() || !optionTextToDate(text, &value))
        return 0;
    return value;
}

void TDataModuleMain::SetDateOption(const QString& Name, double Value)
{
    const QString text = dateToOptionText(Value);
    // findKey positions on an existing record for editing; otherwise append creates one, with the
    // name cut to the field's 25 characters.
    const bool found = tblProgramOptions.findKey({Name});
    if (found)
        tblProgramOptions.edit();
    else
        tblProgramOptions.append();
    try {
        // Only a new record gets its Property written; an existing record keeps its key.
        if (!found)
            tblProgramOptionsProperty->setAsString(Name.left(25));
        tblProgramOptionsValue->setAsString(text);
        tblProgramOptions.post();
    } catch (...) {
        // A refused write must not leave the record held on the server or
        // the table stuck in editing, which would fail every later option
        // read and write of this session.
        tblProgramOptions.cancel();
        throw;
    }
}

bool TDataModuleMain::UpdateAvailable()
{
    return orv::data::updateAvailable(sesAppSession, sessionInstall, dbSoftware, tblSoftware, &m_updateBuilds);
}

double TDataModuleMain::GetServerDateTime()
{
    const auto& testClock = serverClockForTests().value();
    // A test clock, when set, replaces the server's, and either result is treated as UTC.
    const QDateTime utc = testClock ? testClock() : sesAppSession.currentServerUtcDateTime();
    // The UTC fields stay UTC: read as a local time they may fall into a
    // daylight-saving gap, where no such local time exists.
    return UTCToLocalDateTime(orv::platform::toDateTimeValue(QDateTime(utc.date(), utc.time(), Qt::UTC)));
}

double ServerDateTime()
{
    return DataModuleMain->GetServerDateTime();
}

double UTCToLocalDateTime(double Value)
{
    const QDateTime fields = orv::platform::fromDateTimeValue(Value);
    // The fields are rebuilt as UTC before converting: 12:00 with a local offset of +02:00 becomes
    // 14:00 local. An invalid conversion returns the input unchanged.
    const QDateTime local = QDateTime(fields.date(), fields.time(), Qt::UTC).toLocalTime();
    if (!local.isValid())
        return Value;
    // The local date and time are wrapped again without a zone, so the value holds wall-clock
    // fields.
    return orv::platform::toDateTimeValue(QDateTime(local.date(), local.time()));
}

QString GetRemoteDataName(const QStringList& arguments)
{
    // value() returns empty text past the end of the list, so missing arguments compare as empty.
    const QString arg1 = arguments.value(1).toLower();
    const QString arg2 = arguments.value(2).toLower();
    // "demo" as the second argument wins over anything in the first; only "sample" as the first
    // argument, in any case, also picks the sample data. For example "prog x demo" and "prog
    // Sample" both give ORV Sample, while everything else gives ORV Data.
    if (arg2 == QLatin1String("demo"))
        return QStringLiteral("ORV Sample");
    if (arg1.isEmpty())
        return QStringLiteral("ORV Data");
    if (arg1 == QLatin1String("sample"))
        return QStringLiteral("ORV Sample");
    return QStringLiteral("ORV Data");
}

QString GetRemoteDataName()
{
    const QStringList& testArguments = argumentsForTests().value();
    return GetRemoteDataName(testArguments.isEmpty() ? QCoreApplication::arguments() : testArguments);
}

orv::db::Database* GetAppDatabase()
{
    return &DataModuleMain->DatabaseApp;
}

int optionTextToInteger(const QString& text)
{
    int value = 0;
    if (!orv::db::textToInt32(text, &value))
        throw orv::OrvError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

bool optionTextToDate(const QString& text, double* value)
{
    // Only the locale's decimal point is accepted, along with an optional sign, exponent and
    // surrounding spaces: under a comma locale "1,5" matches and "1.5" does not.
    const QString sep = QRegularExpression::escape(QLocale().decimalPoint());
    const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+(%1\\d*)?|%1\\d+)([eE][+-]?\\d+)?\\s*$").arg(sep));
    if (!number.match(text).hasMatch())
        return false;
    QString c = text.trimmed();
    // The separator is swapped to a dot so the C locale can parse the text whatever the user's
    // locale is.
    c.replace(QLocale().decimalPoint(), QStringLiteral("."));
    bool ok = false;
    const double v = QLocale::c().toDouble(c, &ok);
    // Values outside inDateRange count as unreadable and give false, leaving *value untouched.
    if (!ok || !orv::platform::inDateRange(v))
        return false;
    *value = v;
    return true;
}

QString dateToOptionText(double value)
{
    // Fifteen significant digits, then the locale's decimal point, so optionTextToDate reads the
    // value back: 45000.5 becomes "45000,5" under a comma locale.
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}
