#pragma once

#include "platform/OwnFolder.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace orv::platform {

// A settings file with the semantics of the Windows profile functions:
// plain "key=value" lines under "[Section]" headers, sections and keys
// matched without regard to case, no escaping of any character (a key with
// blanks or a value with backslashes is stored as it is), the file created
// by the first write, and every line that a write does not touch kept byte
// for byte. The file is read afresh by every call, so changes made by others
// are seen. Text is single-byte (Windows-1252).
//
// A file is written only into a folder of the user's own and replaced
// through a rename, never written through a symbolic link (OwnFolder.h).
class IniFile
{
public:
    explicit IniFile(const QString& path);
    // With a copy of the administrator's: `defaultsPath` is read while
    // `path` does not exist, and the first write starts from its lines.
    IniFile(const QString& path, const QString& defaultsPath, MissingFolder missingFolder);

    QString fileName() const { return m_path; }

    // The value with surrounding blanks (and one pair of matching quotes)
    // removed; the default when the key or the file is missing.
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, or hexadecimal after "0x"; anything else (including an empty
    // value) gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // Integer text, any non-zero number being true; otherwise the default.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Writes raise OrvError("Unable to write to <path>") when the file
    // cannot be written, with the reason when its folder belongs to
    // another user.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    // Removes the key; nothing happens (and nothing is created) when it is
    // not there.
    void deleteKey(const QString& section, const QString& key);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;

private:
    QString m_path;
    QString m_defaultsPath;
    MissingFolder m_missingFolder = MissingFolder::Fail;
};

// The settings file of that name where the program keeps it (AppPaths.h),
// with the administrator's copy when there is one.
IniFile settingsFile(const QString& fileName);

} // namespace orv::platform
