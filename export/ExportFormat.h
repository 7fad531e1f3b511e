#pragma once

#include "platform/Currency.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace orv::exporting {

// The skip rule for order items: true when the receipt description marks a
// "No ..." modifier ("No onions", "-No cheese") within its first ten
// characters, after blanks and control characters around them are trimmed
// and one leading "-" is dropped. Case-sensitive.
bool IsNoModifier(QStringView description);

// The quantity factor of a portion size: 0 whole, 1 half, 2 quarter, 3 one
// third (1/3 to 64 significant bits); no factor for any other size, and
// such a row adds no quantity. (These three run for every row of an export:
// defined here, so the walk keeps their 64-bit values in registers.)
inline std::optional<long double> portionFactor(int portionSize)
{
    switch (portionSize) {
    case 0:
        return 1.0L;
    case 1:
        return 0.5L;
    case 2:
        return 0.25L;
    case 3:
        return 1.0L / 3.0L;
    default:
        return std::nullopt;
    }
}

// The multiplier of a "Multiple Portion" value: -1 stands for one half,
// every other value counts as it is.
inline long double portionMultiplier(int multiplePortion)
{
    return multiplePortion == -1 ? 0.5L : static_cast<long double>(multiplePortion);
}

// A row's contribution added to a quantity total, formed with 64
// significant bits and stored back as a double.
inline double addQuantity(double total, int quantity, long double multiplier, long double factor)
{
    const long double contribution = static_cast<long double>(quantity) * multiplier * factor;
    return static_cast<double>(static_cast<long double>(total) + contribution);
}

// Whether a PLU code can be written into the export file as it is: no
// comma (it would add a field), no control character (a line break would
// add a line, a NUL would stay a raw byte) and only characters that the
// file's code page holds (others would all become "?", merging codes).
bool isWritablePluCode(QStringView code);

// The workstation's decimal symbol.
QString regionalDecimalSymbol();

// A quantity total in the pattern "0.00": at least one integer digit and
// two decimals, halves away from zero, decided on the value's
// 15-significant-digit decimal form (2.675 gives "2.68"); no grouping; a
// minus sign only when the written value is not zero.
QString formatQuantity(double value, const QString& decimalSymbol);

// A currency amount in its shortest plain form: "12", "7.5", "-3.25", "0".
QString formatAmount(platform::Currency amount, const QString& decimalSymbol);

// An amount in whole cents as a person reads money: two decimals ("45.50",
// "0.00", "-3.25"), no grouping, so a spreadsheet of the same regional
// settings reads it as a number.
QString formatAmountTwoDecimals(platform::Currency amount, const QString& decimalSymbol);

} // namespace orv::exporting
