/*
 * Builds the SQL text of the export's queries as lists of lines, each from a start and an end day
 * written as zero-padded year-month-day text by sqlDate. openOrdersSql lists the range's open
 * orders. exportSql gives the items of closed orders whose product has a PLU code. leftOutSql
 * counts the closed orders' items that give no export row, and the range's orders of any other
 * status. pluCodeRowsSql lists one PLU code's rows with their order numbers. All four filter on
 * the same inclusive BETWEEN range of business days.
 */
#include "export/ExportQueries.h"

namespace orv::exporting {

// Year padded to four digits, month and day to two, joined by hyphens.
QString sqlDate(QDate date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QStringList openOrdersSql(QDate startDate, QDate endDate)
{
    // Only status 'Open', both bounds inclusive; sorted by business day, then number, so the
    // report lists each day's open orders in turn.
    return {
        QStringLiteral(R"(SELECT "Business Day", "Number" AS "Order Number")"),
        QStringLiteral(R"(FROM "Order")"),
        QStringLiteral(R"(WHERE "Status" = 'Open')"),
        QStringLiteral(R"(  AND "Order"."Business Day" BETWEEN ')") + sqlDate(startDate) + QStringLiteral("' AND '") +
            sqlDate(endDate) + QStringLiteral("'"),
        QStringLiteral(R"(ORDER BY "Business Day", "Number")"),
    };
}

// ORDER BY 1 sorts by the PLU code, so the rows of one code arrive together; items whose product
// has an empty PLU code give no row.
QStringList exportSql(QDate startDate, QDate endDate)
{
    // The lower bound is the start date itself, so the export covers exactly
    // the days that the open-orders check covered and never repeats the last
    // export's final day.
    return {
        QStringLiteral(R"(SELECT Product."PLU Code", "Portion Size", "Multiple Portion", OrderItems."Amount", )"
                       R"(OrderItems."Quantity", OrderItems."Receipt Description")"),
        QStringLiteral(R"(FROM OrderItems, "Order", Product)"),
        QStringLiteral(R"(WHERE "Order Number" = "Order"."Number")"),
        QStringLiteral(R"(  AND OrderItems."Product" = Product."Code")"),
        QStringLiteral(R"(  AND "Order"."Business Day" BETWEEN )"),
        QStringLiteral("'") + sqlDate(startDate) + QStringLiteral("' AND '") + sqlDate(endDate) + QStringLiteral("'"),
        QStringLiteral(R"(  AND Product."PLU Code" <> '')"),
        QStringLiteral(R"(  AND "Order".Status = 'Closed')"),
        QStringLiteral("ORDER BY 1"),
    };
}

QStringList leftOutSql(QDate startDate, QDate endDate)
{
    // The exact complement of the export query's product condition, so an
    // item is counted here exactly when it gives no export row. One pass
    // over the items; the voided orders come from the order index.
    const QString range =
        QStringLiteral("'") + sqlDate(startDate) + QStringLiteral("' AND '") + sqlDate(endDate) + QStringLiteral("'");
    // One result row. Each amount is rounded to two decimals before summing; with no such items
    // the count is 0 and SQL's SUM gives NULL. NOT EXISTS also counts items whose product code
    // matches no product at all. The subquery counts orders whose status is NULL or neither 'Open'
    // nor 'Closed'.
    return {
        QStringLiteral(
            R"(SELECT COUNT(*) AS "No PLU Code Items", SUM(ROUND(OrderItems."Amount", 2)) AS "No PLU Code Amount",)"),
        QStringLiteral(R"(  (SELECT COUNT(*) FROM "Order" AS Other WHERE Other."Business Day" BETWEEN )") + range,
        QStringLiteral(R"(     AND (Other.Status IS NULL OR NOT (Other.Status = 'Open' OR Other.Status = 'Closed')))"
                       R"() AS "Voided Orders")"),
        QStringLiteral(R"(FROM OrderItems, "Order")"),
        QStringLiteral(R"(WHERE "Order Number" = "Order"."Number")"),
        QStringLiteral(R"(  AND "Order"."Business Day" BETWEEN )") + range,
        QStringLiteral(R"(  AND "Order".Status = 'Closed')"),
        QStringLiteral(R"(  AND NOT EXISTS (SELECT 1 FROM Product WHERE OrderItems."Product" = Product."Code")"
                       R"( AND Product."PLU Code" <> ''))"),
    };
}

QStringList pluCodeRowsSql(QDate startDate, QDate endDate, const QString& pluCode)
{
    // The code goes in as a hex literal of its UTF-8 bytes with a character set introducer, so a
    // quote inside it cannot end the string: "A'1" becomes X'412731'. ORDER BY 1 here sorts by
    // order number.
    return {
        QStringLiteral(R"(SELECT OrderItems."Order Number", Product."PLU Code", "Portion Size", "Multiple Portion", )"
                       R"(OrderItems."Amount", OrderItems."Quantity", OrderItems."Receipt Description")"),
        QStringLiteral(R"(FROM OrderItems, "Order", Product)"),
        QStringLiteral(R"(WHERE "Order Number" = "Order"."Number")"),
        QStringLiteral(R"(  AND OrderItems."Product" = Product."Code")"),
        QStringLiteral(R"(  AND "Order"."Business Day" BETWEEN ')") + sqlDate(startDate) + QStringLiteral("' AND '") +
            sqlDate(endDate) + QStringLiteral("'"),
        QStringLiteral(R"(  AND Product."PLU Code" = _utf8mb4 X')") + QString::fromLatin1(pluCode.toUtf8().toHex()) +
            QStringLiteral("'"),
        QStringLiteral(R"(  AND "Order".Status = 'Closed')"),
        QStringLiteral("ORDER BY 1"),
    };
}

} // namespace orv::exporting
