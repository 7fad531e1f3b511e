#include "platform/FolderGroup.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace orv::platform {

void shareWithFolderGroup(const QString& path)
{
    const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat folderStat
    {
    };
    struct stat fileStat
    {
    };
    if (::stat(folder.constData(), &folderStat) != 0 || !(folderStat.st_mode & S_ISGID))
        return;
    if (::lstat(file.constData(), &fileStat) != 0 || !S_ISREG(fileStat.st_mode) || fileStat.st_uid != ::geteuid())
        return;
    const mode_t shared = S_IRGRP | S_IWGRP;
    if ((fileStat.st_mode & shared) == shared)
        return;
    // The content is already written; a refusal here (a file system without
    // modes) leaves the file as it is rather than fail the write.
    ::chmod(file.constData(), (fileStat.st_mode & 07777) | shared);
}

} // namespace orv::platform
