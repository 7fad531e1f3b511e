/*
 * Converts a column's server text, kept as UTF-8 bytes, into the program's values and back.
 * Integer, currency and string-view reads first try a plain-text fast path that allocates nothing
 * (plainIntegerText, plainCurrencyText, ASCII widening in decodeUtf8), and only then a general
 * conversion through QString. A failed conversion throws through conversionError, which names the
 * field and shows the value. Setters turn values into server text and pass through assign, which
 * requires the field to be editable and marks it modified, while setRaw, setRawCopy and setNull
 * load rows without marking. Each change of value goes through setData, which drops the view
 * cached by asStringView.
 */
#include "platform/db/Field.h"

#include "platform/DateTimeValue.h"
#include "platform/DecimalText.h"
#include "platform/OrvError.h"
#include "platform/PrintableText.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace orv::db {

using platform::Currency;

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// ok is only ever set false, never back to true, so a caller can chain several reads and test ok
// once, as parseTime and sqlDateTextToValue do.
int twoDigits(QStringView t, qsizetype at, bool* ok)
{
    if (at + 2 > t.size() || !isAsciiDigit(t[at]) || !isAsciiDigit(t[at + 1])) {
        *ok = false;
        return 0;
    }
    return (t[at].unicode() - '0') * 10 + (t[at + 1].unicode() - '0');
}

// "HH:MM:SS[.ffffff]" from position at; milliseconds of the day.
bool parseTime(QStringView t, qsizetype at, qint64* msecs)
{
    bool ok = true;
    const int h = twoDigits(t, at, &ok);
    // The hour is read before the length check; if it succeeded, at + 8 still has to fit so that
    // both colons and the seconds can be indexed.
    if (!ok || at + 8 > t.size() || t[at + 2] != u':' || t[at + 5] != u':')
        return false;
    const int m = twoDigits(t, at + 3, &ok);
    const int s = twoDigits(t, at + 6, &ok);
    if (!ok || h > 23 || m > 59 || s > 59)
        return false;
    qint64 ms = ((qint64(h) * 60 + m) * 60 + s) * 1000;
    qsizetype i = at + 8;
    if (i < t.size()) {
        if (t[i] != u'.')
            return false;
        ++i;
        // Fraction: rounded half up to the millisecond on its exact digits.
        if (i >= t.size())
            return false;
        int digits = 0;
        qint64 thousandths = 0;
        bool roundUp = false;
        for (; i < t.size(); ++i, ++digits) {
            if (!isAsciiDigit(t[i]))
                return false;
            const int d = t[i].unicode() - '0';
            // Only the first three digits are kept and only the fourth decides rounding; later
            // digits are checked to be digits but otherwise ignored.
            if (digits < 3)
                thousandths = thousandths * 10 + d;
            else if (digits == 3)
                roundUp = d >= 5;
        }
        // Example: ".5" gives thousandths 5, padded to 500; ".1235" gives 123 and rounds to 124.
        // For "23:59:59.9996" ms becomes 86400000, a full day, which sqlDateTextToValue carries
        // into the next date.
        for (; digits < 3; ++digits)
            thousandths *= 10;
        ms += thousandths + (roundUp ? 1 : 0);
    }
    *msecs = ms;
    return true;
}

// Integer text as the server writes integer columns: an optional minus and
// one to nine digits. Every reading of such text (numeric or text column)
// gives this value; anything else takes the general way.
bool plainIntegerText(const QByteArray& text, int* result)
{
    const char* p = text.constData();
    const qsizetype n = text.size();
    const bool negative = n > 0 && p[0] == '-';
    qsizetype i = negative ? 1 : 0;
    // Nine digits at most keep value below 10^9, so the int never overflows; a lone "-" or empty
    // text has zero digits and is refused.
    if (n - i < 1 || n - i > 9)
        return false;
    int value = 0;
    for (; i < n; ++i) {
        // The subtraction is unsigned, so a byte below '0' wraps to a huge value and the single
        // digit > 9 test refuses bytes on both sides of the digits.
        const unsigned digit = unsigned(static_cast<unsigned char>(p[i])) - '0';
        if (digit > 9)
            return false;
        value = value * 10 + int(digit);
    }
    *result = negative ? -value : value;
    return true;
}

