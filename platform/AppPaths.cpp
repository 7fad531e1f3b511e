#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace orv::platform {

TestSetting<QString>& executablePathForTests()
{
    static TestSetting<QString> path;
    return path;
}

QString executablePath()
{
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

} // namespace orv::platform
