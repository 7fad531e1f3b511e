#pragma once

#include <QString>

#include <optional>

namespace orv::discovery {

// The server settings file: the application code followed by "DS.ini"
// (ORVDS.ini), where the program keeps its settings (platform/AppPaths.h).
// Read and written only here, so each key is named once.

// The user's own server settings file, the one written.
QString serverSettingsFileName(const QString& applicationCode);

// What the server settings file says, with the defaults of a missing file,
// key or unreadable value.
struct ServerSettings
{
    bool localServer = false;      // "LocalServer"
    bool clearOtherServers = true; // "ClearAppRegistries"
    QString defaultServerName;     // "ServerName"
    QString lastServerName;        // "LastServerName"
    QString serverIP;              // "ServerIP"
    QString savedAdapter;          // "Network", "Adapter"

    static ServerSettings load(const QString& applicationCode);

    // The address the program connects to without a search: "127.0.0.1"
    // for a local server (a saved ServerIP is overridden), else ServerIP.
    // Empty: the server must be found.
    QString savedAddress() const { return localServer ? QStringLiteral("127.0.0.1") : serverIP; }
    // The name a new choice is compared with: the default server name if
    // set, else the last server name. Empty: nothing to compare with.
    QString rememberedName() const { return !defaultServerName.isEmpty() ? defaultServerName : lastServerName; }
};

// What a selection leaves for the next start.
struct ServerSettingsChange
{
    QString address;    // the address box: ServerIP, unless empty or the chosen server's name begins with "127"
    QString serverName; // the chosen server: LastServerName, unless empty
    // Only when the person revealed the check boxes: "Do not clear other
    // servers" (ticked: ClearAppRegistries=0; not: the key deleted) and
    // "Save selected as the default server" (ticked: ServerName = the chosen
    // server, unless empty; not: the key deleted).
    std::optional<bool> doNotClearOtherServers;
    std::optional<bool> saveAsDefaultServer;
    QString adapter; // Adapter; the key is deleted when empty
};

// Writes the change in the order ServerIP, LastServerName,
// ClearAppRegistries, ServerName, Adapter. Raises OrvError ("Unable to
// write to <path>") when the file cannot be written.
void saveServerSettings(const QString& applicationCode, const ServerSettingsChange& change);

} // namespace orv::discovery
