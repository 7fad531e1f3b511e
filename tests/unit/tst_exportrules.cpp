// Rounding, the skip rule, portions and the number formats of the export file.
// The formats must not depend on the C library's locale: the test runs a
// second time on a German workstation (WorkstationLocale.h), where the
// application object has set the C library's locale from the environment.
#include "export/ExportFormat.h"
#include "export/RoundToCents.h"
#include "tests/common/TestMain.h"
#include "tests/common/WorkstationLocale.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using orv::platform::Currency;
using namespace orv::exporting;

class TestExportRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundToCents_data();
    void roundToCents();
    void roundToCentsOfCurrencyValues();
    void roundToCentsOfCurrencyAmounts_data();
    void roundToCentsOfCurrencyAmounts();
    void roundToCentsOfCurrencyAmountsAtRandom();
    void isNoModifier_data();
    void isNoModifier();
    void portionFactor_data();
    void portionFactor();
    void oneThirdHasSixtyFourBits();
    void quantityContributions_data();
    void quantityContributions();
    void formatQuantity_data();
    void formatQuantity();
    void formatAmount_data();
    void formatAmount();
    void regionalDecimalSymbol();
    void formatsOfTheWorkstation();
};

// The whole suite stops when workstationLocaleProblem reports anything, so no test runs under a
// locale setup it has a problem with.
void TestExportRules::initTestCase()
{
    const QString problem = orv::testsupport::workstationLocaleProblem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// RoundToCents holds ten-thousandths in an integer, rounded to whole cents, with halves going away
// from zero. For example, 1.005 gives 10100 and -1.005 gives -10100, while 2.0049 gives 20000.
// Negative zero and tiny values give 0.
void TestExportRules::roundToCents_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("tenThousandths");

    QTest::newRow("zero") << 0.0 << qint64(0);
    QTest::newRow("negative zero") << -0.0 << qint64(0);
    QTest::newRow("1.005 half up") << 1.005 << qint64(10100);
    QTest::newRow("-1.005 half away") << -1.005 << qint64(-10100);
    QTest::newRow("2.0049 down") << 2.0049 << qint64(20000);
    QTest::newRow("0.005") << 0.005 << qint64(100);
    QTest::newRow("-0.005") << -0.005 << qint64(-100);
    QTest::newRow("0.0049") << 0.0049 << qint64(0);
    QTest::newRow("-0.0049") << -0.0049 << qint64(0);
    QTest::newRow("12.345") << 12.345 << qint64(123500);
    QTest::newRow("7.5") << 7.5 << qint64(75000);
    QTest::newRow("2.675") << 2.675 << qint64(26800);
    // The double 0.01495 lies just below 0.01495, yet its product with 10000
    // rounds to 149.5 in double arithmetic, and a tie to even would give 150
    // ten-thousandths, a whole cent more. Decided on the exact product it is
    // 149, so 0.01.
    QTest::newRow("0.01495 below the tie") << 0.01495 << qint64(100);
    QTest::newRow("-0.01495") << -0.01495 << qint64(-100);
    QTest::newRow("0.02495") << 0.02495 << qint64(200);
    // 123456789.125 rounds up at the half to 123456789.13, which is 1234567891300 ten-thousandths.
    QTest::newRow("large") << 123456789.125 << qint64(1234567891300);
    QTest::newRow("tiny negative") << -1e-12 << qint64(0);
}

void TestExportRules::roundToCents()
{
    QFETCH(double, value);
    QFETCH(qint64, tenThousandths);
    QCOMPARE(RoundToCents(value).value, tenThousandths);
}

