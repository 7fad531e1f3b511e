#pragma once

#include "platform/OwnFolder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orv::platform {

// Text in the workstation's single-byte code page (Windows-1252): what the
// trace log and the export file are written in. Characters the code page
// lacks become "?".
QByteArray toWindows1252(QStringView text);
QString fromWindows1252(const QByteArray& bytes);
// Whether every character has a byte of its own in Windows-1252 (not one of
// the five bytes it leaves undefined), so that writing the text loses nothing.
bool fitsWindows1252(QStringView text);

// The bytes of a text file: each line in Windows-1252 followed by CR LF, no
// byte-order mark.
QByteArray textFileBytes(const QStringList& lines);
// Appends the bytes of one such line to `out`.
void appendTextFileLine(QByteArray& out, QStringView line);

// Writes the lines to the file, replacing it, into a folder of the user's
// own only and never through a symbolic link (OwnFolder.h). Raises OrvError
// naming the file when it cannot be written.
void writeTextFile(const QString& path, const QStringList& lines, MissingFolder missingFolder = MissingFolder::Fail);

} // namespace orv::platform
