// The export walk over crafted rows: grouping, skipping, totals, and the
// file it writes (bytes, replacement, and no partial file on failure).
#include "export/ExportWalk.h"
#include "platform/OrvError.h"
#include "tests/common/CraftedExportRows.h"
#include "tests/common/CraftedRowSource.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestMain.h"
#include "tests/common/WorkstationLocale.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using orv::OrvError;
using orv::platform::Currency;
using orv::testdata::CraftedRow;
using orv::testdata::CraftedRowSource;
// Registering CraftedRow as a metatype lets QTest data columns hold QList<CraftedRow>, which the
// data-driven cases below read back with QFETCH.
Q_DECLARE_METATYPE(orv::testdata::CraftedRow)
using namespace orv::exporting;

namespace {

} // namespace

// Each slot runs between init and cleanup, so every test starts under a United States English
// default locale with a new temporary folder. Each _data slot feeds its same-named test one row
// set per named case.
class TestExportWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void craftedRowsGiveTheFile();
    void craftedRowsUnderCommaDecimal();
    void exampleLine();
    void groupsAndTotals_data();
    void groupsAndTotals();
    void skippedRowsReadOnlyTheirDescription();
    void quantityIsReadOnlyForKnownPortions();
    void emptyResultWritesEmptyFile();
    void replacesExistingFile();
    void failureMidWalkKeepsOldFile();
    void failureBeforeFirstRowKeepsOldFile();
    void unwritableFolderFails();
    void unwritableCodesLeftOut_data();
    void unwritableCodesLeftOut();
    void codesThatSortTogether_data();
    void codesThatSortTogether();
    void codeAgainAfterItsLineFails();
    void unreadableValueNamesTheCode_data();
    void unreadableValueNamesTheCode();

