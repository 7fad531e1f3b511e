/*
 * Protects the files the program keeps for a user by checking ownership and permission bits with
 * POSIX calls. An existing file is replaced atomically: a hidden, randomly named file is written
 * beside it and renamed over it, all through one open folder descriptor. Settings are read
 * following a symbolic link only in a folder nobody but root or the user may write. Descriptor,
 * writeAll, readAll and makeFolders support these; every call examines the file system afresh and
 * no state is shared.
 */
#include "platform/OwnFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::platform {

namespace {

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

bool rootOrUser(uid_t owner)
{
    // Root counts alongside the user because root can change any file whatever its owner.
    return owner == 0 || owner == ::geteuid();
}

bool othersMayWrite(mode_t mode)
{
    // Only the group and others write bits matter; the owner's own write bit is not considered.
    return (mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Closes a descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Gives up the descriptor so the destructor will not close it, letting the caller close it
    // itself and check the result.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The folder and its missing parents, each made readable by the user alone,
// as the XDG base directories ask of the folders a program creates there.
void makeFolders(const QString& folder)
{
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    // Starting at 1 skips the leading slash, so "/home/u/orv" makes "/home", then "/home/u", then
    // "/home/u/orv". mkdir results are ignored: an existing folder is fine, and a real failure
    // shows when the folder is opened.
    qsizetype from = 1;
    while (from <= absolute.size()) {
        qsizetype slash = absolute.indexOf(QLatin1Char('/'), from);
        if (slash < 0)
            slash = absolute.size();
        ::mkdir(nativePath(absolute.left(slash)).constData(), 0700);
        from = slash + 1;
    }
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    // A short write continues where it stopped; a zero-byte write counts as failure so the loop
    // cannot spin.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

std::optional<QByteArray> readAll(int fd)
{
    QByteArray bytes;
    char buffer[16384];
    // Reads to end of file, retrying an interrupted read; any other error discards everything read
    // so far.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

// Nobody but root or the user may add, remove or rename entries: a link
// found there was put there by one of them.
bool onlyRootOrUserWritesFolder(const QString& folder)
{
    struct stat st;
    return ::stat(nativePath(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && rootOrUser(st.st_uid) &&
           !othersMayWrite(st.st_mode);
}

} // namespace

bool isOwnWritableFolder(const QString& folder)
{
    const QByteArray name = nativePath(folder);
    struct stat st;
    // faccessat with AT_EACCESS checks the effective IDs and also catches a read-only mount, which
    // the owner check alone would miss.
    return ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0;
}

bool onlyRootOrUserCanWrite(const QString& path, QString* why)
{
    const QFileInfo info(path);
    char real[PATH_MAX];
    // realpath resolves links in the folder part so the walk below sees real folders; the file
    // name itself is only lstat'ed, so a link there is caught.
    if (!::realpath(nativePath(info.absolutePath()).constData(), real)) {
        *why = QStringLiteral("its folder %1 cannot be found").arg(info.absolutePath());
        return false;
    }
    QString folder = QFile::decodeName(real);
    struct stat st;
    if (::lstat(nativePath(folder + QLatin1Char('/') + info.fileName()).constData(), &st) != 0) {
        *why = QStringLiteral("it cannot be found");
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        *why = QStringLiteral("it is a symbolic link");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = QStringLiteral("it is not a file");
        return false;
    }
    if (!rootOrUser(st.st_uid)) {
        *why = QStringLiteral("it belongs to another user");
        return false;
    }
    if (othersMayWrite(st.st_mode)) {
        *why = QStringLiteral("other users may change it");
        return false;
    }
    // The folders up to the root: resolved above, so none is a link.
    for (;;) {
        if (::stat(nativePath(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            *why = QStringLiteral("its folder %1 cannot be examined").arg(folder);
            return false;
        }
        if (!rootOrUser(st.st_uid)) {
            *why = QStringLiteral("the folder %1 belongs to another user").arg(folder);
            return false;
        }
        // The sticky bit exempts a shared folder, e.g. /tmp with mode 1777 passes.
        if (othersMayWrite(st.st_mode) && !(st.st_mode & S_ISVTX)) {
            *why = QStringLiteral("other users may write the folder %1").arg(folder);
            return false;
        }
        if (folder == QLatin1String("/"))
            return true;
        // Moves up one level: "/home/u" becomes "/home", then "/"; the loop ends after "/" itself
        // is checked.
        folder = QFileInfo(folder).absolutePath();
    }
}

WriteOutcome replaceFileInOwnFolder(const QString& path, const QByteArray& bytes, MissingFolder missingFolder)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QByteArray name = nativePath(info.fileName());
    if (missingFolder == MissingFolder::Create)
        makeFolders(folder);

    // Every later call is relative to this descriptor, so a folder swapped after this point cannot
    // redirect the write.
    const Descriptor dir(::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (dir.get() < 0 || ::fstat(dir.get(), &st) != 0)
        return WriteOutcome::Failed;
    if (st.st_uid != ::geteuid())
        return WriteOutcome::NotOwnFolder;

    struct stat old;
    // Not following links means a link or missing name leaves replacesFile false, so the rename
    // replaces the link and copies no old permissions.
    const bool replacesFile =
        ::fstatat(dir.get(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    // A file the user may not write stays as it is, although the folder
    // would let the rename through.
    if (replacesFile && ::faccessat(dir.get(), name.constData(), W_OK, AT_EACCESS) != 0)
        return WriteOutcome::Failed;

    QByteArray scratchName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // A hidden name like ".settings.ini.0000abcd", with the random 32-bit number in hex padded
        // to 8 digits; O_EXCL with O_NOFOLLOW never opens an existing file or link, and only
        // EEXIST retries, up to 100 times.
        scratchName =
            '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
        fd = ::openat(dir.get(), scratchName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return WriteOutcome::Failed;
    }
    Descriptor scratch(fd);
    if (scratch.get() < 0)
        return WriteOutcome::Failed;
    // Order matters: write everything, take over the old permission bits, fsync so the content is
    // on disk before the rename, and check the close. The rename comes last, so any earlier
    // failure leaves the original untouched.
    const bool written = writeAll(scratch.get(), bytes) &&
                         (!replacesFile || ::fchmod(scratch.get(), old.st_mode & 07777) == 0) &&
                         ::fsync(scratch.get()) == 0 && ::close(scratch.release()) == 0 &&
                         ::renameat(dir.get(), scratchName.constData(), dir.get(), name.constData()) == 0;
    if (!written) {
        ::unlinkat(dir.get(), scratchName.constData(), 0);
        return WriteOutcome::Failed;
    }
    return WriteOutcome::Written;
}

std::optional<QByteArray> readSettingsBytes(const QString& path)
{
    const QByteArray name = nativePath(path);
    // O_NOFOLLOW makes a link fail with ELOOP; O_NONBLOCK keeps a FIFO under the name from
    // blocking the open, and the fstat check then rejects it.
    int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP && onlyRootOrUserWritesFolder(QFileInfo(path).absolutePath()))
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const Descriptor file(fd);
    struct stat st;
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return readAll(file.get());
}

} // namespace orv::platform
