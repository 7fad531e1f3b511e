// What a walk does besides its lines: progress counts, cancel, the tally of
// what the file leaves out and the parts of each line; the texts of the
// left-out figures; the preview's table, sorting, totals and copy text.
#include "export/ExportChecks.h"
#include "export/ExportWalk.h"
#include "export/PreviewProcedure.h"
#include "export/PreviewTableModel.h"
#include "platform/OrvError.h"
#include "platform/TextFile.h"
#include "tests/common/CraftedExportRows.h"
#include "tests/common/CraftedRowSource.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestMain.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using orv::platform::Currency;
using orv::testdata::CraftedRow;
using orv::testdata::CraftedRowSource;
using namespace orv::exporting;

namespace {

// Builds count rows in which every three consecutive rows share one code: i/3 zero-padded to six
// digits. For example, rows 6 to 8 all get "000002", so 900 rows give 300 codes.
QList<CraftedRow> manyRows(int count)
{
    QList<CraftedRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("%1").arg(i / 3, 6, 10, QLatin1Char('0')), 0, 1, 1, "1.00", "Item"});
    return rows;
}

// Walk options with progress reporting attached and the tally of left-out figures on unless asked
// otherwise.
WalkOptions watched(ExportProgress& progress, bool countLeftOut = true)
{
    WalkOptions options;
    options.progress = &progress;
    options.countLeftOut = countLeftOut;
    return options;
}

// Takes its arguments in display order and reorders them into PreviewLine's field order. The
// amount arrives in ten-thousandths, for example 75000 for 7.50.
PreviewLine previewLine(const QString& code, const QString& quantity, qint64 hundredths, const QString& amount,
                        qint64 tenThousandths, qint64 items)
{
    return {code, quantity, amount, items, hundredths, Currency::fromTenThousandths(tenThousandths)};
}

} // namespace

class TestWalkOptions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void leftOutOfTheCraftedRows();
    void leftOutOnlyWhenAskedFor();
    void linesInTheirParts();
    void progressCountsRowsAndLines();
    void cancelStopsTheWalk_data();
    void cancelStopsTheWalk();
    void cancelKeepsTheOldFile_data();
    void cancelKeepsTheOldFile();
    void leftOutLines_data();
    void leftOutLines();
    void completionDetailsNameTheFullPath();
    void leftOutLinesNameUnwritableCodes();
    void previewTableSortsNumbers_data();
    void previewTableSortsNumbers();
    void previewTotalsAndCopyText();
    void previewReportFollowsTheColumns();

