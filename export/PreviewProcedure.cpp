/*
 * Builds an export preview without writing a file. run checks the range and gathers warnings for
 * open orders and any overlap with the last export. It then walks the export query through
 * m_runner, with a left-out query beside it, keeping one PreviewLine per line the file would hold.
 * The free functions render the resulting ExportPreviewData as totals text, tab-separated text and
 * an HTML report. Each takes a list of indexes into data.lines, so the output follows the table's
 * current order.
 */
#include "export/PreviewProcedure.h"

#include "export/ExportFormat.h"
#include "export/OpenOrdersReport.h"
#include "export/QueryExportRows.h"
#include "platform/DateText.h"
#include "platform/DateTimeValue.h"
#include "platform/TextFile.h"
#include "platform/db/Query.h"

namespace orv::exporting {

namespace {
// The quantity as written ("-12.50") in hundredths; 0 for what is no number.
qint64 hundredthsOf(QStringView quantity, const QString& decimalSymbol)
{
    // Dropping the decimal symbol from a two-decimal quantity leaves its hundredths: "-12.50" with
    // "." becomes "-1250", or -1250.
    QString digits = quantity.toString();
    digits.remove(decimalSymbol);
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : 0;
}

QString hundredthsText(qint64 hundredths, const QString& decimalSymbol)
{
    // The magnitude is taken in unsigned arithmetic, so even the most negative value negates
    // without overflow. For example, -1250 gives "-12.50" and 5 gives "0.05".
    const quint64 magnitude = hundredths < 0 ? quint64(0) - quint64(hundredths) : quint64(hundredths);
    return QStringLiteral("%1%2%3%4")
        .arg(hundredths < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(decimalSymbol)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString shortDate(double value)
{
    return platform::shortDateText(platform::dateOf(value));
}
} // namespace

QStringList PreviewHeadings()
{
    return {QStringLiteral("PLU Code"), QStringLiteral("Quantity"), QStringLiteral("Amount"),
            QStringLiteral("Order Items")};
}

qint64 ExportPreviewData::totalQuantityHundredths() const
{
    // A plain sum over the lines, with no overflow check.
    qint64 total = 0;
    for (const PreviewLine& line : lines)
        total += line.quantityHundredths;
    return total;
}

platform::Currency ExportPreviewData::totalAmount() const
{
    platform::Currency total;
    for (const PreviewLine& line : lines)
        total.value += line.amountTotal.value;
    return total;
}

QString previewTotalsText(const ExportPreviewData& data)
{
    return QStringLiteral("Totals: %1 PLU codes, %2 order items, quantity %3, amount %4")
        .arg(data.counts.pluCodes)
        .arg(data.counts.orderItems)
        .arg(hundredthsText(data.totalQuantityHundredths(), data.decimalSymbol),
             formatAmountTwoDecimals(data.totalAmount(), data.decimalSymbol));
}

QString previewTabSeparated(const ExportPreviewData& data, const QList<int>& order)
{
    QString text = PreviewHeadings().join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const int i : order) {
        const PreviewLine& line = data.lines.at(i);
        text += line.pluCode + QLatin1Char('\t') + line.quantity + QLatin1Char('\t') + line.amount + QLatin1Char('\t') +
                QString::number(line.orderItems) + QLatin1Char('\n');
    }
    return text;
}

QString previewReportHtml(const ExportPreviewData& data, const QList<int>& order)
{
    // Dates, warnings, codes and totals are HTML-escaped; the first heading is left-aligned and
    // the others right-aligned, as in the cells.
    QString html =
        QStringLiteral("<p><b>Export preview: %1 to %2</b></p>")
            .arg(shortDate(data.dates.startDate).toHtmlEscaped(), shortDate(data.dates.endDate).toHtmlEscaped());
    for (const QString& warning : data.warnings)
        html += QStringLiteral("<p style=\"margin: 0; white-space: pre-wrap\">%1</p>").arg(warning.toHtmlEscaped());
    html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\" style=\"margin-top: 8px\"><tr>");
    const QStringList headings = PreviewHeadings();
    for (const QString& heading : headings)
        html += QStringLiteral("<th align=\"%1\">%2</th>")
                    .arg(heading == headings.first() ? QStringLiteral("left") : QStringLiteral("right"), heading);
    html += QStringLiteral("</tr>");
    for (const int i : order) {
        const PreviewLine& line = data.lines.at(i);
        html += QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td><td align=\"right\">%3</td>"
                               "<td align=\"right\">%4</td></tr>")
                    .arg(line.pluCode.toHtmlEscaped(), line.quantity, line.amount, QString::number(line.orderItems));
    }
    html += QStringLiteral("</table><p>%1</p><p>").arg(previewTotalsText(data).toHtmlEscaped());
    for (const QString& figure : leftOutLines(data.counts.leftOut, data.decimalSymbol))
        html += figure.toHtmlEscaped() + QStringLiteral("<br>");
    html += QStringLiteral("</p>");
    return html;
}

PreviewProcedure::Outcome PreviewProcedure::run(const ExportRunDates& dates)
{
    // Reset before any check, so a refused or cancelled run leaves no earlier lines or warnings
    // behind.
    m_refusal.clear();
    m_data = ExportPreviewData();
    m_data.dates = dates;
    // Read once, so every line and the totals share the same decimal symbol even if the settings
    // change during the walk.
    m_data.decimalSymbol = regionalDecimalSymbol();
    if (const auto refusal = rangeRefusal(dates)) {
        m_refusal = *refusal;
        return Outcome::RangeRefused;
    }

    // What would stop or trouble the export comes first.
    if (CountOpenOrders(m_query, dates.startDate, dates.endDate) > 0) {
        // The open-orders warning is followed by the full report built from the query that
        // CountOpenOrders used.
        m_data.warnings << previewOpenOrdersWarning() << buildOpenOrdersReport(m_query);
    }
    const double lastExportDate = readLastExportDate(m_getDateOption);
    if (overlapsLastExport(dates.startDate, lastExportDate))
        m_data.warnings << previewOverlapWarning(shortDate(lastExportDate));

    QList<PreviewLine> lines;
    ExportCounts counts;
    const QString decimalSymbol = m_data.decimalSymbol;
    // The left-out count runs beside the export query; made here, since
    // queries are made and destroyed on this thread only.
    db::Query leftOutQuery;
    // Runs the walk with a progress object and a callback that interrupts m_query; a false result
    // means the run was cancelled.
    const bool finished = m_runner.run(
        [&](ExportProgress& progress) {
            counts = walkExportQuery(
                m_query, leftOutQuery, dates.startDate, dates.endDate, progress,
                [&](ExportRowSource& rows, const WalkOptions& options) {
                    return walkExport(
                        rows,
                        [&](const ExportLine& line) {
                            // The code goes through Windows-1252 and back, so characters outside
                            // that code page show as the file would hold them.
                            lines.append({platform::fromWindows1252(platform::toWindows1252(line.pluCode)),
                                          line.quantity.toString(),
                                          formatAmountTwoDecimals(line.amountTotal, decimalSymbol), line.orderItems,
                                          hundredthsOf(line.quantity, decimalSymbol), line.amountTotal});
                        },
                        decimalSymbol, options);
                });
            // Nothing is written, so a late cancel still counts.
            progress.throwIfCancelled();
        },
        [this] { m_query.interrupt(); });
    if (!finished)
        return Outcome::Cancelled;
    // Lines and counts replace the reset data only on completion.
    m_data.lines = std::move(lines);
    m_data.counts = counts;
    return Outcome::Completed;
}

} // namespace orv::exporting
