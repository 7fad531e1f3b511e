/*
 * Decides where settings and logs live. When keepsFilesBesideExecutable holds, they live beside
 * the executable; otherwise they live under kDataFolderName in the XDG folders. Each path function
 * asks that question on every call. executablePath lets tests replace the program's path, which
 * moves all of them.
 */
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orv::platform {

namespace {

// $XDG_STATE_HOME, which this Qt's QStandardPaths does not know yet; a
// relative value is ignored, as the XDG base directories ask.
QString stateHome()
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (QDir::isAbsolutePath(state))
        return state;
    return QDir::homePath() + QStringLiteral("/.local/state");
}

} // namespace

TestSetting<QString>& executablePathForTests()
{
    // A function-local static, made on first use and shared by every caller.
    static TestSetting<QString> path;
    return path;
}

QString executablePath()
{
    // Any non-empty test path takes precedence over the real one.
    if (!executablePathForTests().value().isEmpty())
        return executablePathForTests().value();
    return QCoreApplication::applicationFilePath();
}

QString executableDir()
{
    return QFileInfo(executablePath()).absolutePath();
}

QString besideExecutable(const QString& fileName)
{
    return QDir(executableDir()).filePath(fileName);
}

bool keepsFilesBesideExecutable()
{
    return isOwnWritableFolder(executableDir());
}

QString userSettingsFile(const QString& fileName)
{
    if (keepsFilesBesideExecutable())
        return besideExecutable(fileName);
    // Example on Linux with default settings: setup.ini becomes
    // ~/.config/ferromont-export/setup.ini.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           kDataFolderName + QLatin1Char('/') + fileName;
}

QStringList sharedSettingsFolders()
{
    if (keepsFilesBesideExecutable())
        return {};
    // The first location is the user's own ($XDG_CONFIG_HOME); the rest are
    // $XDG_CONFIG_DIRS in order of preference.
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // The user's own folder is removed so that only the administrator's folders are searched;
    // removeAll drops every copy of it.
    folders.removeAll(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    for (QString& folder : folders)
        folder += QLatin1Char('/') + kDataFolderName;
    return folders;
}

QString sharedSettingsFile(const QString& fileName)
{
    // The first folder that holds the file wins, in $XDG_CONFIG_DIRS order; when none does, the
    // result is an empty string.
    for (const QString& folder : sharedSettingsFolders()) {
        const QString path = folder + QLatin1Char('/') + fileName;
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QString logFile(const QString& fileName)
{
    if (keepsFilesBesideExecutable())
        return besideExecutable(fileName);
    // Example with default settings: ~/.local/state/ferromont-export/ followed by the name.
    return stateHome() + QLatin1Char('/') + kDataFolderName + QLatin1Char('/') + fileName;
}

MissingFolder missingDataFolder()
{
    return keepsFilesBesideExecutable() ? MissingFolder::Fail : MissingFolder::Create;
}

} // namespace orv::platform
