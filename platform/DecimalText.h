#pragma once

#include <QStringView>
#include <QtGlobal>

namespace orv::platform {

enum class DecimalTextResult { Ok, NotANumber, OutOfRange };

// Decimal text ("12", "-0.0050", "1.5e-3") as a whole count of units of
// 10^-decimals, rounded half to even on the digits beyond, read digit by
// digit and never through a floating-point number. OutOfRange when the
// count's magnitude exceeds maxMagnitude.
DecimalTextResult decimalTextToScaled(QStringView text, int decimals, quint64 maxMagnitude, bool* negative,
                                      quint64* magnitude);

} // namespace orv::platform
