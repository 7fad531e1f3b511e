#pragma once

#include "platform/db/FieldType.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

struct st_mysql;
class QTimer;

namespace orv::db {

class Connection;
struct ConnectionSettings;

enum class SessionType { Local, Remote };
enum class ParamType { String, Integer };

// One parameter of a server-procedure call.
class RemoteParam
{
public:
    RemoteParam(const QString& name, ParamType type) : m_name(name), m_type(type) {}
    QString name() const { return m_name; }
    ParamType dataType() const { return m_type; }
    void setAsString(const QString& value) { m_value = value; }
    void setAsInteger(int value) { m_value = value; }
    QString asString() const { return m_value.toString(); }
    bool isNull() const { return m_value.isNull(); }
    const QVariant& value() const { return m_value; }

private:
    QString m_name;
    ParamType m_type;
    QVariant m_value;
};

// The parameters of the next server-procedure call, bound in the order in
// which they were created.
class RemoteParams
{
public:
    RemoteParam& createParam(const QString& name, ParamType type);
    // Raises OrvError when there is no parameter of that name.
    RemoteParam& paramByName(const QString& name);
    int count() const { return int(m_params.size()); }
    RemoteParam& at(int i) { return *m_params.at(i); }
    void clear() { m_params.clear(); }

private:
    QList<std::shared_ptr<RemoteParam>> m_params;
};

// A client/server session with the POS data server: address, login and
// connection settings, activation, the server's clock and server-procedure
// calls. Sessions are found by name, so databases, tables and queries name
// the session they run in. Settings take effect at the next activation.
class Session : public QObject
{
public:
    explicit Session(const QString& sessionName = QString(), QObject* parent = nullptr);
    ~Session() override;

    // The live session of that name (case-insensitive), or nullptr.
    static Session* find(const QString& name);

    QString sessionName() const { return m_sessionName; }
    void setSessionName(const QString& name) { m_sessionName = name; }
    SessionType sessionType() const { return m_type; }
    void setSessionType(SessionType type) { m_type = type; }

    QString remoteAddress() const { return m_address; }
    void setRemoteAddress(const QString& address) { m_address = address; }
    int remotePort() const { return m_port; }
    void setRemotePort(int port) { m_port = port; }
    QString remoteUser() const { return m_user; }
    void setRemoteUser(const QString& user) { m_user = user; }
    QString remotePassword() const { return m_password; }
    void setRemotePassword(const QString& password) { m_password = password; }
    // Encryption on means TLS to the server; the encryption password is kept
    // for callers that set it but has no use with TLS.
    bool remoteEncryption() const { return m_encryption; }
    void setRemoteEncryption(bool on) { m_encryption = on; }
    QString remoteEncryptionPassword() const { return m_encryptionPassword; }
    void setRemoteEncryptionPassword(const QString& password) { m_encryptionPassword = password; }
    // 0 = off, anything else = compressed protocol.
    int remoteCompression() const { return m_compression; }
    void setRemoteCompression(int level) { m_compression = level; }
    // Seconds to wait for the server (reads and writes); the connect part is
    // capped at a few seconds.
    int remoteTimeout() const { return m_timeout; }
    void setRemoteTimeout(int seconds) { m_timeout = seconds; }
    bool remotePing() const { return m_ping; }
    void setRemotePing(bool on) { m_ping = on; }
    int remotePingInterval() const { return m_pingInterval; }
    void setRemotePingInterval(int seconds) { m_pingInterval = seconds; }
    bool keepConnections() const { return m_keepConnections; }
    void setKeepConnections(bool on) { m_keepConnections = on; }

    // Raised at the start of every activation, before connecting.
    std::function<void(Session&)> onStartup;

    // Activation connects and logs in; errors raise OrvError with the
    // server's text. Deactivation disconnects the session's databases and
    // closes its tables and queries first.
    void setActive(bool active);
    bool active() const { return m_connection != nullptr; }
    // Whether the active session's connection still reaches the server (one
    // round trip); false when it is not active or the server has dropped it
    // (restarted, or the network broke). Reconnecting is the caller's choice.
    bool reachesServer();

    // The server's current date and time in UTC, to the millisecond.
    QDateTime currentServerUtcDateTime();

    RemoteParams& remoteParams() { return m_params; }
    // Calls the server procedure of that name with the remote parameters,
    // in order. Server procedures live in the database "Server Procedures".
    void callRemoteProcedure(const QString& name);

    // Used by the layer: the session's main connection (raises when not
    // active), and a further connection with the same settings, for
    // streaming queries.
    Connection& connection();
    std::unique_ptr<Connection> openExtraConnection();
    // Whether a further connection of the session is open now (a streaming
    // query's); safe from any thread.
    bool extraConnectionOpen() const { return *m_extraConnections > 0; }
    // A text naming the server, for messages ("127.0.0.1:<port>").
    QString serverText() const;

private:
    void pingTimeout();
    ConnectionSettings connectionSettings() const;

    QString m_sessionName;
    SessionType m_type = SessionType::Remote;
    QString m_address = QStringLiteral("127.0.0.1");
    int m_port = 0; // none: the program sets the port of the server it chose
    QString m_user;
    QString m_password;
    bool m_encryption = false;
    QString m_encryptionPassword;
    int m_compression = 0;
    int m_timeout = 300;
    bool m_ping = false;
    int m_pingInterval = 60;
    bool m_keepConnections = false;
    RemoteParams m_params;
    std::unique_ptr<Connection> m_connection;
    std::shared_ptr<std::atomic<int>> m_extraConnections = std::make_shared<std::atomic<int>>(0);
    QTimer* m_pingTimer = nullptr;
};

} // namespace orv::db
