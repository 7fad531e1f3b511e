/*
 * Checks how VersionResource reads a text version block, both from files and straight from block
 * bytes. Files come from the real built executable and from the variants m_variants makes of it:
 * stripped, with the block removed, with the block replaced, or deliberately corrupted. Block
 * bytes go through fromBlock. Every check goes through the same accessors: hasVersionInfo, the
 * translation list, fileVersion and value lookups by table and item name. As the rows show, a
 * valid block starts with an "ORV-VERSION 1" line, then Translation lines, bracketed table headers
 * and name=value items.
 */
#include "platform/AppPaths.h"
#include "platform/VersionResource.h"
#include "tests/common/TestMain.h"

#include "tests/support/BinaryVariants.h"

#include <QFile>
#include <QtTest>

using orv::platform::TestOverride;
using orv::platform::VersionResource;

namespace {
const QByteArray kBlock = "ORV-VERSION 1\n"
                          "Translation=0409 04E4\n"
                          "[040904E4]\n"
                          "CompanyName=Test Maker\n"
                          "FileVersion=2.5.0.9\n"
                          "ProductName=Test Product\n";
} // namespace

class TestVersionResource : public QObject
{
    Q_OBJECT

private slots:
    void realExecutableCarriesTheBuildVersion();
    void stripKeepsTheBlock_data();
    void stripKeepsTheBlock();
    void removedSectionMeansNoVersionInfo();
    void updatedSectionIsReadBack();
    void ofExecutableFollowsThePathOverride();
    void filesWithoutABlock_data();
    void filesWithoutABlock();
    void blockParsing_data();
    void blockParsing();
    void fileVersionComesFromTheFirstTranslation();

private:
    // Makes and keeps the variant files of the executable. Each test requires a non-empty path
    // from it before reading the file.
    BinaryVariants m_variants;
};

// The built executable must carry the block, its first translation must be 040904E4, and its file
// version must end in ORV_BUILD_NUMBER.
void TestVersionResource::realExecutableCarriesTheBuildVersion()
{
    const auto resource = VersionResource::fromFile(BinaryVariants::realExecutable());
    QVERIFY(resource.hasVersionInfo());
    QCOMPARE(resource.firstTranslation(), QStringLiteral("040904E4"));
    QCOMPARE(resource.fileVersion(), QStringLiteral("2.5.0.%1").arg(ORV_BUILD_NUMBER));
    // Every one of these six items must be present and hold a non-empty value.
    for (const char* item :
         {"CompanyName", "ProductName", "ProductVersion", "FileVersion", "LegalCopyright", "LegalTradeMarks"}) {
        const auto value = resource.value(QStringLiteral("040904E4"), QLatin1String(item));
        QVERIFY2(value && !value->isEmpty(), item);
    }
    // The table and item names match without regard to case.
    QCOMPARE(resource.value(QStringLiteral("040904e4"), QStringLiteral("fileversion")), resource.fileVersion());
    // An unknown table and an absent item both give nullopt rather than an empty string, which is
    // how a caller tells absent from empty.
    QVERIFY(resource.value(QStringLiteral("040704E4"), QStringLiteral("FileVersion")) == std::nullopt);
    QVERIFY(resource.value(QStringLiteral("040904E4"), QStringLiteral("Comments")) == std::nullopt);
}

void TestVersionResource::stripKeepsTheBlock_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("strip") << QStringList{};
    QTest::newRow("strip-all") << QStringList{QStringLiteral("--strip-all")};
    QTest::newRow("strip-debug") << QStringList{QStringLiteral("--strip-debug")};
    QTest::newRow("strip-unneeded") << QStringList{QStringLiteral("--strip-unneeded")};
}

// The first size check proves the strip really removed something; the block must still be found
// afterwards with the build's file version.
void TestVersionResource::stripKeepsTheBlock()
{
    QFETCH(QStringList, options);
    const QString variant = m_variants.stripped(QStringLiteral("stripped-%1").arg(QTest::currentDataTag()), options);
    QVERIFY(!variant.isEmpty());
    QVERIFY(QFileInfo(variant).size() < QFileInfo(BinaryVariants::realExecutable()).size());
    const auto resource = VersionResource::fromFile(variant);
    QVERIFY(resource.hasVersionInfo());
    QCOMPARE(resource.fileVersion(), QStringLiteral("2.5.0.%1").arg(ORV_BUILD_NUMBER));
}

