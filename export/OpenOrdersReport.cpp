/*
 * Formats the open-orders report as lines of text: a heading and a rule of dashes, then one line
 * per row of an already open query, read from its first row until eof.
 */
#include "export/OpenOrdersReport.h"

#include "platform/DateTimeValue.h"
#include "platform/db/Query.h"

namespace orv::exporting {

namespace {
// "Order Date" and each formatted date are both 10 characters, so after these 18 blanks both the
// heading and every order number start in column 29.
const QString kGap = QString(18, QLatin1Char(' '));
}

QStringList openOrdersReportHeading()
{
    return {QStringLiteral("Order Date") + kGap + QStringLiteral("Order Number"), QString(47, QLatin1Char('-'))};
}

QString openOrdersReportLine(QDate businessDay, int orderNumber)
{
    // Month, day and year in that order, zero-padded to 2, 2 and 4 digits.
    const QString date = QStringLiteral("%1-%2-%3")
                             .arg(businessDay.month(), 2, 10, QLatin1Char('0'))
                             .arg(businessDay.day(), 2, 10, QLatin1Char('0'))
                             .arg(businessDay.year(), 4, 10, QLatin1Char('0'));
    return date + kGap + QString::number(orderNumber);
}

QStringList buildOpenOrdersReport(db::Query& query)
{
    QStringList lines = openOrdersReportHeading();
    query.first();
    while (!query.eof()) {
        const QDate day = platform::dateOf(query.fieldByName(QStringLiteral("Business Day")).asDateTime());
        lines.append(openOrdersReportLine(day, query.fieldByName(QStringLiteral("Order Number")).asInteger()));
        query.next();
    }
    return lines;
}

} // namespace orv::exporting
