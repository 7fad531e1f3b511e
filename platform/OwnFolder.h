#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orv::platform {

// Files the program keeps for a user (settings, the trace) and programs it
// starts for them (the installer), guarded against what another user of the
// same computer could put in their way: a link that sends a write into the
// victim's own files, or a program that runs with the victim's rights.

// Whether the folder belongs to the running (effective) user and the user
// may write it now (a folder mounted read-only may not be written).
bool isOwnWritableFolder(const QString& folder);

// Whether nobody but root and the running user can change what the path
// names: the file itself and every folder above it belong to root or the
// user, and none of them may be written by others, except a folder with the
// sticky bit (/tmp), where others cannot rename or remove what is not
// theirs. A symbolic link anywhere fails it. false with the reason in *why.
bool onlyRootOrUserCanWrite(const QString& path, QString* why);

enum class MissingFolder {
    Fail,  // a missing folder is a failed write
    Create // made with its missing parents, mode 0700 (readable by the user alone)
};

enum class WriteOutcome {
    Written,
    Failed,       // the system refused: a read-only file or folder, a full disk, no such folder
    NotOwnFolder, // the folder belongs to another user
};

// Replaces the file's content with `bytes`, in a folder of the user's own
// only: a new file is made beside it and renamed over it (renameat), so a
// symbolic link in the file's place is replaced, never followed, and
// readers see the old content or the new one, never a part. An existing
// file keeps its permissions; one the user may not write is not replaced.
WriteOutcome replaceFileInOwnFolder(const QString& path, const QByteArray& bytes, MissingFolder missingFolder);

// The content of a file the program reads its settings from. A symbolic
// link is followed only in a folder that nobody but root or the running
// user may write; elsewhere anyone could have planted it, and it reads as
// missing. Anything but a regular file reads as missing too (nullopt), as
// does a file that cannot be read.
std::optional<QByteArray> readSettingsBytes(const QString& path);

} // namespace orv::platform
