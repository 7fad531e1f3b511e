#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orv::db {
class Database;
class Session;
class Table;
} // namespace orv::db

namespace orv::data {

// The build number in a file version: the text after its last ".", read as
// a whole number ("2.5.0.17" gives 17, "2.5" gives 5). std::nullopt when the
// version has no "."; raises OrvError when the text after the last "." is no
// whole number, e.g. the empty text after a trailing ".".
std::optional<int> buildNumberOf(const QString& fileVersion);

// Gives the install session, its database and its table the settings they
// have on the data module: session "AppInstall" (remote, keep connections
// off, ping off, time-out 300, no compression), database "SoftwareInstall"
// on the server's "Install", table "Installables". The address, port and
// login are set by updateAvailable.
void setUpInstallComponents(db::Session& sessionInstall, db::Database& dbSoftware, db::Table& tblSoftware);

// The two build numbers the update check compared.
struct UpdateCheckBuilds
{
    int running = 0;
    int registered = 0;
};

// Whether the server has a newer build of the running program registered:
// logs in to the application session's server as "NBoie", looks the
// executable's file name up in "Installables" on the index "By Program
// Name" and compares its "Build Number" with the build number of the
// running file's version ("FileVersion" of the first translation).
// No record, no version information or no "." in the file version: false.
// Database errors and a build number that is no whole number raise
// OrvError; the table is closed, the database disconnected and the session
// deactivated before any result or error leaves, once the session is active.
// `builds`, when given, receives the two build numbers once they are compared.
bool updateAvailable(db::Session& sesAppSession, db::Session& sessionInstall, db::Database& dbSoftware,
                     db::Table& tblSoftware, UpdateCheckBuilds* builds = nullptr);

// "AppInstaller.exe" in the executable's folder.
QString installerPath();
// "u" and the full path of the running program. The installer gets them as
// two arguments; on Windows the shell received them as the one parameter
// text u "<path>", which its start-up code splits into the same two.
QStringList installerArguments();

// What became of a hand-off.
struct HandOff
{
    enum class Result {
        Started,
        NoInstaller, // none beside the program: an installation the package manager updates
        Refused,     // one is there, but others than root and the user could have put or changed it
        StartFailed,
    };
    Result result = Result::NoInstaller;
    QString reason; // why it was refused
};

// Starts the installer with those arguments and does not wait for it, but
// only one that nobody but root and the running user can have put there or
// changed (platform/OwnFolder.h): anyone else's program would run with the
// user's rights.
HandOff handOffToInstaller();

// What the window says when no installer took over: the registered build,
// the running one, that the administrator updates the program with the
// package manager, and why an installer that is there did not start.
QString updateWithoutInstallerText(const UpdateCheckBuilds& builds, const HandOff& handOff);

} // namespace orv::data
