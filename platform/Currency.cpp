#include "platform/Currency.h"

#include "platform/DecimalText.h"
#include "platform/OrvError.h"
#include "platform/PrintableText.h"

#include <limits>

namespace orv::platform {

namespace {

[[noreturn]] void notACurrency(QStringView text)
{
    throw ValueError(QStringLiteral("'%1' is not a valid currency value").arg(printable(text)));
}

[[noreturn]] void outOfRange(QStringView text)
{
    throw ValueError(QStringLiteral("'%1' is outside the range of a currency value").arg(printable(text)));
}

} // namespace

Currency Currency::fromDecimalText(QStringView text)
{
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max());
    bool negative = false;
    quint64 magnitude = 0;
    // One more for the negative end of the range; a larger count is out of range.
    const DecimalTextResult result = decimalTextToScaled(text, 4, limit + 1, &negative, &magnitude);
    if (result == DecimalTextResult::NotANumber)
        notACurrency(text);
    if (result == DecimalTextResult::OutOfRange || (!negative && magnitude > limit))
        outOfRange(text);
    return Currency{negative ? qint64(0 - magnitude) : qint64(magnitude)};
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