// Decimal text as the server writes DECIMAL columns of at most four
// decimals: an optional minus, one to fourteen digits, and optionally a
// point with one to four digits. Exact, and far inside the currency range;
// anything else takes the general way.
bool plainCurrencyText(const QByteArray& text, qint64* result)
{
    const char* p = text.constData();
    const qsizetype n = text.size();
    const bool negative = n > 0 && p[0] == '-';
    qsizetype i = negative ? 1 : 0;
    qint64 whole = 0;
    const qsizetype wholeStart = i;
    // The loop may read a fifteenth digit so that an overlong whole part is seen and refused
    // below, rather than silently cut.
    for (; i < n && i - wholeStart <= 14; ++i) {
        const unsigned digit = unsigned(static_cast<unsigned char>(p[i])) - '0';
        if (digit > 9)
            break;
        whole = whole * 10 + qint64(digit);
    }
    const qsizetype wholeDigits = i - wholeStart;
    if (wholeDigits < 1 || wholeDigits > 14)
        return false;
    qint64 fraction = 0;
    if (i < n) {
        if (p[i] != '.')
            return false;
        const qsizetype fractionStart = ++i;
        // "12." (no fraction digits) and five or more fraction digits both fall to the general
        // way.
        if (n - fractionStart < 1 || n - fractionStart > 4)
            return false;
        for (; i < n; ++i) {
            const unsigned digit = unsigned(static_cast<unsigned char>(p[i])) - '0';
            if (digit > 9)
                return false;
            fraction = fraction * 10 + qint64(digit);
        }
        // Pads the fraction to four digits, ten-thousandths: "-12.5" gives whole 12 and fraction
        // 5000, then 12 * Scale + 5000, negated.
        for (qsizetype k = n - fractionStart; k < 4; ++k)
            fraction *= 10;
    }
    const qint64 value = whole * Currency::Scale + fraction;
    *result = negative ? -value : value;
    return true;
}

// UTF-8 bytes as UTF-16 in the short buffer, or in the long one when they
// do not fit: ASCII, the usual case, is widened byte by byte; anything else
// is decoded as QString::fromUtf8 does.
QStringView decodeUtf8(const QByteArray& utf8, std::array<char16_t, 64>& shortBuffer, std::vector<char16_t>& longBuffer)
{
    // Picks the fixed array when the text fits in it, else grows the vector to at least size; the
    // vector is never shrunk.
    const auto room = [&](qsizetype size) {
        if (size <= qsizetype(shortBuffer.size()))
            return shortBuffer.data();
        if (qsizetype(longBuffer.size()) < size)
            longBuffer.resize(std::size_t(size));
        return longBuffer.data();
    };
    // Fallback for non-ASCII text; room is asked again with the decoded length, which may move to
    // the vector.
    const auto decodeAll = [&] {
        const QString text = QString::fromUtf8(utf8);
        char16_t* d = room(text.size());
        std::copy_n(text.utf16(), text.size(), d);
        return QStringView(d, text.size());
    };
    const char* p = utf8.constData();
    const qsizetype n = utf8.size();
    // Sized for n UTF-16 units, one per byte, which is exactly what ASCII needs.
    char16_t* d = room(n);
#ifdef __SSE2__
    // Sixteen or eight bytes at a time; a last group that would reach past
    // the end is taken ending at the end instead, overlapping the one before.
    const __m128i zero = _mm_setzero_si128();
    const auto widen16 = [&](qsizetype at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at + 8), _mm_unpackhi_epi8(bytes, zero));
        // movemask collects the top bit of each byte; zero means all sixteen are ASCII. The
        // widened units are stored either way.
        return _mm_movemask_epi8(bytes) == 0;
    };
    const auto widen8 = [&](qsizetype at) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), _mm_unpacklo_epi8(bytes, zero));
        return _mm_movemask_epi8(bytes) == 0;
    };
    if (n >= 16) {
        bool ascii = true;
        // The widening call stands first in the && so it runs for every group; ascii only records
        // whether any group held a byte of 0x80 or more.
        for (qsizetype i = 0; i + 16 <= n; i += 16)
            ascii = widen16(i) && ascii;
        // Example: n = 20 widens bytes 0 to 15, then 4 to 19; the overlap rewrites the same
        // values.
        if (n % 16 != 0)
            ascii = widen16(n - 16) && ascii;
        return ascii ? QStringView(d, n) : decodeAll();
    }
    if (n >= 8) {
        // Eight to fifteen bytes: two eight-byte groups from both ends cover all of them, e.g. n =
        // 10 takes 0 to 7 and 2 to 9. Shorter texts use the byte loop below.
        const bool ascii = widen8(0) && widen8(n - 8);
        return ascii ? QStringView(d, n) : decodeAll();
    }
#endif
    for (qsizetype i = 0; i < n; ++i) {
        const auto byte = static_cast<unsigned char>(p[i]);
        if (byte >= 0x80)
            return decodeAll();
        d[i] = char16_t(byte);
    }
    return QStringView(d, n);
}

} // namespace

