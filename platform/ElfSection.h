#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orv::platform {

// The contents of the section called sectionName in the ELF file at path,
// read from disk through the section header table (64-bit, little-endian
// files only). std::nullopt when the file cannot be read, is not such an ELF
// file, its headers are damaged, or it has no section of that name.
std::optional<QByteArray> readElfSection(const QString& path, const QByteArray& sectionName);

} // namespace orv::platform
