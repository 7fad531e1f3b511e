#include "platform/DecimalText.h"

#include <QString>

#include <algorithm>

namespace orv::platform {

namespace {
bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}
} // namespace

DecimalTextResult decimalTextToScaled(QStringView text, int decimals, quint64 maxMagnitude, bool* negative,
                                      quint64* magnitude)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    *negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        *negative = t[i] == u'-';
        ++i;
    }

    // Collect the significant digits and where the decimal point sits.
    QString digits;
    qsizetype pointPos = -1;
    bool anyDigit = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (isAsciiDigit(c)) {
            anyDigit = true;
            if (digits.isEmpty() && c == u'0' && pointPos < 0)
                continue; // leading zero of the whole part
            digits.append(c);
        } else if (c == u'.' && pointPos < 0) {
            pointPos = digits.size();
        } else {
            break;
        }
    }
    if (!anyDigit)
        return DecimalTextResult::NotANumber;
    qsizetype wholeDigits = pointPos < 0 ? digits.size() : pointPos;

    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
            expNegative = t[i] == u'-';
            ++i;
        }
        // Every digit of the exponent is read; beyond the cap its size no
        // longer matters (the value is then 0 or out of range either way).
        constexpr qint64 cap = 1'000'000'000;
        qint64 exponent = 0;
        bool expDigit = false;
        for (; i < t.size() && isAsciiDigit(t[i]); ++i) {
            expDigit = true;
            exponent = std::min(cap, exponent * 10 + (t[i].unicode() - '0'));
        }
        if (!expDigit)
            return DecimalTextResult::NotANumber;
        wholeDigits += expNegative ? -exponent : exponent;
    }
    if (i != t.size())
        return DecimalTextResult::NotANumber;

    // Zeros in front of the first significant digit (after the point) only
    // move it; a text of zeros alone is 0 whatever its exponent.
    qsizetype leadingZeros = 0;
    while (leadingZeros < digits.size() && digits[leadingZeros] == u'0')
        ++leadingZeros;
    if (leadingZeros == digits.size()) {
        *magnitude = 0;
        return DecimalTextResult::Ok;
    }
    digits.remove(0, leadingZeros);
    wholeDigits -= leadingZeros;

    // The digits up to the last kept decimal make the count; what follows
    // decides the rounding.
    const qsizetype kept = wholeDigits + decimals;
    auto digitAt = [&](qsizetype k) -> int { return k < 0 || k >= digits.size() ? 0 : digits[k].unicode() - '0'; };
    if (kept > 40) // a significant digit this far up: beyond any 64-bit count
        return DecimalTextResult::OutOfRange;
    quint64 m = 0;
    for (qsizetype k = 0; k < kept; ++k) {
        const int d = digitAt(k);
        if (m > (maxMagnitude - quint64(d)) / 10)
            return DecimalTextResult::OutOfRange;
        m = m * 10 + quint64(d);
    }
    // Digits more than one place below the last kept one never round up.
    if (kept >= 0 && kept < digits.size()) {
        const int first = digitAt(kept);
        bool restNonZero = false;
        for (qsizetype k = kept + 1; k < digits.size(); ++k)
            restNonZero = restNonZero || digits[k] != u'0';
        if (first > 5 || (first == 5 && (restNonZero || (m & 1))))
            ++m;
    }
    if (m > maxMagnitude)
        return DecimalTextResult::OutOfRange;
    *magnitude = m;
    return DecimalTextResult::Ok;
}

} // namespace orv::platform