// Checks every ten-thousandth from -3 to 3.
void TestExportRules::roundToCentsOfCurrencyValues()
{
    // Every amount from the database arrives as exact ten-thousandths; after
    // the trip through a double it must round as its decimal digits say.
    for (qint64 v = -30000; v <= 30000; ++v) {
        const double d = double(v) / 10000.0;
        // The expected value is worked out in integers: add 50 to the magnitude, divide by 100 and
        // restore the sign. For example, v = -150 gives units 150 and cents 2, so expected is
        // -200.
        const qint64 units = v >= 0 ? v : -v;
        const qint64 cents = (units + 50) / 100;
        const qint64 expected = (v >= 0 ? cents : -cents) * 100;
        if (RoundToCents(d).value != expected)
            QFAIL(qPrintable(QStringLiteral("%1 ten-thousandths gave %2").arg(v).arg(RoundToCents(d).value)));
    }
    // A value whose ten-thousandths do not fit, and NaN, must throw rather than return.
    QVERIFY_THROWS_EXCEPTION(std::exception, RoundToCents(1e300));
    QVERIFY_THROWS_EXCEPTION(std::exception, RoundToCents(std::numeric_limits<double>::quiet_NaN()));
}

// RoundToCents of a currency amount works in whole numbers where that gives
// what the trip through the nearest double gives, and takes the double
// beyond: both must agree everywhere.
void TestExportRules::roundToCentsOfCurrencyAmounts_data()
{
    // The rows around 10^15 ten-thousandths cross the border the row names give, between
    // whole-number work and the double, with halves and negatives on both sides.
    QTest::addColumn<qint64>("tenThousandths");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("zero") << qint64(0) << qint64(0);
    QTest::newRow("half a cent up") << qint64(50) << qint64(100);
    QTest::newRow("below half a cent") << qint64(49) << qint64(0);
    QTest::newRow("half a cent away from zero") << qint64(-50) << qint64(-100);
    QTest::newRow("negative below half") << qint64(-49) << qint64(0);
    QTest::newRow("one and a half cents") << qint64(150) << qint64(200);
    QTest::newRow("-1.005") << qint64(-10050) << qint64(-10100);
    QTest::newRow("2.0049") << qint64(20049) << qint64(20000);
    QTest::newRow("last whole-number amount") << qint64(1'000'000'000'000'000) << qint64(1'000'000'000'000'000);
    QTest::newRow("last whole-number half") << qint64(999'999'999'999'950) << qint64(1'000'000'000'000'000);
    QTest::newRow("first double amount") << qint64(1'000'000'000'000'050) << qint64(1'000'000'000'000'100);
    QTest::newRow("first double amount, negative") << qint64(-1'000'000'000'000'050) << qint64(-1'000'000'000'000'100);
    QTest::newRow("large, by the double") << qint64(900'000'000'000'000'049) << qint64(900'000'000'000'000'000);
}

void TestExportRules::roundToCentsOfCurrencyAmounts()
{
    QFETCH(qint64, tenThousandths);
    QFETCH(qint64, expected);
    const Currency amount = Currency::fromTenThousandths(tenThousandths);
    QCOMPARE(RoundToCents(amount).value, expected);
    // Every row also requires the Currency overload and the double overload to agree.
    QCOMPARE(RoundToCents(amount).value, RoundToCents(amount.toDouble()).value);
}

void TestExportRules::roundToCentsOfCurrencyAmountsAtRandom()
{
    // Magnitudes spread evenly over the digits, up to the whole range.
    std::mt19937_64 random(20051205);
    // The exponent is uniform on 0 to 18.9, so 10 raised to it spreads over the magnitudes from 1
    // up to about 7.9e18, just below the qint64 maximum of about 9.2e18.
    std::uniform_real_distribution<double> digits(0.0, 18.9);
    for (int i = 0; i < 2000000; ++i) {
        auto v = static_cast<qint64>(std::pow(10.0, digits(random)));
        // The lowest bit of a further draw picks the sign, so about half the values are negative.
        if (random() & 1)
            v = -v;
        const Currency amount = Currency::fromTenThousandths(v);
        const qint64 byDouble = RoundToCents(amount.toDouble()).value;
        if (RoundToCents(amount).value != byDouble)
            QFAIL(qPrintable(QStringLiteral("%1 ten-thousandths gave %2, by the double %3")
                                 .arg(v)
                                 .arg(RoundToCents(amount).value)
                                 .arg(byDouble)));
    }
    // Beyond the currency range's cents both fail alike.
    const Currency largest = Currency::fromTenThousandths(std::numeric_limits<qint64>::max());
    // The largest qint64 of ten-thousandths has no room left for rounding to cents, and both
    // overloads must throw.
    QVERIFY_THROWS_EXCEPTION(std::exception, RoundToCents(largest.toDouble()));
    QVERIFY_THROWS_EXCEPTION(std::exception, RoundToCents(largest));
}

// A description is skipped when "No" (capital N, small o) starts within its first seven characters
// and is followed by a blank and a visible character. "Plain No x" has No as its seventh character
// and is skipped; "1234567No x" has it as its eighth and is not. "No", "No ", "Noodles" and
// "No\x01onions" are not skipped.
void TestExportRules::isNoModifier_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("skipped");

    QTest::newRow("No onions") << "No onions" << true;
    QTest::newRow("-No cheese") << "-No cheese" << true;
    QTest::newRow("leading blanks") << "   No salt" << true;
    QTest::newRow("leading tab") << "\tNo ice" << true;
    QTest::newRow("blank then dash") << " -No pickles" << true;
    QTest::newRow("dash blank No") << "- No mayo" << true;
    QTest::newRow("two dashes") << "--No cheese" << true;
    QTest::newRow("No inside, visible char after") << "Extra No ice" << true;
    QTest::newRow("No at seventh char") << "Plain No x" << true;
    QTest::newRow("small letters") << "no onions" << false;
    QTest::newRow("capitals") << "NO ONIONS" << false;
    QTest::newRow("No alone") << "No" << false;
    QTest::newRow("No with trailing blank only") << "No " << false;
    QTest::newRow("No at eighth char") << "1234567No x" << false;
    QTest::newRow("No blank at tenth char") << "12345678No x" << false;
    QTest::newRow("No beyond ten") << "Burger with No onions" << false;
    QTest::newRow("Noodles") << "Noodles" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "     " << false;
    QTest::newRow("Nobody") << "Nobody No" << false;
    QTest::newRow("No and control char") << "No\x01onions" << false;
}

