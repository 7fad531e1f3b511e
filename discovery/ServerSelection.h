#pragma once

#include "discovery/ServerAccess.h"
#include "discovery/ServerSettings.h"

#include <QString>
#include <QStringList>

namespace orv::db {
class Session;
}

namespace orv::discovery {

// The rules of choosing a database server that need no window: what the
// settings file remembers, which reply the search decides on by itself,
// when the choice must be confirmed, and how the session is opened on it.
// The discovery dialog and the command line both build on them.

// The one server computer name whose registration is never removed.
inline const QString kReservedServerName = QStringLiteral("ORVBACKUPSRV");

// ConnectToServer's message when no server was chosen: the person aborted,
// answered "No" to the changed-server question, or left the dialog with
// nothing found or typed. Ending for that reason is their own choice and
// needs no further word; any other failure message names an error.
inline const QString kNoServerSelectedMessage = QStringLiteral("No Data Servers were selected.");

// Whether connecting to `chosenName` needs the user's confirmation (the
// changed-server question): a remembered name exists and differs from it
// (exact, case-sensitive).
bool changedServerNeedsConfirmation(const QString& rememberedName, const QString& chosenName);

// The changed-server question.
QString changedServerQuestion(const QString& rememberedName, const QString& chosenName);

// The decision the search takes by itself once the replies are in.
enum class SearchDecision {
    NoServer,     // nobody answered
    Decided,      // one server, or the default server among several
    PersonChooses // several servers and no single default server among them
};

// One entry decides by itself (it becomes the selected index); among
// several, an index of 0 or more (the default server answered once) has
// decided; -1 and -2 (several matches of the default name) leave the choice
// to a person.
SearchDecision decideOnReplies(const QStringList& serverList, int& selectedIndex);

// Makes the session settings of a chosen server, in order, and opens it:
// the address and database port, no encryption, the application's user
// ("ORV User") and its password, remote, ping on. Raises OrvError when the
// session cannot be opened.
void openServerSession(const QString& applicationCode, db::Session& session, const QString& address, int databasePort);

} // namespace orv::discovery
