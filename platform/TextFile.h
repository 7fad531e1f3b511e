#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringList>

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

// Writes the lines to the file, replacing it. Raises OrvError naming the
// file when it cannot be written.
void writeTextFile(const QString& path, const QStringList& lines);

// A text file written line by line (Windows-1252, CR LF after every line)
// into a temporary file in the target's folder. Only commit() moves it over
// the target; destroyed without a commit, the temporary file is removed and
// an existing file of the target's name keeps its old content. Memory does
// not grow with the number of lines.
class SafeTextFileWriter
{
public:
    // Raises OrvError naming the file when the temporary file cannot be created.
    explicit SafeTextFileWriter(const QString& path);
    ~SafeTextFileWriter();

    SafeTextFileWriter(const SafeTextFileWriter&) = delete;
    SafeTextFileWriter& operator=(const SafeTextFileWriter&) = delete;

    void writeLine(QStringView line);
    // Closes the file and replaces the target. Raises OrvError on failure.
    void commit();

private:
    [[noreturn]] void fail();

    QString m_path;
    QSaveFile m_file;
    QByteArray m_line;
};

} // namespace orv::platform
