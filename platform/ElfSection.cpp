/*
 * Reads one named section of a 64-bit little-endian ELF file straight from disk. readElfSection
 * checks the identification bytes, takes the section header table's offset, entry size, count and
 * name-table index from the file header, and takes the extended count and index from section
 * header 0 when needed. It then loads the section name string table and walks the headers from
 * index 1, comparing each name with the one asked for. Every read goes through ElfFile::readAt,
 * which refuses ranges past the end of the file, so damaged headers end in std::nullopt.
 */
#include "platform/ElfSection.h"

#include <QFile>

#include <cstdint>
#include <limits>

namespace orv::platform {

namespace {

// Offsets into the 64-bit ELF file header and section header (System V ABI).
constexpr qint64 kFileHeaderSize = 64;
constexpr int kShoffAt = 0x28;
constexpr int kShentsizeAt = 0x3A;
constexpr int kShnumAt = 0x3C;
constexpr int kShstrndxAt = 0x3E;
constexpr qint64 kSectionHeaderSize = 64;
constexpr int kShNameAt = 0x00;
constexpr int kShTypeAt = 0x04;
constexpr int kShOffsetAt = 0x18;
constexpr int kShSizeAt = 0x20;
constexpr quint32 kShtNobits = 8;
constexpr quint16 kShnXindex = 0xFFFF;

// Builds the value least significant byte first, whatever the host's byte order; unsigned char
// stops a high bit from sign-extending. The caller must supply sizeof(T) bytes.
template <typename T> T readLe(const char* at)
{
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(static_cast<unsigned char>(at[i])) << (8 * i);
    return value;
}

struct SectionHeader
{
    quint32 name = 0;
    quint32 type = 0;
    quint64 offset = 0;
    quint64 size = 0;
};

class ElfFile
{
public:
    explicit ElfFile(const QString& path) : m_file(path) {}

    bool open() { return m_file.open(QIODevice::ReadOnly); }

    // Reads exactly size bytes at offset, or nothing when they are not all there.
    std::optional<QByteArray> readAt(quint64 offset, quint64 size)
    {
        const auto fileSize = static_cast<quint64>(m_file.size());
        // Checking offset first and then comparing size with fileSize - offset keeps offset + size
        // from wrapping around 64 bits.
        if (offset > fileSize || size > fileSize - offset || !m_file.seek(static_cast<qint64>(offset)))
            return std::nullopt;
        QByteArray bytes = m_file.read(static_cast<qint64>(size));
        if (static_cast<quint64>(bytes.size()) != size)
            return std::nullopt;
        return bytes;
    }

private:
    QFile m_file;
};

// The caller passes kSectionHeaderSize bytes, which covers the last field, read at 0x20 for 8
// bytes.
SectionHeader parseSectionHeader(const QByteArray& bytes)
{
    SectionHeader header;
    header.name = readLe<quint32>(bytes.constData() + kShNameAt);
    header.type = readLe<quint32>(bytes.constData() + kShTypeAt);
    header.offset = readLe<quint64>(bytes.constData() + kShOffsetAt);
    header.size = readLe<quint64>(bytes.constData() + kShSizeAt);
    return header;
}

} // namespace

std::optional<QByteArray> readElfSection(const QString& path, const QByteArray& sectionName)
{
    ElfFile file(path);
    if (!file.open())
        return std::nullopt;

    const auto ident = file.readAt(0, kFileHeaderSize);
    static const QByteArray elfMagic("\x7f"
                                     "ELF");
    if (!ident || !ident->startsWith(elfMagic))
        return std::nullopt;
    const char* h = ident->constData();
    // Every offset and readLe assume this layout, so other classes and byte orders are refused.
    if (h[4] != 2 /* ELFCLASS64 */ || h[5] != 1 /* ELFDATA2LSB */)
        return std::nullopt;

    const auto shoff = readLe<quint64>(h + kShoffAt);
    const auto shentsize = readLe<quint16>(h + kShentsizeAt);
    quint64 shnum = readLe<quint16>(h + kShnumAt);
    quint64 shstrndx = readLe<quint16>(h + kShstrndxAt);
    // A smaller entry would leave fields outside it; a larger one is allowed and only its first 64
    // bytes are read.
    if (shoff == 0 || shentsize < kSectionHeaderSize)
        return std::nullopt;

    auto sectionHeader = [&](quint64 index) -> std::optional<SectionHeader> {
        // Refuses an index for which shoff + index * shentsize would overflow 64 bits.
        if (index > (std::numeric_limits<quint64>::max() - shoff) / shentsize)
            return std::nullopt;
        const auto bytes = file.readAt(shoff + index * shentsize, kSectionHeaderSize);
        if (!bytes)
            return std::nullopt;
        return parseSectionHeader(*bytes);
    };

    // Files with very many sections keep the real count and string table
    // index in the first section header.
    if (shnum == 0 || shstrndx == kShnXindex) {
        const auto first = file.readAt(shoff, kSectionHeaderSize);
        if (!first)
            return std::nullopt;
        // Section header 0 holds the real count in its size field and the name-table index in its
        // link field.
        if (shnum == 0)
            shnum = readLe<quint64>(first->constData() + kShSizeAt);
        if (shstrndx == kShnXindex)
            shstrndx = readLe<quint32>(first->constData() + 0x28 /* sh_link */);
    }
    // The index is bounded by the count before its header is read.
    if (shstrndx >= shnum)
        return std::nullopt;

    const auto namesHeader = sectionHeader(shstrndx);
    // A NOBITS section occupies no bytes in the file, so it cannot hold the names.
    if (!namesHeader || namesHeader->type == kShtNobits)
        return std::nullopt;
    const auto names = file.readAt(namesHeader->offset, namesHeader->size);
    if (!names)
        return std::nullopt;

    // Index 0 is the reserved null entry.
    for (quint64 i = 1; i < shnum; ++i) {
        const auto header = sectionHeader(i);
        if (!header)
            return std::nullopt;
        if (header->name >= static_cast<quint64>(names->size()))
            continue;
        const char* name = names->constData() + header->name;
        // The length is bounded by the bytes left in the table, so an unterminated last name stops
        // at its end.
        const auto nameLength = qstrnlen(name, static_cast<uint>(names->size() - header->name));
        if (QByteArray(name, static_cast<qsizetype>(nameLength)) != sectionName)
            continue;
        // The section exists but takes no file bytes, so it reads as empty.
        if (header->type == kShtNobits)
            return QByteArray();
        return file.readAt(header->offset, header->size);
    }
    return std::nullopt;
}

} // namespace orv::platform
