#pragma once

#include <QString>

namespace orv::discovery {

// How the program reaches a POS database server: the application code it
// introduces itself with, the ports of a server that no reply described,
// and the logins. Declared here once; everything that connects uses these.

// Names the server settings file (ORVDS.ini), ends the discovery request,
// forms the database user and is the code that "UnRegApp" removes.
inline const QString kApplicationCode = QStringLiteral("ORV");

// Port a typed or saved address is reached on, and its second port.
constexpr int kDefaultDatabasePort = 22007;
constexpr int kDefaultSecondPort = 22008;

// The application's database user: its code followed by " User" ("ORV User").
inline QString applicationUser(const QString& applicationCode)
{
    return applicationCode + QStringLiteral(" User");
}

// The password of both logins, and the encryption password, which has an
// effect only when encryption is on.
inline const QString kServerPassword = QStringLiteral("hobtral");
inline const QString kEncryptionPassword = QStringLiteral("quvane7364");

// The login for the server's application registry ("UnRegApp") and its
// install database (the update check).
inline const QString kRegistryUser = QStringLiteral("NBoie");
// The install session's user as the data module stores it; the update
// check sets kRegistryUser before it logs in.
inline const QString kRegistryUserAsStored = QStringLiteral("nboie");

} // namespace orv::discovery
