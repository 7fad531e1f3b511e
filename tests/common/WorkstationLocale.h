#pragma once

// The regional settings a test runs under. tests/CMakeLists.txt registers
// some tests a second time as on a German workstation: LANG and LC_ALL are
// de_DE.UTF-8 and ORV_TEST_WORKSTATION_LOCALE names it. There the
// application object has put the C library into that locale, as it does for
// the program, and Qt's system locale is German: numbers carry a decimal
// comma.
#include <QLocale>
#include <QString>

#include <clocale>
#include <cstring>

namespace orv::testsupport {

inline bool onGermanWorkstation()
{
    return !qEnvironmentVariableIsEmpty("ORV_TEST_WORKSTATION_LOCALE");
}

// Empty when the test may go on; otherwise why the German run would prove
// nothing. A locale that was never generated leaves the C library in "C"
// with a decimal point, where the faults of a comma locale cannot show.
inline QString workstationLocaleProblem()
{
    if (!onGermanWorkstation())
        return {};
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    if (std::strcmp(std::localeconv()->decimal_point, ",") != 0)
        return QStringLiteral("the C library's numeric locale is \"%1\", not de_DE.UTF-8 with a decimal comma "
                              "(scripts/setup generates it)")
            .arg(QString::fromLocal8Bit(numeric ? numeric : "?"));
    if (QLocale::system().decimalPoint() != QStringLiteral(","))
        return QStringLiteral("the system locale is %1, not German").arg(QLocale::system().name());
    return {};
}

// Makes the workstation's regional settings the ones in force and returns
// their decimal symbol: English (United States) through Qt's default locale
// in the ordinary run, the environment's own German settings in the German
// run.
inline char useWorkstationLocale()
{
    if (onGermanWorkstation()) {
        QLocale::setDefault(QLocale::system());
        return ',';
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return '.';
}

} // namespace orv::testsupport
