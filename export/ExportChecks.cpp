#include "ExportChecks.h"

#include <cmath>

namespace orv::exporting {

ExportRange DefaultExportRange(double currentBusinessDay, double lastExportDate)
{
    ExportRange range;
    range.endDate = std::trunc(currentBusinessDay) - 1;
    if (lastExportDate != 0)
        range.startDate = std::trunc(lastExportDate) + 1;
    return range;
}

std::optional<QString> RangeRefusal(const ExportRunDates& dates)
{
    if (dates.startDate > dates.endDate)
        return QStringLiteral("The Export Start Date must be before the Export End Date");
    if (dates.endDate >= dates.currentBusinessDay)
        return QStringLiteral("The Export End Date cannot be the Current Business Day or any date in the future.");
    return std::nullopt;
}

double ReadLastExportDate(const DateOptionGetter& getDateOption)
{
    return getDateOption(kLastExportDateOption);
}

bool OverlapsLastExport(double startDate, double lastExportDate)
{
    return lastExportDate != 0 && startDate <= lastExportDate;
}

QStringList OverlapWarningLines()
{
    return {QStringLiteral("If you continue orders that took place"),
            QStringLiteral("before the last export date will be exported "),
            QStringLiteral("causing overlap in your export data and"),
            QStringLiteral("duplicate sales in your Ferromont software.")};
}

QString CompletionText(const ExportCounts& counts)
{
    return QStringLiteral("Ferromont order export is complete!\n\nPLU Codes Exported: ") +
           QString::number(counts.pluCodes) + QStringLiteral("\nOrder Items Exported: ") +
           QString::number(counts.orderItems);
}

} // namespace orv::exporting
