#pragma once

#include <QString>

namespace orv::platform {

// A folder with the set-group-ID bit is shared by its group: the package's
// program folder is one, so every back-office user in the group reads and
// rewrites the same settings files. A file the program has just written
// there gets read and write for the group, whatever the user's umask, so
// the next user of the group can rewrite it. In any other folder, and for a
// file another user owns, nothing changes.
void shareWithFolderGroup(const QString& path);

} // namespace orv::platform