void TestExportRules::isNoModifier()
{
    QFETCH(QString, description);
    QFETCH(bool, skipped);
    QCOMPARE(IsNoModifier(description), skipped);
}

// Sizes 0 to 3 give whole, half, quarter and third; other sizes give no value. The third is a long
// double, so the row holds 1.0L/3.0L narrowed to double.
void TestExportRules::portionFactor_data()
{
    QTest::addColumn<int>("portionSize");
    QTest::addColumn<bool>("hasFactor");
    QTest::addColumn<double>("factor");

    QTest::newRow("0 whole") << 0 << true << 1.0;
    QTest::newRow("1 half") << 1 << true << 0.5;
    QTest::newRow("2 quarter") << 2 << true << 0.25;
    QTest::newRow("3 third") << 3 << true << double(1.0L / 3.0L);
    QTest::newRow("4 none") << 4 << false << 0.0;
    QTest::newRow("-1 none") << -1 << false << 0.0;
    QTest::newRow("max none") << std::numeric_limits<int>::max() << false << 0.0;
}

void TestExportRules::portionFactor()
{
    QFETCH(int, portionSize);
    QFETCH(bool, hasFactor);
    QFETCH(double, factor);
    const auto f = orv::exporting::portionFactor(portionSize);
    QCOMPARE(f.has_value(), hasFactor);
    if (hasFactor)
        QCOMPARE(double(*f), factor);
}

