#pragma once

#include <QDate>
#include <QDateTime>

namespace orv::platform {

// The program's date-time value: days since 30 December 1899 as a double,
// the fraction being the time of day; 0 means "no date". For days before
// the epoch the whole part is negative while the fraction still counts
// forward into the day (-1.25 is 29 December 1899, 06:00).

// The epoch, day 0.
QDate dateTimeEpoch();

// From the date and time fields as they stand (no time-zone conversion);
// an invalid date-time gives 0.
double toDateTimeValue(const QDateTime& dateTime);
// Local (naive) date-time of the value, to the millisecond; invalid as for
// dateOf.
QDateTime fromDateTimeValue(double value);

// The dates a value may stand for: 1 January 100 up to 31 December 9999.
// Text and field values outside it are conversion errors.
constexpr double kFirstDateValue = -657434.0;    // 1 January 100
constexpr double kPastLastDateValue = 2958466.0; // 1 January 10000
bool inDateRange(double value);

// A whole day; an invalid date gives 0.
double dateValue(QDate date);
// The date part: the whole number toward zero. A value that is not finite,
// or so large that no date can hold it, gives an invalid date.
QDate dateOf(double value);

} // namespace orv::platform
