/*
 * Picks a database server without a window and opens the session on it. operator() resets the
 * run's state, closes the session and calls choose. choose tries the command-line server, then the
 * saved address from the settings, then a ServerSearch whose replies it records as lines in
 * m_answered. Each case where the window would ask a person ends with NoServerChosen and a reason,
 * and only a chosen server reaches openServerSession. Exceptions from any step are caught in
 * operator() and become a Failed result carrying their message.
 */
#include "discovery/HeadlessSelection.h"

#include "discovery/AdapterSelection.h"
#include "discovery/DiscoveryTiming.h"
#include "discovery/ServerSearch.h"

#include "platform/OrvError.h"
#include "platform/PrintableText.h"
#include "platform/db/Session.h"

#include <QRegularExpression>

namespace orv::discovery {

namespace {
// Appended to each NoServerChosen message that a person can resolve, so every such message names
// the same two ways out.
const QString kChooseAdvice =
    QStringLiteral("Choose the server once in the program's window, or name it with --server.");

// Formats one reply for answeredServers as its printable name, address and database port. When
// parseEntry raises OrvError, the raw list entry is shown instead, so an unreadable reply still
// appears.
QString answeredLine(const DiscoveryProtocol& protocol, int position)
{
    ServerEntry fields;
    try {
        const QString address = protocol.parseEntry(position, fields);
        return QStringLiteral("  %1  %2  port %3")
            .arg(platform::printable(fields.serverName), address)
            .arg(fields.databasePort);
    } catch (const OrvError&) {
        // QList::value gives an empty string instead of failing when position is out of range.
        return QStringLiteral("  %1").arg(platform::printable(protocol.serverList().value(position)));
    }
}
} // namespace

ServerAddress ServerAddress::parse(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([^:\\s]+)(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch match = form.match(text);
    ServerAddress server;
    if (match.hasMatch()) {
        server.address = match.captured(1);
        if (match.hasCaptured(2))
            server.port = match.captured(2).toInt();
    }
    // "a:0" and "a:99999" match the pattern but fail the range check. An empty string or "a b"
    // fails the match itself.
    if (!match.hasMatch() || server.port < 1 || server.port > 65535)
        throw OrvError(QStringLiteral("\"%1\" is not a server address. Give ADDRESS or ADDRESS:PORT, with a port "
                                      "from 1 to 65535 (22007 when left out).")
                           .arg(text));
    return server;
}

HeadlessSelection::HeadlessSelection(std::optional<ServerAddress> commandLineServer)
    : m_commandLineServer(std::move(commandLineServer))
{
}

// On a false return, message holds the reason and m_result is NoServerChosen. Address, serverName
// and port may already hold values by then.
bool HeadlessSelection::choose(const QString& applicationCode, QString& address, QString& serverName, int& port,
                               QString& message)
{
    // A command-line server skips the settings, the search and the changed-server check, and its
    // name is its address.
    if (m_commandLineServer) {
        address = m_commandLineServer->address;
        serverName = address;
        port = m_commandLineServer->port;
        return true;
    }

    const ServerSettings settings = ServerSettings::load(applicationCode);
    address = settings.savedAddress();
    if (!address.isEmpty()) {
        serverName = address;
        port = kDefaultDatabasePort;
    } else {
        QStringList adapterLines;
        ListNetworkAdapters(adapterLines);
        QString savedAdapter = settings.savedAdapter;
        // With one adapter or none, the search goes ahead without a saved adapter. With several
        // and none saved, nothing is searched.
        if (adapterLines.size() > 1 && savedAdapter.isEmpty()) {
            m_result = Result::NoServerChosen;
            message = QStringLiteral("This workstation has %1 network adapters and none is saved as the one to "
                                     "search on, so a person must choose. ")
                          .arg(adapterLines.size()) +
                      kChooseAdvice;
            return false;
        }
        // Done before run(), whose cycles read discoveryIntervals().
        setDiscoveryIntervalsFromEnvironment();
        ServerSearch search(applicationCode, settings.defaultServerName, GetAdapterAddress(adapterLines, savedAdapter));
        const SearchDecision decision = search.run();
        const DiscoveryProtocol& protocol = search.protocol();
        // Replies are recorded before the decision, so answeredServers lists them even when no
        // server is chosen.
        for (int i = 0; i < protocol.serverList().size(); ++i)
            m_answered.append(answeredLine(protocol, i));
        if (decision == SearchDecision::NoServer) {
            m_result = Result::NoServerChosen;
            message = QStringLiteral("No database server answered the search (port %1 on this network). Make sure "
                                     "the database server is running and that UDP port %1 is not blocked, or name "
                                     "the server with --server.")
                          .arg(DiscoveryProtocol::kRequestPort);
            // One line is added per cycle whose request could not be sent.
            for (const QString& reason : search.sendFailures())
                message += QLatin1Char('\n') + kSendFailedText + QStringLiteral(": ") + reason;
            return false;
        }
        if (decision == SearchDecision::PersonChooses) {
            m_result = Result::NoServerChosen;
            message = QStringLiteral("%1 database servers answered and none of them is the default server, so a "
                                     "person must choose. ")
                          .arg(protocol.serverList().size()) +
                      kChooseAdvice;
            return false;
        }
        ServerEntry fields{QString(), 0, 0, QString()};
        // An unreadable selected entry raises OrvError here, which operator() turns into Failed.
        address = protocol.parseEntry(search.selectedIndex(), fields);
        serverName = fields.serverName;
        port = fields.databasePort;
    }

    // Both the saved-address and the search paths meet here. For example, remembered "SRV1" with
    // chosen "SRV2" refuses, while an empty remembered name never refuses.
    if (changedServerNeedsConfirmation(settings.rememberedName(), serverName)) {
        m_result = Result::NoServerChosen;
        message = QStringLiteral("The server \"%1\" is not the server this workstation normally connects to, \"%2\", "
                                 "and the window asks a person before it connects to a new server. ")
                      .arg(platform::printable(serverName), platform::printable(settings.rememberedName())) +
                  kChooseAdvice;
        return false;
    }
    return true;
}

bool HeadlessSelection::operator()(const QString& applicationCode, db::Session& session, QString& serverName,
                                   QString& message)
{
    serverName.clear();
    message.clear();
    m_answered.clear();
    // Starts as Failed so that an exception leaves it Failed.
    m_result = Result::Failed;
    try {
        // Closed first, so a refused or failed choice leaves the session inactive.
        session.setActive(false);
        QString address;
        int port = 0;
        if (!choose(applicationCode, address, serverName, port, message))
            return false;
        openServerSession(applicationCode, session, address, port);
        message = QStringLiteral("Connected to ") + serverName;
        m_result = Result::Connected;
        return true;
    } catch (const std::exception& e) {
        // Any std::exception from choosing or opening becomes the message, and m_result falls
        // through to Failed below.
        message = messageOf(e);
    }
    m_result = Result::Failed;
    return false;
}

} // namespace orv::discovery
