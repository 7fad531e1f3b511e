// The date picker: empty reads as day 0, two-digit years typed by the user
// are read as 1950 to 2049, and it shows the workstation's short date format
// with a four-digit year.
// From the keyboard it behaves as the platform's date-time picker: dates
// typed in the short format or as digits per section, Tab to the next
// control, Left/Right between sections, Up/Down on a section, F4 and
// Alt+Down for the calendar, and unreadable text kept and marked.
#include "platform/DateText.h"
#include "platform/DateTimeValue.h"
#include "platform/widgets/DatePicker.h"
#include "tests/common/TestMain.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using orv::platform::DatePicker;
using orv::platform::dateValue;

// Every slot starts under the English (United States) locale set in init, so pickers made in a
// test show "M/d/yyyy" (for example "10/12/2005") unless the test changes the default first.
class TestDatePicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Set before each test, because a picker takes its format from the default locale at the time
    // it is used and the expected texts below depend on it.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Resetting to C stops a locale set inside a test (German, or a data row's locale) from
    // reaching the next test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void emptyReadsAsZero();
    void keepsOnlyTheDate();
    void typedTwoDigitYears_data();
    void typedTwoDigitYears();
    void showsTheShortDateFormat();
    void fourDigitYearsInEveryLocale_data();
    void fourDigitYearsInEveryLocale();
    void deleteOverTheWholeTextEmpties();
    void typedDates_data();
    void typedDates();
    void typingOverTheSectionsOfADate();
    void leftRightMoveBetweenSections();
    void upDownChangeTheSelectedSection();
    void tabMovesToTheNextControl();
    void calendarFromTheKeyboard_data();
    void calendarFromTheKeyboard();
    void emptyCalendarOpensAtTheGivenMonth();
};

namespace {

// A picker between two other controls, shown and active.
struct PickerForm
{
    // The window is declared first, so it exists before the three children that take it as parent
    // and is destroyed last, deleting them; the raw pointers never delete anything themselves.
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    DatePicker* picker = new DatePicker(&window);
    QLineEdit* after = new QLineEdit(&window);

    // The before, picker and after controls are created in that order, and Qt's default tab chain
    // follows creation order, so Tab from before lands on the picker and Tab from the picker lands
    // on after.
    PickerForm()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(picker);
        layout->addWidget(after);
        window.show();
        window.activateWindow();
    }
    // Key clicks only reach the focus widget of an active window, so each test checks this before
    // typing; it returns false if activation does not come within QTest's default wait.
    bool ready() { return QTest::qWaitForWindowActive(&window); }
    // Comes into the picker from the control before it, as a person does.
    void tabIn()
    {
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
    }
    // The picker's own line edit, found as its first QLineEdit child; the text colour and the
    // section selection are read from it.
    QLineEdit* text() const { return picker->findChild<QLineEdit*>(); }
    // The selected text of the line edit is the section that the next keys act on, for example
    // "12" for the month of 12/24/2005.
    QString selected() const { return text()->selectedText(); }
};

} // namespace

// A value of 0 means no date in both directions: an empty picker reads 0.0, and setting 0 empties
// a picker that held a date.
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

// The 0.75 added after the day's value is dropped, so only the whole day is read back.
void TestDatePicker::keepsOnlyTheDate()
{
    DatePicker picker;
    picker.setDateValue(dateValue(QDate(2005, 10, 12)) + 0.75);
    QCOMPARE(picker.dateValue(), dateValue(QDate(2005, 10, 12)));
}

// The rows sit at the edges of the 1950 to 2049 window: 49 gives 2049 and 50 gives 1950, 00 gives
// 2000 and 99 gives 1999.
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
    // Without an active window the key clicks below would not reach the picker.
    QVERIFY(QTest::qWaitForWindowActive(&picker));
    picker.setFocus();
    // The user types over the year of the short format "M/d/yyyy".
    picker.setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(&picker, typed);
    // Enter makes the picker read the typed year; the text then shows all four digits, for example
    // "49" becomes "3/3/2049".
    QTest::keyClick(&picker, Qt::Key_Enter);
    QCOMPARE(picker.text(), QStringLiteral("3/3/%1").arg(year));
    QCOMPARE(picker.date(), QDate(year, 3, 3));
    QCOMPARE(picker.dateValue(), dateValue(QDate(year, 3, 3)));
}