void TestExportRules::oneThirdHasSixtyFourBits()
{
    // The build fails where long double is not 64-bit extended precision, because the exact value
    // checked below depends on it.
    static_assert(std::numeric_limits<long double>::digits == 64, "x86-64 extended precision expected");
    const long double third = *orv::exporting::portionFactor(3);
    // 1/3 to 64 bits is 0xAAAAAAAAAAAAAAAB * 2^-65, just above one third.
    QCOMPARE(third, 12297829382473034411.0L / 36893488147419103232.0L);
    // More bits than a double's one third: the double is further from 1/3.
    QVERIFY(third != static_cast<long double>(1.0 / 3.0));
    // portionMultiplier turns -1 into 0.5 and 0 into 0, and returns other values unchanged, as 2
    // and -3 show.
    QCOMPARE(portionMultiplier(-1), 0.5L);
    QCOMPARE(portionMultiplier(0), 0.0L);
    QCOMPARE(portionMultiplier(2), 2.0L);
    QCOMPARE(portionMultiplier(-3), -3.0L);
}

// The rows fit a total of quantity × multiplier × factor per row. For example, "quarter of a half"
// is 1 × 0.5 × 0.25 = 0.125, written 0.13, and "multiplier -3" is 1 × -3 × 0.5 = -1.50. Three and
// thirty thirds must still print exactly 1.00 and 10.00.
void TestExportRules::quantityContributions_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("portionSize");
    QTest::addColumn<int>("multiplePortion");
    QTest::addColumn<QString>("written");

    QTest::newRow("quarter of a half") << 1 << 1 << 2 << -1 << "0.13";
    QTest::newRow("three thirds") << 3 << 1 << 3 << 1 << "1.00";
    QTest::newRow("one third") << 1 << 1 << 3 << 1 << "0.33";
    QTest::newRow("two thirds") << 2 << 1 << 3 << 1 << "0.67";
    QTest::newRow("thirty thirds") << 30 << 1 << 3 << 1 << "10.00";
    QTest::newRow("multiplier 0") << 2 << 5 << 0 << 0 << "0.00";
    QTest::newRow("multiplier 2") << 1 << 3 << 1 << 2 << "3.00";
    QTest::newRow("multiplier -3") << 1 << 1 << 1 << -3 << "-1.50";
    QTest::newRow("half portions") << 3 << 1 << 1 << 1 << "1.50";
    QTest::newRow("large quantity") << 1 << 2147483647 << 0 << 1 << "2147483647.00";
}

void TestExportRules::quantityContributions()
{
    QFETCH(int, rows);
    QFETCH(int, quantity);
    QFETCH(int, portionSize);
    QFETCH(int, multiplePortion);
    QFETCH(QString, written);
    double total = 0;
    for (int i = 0; i < rows; ++i)
        total = addQuantity(total, quantity, portionMultiplier(multiplePortion),
                            *orv::exporting::portionFactor(portionSize));
    QCOMPARE(orv::exporting::formatQuantity(total, QStringLiteral(".")), written);
}

void TestExportRules::formatQuantity_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("decimalSymbol");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0.0 << "."
                          << "0.00";
    QTest::newRow("negative zero") << -0.0 << "."
                                   << "0.00";
    QTest::newRow("0.125 away") << 0.125 << "."
                                << "0.13";
    QTest::newRow("-0.125 away") << -0.125 << "."
                                 << "-0.13";
    // 2.675 is 2.67499999999999982... in binary; its 15-digit form decides.
    QTest::newRow("2.675") << 2.675 << "."
                           << "2.68";
    QTest::newRow("1.005") << 1.005 << "."
                           << "1.01";
    // Rounding can carry into the whole part: 0.995 gives 1.00 and 99.995 gives 100.00.
    QTest::newRow("0.995 carries") << 0.995 << "."
                                   << "1.00";
    QTest::newRow("99.995 carries") << 99.995 << "."
                                    << "100.00";
    QTest::newRow("0.004 down") << 0.004 << "."
                                << "0.00";
    QTest::newRow("-0.004 no sign") << -0.004 << "."
                                    << "0.00";
    QTest::newRow("0.005 up") << 0.005 << "."
                              << "0.01";
    QTest::newRow("-0.005") << -0.005 << "."
                            << "-0.01";
    QTest::newRow("0.0005 too small") << 0.0005 << "."
                                      << "0.00";
    QTest::newRow("2.5") << 2.5 << "."
                         << "2.50";
    QTest::newRow("whole") << 42.0 << "."
                           << "42.00";
    QTest::newRow("no grouping") << 1234567.891 << "."
                                 << "1234567.89";
    QTest::newRow("comma") << 2.5 << ","
                           << "2,50";
    QTest::newRow("comma negative") << -1234.5 << ","
                                    << "-1234,50";
    // Beyond 15 significant digits the value is still written out in full, with no exponent.
    QTest::newRow("beyond 15 digits") << 1e20 << "."
                                      << "100000000000000000000.00";
    QTest::newRow("third") << double(1.0L / 3.0L) << "."
                           << "0.33";
}

