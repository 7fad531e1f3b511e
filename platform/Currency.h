#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace orv::platform {

// A currency amount: an exact signed 64-bit count of ten-thousandths, so
// sums of amounts read from the database never pick up binary fractions.
struct Currency
{
    qint64 value = 0;

    static constexpr qint64 Scale = 10000;

    // Parses decimal text such as "12", "-0.0050", "922337203685477.5807" or
    // "1.5e-3" digit by digit, never through a floating-point number. Digits
    // beyond the fourth decimal are rounded half to even. Raises OrvError on
    // text that is not a number or a value outside the 64-bit range.
    static Currency fromDecimalText(QStringView text);
    static Currency fromTenThousandths(qint64 v) { return Currency{v}; }

    // The nearest double-precision number.
    double toDouble() const;
    // Plain decimal text with exactly four decimals ("-0.0050").
    QString toDecimalText() const;

    friend bool operator==(Currency a, Currency b) { return a.value == b.value; }
};

} // namespace orv::platform
