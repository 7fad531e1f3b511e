#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUdpSocket>

#include <optional>

// Answers the workstations' discovery requests for one database server.
struct ResponderOptions
{
    QString name;                  // server name in the reply
    int dbPort = 22007;            // port of the database server's sessions
    int secondPort = 22008;        // carried to the workstation, not used by it
    QString extra;                 // optional text after "#"
    bool exclude = false;          // always answer with the exclusion mark
    QStringList registered{"ORV"}; // codes registered when no registry server is given
    QString listenAddress = QStringLiteral("0.0.0.0");
    int listenPort = 22009;
    int replyPort = 22010;
    // The server's application registry, read for every request when set.
    QString registryHost;
    int registryPort = 22007;
    QString registryUser = QStringLiteral("NBoie");
    QString registryPassword = QStringLiteral("hobtral");
};

class Responder : public QObject
{
    Q_OBJECT
public:
    explicit Responder(ResponderOptions options, QObject* parent = nullptr);
    // Raises std::runtime_error when the options give no reply the workstation
    // can take apart, or when the port cannot be bound.
    void start();

    // Why the options cannot make a well-formed reply, or nothing when they can.
    static std::optional<QString> replyProblem(const ResponderOptions& options);
    // "dbsFound" (with "X" when not registered), ":", name, "`", database port,
    // "~", second port and, when there is extra text, "#" and that text.
    static QByteArray replyText(const ResponderOptions& options, bool registered);

    // The reply text for a request, or nothing when the request is not one.
    std::optional<QByteArray> replyFor(const QByteArray& request);

private:
    void readPending();
    // std::nullopt when the registry cannot be read.
    std::optional<bool> isRegistered(const QString& code);

    ResponderOptions m_options;
    QUdpSocket m_socket;
};
