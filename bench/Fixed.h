#pragma once

#include <QByteArray>

// A number with a decimal point and the given decimals, whatever the C
// library's locale (printf would write a comma on a German workstation).
inline QByteArray fixed(double value, int decimals)
{
    return QByteArray::number(value, 'f', decimals);
}