bool decimalTextToInt32(QStringView text, int* result)
{
    // One past this maximum is passed as the bound so that -2147483648 can come through; a
    // positive magnitude that large is refused by the test after the call.
    constexpr quint64 maxPositive = quint64(std::numeric_limits<int>::max());
    bool negative = false;
    quint64 magnitude = 0;
    if (platform::decimalTextToScaled(text, 0, maxPositive + 1, &negative, &magnitude) !=
            platform::DecimalTextResult::Ok ||
        (!negative && magnitude > maxPositive))
        return false;
    *result = negative ? int(-qint64(magnitude)) : int(magnitude);
    return true;
}

bool textToInt32(QStringView text, int* result)
{
    qsizetype i = 0;
    // Only leading blanks are skipped; a trailing blank reaches the digit loop and is refused.
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    // "$" or "0x" after the sign switches to hexadecimal; a prefix with no digits after it is
    // refused by the next test.
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        if (d < 0)
            return false;
        magnitude = magnitude * base + d;
        // Checked after every digit, so magnitude stays within 64 bits however long the text is;
        // the limits are 2^32 - 1 for hex and 2^31 for decimal (the magnitude of INT_MIN).
        if (magnitude > (base == 16 ? qint64(0xFFFFFFFF) : qint64(2147483648)))
            return false;
    }
    qint64 value = negative ? -magnitude : magnitude;
    // Example: "$FFFFFFFF" has magnitude 4294967295, above INT_MAX, and becomes -1; "-$FFFFFFFF"
    // is negative, is not wrapped and fails the range test.
    if (base == 16 && !negative && value > std::numeric_limits<int>::max())
        value -= qint64(1) << 32; // hex text gives the 32-bit pattern
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    *result = int(value);
    return true;
}

bool sqlDateTextToValue(QStringView text, double* result)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return false;
    // A time of day alone (TIME columns).
    if (t.size() >= 8 && t[2] == u':') {
        qint64 ms = 0;
        if (!parseTime(t, 0, &ms))
            return false;
        *result = double(ms) / 86400000.0;
        return true;
    }
    // Index 10 may only be followed by a time, so "YYYY-MM-DD" must be exactly ten characters or
    // have a separator there.
    if (t.size() < 10 || t[4] != u'-' || t[7] != u'-')
        return false;
    bool ok = true;
    int year = 0;
    for (int k = 0; k < 4; ++k) {
        if (!isAsciiDigit(t[k]))
            return false;
        year = year * 10 + (t[k].unicode() - '0');
    }
    const int month = twoDigits(t, 5, &ok);
    const int day = twoDigits(t, 8, &ok);
    if (!ok)
        return false;
    qint64 ms = 0;
    if (t.size() > 10) {
        if (t[10] != u' ' && t[10] != u'T')
            return false;
        if (!parseTime(t, 11, &ms))
            return false;
    }
    // Tested before QDate, which rejects month 0; a time after the zero date is still parsed and
    // validated but has no effect.
    if (year == 0 && month == 0 && day == 0) {
        *result = 0; // the server's zero date: no date
        return true;
    }
    QDate date(year, month, day);
    if (!date.isValid())
        return false;
    // Only reachable as exactly 86400000, from rounding a fraction up in parseTime.
    if (ms >= 86400000) {
        // Rounded up to the next midnight: the next day, also where the
        // day's value counts back (before the epoch).
        date = date.addDays(1);
        ms -= 86400000;
    }
    const double days = platform::dateValue(date);
    const double fraction = double(ms) / 86400000.0;
    *result = days < 0 ? days - fraction : days + fraction;
    return true;
}