void TestDatePicker::showsTheShortDateFormat()
{
    DatePicker us;
    us.setDateValue(dateValue(QDate(2005, 10, 12)));
    QCOMPARE(us.text(), QStringLiteral("10/12/2005"));
    // The German picker is made after the default changes, so it shows "12.10.2005", with the day
    // first and a two-digit month.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    DatePicker de;
    de.setDateValue(dateValue(QDate(2005, 10, 12)));
    QCOMPARE(de.text(), QStringLiteral("12.10.2005"));
}

// Each locale keeps its own order and separators, but the year is always widened to four digits;
// the C locale shows the month by name ("4 Mar 1930").
void TestDatePicker::fourDigitYearsInEveryLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("shown"); // 4 March 1930
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "3/4/1930";
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "04.03.1930";
    QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "04/03/1930";
    QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France) << "04/03/1930";
    QTest::newRow("nl_NL") << QLocale(QLocale::Dutch, QLocale::Netherlands) << "04-03-1930";
    QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan) << "1930/03/04";
    QTest::newRow("C") << QLocale::c() << "4 Mar 1930";
}

void TestDatePicker::fourDigitYearsInEveryLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, shown);
    QLocale::setDefault(locale);
    PickerForm form;
    QVERIFY(form.ready());
    // Set as a QDate rather than a day value, to check that both setters give the same shown text.
    form.picker->setDate(QDate(1930, 3, 4));
    QCOMPARE(form.picker->text(), shown);
    // A day changed by hand keeps its century: shown with two digits, the
    // year would be read back as 2030.
    form.picker->setFocus();
    form.picker->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(form.picker, QStringLiteral("5"));
    QTest::keyClick(form.picker, Qt::Key_Enter);
    QCOMPARE(form.picker->date(), QDate(1930, 3, 5));
}

// Selecting the whole text of the inner line edit and pressing Delete must leave the picker empty,
// not holding a partial date.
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

void TestDatePicker::typedDates_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    // A null date in a row means the typed text must be rejected and kept as typed.
    QTest::addColumn<QDate>("date"); // null: unreadable

    // The C locale's short format is "d MMM yyyy".
    const QLocale c = QLocale::c();
    QTest::newRow("C: as shown") << c << "20 Nov 2026" << QDate(2026, 11, 20);
    QTest::newRow("C: small letters, two-digit year") << c << "20 nov 26" << QDate(2026, 11, 20);
    QTest::newRow("C: digits per section") << c << "20 11 2026" << QDate(2026, 11, 20);
    QTest::newRow("C: no blanks") << c << "20Nov2026" << QDate(2026, 11, 20);
    QTest::newRow("C: whole month name") << c << "3 March 2026" << QDate(2026, 3, 3);
    QTest::newRow("C: no such month") << c << "20 Xyz 2026" << QDate();
    const QLocale us(QLocale::English, QLocale::UnitedStates); // "M/d/yy"
    QTest::newRow("US: as shown") << us << "11/20/26" << QDate(2026, 11, 20);
    QTest::newRow("US: four-digit year") << us << "11/20/2026" << QDate(2026, 11, 20);
    QTest::newRow("US: other separators") << us << "11-20 26" << QDate(2026, 11, 20);
    // Six digits are read section by section in the format's order: "112026" gives month 11, day
    // 20 and year 26, so 20 November 2026.
    QTest::newRow("US: digits alone") << us << "112026" << QDate(2026, 11, 20);
    QTest::newRow("US: year 49") << us << "11/20/49" << QDate(2049, 11, 20);
    QTest::newRow("US: year 50") << us << "11/20/50" << QDate(1950, 11, 20);
    QTest::newRow("US: year-month-day") << us << "2026-11-20" << QDate(2026, 11, 20);
    // February 2026 has only 28 days, so day 30 cannot be read, and the row expects no date.
    QTest::newRow("US: 30 February") << us << "2/30/26" << QDate();
    QTest::newRow("US: month 13") << us << "13/20/26" << QDate();
    // Two sections are not enough for a date: the year is not taken from the current date.
    QTest::newRow("US: two sections") << us << "11/20" << QDate();
    QTest::newRow("US: a word") << us << "yesterday" << QDate();
    const QLocale de(QLocale::German, QLocale::Germany); // "dd.MM.yy"
    QTest::newRow("DE: as shown") << de << "20.11.26" << QDate(2026, 11, 20);
    QTest::newRow("DE: four-digit year") << de << "20.11.2026" << QDate(2026, 11, 20);
    QTest::newRow("DE: eight digits") << de << "20112026" << QDate(2026, 11, 20);
    // Month names and the dots after the day and month are accepted in German as well as digits.
    QTest::newRow("DE: month name") << de << "20. Nov. 2026" << QDate(2026, 11, 20);
    QTest::newRow("DE: 31 November") << de << "31.11.26" << QDate();
}

