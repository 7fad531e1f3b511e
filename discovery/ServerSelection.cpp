/*
 * Holds the rules of choosing a server that need no window: the changed-server check and its
 * question, the decision on search replies, and opening a session on the chosen address.
 */
#include "discovery/ServerSelection.h"

#include "platform/db/Session.h"

namespace orv::discovery {

bool changedServerNeedsConfirmation(const QString& rememberedName, const QString& chosenName)
{
    // For example, an empty remembered name gives false, and "SRV1" against "srv1" gives true
    // because the comparison is case-sensitive.
    return !rememberedName.isEmpty() && rememberedName != chosenName;
}

QString changedServerQuestion(const QString& rememberedName, const QString& chosenName)
{
    const QString quote = QStringLiteral("\"");
    return QStringLiteral("Normally this application should connect to server ") + quote + rememberedName + quote +
           QStringLiteral(" which is not found\n") + QStringLiteral("(or was not selected). A new server called ") +
           quote + chosenName + quote + QStringLiteral(" is found (or was selected).\n\n") +
           QStringLiteral("If you have changed the data server and this is expected then select \"Yes\". If ") +
           QStringLiteral("this is not expected then answer \"No\".") + QStringLiteral("\r\n\r\n") +
           QStringLiteral("Do you want to connect to the new server?");
}

SearchDecision decideOnReplies(const QStringList& serverList, int& selectedIndex)
{
    if (serverList.isEmpty())
        return SearchDecision::NoServer;
    // A single reply decides whatever selectedIndex held, so -1 becomes 0.
    if (serverList.size() == 1) {
        selectedIndex = 0;
        return SearchDecision::Decided;
    }
    // With several replies, an index of 2 decides, while -1 or -2 leaves the choice to a person.
    return selectedIndex >= 0 ? SearchDecision::Decided : SearchDecision::PersonChooses;
}

void openServerSession(const QString& applicationCode, db::Session& session, const QString& address, int databasePort)
{
    // Every remote setting is made before setActive(true), which opens the session with them.
    session.setRemoteAddress(address);
    session.setRemoteEncryption(false);
    session.setRemoteEncryptionPassword(kEncryptionPassword);
    session.setRemoteUser(applicationUser(applicationCode));
    session.setRemotePassword(kServerPassword);
    session.setSessionType(db::SessionType::Remote);
    session.setRemotePing(true);
    session.setRemotePort(databasePort);
    session.setActive(true);
}

} // namespace orv::discovery
