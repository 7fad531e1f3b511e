/*
 * Maps ServerSettings and ServerSettingsChange onto keys in the Database and Network sections of a
 * settings file named after the application code. load reads every key with its default, so a
 * missing file yields the struct's defaults. saveServerSettings writes only what a change carries:
 * optional fields that are unset leave their keys alone, and some false or empty values delete
 * keys.
 */
#include "discovery/ServerSettings.h"

#include "platform/AppPaths.h"
#include "platform/IniFile.h"

namespace orv::discovery {

namespace {
const QString kSectionDatabase = QStringLiteral("Database");
const QString kSectionNetwork = QStringLiteral("Network");
const QString kLocalServer = QStringLiteral("LocalServer");
const QString kClearAppRegistries = QStringLiteral("ClearAppRegistries");
const QString kServerName = QStringLiteral("ServerName");
const QString kLastServerName = QStringLiteral("LastServerName");
const QString kServerIP = QStringLiteral("ServerIP");
const QString kAdapter = QStringLiteral("Adapter");

QString fileNameOf(const QString& applicationCode)
{
    // For example, "ORV" gives "ORVDS.ini".
    return applicationCode + QStringLiteral("DS.ini");
}
} // namespace

QString serverSettingsFileName(const QString& applicationCode)
{
    return platform::userSettingsFile(fileNameOf(applicationCode));
}

ServerSettings ServerSettings::load(const QString& applicationCode)
{
    const platform::IniFile ini = platform::settingsFile(fileNameOf(applicationCode));
    ServerSettings settings;
    settings.localServer = ini.readBool(kSectionDatabase, kLocalServer, false);
    // Defaults to true, so a missing key means other servers' registrations are cleared.
    settings.clearOtherServers = ini.readBool(kSectionDatabase, kClearAppRegistries, true);
    settings.defaultServerName = ini.readString(kSectionDatabase, kServerName, QString());
    settings.lastServerName = ini.readString(kSectionDatabase, kLastServerName, QString());
    settings.serverIP = ini.readString(kSectionDatabase, kServerIP, QString());
    settings.savedAdapter = ini.readString(kSectionNetwork, kAdapter, QString());
    return settings;
}

void saveServerSettings(const QString& applicationCode, const ServerSettingsChange& change)
{
    platform::IniFile ini = platform::settingsFile(fileNameOf(applicationCode));
    if (!change.address.isEmpty() && !change.serverName.startsWith(QStringLiteral("127")))
        ini.writeString(kSectionDatabase, kServerIP, change.address);
    if (!change.serverName.isEmpty())
        ini.writeString(kSectionDatabase, kLastServerName, change.serverName);
    // An unset optional leaves the key untouched. True writes "0", and false deletes the key so
    // load falls back to true.
    if (change.doNotClearOtherServers) {
        if (*change.doNotClearOtherServers)
            ini.writeString(kSectionDatabase, kClearAppRegistries, QStringLiteral("0"));
        else
            ini.deleteKey(kSectionDatabase, kClearAppRegistries);
    }
    // False deletes ServerName. True with an empty serverName writes nothing.
    if (change.saveAsDefaultServer) {
        if (!*change.saveAsDefaultServer)
            ini.deleteKey(kSectionDatabase, kServerName);
        else if (!change.serverName.isEmpty())
            ini.writeString(kSectionDatabase, kServerName, change.serverName);
    }
    // Adapter is touched on every save: an empty adapter deletes the saved one.
    if (!change.adapter.isEmpty())
        ini.writeString(kSectionNetwork, kAdapter, change.adapter);
    else
        ini.deleteKey(kSectionNetwork, kAdapter);
}

} // namespace orv::discovery