void TestDatePicker::typedDates()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    QLocale::setDefault(locale);
    PickerForm form;
    QVERIFY(form.ready());
    const QPalette::ColorRole text = QPalette::Text;
    // The normal text colour is read before any typing, so it can later tell whether the rejected
    // text was marked.
    const QColor normal = form.text()->palette().color(text);
    form.tabIn();
    QVERIFY(form.picker->hasFocus());
    QTest::keyClicks(form.picker, typed);
    // Leaving the picker with Tab is what makes it read the text; focus must still move on to the
    // next control even when the text is rejected.
    QTest::keyClick(form.picker, Qt::Key_Tab);
    QVERIFY(form.after->hasFocus());
    if (date.isValid()) {
        QCOMPARE(form.picker->date(), date);
        QCOMPARE(form.picker->dateValue(), dateValue(date));
        // A date that could be read is shown again in the locale's short format, so "20112026"
        // becomes the same text as a typed "20.11.2026".
        QCOMPARE(form.picker->text(), orv::platform::shortDateText(date, locale));
        QCOMPARE(form.text()->palette().color(text), normal);
    } else {
        // Kept as typed, marked, and read as no date.
        QCOMPARE(form.picker->text(), typed);
        QVERIFY(!form.picker->date().isValid());
        QCOMPARE(form.picker->dateValue(), 0.0);
        QVERIFY(form.text()->palette().color(text) != normal);
        // Typing again clears the mark until the text is read again.
        form.picker->setFocus();
        // End and then Backspace count as a change to the text, which must bring back the normal
        // colour before the text is read again.
        QTest::keyClick(form.picker, Qt::Key_End);
        QTest::keyClick(form.picker, Qt::Key_Backspace);
        QCOMPARE(form.text()->palette().color(text), normal);
    }
}

void TestDatePicker::typingOverTheSectionsOfADate()
{
    PickerForm form;
    QVERIFY(form.ready());
    form.picker->setDateValue(dateValue(QDate(2005, 3, 5)));
    // The first section (the month in "M/d/yyyy") is selected on the way in;
    // each separator moves on to the next section.
    form.tabIn();
    QCOMPARE(form.selected(), QStringLiteral("3"));
    // Each "/" typed ends the current section and selects the next one, so "11/19/25" fills month,
    // day and year; the two-digit year 25 is read as 2025.
    QTest::keyClicks(form.picker, QStringLiteral("11/19/25"));
    QTest::keyClick(form.picker, Qt::Key_Tab);
    QCOMPARE(form.picker->date(), QDate(2025, 11, 19));
    QCOMPARE(form.picker->text(), QStringLiteral("11/19/2025"));

    // "19" typed into the day.
    form.picker->setDateValue(dateValue(QDate(2005, 3, 5)));
    form.tabIn();
    // Right moves the selection from the month "3" to the day "5", and the digits typed next
    // replace only the day.
    QTest::keyClick(form.picker, Qt::Key_Right);
    QCOMPARE(form.selected(), QStringLiteral("5"));
    QTest::keyClicks(form.picker, QStringLiteral("19"));
    QTest::keyClick(form.picker, Qt::Key_Enter);
    QCOMPARE(form.picker->date(), QDate(2005, 3, 19));
    QCOMPARE(form.picker->text(), QStringLiteral("3/19/2005"));
}

void TestDatePicker::leftRightMoveBetweenSections()
{
    PickerForm form;
    QVERIFY(form.ready());
    form.picker->setDateValue(dateValue(QDate(2005, 12, 24)));
    form.tabIn();
    QStringList seen{form.selected()};
    // Starting on the month, the three Rights stop at the year and the three Lefts stop at the
    // month. That gives seven entries, with "2005" and "12" each repeated, because the keys never
    // wrap and never leave the picker.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left}) {
        QTest::keyClick(form.picker, key);
        seen.append(form.selected());
    }
    QCOMPARE(seen, (QStringList{"12", "24", "2005", "2005", "24", "12", "12"}));
    QCOMPARE(form.picker->date(), QDate(2005, 12, 24));
    QVERIFY(form.picker->hasFocus());
}

