#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace orv::exporting {

// A date as SQL text, "YYYY-MM-DD", whatever the regional settings.
QString sqlDate(QDate date);

// The open orders whose business day lies in the range, both ends included,
// in business day and number order.
QStringList openOrdersSql(QDate startDate, QDate endDate);

// The order items of the closed orders in the range (both ends included)
// whose product has a PLU code, in PLU code order.
QStringList exportSql(QDate startDate, QDate endDate);

// One row with what the export query leaves out of the range (the days it
// covers): "No PLU Code Items" and "No PLU Code Amount", the order items of
// closed orders that give no export row because no product with a PLU code
// matches them (amounts rounded to cents per item), and "Voided Orders",
// the orders that are neither open nor closed.
QStringList leftOutSql(QDate startDate, QDate endDate);

// The export query's rows of one PLU code in the range, each with its order
// number first, in order number order: where a value that the walk could
// not read is found again (the export query itself names no order). The
// code goes into the text as a hexadecimal literal, so any text is safe.
QStringList pluCodeRowsSql(QDate startDate, QDate endDate, const QString& pluCode);

} // namespace orv::exporting
