#pragma once

#include "discovery/ServerSelection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orv::db {
class Session;
}

namespace orv::discovery {

// A server named on the command line: "ADDRESS" or "ADDRESS:PORT".
struct ServerAddress
{
    QString address;
    int port = kDefaultDatabasePort;

    // Raises OrvError for an empty address or a port that is not a whole
    // number from 1 to 65535.
    static ServerAddress parse(const QString& text);
};

// The server selection of a run without a window. In order: the server
// given on the command line; else the settings file's saved address
// (LocalServer, then ServerIP); else the search without a window with the
// dialog's automatic decision. Where the window would ask a person (several
// servers and no default among them, several adapters and none saved, a
// server other than the remembered one, nobody answering) it chooses
// nothing and says why. It never writes the settings file and never
// unregisters the program on other servers.
class HeadlessSelection
{
public:
    enum class Result {
        Connected,      // the session is open
        NoServerChosen, // a person would have to choose, or nobody answered
        Failed,         // an error (the session could not be opened, no listening, ...)
    };

    explicit HeadlessSelection(std::optional<ServerAddress> commandLineServer = std::nullopt);

    // Shaped like ConnectToServer, for the data module: never raises.
    bool operator()(const QString& applicationCode, db::Session& session, QString& serverName, QString& message);

    Result result() const { return m_result; }
    // One line per server that answered the search: name, address and port.
    QStringList answeredServers() const { return m_answered; }

private:
    // The address, name and port decided, or nothing with the reason.
    bool choose(const QString& applicationCode, QString& address, QString& serverName, int& port, QString& message);

    std::optional<ServerAddress> m_commandLineServer;
    Result m_result = Result::Failed;
    QStringList m_answered;
};

} // namespace orv::discovery
