#include "platform/SafeTextFileWriter.h"

#include "platform/OrvError.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::platform {

namespace {

// Lines reach the file system in parts of this size.
constexpr qsizetype kBufferSize = 64 * 1024;
// Names of our own beside the file stay well inside the file system's limit.
constexpr qsizetype kMaxBaseName = 200;

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int syncFile(int fd)
{
    while (::fsync(fd) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

// Writes all of it at `offset`; 0 or the system's error.
int writeAllAt(int fd, const char* data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return 0;
}

// Copies the first `size` bytes of one file over the start of another.
int copyContent(int from, int to, off_t size)
{
    std::vector<char> buffer(size_t(std::min<off_t>(size, 1 << 20)) + 1);
    off_t offset = 0;
    while (offset < size) {
        const ssize_t n =
            ::pread(from, buffer.data(), size_t(std::min<off_t>(off_t(buffer.size()), size - offset)), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO; // the source is shorter than it was
        if (const int error = writeAllAt(to, buffer.data(), size_t(n), offset))
            return error;
        offset += n;
    }
    return 0;
}

QByteArray hiddenName(const QByteArray& base, const char* kind)
{
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(8, '0');
    for (char& c : suffix)
        c = digits[QRandomGenerator::global()->bounded(int(sizeof digits - 1))];
    return "." + base.left(kMaxBaseName) + kind + suffix;
}

// A file for content on its way, in the folder: without a name where the
// file system allows it, so nothing is left behind even after a crash;
// else under a fresh hidden name, given in *name. The fd, or -errno.
int openTemporary(int folder, const QByteArray& base, mode_t mode, QByteArray* name)
{
#ifdef O_TMPFILE
    const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0)
        return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return -errno;
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = hiddenName(base, ".new-");
        const int fd =
            ::openat(folder, candidate.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) {
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -errno;
    }
    return -EEXIST;
}

// Gives a file without a name a hidden name in the folder.
int linkUnnamed(int fd, int folder, const QByteArray& base, const char* kind, QByteArray* name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = hiddenName(base, kind);
        if (::linkat(AT_FDCWD, self.constData(), folder, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
            *name = candidate;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

QString notRegularText()
{
    return QStringLiteral("It is not a regular file.");
}

} // namespace

SafeTextFileWriter::SafeTextFileWriter(const QString& path) : m_path(path)
{
    // The path as given, cut at its last separator; nothing is resolved.
    const QByteArray raw = QFile::encodeName(path);
    const qsizetype cut = raw.lastIndexOf('/');
    m_folderPath = cut < 0 ? QByteArray(".") : cut == 0 ? QByteArray("/") : raw.left(cut);
    m_name = raw.mid(cut + 1);
    if (m_name.isEmpty() || m_name == "." || m_name == "..")
        failCreate(EISDIR);

    int folder = ::open(m_folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_folderReadable = folder >= 0;
    if (folder < 0 && errno == EACCES) // a folder the user may enter but not list
        folder = ::open(m_folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        failCreate(errno);
    m_folder.reset(folder);

    struct stat st = {};
    if (::fstatat(m_folder.get(), m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            failCreate(errno);
        if (const int error = openReplacement())
            failCreate(error);
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        openInPlace(&st);
        return;
    }
    if (!S_ISREG(st.st_mode))
        failCreate(S_ISDIR(st.st_mode) ? EISDIR : 0, notRegularText());
    if (st.st_uid == ::geteuid() && st.st_nlink == 1) {
        // A file the user protected from writing stays protected.
        if (::faccessat(m_folder.get(), m_name.constData(), W_OK, AT_EACCESS) != 0)
            failCreate(errno);
        const int error = openReplacement();
        if (error == 0)
            return;
        // A folder the user may not write: the file itself is written.
        if (error != EACCES && error != EPERM && error != EROFS)
            failCreate(error);
    }
    openInPlace(nullptr);
}

SafeTextFileWriter::~SafeTextFileWriter()
{
    if (m_state == State::Committed) {
        try {
            restorePrevious();
        } catch (...) {
            // The run that left it unsettled reports its own failure.
        }
    }
    discardNew();
}

int SafeTextFileWriter::openReplacement()
{
    QByteArray name;
    const int fd = openTemporary(m_folder.get(), m_name, 0666, &name);
    if (fd < 0)
        return -fd;
    m_new.reset(fd);
    m_newName = name;
    m_inPlace = false;
    return 0;
}

void SafeTextFileWriter::openInPlace(const struct stat* link)
{
    if (link) {
        // The kernel's protected_symlinks rule, which a machine may not enforce.
        struct stat folder = {};
        if (::fstat(m_folder.get(), &folder) != 0)
            failCreate(errno);
        const bool shared = (folder.st_mode & S_ISVTX) || (folder.st_mode & S_IWOTH);
        if (shared && link->st_uid != ::geteuid() && link->st_uid != folder.st_uid)
            failCreate(0, QStringLiteral("It is a symbolic link that another user made in the shared folder \"%1\"; "
                                         "it could lead the export into someone else's file. Choose another file "
                                         "name, or have the link removed.")
                              .arg(QFile::decodeName(m_folderPath)));
    }
    // Opened once; a pipe or device the name might be is not waited on.
    const int fd = ::openat(m_folder.get(), m_name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES && ::faccessat(m_folder.get(), m_name.constData(), W_OK, AT_EACCESS) == 0)
            failCreate(error, QStringLiteral("The program must also read it, to keep its previous content until the "
                                             "export is recorded."));
        if (error == ENOENT && link)
            failCreate(error, QStringLiteral("It is a symbolic link to a file that does not exist."));
        failCreate(error);
    }
    m_target.reset(fd);
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        failCreate(errno);
    if (!S_ISREG(st.st_mode))
        failCreate(S_ISDIR(st.st_mode) ? EISDIR : 0, notRegularText());
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (link) {
        // The link that was checked is the one that was followed.
        struct stat again = {};
        if (::fstatat(m_folder.get(), m_name.constData(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
            again.st_dev != link->st_dev || again.st_ino != link->st_ino || again.st_uid != link->st_uid)
            failCreate(0, QStringLiteral("The link was replaced while it was opened."));
    }
    m_targetDevice = st.st_dev;
    m_targetInode = st.st_ino;
    m_inPlace = true;

    // The new content waits beside the file where the folder may be
    // written, else in the user's temporary folder.
    m_scratchFolderPath = m_folderPath;
    int scratchFolder = ::fcntl(m_folder.get(), F_DUPFD_CLOEXEC, 0);
    int error = scratchFolder < 0 ? errno : 0;
    m_scratchFolder.reset(scratchFolder);
    if (!error)
        error = openScratch(m_new);
    if (error == EACCES || error == EPERM || error == EROFS) {
        m_scratchFolderPath = QFile::encodeName(QDir::tempPath());
        scratchFolder = ::open(m_scratchFolderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        error = scratchFolder < 0 ? errno : 0;
        m_scratchFolder.reset(scratchFolder);
        if (!error)
            error = openScratch(m_new);
        if (error)
            throw OrvError(QStringLiteral("Cannot create a temporary file for \"%1\" in \"%2\": %3")
                               .arg(m_path, QFile::decodeName(m_scratchFolderPath), reasonOf(error)));
    }
    if (error)
        failCreate(error);
}

int SafeTextFileWriter::openScratch(UniqueFd& file, QByteArray* keptName)
{
    QByteArray name;
    const int fd = openTemporary(m_scratchFolder.get(), m_name, 0600, &name);
    if (fd < 0)
        return -fd;
    file.reset(fd);
    if (!name.isEmpty()) {
        // Only the descriptor is needed, unless the caller keeps the name.
        if (keptName)
            *keptName = name;
        else
            ::unlinkat(m_scratchFolder.get(), name.constData(), 0);
    }
    return 0;
}

void SafeTextFileWriter::writeLine(QStringView line)
{
    appendTextFileLine(m_buffer, line);
    if (m_buffer.size() >= kBufferSize)
        flushBuffer();
}

void SafeTextFileWriter::flushBuffer()
{
    if (m_buffer.isEmpty())
        return;
    if (const int error = writeAllAt(m_new.get(), m_buffer.constData(), size_t(m_buffer.size()), off_t(m_size)))
        failWrite(error);
    m_size += m_buffer.size();
    m_buffer.resize(0);
}

void SafeTextFileWriter::commit()
{
    if (m_state != State::Writing)
        throw OrvError(QStringLiteral("Cannot write file \"%1\": it is not open for writing.").arg(m_path));
    flushBuffer();
    if (const int error = syncFile(m_new.get()))
        failWrite(error);
    if (m_inPlace)
        commitInPlace();
    else
        commitReplacement();
    m_state = State::Committed;
}

void SafeTextFileWriter::commitReplacement()
{
    struct stat old = {};
    if (::fstatat(m_folder.get(), m_name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        m_hadPrevious = true;
        if (S_ISREG(old.st_mode)) {
            // The new file keeps the permissions and group the user gave the old one.
            ::fchmod(m_new.get(), old.st_mode & 07777);
            if (old.st_gid != ::getegid() && ::fchown(m_new.get(), uid_t(-1), old.st_gid) != 0) {
                // A group the user is not in cannot be given: the file keeps the user's own.
            }
        }
    } else if (errno != ENOENT) {
        failWrite(errno);
    }

    if (m_newName.isEmpty())
        if (const int error = linkUnnamed(m_new.get(), m_folder.get(), m_name, ".new-", &m_newName))
            failWrite(error);

    if (m_hadPrevious) {
        // The previous file stays reachable under a second name until the
        // export is recorded.
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            m_previousName = hiddenName(m_name, ".previous-");
            error = ::linkat(m_folder.get(), m_name.constData(), m_folder.get(), m_previousName.constData(), 0) == 0
                        ? 0
                        : errno;
        }
        if (error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS) {
            // A file system without hard links: the previous file moves aside.
            struct stat taken = {};
            if (::fstatat(m_folder.get(), m_previousName.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0 ||
                errno != ENOENT)
                error = EEXIST;
            else if (::renameat(m_folder.get(), m_name.constData(), m_folder.get(), m_previousName.constData()) != 0)
                error = errno;
            else {
                error = 0;
                m_previousRenamed = true;
            }
        }
        if (error) {
            m_previousName.clear();
            failWrite(error);
        }
    }

    if (::renameat(m_folder.get(), m_newName.constData(), m_folder.get(), m_name.constData()) != 0) {
        const int error = errno;
        // Nothing took the file's place: the previous file stays as it is.
        if (m_previousRenamed)
            ::renameat(m_folder.get(), m_previousName.constData(), m_folder.get(), m_name.constData());
        else if (!m_previousName.isEmpty())
            ::unlinkat(m_folder.get(), m_previousName.constData(), 0);
        m_previousName.clear();
        failWrite(error);
    }
    m_newName.clear(); // the new file has the file's name now

    if (const int error = syncFolder())
        failWrite(error, putBackText(putBackReplacement()));
}

void SafeTextFileWriter::commitInPlace()
{
    // The name must still lead to the file opened at the start.
    struct stat named = {};
    if (::fstatat(m_folder.get(), m_name.constData(), &named, 0) != 0)
        failWrite(errno);
    if (named.st_dev != m_targetDevice || named.st_ino != m_targetInode)
        failWrite(0, QStringLiteral("It was replaced by another file while the export ran; neither was written."));
    struct stat st = {};
    if (::fstat(m_target.get(), &st) != 0)
        failWrite(errno);
    m_previousSize = st.st_size;
    m_hadPrevious = true;

    // Its content is kept aside first, so every later failure can put it back.
    const QString aside = QStringLiteral("Its previous content could not be kept aside in \"%1\".")
                              .arg(QFile::decodeName(m_scratchFolderPath));
    if (const int error = openScratch(m_previous, &m_previousScratchName))
        failWrite(error, aside);
    int error = copyContent(m_target.get(), m_previous.get(), m_previousSize);
    if (!error)
        error = syncFile(m_previous.get());
    if (error)
        failWrite(error, aside);

    // Room for the new content before anything of the old is overwritten;
    // the size the food-cost software sees stays as it is meanwhile.
    if (m_size > m_previousSize && ::fallocate(m_target.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(m_size)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        failWrite(errno);

    error = copyContent(m_new.get(), m_target.get(), off_t(m_size));
    if (!error && ::ftruncate(m_target.get(), off_t(m_size)) != 0)
        error = errno;
    if (!error)
        error = syncFile(m_target.get());
    if (error)
        failWrite(error, putBackText(putBackInPlace()));
}

int SafeTextFileWriter::putBackReplacement()
{
    if (m_hadPrevious) {
        if (::renameat(m_folder.get(), m_previousName.constData(), m_folder.get(), m_name.constData()) != 0)
            return errno;
        m_previousName.clear();
    } else {
        // Only the file this export made goes.
        struct stat named = {};
        struct stat made = {};
        if (::fstatat(m_folder.get(), m_name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            ::fstat(m_new.get(), &made) == 0 && named.st_dev == made.st_dev && named.st_ino == made.st_ino &&
            ::unlinkat(m_folder.get(), m_name.constData(), 0) != 0)
            return errno;
    }
    return syncFolder();
}

int SafeTextFileWriter::putBackInPlace()
{
    int error = copyContent(m_previous.get(), m_target.get(), m_previousSize);
    if (!error && ::ftruncate(m_target.get(), m_previousSize) != 0)
        error = errno;
    if (!error)
        error = syncFile(m_target.get());
    if (!error)
        dropPreviousCopy();
    return error;
}

void SafeTextFileWriter::dropPreviousCopy()
{
    m_previous.reset();
    if (!m_previousScratchName.isEmpty())
        ::unlinkat(m_scratchFolder.get(), m_previousScratchName.constData(), 0);
    m_previousScratchName.clear();
}

QString SafeTextFileWriter::putBackText(int error)
{
    if (error == 0)
        return m_hadPrevious ? QStringLiteral("Its previous content was put back.")
                             : QStringLiteral("The new file was removed again.");
    if (!m_hadPrevious)
        return QStringLiteral("The new, incomplete file could not be removed again: %1.").arg(reasonOf(error));
    const QString kept = keepPreviousVisible();
    return kept.isEmpty()
               ? QStringLiteral("Its previous content could not be put back (%1) and is lost.").arg(reasonOf(error))
               : QStringLiteral("Its previous content could not be put back (%1); it is kept in \"%2\".")
                     .arg(reasonOf(error), kept);
}

QString SafeTextFileWriter::keepPreviousVisible()
{
    const auto in = [](const QByteArray& folder, const QByteArray& name) {
        return QFile::decodeName(folder == "/" ? "/" + name : folder + "/" + name);
    };
    if (!m_inPlace)
        return m_previousName.isEmpty() ? QString() : in(m_folderPath, m_previousName);
    if (!m_previousScratchName.isEmpty()) {
        const QString kept = in(m_scratchFolderPath, m_previousScratchName);
        m_previousScratchName.clear(); // left for the user
        return kept;
    }
    QByteArray name;
    if (!m_previous.valid() || linkUnnamed(m_previous.get(), m_scratchFolder.get(), m_name, ".previous-", &name) != 0)
        return QString();
    return in(m_scratchFolderPath, name);
}

int SafeTextFileWriter::syncFolder()
{
    int error = 0;
    if (m_folderReadable)
        error = syncFile(m_folder.get());
    else if (::syncfs(m_new.get()) != 0) // a folder that cannot be opened for reading: its whole file system
        error = errno;
    // Some file systems have nothing to sync for a folder.
    return error == EINVAL ? 0 : error;
}

void SafeTextFileWriter::dropPrevious()
{
    if (m_state != State::Committed)
        return;
    m_state = State::Settled;
    if (m_inPlace) {
        dropPreviousCopy();
        return;
    }
    if (m_previousName.isEmpty())
        return;
    if (::unlinkat(m_folder.get(), m_previousName.constData(), 0) != 0) {
        const int error = errno;
        const QString kept = keepPreviousVisible();
        m_previousName.clear();
        throw OrvError(QStringLiteral("The previous content of \"%1\" could not be removed: %2. It is kept in \"%3\".")
                           .arg(m_path, reasonOf(error), kept));
    }
    m_previousName.clear();
    // A crash before this only leaves the copy behind; nothing to report.
    syncFolder();
}

void SafeTextFileWriter::restorePrevious()
{
    if (m_state != State::Committed)
        return;
    m_state = State::Settled;
    const int error = m_inPlace ? putBackInPlace() : putBackReplacement();
    if (error)
        throw OrvError(QStringLiteral("\"%1\" could not be put back as it was. %2").arg(m_path, putBackText(error)));
}

void SafeTextFileWriter::discardNew()
{
    if (!m_newName.isEmpty())
        ::unlinkat(m_folder.get(), m_newName.constData(), 0);
    m_newName.clear();
    m_new.reset();
}

void SafeTextFileWriter::failCreate(int error, const QString& detail)
{
    discardNew();
    m_state = State::Failed;
    QString text = error ? reasonOf(error) : QString();
    if (!detail.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(". ")) + detail;
    throw OrvError(QStringLiteral("Cannot create file \"%1\". %2").arg(m_path, text));
}

void SafeTextFileWriter::failWrite(int error, const QString& afterwards)
{
    discardNew();
    if (m_state == State::Writing)
        dropPreviousCopy();
    m_state = State::Failed;
    QString text = error ? reasonOf(error) : QString();
    if (!afterwards.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(". ")) + afterwards;
    throw OrvError(QStringLiteral("Cannot write file \"%1\". %2").arg(m_path, text));
}

} // namespace orv::platform
