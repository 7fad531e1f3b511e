/*
 * Tests the value conversions used for database fields: four-decimal currency, day-count date
 * values, decimal and integer text, and the Field type's readers and writers. Most tests are
 * data-driven, so each `_data` method lists rows and its partner reads them with QFETCH and checks
 * one conversion. Currency values are whole counts of ten-thousandths, and date values count days
 * from 1899-12-30 with the time of day as the fraction. Field tests load raw server bytes with
 * setRaw and then read them through asInteger, asCurrency, asDateTime or asString, each of which
 * must agree with the general conversion functions.
 */
#include "platform/Currency.h"
#include "platform/DateTimeValue.h"
#include "platform/DecimalText.h"
#include "platform/OrvError.h"
#include "platform/db/Field.h"
#include "tests/common/TestMain.h"

#include <QTest>
#include <limits>

using namespace orv::platform;
using orv::OrvError;

class TestValues : public QObject
{
    Q_OBJECT

private slots:
    // Each expected value is the text times 10000, so "12" gives 120000 and "1.0050" gives 10050.
    // A fifth decimal rounds half to even: "0.00015" is 1.5 units, which goes to 2, while
    // "0.00005" is 0.5, which goes to 0.
    void currencyParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("whole") << "12" << qint64(120000);
        QTest::newRow("four decimals") << "1.0050" << qint64(10050);
        QTest::newRow("small negative") << "-0.0050" << qint64(-50);
        // These two rows are the full qint64 range read as four-decimal text, so both limits must
        // parse without overflowing.
        QTest::newRow("largest") << "922337203685477.5807" << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << "-922337203685477.5808" << std::numeric_limits<qint64>::min();
        QTest::newRow("zero") << "0.0000" << qint64(0);
        QTest::newRow("minus zero") << "-0" << qint64(0);
        QTest::newRow("leading zeros") << "007.25" << qint64(72500);
        QTest::newRow("no whole part") << ".5" << qint64(5000);
        QTest::newRow("plus sign") << "+3" << qint64(30000);
        QTest::newRow("blanks around") << " 2.5 " << qint64(25000);
        // In "-1.00005" the magnitude is 10000.5 units; half to even keeps 10000, and the sign is
        // then applied, giving -10000.
        QTest::newRow("fifth decimal rounds half to even, down") << "0.00005" << qint64(0);
        QTest::newRow("fifth decimal rounds half to even, up") << "0.00015" << qint64(2);
        QTest::newRow("above half") << "0.000051" << qint64(1);
        QTest::newRow("negative rounding") << "-1.00005" << qint64(-10000);
        // The exponent moves the point before scaling: "1.5e-3" is 0.0015, which is 15 units, and
        // "2E2" is 200, which is 2000000 units.
        QTest::newRow("exponent") << "1.5e-3" << qint64(15);
        QTest::newRow("exponent up") << "2E2" << qint64(2000000);
        QTest::newRow("many zero decimals") << "5.000000000000000000000" << qint64(50000);
        QTest::newRow("zero with a large exponent") << "0.0e50" << qint64(0);
        // A zero mantissa stays zero under any exponent, even one far too long for any integer
        // type, so these rows need no error.
        QTest::newRow("zeros with a long exponent") << "-000.000e99999999999999999999" << qint64(0);
        QTest::newRow("tiny by a long exponent") << "7e-99999999999999999999" << qint64(0);
        // The exponent brings the leading zeros back up to 0.12, which is 1200 units, so leading
        // zeros must not count toward any digit limit.
        QTest::newRow("zeros before the digit")
            << "0.00000000000000000000000000000000000000000000012e45" << qint64(1200);
        QTest::newRow("digit far up, brought down") << "12e-44" << qint64(0);
    }
    void currencyParse()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        // Only the stored count is compared, through the value member.
        QCOMPARE(Currency::fromDecimalText(text).value, expected);
    }

    // Every row here must throw, and the message must quote the rejected text in single quotes.
    void currencyRejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("word") << "abc";
        QTest::newRow("two points") << "1.2.3";
        QTest::newRow("sign only") << "-";
        QTest::newRow("trailing letters") << "12x";
        QTest::newRow("comma") << "1,5";
        QTest::newRow("one above largest") << "922337203685477.5808";
        QTest::newRow("one below smallest") << "-922337203685477.5809";
        QTest::newRow("huge") << "123456789012345678901234567890";
        // The text scales to 9223372036854775807.5, which rounds half to even up to ...808, one
        // past the qint64 maximum, so rounding itself must be range-checked.
        QTest::newRow("rounds over the top") << "922337203685477.58075";
        QTest::newRow("long exponent") << "1e99999999999999999999";
    }
    void currencyRejects()
    {
        QFETCH(QString, text);
        try {
            Currency::fromDecimalText(text);
            QFAIL("expected an error");
        } catch (const OrvError& e) {
            QVERIFY2(e.message().contains(QLatin1Char('\'') + text + QLatin1Char('\'')), qPrintable(e.message()));
        }
    }

    void currencyText()
    {
        // toDecimalText always writes four decimals and keeps the sign when the whole part is
        // zero. The qint64 minimum must print, although its magnitude has no positive qint64.
        QCOMPARE(Currency{-50}.toDecimalText(), QString("-0.0050"));
        QCOMPARE(Currency{std::numeric_limits<qint64>::min()}.toDecimalText(), QString("-922337203685477.5808"));
        QCOMPARE(Currency{10050}.toDouble(), 1.005);
        QCOMPARE(Currency{-50}.toDouble(), -0.005);
        QCOMPARE(Currency{std::numeric_limits<qint64>::max()}.toDouble(), 922337203685477.5807);
    }

    void dateTimeValue_data()
    {
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<double>("value");
        // The whole part is the day count from 1899-12-30 and the fraction is the part of the day,
        // so 06:00 adds 0.25 and noon adds 0.5.
        QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
        QTest::newRow("1 January 1900") << QDateTime(QDate(1900, 1, 1), QTime(0, 0)) << 2.0;
        QTest::newRow("06:00 that day") << QDateTime(QDate(1900, 1, 1), QTime(6, 0)) << 2.25;
        QTest::newRow("noon") << QDateTime(QDate(1900, 1, 1), QTime(12, 0)) << 2.5;
        QTest::newRow("2005") << QDateTime(QDate(2005, 12, 10), QTime(0, 0)) << 38696.0;
        // Before the epoch the fraction keeps the whole part's sign: 1899-12-29 is day -1, and
        // 06:00 on that day makes -1.25, not -0.75.
        QTest::newRow("before the epoch, time counts forward") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
        QTest::newRow("1 January 100") << QDateTime(QDate(100, 1, 1), QTime(0, 0)) << -657434.0;
    }
    void dateTimeValue()
    {
        QFETCH(QDateTime, dateTime);
        QFETCH(double, value);
        QCOMPARE(toDateTimeValue(dateTime), value);
        // Each row must round-trip both ways, and dateOf must give only the date part.
        QCOMPARE(fromDateTimeValue(value), dateTime);
        QCOMPARE(dateOf(value), dateTime.date());
    }

    void dateTimeValueEdges()
    {
        // An invalid QDate or QDateTime reads as 0.0, which is the epoch value.
        QCOMPARE(dateValue(QDate()), 0.0);
        QCOMPARE(toDateTimeValue(QDateTime()), 0.0);
        // In -0.5 the day part is 0, which is 1899-12-30, and the magnitude 0.5 is the time, noon.
        QCOMPARE(dateOf(-0.5), QDate(1899, 12, 30));
        QCOMPARE(fromDateTimeValue(-0.5).time(), QTime(12, 0));
        // Rounding up to midnight carries into the next day.
        QCOMPARE(fromDateTimeValue(2.9999999999), QDateTime(QDate(1900, 1, 2), QTime(0, 0)));
        // Rounding works on the magnitude: 1.9999999999 rounds to 2 whole days, which gives day
        // -2, 1899-12-28, and not the day after day -1.
        QCOMPARE(fromDateTimeValue(-1.9999999999), QDateTime(QDate(1899, 12, 28), QTime(0, 0)));
        // One millisecond added to noon must survive the conversion, so times are kept to
        // millisecond precision.
        QCOMPARE(fromDateTimeValue(38696.5 + 1.0 / 86400000.0).time(), QTime(12, 0, 0, 1));
    }

    // What decimal text reads as: a count, not a number, or out of range.
    void decimalTextResult_data()
    {
        using R = DecimalTextResult;
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("result");
        QTest::addColumn<quint64>("magnitude");
        // The columns are the input text, the number of decimals to scale by, the expected
        // DecimalTextResult as an int, and the magnitude expected on Ok.
        QTest::newRow("zero, exponent 50") << "0.0e50" << 4 << int(R::Ok) << quint64(0);
        QTest::newRow("zero, exponent above the old cap") << "0e100001" << 0 << int(R::Ok) << quint64(0);
        QTest::newRow("zero, negative long exponent") << "0.000e-123456789012345" << 4 << int(R::Ok) << quint64(0);
        QTest::newRow("tiny, long exponent") << "5e-100001" << 4 << int(R::Ok) << quint64(0);
        QTest::newRow("tiny, huge exponent") << "9.99e-999999999999999999999" << 0 << int(R::Ok) << quint64(0);
        // Any nonzero digit under a huge positive exponent is OutOfRange, not NotANumber. A tiny
        // value under a huge negative exponent reads as Ok with zero.
        QTest::newRow("one, long exponent") << "1e100001" << 0 << int(R::OutOfRange) << quint64(0);
        QTest::newRow("one, huge exponent") << "1e999999999999999999999" << 4 << int(R::OutOfRange) << quint64(0);
        QTest::newRow("41 digits") << "10000000000000000000000000000000000000000" << 0 << int(R::OutOfRange)
                                   << quint64(0);
        // With 0 decimals, "0.0005e4" is exactly 5. With 4 decimals, "0.00005" is 0.5, which
        // rounds half to even to 0.
        QTest::newRow("zeros then a digit") << "0.0005e4" << 0 << int(R::Ok) << quint64(5);
        QTest::newRow("half after zeros") << "0.00005" << 4 << int(R::Ok) << quint64(0);
        // An exponent marker must be followed by digits, after an optional sign. Trailing letters
        // make the whole text NotANumber, even after a long exponent.
        QTest::newRow("exponent without digits") << "0e" << 0 << int(R::NotANumber) << quint64(0);
        QTest::newRow("exponent sign only") << "1e+" << 0 << int(R::NotANumber) << quint64(0);
        QTest::newRow("letters after a long exponent") << "0e1000000x" << 0 << int(R::NotANumber) << quint64(0);
    }
    void decimalTextResult()
    {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(int, result);
        QFETCH(quint64, magnitude);
        bool negative = false;
        // The value starts at 12345, so an Ok row proves that the call wrote the magnitude,
        // including a zero.
        quint64 value = 12345;
        // The limit is the quint64 maximum, so only a magnitude beyond it gives OutOfRange here,
        // as the 41-digit row does.
        QCOMPARE(int(decimalTextToScaled(text, decimals, std::numeric_limits<quint64>::max(), &negative, &value)),
                 result);
        if (result == int(DecimalTextResult::Ok))
            QCOMPARE(value, magnitude);
    }

    // Values that no date can hold give an invalid date, never a day count
    // cast out of the 64-bit range.
    void dateTimeValueBeyondAnyDate_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("1e300") << 1e300;
        QTest::newRow("-1e300") << -1e300;
        QTest::newRow("just past the 64-bit range") << 9.3e18;
        QTest::newRow("just below the 64-bit range") << -9.3e18;
        QTest::newRow("largest double") << std::numeric_limits<double>::max();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
        // 1e14 days fits in 64 bits but lies far past any QDate. NaN and infinity must also give
        // invalid results.
        QTest::newRow("beyond QDate") << 1e14;
    }
    void dateTimeValueBeyondAnyDate()
    {
        QFETCH(double, value);
        QVERIFY(!dateOf(value).isValid());
        QVERIFY(!fromDateTimeValue(value).isValid());
        // inDateRange must reject each value before any cast to a day count takes place.
        QVERIFY(!inDateRange(value));
    }

    void dateRange()
    {
        // The range is half-open: kFirstDateValue, 1 January 100, is inside, and half a day before
        // it is outside. Half a day before kPastLastDateValue still falls on 9999-12-31, and
        // kPastLastDateValue itself is outside.
        QVERIFY(inDateRange(kFirstDateValue));
        QCOMPARE(dateOf(kFirstDateValue), QDate(100, 1, 1));
        QVERIFY(!inDateRange(kFirstDateValue - 0.5));
        QVERIFY(inDateRange(kPastLastDateValue - 0.5));
        QCOMPARE(dateOf(kPastLastDateValue - 0.5), QDate(9999, 12, 31));
        QVERIFY(!inDateRange(kPastLastDateValue));
        QVERIFY(inDateRange(0));
    }

    // A date field whose text is a number outside the date range is a
    // conversion error, like any other text that is no date.
    void fieldDateOutsideRange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("expected");
        // The numeric bounds here match the range test: -657434 is the first day, 2958465.5 is
        // inside the last day, and 2958466 is the first value past it.
        QTest::newRow("day number") << "38695" << true << 38695.0;
        QTest::newRow("with time") << "38695.25" << true << 38695.25;
        QTest::newRow("first day") << "-657434" << true << -657434.0;
        QTest::newRow("last day") << "2958465.5" << true << 2958465.5;
        QTest::newRow("day before the first") << "-657435" << false << 0.0;
        QTest::newRow("day after the last") << "2958466" << false << 0.0;
        QTest::newRow("1e300") << "1e300" << false << 0.0;
        QTest::newRow("-1e300") << "-1e300" << false << 0.0;
        QTest::newRow("past 64-bit days") << "9.3e18" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
    }
    void fieldDateOutsideRange()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, expected);
        // Both Date and DateTime fields are run through the same rows. The 0 passed to the
        // constructor is the third argument, used for every field type in this file where no text
        // length applies.
        for (const auto type : {orv::db::FieldType::Date, orv::db::FieldType::DateTime}) {
            orv::db::Field field("Business Day", type, 0);
            const QByteArray bytes = text.toUtf8();
            field.setRaw(bytes.constData(), bytes.size());
            if (ok) {
                // Numeric text in a date field reads straight as the day value, with no date
                // parsing.
                QCOMPARE(field.asDateTime(), expected);
                continue;
            }
            try {
                field.asDateTime();
                QFAIL("expected a conversion error");
            } catch (const OrvError& e) {
                // The whole message is compared, so the quoted text, the wording and the field
                // name in double quotes are all fixed.
                QCOMPARE(e.message(),
                         QStringLiteral("'%1' is not a valid date and time value (field \"Business Day\")").arg(text));
            }
        }
    }

    void fieldDateWriteOutsideRange()
    {
        orv::db::Field field("Business Day", orv::db::FieldType::Date, 0);
        // Writes are refused unless the field is editable, as fieldReads checks.
        field.setEditable(true);
        QVERIFY_THROWS_EXCEPTION(OrvError, field.setAsDateTime(1e300));
        QVERIFY_THROWS_EXCEPTION(OrvError, field.setAsDateTime(-9.3e18));
        // A refused write must leave the field unmodified.
        QVERIFY(!field.modified());
        field.setAsDateTime(38696.0);
        // Day 38696 is written back as date text, 2005-12-10.
        QCOMPARE(field.asString(), QStringLiteral("2005-12-10"));
    }

    void integerRounding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << "17" << true << 17;
        QTest::newRow("negative") << "-1" << true << -1;
        // decimalTextToInt32 rounds half to even, and it does so on the magnitude for negative
        // values: -2.5 gives -2 and -3.5 gives -4.
        QTest::newRow("half down to even") << "2.5" << true << 2;
        QTest::newRow("half up to even") << "3.5" << true << 4;
        QTest::newRow("negative half") << "-2.5" << true << -2;
        QTest::newRow("negative half odd") << "-3.5" << true << -4;
        QTest::newRow("just above half") << "2.5000001" << true << 3;
        QTest::newRow("decimal text") << "12.0000" << true << 12;
        QTest::newRow("below one half") << "0.4999" << true << 0;
        QTest::newRow("exponent") << "1.25e2" << true << 125;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
        // 2147483647.5 rounds half to even up to 2147483648, which is past the int maximum, so the
        // rounded value must be range-checked.
        QTest::newRow("rounds out of range") << "2147483647.5" << false << 0;
        QTest::newRow("too large") << "3000000000" << false << 0;
        QTest::newRow("word") << "abc" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("zero with a large exponent") << "0.0e50" << true << 0;
        QTest::newRow("tiny by a long exponent") << "3e-100001" << true << 0;
        // A tiny value under a long negative exponent is 0, but a large one under a long positive
        // exponent fails.
        QTest::newRow("large by a long exponent") << "3e100001" << false << 0;
    }
    void integerRounding()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, expected);
        int result = 0;
        QCOMPARE(orv::db::decimalTextToInt32(text, &result), ok);
        if (ok)
            QCOMPARE(result, expected);
    }

    void textInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << "1" << true << 1;
        QTest::newRow("leading blanks") << "  42" << true << 42;
        QTest::newRow("sign") << "-7" << true << -7;
        // textToInt32 takes hex after "$" or "0x". Hex is read as a 32-bit pattern, so $FFFFFFFF
        // is -1, while decimal 2147483648 is rejected.
        QTest::newRow("dollar hex") << "$1F" << true << 31;
        QTest::newRow("0x hex") << "0x10" << true << 16;
        QTest::newRow("hex pattern") << "$FFFFFFFF" << true << -1;
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
        // textToInt32 does no rounding: a fraction is rejected, and so is a trailing blank, though
        // leading blanks are allowed.
        QTest::newRow("fraction") << "1.5" << false << 0;
        QTest::newRow("trailing blank") << "1 " << false << 0;
        QTest::newRow("word") << "abc" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("too large") << "2147483648" << false << 0;
    }
    void textInteger()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, expected);
        int result = 0;
        // ok tells whether the text converted, and result is compared only on success.
        QCOMPARE(orv::db::textToInt32(text, &result), ok);
        if (ok)
            QCOMPARE(result, expected);
        // A text field converts the same way; a numeric one rounds.
        orv::db::Field field("Value", orv::db::FieldType::String, 30);
        const QByteArray bytes = text.toUtf8();
        field.setRaw(bytes.constData(), bytes.size());
        if (ok)
            QCOMPARE(field.asInteger(), expected);
        else
            QVERIFY_THROWS_EXCEPTION(OrvError, field.asInteger());
    }

    void sqlDateText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("expected");
        QTest::newRow("date") << "1900-01-01" << true << 2.0;
        QTest::newRow("date and time") << "1900-01-01 06:00:00" << true << 2.25;
        QTest::newRow("milliseconds") << "1900-01-01 12:00:00.000" << true << 2.5;
        // An all-zero date, with or without a time, reads as 0.0 instead of failing.
        QTest::newRow("zero date") << "0000-00-00" << true << 0.0;
        QTest::newRow("zero date-time") << "0000-00-00 00:00:00" << true << 0.0;
        // A time with no date counts from the epoch, so 18:00 is 0.75 of a day.
        QTest::newRow("time alone") << "18:00:00" << true << 0.75;
        // Half a millisecond rounds up, on the exact digits (found by fuzz_datetime).
        QTest::newRow("half a millisecond") << "18:00:01.5005" << true << (64801501.0 / 86400000);
        QTest::newRow("below half a millisecond") << "18:00:01.50049999" << true << (64801500.0 / 86400000);
        // 0.0015 seconds rounds to 2 ms, so 2/86400000 of a day is added to 2.25.
        QTest::newRow("fraction to the millisecond") << "1900-01-01 06:00:00.0015" << true << 2.25 + 2.0 / 86400000;
        // The last half millisecond of a day rounds to the next midnight; before
        // the epoch too, where the day's value counts back (found by fuzz_datetime).
        QTest::newRow("rounds to next midnight") << "2005-12-10 23:59:59.9996" << true << 38697.0;
        // Before the epoch the carry moves to the next calendar day: 1899-12-28 becomes
        // 1899-12-29, which is -1. Likewise 1899-12-29 becomes 1899-12-30, which is 0.
        QTest::newRow("rounds to next midnight before the epoch") << "1899-12-28 23:59:59.9996" << true << -1.0;
        QTest::newRow("rounds to the epoch") << "1899-12-29 23:59:59.9999" << true << 0.0;
        // Month 13 is no date, so the call returns false.
        QTest::newRow("no date") << "2005-13-01" << false << 0.0;
        QTest::newRow("word") << "yesterday" << false << 0.0;
    }
    void sqlDateText()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, expected);
        // The value starts at -1 so that a 0.0 result proves a write. On failure the value is not
        // compared.
        double value = -1;
        QCOMPARE(orv::db::sqlDateTextToValue(text, &value), ok);
        if (ok)
            QCOMPARE(value, expected);
    }

    // Integer and decimal text as the server writes it is read by a short
    // way; every text must read as the general conversion reads it.
    void fieldNumberText_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("integerOk");
        QTest::addColumn<int>("integer");
        QTest::addColumn<bool>("currencyOk");
        QTest::addColumn<qint64>("currency");
        // The columns give, for each raw text in a Currency field, whether asInteger succeeds and
        // with what value, then whether asCurrency succeeds and with what count.
        QTest::newRow("zero") << QByteArray("0") << true << 0 << true << qint64(0);
        QTest::newRow("minus zero") << QByteArray("-0") << true << 0 << true << qint64(0);
        QTest::newRow("digit") << QByteArray("7") << true << 7 << true << qint64(70000);
        QTest::newRow("negative") << QByteArray("-7") << true << -7 << true << qint64(-70000);
        QTest::newRow("leading zeros") << QByteArray("007") << true << 7 << true << qint64(70000);
        QTest::newRow("nine digits") << QByteArray("123456789") << true << 123456789 << true << qint64(1234567890000);
        QTest::newRow("ten digits") << QByteArray("1234567890") << true << 1234567890 << true << qint64(12345678900000);
        QTest::newRow("largest integer") << QByteArray("2147483647") << true << 2147483647 << true
                                         << qint64(21474836470000);
        QTest::newRow("smallest integer")
            << QByteArray("-2147483648") << true << int(-2147483648LL) << true << qint64(-21474836480000);
        QTest::newRow("above the integers") << QByteArray("2147483648") << false << 0 << true << qint64(21474836480000);
        // asInteger on a Currency field rounds half to even, so "1.5" gives 2 and "2.5" gives 2.
        QTest::newRow("one decimal") << QByteArray("1.5") << true << 2 << true << qint64(15000);
        QTest::newRow("half to even") << QByteArray("2.5") << true << 2 << true << qint64(25000);
        QTest::newRow("two decimals") << QByteArray("1.05") << true << 1 << true << qint64(10500);
        QTest::newRow("four decimals") << QByteArray("-0.0050") << true << 0 << true << qint64(-50);
        QTest::newRow("three decimals") << QByteArray("12.345") << true << 12 << true << qint64(123450);
        QTest::newRow("fifth decimal") << QByteArray("1.00005") << true << 1 << true << qint64(10000);
        // 99999999999999.9999 fails as an int but fits as currency: it is 999999999999999999
        // units, which is below the qint64 maximum.
        QTest::newRow("fourteen whole digits")
            << QByteArray("99999999999999.9999") << false << 0 << true << qint64(999999999999999999);
        QTest::newRow("fourteen whole digits, negative")
            << QByteArray("-99999999999999.9999") << false << 0 << true << qint64(-999999999999999999);
        QTest::newRow("fifteen whole digits")
            << QByteArray("922337203685477.5807") << false << 0 << true << std::numeric_limits<qint64>::max();
        // 999999999999999 times 10000 is about 1e19, past the qint64 maximum of about 9.22e18, so
        // both reads fail.
        QTest::newRow("beyond currency") << QByteArray("999999999999999") << false << 0 << false << qint64(0);
        // A point with no decimals, no whole part, a plus sign, a leading blank and an exponent
        // are all accepted. A sign after the digits, a second point, a comma or a letter is
        // rejected.
        QTest::newRow("point without decimals") << QByteArray("5.") << true << 5 << true << qint64(50000);
        QTest::newRow("no whole part") << QByteArray("-.5") << true << 0 << true << qint64(-5000);
        QTest::newRow("plus sign") << QByteArray("+5") << true << 5 << true << qint64(50000);
        QTest::newRow("blank before") << QByteArray(" 5") << true << 5 << true << qint64(50000);
        QTest::newRow("exponent") << QByteArray("1e3") << true << 1000 << true << qint64(10000000);
        QTest::newRow("empty") << QByteArray("") << false << 0 << false << qint64(0);
        QTest::newRow("minus alone") << QByteArray("-") << false << 0 << false << qint64(0);
        QTest::newRow("minus after") << QByteArray("5-") << false << 0 << false << qint64(0);
        QTest::newRow("two points") << QByteArray("1.2.3") << false << 0 << false << qint64(0);
        QTest::newRow("comma") << QByteArray("1,5") << false << 0 << false << qint64(0);
        QTest::newRow("letter in the decimals") << QByteArray("1.2x") << false << 0 << false << qint64(0);
    }
    void fieldNumberText()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, integerOk);
        QFETCH(int, integer);
        QFETCH(bool, currencyOk);
        QFETCH(qint64, currency);
        orv::db::Field number("Amount", orv::db::FieldType::Currency, 0);
        // The raw bytes are loaded as the server would send them, with an explicit length.
        number.setRaw(raw.constData(), static_cast<unsigned long>(raw.size()));
        if (integerOk)
            QCOMPARE(number.asInteger(), integer);
        else
            QVERIFY_THROWS_EXCEPTION(OrvError, number.asInteger());
        if (currencyOk)
            QCOMPARE(number.asCurrency().value, currency);
        else
            QVERIFY_THROWS_EXCEPTION(OrvError, number.asCurrency());
        // The general conversions agree.
        int general = 0;
        // decimalTextToInt32 and Currency::fromDecimalText must give the same success and values
        // as the field readers for every row.
        QCOMPARE(orv::db::decimalTextToInt32(QString::fromUtf8(raw), &general), integerOk);
        if (integerOk)
            QCOMPARE(general, integer);
        if (currencyOk)
            QCOMPARE(Currency::fromDecimalText(QString::fromUtf8(raw)).value, currency);
        // A text field takes integer text only.
        orv::db::Field text("Value", orv::db::FieldType::String, 30);
        // The same bytes in a String field are read with textToInt32 rules, so decimals that the
        // Currency field rounds must throw here.
        text.setRaw(raw.constData(), static_cast<unsigned long>(raw.size()));
        int expected = 0;
        if (orv::db::textToInt32(QString::fromUtf8(raw), &expected))
            QCOMPARE(text.asInteger(), expected);
        else
            QVERIFY_THROWS_EXCEPTION(OrvError, text.asInteger());
    }

    // A field's text as a view: decoded once per row into the field's own
    // buffer, so every row must show its own text, whatever came before it.
    void fieldTextView()
    {
        // This text is 202 bytes, with one two-byte character at byte 70, which is far longer than
        // the 40 given to the field.
        const QByteArray longText = QByteArray(70, 'x') + "\xc3\xa9" + QByteArray(130, 'y');
        // Rows vary in length around 8 and 16 bytes and in where non-ASCII bytes fall. Repeated,
        // empty and shorter rows follow longer ones, so stale buffer content would show up as a
        // mismatch.
        const QList<QByteArray> rows = {"1001",
                                        "1001",
                                        "Cheeseburger with extra pickles",
                                        "7",
                                        "",
                                        "Caf\xc3\xa9 \xe2\x82\xac",
                                        "seven b",
                                        "eight by",
                                        "nine byte",
                                        "\xc3\xa9ight bytes", // not ASCII in the first eight
                                        "fifteen bytes..",
                                        "sixteen bytes...",
                                        "seventeen bytes..",
                                        "abcdefghijklmnopqrstuvwxyz012345",
                                        "abcdefghijklmnopqrst\xc3\xa9", // beyond the first sixteen bytes
                                        "abcdefghijklmnopq\xc3\xa9rs",  // in the tail after sixteen
                                        "\xf0\x9f\x8d\x94 burger",      // outside the BMP: two units
                                        "bad \xff byte",                // replaced as QString::fromUtf8 does
                                        longText,
                                        "No onions",
                                        "1003"};
        orv::db::Field field("Receipt Description", orv::db::FieldType::String, 40);
        for (const QByteArray& raw : rows) {
            field.setRaw(raw.constData(), static_cast<unsigned long>(raw.size()));
            // QString::fromUtf8 is the reference decoding, including how it replaces the invalid
            // byte.
            const QString expected = QString::fromUtf8(raw);
            QCOMPARE(field.asStringView(), QStringView(expected));
            // A second read of the same row must give the same text as the first.
            QCOMPARE(field.asStringView().toString(), expected); // a second read of the same row
            QCOMPARE(field.asString(), expected);
            // An empty non-null value must read as an empty string, not a null one.
            QVERIFY(!field.asString().isNull());
        }
        // The last row, "1003", is 4 characters, so the view does not carry over the length of the
        // long row read earlier.
        QCOMPARE(field.asStringView().size(), 4);
        field.setNull();
        // After setNull, both the view and the string read as null.
        QVERIFY(field.asStringView().isNull());
        QVERIFY(field.asString().isNull());
    }

    // A value is the server's text: the error shows it escaped, so it
    // cannot break the message's lines or reach a terminal as a sequence,
    // and it is a ValueError, which a caller can tell where it came from.
    void valueErrorsShowTheValueEscaped_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("message");
        // Control characters in the value are shown as escapes: CR and LF as \r and \n, ESC as
        // \x1b, and NUL as \x00. Each message names the value type and the field.
        QTest::newRow("integer with a line break") << int(orv::db::FieldType::Integer) << QByteArray("12\r\n3")
                                                   << "'12\\r\\n3' is not a valid integer value (field \"F\")";
        QTest::newRow("currency with an escape") << int(orv::db::FieldType::Currency) << QByteArray("1\x1b[2J")
                                                 << "'1\\x1b[2J' is not a valid currency value (field \"F\")";
        // The explicit length 8 keeps the embedded NUL and the bytes after it.
        QTest::newRow("date with a NUL") << int(orv::db::FieldType::Date) << QByteArray("2005\0-01", 8)
                                         << "'2005\\x00-01' is not a valid date and time value (field \"F\")";
    }
    void valueErrorsShowTheValueEscaped()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, raw);
        QFETCH(QString, message);
        orv::db::Field f("F", orv::db::FieldType(type), 0);
        f.setRaw(raw.constData(), raw.size());
        try {
            // The reader is chosen by field type, and each one must throw the exact escaped
            // message.
            if (f.dataType() == orv::db::FieldType::Currency)
                f.asCurrency();
            else if (f.dataType() == orv::db::FieldType::Date)
                f.asDateTime();
            else
                f.asInteger();
            QFAIL("expected a conversion error");
        } catch (const orv::ValueError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    void fieldReads()
    {
        orv::db::Field f("Quantity", orv::db::FieldType::Integer, 0);
        // A new field is null, and a null field reads as an empty string, 0, 0.0 and zero currency
        // rather than throwing.
        QVERIFY(f.isNull());
        QCOMPARE(f.asString(), QString());
        QCOMPARE(f.asInteger(), 0);
        QCOMPARE(f.asDateTime(), 0.0);
        QCOMPARE(f.asCurrency().value, qint64(0));
        const QByteArray bad("3000000000");
        f.setRaw(bad.constData(), bad.size());
        try {
            f.asInteger();
            QFAIL("expected a conversion error");
        } catch (const OrvError& e) {
            // A conversion error names both the quoted raw value and the field's name.
            QVERIFY2(e.message().contains("'3000000000'") && e.message().contains("Quantity"), qPrintable(e.message()));
        }
        // Not in edit mode: setting is refused.
        QVERIFY_THROWS_EXCEPTION(OrvError, f.setAsInteger(1));
    }
};

ORV_TEST_GUILESS_MAIN(TestValues)
#include "tst_values.moc"