// With the block section gone, each accessor gives an empty result instead of failing.
void TestVersionResource::removedSectionMeansNoVersionInfo()
{
    const QString variant = m_variants.withoutBlock(QStringLiteral("no-block"));
    QVERIFY(!variant.isEmpty());
    const auto resource = VersionResource::fromFile(variant);
    QVERIFY(!resource.hasVersionInfo());
    QCOMPARE(resource.fileVersion(), QString());
    QCOMPARE(resource.firstTranslation(), QString());
    QVERIFY(resource.value(QStringLiteral("040904E4"), QStringLiteral("ProductName")) == std::nullopt);
}

void TestVersionResource::updatedSectionIsReadBack()
{
    // Longer than the built block, so the section grows.
    QByteArray block = kBlock;
    block += "LegalCopyright=" + QByteArray(2000, 'c') + "\n";
    const QString variant = m_variants.withBlock(QStringLiteral("updated"), block);
    QVERIFY(!variant.isEmpty());
    const auto resource = VersionResource::fromFile(variant);
    QVERIFY(resource.hasVersionInfo());
    QCOMPARE(resource.fileVersion(), QStringLiteral("2.5.0.9"));
    QCOMPARE(resource.value(QStringLiteral("040904E4"), QStringLiteral("CompanyName")), QStringLiteral("Test Maker"));
    // A length of exactly 2000 shows the long item was read whole, not cut at the old section's
    // size.
    QCOMPARE(resource.value(QStringLiteral("040904E4"), QStringLiteral("LegalCopyright"))->size(), 2000);
}

// The override of the executable path lasts only for the braces; ofExecutable inside them reads
// the variant.
void TestVersionResource::ofExecutableFollowsThePathOverride()
{
    const QString variant = m_variants.withBlock(QStringLiteral("override"), kBlock);
    QVERIFY(!variant.isEmpty());
    {
        const TestOverride executable(orv::platform::executablePathForTests(), variant);
        const auto resource = VersionResource::ofExecutable();
        QCOMPARE(resource.fileVersion(), QStringLiteral("2.5.0.9"));
    }
    // The test program itself carries no block.
    QVERIFY(!VersionResource::ofExecutable().hasVersionInfo());
}

// Each row is a file that must read as having no version info, ranging from absent to a damaged
// ELF image.
void TestVersionResource::filesWithoutABlock_data()
{
    QTest::addColumn<QByteArray>("contents");
    QFile real(BinaryVariants::realExecutable());
    QVERIFY(real.open(QIODevice::ReadOnly));
    const QByteArray binary = real.readAll();

    // A null array makes filesWithoutABlock write nothing, so the path does not exist; the
    // empty-but-not-null array below writes an empty file.
    QTest::newRow("missing file") << QByteArray(); // null: not written at all
    QTest::newRow("empty file") << QByteArray("");
    // Block text on its own, outside an executable, is not taken as a block by fromFile.
    QTest::newRow("text file") << QByteArray("ORV-VERSION 1\nTranslation=0409 04E4\n");
    QTest::newRow("ELF header only") << binary.left(64);
    QTest::newRow("cut before the section headers") << binary.left(binary.size() / 2);
    QByteArray wrongClass = binary;
    // Byte 4 is set to 1 so the header claims the 32-bit class, as the inline comment marks.
    wrongClass[4] = 1; // 32-bit
    QTest::newRow("32-bit class") << wrongClass;
    QByteArray farHeaders = binary;
    // All eight bytes from 0x28 become 0xff, which the row names as a section header offset beyond
    // any file.
    for (int i = 0; i < 8; ++i)
        farHeaders[0x28 + i] = char(0xff); // section headers beyond any file
    QTest::newRow("section header offset out of range") << farHeaders;
    QByteArray badNamesIndex = binary;
    // These two bytes form the index that the row names as out of range.
    badNamesIndex[0x3E] = char(0xfe);
    badNamesIndex[0x3F] = char(0x7f);
    QTest::newRow("names section index out of range") << badNamesIndex;
}

