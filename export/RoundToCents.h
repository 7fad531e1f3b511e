#pragma once

#include "platform/Currency.h"

namespace orv::exporting {

// Rounds an amount to whole cents, halves away from zero (1.005 gives 1.01,
// -1.005 gives -1.01). The amount is first taken to whole ten-thousandths,
// ties to even, so an amount that came from a currency value keeps its
// exact digits. Raises OrvError for a value outside the currency range.
platform::Currency RoundToCents(double value);

// RoundToCents of a currency amount's nearest double (Currency::toDouble),
// as the export rounds every "Amount". Up to 10^11 in magnitude, far beyond
// any sale, that double comes back to the amount's own ten-thousandths, so
// the result is worked out on them in whole numbers; larger amounts take
// the double.
platform::Currency RoundToCents(platform::Currency amount);

} // namespace orv::exporting