void TestDatePicker::upDownChangeTheSelectedSection()
{
    PickerForm form;
    QVERIFY(form.ready());
    form.picker->setDateValue(dateValue(QDate(2005, 1, 31)));
    form.tabIn();
    // Up on the month keeps the day inside the new month: February 2005 has 28 days, so 31 January
    // becomes 28 February.
    QTest::keyClick(form.picker, Qt::Key_Up); // month: 31 January to 28 February
    QCOMPARE(form.picker->date(), QDate(2005, 2, 28));
    QCOMPARE(form.selected(), QStringLiteral("2"));
    QTest::keyClick(form.picker, Qt::Key_Right);
    // Up on the day rolls over into the next month: 28 February 2005 becomes 1 March.
    QTest::keyClick(form.picker, Qt::Key_Up); // day
    QCOMPARE(form.picker->date(), QDate(2005, 3, 1));
    QTest::keyClick(form.picker, Qt::Key_Right);
    // Down on the year changes only the year, since 1 March exists in 2004 as well.
    QTest::keyClick(form.picker, Qt::Key_Down); // year
    QCOMPARE(form.picker->date(), QDate(2004, 3, 1));
    QCOMPARE(form.selected(), QStringLiteral("2004"));
}

void TestDatePicker::tabMovesToTheNextControl()
{
    PickerForm form;
    QVERIFY(form.ready());
    form.picker->setDateValue(dateValue(QDate(2005, 12, 24)));
    form.tabIn();
    QVERIFY(form.picker->hasFocus());
    // Tab leaves the picker for the next control instead of moving between sections, and Backtab
    // goes back the same way.
    QTest::keyClick(form.picker, Qt::Key_Tab);
    QVERIFY(form.after->hasFocus());
    QTest::keyClick(form.after, Qt::Key_Backtab);
    QVERIFY(form.picker->hasFocus());
    QTest::keyClick(form.picker, Qt::Key_Backtab);
    QVERIFY(form.before->hasFocus());
}

void TestDatePicker::calendarFromTheKeyboard_data()
{
    // Key and modifiers are kept as ints so that QTest can store them in the data table, and they
    // are cast back when clicked.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
}

void TestDatePicker::calendarFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    PickerForm form;
    QVERIFY(form.ready());
    form.picker->setDateValue(dateValue(QDate(2005, 12, 24)));
    form.tabIn();
    QTest::keyClick(form.picker, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCalendarWidget* calendar = form.picker->calendarWidget();
    // Both F4 and Alt+Down must open the calendar popup and select the picker's current date in
    // it.
    QVERIFY(calendar && calendar->isVisible());
    QCOMPARE(form.picker->date(), QDate(2005, 12, 24)); // opening changes nothing
    QCOMPARE(calendar->selectedDate(), QDate(2005, 12, 24));
    // Escape closes the calendar without taking its selection.
    QTest::keyClick(calendar, Qt::Key_Escape);
    QVERIFY(!calendar->isVisible());
    QCOMPARE(form.picker->date(), QDate(2005, 12, 24));

    // Choosing a day in the calendar.
    QTest::keyClick(form.picker, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(calendar->isVisible());
    // Keys go to the calendar's focus widget when it has one, because that is where a person's
    // keys would go; Right moves the selection from the 24th to the 25th.
    QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Right);
    // Return takes the selected day, closes the calendar and updates the picker's text as well as
    // its date.
    QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Return);
    QVERIFY(!calendar->isVisible());
    QCOMPARE(form.picker->date(), QDate(2005, 12, 25));
    QCOMPARE(form.picker->text(), QStringLiteral("12/25/2005"));
}

void TestDatePicker::emptyCalendarOpensAtTheGivenMonth()
{
    PickerForm form;
    QVERIFY(form.ready());
    // The picker holds no date, so the calendar needs this month to open at; opening and closing
    // it must not give the picker a date.
    form.picker->setEmptyCalendarMonth(QDate(2026, 10, 1));
    form.tabIn();
    QTest::keyClick(form.picker, Qt::Key_F4);
    QCalendarWidget* calendar = form.picker->calendarWidget();
    QVERIFY(calendar->isVisible());
    QCOMPARE(calendar->yearShown(), 2026);
    QCOMPARE(calendar->monthShown(), 10);
    QTest::keyClick(calendar, Qt::Key_Escape);
    QVERIFY(form.picker->isEmpty());
}

ORV_TEST_MAIN(TestDatePicker)
#include "tst_datepicker.moc"