void TestExportRules::formatQuantity()
{
    QFETCH(double, value);
    QFETCH(QString, decimalSymbol);
    QFETCH(QString, text);
    QCOMPARE(orv::exporting::formatQuantity(value, decimalSymbol), text);
}

// formatAmount writes the exact decimal value of the ten-thousandths. It drops trailing zeros, and
// drops the decimal symbol when no decimals remain: 120000 gives "12", 75000 gives "7.5" and 1
// gives "0.0001".
void TestExportRules::formatAmount_data()
{
    QTest::addColumn<qint64>("tenThousandths");
    QTest::addColumn<QString>("decimalSymbol");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << qint64(0) << "."
                          << "0";
    QTest::newRow("12.00") << qint64(120000) << "."
                           << "12";
    QTest::newRow("7.50") << qint64(75000) << "."
                          << "7.5";
    QTest::newRow("-3.25") << qint64(-32500) << "."
                           << "-3.25";
    QTest::newRow("0.01") << qint64(100) << "."
                          << "0.01";
    QTest::newRow("-0.03") << qint64(-300) << "."
                           << "-0.03";
    QTest::newRow("ten-thousandth") << qint64(1) << "."
                                    << "0.0001";
    QTest::newRow("no grouping") << qint64(12345678900000) << "."
                                 << "1234567890";
    QTest::newRow("comma") << qint64(75000) << ","
                           << "7,5";
    // Both ends of qint64 are written exactly, including the most negative value, whose magnitude
    // has no positive qint64.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "."
                                   << "-922337203685477.5808";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "."
                             << "922337203685477.5807";
}

void TestExportRules::formatAmount()
{
    QFETCH(qint64, tenThousandths);
    QFETCH(QString, decimalSymbol);
    QFETCH(QString, text);
    QCOMPARE(orv::exporting::formatAmount(Currency::fromTenThousandths(tenThousandths), decimalSymbol), text);
}

// regionalDecimalSymbol follows the default QLocale: a comma for German and a dot for English
// (United States).
void TestExportRules::regionalDecimalSymbol()
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(orv::exporting::regionalDecimalSymbol(), QStringLiteral(","));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(orv::exporting::regionalDecimalSymbol(), QStringLiteral("."));
    QLocale::setDefault(saved);
}

void TestExportRules::formatsOfTheWorkstation()
{
    const QLocale saved;
    // The character useWorkstationLocale returns is the decimal symbol that every format below
    // must use.
    const QString d{QLatin1Char(orv::testsupport::useWorkstationLocale())};
    QCOMPARE(orv::exporting::regionalDecimalSymbol(), d);
    QCOMPARE(orv::exporting::formatQuantity(2.5, orv::exporting::regionalDecimalSymbol()), "2" + d + "50");
    // Halves still round away from zero under the workstation locale: -1234.125 gives 13 in the
    // decimals.
    QCOMPARE(orv::exporting::formatQuantity(-1234.125, orv::exporting::regionalDecimalSymbol()), "-1234" + d + "13");
    QCOMPARE(orv::exporting::formatAmount(Currency::fromTenThousandths(75000), orv::exporting::regionalDecimalSymbol()),
             "7" + d + "5");
    QLocale::setDefault(saved);
}

// With an application object, which sets the C library's locale from the
// environment as it does in the program.
ORV_TEST_GUILESS_MAIN(TestExportRules)
#include "tst_exportrules.moc"
