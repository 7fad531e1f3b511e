#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::platform {

// The version resource of an executable: a translations list (language and
// code page pairs) and string tables named after such a pair ("040904E4" is
// U.S. English in code page 1252) with items such as "CompanyName",
// "ProductName", "ProductVersion", "FileVersion", "LegalCopyright" and
// "LegalTradeMarks".
//
// The build stores it in the ELF section ".orv_version" of the executable (a
// section that is not loaded at run time and that strip keeps), and it is
// read back from the executable's file on disk. The section holds UTF-8 text,
// ended by the section's end or a NUL byte:
//
//     ORV-VERSION 1                  first line: the format and its version
//     Translation=0409 04E4          one line per pair, hexadecimal, in order
//     [040904E4]                     starts the string table of that pair
//     CompanyName=Ferromont Systems  an item: name, "=", the rest of the line
//
// Lines end in LF (a CR before it is dropped); empty lines and lines that
// start with "#" are ignored. Table and item names match without regard to
// case. A block that breaks these rules counts as no version information, as
// does a file without the section or that cannot be read.
class VersionResource
{
public:
    static constexpr const char* sectionName = ".orv_version";

    // The running program's file (platform/AppPaths.h executablePath()).
    static VersionResource ofExecutable();
    static VersionResource fromFile(const QString& path);
    static VersionResource fromBlock(const QByteArray& block);

    bool hasVersionInfo() const { return m_valid; }

    // The string tables named by the translations list, in its order, e.g.
    // "040904E4"; empty when the list is.
    QStringList translations() const { return m_translations; }
    QString firstTranslation() const;

    // The item of the given string table; std::nullopt when the table or the
    // item is missing (an item can be present and empty).
    std::optional<QString> value(const QString& table, const QString& item) const;

    // "FileVersion" from the string table of the first translation listed;
    // empty when that item or the list is missing.
    QString fileVersion() const;

private:
    bool m_valid = false;
    QStringList m_translations;
    QHash<QString, QHash<QString, QString>> m_tables;
};

} // namespace orv::platform
