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
// Local (naive) date-time of the value, to the millisecond.
QDateTime fromDateTimeValue(double value);

// A whole day; an invalid date gives 0.
double dateValue(QDate date);
// The date part: the whole number toward zero.
QDate dateOf(double value);

} // namespace orv::platform
