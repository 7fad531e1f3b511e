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
QString hundredthsText(qint64 hundredths, const QString& decimalSymbol)
{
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

qint64 ExportPreviewData::totalQuantityHundredths() const
{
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
    QString text = previewHeadings().join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const int i : order)
        text += previewTexts(data.lines.at(i)).join(QLatin1Char('\t')) + QLatin1Char('\n');
    return text;
}

QString previewReportHtml(const ExportPreviewData& data, const QList<int>& order)
{
    QString html =
        QStringLiteral("<p><b>Export preview: %1 to %2</b></p>")
            .arg(shortDate(data.dates.startDate).toHtmlEscaped(), shortDate(data.dates.endDate).toHtmlEscaped());
    for (const QString& warning : data.warnings)
        html += QStringLiteral("<p style=\"margin: 0; white-space: pre-wrap\">%1</p>").arg(warning.toHtmlEscaped());
    html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\" style=\"margin-top: 8px\"><tr>");
    for (const PreviewColumn& column : kPreviewColumns)
        html += QStringLiteral("<th align=\"%1\">%2</th>")
                    .arg(column.alignment & Qt::AlignRight ? QStringLiteral("right") : QStringLiteral("left"),
                         QLatin1String(column.heading));
    html += QStringLiteral("</tr>");
    for (const int i : order) {
        html += QStringLiteral("<tr>");
        for (const PreviewColumn& column : kPreviewColumns)
            html += QStringLiteral("%1%2</td>")
                        .arg(column.alignment & Qt::AlignRight ? QStringLiteral("<td align=\"right\">")
                                                               : QStringLiteral("<td>"),
                             column.text(data.lines.at(i)).toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table><p>%1</p><p>").arg(previewTotalsText(data).toHtmlEscaped());
    for (const QString& figure : leftOutLines(data.counts.leftOut, data.decimalSymbol))
        html += figure.toHtmlEscaped() + QStringLiteral("<br>");
    html += QStringLiteral("</p>");
    return html;
}

PreviewProcedure::Outcome PreviewProcedure::run(const ExportRunDates& dates)
{
    m_refusal.clear();
    m_data = ExportPreviewData();
    m_data.dates = dates;
    m_data.decimalSymbol = regionalDecimalSymbol();
    if (const auto refusal = rangeRefusal(dates)) {
        m_refusal = *refusal;
        return Outcome::RangeRefused;
    }

    // What would stop or trouble the export comes first.
    if (CountOpenOrders(m_query, dates.startDate, dates.endDate) > 0) {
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
    const bool finished = m_runner.run(
        [&](ExportProgress& progress) {
            counts = walkExportQuery(
                m_query, leftOutQuery, dates.startDate, dates.endDate, progress,
                [&](ExportRowSource& rows, const WalkOptions& options) {
                    return walkExport(
                        rows,
                        [&](const ExportLine& line) {
                            lines.append({platform::fromWindows1252(platform::toWindows1252(line.pluCode)),
                                          line.quantityText.toString(),
                                          formatAmountTwoDecimals(line.amountTotal, decimalSymbol), line.orderItems,
                                          writtenQuantityHundredths(line.quantity), line.amountTotal});
                        },
                        decimalSymbol, options);
                });
            // Nothing is written, so a late cancel still counts.
            progress.throwIfCancelled();
        },
        [this] { m_query.interrupt(); });
    if (!finished)
        return Outcome::Cancelled;
    m_data.lines = std::move(lines);
    m_data.counts = counts;
    return Outcome::Completed;
}

} // namespace orv::exporting
