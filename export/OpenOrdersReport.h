#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace orv::db {
class Query;
}

namespace orv::exporting {

// The open-orders report: a heading, a rule, and one line per order with
// the business day as "mm-dd-yyyy" and the order number starting in
// column 29, under its heading.
QStringList openOrdersReportHeading();
QString openOrdersReportLine(QDate businessDay, int orderNumber);

// The whole report over an open open-orders query, from its first row.
QStringList buildOpenOrdersReport(db::Query& query);

} // namespace orv::exporting
