#pragma once

#include "export/ExportProgress.h"
#include "platform/Currency.h"
#include "platform/OrvError.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

namespace orv::platform {
class SafeTextFileWriter;
}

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

// A PLU code that the export file cannot hold as it is, and what its rows
// would have added to the file.
struct UnwritableCode
{
    QString code;
    qint64 items = 0;
    platform::Currency amount;
};

// How many PLU codes that cannot be written are named one by one; the
// figures count the rest together.
constexpr qsizetype kListedUnwritableCodes = 20;

// What the export file does not contain, for a person to check against the
// till's own figures. Amounts are the sums of the rows' amounts rounded to
// cents, as the file's amounts are.
struct LeftOutFigures
{
    // Order items of closed orders in the range whose product has no PLU
    // code (empty, NULL, or no product row).
    qint64 noPluCodeItems = 0;
    platform::Currency noPluCodeAmount;
    // Order items skipped as "No" modifiers.
    qint64 noModifierItems = 0;
    platform::Currency noModifierAmount;
    // Order items whose amount counted but whose quantity did not (a
    // portion size outside 0 to 3, or a multiple portion of 0).
    qint64 quantityNotCountedItems = 0;
    // Orders in the range that are neither open nor closed.
    qint64 voidedOrders = 0;
    // Why the server's figures (items without a PLU code, voided orders)
    // are not available; empty when they are.
    QString serverFiguresError;
    // Order items whose PLU code the file cannot hold as it is (it holds a
    // comma, a control character or a character the file's code page lacks):
    // the first kListedUnwritableCodes codes in the order met, and the
    // count, items and amount of all of them.
    QList<UnwritableCode> unwritableCodes;
    qint64 unwritableCodeCount = 0;
    qint64 unwritableItems = 0;
    platform::Currency unwritableAmount;
};

// A value of an export row that cannot be read (ValueError), raised with the
// PLU code of its row; the message names the code before the value's own.
class RowValueError : public ValueError
{
public:
    RowValueError(const QString& pluCode, const QString& valueMessage);
    const QString& pluCode() const { return m_pluCode; }
    const QString& valueMessage() const { return m_valueMessage; }

private:
    QString m_pluCode;
    QString m_valueMessage;
};

struct ExportCounts
{
    qint64 pluCodes = 0;   // lines written
    qint64 orderItems = 0; // rows counted
    LeftOutFigures leftOut;
    // What a person should know of a completed export that did not change
    // its outcome (an export lock not given back, a kept copy of the
    // previous file that could not be removed).
    QStringList notes;
    // The decimal symbol the lines were written with (the regional
    // settings' at the time of the walk), which the importing side must
    // expect.
    QString decimalSymbol;
};

// One line of the export file as the walk hands it on: the whole text and
// its three parts (views into the text, valid during the call), and the
// number of rows counted into it.
struct ExportLine
{
    QStringView text; // code, quantity and amount, comma-separated
    QStringView pluCode;
    QStringView quantity; // "0.00"
    QStringView amount;   // shortest form
    qint64 orderItems = 0;
    platform::Currency amountTotal;
};

// What a walk does besides its lines.
struct WalkOptions
{
    // Counts rows and lines for a watcher and stops the walk on its cancel.
    ExportProgress* progress = nullptr;
    // Tallies the "No" modifiers (reading their amount, which a walk without
    // the tally never asks for) and the rows whose quantity does not count,
    // into ExportCounts::leftOut.
    bool countLeftOut = false;
};

// Walks the rows from the first and hands one line per PLU code to
// writeLine: the code, the quantity total ("0.00") and the amount total
// (shortest form), comma-separated, numbers with the given decimal symbol.
// No two lines carry the same code: codes that the server sorts as equal
// (equal but for letter case or trailing blanks) are held until a code of
// another kind comes, so that one code's rows that arrive apart still make
// one line; a code that comes again after its line was written anyway
// stops the walk with an error. Rows whose code the file cannot hold as it
// is (isWritablePluCode) are left out and counted by code in leftOut. A
// value that cannot be read raises RowValueError.
ExportCounts walkExport(ExportRowSource& rows, const std::function<void(QStringView line)>& writeLine,
                        const QString& decimalSymbol);
ExportCounts walkExport(ExportRowSource& rows, const std::function<void(const ExportLine& line)>& writeLine,
                        const QString& decimalSymbol, const WalkOptions& options);

// Walks the rows into the export file at path, for a caller that records
// nothing afterwards. The lines go to a temporary file, which replaces the
// file only once the walk has finished; on any failure, and on a cancel,
// the temporary file is removed and an existing file keeps its old content.
// Uses the regional decimal symbol.
ExportCounts writeExportFile(ExportRowSource& rows, const QString& path);
ExportCounts writeExportFile(ExportRowSource& rows, const QString& path, const WalkOptions& options);
// The same into a file already open for writing, up to its commit: the new
// content is in place, and the previous content is kept until the caller
// drops or restores it (once the export is recorded, or failed to be).
ExportCounts writeExportFile(ExportRowSource& rows, platform::SafeTextFileWriter& file, const WalkOptions& options);

// Walks the rows onto an open device with the bytes the export file would
// hold (a trial run's standard output). Raises OrvError when a write fails.
ExportCounts writeExportLines(ExportRowSource& rows, QIODevice& out);
ExportCounts writeExportLines(ExportRowSource& rows, QIODevice& out, const WalkOptions& options);

} // namespace orv::exporting
