#pragma once

#include "platform/OwnFolder.h"
#include "platform/TestSetting.h"

#include <QString>
#include <QStringList>

namespace orv::platform {

// The running program's file and folder. The installer and the version
// block live beside the executable; tests point this at a folder (or a
// binary) of their own.
QString executablePath();
QString executableDir();
QString besideExecutable(const QString& fileName);

// For tests: the path executablePath() gives (empty: the real executable).
TestSetting<QString>& executablePathForTests();

// Where the settings files (ORVDS.ini, setup.ini) and the trace
// (SDTraceLog.txt) live. A program in a folder that the running user owns
// and may write (a copy of their own, build/bin, the tests) keeps them
// beside itself, as it always did. An installation, in a folder only root
// writes, keeps them apart for each user, in the XDG base directories under
// kDataFolderName: the user's own settings in $XDG_CONFIG_HOME (by default
// ~/.config), the administrator's in the first folder of $XDG_CONFIG_DIRS
// that has them (by default /etc/xdg), the trace in $XDG_STATE_HOME (by
// default ~/.local/state).
inline const QString kDataFolderName = QStringLiteral("ferromont-export");

bool keepsFilesBesideExecutable();

// A settings file of the user's own: the one read in preference and the one
// written.
QString userSettingsFile(const QString& fileName);
// The administrator's copy, read while the user has none and copied into
// the user's file by its first write. Empty beside the executable, and when
// no folder of $XDG_CONFIG_DIRS holds the file.
QString sharedSettingsFile(const QString& fileName);
// The folders searched for the administrator's copies, in order: each
// folder of $XDG_CONFIG_DIRS with kDataFolderName; none beside the
// executable.
QStringList sharedSettingsFolders();
// A log the program writes (the discovery trace).
QString logFile(const QString& fileName);
// What a write does where those files' folder is missing: the XDG folders
// are made, a folder beside the executable always exists.
MissingFolder missingDataFolder();

} // namespace orv::platform