void TestVersionResource::filesWithoutABlock()
{
    QFETCH(QByteArray, contents);
    // The file name comes from the data tag with spaces turned to hyphens, for example
    // "broken-missing-file".
    const QString path = m_variants.path(QStringLiteral("broken-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    if (!contents.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Comparing against the full size makes sure the whole damaged image reached the disk
        // before it is read.
        QCOMPARE(file.write(contents), contents.size());
    }
    QVERIFY(!VersionResource::fromFile(path).hasVersionInfo());
}

// Each row feeds fromBlock and gives whether the block is valid and the ProductName expected from
// table 040904E4.
void TestVersionResource::blockParsing_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("productName"); // "<none>" for a missing item

    QTest::newRow("plain") << kBlock << true << "Test Product";
    // CR LF line ends must parse the same as plain LF.
    QTest::newRow("CR LF line ends") << QByteArray(kBlock).replace("\n", "\r\n") << true << "Test Product";
    // The table header is written in lower case here, and lookups still find it.
    QTest::newRow("comments and empty lines")
        << QByteArray("ORV-VERSION 1\n\n# made by hand\nTranslation=0409 04E4\n\n[040904e4]\nProductName=P\n") << true
        << "P";
    // The explicit length 24 keeps the embedded NUL in the array. The text after it has no "=", so
    // valid being true shows parsing stops at the NUL.
    QTest::newRow("NUL ends the block") << kBlock + QByteArray("\0garbage without equals\n", 24) << true
                                        << "Test Product";
    // The value is everything after the first "=", with inner and outer spaces kept, so it comes
    // back as " a=b ".
    QTest::newRow("value with = and spaces")
        << QByteArray("ORV-VERSION 1\n[040904E4]\nProductName= a=b \n") << true << " a=b ";
    // An empty value is present as an empty string, not nullopt.
    QTest::newRow("empty value is present") << QByteArray("ORV-VERSION 1\n[040904E4]\nProductName=\n") << true << "";
    QTest::newRow("UTF-8") << QByteArray("ORV-VERSION 1\n[040904E4]\nProductName=Caf\xc3\xa9\n") << true
                           << QString::fromUtf8("Caf\xc3\xa9");
    QTest::newRow("item missing") << QByteArray("ORV-VERSION 1\n[040904E4]\nCompanyName=C\n") << true << "<none>";
    // The block is valid, but a lookup in a table it lacks gives nullopt.
    QTest::newRow("other table only") << QByteArray("ORV-VERSION 1\n[040704E4]\nProductName=P\n") << true << "<none>";
    QTest::newRow("empty section") << QByteArray() << false << "<none>";
    QTest::newRow("no format line") << QByteArray("[040904E4]\nProductName=P\n") << false << "<none>";
    QTest::newRow("unknown format version")
        << QByteArray("ORV-VERSION 2\n[040904E4]\nProductName=P\n") << false << "<none>";
    // Translation halves written without leading zeros make the whole block invalid.
    QTest::newRow("bad translation") << QByteArray("ORV-VERSION 1\nTranslation=409 4E4\n[040904E4]\n") << false
                                     << "<none>";
    // An item before any table header, a line without "=", or an empty item name each make the
    // whole block invalid.
    QTest::newRow("item outside a table") << QByteArray("ORV-VERSION 1\nProductName=P\n") << false << "<none>";
    QTest::newRow("line without =") << QByteArray("ORV-VERSION 1\n[040904E4]\nProductName\n") << false << "<none>";
    QTest::newRow("empty item name") << QByteArray("ORV-VERSION 1\n[040904E4]\n=P\n") << false << "<none>";
}

void TestVersionResource::blockParsing()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, valid);
    QFETCH(QString, productName);
    const auto resource = VersionResource::fromBlock(block);
    QCOMPARE(resource.hasVersionInfo(), valid);
    const auto value = resource.value(QStringLiteral("040904E4"), QStringLiteral("ProductName"));
    QCOMPARE(value.value_or(QStringLiteral("<none>")), productName);
}

void TestVersionResource::fileVersionComesFromTheFirstTranslation()
{
    const QByteArray block = "ORV-VERSION 1\n"
                             "Translation=0407 04e4\n"
                             "Translation=0409 04E4\n"
                             "[040904E4]\nFileVersion=2.5.0.1\n"
                             "[040704E4]\nFileVersion=2.5.0.2\n";
    const auto resource = VersionResource::fromBlock(block);
    QCOMPARE(resource.translations(), (QStringList{QStringLiteral("040704E4"), QStringLiteral("040904E4")}));
    QCOMPARE(resource.firstTranslation(), QStringLiteral("040704E4"));
    QCOMPARE(resource.fileVersion(), QStringLiteral("2.5.0.2"));

    // The first listed table lacks the item: empty, not the next table's.
    const auto withoutItem = VersionResource::fromBlock("ORV-VERSION 1\nTranslation=0407 04E4\nTranslation=0409 04E4\n"
                                                        "[040904E4]\nFileVersion=2.5.0.1\n[040704E4]\n");
    // The block is still valid; only the first translation's table lacks FileVersion.
    QVERIFY(withoutItem.hasVersionInfo());
    QCOMPARE(withoutItem.fileVersion(), QString());

    // No translations listed: no file version, though the tables are there.
    const auto noList = VersionResource::fromBlock("ORV-VERSION 1\n[040904E4]\nFileVersion=2.5.0.1\n");
    QVERIFY(noList.hasVersionInfo());
    QCOMPARE(noList.fileVersion(), QString());
}

ORV_TEST_GUILESS_MAIN(TestVersionResource)
#include "tst_versionresource.moc"
