// The decimal, currency and integer text readers against a plain reference:
// decimal text rounded half to even at a number of decimals, read here by
// schoolbook arithmetic on the digit string (128-bit, no floating point), and
// the currency text round trip.
//
// Input: one byte choosing the decimals and limit, then the text (UTF-8).
#include "tests/fuzz/FuzzCheck.h"

#include "platform/Currency.h"
#include "platform/DecimalText.h"
#include "platform/OrvError.h"
#include "platform/db/Field.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <limits>

using orv::OrvError;
using orv::fuzz::visible;
using orv::platform::Currency;
using orv::platform::DecimalTextResult;

namespace {

using u128 = unsigned __int128;

// Expected outcome of one decimal read; magnitude and sign count only when result is Ok.
struct Reference
{
    // Starts as NotANumber, so each early return before the mantissa is accepted reports
    // unparseable text.
    DecimalTextResult result = DecimalTextResult::NotANumber;
    bool negative = false;
    quint64 magnitude = 0;
};

// Only ASCII 0 to 9 count, so digits from other scripts make the text not a number.
bool digit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// [blanks] [+|-] digits [. [digits]] | . digits, then [e|E [+|-] digits] [blanks].
Reference referenceScaled(const QString& text, int decimals, quint64 maxMagnitude)
{
    Reference r;
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        r.negative = t[i++] == u'-';
    QString mantissa; // every digit, the point left out
    qsizetype fractionDigits = 0;
    bool point = false;
    // A second point ends the loop with i on it, so the end check below refuses texts like
    // "1.2.3".
    for (; i < t.size(); ++i) {
        if (digit(t[i])) {
            mantissa += t[i];
            fractionDigits += point ? 1 : 0;
        } else if (t[i] == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // Text with no digit at all, such as "", "-" or ".", is not a number; "5." and ".5" both pass.
    if (mantissa.isEmpty())
        return r;
    // The exponent saturates far beyond anything that matters.
    qint64 exponent = 0;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            expNegative = t[i++] == u'-';
        const qsizetype first = i;
        for (; i < t.size() && digit(t[i]); ++i)
            exponent = std::min<qint64>(exponent * 10 + (t[i].unicode() - '0'), qint64(1) << 40);
        // An "e" with no digits after it, as in "1e" or "1e+", makes the whole text invalid.
        if (i == first)
            return r;
        exponent = expNegative ? -exponent : exponent;
    }
    if (i != t.size())
        return r;

    // value = mantissa * 10^shift units.
    while (mantissa.size() > 1 && mantissa.front() == u'0')
        mantissa.remove(0, 1);
    // From here the text is a valid number; only range can still fail.
    r.result = DecimalTextResult::Ok;
    // Zero keeps whatever sign was read; checkScaled ignores the sign when the magnitude is 0.
    if (mantissa == QLatin1String("0"))
        return r; // zero, whatever the exponent
    // Example: "12.345" at 2 decimals gives mantissa 12345, fractionDigits 3, shift -1, so 1234.5
    // units.
    const qint64 shift = exponent - fractionDigits + decimals;
    const qint64 length = mantissa.size();
    // length + shift is the digit count of the whole units; with at most 21 digits the value and
    // its rounding fit in u128, and limits above 20 digits are caught by the later compare.
    if (length + shift > 21) { // at least 10^20 units: beyond any 64-bit limit
        r.result = DecimalTextResult::OutOfRange;
        return r;
    }
    u128 units = 0;
    // When kept exceeds length, the loop appends zeros: "1.5e1" at 0 decimals has shift 0, kept 2,
    // giving 15.
    const qint64 kept = length + shift; // digits of the mantissa that make whole units
    for (qint64 k = 0; k < kept; ++k)
        units = units * 10 + (k < length ? mantissa[k].unicode() - '0' : 0);
    if (kept < length) {
        // Half to even on the dropped digits.
        const qint64 from = std::max<qint64>(kept, 0);
        // A negative kept means the value is below a tenth of a unit, so the first dropped digit
        // is an implied 0 and it rounds to zero: "0.0005" at 2 decimals has kept -1 and gives 0.
        const int firstDropped = kept >= 0 ? mantissa[from].unicode() - '0' : 0;
        bool restNonZero = false;
        for (qint64 k = (kept >= 0 ? from + 1 : 0); k < length; ++k)
            restNonZero = restNonZero || mantissa[k] != u'0';
        // Ties go up only from an odd count: "2.5" at 0 decimals gives 2, "3.5" gives 4, and
        // "2.51" gives 3 because a later digit is nonzero.
        const bool up = firstDropped > 5 || (firstDropped == 5 && (restNonZero || (units & 1)));
        units += up ? 1 : 0;
    }
    // The limit applies after rounding: with limit 999 and 0 decimals, "999.5" rounds to 1000 and
    // is out of range while "999.4" is Ok.
    if (units > maxMagnitude) {
        r.result = DecimalTextResult::OutOfRange;
        return r;
    }
    r.magnitude = quint64(units);
    return r;
}

// Looks up the result name by its integer value and prints sign and magnitude, such as "Ok -1234".
QString describe(const Reference& r)
{
    static const char* names[] = {"Ok", "NotANumber", "OutOfRange"};
    return QStringLiteral("%1 %2%3")
        .arg(QLatin1String(names[int(r.result)]), r.negative ? QStringLiteral("-") : QString())
        .arg(r.magnitude);
}

void checkScaled(const QString& text, int decimals, quint64 maxMagnitude)
{
    const Reference expected = referenceScaled(text, decimals, maxMagnitude);
    Reference got;
    got.result = orv::platform::decimalTextToScaled(text, decimals, maxMagnitude, &got.negative, &got.magnitude);
    // Results must match; magnitude and sign are compared only for Ok, and the sign is ignored at
    // zero so "-0" may come back either way.
    const bool same =
        got.result == expected.result &&
        (got.result != DecimalTextResult::Ok ||
         (got.magnitude == expected.magnitude && (got.negative == expected.negative || got.magnitude == 0)));
    FUZZ_CHECK(same, QStringLiteral("text %1, %2 decimals, limit %3: got %4, expected %5")
                         .arg(visible(text))
                         .arg(decimals)
                         .arg(maxMagnitude)
                         .arg(describe(got), describe(expected)));
}

void checkCurrency(const QString& text)
{
    // Currency holds four decimals in a qint64; the reference limit is one above its maximum so
    // that a negative magnitude of 2^63, the qint64 minimum, still reads as Ok.
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max());
    const Reference expected = referenceScaled(text, 4, limit + 1);
    bool expectOk = expected.result == DecimalTextResult::Ok && (expected.negative || expected.magnitude <= limit);
    Currency value;
    QString error;
    try {
        value = Currency::fromDecimalText(text);
    } catch (const OrvError& e) {
        error = e.message();
    }
    if (!expectOk) {
        // When the reference is Ok but expectOk is false, the value is a positive 2^63, which must
        // be reported as out of range, like OutOfRange itself; only NotANumber expects "not a
        // valid".
        const bool range = expected.result == DecimalTextResult::OutOfRange || expected.result == DecimalTextResult::Ok;
        FUZZ_CHECK(!error.isEmpty() &&
                       error.contains(range ? QLatin1String("outside the range") : QLatin1String("not a valid")),
                   QStringLiteral("currency %1: expected %2, got \"%3\" (%4)")
                       .arg(visible(text), describe(expected), error)
                       .arg(value.value));
        return;
    }
    // Negating in unsigned arithmetic turns a magnitude of 2^63 into the qint64 minimum without
    // signed overflow.
    const qint64 want = expected.negative ? qint64(0 - expected.magnitude) : qint64(expected.magnitude);
    FUZZ_CHECK(error.isEmpty() && value.value == want, QStringLiteral("currency %1: got %2 \"%3\", expected %4")
                                                           .arg(visible(text))
                                                           .arg(value.value)
                                                           .arg(error)
                                                           .arg(want));
}

// Any count of ten-thousandths goes to text and back unchanged, and to the
// nearest double.
void checkCurrencyRoundTrip(qint64 count)
{
    const Currency c = Currency::fromTenThousandths(count);
    const QString text = c.toDecimalText();
    // The magnitude is taken in unsigned arithmetic so the qint64 minimum's magnitude, 2^63, is
    // representable.
    const quint64 magnitude = count < 0 ? 0 - quint64(count) : quint64(count);
    char plain[64];
    // Reference text: whole part, point, and four zero-padded digits, so -12345 gives "-1.2345"
    // and 7 gives "0.0007".
    std::snprintf(plain, sizeof plain, "%s%llu.%04llu", count < 0 ? "-" : "", (unsigned long long)(magnitude / 10000),
                  (unsigned long long)(magnitude % 10000));
    FUZZ_CHECK(text == QLatin1String(plain),
               QStringLiteral("%1 gives %2, expected %3").arg(count).arg(text, QLatin1String(plain)));
    Currency back;
    try {
        back = Currency::fromDecimalText(text);
    } catch (const OrvError& e) {
        FUZZ_CHECK(false, QStringLiteral("%1 does not read back: %2").arg(text, e.message()));
    }
    FUZZ_CHECK(back == c, QStringLiteral("%1 reads back as %2").arg(text).arg(back.value));
    const double nearest = std::strtod(plain, nullptr); // correctly rounded (glibc, C locale)
    FUZZ_CHECK(
        c.toDouble() == nearest,
        QStringLiteral("%1 as double %2, nearest %3").arg(text).arg(c.toDouble(), 0, 'g', 17).arg(nearest, 0, 'g', 17));
}

// Integer text as a text column holds it: blanks, sign, decimal digits or
// hexadecimal after "$" or "0x", the hexadecimal giving the 32-bit pattern.
bool referenceTextToInt32(const QString& t, int* result)
{
    // Only spaces are skipped at the start; any character after the digits, trailing blanks
    // included, fails the digit loop.
    qsizetype i = 0;
    while (i < t.size() && t[i] == u' ')
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        negative = t[i++] == u'-';
    int base = 10;
    // The "$" or "0x" prefix comes after the sign, so "-$10" is read as hexadecimal.
    if (t.mid(i, 1) == QLatin1String("$")) {
        base = 16;
        i += 1;
    } else if (t.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        i += 2;
    }
    // Empty text, a lone sign or a bare prefix is refused.
    if (i >= t.size())
        return false;
    qint64 magnitude = 0;
    for (; i < t.size(); ++i) {
        // The check on the next line refuses characters outside ASCII whose lower-case form would
        // otherwise land in the digit table.
        const int d = QStringLiteral("0123456789abcdef").indexOf(t[i].toLower());
        if (d < 0 || d >= base || t[i].unicode() > 127)
            return false;
        // Saturating at 2^40 keeps the sum from overflowing, since that is already outside 32
        // bits.
        magnitude = std::min<qint64>(magnitude * base + d, qint64(1) << 40);
    }
    qint64 value = negative ? -magnitude : magnitude;
    // Hexadecimal allows up to 0xFFFFFFFF; a positive one becomes the 32-bit pattern, so
    // "0xFFFFFFFF" gives -1, while a negative one stays -magnitude and must pass the range check.
    if (base == 16) {
        if (magnitude > 0xFFFFFFFFLL)
            return false;
        if (!negative)
            value = qint64(qint32(quint32(magnitude)));
    }
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    *result = int(value);
    return true;
}

void checkInt32(const QString& text)
{
    // Both readers must agree on success, and on the value when they succeed.
    int got = 0, expected = 0;
    const bool ok = orv::db::textToInt32(text, &got);
    const bool expectOk = referenceTextToInt32(text, &expected);
    FUZZ_CHECK(ok == expectOk && (!ok || got == expected), QStringLiteral("integer text %1: got %2 %3, expected %4 %5")
                                                               .arg(visible(text))
                                                               .arg(ok)
                                                               .arg(got)
                                                               .arg(expectOk)
                                                               .arg(expected));

    // Rounded decimal text, half to even, within 32 bits.
    const Reference r = referenceScaled(text, 0, quint64(std::numeric_limits<int>::max()) + 1);
    // The limit is the int maximum plus one so that a magnitude of 2^31 passes for negative text,
    // giving the int minimum.
    const bool roundOk =
        r.result == DecimalTextResult::Ok && (r.negative || r.magnitude <= quint64(std::numeric_limits<int>::max()));
    const int rounded = r.negative ? int(-qint64(r.magnitude)) : int(r.magnitude);
    int value = 0;
    const bool decimalOk = orv::db::decimalTextToInt32(text, &value);
    FUZZ_CHECK(decimalOk == roundOk && (!roundOk || value == rounded),
               QStringLiteral("decimal text %1 as integer: got %2 %3, expected %4 %5")
                   .arg(visible(text))
                   .arg(decimalOk)
                   .arg(value)
                   .arg(roundOk)
                   .arg(rounded));
}

// Decimal, unpadded lower-case "0x" hexadecimal, and 8-digit upper-case "$" hexadecimal of the
// 32-bit pattern; negative values appear as patterns above the int maximum and must read back as
// v.
void checkInt32RoundTrip(qint32 v)
{
    int back = 0;
    const QString forms[] = {QString::number(v), QStringLiteral("0x%1").arg(quint32(v), 0, 16),
                             QStringLiteral("$%1").arg(quint32(v), 8, 16, QLatin1Char('0')).toUpper()};
    for (const QString& text : forms)
        FUZZ_CHECK(orv::db::textToInt32(text, &back) && back == v,
                   QStringLiteral("%1 reads back as %2").arg(text).arg(back));
    // The plain decimal form needs no rounding, so it must come back unchanged.
    FUZZ_CHECK(orv::db::decimalTextToInt32(forms[0], &back) && back == v,
               QStringLiteral("%1 rounds to %2").arg(forms[0]).arg(back));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks 0 to 6 decimals and, through data[0] / 7, one of five limits; for
    // example 20 gives 6 decimals and the unsigned 64-bit maximum.
    const int decimals = data[0] % 7;
    static const quint64 limits[] = {quint64(std::numeric_limits<qint64>::max()) + 1,
                                     quint64(std::numeric_limits<int>::max()) + 1, std::numeric_limits<quint64>::max(),
                                     999, 0};
    const quint64 limit = limits[(data[0] / 7) % 5];
    // The raw bytes are kept apart from the decoded text because the field below is given the
    // bytes.
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString text = QString::fromUtf8(rest);

    checkScaled(text, decimals, limit);
    checkCurrency(text);
    checkInt32(text);

    // The same bytes as a number, for the round trips.
    qint64 bits = 0;
    // Up to the first 8 bytes form a little-endian number; shorter text leaves the high bytes
    // zero, so "A" gives 65.
    for (qsizetype i = 0; i < rest.size() && i < 8; ++i)
        bits |= qint64(quint8(rest[i])) << (8 * i);
    checkCurrencyRoundTrip(bits);
    // The qint32 cast keeps the low 32 bits of the same number.
    checkInt32RoundTrip(qint32(bits));

    // A numeric column reads the same text through its field.
    orv::db::Field field(QStringLiteral("Amount"), orv::db::FieldType::Currency, 0);
    // The field reads the undecoded bytes, yet its value must equal what the UTF-8 decoded text
    // gives.
    field.setRawCopy(rest, false);
    try {
        const Currency c = field.asCurrency();
        FUZZ_CHECK(c == Currency::fromDecimalText(text),
                   QStringLiteral("field and text disagree on %1").arg(visible(text)));
    } catch (const OrvError& e) {
        // An exception from either read lands here, and the message must name the field.
        FUZZ_CHECK(e.message().contains(QLatin1String("(field \"Amount\")")), e.message());
    }
    return 0;
}
