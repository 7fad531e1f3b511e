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
// such a row adds no quantity.
std::optional<long double> PortionFactor(int portionSize);

// The multiplier of a "Multiple Portion" value: -1 stands for one half,
// every other value counts as it is.
long double PortionMultiplier(int multiplePortion);

// A row's contribution added to a quantity total, formed with 64
// significant bits and stored back as a double.
double AddQuantity(double total, int quantity, long double multiplier, long double factor);

// The workstation's decimal symbol.
QString RegionalDecimalSymbol();

// A quantity total in the pattern "0.00": at least one integer digit and
// two decimals, halves away from zero, decided on the value's
// 15-significant-digit decimal form (2.675 gives "2.68"); no grouping; a
// minus sign only when the written value is not zero.
QString FormatQuantity(double value, const QString& decimalSymbol);

// A currency amount in its shortest plain form: "12", "7.5", "-3.25", "0".
QString FormatAmount(platform::Currency amount, const QString& decimalSymbol);

} // namespace orv::exporting
