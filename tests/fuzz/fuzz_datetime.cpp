// Date-time conversions against plain calendar arithmetic: the server's date
// text to the date-time value and back, the value to a date and time and
// back, and field-by-field date-times. Days since 30 December 1899; before
// it the whole part counts back while the fraction still counts forward.
//
// Input: "t" + text as the server sends it; "v" + a number as decimal text;
// "b" + the 8 bytes of a double; "f" + bytes for year, month, day, hours,
// minutes, seconds and milliseconds. Anything else is taken as text.
#include "tests/fuzz/FuzzCheck.h"

#include "platform/DateTimeValue.h"
#include "platform/OrvError.h"
#include "platform/db/Field.h"

#include <QDateTime>

#include <cmath>
#include <cstdint>
#include <cstring>

using orv::fuzz::visible;
using namespace orv::platform;

namespace {

constexpr qint64 MsPerDay = 86400000;
// 1 January 0001 and 31 December 9999 as day numbers: the range of the
// four-digit years that the server's text and the program's fields carry.
constexpr double FirstDay = -693593;
constexpr double LastDay = 2958465;

// Days from 1 January 1970 (H. Hinnant's days_from_civil).
qint64 daysFromCivil(qint64 y, int m, int d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

qint64 dayNumber(int y, int m, int d)
{
    return daysFromCivil(y, m, d) - daysFromCivil(1899, 12, 30);
}

bool validDate(int y, int m, int d)
{
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= lengths[m - 1] + (m == 2 && leap ? 1 : 0);
}

// The value of a day and a time of day (milliseconds, a whole day carrying
// into the next one).
double valueOf(qint64 day, qint64 ms)
{
    day += ms / MsPerDay;
    ms %= MsPerDay;
    const double fraction = double(ms) / double(MsPerDay);
    return day < 0 ? double(day) - fraction : double(day) + fraction;
}

// The point in time a value stands for, in days: the whole part counts
// back, the fraction forward.
double timeline(double value)
{
    const double whole = std::trunc(value);
    return whole + std::fabs(value - whole);
}

bool number(const QString& t, qsizetype at, qsizetype count, int* out)
{
    if (at + count > t.size())
        return false;
    int v = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        if (t[i].unicode() < '0' || t[i].unicode() > '9')
            return false;
        v = v * 10 + (t[i].unicode() - '0');
    }
    *out = v;
    return true;
}

// "HH:MM:SS[.digits]" to the millisecond, rounded half up on the exact digits.
bool referenceTime(const QString& t, qsizetype at, qint64* ms)
{
    int h = 0, m = 0, s = 0;
    if (!number(t, at, 2, &h) || t.mid(at + 2, 1) != QLatin1String(":") || !number(t, at + 3, 2, &m) ||
        t.mid(at + 5, 1) != QLatin1String(":") || !number(t, at + 6, 2, &s) || h > 23 || m > 59 || s > 59)
        return false;
    qint64 result = ((qint64(h) * 60 + m) * 60 + s) * 1000;
    qsizetype i = at + 8;
    if (i < t.size()) {
        if (t[i] != u'.' || i + 1 >= t.size())
            return false;
        QString digits = t.mid(i + 1);
        for (QChar c : digits)
            if (c.unicode() < '0' || c.unicode() > '9')
                return false;
        digits = (digits + QStringLiteral("0000")).left(4);
        result += (digits.left(3).toInt() + (digits[3].unicode() >= '5' ? 1 : 0));
    }
    *ms = result;
    return true;
}

bool referenceDateText(const QString& text, double* value)
{
    const QString t = text.trimmed();
    qint64 ms = 0;
    if (t.size() >= 8 && t[2] == u':') {
        if (!referenceTime(t, 0, &ms))
            return false;
        *value = valueOf(0, ms);
        return true;
    }
    int y = 0, m = 0, d = 0;
    if (!number(t, 0, 4, &y) || t.mid(4, 1) != QLatin1String("-") || !number(t, 5, 2, &m) ||
        t.mid(7, 1) != QLatin1String("-") || !number(t, 8, 2, &d))
        return false;
    if (t.size() > 10 && ((t[10] != u' ' && t[10] != u'T') || !referenceTime(t, 11, &ms)))
        return false;
    if (y == 0 && m == 0 && d == 0) {
        *value = 0;
        return true;
    }
    if (!validDate(y, m, d))
        return false;
    *value = valueOf(dayNumber(y, m, d), ms);
    return true;
}

// A date-time field reads the text as a date and time, or as a number of
// days within the calendar, or raises the conversion error.
void checkField(const QString& text)
{
    orv::db::Field field(QStringLiteral("Change Date"), orv::db::FieldType::DateTime, 0);
    field.setRawCopy(text.toUtf8(), false);
    try {
        const double value = field.asDateTime();
        FUZZ_CHECK(std::isfinite(value) && timeline(value) >= FirstDay && timeline(value) <= LastDay + 1 &&
                       fromDateTimeValue(value).isValid(),
                   QStringLiteral("%1 reads as %2").arg(visible(text)).arg(value, 0, 'g', 17));
    } catch (const orv::OrvError& e) {
        FUZZ_CHECK(e.message().contains(QLatin1String("is not a valid date and time value")), e.message());
    }
}

void checkText(const QString& text)
{
    checkField(text);
    double expected = 0, got = 0;
    const bool expectOk = referenceDateText(text, &expected);
    const bool ok = orv::db::sqlDateTextToValue(text, &got);
    FUZZ_CHECK(ok == expectOk && (!ok || got == expected), QStringLiteral("date text %1: got %2 %3, expected %4 %5")
                                                               .arg(visible(text))
                                                               .arg(ok)
                                                               .arg(got, 0, 'g', 17)
                                                               .arg(expectOk)
                                                               .arg(expected, 0, 'g', 17));
    if (!ok || got == 0)
        return;
    // What the program sends back reads as the same value.
    const QString sent = orv::db::dateTimeValueToSqlText(got);
    double back = 0;
    FUZZ_CHECK(orv::db::sqlDateTextToValue(sent, &back) && back == got,
               QStringLiteral("%1 is sent as %2, which reads as %3")
                   .arg(got, 0, 'g', 17)
                   .arg(visible(sent))
                   .arg(back, 0, 'g', 17));
}

void checkValue(double value)
{
    const QDateTime dt = fromDateTimeValue(value);
    const QDate date = dateOf(value);
    if (!std::isfinite(value) || value < FirstDay || value > LastDay + 1)
        return; // outside the calendar that the program shows
    FUZZ_CHECK(dt.isValid() && date.isValid(), QStringLiteral("%1 gives no date").arg(value, 0, 'g', 17));

    // The date part is the whole number toward zero.
    const qint64 day = qint64(std::trunc(value));
    FUZZ_CHECK(dayNumber(date.year(), date.month(), date.day()) == day,
               QStringLiteral("date of %1 is %2").arg(value, 0, 'g', 17).arg(date.toString(Qt::ISODate)));

    // To the millisecond, the same point in time. A time that rounds up to
    // midnight carries into the next day in the value's direction (the way
    // the program has always rounded: -1.9999999999 is 28 December 1899).
    const QDate d = dt.date();
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    const bool carried = std::llround(fraction * MsPerDay) >= MsPerDay;
    const double point =
        double(dayNumber(d.year(), d.month(), d.day())) + double(dt.time().msecsSinceStartOfDay()) / MsPerDay;
    const double expected = carried ? whole + (value < 0 ? -1 : 1) : timeline(value);
    const double tolerance = 0.5 / MsPerDay + std::fabs(value) * 4e-16;
    FUZZ_CHECK(std::fabs(point - expected) <= tolerance,
               QStringLiteral("%1 gives %2").arg(value, 0, 'g', 17).arg(dt.toString(Qt::ISODateWithMs)));
    // And that date and time give the value back (within the millisecond).
    const double back = toDateTimeValue(dt);
    FUZZ_CHECK(std::fabs(timeline(back) - expected) <= tolerance, QStringLiteral("%1 gives %2, which is %3")
                                                                      .arg(value, 0, 'g', 17)
                                                                      .arg(dt.toString(Qt::ISODateWithMs))
                                                                      .arg(back, 0, 'g', 17));
}

void checkFields(const uint8_t* data, size_t size)
{
    uint8_t b[10] = {};
    std::memcpy(b, data, std::min(size, sizeof b));
    const int year = 1 + (b[0] | b[1] << 8) % 9999;
    const int month = 1 + b[2] % 12;
    const int day = 1 + b[3] % 31;
    if (!validDate(year, month, day))
        return;
    const QTime time(b[4] % 24, b[5] % 60, b[6] % 60, (b[7] | b[8] << 8) % 1000);
    const QDateTime dt(QDate(year, month, day), time);
    const double value = toDateTimeValue(dt);
    const double expected = valueOf(dayNumber(year, month, day), time.msecsSinceStartOfDay());
    FUZZ_CHECK(value == expected, QStringLiteral("%1 is %2, expected %3")
                                      .arg(dt.toString(Qt::ISODateWithMs))
                                      .arg(value, 0, 'g', 17)
                                      .arg(expected, 0, 'g', 17));
    if (value == 0)
        return; // 30 December 1899, midnight: no date
    FUZZ_CHECK(fromDateTimeValue(value) == dt,
               QStringLiteral("%1 comes back as %2")
                   .arg(dt.toString(Qt::ISODateWithMs), fromDateTimeValue(value).toString(Qt::ISODateWithMs)));
    checkText(
        dt.toString(time.msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const char mode = size > 0 ? bytes[0] : 't';
    if (mode == 'v') {
        const QByteArray text = bytes.mid(1);
        checkValue(std::strtod(text.constData(), nullptr));
    } else if (mode == 'b') {
        double value = 0;
        std::memcpy(&value, data + 1, std::min(size - 1, sizeof value));
        checkValue(value);
    } else if (mode == 'f') {
        checkFields(data + 1, size - 1);
    } else {
        checkText(QString::fromUtf8(mode == 't' ? bytes.mid(1) : bytes));
    }
    return 0;
}
