// The ELF section reader and the version block, against a plain reader of
// the same formats: section lookups on files built here (every section comes
// back as written) and on damaged or arbitrary files (the reader finds what a
// bounds-checked walk of the headers finds, or nothing), and version blocks
// written from a known resource (every item comes back) or arbitrary text.
//
// Input: "e" + bytes describing an ELF file to build (further bytes damage
// it), "b" + a version block's text, "r" + bytes describing a resource to
// write as a block; anything else is the file's bytes as they are.
#include "tests/fuzz/FuzzCheck.h"

#include "platform/ElfSection.h"
#include "platform/VersionResource.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QTemporaryDir>

#include <cstring>

using orv::fuzz::visible;
using orv::platform::readElfSection;
using orv::platform::VersionResource;

namespace {

// Section type values read from offset 4 of a section header. A section of type ShtNobits has no
// bytes in the file, so both readers report it as present with empty contents. buildElf writes
// ShtProgbits for sections whose bytes it stores.
constexpr quint32 ShtProgbits = 1;
constexpr quint32 ShtNobits = 8;

// The directory is a function-local static, so it is created on the first call and removed when
// the process exits. Every call returns the same file name inside it, so each input overwrites the
// file the previous input wrote.
QString path()
{
    // In memory where the machine has it: the target writes a file per input.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/orv-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/orv-fuzz-XXXXXX"));
    return dir.filePath(QStringLiteral("program"));
}

void writeFile(const QByteArray& bytes)
{
    // Aborts when the file cannot be opened or is written short, so no check ever runs against a
    // partial file or one left by an earlier input.
    QFile f(path());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

// Reads the fuzz input a byte at a time; zeros once it runs out.
class Cursor
{
public:
    explicit Cursor(const QByteArray& bytes) : m_bytes(bytes) {}
    // Past the end it returns 0 without advancing, so a short input still builds a complete file
    // or block, and the same input always builds the same one.
    quint8 byte() { return m_at < m_bytes.size() ? quint8(m_bytes[m_at++]) : 0; }
    quint16 word()
    {
        // The low byte is read in its own statement because the evaluation order of the operands
        // of | is unspecified. For example, the bytes 0x34 then 0x12 give 0x1234.
        const quint8 low = byte();
        return quint16(low | byte() << 8);
    }
    QByteArray take(qsizetype n)
    {
        // mid clamps to the bytes that are left, so the position advances by what was actually
        // taken. That can be fewer than n, or nothing at the end.
        const QByteArray part = m_bytes.mid(m_at, n);
        m_at += part.size();
        return part;
    }
    // Asking for the full size is always enough, because take clamps to what remains.
    QByteArray rest() { return take(m_bytes.size()); }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

template <typename T> T get(const QByteArray& f, quint64 at)
{
    // There is no bounds check here: callers must keep at + sizeof(T) within f. Values are read in
    // host byte order.
    T v{};
    std::memcpy(&v, f.constData() + at, sizeof v); // little-endian host
    return v;
}

template <typename T> void put(QByteArray& f, quint64 at, T v)
{
    // As with get, callers keep the write inside f. buildElf writes only into the 64-byte file
    // header and the zero-filled header table it has already sized.
    std::memcpy(f.data() + at, &v, sizeof v);
}

// A bounds-checked walk of the section headers.
std::optional<QByteArray> referenceSection(const QByteArray& f, const QByteArray& wanted)
{
    // Accepts only 64-bit (byte 4 is 2), little-endian (byte 5 is 1) ELF files of at least 64
    // bytes. That is the ELF header size, which covers the fields read at 0x28 through 0x3E.
    const quint64 size = quint64(f.size());
    if (size < 64 ||
        !f.startsWith("\x7f"
                      "ELF") ||
        f[4] != 2 || f[5] != 1)
        return std::nullopt;
    // These are the section header table offset, the entry size, the entry count and the index of
    // the section-names section. Entries under 64 bytes are rejected because the reads below reach
    // offset 0x2C of a header.
    const quint64 shoff = get<quint64>(f, 0x28);
    const quint64 entsize = get<quint16>(f, 0x3A);
    quint64 count = get<quint16>(f, 0x3C);
    quint64 namesIndex = get<quint16>(f, 0x3E);
    if (shoff == 0 || entsize < 64)
        return std::nullopt;
    // at is compared with size before the subtraction, so size - at never wraps. The 128-bit
    // product in headerAt keeps shoff + i * entsize from wrapping too: an shoff near 2^64 stays
    // out of range instead of becoming a small offset.
    auto inFile = [&](unsigned __int128 at, quint64 n) { return at <= size && n <= size - quint64(at); };
    auto headerAt = [&](quint64 i) -> std::optional<quint64> {
        const unsigned __int128 at = (unsigned __int128)shoff + (unsigned __int128)i * entsize;
        return inFile(at, 64) ? std::optional<quint64>(quint64(at)) : std::nullopt;
    };
    // This is ELF extended numbering. A count of 0 means the real count is in the null header's
    // size field (0x20). An index of 0xFFFF means the real index is in its link field (0x28). Both
    // need the first header to lie inside the file.
    if (count == 0 || namesIndex == 0xFFFF) {
        if (!inFile(shoff, 64))
            return std::nullopt;
        if (count == 0)
            count = get<quint64>(f, shoff + 0x20);
        if (namesIndex == 0xFFFF)
            namesIndex = get<quint32>(f, shoff + 0x28);
    }
    // A count that is still zero also fails here, since every index is at least 0.
    if (namesIndex >= count)
        return std::nullopt;
    const auto namesHeader = headerAt(namesIndex);
    // A names section of type NOBITS has no bytes, so no name can match.
    if (!namesHeader || get<quint32>(f, *namesHeader + 4) == ShtNobits)
        return std::nullopt;
    const quint64 namesOffset = get<quint64>(f, *namesHeader + 0x18), namesSize = get<quint64>(f, *namesHeader + 0x20);
    if (!inFile(namesOffset, namesSize))
        return std::nullopt;
    const QByteArray names = f.mid(qsizetype(namesOffset), qsizetype(namesSize));
    // The walk starts at 1, skipping the null section, and the first matching name wins. A header
    // outside the file ends the whole lookup with nothing, even when a later header would match.
    for (quint64 i = 1; i < count; ++i) {
        const auto h = headerAt(i);
        if (!h)
            return std::nullopt;
        const quint32 name = get<quint32>(f, *h);
        // A name offset past the end of the table is skipped.
        if (name >= quint64(names.size()))
            continue;
        const qsizetype nul = names.indexOf('\0', name);
        // A name with no terminating NUL runs to the end of the table. For example, with the table
        // "\0.text\0" and name offset 1, nul is 6, so the name is mid(1, 5) = ".text". An empty
        // wanted name matches offset 0, or any offset that points at a NUL.
        if (names.mid(name, nul < 0 ? -1 : nul - name) != wanted)
            continue;
        if (get<quint32>(f, *h + 4) == ShtNobits)
            return QByteArray();
        const quint64 offset = get<quint64>(f, *h + 0x18), length = get<quint64>(f, *h + 0x20);
        // A matching section whose bytes lie outside the file gives nothing; the walk does not go
        // on to a later section with the same name.
        if (!inFile(offset, length))
            return std::nullopt;
        return f.mid(qsizetype(offset), qsizetype(length));
    }
    return std::nullopt;
}

// A version resource as plain maps: table names in capitals, item names
// case-folded, the last of equal items winning.
struct Model
{
    // valid stays false for anything that is not a version block. translations keeps the file's
    // order and keeps duplicates. tables is keyed by upper-case hex table names.
    bool valid = false;
    QStringList translations;
    QMap<QString, QMap<QString, QString>> tables;
};

bool hex(const QString& s)
{
    // An empty string counts as hex. The callers only pass slices of fixed length.
    for (QChar c : s)
        if (!QStringLiteral("0123456789abcdefABCDEF").contains(c))
            return false;
    return true;
}

Model referenceBlock(const QByteArray& block)
{
    Model m;
    // Only the text before the first NUL counts; checkWrittenBlock appends a table header after a
    // NUL to exercise this.
    const qsizetype nul = block.indexOf('\0');
    // split always returns at least one element, so first() below is valid even for empty input.
    QStringList lines = QString::fromUtf8(nul < 0 ? block : block.left(nul)).split(u'\n');
    // Only one trailing \r is removed, so both \r\n and \n line ends read the same.
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    if (lines.first() != QLatin1String("ORV-VERSION 1"))
        return {};
    QString table;
    for (const QString& l : lines.mid(1)) {
        if (l.isEmpty() || l.startsWith(u'#'))
            continue;
        // A table header is exactly 10 characters: brackets around 8 hex digits. For example,
        // "[040904b0]" opens table "040904B0", while "[0409 04b0]" fails the hex test.
        // m.tables[table] creates the table, so a header with no items still counts. A repeated
        // header reopens the same table.
        if (l.size() == 10 && l.startsWith(u'[') && l.endsWith(u']') && hex(l.mid(1, 8))) {
            table = l.mid(1, 8).toUpper();
            m.tables[table];
            continue;
        }
        if (table.isEmpty()) {
            // Before any table, the only lines allowed are translations of exactly 21 characters.
            // For example, "Translation=0409 04b0" adds "040904B0". Any other line makes the whole
            // block invalid.
            if (l.size() != 21 || !l.startsWith(QLatin1String("Translation=")) || l[16] != u' ' || !hex(l.mid(12, 4)) ||
                !hex(l.mid(17, 4)))
                return {};
            m.translations.append((l.mid(12, 4) + l.mid(17, 4)).toUpper());
            continue;
        }
        // Inside a table, a line needs an = after at least one character. The name ends at the
        // first =, and the value keeps everything after it, including further = signs.
        const qsizetype eq = l.indexOf(u'=');
        if (eq <= 0)
            return {};
        // Names are case-folded, so a later item that differs only in case replaces the earlier
        // one.
        m.tables[table][l.left(eq).toCaseFolded()] = l.mid(eq + 1);
    }
    m.valid = true;
    return m;
}

// Every item of the model reads the same, under other spellings of its
// names too; nothing else is there.
void compare(const VersionResource& r, const Model& m, const QString& what)
{
    // Validity has to agree first; nothing else is compared for an invalid block.
    FUZZ_CHECK(r.hasVersionInfo() == m.valid, QStringLiteral("%1: valid %2").arg(what).arg(r.hasVersionInfo()));
    if (!m.valid)
        return;
    FUZZ_CHECK(r.translations() == m.translations, QStringLiteral("%1: %2").arg(what, r.translations().join(u',')));
    for (auto t = m.tables.cbegin(); t != m.tables.cend(); ++t) {
        for (auto i = t->cbegin(); i != t->cend(); ++i) {
            // The table is looked up in lower case and the item in upper case, so the reader under
            // test must match both names regardless of case.
            const auto v = r.value(t.key().toLower(), i.key().toUpper());
            FUZZ_CHECK(v && *v == i.value(),
                       QStringLiteral("%1: [%2] %3 = %4")
                           .arg(what, t.key(), visible(i.key()), v ? visible(*v) : QStringLiteral("none")));
        }
        // An item that is not in the table must give no value at all, not an empty string.
        FUZZ_CHECK(!r.value(t.key(), QStringLiteral("\x01 no such item")), what);
    }
    // value(0) is empty when there are no translations, and then FileVersion must be empty.
    // Otherwise it comes from the table named by the first translation, looked up by its
    // case-folded name.
    const QString first = m.translations.value(0);
    FUZZ_CHECK(r.firstTranslation() == first, what);
    FUZZ_CHECK(r.fileVersion() ==
                   (first.isEmpty() ? QString() : m.tables.value(first).value(QStringLiteral("fileversion"))),
               QStringLiteral("%1: FileVersion %2").arg(what, visible(r.fileVersion())));
}

void checkFile(const QByteArray& file)
{
    writeFile(file);
    // The names tried are the version section, ".text", and the empty name. The empty name matches
    // any section whose name offset points at a NUL, including offset 0.
    for (const QByteArray& name : {QByteArray(VersionResource::sectionName), QByteArray(".text"), QByteArray()}) {
        const auto got = readElfSection(path(), name);
        const auto expected = referenceSection(file, name);
        // The optionals compare both presence and bytes. The message prints -1 for "nothing".
        FUZZ_CHECK(got == expected, QStringLiteral("section %1: got %2, expected %3")
                                        .arg(QString::fromLatin1(name))
                                        .arg(got ? got->size() : -1)
                                        .arg(expected ? expected->size() : -1));
    }
    // The expected model comes from the reference reader's copy of the section, so a file without
    // the section expects an invalid resource.
    const auto block = referenceSection(file, VersionResource::sectionName);
    compare(VersionResource::fromFile(path()), block ? referenceBlock(*block) : Model{}, QStringLiteral("file"));
}

// An ELF file with sections described by the input; returns it and, per
// name, the contents of the first section of that name.
QByteArray buildElf(Cursor& c, QMap<QByteArray, QByteArray>* expected)
{
    // The names include near misses of ".orv_version" (one character short, one character long)
    // and the empty name, so a lookup must match whole names.
    static const QByteArray names[] = {".orv_version", ".text", ".orv_versio", ".orv_version2", ".data", ""};
    // The count is 1 to 8 sections.
    const int count = 1 + c.byte() % 8; // besides the null section and the names
    const quint8 flags = c.byte();
    // Flag bit 0x10 gives 72-byte entries, so a reader must step through the headers by the stored
    // entry size, not by 64.
    const quint64 entsize = 64 + (flags & 0x10 ? 8 : 0);
    QList<QByteArray> sectionNames, contents;
    QList<quint32> types;
    QByteArray strtab("\0", 1);
    QList<quint32> nameOffsets;
    for (int i = 0; i < count; ++i) {
        const quint8 pick = c.byte();
        sectionNames.append(names[pick % 6]);
        // The high bit of pick makes the section NOBITS. Its bytes are still taken from the input
        // and placed in the file, but the expectation for it is empty.
        types.append(pick & 0x80 ? ShtNobits : ShtProgbits);
        // Each section's contents are 0 to 47 bytes, or fewer when the input runs out.
        contents.append(c.take(c.byte() % 48));
        nameOffsets.append(quint32(strtab.size()));
        strtab += sectionNames.last() + '\0';
        // Only the first section with a given name sets the expectation, which agrees with the
        // readers' first-match lookup.
        if (!expected->contains(sectionNames.last()))
            expected->insert(sectionNames.last(), types.last() == ShtNobits ? QByteArray() : contents.last());
    }
    // The string table starts with a NUL, so offset 0 is the empty name. ".shstrtab" comes after
    // all the section names.
    const quint32 namesName = quint32(strtab.size());
    strtab += ".shstrtab";
    strtab += '\0';

    // The 64-byte header gets the ELF magic, class 64, little-endian and version 1. Its other
    // fields stay zero until they are patched below.
    QByteArray file(64, '\0');
    std::memcpy(file.data(),
                "\x7f"
                "ELF\x02\x01\x01",
                7);
    // The layout is the header, then each section's contents in order, then the string table, then
    // the header table at the end.
    QList<quint64> offsets;
    for (const QByteArray& content : contents) {
        offsets.append(quint64(file.size()));
        file += content;
    }
    const quint64 namesOffset = quint64(file.size());
    file += strtab;
    const quint64 shoff = quint64(file.size());
    // total counts the null section, the count described sections and the names section, which
    // takes the last index.
    const quint64 total = quint64(count) + 2;
    file += QByteArray(qsizetype(total * entsize), '\0');
    // Only the name, type, offset and size are written; every other header field stays zero.
    auto header = [&](quint64 i, quint32 name, quint32 type, quint64 offset, quint64 size) {
        const quint64 at = shoff + i * entsize;
        put<quint32>(file, at, name);
        put<quint32>(file, at + 4, type);
        put<quint64>(file, at + 0x18, offset);
        put<quint64>(file, at + 0x20, size);
    };
    for (int i = 0; i < count; ++i)
        header(quint64(i) + 1, nameOffsets[i], types[i], offsets[i], quint64(contents[i].size()));
    // Type 3 is the ELF string table type.
    header(total - 1, namesName, 3, namesOffset, quint64(strtab.size()));
    put<quint64>(file, 0x28, shoff);
    put<quint16>(file, 0x3A, quint16(entsize));
    // Extended numbering: the real counts in the null section's header.
    if (flags & 1) {
        put<quint16>(file, 0x3C, 0);
        put<quint64>(file, shoff + 0x20, total);
    } else {
        put<quint16>(file, 0x3C, quint16(total));
    }
    // Flag bit 2 moves the names index into the null header's link field, the other half of
    // extended numbering.
    if (flags & 2) {
        put<quint16>(file, 0x3E, 0xFFFF);
        put<quint32>(file, shoff + 0x28, quint32(total - 1));
    } else {
        put<quint16>(file, 0x3E, quint16(total - 1));
    }
    return file;
}

void checkBuiltElf(const QByteArray& input)
{
    Cursor c(input);
    QMap<QByteArray, QByteArray> expected;
    QByteArray file = buildElf(c, &expected);
    writeFile(file);
    // ".missing" is never built, so it must come back absent.
    for (const QByteArray& name : {QByteArray(".orv_version"), QByteArray(".text"), QByteArray(".orv_versio"),
                                   QByteArray(".orv_version2"), QByteArray(".data"), QByteArray(".missing")}) {
        const auto got = readElfSection(path(), name);
        const bool present = expected.contains(name);
        FUZZ_CHECK(got.has_value() == present && (!present || *got == expected.value(name)),
                   QStringLiteral("built section %1: got %2")
                       .arg(QString::fromLatin1(name))
                       .arg(got ? visible(*got) : QStringLiteral("none")));
    }
    // Then damage it: a few bytes overwritten where the input says.
    for (int n = c.byte() % 4; n > 0 && !file.isEmpty(); --n) {
        // Offsets are taken modulo the file size, so each of the up to three writes lands inside
        // the file. From here on, the reference reader gives the expectation, not the built map.
        const quint16 at = c.word();
        file[at % file.size()] = char(c.byte());
    }
    checkFile(file);
}

// A block written from a resource the input describes.
void checkWrittenBlock(const QByteArray& input)
{
    Cursor c(input);
    Model m;
    m.valid = true;
    QByteArray block = "ORV-VERSION 1\n";
    // Four lower-case hex digits from one input word; for example, 0x04b0 gives "04b0".
    auto hex4 = [&] { return QStringLiteral("%1").arg(c.word(), 4, 16, QLatin1Char('0')); };
    for (int n = c.byte() % 4; n > 0; --n) {
        const QString a = hex4(), b = hex4();
        // The first group stays lower case and the second is upper-cased, and the line ends with
        // either \r\n or \n. The model stores the pair in upper case.
        block += "Translation=" + a.toLatin1() + ' ' + b.toUpper().toLatin1() + (c.byte() & 1 ? "\r\n" : "\n");
        m.translations.append((a + b).toUpper());
    }
    static const char* const itemNames[] = {"FileVersion", "fileversion",       "ProductName",
                                            "CompanyName", "Legal Trade=Marks", "x"};
    for (int t = c.byte() % 4; t > 0; --t) {
        const quint8 pick = c.byte();
        // An odd pick reuses one of the translations as the table name, so firstTranslation and
        // FileVersion can find a table. Otherwise the name is 8 random lower-case hex digits,
        // written as they are.
        const QString table =
            pick & 1 && !m.translations.isEmpty() ? m.translations[pick / 2 % m.translations.size()] : hex4() + hex4();
        block += "[" + table.toLatin1() + "]\n";
        m.tables[table.toUpper()];
        for (int i = c.byte() % 6; i > 0; --i) {
            QString name = QLatin1String(itemNames[c.byte() % 6]);
            // "Legal Trade=Marks" is cut to "Legal Trade", since the part after = would be read as
            // the value.
            name = name.left(name.indexOf(u'=') < 0 ? name.size() : name.indexOf(u'='));
            QString value = QString::fromUtf8(c.take(c.byte() % 24));
            // Newlines, NULs and trailing \r are stripped because the reference parse would split
            // on them, stop at them or chop them.
            value.remove(u'\n').remove(QChar(0));
            while (value.endsWith(u'\r'))
                value.chop(1);
            // A comment and a blank line before an item must both be skipped.
            if (c.byte() & 1)
                block += "# a comment\n\n";
            block += name.toUtf8() + '=' + value.toUtf8() + '\n';
            m.tables[table.toUpper()][name.toCaseFolded()] = value;
        }
    }
    if (c.byte() & 1)
        block += QByteArray("\0trailing bytes\n[00000000]", 26);
    compare(VersionResource::fromBlock(block), m, QStringLiteral("written block %1").arg(visible(block)));
    // The same block is compared a second time against the reference parse, which checks
    // referenceBlock against the model that was built while writing.
    compare(VersionResource::fromBlock(block), referenceBlock(block),
            QStringLiteral("reference of %1").arg(visible(block)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first byte selects the mode; for any byte other than 'e', 'b' or 'r', the whole input,
    // that byte included, is treated as a file.
    const char mode = input.isEmpty() ? 0 : input[0];
    if (mode == 'e')
        checkBuiltElf(input.mid(1));
    else if (mode == 'b')
        compare(VersionResource::fromBlock(input.mid(1)), referenceBlock(input.mid(1)), visible(input.mid(1)));
    else if (mode == 'r')
        checkWrittenBlock(input.mid(1));
    else
        checkFile(input);
    return 0;
}
