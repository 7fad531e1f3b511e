#include "platform/TextFile.h"

#include "platform/OrvError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::platform {

namespace {
// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char encodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] != 0 && kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    // The five undefined bytes are read as the control characters of the same
    // value, so they go back as those bytes: a round trip loses nothing.
    if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] == 0)
        return static_cast<char>(c);
    return '?';
}
} // namespace

QByteArray toWindows1252(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character outside the code page, one "?"
        out.append(encodeChar(c.unicode()));
    }
    return out;
}

QString fromWindows1252(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        if (u >= 0x80 && u < 0xA0)
            out.append(kHigh[u - 0x80] ? QChar(kHigh[u - 0x80]) : QChar(u));
        else
            out.append(QChar(u));
    }
    return out;
}

QByteArray textFileBytes(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines)
        appendTextFileLine(out, line);
    return out;
}

void appendTextFileLine(QByteArray& out, QStringView line)
{
    out.append(toWindows1252(line));
    out.append("\r\n");
}

void writeTextFile(const QString& path, const QStringList& lines, MissingFolder missingFolder)
{
    switch (replaceFileInOwnFolder(path, textFileBytes(lines), missingFolder)) {
    case WriteOutcome::Written:
        return;
    case WriteOutcome::NotOwnFolder:
        throw OrvError(QStringLiteral("Cannot create file \"%1\". The folder belongs to another user.").arg(path));
    case WriteOutcome::Failed:
        break;
    }
    throw OrvError(QStringLiteral("Cannot create file \"%1\".").arg(path));
}

namespace {

// The file a path names, symbolic links followed (also to a file that does
// not exist yet), so the link itself stays a link.
QString followLinks(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 64 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

// Whether renaming a new file onto the target leaves it as the user knows
// it: true for a new file, or a regular file of the user's own without
// further hard links. A file of another owner would change hands (and in a
// shared folder with the sticky bit the rename is refused); other links
// would keep the old content.
bool renameKeepsTheFile(const QString& target)
{
    const QByteArray name = QFile::encodeName(target);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
}

// A file for the content on its way, in the given folder: unnamed where the
// file system allows it, so nothing is left behind even after a crash.
std::unique_ptr<QFile> openScratchFile(const QString& folder, QString* error)
{
#ifdef O_TMPFILE
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        auto file = std::make_unique<QFile>();
        if (file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle))
            return file;
        ::close(fd);
        *error = file->errorString();
        return nullptr;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
#endif
    auto file = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral(".export-XXXXXX")));
    if (file->open())
        return file;
    *error = file->errorString();
    return nullptr;
}

} // namespace

SafeTextFileWriter::SafeTextFileWriter(const QString& path) : m_path(path), m_target(followLinks(path))
{
    QString reason;
    if (renameKeepsTheFile(m_target)) {
        m_replacement = std::make_unique<QSaveFile>(m_target);
        // Never write into the target itself: a failure must leave its old content.
        m_replacement->setDirectWriteFallback(false);
        if (m_replacement->open(QIODevice::WriteOnly)) {
            m_out = m_replacement.get();
            return;
        }
        reason = m_replacement->errorString();
        m_replacement.reset();
    }

    // The content goes over the existing file at the end: it must be there
    // and writable now, checked without changing it.
    QFile existing(m_target);
    if (!existing.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly))
        throw OrvError(QStringLiteral("Cannot create file \"%1\". %2")
                           .arg(path, existing.exists() || reason.isEmpty() ? existing.errorString() : reason));
    existing.close();

    QString folderError;
    m_scratch = openScratchFile(QFileInfo(m_target).absolutePath(), &folderError);
    if (!m_scratch) {
        QString tempError;
        m_scratch = openScratchFile(QDir::tempPath(), &tempError);
        if (!m_scratch)
            throw OrvError(QStringLiteral("Cannot create a temporary file for \"%1\" in \"%2\": %3")
                               .arg(path, QDir::tempPath(), tempError));
    }
    m_out = m_scratch.get();
}

SafeTextFileWriter::~SafeTextFileWriter()
{
    if (m_replacement && m_replacement->isOpen())
        m_replacement->cancelWriting(); // the destructor of QSaveFile removes the temporary file
}

void SafeTextFileWriter::writeLine(QStringView line)
{
    m_line = toWindows1252(line);
    m_line.append("\r\n");
    if (m_out->write(m_line) != m_line.size())
        fail(m_out->errorString());
}

void SafeTextFileWriter::commit()
{
    if (m_replacement) {
        if (!m_replacement->commit())
            fail(m_replacement->errorString());
        return;
    }
    copyInPlace();
}

void SafeTextFileWriter::copyInPlace()
{
    if (!m_scratch->flush() || !m_scratch->seek(0))
        fail(m_scratch->errorString());
    QFile target(m_target);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly))
        fail(target.errorString());
    QByteArray chunk;
    while (!m_scratch->atEnd()) {
        chunk = m_scratch->read(1 << 16);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size())
            fail(chunk.isEmpty() ? m_scratch->errorString() : target.errorString());
    }
    if (!target.flush() || ::fsync(target.handle()) != 0)
        fail(target.errorString().isEmpty() ? QString::fromLocal8Bit(std::strerror(errno)) : target.errorString());
    target.close();
    m_scratch.reset();
}

void SafeTextFileWriter::fail(const QString& reason)
{
    if (m_replacement && m_replacement->isOpen())
        m_replacement->cancelWriting();
    m_scratch.reset();
    throw OrvError(QStringLiteral("Cannot write file \"%1\". %2").arg(m_path, reason));
}

} // namespace orv::platform
