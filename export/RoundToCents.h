#pragma once

#include "platform/Currency.h"

namespace orv::exporting {

// Rounds an amount to whole cents, halves away from zero (1.005 gives 1.01,
// -1.005 gives -1.01). The amount is first taken to whole ten-thousandths,
// ties to even, so an amount that came from a currency value keeps its
// exact digits. Raises OrvError for a value outside the currency range.
platform::Currency RoundToCents(double value);

} // namespace orv::exporting
