#include "ExportQueries.h"

namespace orv::exporting {

QString SqlDate(QDate date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QStringList OpenOrdersSql(QDate startDate, QDate endDate)
{
    return {
        QStringLiteral(R"(SELECT "Business Day", "Number" AS "Order Number")"),
        QStringLiteral(R"(FROM "Order")"),
        QStringLiteral(R"(WHERE "Status" = 'Open')"),
        QStringLiteral(R"(  AND "Order"."Business Day" BETWEEN ')") + SqlDate(startDate) + QStringLiteral("' AND '") +
            SqlDate(endDate) + QStringLiteral("'"),
        QStringLiteral(R"(ORDER BY "Business Day", "Number")"),
    };
}

QStringList ExportSql(QDate startDate, QDate endDate)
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
        QStringLiteral("'") + SqlDate(startDate) + QStringLiteral("' AND '") + SqlDate(endDate) + QStringLiteral("'"),
        QStringLiteral(R"(  AND Product."PLU Code" <> '')"),
        QStringLiteral(R"(  AND "Order".Status = 'Closed')"),
        QStringLiteral("ORDER BY 1"),
    };
}

} // namespace orv::exporting
