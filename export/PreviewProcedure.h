#pragma once

#include "export/ExportChecks.h"
#include "export/ExportWalk.h"
#include "export/WalkRunner.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orv::db {
class Query;
}

namespace orv::exporting {

// One line of the export file as the preview shows it.
struct PreviewLine
{
    QString pluCode;  // as the file holds it: characters outside the code page read "?"
    QString quantity; // "0.00", as in the file
    QString amount;   // two decimals, like the quantity (the file holds its shortest form)
    qint64 orderItems = 0;
    qint64 quantityHundredths = 0; // the quantity as written, for sorting and totals
    platform::Currency amountTotal;
};

// What an export of the range would write and leave out, and what would
// stop or trouble it.
struct ExportPreviewData
{
    ExportRunDates dates;
    QString decimalSymbol;
    QStringList warnings; // open orders in the range (with their report), overlap
    QList<PreviewLine> lines;
    ExportCounts counts;

    qint64 totalQuantityHundredths() const;
    platform::Currency totalAmount() const;
};

// The table's column headings: PLU code, quantity, amount, order items.
QStringList PreviewHeadings();
// The totals as one line: codes, order items, quantity and amount.
QString previewTotalsText(const ExportPreviewData& data);
// The lines in the given order (indexes into data.lines) as tab-separated
// text for a spreadsheet: a heading line, then one line per PLU code, the
// numbers as the table shows them (the regional decimal symbol, no
// grouping), which a spreadsheet with the same regional settings reads.
QString previewTabSeparated(const ExportPreviewData& data, const QList<int>& order);
// The printable report: range, warnings, the table in the given order,
// totals and what is left out, as rich text.
QString previewReportHtml(const ExportPreviewData& data, const QList<int>& order);

// The preview's steps: the export's range checks and open-orders query
// (open orders become a warning instead of stopping it, and so does a
// start on or before the last export date), then the same walk
// as the export with the same progress and cancel, into memory. It writes
// nothing: no file, no settings, no date.
class PreviewProcedure
{
public:
    enum class Outcome {
        RangeRefused, // refusal() holds the range message
        Cancelled,    // the walk was cancelled
        Completed,    // data() holds the preview
    };

    // getDateOption reads the last export date from the server, as the
    // export's overlap check does.
    PreviewProcedure(db::Query& query, DateOptionGetter getDateOption, WalkRunner& runner)
        : m_query(query), m_getDateOption(std::move(getDateOption)), m_runner(runner)
    {
    }

    Outcome run(const ExportRunDates& dates);

    const QString& refusal() const { return m_refusal; }
    const ExportPreviewData& data() const { return m_data; }

private:
    db::Query& m_query;
    DateOptionGetter m_getDateOption;
    WalkRunner& m_runner;
    QString m_refusal;
    ExportPreviewData m_data;
};

} // namespace orv::exporting
