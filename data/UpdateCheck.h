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

// Whether the server has a newer build of the running program registered:
// logs in to the application session's server as "NBoie", looks the
// executable's file name up in "Installables" on the index "By Program
// Name" and compares its "Build Number" with the build number of the
// running file's version ("FileVersion" of the first translation).
// No record, no version information or no "." in the file version: false.
// Database errors and a build number that is no whole number raise
// OrvError; the table is closed, the database disconnected and the session
// deactivated before any result or error leaves, once the session is active.
bool updateAvailable(db::Session& sesAppSession, db::Session& sessionInstall, db::Database& dbSoftware,
                     db::Table& tblSoftware);

// "AppInstaller.exe" in the executable's folder.
QString installerPath();
// "u" and the full path of the running program. The installer gets them as
// two arguments; on Windows the shell received them as the one parameter
// text u "<path>", which its start-up code splits into the same two.
QStringList installerArguments();

// Starts the installer with those arguments and does not wait for it.
// Returns whether it started; no message either way, since the program ends
// after a hand-off whatever happened.
bool handOffToInstaller();

} // namespace orv::data
