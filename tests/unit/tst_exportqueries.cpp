// The SQL lines of the two queries and the lines of the open-orders report.
#include "export/ExportQueries.h"
#include "export/OpenOrdersReport.h"
#include "tests/common/TestMain.h"

#include <QLocale>
#include <QTest>

using namespace orv::exporting;

class TestExportQueries : public QObject
{
    Q_OBJECT

private slots:
    void openOrdersSql();
    void exportSql();
    void sqlDateIgnoresRegionalSettings();
    void reportHeading();
    void reportLine_data();
    void reportLine();
};

void TestExportQueries::openOrdersSql()
{
    // The query comes as a list of lines and is compared line by line. Both dates are quoted in
    // ISO form, and BETWEEN includes both ends of the range.
    const QStringList expected = {
        R"(SELECT "Business Day", "Number" AS "Order Number")",
        R"(FROM "Order")",
        R"(WHERE "Status" = 'Open')",
        R"(  AND "Order"."Business Day" BETWEEN '2005-10-12' AND '2005-10-13')",
        R"(ORDER BY "Business Day", "Number")",
    };
    QCOMPARE(orv::exporting::openOrdersSql(QDate(2005, 10, 12), QDate(2005, 10, 13)), expected);
}

void TestExportQueries::exportSql()
{
    // The range starts at the start date itself, like the open-orders check.
    const QStringList expected = {
        R"(SELECT Product."PLU Code", "Portion Size", "Multiple Portion", OrderItems."Amount", OrderItems."Quantity", OrderItems."Receipt Description")",
        R"(FROM OrderItems, "Order", Product)",
        R"(WHERE "Order Number" = "Order"."Number")",
        R"(  AND OrderItems."Product" = Product."Code")",
        R"(  AND "Order"."Business Day" BETWEEN )",
        R"('2005-10-12' AND '2005-10-13')",
        R"(  AND Product."PLU Code" <> '')",
        R"(  AND "Order".Status = 'Closed')",
        R"(ORDER BY 1)",
    };
    // Because the comparison is line by line, moving a line break in the SQL fails this test even
    // where the statement means the same.
    QCOMPARE(orv::exporting::exportSql(QDate(2005, 10, 12), QDate(2005, 10, 13)), expected);
}

// sqlDate must give yyyy-MM-dd with zero-padded fields even while the default locale is German. A
// year below 1000 is padded to four digits, as 0987 shows.
void TestExportQueries::sqlDateIgnoresRegionalSettings()
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(sqlDate(QDate(2005, 1, 2)), QStringLiteral("2005-01-02"));
    QCOMPARE(sqlDate(QDate(1899, 12, 30)), QStringLiteral("1899-12-30"));
    QCOMPARE(sqlDate(QDate(987, 3, 4)), QStringLiteral("0987-03-04"));
    QLocale::setDefault(saved);
}

void TestExportQueries::reportHeading()
{
    const QStringList heading = openOrdersReportHeading();
    QCOMPARE(heading.size(), 2);
    // The first heading line is 40 characters long, and the dash line under it is longer, at 47.
    QCOMPARE(heading[0], QStringLiteral("Order Date                  Order Number"));
    QCOMPARE(heading[0].size(), 40);
    QCOMPARE(heading[1], QString(47, QLatin1Char('-')));
}

void TestExportQueries::reportLine_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("line");

    // Each line is the date as MM-dd-yyyy (10 characters), then 18 blanks, then the number without
    // padding. So every number starts in column 29, including the largest int and negative
    // numbers.
    QTest::newRow("7") << QDate(2005, 12, 10) << 7 << "12-10-2005                  7";
    QTest::newRow("12") << QDate(2005, 12, 10) << 12 << "12-10-2005                  12";
    QTest::newRow("105") << QDate(2005, 12, 10) << 105 << "12-10-2005                  105";
    QTest::newRow("january") << QDate(2006, 1, 5) << 2147483647 << "01-05-2006                  2147483647";
    QTest::newRow("negative") << QDate(2006, 1, 5) << -4 << "01-05-2006                  -4";
}

void TestExportQueries::reportLine()
{
    QFETCH(QDate, day);
    QFETCH(int, number);
    QFETCH(QString, line);
    const QString got = openOrdersReportLine(day, number);
    QCOMPARE(got, line);
    // The number starts in column 29, under "Order Number".
    QCOMPARE(got.mid(28), QString::number(number));
    // Characters 11 to 28 hold only the blanks between the date and the number.
    QCOMPARE(got.mid(10, 18), QString(18, QLatin1Char(' ')));
    QCOMPARE(openOrdersReportHeading()[0].indexOf(QStringLiteral("Order Number")), 28);
}

ORV_TEST_APPLESS_MAIN(TestExportQueries)
#include "tst_exportqueries.moc"
