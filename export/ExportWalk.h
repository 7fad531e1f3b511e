#pragma once

#include "Currency.h"

#include <QIODevice>
#include <QString>
#include <QStringView>
#include <functional>

namespace orv::exporting {

// The rows of the export query, in PLU code order, read column by column as
// the walk needs them: a row whose description marks a "No ..." modifier is
// never asked for its other columns, and "Quantity" is read only for a
// known portion size. Reads and moves raise OrvError on failure.
class ExportRowSource
{
public:
    virtual ~ExportRowSource() = default;

    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;

    virtual QString receiptDescription() = 0;
    virtual QString pluCode() = 0;
    virtual int multiplePortion() = 0;
    virtual int portionSize() = 0;
    virtual int quantity() = 0;
    virtual platform::Currency amount() = 0;

    // The two texts as the walk reads them: views valid until the next
    // move, so a source over a streamed result hands out its own buffers
    // instead of a string per row. By default they hold the strings above.
    virtual QStringView receiptDescriptionView();
    virtual QStringView pluCodeView();

private:
    QString m_description;
    QString m_pluCode;
};

struct ExportCounts
{
    qint64 pluCodes = 0;   // lines written
    qint64 orderItems = 0; // rows counted
};

// Walks the rows from the first and hands one line per PLU code to
// writeLine: the code, the quantity total ("0.00") and the amount total
// (shortest form), comma-separated, numbers with the given decimal symbol.
ExportCounts WalkExport(ExportRowSource& rows, const std::function<void(QStringView line)>& writeLine,
                        const QString& decimalSymbol);

// Walks the rows into the export file at path. The lines go to a temporary
// file beside it, which replaces the file only once the walk has finished;
// on any failure the temporary file is removed and an existing file keeps
// its old content. Uses the regional decimal symbol.
ExportCounts WriteExportFile(ExportRowSource& rows, const QString& path);

// Walks the rows onto an open device with the bytes the export file would
// hold (a trial run's standard output). Raises OrvError when a write fails.
ExportCounts WriteExportLines(ExportRowSource& rows, QIODevice& out);

} // namespace orv::exporting
