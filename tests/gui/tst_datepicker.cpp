// The date picker: empty reads as day 0, two-digit years typed by the user
// are read as 1950 to 2049, and it shows the workstation's short date format.
#include "DatePicker.h"
#include "DateTimeValue.h"

#include <QLineEdit>
#include <QLocale>
#include <QTest>

using orv::platform::DatePicker;
using orv::platform::dateValue;

class TestDatePicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void emptyReadsAsZero();
    void keepsOnlyTheDate();
    void typedTwoDigitYears_data();
    void typedTwoDigitYears();
    void showsTheShortDateFormat();
    void deleteOverTheWholeTextEmpties();
};

void TestDatePicker::emptyReadsAsZero()
{
    DatePicker picker;
    QVERIFY(picker.isEmpty());
    QCOMPARE(picker.dateValue(), 0.0);
    QVERIFY(picker.text().trimmed().isEmpty());
    picker.setDateValue(dateValue(QDate(2005, 10, 12)));
    QVERIFY(!picker.isEmpty());
    picker.setDateValue(0);
    QVERIFY(picker.isEmpty());
    QCOMPARE(picker.dateValue(), 0.0);
}

void TestDatePicker::keepsOnlyTheDate()
{
    DatePicker picker;
    picker.setDateValue(dateValue(QDate(2005, 10, 12)) + 0.75);
    QCOMPARE(picker.dateValue(), dateValue(QDate(2005, 10, 12)));
}

void TestDatePicker::typedTwoDigitYears_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("year");
    QTest::newRow("49") << "49" << 2049;
    QTest::newRow("50") << "50" << 1950;
    QTest::newRow("99") << "99" << 1999;
    QTest::newRow("00") << "00" << 2000;
    QTest::newRow("26") << "26" << 2026;
}

void TestDatePicker::typedTwoDigitYears()
{
    QFETCH(QString, typed);
    QFETCH(int, year);
    DatePicker picker;
    picker.setDateValue(dateValue(QDate(2010, 3, 3)));
    picker.show();
    picker.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&picker));
    picker.setFocus();
    // The user types over the year of the short format "M/d/yy".
    picker.setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(&picker, typed);
    QTest::keyClick(&picker, Qt::Key_Enter);
    QCOMPARE(picker.text(), QStringLiteral("3/3/%1").arg(typed));
    QCOMPARE(picker.date(), QDate(year, 3, 3));
    QCOMPARE(picker.dateValue(), dateValue(QDate(year, 3, 3)));
}

void TestDatePicker::showsTheShortDateFormat()
{
    DatePicker us;
    us.setDateValue(dateValue(QDate(2005, 10, 12)));
    QCOMPARE(us.text(), QLocale().toString(QDate(2005, 10, 12), QLocale::ShortFormat));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    DatePicker de;
    de.setDateValue(dateValue(QDate(2005, 10, 12)));
    QCOMPARE(de.text(), QStringLiteral("12.10.05"));
}

void TestDatePicker::deleteOverTheWholeTextEmpties()
{
    DatePicker picker;
    picker.setDateValue(dateValue(QDate(2005, 10, 12)));
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QLineEdit* edit = picker.findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClick(&picker, Qt::Key_Delete);
    QVERIFY(picker.isEmpty());
    QCOMPARE(picker.dateValue(), 0.0);
}

QTEST_MAIN(TestDatePicker)
#include "tst_datepicker.moc"
