#pragma once

#include "platform/OwnFolder.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace orv::platform {

// Text in the workstation's single-byte code page (Windows-1252): what the
// trace log and the export file are written in. Characters the code page
// lacks become "?".
QByteArray toWindows1252(QStringView text);
QString fromWindows1252(const QByteArray& bytes);

// The bytes of a text file: each line in Windows-1252 followed by CR LF, no
// byte-order mark.
QByteArray textFileBytes(const QStringList& lines);
// Appends the bytes of one such line to `out`.
void appendTextFileLine(QByteArray& out, QStringView line);

// Writes the lines to the file, replacing it, into a folder of the user's
// own only and never through a symbolic link (OwnFolder.h). Raises OrvError
// naming the file when it cannot be written.
void writeTextFile(const QString& path, const QStringList& lines, MissingFolder missingFolder = MissingFolder::Fail);

// A text file written line by line (Windows-1252, CR LF after every line)
// into a temporary file first, so that nothing partial ever takes the
// target's place; memory does not grow with the number of lines.
//
// The temporary file lies in the target's folder when that folder may be
// written, otherwise in the user's temporary folder. commit() puts the
// content in place: by an atomic rename where that keeps the file as it was
// (a new file, or one of the user's own with no other hard link), otherwise
// by copying it over the existing file in place, truncated first, which
// keeps its owner, permissions and hard links and needs no write access to
// the folder. Destroyed without a commit, the temporary file is removed and
// an existing target keeps its old content. What remains possible: a
// failure during that in-place copy itself (a full disk, say) leaves the
// target cut short.
class SafeTextFileWriter
{
public:
    // Raises OrvError naming the file when it can be neither created nor
    // replaced, before anything is written.
    explicit SafeTextFileWriter(const QString& path);
    ~SafeTextFileWriter();

    SafeTextFileWriter(const SafeTextFileWriter&) = delete;
    SafeTextFileWriter& operator=(const SafeTextFileWriter&) = delete;

    void writeLine(QStringView line);
    // Puts the content in place. Raises OrvError on failure.
    void commit();

    // Whether commit() copies over the existing file instead of renaming.
    bool copiesInPlace() const { return m_scratch != nullptr; }

private:
    [[noreturn]] void fail(const QString& reason);
    void copyInPlace();

    QString m_path;   // as the user chose it, for messages
    QString m_target; // the file itself, symbolic links followed
    std::unique_ptr<QSaveFile> m_replacement;
    std::unique_ptr<QFile> m_scratch;
    QFileDevice* m_out = nullptr;
    QByteArray m_line;
};

} // namespace orv::platform
