#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace orv::platform {

namespace {
QString& overridePath()
{
    static QString path;
    return path;
}
} // namespace

QString executablePath()
{
    if (!overridePath().isEmpty())
        return overridePath();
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

void setExecutablePathOverride(const QString& path)
{
    overridePath() = path;
}

} // namespace orv::platform
