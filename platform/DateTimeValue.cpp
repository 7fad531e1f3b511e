#include "platform/DateTimeValue.h"

#include <cmath>

namespace orv::platform {

namespace {
constexpr qint64 MsecsPerDay = 86400000;

// Whole day counts beyond this lie far outside any date (QDate ends some
// 2 billion years out); refusing them keeps the conversion to a 64-bit day
// count defined.
constexpr double kMaxDayCount = 1e15;

bool countableDays(double whole)
{
    return std::isfinite(whole) && std::fabs(whole) <= kMaxDayCount;
}
} // namespace

bool inDateRange(double value)
{
    return value >= kFirstDateValue && value < kPastLastDateValue;
}

QDate dateTimeEpoch()
{
    return QDate(1899, 12, 30);
}

double dateValue(QDate date)
{
    if (!date.isValid())
        return 0;
    return double(dateTimeEpoch().daysTo(date));
}

double toDateTimeValue(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    const double days = dateValue(dateTime.date());
    const double fraction = double(dateTime.time().msecsSinceStartOfDay()) / double(MsecsPerDay);
    // Before the epoch the whole part counts backwards but the time of day
    // still counts forwards.
    return days < 0 ? days - fraction : days + fraction;
}

QDate dateOf(double value)
{
    const double whole = std::trunc(value);
    if (!countableDays(whole))
        return QDate();
    return dateTimeEpoch().addDays(qint64(whole));
}

QDateTime fromDateTimeValue(double value)
{
    if (!std::isfinite(value))
        return QDateTime();
    double whole = std::trunc(value);
    qint64 msecs = std::llround(std::fabs(value - whole) * double(MsecsPerDay));
    if (msecs >= MsecsPerDay) {
        // Rounding reached midnight: that is the next day in the value's direction.
        msecs -= MsecsPerDay;
        whole += value < 0 ? -1 : 1;
    }
    if (!countableDays(whole))
        return QDateTime();
    const QDate date = dateTimeEpoch().addDays(qint64(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

} // namespace orv::platform
