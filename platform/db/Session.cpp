#include "platform/db/Session.h"

#include "platform/OrvError.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Registry.h"

#include <QTimer>

namespace orv::db {

namespace {

QList<Session*>& sessions()
{
    static QList<Session*> list;
    return list;
}

} // namespace

bool detail::sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

RemoteParam& RemoteParams::createParam(const QString& name, ParamType type)
{
    m_params.append(std::make_shared<RemoteParam>(name, type));
    return *m_params.back();
}

RemoteParam& RemoteParams::paramByName(const QString& name)
{
    for (const auto& p : m_params)
        if (detail::sameName(p->name(), name))
            return *p;
    throw OrvError(QStringLiteral("There is no remote parameter named \"%1\"").arg(name));
}

Session::Session(const QString& sessionName, QObject* parent) : QObject(parent), m_sessionName(sessionName)
{
    sessions().append(this);
}

Session::~Session()
{
    sessions().removeOne(this);
    try {
        setActive(false);
    } catch (...) {
    }
}

Session* Session::find(const QString& name)
{
    for (Session* s : sessions())
        if (detail::sameName(s->sessionName(), name))
            return s;
    return nullptr;
}

QString Session::serverText() const
{
    return QStringLiteral("%1:%2").arg(m_address).arg(m_port);
}

void Session::setActive(bool active)
{
    if (active == this->active())
        return;
    if (!active) {
        if (m_pingTimer)
            m_pingTimer->stop();
        // Datasets and databases of the session go with it.
        detail::closeDataSets(m_sessionName, QString());
        Database::disconnectAll(m_sessionName);
        m_connection.reset();
        return;
    }
    if (onStartup)
        onStartup(*this);
    if (m_type != SessionType::Remote)
        throw OrvError(QStringLiteral("The session \"%1\" is not a remote session; the program reads its data from a "
                                      "database server only")
                           .arg(m_sessionName));
    m_connection = std::make_unique<Connection>(connectionSettings());
    if (m_ping && m_pingInterval > 0) {
        if (!m_pingTimer) {
            m_pingTimer = new QTimer(this);
            QObject::connect(m_pingTimer, &QTimer::timeout, this, &Session::pingTimeout);
        }
        m_pingTimer->start(m_pingInterval * 1000);
    }
}

std::unique_ptr<Connection> Session::openExtraConnection()
{
    ConnectionSettings settings = connectionSettings();
    settings.openCount = m_extraConnections;
    return std::make_unique<Connection>(settings);
}

ConnectionSettings Session::connectionSettings() const
{
    // The client library would take port 0 for its own default port, a
    // server this program was never pointed at.
    if (m_port < 1 || m_port > 65535)
        throw OrvError(
            QStringLiteral("The session \"%1\" has no valid database server port (%2)").arg(m_sessionName).arg(m_port));
    ConnectionSettings settings;
    settings.address = m_address;
    settings.port = m_port;
    settings.user = m_user;
    settings.password = m_password;
    settings.encryption = m_encryption;
    settings.compression = m_compression != 0;
    settings.timeoutSeconds = m_timeout;
    return settings;
}

Connection& Session::connection()
{
    if (!m_connection)
        throw OrvError(QStringLiteral("The session \"%1\" is not active").arg(m_sessionName));
    return *m_connection;
}

bool Session::reachesServer()
{
    return m_connection && m_connection->ping();
}

void Session::pingTimeout()
{
    // A failed keep-alive is not reported here: the next real request
    // reports the lost connection with the server's text. While a streaming
    // query keeps the session busy no keep-alive is needed, and one could
    // hold this thread for the whole time-out behind a server that stopped
    // answering, after the query has waited that long already.
    if (m_connection && !extraConnectionOpen())
        m_connection->ping();
}

QDateTime Session::currentServerUtcDateTime()
{
    QList<TextRow> rows;
    try {
        rows = connection().select(QStringLiteral("SELECT UTC_TIMESTAMP(3)"), {});
    } catch (const OrvError& e) {
        throw OrvError(QStringLiteral("Unable to read the date and time of the database server at %1: %2")
                           .arg(serverText(), e.message()));
    }
    const QString text = rows.isEmpty() || !rows[0].value(0) ? QString() : QString::fromUtf8(*rows[0][0]);
    // Read as UTC from the start: read as a local time, the fields may fall
    // into a daylight-saving gap of the workstation's zone and not exist.
    const QDateTime result(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")),
                           QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss.zzz")), Qt::UTC);
    if (!result.isValid())
        throw OrvError(QStringLiteral("The database server at %1 sent the time '%2', which is not a date and time")
                           .arg(serverText(), text));
    return result;
}

void Session::callRemoteProcedure(const QString& name)
{
    QStringList marks;
    QVariantList values;
    for (int i = 0; i < m_params.count(); ++i) {
        marks.append(QStringLiteral("?"));
        values.append(m_params.at(i).value());
    }
    const QString sql = QStringLiteral("CALL %1.%2(%3)")
                            .arg(quoteName(QStringLiteral("Server Procedures")), quoteName(name), marks.join(u", "));
    try {
        connection().run(sql, values);
    } catch (const OrvError& e) {
        throw OrvError(QStringLiteral("The server procedure \"%1\" failed on the database server at %2: %3")
                           .arg(name, serverText(), e.message()));
    }
}

} // namespace orv::db