QString dateTimeValueToSqlText(double value)
{
    const QDateTime dt = platform::fromDateTimeValue(value);
    const QTime time = dt.time();
    // Milliseconds are written only when there are any, so whole seconds give the shorter form.
    if (time.msec() != 0)
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

Field::Field(const QString& name, FieldType type, int size) : m_name(name), m_type(type), m_size(size) {}

QString Field::asString() const
{
    // Decoded afresh on every call; asStringView avoids that cost for callers that only look at
    // the text.
    return m_null ? QString() : QString::fromUtf8(m_data);
}

QStringView Field::asStringView() const
{
    if (m_null)
        return QStringView();
    // Decoded once per value: setData clears m_viewDecoded, so the next read after a new row
    // decodes again and reuses the same buffers.
    if (!m_viewDecoded) {
        m_view = decodeUtf8(m_data, m_shortText, m_longText);
        m_viewDecoded = true;
    }
    return m_view;
}

int Field::asInteger() const
{
    if (m_null)
        return 0;
    int result = 0;
    // Checked first for every field type, since such text means the same number in a numeric and
    // in a text column.
    if (plainIntegerText(m_data, &result))
        return result;
    const QString text = QString::fromUtf8(m_data);
    // Every other type, Boolean, date and currency included, is read as a number and rounded.
    const bool isText = m_type == FieldType::String || m_type == FieldType::Memo || m_type == FieldType::Unknown;
    // Text is converted as text (no fraction allowed); numbers round.
    if (!(isText ? textToInt32(text, &result) : decimalTextToInt32(text, &result)))
        conversionError(QStringLiteral("integer"));
    return result;
}

Currency Field::asCurrency() const
{
    if (m_null)
        return Currency{};
    qint64 value = 0;
    if (plainCurrencyText(m_data, &value))
        return Currency::fromTenThousandths(value);
    try {
        // The exception is rethrown with the field's name appended to its message.
        return Currency::fromDecimalText(QString::fromUtf8(m_data));
    } catch (const ValueError& e) {
        throw ValueError(QStringLiteral("%1 (field \"%2\")").arg(e.message(), m_name));
    }
}

double Field::asDateTime() const
{
    if (m_null)
        return 0;
    double value = 0;
    const QString text = QString::fromUtf8(m_data);
    // SQL date and time text is tried first; any other text must be a number that is already a
    // date-time value within platform::inDateRange.
    if (sqlDateTextToValue(text, &value))
        return value;
    bool ok = false;
    value = text.toDouble(&ok);
    if (!ok || !platform::inDateRange(value))
        conversionError(QStringLiteral("date and time"));
    return value;
}

double Field::asFloat() const
{
    if (m_null)
        return 0;
    bool ok = false;
    const double value = QString::fromUtf8(m_data).trimmed().toDouble(&ok);
    if (!ok)
        conversionError(QStringLiteral("floating point"));
    return value;
}

bool Field::asBoolean() const
{
    if (m_null)
        return false;
    const QString text = QString::fromUtf8(m_data).trimmed();
    // Compared after trimming and without regard to case, so " TRUE " is true.
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    int value = 0;
    // Any other text must be a number; it is rounded to an integer first, so "0.4" reads false and
    // "2" reads true.
    if (!decimalTextToInt32(text, &value))
        conversionError(QStringLiteral("Boolean"));
    return value != 0;
}

void Field::assign(const QByteArray& text)
{
    if (!m_editable)
        throw OrvError(
            QStringLiteral("The field \"%1\" cannot be changed: its table is not in edit or insert mode").arg(m_name));
    // A value goes through setData like a loaded row, so any cached view is dropped.
    setData(QByteArray(text), false);
    m_modified = true;
}

void Field::setAsString(const QString& value)
{
    assign(value.toUtf8());
}

void Field::setAsInteger(int value)
{
    assign(QByteArray::number(value));
}

void Field::setAsDateTime(double value)
{
    if (!platform::inDateRange(value))
        throw OrvError(QStringLiteral("'%1' is not a valid date and time value (field \"%2\")")
                           .arg(QString::number(value, 'g', 17), m_name));
    // A Date column gets only the day part; the time of day is dropped.
    if (m_type == FieldType::Date)
        assign(platform::dateOf(value).toString(QStringLiteral("yyyy-MM-dd")).toUtf8());
    else
        assign(dateTimeValueToSqlText(value).toUtf8());
}

void Field::setAsCurrency(Currency value)
{
    assign(value.toDecimalText().toUtf8());
}

void Field::clear()
{
    if (!m_editable)
        throw OrvError(
            QStringLiteral("The field \"%1\" cannot be changed: its table is not in edit or insert mode").arg(m_name));
    // Stores NULL rather than empty text and counts as a change, like any setter.
    setData(QByteArray(), true);
    m_modified = true;
}

void Field::setRawCopy(const QByteArray& data, bool isNull)
{
    QByteArray copy = isNull ? QByteArray() : data;
    // detach makes the bytes the field's own, so they outlive a source that refers to another
    // buffer through fromRawData.
    copy.detach();
    setData(std::move(copy), isNull);
}

void Field::setNull()
{
    // Unlike clear, this leaves m_modified and the editable check alone, as it is used to load
    // rows.
    setData(QByteArray(), true);
}

void Field::conversionError(const QString& target) const
{
    // The value is the server's: shown escaped, so it cannot break the message's lines.
    throw ValueError(QStringLiteral("'%1' is not a valid %2 value (field \"%3\")")
                         .arg(platform::printable(QString::fromUtf8(m_data)), target, m_name));
}

} // namespace orv::db
