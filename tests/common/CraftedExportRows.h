#pragma once

// A crafted set of export rows that covers the skip rule, every portion
// size and multiplier, per-row rounding of half cents, whole and half
// amounts, skipped rows inside and at the end of a group and at the very
// end, and characters of the single-byte code page beyond ASCII. Used over
// a fake row source in unit tests and loaded into a real server in
// integration tests; both must give the same file. A second set holds PLU
// codes that the file cannot hold as they are.

#include "platform/DateTimeValue.h"

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>

namespace orv::testdata {

struct CraftedRow
{
    QString plu;
    int portionSize;
    int multiplePortion;
    int quantity;
    QString amount; // decimal text, four decimals
    QString description;
};

// In PLU code order (rows inside one code in any order give the same line).
inline QList<CraftedRow> craftedRows()
{
    return {
        {"1001", 0, 1, 2, "5.0000", "Burger"},
        {"1001", 0, 1, 1, "9.0000", "No onions"}, // skipped inside the group
        {"1001", 1, 1, 1, "2.5000", "Half burger"},
        {"1002", 2, -1, 1, "12.0000", "Soup"},
        {"1003", 3, 1, 1, "0.0050", "Slice"},
        {"1003", 3, 1, 1, "0.0050", "Slice"},
        {"1003", 3, 1, 1, "0.0050", "Slice"},
        {"1004", 3, 1, 1, "1.0000", "Slice"},
        {"1005", 3, 1, 1, "0.5000", "Slice"},
        {"1005", 3, 1, 1, "0.5000", "Slice"},
        {"1006", 0, 0, 5, "1.5000", "Side"},
        {"1006", 7, 1, 3, "2.0000", "Odd portion"}, // no factor: no quantity
        {"1007", 0, 2, 1, "4.0000", "Double"},
        {"1007", 1, -3, 1, "-3.2500", "Refund"},
        {"1008", 0, 1, -1, "-3.2500", "Void"},
        // A code whose rows are all skipped, at the end of group 1008.
        {"1009", 0, 1, 1, "1.0000", "-No cheese"},
        {"1009", 0, 1, 1, "1.0000", "   No salt"},
        {"1009", 0, 1, 1, "1.0000", "\tNo ice"},
        {"1009", 0, 1, 1, "1.0000", "Extra No ice"},
        {"1009", 0, 1, 1, "1.0000", "Plain No x"},
        {"1009", 0, 1, 1, "1.0000", "- No mayo"},
        // Descriptions that look like modifiers but are counted.
        {"1010", 0, 1, 1, "1.0000", "no onions"},
        {"1010", 0, 1, 1, "1.0000", "No"},
        {"1010", 0, 1, 1, "1.0000", "1234567No x"},
        {"1010", 0, 1, 1, "1.0000", "12345678No x"},
        {"1010", 0, 1, 1, "1.0000", "Burger with No onions"},
        {QStringLiteral("CAF\u00C9\u20AC"), 0, 1, 1, "0.0000", "Coffee"},
        // Skipped rows at the very end.
        {"ZZ99", 0, 1, 1, "3.0000", "No pickles"},
        {"ZZ99", 0, 1, 1, "3.0000", "-No pickles"},
    };
}

inline int craftedCodes()
{
    return 10;
}

inline int craftedItems()
{
    return 20;
}

// What the walk leaves out of the crafted rows: nine "No" modifiers (9.00
// in code 1001, six of 1.00 in 1009, two of 3.00 in ZZ99), and two rows of
// code 1006 whose quantity does not count (multiple portion 0, portion size 7).
inline int craftedNoModifierItems()
{
    return 9;
}

inline qint64 craftedNoModifierAmount() // ten-thousandths
{
    return 210000;
}

inline int craftedQuantityNotCountedItems()
{
    return 2;
}

inline QString sqlText(const QString& s)
{
    QString out = s;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// The PLU codes of the rows, each once, in the rows' order.
inline QStringList distinctCodes(const QList<CraftedRow>& rows)
{
    QStringList codes;
    for (const auto& r : rows)
        if (!codes.contains(r.plu))
            codes.append(r.plu);
    return codes;
}

// SQL that inserts a row as an item of the given order and product.
inline QString orderItemSql(int order, int product, const CraftedRow& r)
{
    return QStringLiteral("INSERT INTO \"OrderItems\" (\"Order Number\", \"Product\", \"Portion Size\", \"Multiple "
                          "Portion\", \"Quantity\", \"Amount\", \"Receipt Description\") VALUES (%1, %2, %3, %4, "
                          "%5, %6, %7);\n")
        .arg(order)
        .arg(product)
        .arg(r.portionSize)
        .arg(r.multiplePortion)
        .arg(r.quantity)
        .arg(r.amount)
        .arg(sqlText(r.description));
}

// SQL that loads the crafted rows into empty POS tables of the current
// database: one product per PLU code (and one without a code), one order
// per row, closed, on 5 to 7 December 2005; and orders that must not count:
// closed on the 4th and the 8th, voided inside the range.
inline QString craftedDataSql()
{
    QString sql;
    const auto rows = craftedRows();
    const QStringList codes = distinctCodes(rows);
    for (int i = 0; i < codes.size(); ++i)
        sql +=
            QStringLiteral("INSERT INTO \"Product\" (\"Code\", \"Description\", \"PLU Code\") VALUES (%1, 'P', %2);\n")
                .arg(i + 1)
                .arg(sqlText(codes[i]));
    sql += QStringLiteral(
        "INSERT INTO \"Product\" (\"Code\", \"Description\", \"PLU Code\") VALUES (999, 'Napkin', '');\n");
    const QStringList days = {"2005-12-05", "2005-12-06", "2005-12-07"};
    for (int i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        sql += QStringLiteral("INSERT INTO \"Order\" (\"Number\", \"Business Day\", \"Status\") VALUES (%1, '%2', "
                              "'Closed');\n")
                   .arg(1000 + i)
                   .arg(days[i % days.size()]);
        sql += orderItemSql(1000 + i, codes.indexOf(r.plu) + 1, r);
    }
    sql += QStringLiteral(R"SQL(
INSERT INTO "Order" ("Number", "Business Day", "Status") VALUES (1, '2005-12-04', 'Closed'), (2, '2005-12-08', 'Closed'),
    (3, '2005-12-06', 'Voided');
INSERT INTO "OrderItems" ("Order Number", "Product", "Amount", "Receipt Description") VALUES
    (1, 1, 100, 'day before the start'), (2, 1, 100, 'day after the end'), (3, 1, 100, 'voided'),
    (1000, 999, 100, 'Napkin');
)SQL");
    return sql;
}

// Further rows that the export leaves out, loaded after craftedDataSql():
// products with a NULL PLU code (the column is made nullable for it) and
// with blanks only, items whose product has no row, a "No" modifier without
// a code, and voided orders ("Voided" and "Void") inside and outside the
// range. With craftedDataSql()'s napkin and voided order, the range 5 to 7
// December 2005 leaves out six items without a PLU code, amount 107.50
// (100 + 2.51 + 1.00 + 0.00 - 1.01 + 5.00, each rounded to cents), and
// two voided orders.
inline QString craftedLeftOutSql()
{
    return QStringLiteral(R"SQL(
ALTER TABLE "Product" MODIFY "PLU Code" VARCHAR(20) COLLATE utf8mb4_bin NULL;
INSERT INTO "Product" ("Code", "Description", "PLU Code") VALUES (998, 'Water', NULL), (997, 'Ice', '   ');
INSERT INTO "Order" ("Number", "Business Day", "Status") VALUES (2000, '2005-12-06', 'Closed'),
    (2001, '2005-12-07', 'Void'), (2002, '2005-12-08', 'Void'), (2003, '2005-12-04', 'Closed');
INSERT INTO "OrderItems" ("Order Number", "Product", "Amount", "Receipt Description") VALUES
    (2000, 998, 2.5050, 'Water'), (2000, 997, 1.0000, 'Ice'), (2000, 12345, 0.0049, 'Gone'),
    (2000, 12346, -1.0050, 'Gone refund'), (2000, 998, 5.0000, 'No lemon'),
    (2001, 998, 7.0000, 'Voided water'), (2003, 998, 9.0000, 'Day before');
)SQL");
}

inline int craftedNoPluCodeItems()
{
    return 6;
}

inline qint64 craftedNoPluCodeAmount() // ten-thousandths
{
    return 1075000;
}

inline int craftedVoidedOrders()
{
    return 2;
}

// The export file's bytes for the crafted rows, with "." or "," as the
// decimal symbol.
inline QByteArray craftedFile(char decimal)
{
    const QByteArray lines[] = {
        "1001,2.50,7.5",
        "1002,0.13,12",
        "1003,1.00,0.03",
        "1004,0.33,1",
        "1005,0.67,1",
        "1006,0.00,3.5",
        "1007,0.50,0.75",
        "1008,-1.00,-3.25",
        "1010,5.00,5",
        // C, A, F, E acute (0xC9), euro (0x80): characters of the code page.
        "CAF\xC9\x80,1.00,0",
    };
    QByteArray out;
    for (QByteArray line : lines) {
        // Only the numbers carry the decimal symbol; the code has none.
        const qsizetype firstComma = line.indexOf(',');
        QByteArray numbers = line.mid(firstComma + 1);
        numbers.replace('.', decimal);
        out += line.left(firstComma + 1) + numbers + "\r\n";
    }
    return out;
}

// A table's columns "locale" and "decimal", and a row for each decimal
// symbol that the crafted file is checked with.
inline void addDecimalSymbolRows()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<char>("decimal");
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << '.';
    QTest::newRow("German (comma)") << QLocale(QLocale::German, QLocale::Germany) << ',';
}

// Ordinary codes beside which the codes that the file cannot hold are
// tried: their lines must come out exactly as without them. "EMOJI?" is a
// code of its own; its "?" must not take in the rows of codes whose
// characters the code page lacks (each of which would be written "EMOJI?").
inline QList<CraftedRow> ordinaryCodeRows()
{
    return {
        {"2001", 0, 1, 2, "4.0000", "Tea"},
        {"EMOJI?", 0, 1, 1, "1.0000", "Question"},
        {"Z9", 0, 1, 1, "9.0000", "Last"},
    };
}

inline QByteArray ordinaryCodeFile()
{
    return "2001,2.00,4\r\nEMOJI?,1.00,1\r\nZ9,1.00,9\r\n";
}

// Kinds of PLU codes that the export file cannot hold as they are; each
// code has two rows, of 1.25 and 2.50.
struct UnwritableCodeCase
{
    const char* name;
    QStringList codes;
};

inline QList<UnwritableCodeCase> unwritableCodeCases()
{
    return {
        {"comma: a fourth field", {"A,B"}},
        {"CR LF: a line of its own", {"C\r\nD"}},
        {"LF", {"C\nD"}},
        {"NUL", {QStringLiteral("NUL") + QChar(0) + QStringLiteral("X")}},
        {"escape sequence", {"ESC\x1b[31mRED"}},
        {"tab and DEL", {"T\tAB", "DEL\x7f"}},
        {"characters the code page lacks: one \"?\" for both",
         {QStringLiteral("EMOJI\U0001F354"), QStringLiteral("EMOJI\U0001F600")}},
        {"Greek", {QStringLiteral("OMEGA\u03A9")}},
        // What invalid bytes become when the client reads them.
        {"replacement character", {QStringLiteral("BAD\uFFFD")}},
    };
}

// The rows of the ordinary codes and of the given codes (two rows each), in
// PLU code order as the kit's binary collation sorts them.
inline QList<CraftedRow> rowsWithCodes(const QStringList& codes)
{
    QList<CraftedRow> rows = ordinaryCodeRows();
    for (const QString& code : codes) {
        rows.append({code, 0, 1, 1, "1.2500", "Odd code"});
        rows.append({code, 0, 1, 1, "2.5000", "Odd code"});
    }
    // Code point order, as the binary collation sorts (UTF-16 order would
    // put U+FFFD after the emoji).
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CraftedRow& a, const CraftedRow& b) { return a.plu.toUcs4() < b.plu.toUcs4(); });
    return rows;
}

