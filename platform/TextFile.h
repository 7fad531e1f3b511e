#pragma once

#include <QByteArray>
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

// Writes the lines to the file, replacing it; in a folder its group shares,
// the file stays writable for the group (FolderGroup.h). Raises OrvError
// naming the file when it cannot be written.
void writeTextFile(const QString& path, const QStringList& lines);

} // namespace orv::platform
