#include "export/RoundToCents.h"

#include "platform/OrvError.h"

#include <cmath>

namespace orv::exporting {

namespace {
// value * 10000 rounded to a whole number, ties to even, decided on the
// exact product: the rounding error of the double product is recovered
// with a fused multiply-add, so a product that only looks like a half after
// rounding is not mistaken for one.
double tenThousandths(double value)
{
    const double product = value * 10000.0;
    const double error = std::fma(value, 10000.0, -product); // exact: value * 10000 == product + error
    if (std::fabs(product) >= 0x1p52)
        return std::nearbyint(product + error);     // no fraction left to decide on
    const double nearest = std::nearbyint(product); // ties to even in the default rounding mode
    if (std::fabs(product - nearest) != 0.5 || error == 0.0)
        return nearest;
    // The double product sits on a half while the exact product lies beside it.
    return error > 0 ? std::floor(product) + 1.0 : std::floor(product);
}
} // namespace

platform::Currency RoundToCents(double value)
{
    if (!std::isfinite(value))
        throw OrvError(QStringLiteral("Invalid floating point operation"));
    const double c = tenThousandths(value);
    // Cents as a whole number must fit in 64 bits after scaling back by 100.
    if (std::fabs(c) >= 9.2e18)
        throw OrvError(QStringLiteral("Floating point overflow"));
    const auto units = static_cast<qint64>(c);
    qint64 cents;
    if (value >= 0)
        cents = (units + 50) / 100; // units >= 0 here, so division is floor
    else
        cents = -((-units + 50) / 100);
    return platform::Currency::fromTenThousandths(cents * 100);
}

platform::Currency RoundToCents(platform::Currency amount)
{
    // The nearest double of at most 10^15 ten-thousandths is below 2^37, so
    // within 2^-17 of the amount, and its product with 10000 within 0.08 of
    // the ten-thousandths: the double way takes them back exactly, with the
    // amount's own sign, before rounding to cents.
    constexpr qint64 exactLimit = 1'000'000'000'000'000;
    const qint64 units = amount.value;
    if (units > exactLimit || units < -exactLimit)
        return RoundToCents(amount.toDouble());
    const qint64 cents = units >= 0 ? (units + 50) / 100 : -((-units + 50) / 100);
    return platform::Currency::fromTenThousandths(cents * 100);
}

} // namespace orv::exporting
