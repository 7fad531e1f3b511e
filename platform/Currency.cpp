#include "Currency.h"

#include "OrvError.h"

#include <limits>

namespace orv::platform {

namespace {

[[noreturn]] void notACurrency(QStringView text)
{
    throw OrvError(QStringLiteral("'%1' is not a valid currency value").arg(text.toString()));
}

[[noreturn]] void outOfRange(QStringView text)
{
    throw OrvError(QStringLiteral("'%1' is outside the range of a currency value").arg(text.toString()));
}

} // namespace

Currency Currency::fromDecimalText(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }

    // Collect the significant digits and where the decimal point sits.
    QString digits;
    qsizetype pointPos = -1;
    bool anyDigit = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128) {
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
        notACurrency(text);
    qsizetype wholeDigits = pointPos < 0 ? digits.size() : pointPos;

    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
            expNegative = t[i] == u'-';
            ++i;
        }
        qint64 exponent = 0;
        bool expDigit = false;
        for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
            expDigit = true;
            exponent = exponent * 10 + (t[i].unicode() - '0');
            if (exponent > 100000)
                break;
        }
        if (!expDigit)
            notACurrency(text);
        wholeDigits += expNegative ? -exponent : exponent;
    }
    if (i != t.size())
        notACurrency(text);

    // Value = digits scaled so that the first wholeDigits are the whole part.
    // Build the count of ten-thousandths from the digits up to the fourth
    // decimal, then round half to even on what follows.
    const qint64 limit = std::numeric_limits<qint64>::max();
    quint64 magnitude = 0;
    const qsizetype kept = wholeDigits + 4; // digits that land at or before 1/10000
    auto digitAt = [&](qsizetype k) -> int {
        if (k < 0 || k >= digits.size())
            return 0;
        return digits[k].unicode() - '0';
    };
    if (kept > 40 && !digits.isEmpty())
        outOfRange(text);
    for (qsizetype k = 0; k < kept; ++k) {
        const int d = digitAt(k);
        if (magnitude > (quint64(limit) + 1 - d) / 10)
            outOfRange(text);
        magnitude = magnitude * 10 + quint64(d);
    }
    // Rounding on the dropped digits.
    if (kept < digits.size()) {
        const int first = digitAt(std::max<qsizetype>(kept, 0));
        bool restNonZero = false;
        for (qsizetype k = std::max<qsizetype>(kept, 0) + 1; k < digits.size(); ++k)
            restNonZero = restNonZero || digits[k] != u'0';
        if (kept < 0) {
            // Every digit lies below the fourth decimal by more than one place.
            restNonZero = restNonZero || first != 0;
        } else if (first > 5 || (first == 5 && (restNonZero || (magnitude & 1))))
            ++magnitude;
    }
    if (magnitude > quint64(limit) + (negative ? 1 : 0))
        outOfRange(text);
    if (negative)
        return Currency{qint64(0 - magnitude)};
    return Currency{qint64(magnitude)};
}

double Currency::toDouble() const
{
    // Below 2^53 the count converts exactly and one division rounds once;
    // beyond that the decimal text gives the correctly rounded number.
    constexpr qint64 exact = qint64(1) << 53;
    if (value > -exact && value < exact)
        return double(value) / double(Scale);
    return toDecimalText().toDouble();
}

QString Currency::toDecimalText() const
{
    const bool negative = value < 0;
    const quint64 magnitude = negative ? 0 - quint64(value) : quint64(value);
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / Scale)
        .arg(magnitude % Scale, 4, 10, QLatin1Char('0'));
}

} // namespace orv::platform
