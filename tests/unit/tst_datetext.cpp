// Dates as a person types them into a date picker: the sections of a text,
// the order of a format's parts and the tolerant reading.
#include "platform/DateText.h"
#include "tests/common/TestMain.h"

#include <QTest>

using namespace orv::platform;

// Registers QList<DatePart> so it can be a column of partsOfFormats_data.
Q_DECLARE_METATYPE(QList<DatePart>)

class TestDateText : public QObject
{
    Q_OBJECT

private slots:
    void partsOfFormats_data();
    void partsOfFormats();
    void sections();
    void readTypedDate_data();
    void readTypedDate();
    void twoDigitYears_data();
    void twoDigitYears();
};

// datePartsOf gives the order in which the format places day, month and year. Weekday names (ddd)
// and quoted text, including the doubled quote inside 'd''y', are not counted as parts.
void TestDateText::partsOfFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QList<DatePart>>("parts");
    using enum DatePart;
    QTest::newRow("US") << "M/d/yy" << QList<DatePart>{Month, Day, Year};
    QTest::newRow("German") << "dd.MM.yy" << QList<DatePart>{Day, Month, Year};
    QTest::newRow("C") << "d MMM yyyy" << QList<DatePart>{Day, Month, Year};
    QTest::newRow("ISO") << "yyyy-MM-dd" << QList<DatePart>{Year, Month, Day};
    QTest::newRow("weekday left out") << "ddd, d MMM yyyy" << QList<DatePart>{Day, Month, Year};
    QTest::newRow("quoted text left out") << "d 'de' MMMM 'd''y' yyyy" << QList<DatePart>{Day, Month, Year};
}

void TestDateText::partsOfFormats()
{
    QFETCH(QString, format);
    QFETCH(QList<DatePart>, parts);
    QCOMPARE(datePartsOf(format), parts);
}

// Sections split at characters that are neither letters nor digits, and also where digits meet
// letters. "20Nov. 2026//x" gives 20, Nov, 2026 and x, with the dot, blank and slashes dropped. A
// text of separators alone gives no sections.
void TestDateText::sections()
{
    QList<QString> texts;
    const QString text = QStringLiteral("20Nov. 2026//x");
    for (const DateTextSection& s : dateTextSections(text))
        texts.append(text.mid(s.start, s.length));
    QCOMPARE(texts, (QList<QString>{"20", "Nov", "2026", "x"}));
    QVERIFY(dateTextSections(u" -/ ").isEmpty());
}

void TestDateText::readTypedDate_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date"); // null: unreadable

    const QLocale c = QLocale::c();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    // Month names match by their beginning, whatever the letter case, and need at least three
    // letters. "Ju" is refused because two months begin with it.
    QTest::newRow("short month name") << "d MMM yyyy" << c << "20 Nov 2026" << QDate(2026, 11, 20);
    QTest::newRow("whole month name") << "d MMM yyyy" << c << "20 november 2026" << QDate(2026, 11, 20);
    QTest::newRow("two letters are not enough") << "d MMM yyyy" << c << "20 No 2026" << QDate();
    QTest::newRow("two months match") << "d MMM yyyy" << c << "20 Ju 2026" << QDate();
    // With the German locale, both the German and the English month names are read.
    QTest::newRow("German month, German locale") << "dd.MM.yy" << de << "3. März 26" << QDate(2026, 3, 3);
    QTest::newRow("English month, German locale") << "dd.MM.yy" << de << "3 Mar 26" << QDate(2026, 3, 3);
    QTest::newRow("leading zeros") << "M/d/yy" << us << "03/05/05" << QDate(2005, 3, 5);
    QTest::newRow("blanks around") << "M/d/yy" << us << "  3/5/05 " << QDate(2005, 3, 5);
    // Digits without separators are split by their count, in the format's order: six digits as two
    // each, eight with a four-digit year last. Seven digits are refused.
    QTest::newRow("six digits") << "M/d/yy" << us << "030505" << QDate(2005, 3, 5);
    QTest::newRow("eight digits") << "M/d/yy" << us << "03052005" << QDate(2005, 3, 5);
    QTest::newRow("seven digits") << "M/d/yy" << us << "3052005" << QDate();
    // A three-digit year is kept as written (999); only two-digit years are expanded.
    QTest::newRow("three-digit year as written") << "M/d/yy" << us << "3/5/999" << QDate(999, 3, 5);
    QTest::newRow("five-digit year") << "M/d/yy" << us << "3/5/20050" << QDate();
    QTest::newRow("three-digit day") << "M/d/yy" << us << "3/005/05" << QDate();
    QTest::newRow("day 0") << "M/d/yy" << us << "3/0/05" << QDate();
    QTest::newRow("29 February of a leap year") << "M/d/yy" << us << "2/29/24" << QDate(2024, 2, 29);
    QTest::newRow("29 February otherwise") << "M/d/yy" << us << "2/29/25" << QDate();
    QTest::newRow("letters in the day") << "M/d/yy" << us << "3/x/05" << QDate();
    QTest::newRow("four sections") << "M/d/yy" << us << "3/5/05/1" << QDate();
    // A text that begins with a four-digit year is read as year, month, day, whatever order the
    // format has.
    QTest::newRow("ISO order") << "dd.MM.yy" << de << "2026-11-20" << QDate(2026, 11, 20);
    // In a year-first format the leading 26 is the year, expanded to 2026.
    QTest::newRow("year first by the format") << "yyyy-MM-dd" << c << "26-11-20" << QDate(2026, 11, 20);
    // A weekday in the text is accepted when the format has one; the date comes from the other
    // sections.
    QTest::newRow("weekday of a format with one")
        << "ddd, d MMM yyyy" << c << "Fri, 20 Nov 2026" << QDate(2026, 11, 20);
    // A two-digit year is expanded even when the format asks for four digits.
    QTest::newRow("two-digit year, four-digit format") << "M/d/yyyy" << us << "12/31/99" << QDate(1999, 12, 31);
    QTest::newRow("empty") << "M/d/yy" << us << "" << QDate();
}

void TestDateText::readTypedDate()
{
    QFETCH(QString, format);
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    QCOMPARE(orv::platform::readTypedDate(typed, format, locale).value_or(QDate()), date);
}

// The rows mark both edges of the window: 0 to 49 go to 2000–2049, and 50 to 99 go to 1950–1999.
void TestDateText::twoDigitYears_data()
{
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("year");
    QTest::newRow("0") << 0 << 2000;
    QTest::newRow("49") << 49 << 2049;
    QTest::newRow("50") << 50 << 1950;
    QTest::newRow("99") << 99 << 1999;
}

void TestDateText::twoDigitYears()
{
    QFETCH(int, typed);
    QFETCH(int, year);
    QCOMPARE(expandTwoDigitYear(typed), year);
    // The same year typed zero-padded to two digits (0 becomes "00") must give the same expansion
    // through readTypedDate, here for 2 January.
    const QString text = QStringLiteral("1/2/%1").arg(typed, 2, 10, QLatin1Char('0'));
    QCOMPARE(orv::platform::readTypedDate(text, QStringLiteral("M/d/yy"), QLocale::c()).value_or(QDate()),
             QDate(year, 1, 2));
}

ORV_TEST_APPLESS_MAIN(TestDateText)
#include "tst_datetext.moc"