private:
    // The default locale at the start of each test, put back in cleanup so German or US settings
    // do not leak between tests.
    QLocale m_savedLocale;
    // A fresh temporary folder per test, removed in cleanup along with any files left in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWalkOptions::init()
{
    m_savedLocale = QLocale();
    // US English makes the default decimal symbol a point, which the expected texts assume unless
    // a test switches locale itself.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestWalkOptions::cleanup()
{
    QLocale::setDefault(m_savedLocale);
    m_dir.reset();
}

void TestWalkOptions::leftOutOfTheCraftedRows()
{
    CraftedRowSource rows(orv::testdata::craftedRows());
    ExportProgress progress;
    QStringList lines;
    // Counting left-out figures must not change what is written: the lines joined as a text file
    // must equal the crafted file, byte for byte.
    const ExportCounts counts = walkExport(
        rows, [&](const ExportLine& line) { lines.append(line.text.toString()); }, ".", watched(progress));
    // The tally changes nothing in the lines or the counts.
    QCOMPARE(orv::platform::textFileBytes(lines), orv::testdata::craftedFile('.'));
    QCOMPARE(counts.pluCodes, orv::testdata::craftedCodes());
    QCOMPARE(counts.orderItems, orv::testdata::craftedItems());
    const LeftOutFigures& leftOut = counts.leftOut;
    QCOMPARE(leftOut.noModifierItems, orv::testdata::craftedNoModifierItems());
    QCOMPARE(leftOut.noModifierAmount.value, orv::testdata::craftedNoModifierAmount());
    QCOMPARE(leftOut.quantityNotCountedItems, orv::testdata::craftedQuantityNotCountedItems());
    // Only the server knows these.
    QCOMPARE(leftOut.noPluCodeItems, 0);
    QCOMPARE(leftOut.voidedOrders, 0);
}

void TestWalkOptions::leftOutOnlyWhenAskedFor()
{
    CraftedRowSource rows(orv::testdata::craftedRows());
    ExportProgress progress;
    const ExportCounts counts = walkExport(
        rows, [](const ExportLine&) {}, ".", watched(progress, false));
    QCOMPARE(counts.leftOut.noModifierItems, 0);
    QCOMPARE(counts.leftOut.noModifierAmount.value, 0);
    QCOMPARE(counts.leftOut.quantityNotCountedItems, 0);
    QCOMPARE(counts.orderItems, orv::testdata::craftedItems());
}

void TestWalkOptions::linesInTheirParts()
{
    // Two 1001 rows merge into one line and the "No onions" row is left out: the amount is 5.00 +
    // 2.50 = 7.5, not 8.5, and there are 2 order items. The last row gives a negative line.
    CraftedRowSource rows({{"1001", 0, 1, 2, "5.00", "Burger"},
                           {"1001", 1, 1, 1, "2.50", "Burger"},
                           {"1001", 0, 1, 1, "1.00", "No onions"},
                           {"B", 0, 1, -1, "-3.2500", "Refund"}});
    QList<QStringList> parts;
    QList<double> quantities;
    QList<qint64> items;
    QList<qint64> amounts;
    ExportProgress progress;
    walkExport(
        rows,
        [&](const ExportLine& line) {
            // The line text is its three parts joined by commas, even though the decimal symbol
            // here is also a comma.
            QCOMPARE(line.text, QStringLiteral("%1,%2,%3").arg(line.pluCode, line.quantityText, line.amountText));
            parts.append({line.pluCode.toString(), line.quantityText.toString(), line.amountText.toString()});
            quantities.append(line.quantity);
            items.append(line.orderItems);
            amounts.append(line.amountTotal.value);
        },
        ",", watched(progress));
    // Amounts drop trailing zeros ("7,5", and "-3.2500" becomes "-3,25"), while quantities keep
    // two decimals ("2,50").
    QCOMPARE(parts, (QList<QStringList>{{"1001", "2,50", "7,5"}, {"B", "-1,00", "-3,25"}}));
    QCOMPARE(quantities, (QList<double>{2.5, -1.0}));
    QCOMPARE(items, (QList<qint64>{2, 1}));
    // Amount totals are in ten-thousandths: 7.5 becomes 75000 and -3.25 becomes -32500.
    QCOMPARE(amounts, (QList<qint64>{75000, -32500}));
}

void TestWalkOptions::progressCountsRowsAndLines()
{
    CraftedRowSource rows(orv::testdata::craftedRows());
    ExportProgress progress;
    QList<qint64> rowsSeenAtLines;
    walkExport(
        rows, [&](const ExportLine&) { rowsSeenAtLines.append(progress.rowsWalked()); }, ".", watched(progress));
    // Every row counts as walked, skipped ones included.
    QCOMPARE(progress.rowsWalked(), orv::testdata::craftedRows().size());
    // Every code in the crafted rows yields exactly one line.
    QCOMPARE(progress.linesWritten(), orv::testdata::craftedCodes());
    // A line is handed on when the first row of the next code has been walked.
    QCOMPARE(rowsSeenAtLines.first(), 4);
    QVERIFY(!progress.cancelRequested());
}

void TestWalkOptions::cancelStopsTheWalk_data()
{
    // With three rows per code, a code's line is handed on only when the next code's first row is
    // walked. A cancel at row 500 leaves rows 0 to 499 walked, and code 166 begins at row 498, so
    // 166 = 500/3 lines are out.
    QTest::addColumn<int>("cancelAtRow"); // the hook asks for the cancel as the walk moves onto this row
    QTest::addColumn<int>("rowsWalked");
    QTest::newRow("before the first row") << 0 << 0;
    QTest::newRow("in the middle") << 500 << 500;
    QTest::newRow("at the last row") << 899 << 899;
}

void TestWalkOptions::cancelStopsTheWalk()
{
    QFETCH(int, cancelAtRow);
    QFETCH(int, rowsWalked);
    CraftedRowSource rows(manyRows(900));
    ExportProgress progress;
    // The hook runs as the source moves onto each row, so the cancel is seen before that row
    // counts as walked.
    rows.onMove = [&](int row) {
        if (row == cancelAtRow)
            progress.requestCancel();
    };
    int lines = 0;
    QVERIFY_THROWS_EXCEPTION(ExportCancelled, walkExport(
                                                  rows, [&](const ExportLine&) { ++lines; }, ".", watched(progress)));
    QCOMPARE(progress.rowsWalked(), rowsWalked);
    // At row 899 the lines are 899/3 = 299: codes 0 to 298, since code 299's line would only be
    // handed on at the walk's end.
    QCOMPARE(lines, rowsWalked / 3);
}

void TestWalkOptions::cancelKeepsTheOldFile_data()
{
    QTest::addColumn<int>("cancelAtRow"); // the walk's end is row 50000
    QTest::newRow("mid walk, part of the file on disk") << 40000;
    QTest::newRow("after the last row, before the file replaces the old one") << 50000;
}

// Whether the cancel comes mid walk or after the last row, the walk throws ExportCancelled and the
// previous file must stay as it was.
void TestWalkOptions::cancelKeepsTheOldFile()
{
    QFETCH(int, cancelAtRow);
    const QString path = m_dir->filePath(QStringLiteral("ORVANTA.TXT"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("previous export\r\n");
    old.close();

    CraftedRowSource rows(manyRows(50000));
    ExportProgress progress;
    rows.onMove = [&](int row) {
        if (row == cancelAtRow)
            progress.requestCancel();
    };
    QVERIFY_THROWS_EXCEPTION(ExportCancelled, writeExportFile(rows, path, watched(progress)));
    // For the row 50000 case the hook fires past the last row, so all 50000 rows count as walked
    // and the cancel still wins.
    QCOMPARE(progress.rowsWalked(), std::min(cancelAtRow, 50000));
    QCOMPARE(fileBytes(path), QByteArray("previous export\r\n"));
    // Only the old file remains, so whatever the cancelled walk wrote to disk was removed.
    QCOMPARE(folderEntries(m_dir->path()), QStringList{QStringLiteral("ORVANTA.TXT")});
}

void TestWalkOptions::leftOutLines_data()
{
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<qint64>("noPluAmount");
    QTest::addColumn<qint64>("noModifierAmount");
    QTest::addColumn<QStringList>("lines");

    // 10387958500 ten-thousandths shows as 1038795.85, and a zero amount still shows as 0.00.
    // Amounts here always keep two decimals.
    QTest::newRow("point") << "." << qint64(10387958500) << qint64(0)
                           << QStringList{"Items without a PLU code: 86000, amount 1038795.85",
                                          "Items skipped as \"No\" modifiers: 63762, amount 0.00",
                                          "Items whose quantity did not count: 30098",
                                          "Voided orders in the range: 3302"};
    // With a comma, 120000 shows as 12,00 and -75000 as -7,50.
    QTest::newRow("comma, whole and half amounts")
        << "," << qint64(120000) << qint64(-75000)
        << QStringList{"Items without a PLU code: 86000, amount 12,00",
                       "Items skipped as \"No\" modifiers: 63762, amount -7,50",
                       "Items whose quantity did not count: 30098", "Voided orders in the range: 3302"};
}

void TestWalkOptions::leftOutLines()
{
    QFETCH(QString, decimal);
    QFETCH(qint64, noPluAmount);
    QFETCH(qint64, noModifierAmount);
    QFETCH(QStringList, lines);
    LeftOutFigures figures;
    figures.noPluCodeItems = 86000;
    figures.noPluCodeAmount = Currency::fromTenThousandths(noPluAmount);
    figures.noModifierItems = 63762;
    figures.noModifierAmount = Currency::fromTenThousandths(noModifierAmount);
    figures.quantityNotCountedItems = 30098;
    figures.voidedOrders = 3302;
    QCOMPARE(orv::exporting::leftOutLines(figures, decimal), lines);
}

// The German default locale is set after the counts, so the decimal symbol is read when
// completionDetails runs. 25000 ten-thousandths then shows as 2,50.
void TestWalkOptions::completionDetailsNameTheFullPath()
{
    ExportCounts counts;
    counts.leftOut.noPluCodeAmount = Currency::fromTenThousandths(25000);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList details = completionDetails(counts, QStringLiteral("out/ORVANTA.TXT"));
    QCOMPARE(details.size(), 6);
    // A relative path is shown resolved against the current folder.
    QCOMPARE(details[0], QStringLiteral("Export file: ") + QDir::current().absoluteFilePath("out/ORVANTA.TXT"));
    // The user's decimal symbol, named.
    QCOMPARE(details[1], QStringLiteral("Decimal symbol in the file: \",\" (comma)"));
    QCOMPARE(details[2], QStringLiteral("Items without a PLU code: 0, amount 2,50"));
}

void TestWalkOptions::leftOutLinesNameUnwritableCodes()
{
    // More codes than are named one by one; each escaped, so that no code
    // breaks the list's lines.
    QList<CraftedRow> rows;
    // 25 codes, each ending in CR LF, one row each at 0.5. The two "Y,1" rows hold a comma and add
    // -0.25 + 2.00 = 1.75. That gives 27 items and an amount of 12.50 + 1.75 = 14.25.
    for (int i = 0; i < 25; ++i)
        rows.append({QStringLiteral("X%1\r\n").arg(i, 2, 10, QLatin1Char('0')), 0, 1, 1, "0.5000", "Bad"});
    rows.append({"Y,1", 0, 1, 1, "-0.2500", "Bad"});
    rows.append({"Y,1", 0, 1, 1, "2.0000", "Bad"});
    CraftedRowSource source(rows);
    const ExportCounts counts = walkExport(
        source, [](const ExportLine&) { QFAIL("no line may be written"); }, ".", WalkOptions());
    QCOMPARE(counts.pluCodes, 0);
    // Only the first kListedUnwritableCodes codes are kept by name, although there are 26 distinct
    // ones.
    QCOMPARE(counts.leftOut.unwritableCodes.size(), kListedUnwritableCodes);

    const QStringList lines = orv::exporting::leftOutLines(counts.leftOut, ",");
    // The lines are the four usual figures, one summary line, 20 named codes and one line for the
    // rest.
    QCOMPARE(lines.size(), 4 + 1 + 20 + 1);
    QCOMPARE(lines[4],
             QStringLiteral("Items whose PLU code cannot be written to the file (a comma, a control character "
                            "or a character outside its code page): 27, amount 14,25"));
    // CR and LF appear escaped as \r\n, so the list keeps one code per line.
    QCOMPARE(lines[5], QStringLiteral("  PLU code \"X00\\r\\n\": 1 items, amount 0,50"));
    QCOMPARE(lines[24], QStringLiteral("  PLU code \"X19\\r\\n\": 1 items, amount 0,50"));
    // The 26 - 20 = 6 unnamed codes hold the remaining 27 - 20 = 7 items.
    QCOMPARE(lines[25], QStringLiteral("  6 further PLU codes: 7 items"));
    // Without such codes, the figures are the four lines as before.
    QCOMPARE(orv::exporting::leftOutLines(LeftOutFigures(), ".").size(), 4);
}

void TestWalkOptions::previewTableSortsNumbers_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending"); // the codes in ascending order of the column

    // Text order would put "10.00" before "9.00", "-1.00" before "-2.00"
    // and "12" before "7.5".
    QTest::newRow("quantity") << int(PreviewTableModel::Quantity) << QStringList{"D", "C", "B", "A"};
    // Amount sorts by ten-thousandths: -32500, 300, 75000, 120000 gives C, D, A, B.
    QTest::newRow("amount") << int(PreviewTableModel::Amount) << QStringList{"C", "D", "A", "B"};
    // Order items 2, 9, 10, 100 give B, C, D, A, whereas text order would put 10 and 100 before 2.
    QTest::newRow("order items") << int(PreviewTableModel::OrderItems) << QStringList{"B", "C", "D", "A"};
    QTest::newRow("code") << int(PreviewTableModel::PluCode) << QStringList{"A", "B", "C", "D"};
}

void TestWalkOptions::previewTableSortsNumbers()
{
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    PreviewTableModel model;
    model.setLines(
        {previewLine("A", "10.00", 1000, "7.50", 75000, 100), previewLine("B", "9.00", 900, "12.00", 120000, 2),
         previewLine("C", "-1.00", -100, "-3.25", -32500, 9), previewLine("D", "-2.00", -200, "0.03", 300, 10)});
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&model);
    // The proxy sorts on SortRole, which carries numbers, while the display role keeps each line's
    // text.
    sorted.setSortRole(PreviewTableModel::SortRole);
    sorted.sort(column, Qt::AscendingOrder);
    QStringList codes;
    for (int row = 0; row < sorted.rowCount(); ++row)
        codes.append(sorted.index(row, PreviewTableModel::PluCode).data().toString());
    QCOMPARE(codes, ascending);
    // What the table shows is the line's text.
    QCOMPARE(model.index(3, PreviewTableModel::Quantity).data().toString(), QStringLiteral("-2.00"));
    QCOMPARE(model.index(0, PreviewTableModel::Amount).data().toString(), QStringLiteral("7.50"));
}

void TestWalkOptions::previewTotalsAndCopyText()
{
    ExportPreviewData data;
    data.decimalSymbol = QStringLiteral(",");
    // The quantity total is 1000 + 13 - 100 = 913 hundredths, shown as 9,13. The amount total is
    // 75000 + 120000 - 32500 = 162500, shown as 16,25. The code and item counts are taken from
    // data.counts.
    data.lines = {previewLine("A", "10,00", 1000, "7,50", 75000, 100), previewLine("B", "0,13", 13, "12,00", 120000, 2),
                  previewLine("C", "-1,00", -100, "-3,25", -32500, 9)};
    data.counts.pluCodes = 3;
    data.counts.orderItems = 111;
    // The totals add what the table shows, so a spreadsheet's sum agrees.
    QCOMPARE(previewTotalsText(data),
             QStringLiteral("Totals: 3 PLU codes, 111 order items, quantity 9,13, amount 16,25"));
    // The list {2, 0, 1} gives the row order, C, A, B, after a header line; cells are
    // tab-separated and every row ends in a newline.
    QCOMPARE(previewTabSeparated(data, {2, 0, 1}),
             QStringLiteral("PLU Code\tQuantity\tAmount\tOrder Items\nC\t-1,00\t-3,25\t9\nA\t10,00\t7,50\t100\n"
                            "B\t0,13\t12,00\t2\n"));
}

void TestWalkOptions::previewReportFollowsTheColumns()
{
    ExportPreviewData data;
    data.decimalSymbol = QStringLiteral(",");
    data.lines = {previewLine("A", "10,00", 1000, "7,50", 75000, 100),
                  previewLine("B<&>", "0,13", 13, "12,00", 120000, 2),
                  previewLine("C", "-1,00", -100, "-3,25", -32500, 9)};
    // The printed table has the table's columns, headings and alignment, the
    // lines in the order shown, and a code's markup as text.
    const QString html = previewReportHtml(data, {2, 0, 1});
    // Text cells align left and the number cells right, and the code "B<&>" shows as escaped text
    // instead of markup.
    const QString table =
        QStringLiteral("<tr><th align=\"left\">PLU Code</th><th align=\"right\">Quantity</th>"
                       "<th align=\"right\">Amount</th><th align=\"right\">Order Items</th></tr>"
                       "<tr><td>C</td><td align=\"right\">-1,00</td><td align=\"right\">-3,25</td>"
                       "<td align=\"right\">9</td></tr>"
                       "<tr><td>A</td><td align=\"right\">10,00</td><td align=\"right\">7,50</td>"
                       "<td align=\"right\">100</td></tr>"
                       "<tr><td>B&lt;&amp;&gt;</td><td align=\"right\">0,13</td><td align=\"right\">12,00</td>"
                       "<td align=\"right\">2</td></tr></table>");
    // Only the table's end is checked, with contains, so the report may carry other text before
    // it.
    QVERIFY2(html.contains(table), qPrintable(html));
}

ORV_TEST_GUILESS_MAIN(TestWalkOptions)
#include "tst_walkoptions.moc"
