#include "export/ExportFormat.h"

#include "platform/PrintableText.h"
#include "platform/TextFile.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace orv::exporting {

bool IsNoModifier(QStringView description)
{
    QStringView head = description.left(10);
    while (!head.isEmpty() && head.front().unicode() <= 32)
        head = head.mid(1);
    while (!head.isEmpty() && head.back().unicode() <= 32)
        head.chop(1);
    if (head.startsWith(u'-'))
        head = head.mid(1);
    // At most ten characters: a plain scan, run for every row of an export.
    for (qsizetype i = 0; i + 3 <= head.size(); ++i)
        if (head[i] == u'N' && head[i + 1] == u'o' && head[i + 2] == u' ')
            return true;
    return false;
}

bool isWritablePluCode(QStringView code)
{
    return !code.contains(u',') && !platform::holdsControlCharacter(code) && platform::fitsWindows1252(code);
}

QString regionalDecimalSymbol()
{
    return QLocale().decimalPoint();
}

QString formatQuantity(double value, const QString& decimalSymbol)
{
    if (!std::isfinite(value)) // a sum of whole-number products never gets here
        return std::isnan(value) ? QStringLiteral("NAN") : value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // The value's decimal form to 15 significant digits, d.dddddddddddddde±XX,
    // through std::to_chars: the C library's printf would write the decimal
    // symbol of its locale, a comma on a German workstation.
    char buffer[64];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const std::string_view text(buffer, std::size_t(written.ptr - buffer));
    const bool negative = text.front() == '-';
    const std::size_t digitsStart = negative ? 1 : 0;
    const std::size_t ePos = text.find('e');
    std::string digits;
    for (std::size_t i = digitsStart; i < ePos; ++i)
        if (text[i] != '.')
            digits.push_back(text[i]);
    // from_chars takes a minus sign but no plus sign.
    const char* exponentText = text.data() + ePos + 1;
    if (*exponentText == '+')
        ++exponentText;
    int exponent = 0;
    std::from_chars(exponentText, written.ptr, exponent);

    // Hundredths: the digits up to the second decimal place. "kept" digits of
    // the 15 stand before the cut; the one after decides the rounding.
    const int kept = exponent + 1 + 2;
    std::string hundredths;
    bool roundUp = false;
    if (kept <= 0) {
        hundredths = "0";
        roundUp = kept == 0 && digits[0] >= '5';
    } else if (kept >= int(digits.size())) {
        hundredths = digits + std::string(std::size_t(kept) - digits.size(), '0');
    } else {
        hundredths = digits.substr(0, std::size_t(kept));
        roundUp = digits[std::size_t(kept)] >= '5';
    }
    if (roundUp) {
        int i = int(hundredths.size()) - 1;
        while (i >= 0 && hundredths[std::size_t(i)] == '9')
            hundredths[std::size_t(i--)] = '0';
        if (i < 0)
            hundredths.insert(hundredths.begin(), '1');
        else
            ++hundredths[std::size_t(i)];
    }
    while (hundredths.size() < 3)
        hundredths.insert(hundredths.begin(), '0');
    std::size_t firstNonZero = 0;
    while (firstNonZero + 3 < hundredths.size() && hundredths[firstNonZero] == '0')
        ++firstNonZero;
    hundredths.erase(0, firstNonZero);

    const bool isZero = hundredths.find_first_not_of('0') == std::string::npos;
    QString out;
    if (negative && !isZero)
        out += QLatin1Char('-');
    out += QString::fromLatin1(hundredths.data(), qsizetype(hundredths.size() - 2));
    out += decimalSymbol;
    out += QString::fromLatin1(hundredths.data() + hundredths.size() - 2, 2);
    return out;
}

QString formatAmount(platform::Currency amount, const QString& decimalSymbol)
{
    const bool negative = amount.value < 0;
    // Magnitude in unsigned arithmetic, so the most negative value has one too.
    const quint64 magnitude = negative ? quint64(0) - quint64(amount.value) : quint64(amount.value);
    const quint64 whole = magnitude / quint64(platform::Currency::Scale);
    quint64 fraction = magnitude % quint64(platform::Currency::Scale);
    QString out;
    if (negative)
        out += QLatin1Char('-');
    out += QString::number(whole);
    if (fraction != 0) {
        QString decimals = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        out += decimalSymbol + decimals;
    }
    return out;
}

QString formatAmountTwoDecimals(platform::Currency amount, const QString& decimalSymbol)
{
    QString text = formatAmount(amount, decimalSymbol);
    const qsizetype symbolAt = text.lastIndexOf(decimalSymbol);
    if (symbolAt < 0)
        return text + decimalSymbol + QStringLiteral("00");
    const qsizetype decimals = text.size() - symbolAt - decimalSymbol.size();
    if (decimals < 2)
        text += QString(2 - decimals, QLatin1Char('0'));
    return text;
}

} // namespace orv::exporting