// SQL that loads rows into the POS tables of the current database, each row
// an order of its own (numbers from firstOrder, closed, on 6 December
// 2005), each code a product; codes go in as hexadecimal UTF-8, so control
// characters and NUL arrive as they are.
inline QString craftedRowsSql(const QList<CraftedRow>& rows, int firstOrder)
{
    QString sql;
    const QStringList codes = distinctCodes(rows);
    for (int i = 0; i < codes.size(); ++i)
        sql += QStringLiteral("INSERT INTO \"Product\" (\"Code\", \"Description\", \"PLU Code\") VALUES (%1, 'P', "
                              "_utf8mb4 X'%2');\n")
                   .arg(firstOrder + i)
                   .arg(QString::fromLatin1(codes[i].toUtf8().toHex()));
    for (int i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        sql += QStringLiteral("INSERT INTO \"Order\" (\"Number\", \"Business Day\", \"Status\") VALUES (%1, "
                              "'2005-12-06', 'Closed');\n")
                   .arg(firstOrder + i);
        sql += orderItemSql(firstOrder + i, firstOrder + codes.indexOf(r.plu), r);
    }
    return sql;
}

// The preview's rows for the crafted rows (code, quantity, amount), in the
// file's order: the file's lines with the amounts in two decimals, the
// code as the file's code page holds it.
inline QStringList craftedPreviewRows(char decimal)
{
    const QStringList rows = {
        "1001,2.50,7.50", "1002,0.13,12.00",
        "1003,1.00,0.03", "1004,0.33,1.00",
        "1005,0.67,1.00", "1006,0.00,3.50",
        "1007,0.50,0.75", "1008,-1.00,-3.25",
        "1010,5.00,5.00", QString::fromUtf8("CAF\u00C9\u20AC,1.00,0.00"),
    };
    QStringList out;
    for (const QString& row : rows) {
        const qsizetype firstComma = row.indexOf(QLatin1Char(','));
        QString numbers = row.mid(firstComma + 1);
        numbers.replace(QLatin1Char('.'), QLatin1Char(decimal));
        out << row.left(firstComma + 1) + numbers;
    }
    return out;
}

// SQL that makes "ORV Data" the site of every crafted row: its POS tables
// emptied and loaded with the crafted rows (5 to 7 December 2005), the
// business day open on the 8th, the last export on the 4th.
inline QString craftedSiteSql()
{
    return QStringLiteral(R"SQL(USE "ORV Data";
DELETE FROM "OrderItems"; DELETE FROM "Order"; DELETE FROM "Product";
DELETE FROM "ProgramOptions" WHERE "Property" IN ('Use Business Day', 'Current Business Day', 'Last Ferromont Export Dat');
INSERT INTO "ProgramOptions" ("Property", "Value") VALUES ('Use Business Day', '1'), ('Current Business Day', '%1'),
    ('Last Ferromont Export Dat', '%2');
)SQL")
               .arg(orv::platform::dateValue(QDate(2005, 12, 8)))
               .arg(orv::platform::dateValue(QDate(2005, 12, 4))) +
           craftedDataSql();
}

} // namespace orv::testdata
