#pragma once

#include <QString>

namespace orv::data {

// The names the data module's database objects are found by. Queries and
// tables elsewhere (the export run, the open-orders dialog) name their
// session and database instead of holding the objects.
inline const QString kAppSessionName = QStringLiteral("RemoteSession");
inline const QString kAppDatabaseName = QStringLiteral("AppDatabase");
inline const QString kSystemDatabaseName = QStringLiteral("SystemDatabase");
// The update check's session and database.
inline const QString kInstallSessionName = QStringLiteral("AppInstall");
inline const QString kInstallDatabaseName = QStringLiteral("SoftwareInstall");

} // namespace orv::data