private:
    // The default locale found before each test. cleanup puts it back so that a test that switches
    // to German does not carry that locale into the next test.
    QLocale m_savedLocale;
    // Held through a pointer so each test gets a new, empty folder. Resetting it in cleanup
    // removes the folder along with whatever the test wrote there.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestExportWalk::initTestCase()
{
    // Checked once before any test runs: a non-empty string says why the workstation's locale
    // cannot be used, and it becomes the failure message.
    const QString problem = orv::testsupport::workstationLocaleProblem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestExportWalk::init()
{
    m_savedLocale = QLocale();
    // A point-decimal default means tests that do not choose a locale see the same decimal symbol
    // on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_dir = std::make_unique<QTemporaryDir>();
    // Without a valid folder every path below would be unusable, so the test stops here before
    // writing anything.
    QVERIFY(m_dir->isValid());
}

void TestExportWalk::cleanup()
{
    QLocale::setDefault(m_savedLocale);
    m_dir.reset();
}

void TestExportWalk::craftedRowsGiveTheFile()
{
    // The workstation's own decimal symbol: a comma in the German run.
    const char decimal = orv::testsupport::useWorkstationLocale();
    CraftedRowSource rows(orv::testdata::craftedRows());
    const QString path = m_dir->filePath(QStringLiteral("ORVANTA.TXT"));
    // writeExportFile walks the rows into the file at path and returns the same counts as the
    // walk, checked here against the crafted fixture's own figures.
    const ExportCounts counts = writeExportFile(rows, path);
    QCOMPARE(counts.pluCodes, orv::testdata::craftedCodes());
    QCOMPARE(counts.orderItems, orv::testdata::craftedItems());
    const QByteArray bytes = fileBytes(path);
    QCOMPARE(bytes, orv::testdata::craftedFile(decimal));
    // The first line is code 1001, the quantity with two decimals, then the amount. Under a comma
    // decimal the separator and the decimal symbol are the same character, so "2,50" and "7,5" add
    // commas to the line.
    QVERIFY(bytes.startsWith(decimal == ',' ? "1001,2,50,7,5\r\n" : "1001,2.50,7.5\r\n"));
    // Only the target file may remain, so any working file used while writing must be gone
    // afterwards.
    QCOMPARE(folderEntries(m_dir->path()), QStringList{QStringLiteral("ORVANTA.TXT")});
}

void TestExportWalk::craftedRowsUnderCommaDecimal()
{
    // Only the default locale changes here; the written file must use the comma decimal that this
    // locale gives.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    CraftedRowSource rows(orv::testdata::craftedRows());
    const QString path = m_dir->filePath(QStringLiteral("ORVANTA.TXT"));
    writeExportFile(rows, path);
    const QByteArray bytes = fileBytes(path);
    QCOMPARE(bytes, orv::testdata::craftedFile(','));
    QVERIFY(bytes.startsWith("1001,2,50,7,5\r\n"));
}

void TestExportWalk::exampleLine()
{
    // Both rows have code 1001, so they make one line. The amounts 5.00 + 2.50 give 7.5, and
    // orderItems counts both rows even though only one line results.
    CraftedRowSource rows({{"1001", 0, 1, 2, "5.00", "Burger"}, {"1001", 1, 1, 1, "2.50", "Burger"}});
    QStringList lines;
    // walkExport hands each line to the sink as text, with no line ending, and formats with the
    // given decimal symbol, so no file or locale is involved.
    const ExportCounts counts = walkExport(
        rows, [&](QStringView l) { lines.append(l.toString()); }, ".");
    QCOMPARE(lines, QStringList{"1001,2.50,7.5"});
    QCOMPARE(counts.pluCodes, 1);
    QCOMPARE(counts.orderItems, 2);
}

void TestExportWalk::groupsAndTotals_data()
{
    QTest::addColumn<QList<CraftedRow>>("rows");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("items");

    // Descriptions starting with "No " or "-No " mark rows that are skipped. With every row
    // skipped there is no line, and the item count is 0.
    QTest::newRow("every row skipped") << QList<CraftedRow>{{"A", 0, 1, 1, "1", "No a"}, {"B", 0, 1, 1, "1", "-No b"}}
                                       << QStringList{} << 0;
    // Skipped B sits between A and C; each of A and C still makes its own line. The items total of
    // 2 counts only the rows that were not skipped.
    QTest::newRow("skipped row between groups")
        << QList<CraftedRow>{{"A", 0, 1, 1, "1", "x"}, {"B", 0, 1, 1, "5", "No b"}, {"C", 0, 1, 1, "2", "y"}}
        << QStringList{"A,1.00,1", "C,1.00,2"} << 2;
    // A skipped row with another code neither ends nor starts a group.
    QTest::newRow("skipped row inside a group")
        << QList<CraftedRow>{{"A", 0, 1, 1, "1", "x"}, {"B", 0, 1, 1, "5", "No b"}, {"A", 0, 1, 1, "2", "y"}}
        << QStringList{"A,2.00,3"} << 2;
    // Trailing skipped rows must neither drop nor alter the last open group. A keeps the quantity
    // and amount of its first row only.
    QTest::newRow("skipped rows at the very end")
        << QList<CraftedRow>{{"A", 0, 1, 1, "1", "x"}, {"A", 0, 1, 1, "1", "No x"}, {"B", 0, 1, 1, "1", "No y"}}
        << QStringList{"A,1.00,1"} << 1;
    // The expected 0.03 is three times 0.01: each row's 0.0050 is rounded to a cent before it is
    // added. Adding first would give 0.015.
    QTest::newRow("half cents per row") << QList<CraftedRow>{{"A", 0, 1, 1, "0.0050", ""},
                                                             {"A", 0, 1, 1, "0.0050", ""},
                                                             {"A", 0, 1, 1, "0.0050", ""}}
                                        << QStringList{"A,3.00,0.03"} << 3;
    // Halves round away from zero: -0.0050 gives -0.01 and -1.0049 gives -1.00, so the total is
    // -1.01.
    QTest::newRow("negative half cents") << QList<CraftedRow>{{"A", 0, 1, 1, "-0.0050", ""},
                                                              {"A", 0, 1, 1, "-1.0049", ""}}
                                         << QStringList{"A,2.00,-1.01"} << 2;
    // Totals start again at each new code. The amount drops trailing zeros (12, 7.5), while the
    // quantity always keeps two decimals.
    QTest::newRow("totals reset per group")
        << QList<CraftedRow>{{"A", 0, 1, 2, "12.00", ""}, {"B", 0, 1, 1, "7.50", ""}}
        << QStringList{"A,2.00,12", "B,1.00,7.5"} << 2;
    // An empty code still forms its own group, so its line begins with the separator.
    QTest::newRow("empty code is a code") << QList<CraftedRow>{{"", 0, 1, 1, "1", ""}, {"A", 0, 1, 1, "1", ""}}
                                          << QStringList{",1.00,1", "A,1.00,1"} << 2;
    // Codes are compared with case, so "a" and "A" make two lines.
    QTest::newRow("codes differ by case") << QList<CraftedRow>{{"a", 0, 1, 1, "1", ""}, {"A", 0, 1, 1, "1", ""}}
                                          << QStringList{"a,1.00,1", "A,1.00,1"} << 2;
}

void TestExportWalk::groupsAndTotals()
{
    QFETCH(QList<CraftedRow>, rows);
    QFETCH(QStringList, lines);
    QFETCH(int, items);
    CraftedRowSource source(rows);
    QStringList written;
    const ExportCounts counts = walkExport(
        source, [&](QStringView l) { written.append(l.toString()); }, ".");
    QCOMPARE(written, lines);
    // In every case the number of codes counted equals the number of lines written.
    QCOMPARE(counts.pluCodes, lines.size());
    QCOMPARE(counts.orderItems, items);
}

void TestExportWalk::skippedRowsReadOnlyTheirDescription()
{
    CraftedRowSource rows({{"A", 0, 1, 1, "1", "No a"}});
    walkExport(
        rows, [](QStringView) {}, ".");
    // rows.reads records each value fetched as "row:field". Under default options a skipped row
    // fetches nothing but its description, so the skip is decided before any other field is read.
    QCOMPARE(rows.reads, QStringList{"0:Receipt Description"});
}

void TestExportWalk::quantityIsReadOnlyForKnownPortions()
{
    // Row 1 has portion size 7 and a quantity that cannot be read: the
    // walk must not ask for it. Row 2 has portion size 1 and the same fault.
    CraftedRowSource rows({{"A", 0, 1, 1, "1", ""}, {"A", 7, 1, 0, "2", ""}, {"B", 1, 1, 0, "3", ""}});
    // Indexes start at 0. Row 1 carries an unknown portion size, so its quantity must never be
    // asked for. Row 2's portion size is known, so its quantity is read and throws.
    rows.unreadableQuantityRows = {1, 2};
    QStringList written;
    QVERIFY_THROWS_EXCEPTION(OrvError, walkExport(
                                           rows, [&](QStringView l) { written.append(l.toString()); }, "."));
    // Group A was complete and written before row 2 failed.
    QCOMPARE(written, QStringList{"A,1.00,3"});
    QVERIFY(!rows.reads.contains("1:Quantity"));
    // The amount of row 1 is still read and counted: group A's amount is 1 + 2 = 3 while its
    // quantity stays 1.00.
    QVERIFY(rows.reads.contains("1:Amount"));
}

void TestExportWalk::emptyResultWritesEmptyFile()
{
    const QString path = m_dir->filePath(QStringLiteral("out.txt"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content\r\n");
    old.close();
    // No rows at all: the old content must be replaced by an empty file, not kept and not deleted.
    CraftedRowSource rows({});
    const ExportCounts counts = writeExportFile(rows, path);
    QCOMPARE(counts.pluCodes, 0);
    QCOMPARE(counts.orderItems, 0);
    QVERIFY(QFile::exists(path));
    QCOMPARE(QFileInfo(path).size(), 0);
}

void TestExportWalk::replacesExistingFile()
{
    const QString path = m_dir->filePath(QStringLiteral("out.txt"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old file is far larger than the new line. An in-place overwrite would leave its tail
    // behind, so the exact-bytes check below proves the file was replaced.
    old.write(QByteArray(100000, 'x'));
    old.close();
    CraftedRowSource rows({{"A", 0, 1, 1, "1", ""}});
    writeExportFile(rows, path);
    QCOMPARE(fileBytes(path), QByteArray("A,1.00,1\r\n"));
    // No leftover working file may sit beside the result.
    QCOMPARE(folderEntries(m_dir->path()), QStringList{QStringLiteral("out.txt")});
    // A new file gets the usual permissions, not those of a private temporary file.
    QVERIFY(QFileInfo(path).permission(QFileDevice::ReadOther));
}

void TestExportWalk::failureMidWalkKeepsOldFile()
{
    const QString path = m_dir->filePath(QStringLiteral("ORVANTA.TXT"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("previous export\r\n");
    old.close();
    // Enough rows that part of the new file has reached the disk before the failure.
    QList<CraftedRow> many;
    // Zero-padded six-digit codes make every row its own code, in ascending order, so the walk has
    // written many lines before the failure.
    for (int i = 0; i < 50000; ++i)
        many.append({QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), 0, 1, 1, "1.00", "Item"});
    CraftedRowSource rows(many);
    // The source throws when row 40000 is reached, partway through the walk.
    rows.failAtRow = 40000;
    try {
        writeExportFile(rows, path);
        QFAIL("the walk should have failed");
    } catch (const OrvError& e) {
        // The source's own error message must reach the caller unchanged.
        QCOMPARE(e.message(), QStringLiteral("Lost connection to server during query"));
    }
    // Both the old content and the folder listing must be exactly as before: the partly written
    // new file is discarded.
    QCOMPARE(fileBytes(path), QByteArray("previous export\r\n"));
    QCOMPARE(folderEntries(m_dir->path()), QStringList{QStringLiteral("ORVANTA.TXT")});
}

void TestExportWalk::failureBeforeFirstRowKeepsOldFile()
{
    CraftedRowSource rows({{"A", 0, 1, 1, "1", ""}});
    // Failing at row 0 means no row is ever delivered; the folder must stay empty, with no new or
    // working file.
    rows.failAtRow = 0;
    const QString path = m_dir->filePath(QStringLiteral("new.txt"));
    QVERIFY_THROWS_EXCEPTION(OrvError, writeExportFile(rows, path));
    QVERIFY(folderEntries(m_dir->path()).isEmpty());
}

void TestExportWalk::unwritableFolderFails()
{
    CraftedRowSource rows({{"A", 0, 1, 1, "1", ""}});
    // The missing subfolder makes the file impossible to create. The error text must name the full
    // path.
    const QString path = m_dir->filePath(QStringLiteral("no such folder/out.txt"));
    try {
        writeExportFile(rows, path);
        QFAIL("creating the file should have failed");
    } catch (const OrvError& e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    QVERIFY(folderEntries(m_dir->path()).isEmpty());
    // Nothing was read from the rows: the file is created before the walk.
    QVERIFY(rows.reads.isEmpty());
}

void TestExportWalk::unwritableCodesLeftOut_data()
{
    QTest::addColumn<QStringList>("codes");
    // Each shared case supplies a name and a list of codes that cannot go into the file.
    for (const auto& c : orv::testdata::unwritableCodeCases())
        QTest::newRow(c.name) << c.codes;
    // Only a row source can hand out these: no server sends them as text.
    QTest::newRow("half of a surrogate pair") << QStringList{QStringLiteral("HALF") + QChar(0xD83D)};
    QTest::newRow("C1 control (next line)") << QStringList{QStringLiteral("NEL\u0085X")};
    QTest::newRow("undefined byte of the code page") << QStringList{QStringLiteral("U\u0081")};
    // One case with every shared code at once checks the totals, and the listed codes, when many
    // codes are left out together.
    QTest::newRow("all of them at once") << [] {
        QStringList all;
        for (const auto& c : orv::testdata::unwritableCodeCases())
            all += c.codes;
        return all;
    }();
}

void TestExportWalk::unwritableCodesLeftOut()
{
    QFETCH(QStringList, codes);
    // The ordinary codes alone give the file that must come out unchanged.
    CraftedRowSource ordinary(orv::testdata::ordinaryCodeRows());
    const QString alonePath = m_dir->filePath(QStringLiteral("alone.txt"));
    writeExportFile(ordinary, alonePath);
    // This baseline proves the ordinary rows alone give the expected file, so any difference below
    // comes from the added codes.
    QCOMPARE(fileBytes(alonePath), orv::testdata::ordinaryCodeFile());

    // rowsWithCodes mixes the given codes into the ordinary rows; the file must still match the
    // baseline byte for byte.
    CraftedRowSource rows(orv::testdata::rowsWithCodes(codes));
    const QString path = m_dir->filePath(QStringLiteral("ORVANTA.TXT"));
    const ExportCounts counts = writeExportFile(rows, path);
    const QByteArray bytes = fileBytes(path);
    QCOMPARE(bytes, orv::testdata::ordinaryCodeFile());
    QStringList seen;
    // A left-out code that leaked a comma, CR or LF, or that repeated a code, would break the
    // three-field, single-CR and uniqueness checks in this loop.
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        QCOMPARE(line.count(','), 2); // three fields
        QVERIFY(line.endsWith('\r'));
        QCOMPARE(line.count('\r'), 1);
        const QString code = QString::fromLatin1(line.left(line.indexOf(',')));
        QVERIFY2(!seen.contains(code), qPrintable(code));
        seen.append(code);
    }
    // The counts cover only the written codes: 3 of each, whatever codes were added.
    QCOMPARE(counts.pluCodes, 3);
    QCOMPARE(counts.orderItems, 3);

    const LeftOutFigures& out = counts.leftOut;
    // Each left-out code is expected to bring 2 items and an amount whose raw value is 37500, so
    // the totals scale with codes.size().
    QCOMPARE(out.unwritableCodeCount, codes.size());
    QCOMPARE(out.unwritableItems, 2 * codes.size());
    QCOMPARE(out.unwritableAmount.value, 37500 * codes.size());
    QStringList listed;
    for (const UnwritableCode& code : out.unwritableCodes) {
        listed.append(code.code);
        QCOMPARE(code.items, 2);
        QCOMPARE(code.amount.value, 37500);
    }
    QStringList sorted = codes;
    // Sorting by UCS-4 code points, not UTF-16 units, orders characters beyond the basic plane by
    // their full code point. Only the first kListedUnwritableCodes codes in that order are listed.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    QCOMPARE(listed, sorted.first(std::min<qsizetype>(sorted.size(), kListedUnwritableCodes)));
}

void TestExportWalk::codesThatSortTogether_data()
{
    QTest::addColumn<QList<CraftedRow>>("rows");
    QTest::addColumn<QStringList>("lines");
    // Collations pad with blanks: "T1" and "T1 " sort as equal, so their rows
    // may come mixed; each code still makes one line, with all its rows.
    QTest::newRow("trailing blank") << QList<CraftedRow>{{"T1", 0, 1, 1, "1", ""},
                                                         {"T1 ", 0, 1, 2, "2", ""},
                                                         {"T1", 0, 1, 4, "4", ""},
                                                         {"T2", 0, 1, 1, "1", ""}}
                                    << QStringList{"T1,5.00,5", "T1 ,2.00,2", "T2,1.00,1"};
    // "a" collects rows 0 and 2 (5.00, 5) around "A", which keeps 2.00 and 2.
    QTest::newRow("letter case") << QList<CraftedRow>{{"a", 0, 1, 1, "1", ""},
                                                      {"A", 0, 1, 2, "2", ""},
                                                      {"a", 0, 1, 4, "4", ""}}
                                 << QStringList{"a,5.00,5", "A,2.00,2"};
    // The skipped "T1 " row between two T1 rows leaves one T1 line with both of T1's rows.
    QTest::newRow("a skipped row between")
        << QList<CraftedRow>{{"T1", 0, 1, 1, "1", ""}, {"T1 ", 0, 1, 2, "2", "No salt"}, {"T1", 0, 1, 4, "4", ""}}
        << QStringList{"T1,5.00,5"};
}

void TestExportWalk::codesThatSortTogether()
{
    QFETCH(QList<CraftedRow>, rows);
    QFETCH(QStringList, lines);
    CraftedRowSource source(rows);
    QStringList written;
    walkExport(
        source, [&](QStringView l) { written.append(l.toString()); }, ".");
    QCOMPARE(written, lines);
}

void TestExportWalk::codeAgainAfterItsLineFails()
{
    // A server whose order puts a code's rows apart (here "A" after "B"):
    // a second "A" line must never be written.
    const QString path = m_dir->filePath(QStringLiteral("ORVANTA.TXT"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("previous export\r\n");
    old.close();
    // Unlike the collation-equal codes above, A and B are distinct groups. A's line is already out
    // when A returns, so the walk must fail instead of writing A twice.
    CraftedRowSource rows({{"A", 0, 1, 1, "1", ""}, {"B", 0, 1, 1, "1", ""}, {"A", 0, 1, 1, "1", ""}});
    try {
        writeExportFile(rows, path);
        QFAIL("the walk should have failed");
    } catch (const OrvError& e) {
        QVERIFY2(e.message().startsWith("The rows of PLU code \"A\" came again"), qPrintable(e.message()));
    }
    // Because the walk failed, the previous file must stay in place untouched.
    QCOMPARE(fileBytes(path), QByteArray("previous export\r\n"));
}

void TestExportWalk::unreadableValueNamesTheCode_data()
{
    QTest::addColumn<QList<CraftedRow>>("rows");
    QTest::addColumn<int>("unreadableQuantityRow");
    QTest::addColumn<QString>("message");
    const QString quantity = "'x' is not a valid integer value (field \"Quantity\")";
    // Row 1 (Q1) has the unreadable quantity, and the message puts its code before the value
    // error.
    QTest::newRow("quantity") << QList<CraftedRow>{{"A", 0, 1, 1, "1", ""}, {"Q1", 0, 1, 1, "1", ""}} << 1
                              << "PLU code \"Q1\": " + quantity;
    // An index of -1 matches no row, so every quantity reads normally and only the amount fails.
    QTest::newRow("amount out of range") << QList<CraftedRow>{{"A1", 0, 1, 1, "1e30", ""}} << -1
                                         << "PLU code \"A1\": '1e30' is outside the range of a currency value";
    // With countLeftOut on, a skipped "No" row's amount is read as well, so its bad value surfaces
    // naming its code.
    QTest::newRow("amount of a \"No\" modifier") << QList<CraftedRow>{{"N1", 0, 1, 1, "1e30", "No onions"}} << -1
                                                 << "PLU code \"N1\": '1e30' is outside the range of a currency value";
    // A code that cannot be written is shown escaped, with CR and LF as \r and \n, so the message
    // stays on one line.
    QTest::newRow("amount of a code that cannot be written")
        << QList<CraftedRow>{{"C\r\nD", 0, 1, 1, "abc", ""}} << -1
        << "PLU code \"C\\r\\nD\": 'abc' is not a valid currency value";
}

void TestExportWalk::unreadableValueNamesTheCode()
{
    QFETCH(QList<CraftedRow>, rows);
    QFETCH(int, unreadableQuantityRow);
    QFETCH(QString, message);
    CraftedRowSource source(rows);
    source.unreadableQuantityRows = {unreadableQuantityRow};
    WalkOptions options;
    // Counting left-out rows makes the walk read values from skipped and unwritable rows, which
    // the last two cases rely on.
    options.countLeftOut = true;
    try {
        // This form of walkExport gives the sink an ExportLine rather than text, and it takes the
        // options as a fourth argument.
        walkExport(
            source, [](const ExportLine&) {}, ".", options);
        QFAIL("the walk should have failed");
    } catch (const RowValueError& e) {
        QCOMPARE(e.message(), message);
    }
}

ORV_TEST_GUILESS_MAIN(TestExportWalk)
#include "tst_exportwalk.moc"
