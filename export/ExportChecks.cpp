#include "export/ExportChecks.h"

#include "export/ExportFormat.h"

#include <QDir>
#include <QFileInfo>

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

QStringList LeftOutLines(const LeftOutFigures& figures, const QString& decimalSymbol)
{
    return {
        QStringLiteral("Items without a PLU code: %1, amount %2")
            .arg(figures.noPluCodeItems)
            .arg(FormatAmountTwoDecimals(figures.noPluCodeAmount, decimalSymbol)),
        QStringLiteral("Items skipped as \"No\" modifiers: %1, amount %2")
            .arg(figures.noModifierItems)
            .arg(FormatAmountTwoDecimals(figures.noModifierAmount, decimalSymbol)),
        QStringLiteral("Items whose quantity did not count: %1").arg(figures.quantityNotCountedItems),
        QStringLiteral("Voided orders in the range: %1").arg(figures.voidedOrders),
    };
}

QString DecimalSymbolLine(const QString& decimalSymbol)
{
    QString name;
    if (decimalSymbol == QLatin1String("."))
        name = QStringLiteral(" (point)");
    else if (decimalSymbol == QLatin1String(","))
        name = QStringLiteral(" (comma)");
    return QStringLiteral("Decimal symbol in the file: \"%1\"%2").arg(decimalSymbol, name);
}

QStringList CompletionDetails(const ExportCounts& counts, const QString& filePath)
{
    const QString symbol = counts.decimalSymbol.isEmpty() ? RegionalDecimalSymbol() : counts.decimalSymbol;
    QStringList lines{
        QStringLiteral("Export file: %1").arg(QDir::toNativeSeparators(QFileInfo(filePath).absoluteFilePath())),
        DecimalSymbolLine(symbol)};
    lines += LeftOutLines(counts.leftOut, symbol);
    return lines;
}

} // namespace orv::exporting
