#pragma once

#include "export/ExportWalk.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orv::exporting {

// The program option that holds the end date of the last completed export.
inline const QString kLastExportDateOption = QStringLiteral("Last Ferromont Export Date");

// What an export run is given: the range and the business day it is
// checked against. The last export date is not given: the run reads it
// from the server at its overlap check (readLastExportDate).
struct ExportRunDates
{
    double startDate = 0;          // a whole day (0 when none is chosen)
    double endDate = 0;            // a whole day
    double currentBusinessDay = 0; // as stored, time of day included
};

// Reads a date option from the options table on the server: 0 when it is
// absent or unreadable (the data module's GetDateOption).
using DateOptionGetter = std::function<double(const QString& name)>;
// Stores a date option in the options table on the server (the data
// module's SetDateOption).
using DateOptionSetter = std::function<void(const QString& name, double value)>;

// The last export date as the options table holds it at this moment, 0 when
// none is recorded. The overlap check reads it afresh for every run, so days
// exported since the program started (by this window, another workstation
// or a scheduled run) are never exported again without the warning.
double readLastExportDate(const DateOptionGetter& getDateOption);

// The range offered by default: from the day after the last export (no
// date, 0, when none is recorded) to the day before the current business
// day, with that business day.
ExportRunDates defaultExportRange(double currentBusinessDay, double lastExportDate);

// The range checks, in order: the start after the end, then an end on or
// after the current business day. The message that refuses the range, or
// nothing when it may be exported.
std::optional<QString> rangeRefusal(const ExportRunDates& dates);

// Whether the start date reaches back to a recorded last export (0: none).
bool overlapsLastExport(double startDate, double lastExportDate);

// The overlap warning, one entry per line as the warning shows them.
QStringList overlapWarningLines();

// The preview's warnings, above its table: open orders in the range (their
// report follows), and a start date on or before the last export, given as
// the preview shows dates.
QString previewOpenOrdersWarning();
QString previewOverlapWarning(const QString& lastExportDate);

// The completion message with the two counts.
QString completionText(const ExportCounts& counts);

// What the export leaves out, one figure a line, amounts with two decimals
// and the given decimal symbol. Items whose quantity did not count are those
// with a portion size outside 0 to 3 or a multiple portion of 0; their
// amount is in the file. The server's figures read "not available", with
// the reason, when the server could not count them.
QStringList leftOutLines(const LeftOutFigures& figures, const QString& decimalSymbol);

// Names the decimal symbol that the file's numbers were written with
// ("Decimal symbol in the file: "," (comma)"): the file follows the regional
// settings of whoever exports, so the food-cost import must be set to match.
QString decimalSymbolLine(const QString& decimalSymbol);

// The completion message's details: the full path of the file written, the
// decimal symbol its numbers were written with, then what it leaves out,
// with that symbol, then the run's notes.
QStringList completionDetails(const ExportCounts& counts, const QString& filePath);

} // namespace orv::exporting
