/*
 * Decides whether the server has a newer build of the running program registered and, if so, hands
 * off to an installer beside the executable. setUpInstallComponents gives the install session,
 * database and table their fixed settings. updateAvailable copies the application session's
 * address and port, logs in, and lets registeredBuildIsNewer open the table and compare build
 * numbers. Once the session is active, the three components are closed before any result or error
 * leaves. handOffToInstaller checks the installer before starting it, and
 * updateWithoutInstallerText builds the message for when no installer took over.
 */
#include "data/UpdateCheck.h"

#include "data/ObjectNames.h"
#include "discovery/ServerAccess.h"
#include "platform/AppPaths.h"
#include "platform/OrvError.h"
#include "platform/OwnFolder.h"
#include "platform/ProcessLauncher.h"
#include "platform/VersionResource.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFileInfo>

namespace orv::data {

namespace {

// Close, disconnect and deactivate, in that order.
void closeInstallComponents(db::Session& sessionInstall, db::Database& dbSoftware, db::Table& tblSoftware)
{
    tblSoftware.close();
    dbSoftware.disconnect();
    sessionInstall.setActive(false);
}

// The same while another error is on its way out: that error is the one to
// report, so a failure here must not replace it, and each step still runs.
void closeInstallComponentsQuietly(db::Session& sessionInstall, db::Database& dbSoftware, db::Table& tblSoftware)
{
    // Each step has its own try, so a failure closing the table still lets the database disconnect
    // and the session deactivate.
    try {
        tblSoftware.close();
    } catch (...) {
    }
    try {
        dbSoftware.disconnect();
    } catch (...) {
    }
    try {
        sessionInstall.setActive(false);
    } catch (...) {
    }
}

bool registeredBuildIsNewer(db::Table& tblSoftware, const QString& exeFileName, UpdateCheckBuilds* builds)
{
    // The table is opened before its index is chosen, and findKey then looks the program's file
    // name up on that index.
    tblSoftware.open();
    tblSoftware.setIndexName(QStringLiteral("By Program Name"));
    if (!tblSoftware.findKey({exeFileName}))
        return false;

    // Each early false below leaves builds untouched, so the caller keeps whatever it held before.
    const auto running = platform::VersionResource::ofExecutable();
    if (!running.hasVersionInfo())
        return false;
    // buildNumberOf may throw here; updateAvailable catches that, closes the components quietly
    // and rethrows.
    const auto runningBuild = buildNumberOf(running.fileVersion());
    if (!runningBuild)
        return false;
    const int registeredBuild = tblSoftware.fieldByName(QStringLiteral("Build Number")).asInteger();
    if (builds)
        *builds = UpdateCheckBuilds{*runningBuild, registeredBuild};
    // Only a strictly newer registered build counts: running 17 against registered 17 gives false,
    // and against 18 gives true.
    return *runningBuild < registeredBuild;
}

} // namespace

std::optional<int> buildNumberOf(const QString& fileVersion)
{
    const qsizetype lastDot = fileVersion.lastIndexOf(QLatin1Char('.'));
    if (lastDot < 0)
        return std::nullopt;
    const QString text = fileVersion.mid(lastDot + 1);
    bool ok = false;
    // Base 10 only, so "0x1" fails; the empty text after a trailing dot also fails, and both
    // raise.
    const int build = text.toInt(&ok, 10);
    if (!ok)
        throw OrvError(QStringLiteral("The update check cannot read the build number of this program: its file "
                                      "version \"%1\" does not end in a whole number ('%2' after the last \".\").")
                           .arg(fileVersion, text));
    return build;
}

void setUpInstallComponents(db::Session& sessionInstall, db::Database& dbSoftware, db::Table& tblSoftware)
{
    sessionInstall.setSessionName(kInstallSessionName);
    sessionInstall.setSessionType(db::SessionType::Remote);
    sessionInstall.setKeepConnections(false);
    sessionInstall.setRemotePing(false);
    sessionInstall.setRemoteTimeout(300);
    sessionInstall.setRemoteCompression(0);

    dbSoftware.setDatabaseName(kInstallDatabaseName);
    dbSoftware.setRemoteDatabase(QStringLiteral("Install"));
    dbSoftware.setSessionName(kInstallSessionName);
    dbSoftware.setKeepConnection(false);

    tblSoftware.setTableName(QStringLiteral("Installables"));
    tblSoftware.setDatabaseName(kInstallDatabaseName);
    tblSoftware.setSessionName(kInstallSessionName);
}

bool updateAvailable(db::Session& sesAppSession, db::Session& sessionInstall, db::Database& dbSoftware,
                     db::Table& tblSoftware, UpdateCheckBuilds* builds)
{
    // Address and port follow the application session, so the check reaches whichever server was
    // selected at connect time, while the login is the registry account rather than the
    // application user.
    sessionInstall.setRemoteAddress(sesAppSession.remoteAddress());
    sessionInstall.setRemoteEncryption(false);
    sessionInstall.setRemoteEncryptionPassword(discovery::kEncryptionPassword);
    sessionInstall.setRemoteUser(discovery::kRegistryUser);
    sessionInstall.setRemotePassword(discovery::kServerPassword);
    sessionInstall.setSessionType(db::SessionType::Remote);
    sessionInstall.setRemotePort(sesAppSession.remotePort());
    sessionInstall.setSessionName(kInstallSessionName);

    // A failed login leaves nothing open.
    sessionInstall.setActive(true);

    // Only the file name is the key, so the program matches the same record from any folder.
    const QString exeFileName = QFileInfo(platform::executablePath()).fileName();
    bool result = false;
    // Any exception from the lookup closes the components quietly and rethrows the original, so
    // the caller sees the database or version error rather than a failure while closing.
    try {
        result = registeredBuildIsNewer(tblSoftware, exeFileName, builds);
    } catch (...) {
        closeInstallComponentsQuietly(sessionInstall, dbSoftware, tblSoftware);
        throw;
    }
    // On the normal path, closing errors are not swallowed: a failure here propagates even though
    // result was already computed.
    closeInstallComponents(sessionInstall, dbSoftware, tblSoftware);
    return result;
}

QString installerPath()
{
    return platform::besideExecutable(QStringLiteral("AppInstaller.exe"));
}

QStringList installerArguments()
{
    return {QStringLiteral("u"), QFileInfo(platform::executablePath()).absoluteFilePath()};
}

HandOff handOffToInstaller()
{
    const QString installer = installerPath();
    // A dangling symlink fails exists() but is still an entry at that path, so it goes on to the
    // ownership check instead of counting as no installer.
    if (!QFileInfo(installer).isSymLink() && !QFileInfo::exists(installer))
        return {HandOff::Result::NoInstaller, {}};
    QString why;
    // why receives the reason that updateWithoutInstallerText shows to the user.
    if (!platform::onlyRootOrUserCanWrite(installer, &why))
        return {HandOff::Result::Refused, why};
    // Started by the path that was checked, links in its folders resolved.
    const QFileInfo info(installer);
    // Only the folder is canonicalised; the file name is joined back unchanged, so a link named
    // AppInstaller.exe is started as that same entry the ownership check looked at.
    const QString checked = QDir(QFileInfo(info.absolutePath()).canonicalFilePath()).filePath(info.fileName());
    // startDetached does not wait for the installer; false means only that the process could not
    // be launched.
    if (!platform::ProcessLauncher::startDetached(checked, installerArguments()))
        return {HandOff::Result::StartFailed, {}};
    return {HandOff::Result::Started, {}};
}

QString updateWithoutInstallerText(const UpdateCheckBuilds& builds, const HandOff& handOff)
{
    // The first arg fills %1 with the registered build and the second fills %2 with the running
    // one: registered 18 and running 17 read "Build 18 … this is build 17".
    QString text = QStringLiteral("Build %1 of this program is registered on the server; this is build %2.\n\n"
                                  "The administrator updates it with the package manager. The program ends now.")
                       .arg(builds.registered)
                       .arg(builds.running);
    const QString installer = QDir::toNativeSeparators(installerPath());
    // NoInstaller and Started add nothing further; the text is only shown when the result is not
    // Started.
    if (handOff.result == HandOff::Result::Refused)
        text += QStringLiteral("\n\n%1 was not started: %2.").arg(installer, handOff.reason);
    else if (handOff.result == HandOff::Result::StartFailed)
        text += QStringLiteral("\n\n%1 could not be started.").arg(installer);
    return text;
}

} // namespace orv::data
