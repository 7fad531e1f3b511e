/*
 * Builds the date range, checks, warnings and result texts of the order export. Dates are doubles
 * whose whole part is the day, so trunc drops the time of day. defaultExportRange and rangeRefusal
 * propose and validate a range. overlapsLastExport and its warnings guard against exporting days
 * twice. completionText, completionDetails and leftOutLines report the counts, with amounts
 * formatted using the file's decimal symbol.
 */
#include "export/ExportChecks.h"

#include "export/ExportFormat.h"
#include "platform/PrintableText.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace orv::exporting {

ExportRunDates defaultExportRange(double currentBusinessDay, double lastExportDate)
{
    ExportRunDates range;
    range.currentBusinessDay = currentBusinessDay;
    // For example, current business day 45000.4 gives end 44999, and last export 44990.7 gives
    // start 44991. A last export date of 0 leaves startDate as defaulted.
    range.endDate = std::trunc(currentBusinessDay) - 1;
    if (lastExportDate != 0)
        range.startDate = std::trunc(lastExportDate) + 1;
    return range;
}

std::optional<QString> rangeRefusal(const ExportRunDates& dates)
{
    // Start after end is refused first, then an end on or after the current business day. For
    // example, end 44999 with current 45000.4 passes.
    if (dates.startDate > dates.endDate)
        return QStringLiteral("The Export Start Date must be before the Export End Date");
    if (dates.endDate >= dates.currentBusinessDay)
        return QStringLiteral("The Export End Date cannot be the Current Business Day or any date in the future.");
    return std::nullopt;
}

double readLastExportDate(const DateOptionGetter& getDateOption)
{
    return getDateOption(kLastExportDateOption);
}

bool overlapsLastExport(double startDate, double lastExportDate)
{
    // 0 means nothing was exported yet and never overlaps. For example, start 44990 against last
    // export 44990.7 overlaps.
    return lastExportDate != 0 && startDate <= lastExportDate;
}

QStringList overlapWarningLines()
{
    return {QStringLiteral("If you continue orders that took place"),
            QStringLiteral("before the last export date will be exported "),
            QStringLiteral("causing overlap in your export data and"),
            QStringLiteral("duplicate sales in your Ferromont software.")};
}

QString previewOpenOrdersWarning()
{
    return QStringLiteral("There are open orders in this range. They must be closed or voided before the range can "
                          "be exported:");
}

QString previewOverlapWarning(const QString& lastExportDate)
{
    return QStringLiteral("The Export Start Date is on or before the last export date (%1): exporting this range "
                          "would export the orders of those days again.")
        .arg(lastExportDate);
}

QString completionText(const ExportCounts& counts)
{
    return QStringLiteral("Ferromont order export is complete!\n\nPLU Codes Exported: ") +
           QString::number(counts.pluCodes) + QStringLiteral("\nOrder Items Exported: ") +
           QString::number(counts.orderItems);
}

QStringList leftOutLines(const LeftOutFigures& figures, const QString& decimalSymbol)
{
    // An empty serverFiguresError means the server's figures are present. Otherwise, the no-PLU
    // and voided lines say "not available", while the locally counted lines still show.
    const bool fromServer = figures.serverFiguresError.isEmpty();
    QStringList lines{
        fromServer ? QStringLiteral("Items without a PLU code: %1, amount %2")
                         .arg(figures.noPluCodeItems)
                         .arg(formatAmountTwoDecimals(figures.noPluCodeAmount, decimalSymbol))
                   : QStringLiteral("Items without a PLU code: not available (%1)").arg(figures.serverFiguresError),
        QStringLiteral("Items skipped as \"No\" modifiers: %1, amount %2")
            .arg(figures.noModifierItems)
            .arg(formatAmountTwoDecimals(figures.noModifierAmount, decimalSymbol)),
        QStringLiteral("Items whose quantity did not count: %1").arg(figures.quantityNotCountedItems),
        fromServer ? QStringLiteral("Voided orders in the range: %1").arg(figures.voidedOrders)
                   : QStringLiteral("Voided orders in the range: not available"),
    };
    // When no code is unwritable, nothing about unwritable codes is added.
    if (figures.unwritableCodeCount == 0)
        return lines;
    // The codes as the server holds them, escaped: they may hold line breaks
    // and other control characters.
    lines << QStringLiteral("Items whose PLU code cannot be written to the file (a comma, a control character or a "
                            "character outside its code page): %1, amount %2")
                 .arg(figures.unwritableItems)
                 .arg(formatAmountTwoDecimals(figures.unwritableAmount, decimalSymbol));
    qint64 listedItems = 0;
    for (const UnwritableCode& code : figures.unwritableCodes) {
        lines << QStringLiteral("  PLU code \"%1\": %2 items, amount %3")
                     .arg(platform::printable(code.code))
                     .arg(code.items)
                     .arg(formatAmountTwoDecimals(code.amount, decimalSymbol));
        listedItems += code.items;
    }
    // unwritableCodes may list fewer codes than unwritableCodeCount, and the rest get one summary
    // line whose items are the total minus those listed. For example, 12 codes with 10 listed
    // holding 40 of 55 items gives "2 further PLU codes: 15 items".
    const qint64 further = figures.unwritableCodeCount - figures.unwritableCodes.size();
    if (further > 0)
        lines << QStringLiteral("  %1 further PLU codes: %2 items")
                     .arg(further)
                     .arg(figures.unwritableItems - listedItems);
    return lines;
}

QString decimalSymbolLine(const QString& decimalSymbol)
{
    QString name;
    // Only "." and "," get a name. Any other symbol is shown without one.
    if (decimalSymbol == QLatin1String("."))
        name = QStringLiteral(" (point)");
    else if (decimalSymbol == QLatin1String(","))
        name = QStringLiteral(" (comma)");
    return QStringLiteral("Decimal symbol in the file: \"%1\"%2").arg(decimalSymbol, name);
}

QStringList completionDetails(const ExportCounts& counts, const QString& filePath)
{
    // An empty symbol in counts falls back to regionalDecimalSymbol(), for both the symbol line
    // and the left-out amounts.
    const QString symbol = counts.decimalSymbol.isEmpty() ? regionalDecimalSymbol() : counts.decimalSymbol;
    QStringList lines{
        QStringLiteral("Export file: %1").arg(QDir::toNativeSeparators(QFileInfo(filePath).absoluteFilePath())),
        decimalSymbolLine(symbol)};
    lines += leftOutLines(counts.leftOut, symbol);
    lines += counts.notes;
    return lines;
}

} // namespace orv::exporting
