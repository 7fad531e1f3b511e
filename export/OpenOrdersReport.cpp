#include "OpenOrdersReport.h"

namespace orv::exporting {

namespace {
const QString kGap = QString(18, QLatin1Char(' '));
}

QStringList OpenOrdersReportHeading()
{
    return {QStringLiteral("Order Date") + kGap + QStringLiteral("Order Number"), QString(47, QLatin1Char('-'))};
}

QString OpenOrdersReportLine(QDate businessDay, int orderNumber)
{
    const QString date = QStringLiteral("%1-%2-%3")
                             .arg(businessDay.month(), 2, 10, QLatin1Char('0'))
                             .arg(businessDay.day(), 2, 10, QLatin1Char('0'))
                             .arg(businessDay.year(), 4, 10, QLatin1Char('0'));
    return date + kGap + QString::number(orderNumber);
}

} // namespace orv::exporting
