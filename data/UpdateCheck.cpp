#include "data/UpdateCheck.h"

#include "data/ObjectNames.h"
#include "discovery/ServerAccess.h"
#include "platform/AppPaths.h"
#include "platform/OrvError.h"
#include "platform/ProcessLauncher.h"
#include "platform/VersionResource.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"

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

bool registeredBuildIsNewer(db::Table& tblSoftware, const QString& exeFileName)
{
    tblSoftware.open();
    tblSoftware.setIndexName(QStringLiteral("By Program Name"));
    if (!tblSoftware.findKey({exeFileName}))
        return false;

    const auto running = platform::VersionResource::ofExecutable();
    if (!running.hasVersionInfo())
        return false;
    const auto runningBuild = buildNumberOf(running.fileVersion());
    if (!runningBuild)
        return false;
    const int registeredBuild = tblSoftware.fieldByName(QStringLiteral("Build Number")).asInteger();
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
                     db::Table& tblSoftware)
{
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

    const QString exeFileName = QFileInfo(platform::executablePath()).fileName();
    bool result = false;
    try {
        result = registeredBuildIsNewer(tblSoftware, exeFileName);
    } catch (...) {
        closeInstallComponentsQuietly(sessionInstall, dbSoftware, tblSoftware);
        throw;
    }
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

bool handOffToInstaller()
{
    return platform::ProcessLauncher::startDetached(installerPath(), installerArguments());
}

} // namespace orv::data
