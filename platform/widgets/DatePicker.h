#pragma once

#include <QComboBox>
#include <QDate>
#include <QDateTimeEdit>

class QCalendarWidget;
class QFrame;

namespace orv::platform {

// A date picker with the keyboard habits of the platform's date-time
// picker. It can be empty, holds whole days, shows the workstation's short
// date format with a four-digit year and reads as day 0 when empty.
//
// - Typing: a date in the short date format, or its sections as digits with
//   any separators ("20.11.26", "20 Nov 2026", "20112026"), read when the
//   picker is left or Enter is pressed (DateText.h). Two-digit years are
//   1950 to 2049. With a section selected, typing replaces that section and
//   a separator moves on to the next one.
// - Tab moves to the next control and selects the first section on the way
//   in; Left and Right move between sections; Up and Down change the
//   selected section by one; a click selects the section under it.
// - F4 and Alt+Down open the calendar (Alt+Up and Escape close it). An empty
//   picker's calendar opens at the month set with setEmptyCalendarMonth.
// - Text that cannot be read as a date stays as typed and is marked in red
//   (readable on the palette's background); hasInvalidText() tells the
//   caller, which must refuse it.
class DatePicker : public QComboBox
{
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);
    ~DatePicker() override;

    // The day shown; a null date when empty or unreadable.
    QDate date() const;
    void setDate(QDate date);
    bool isEmpty() const;
    void clear();
    // The date-time value of the shown day; 0 when empty or unreadable.
    double dateValue() const;
    // Keeps only the date part; 0 empties the picker.
    void setDateValue(double value);

    // The text as shown or typed.
    QString text() const;
    // A text that cannot be read as a date.
    bool hasInvalidText() const;
    // Selects the section of the day, month or year.
    void setSelectedSection(QDateTimeEdit::Section section);

    // The month whose page the calendar shows while the picker is empty.
    void setEmptyCalendarMonth(QDate month);
    QCalendarWidget* calendarWidget() const;
    bool isCalendarShown() const;

    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reads the typed text: a date is shown in the short format again, an
    // unreadable text is kept and marked.
    void commitText();
    void markInvalid(bool invalid);
    void applyTextColor();
    void selectSection(qsizetype index);
    qsizetype sectionIndexAt(qsizetype position) const;
    bool moveToNextSectionOnSeparator(const QString& typed);
    void stepSelectedSection(int steps);
    void calendarChosen(QDate date);

    QLocale m_locale;
    QString m_format;
    QDate m_date;        // the day last shown in the short format
    QString m_shownText; // its text
    QDate m_emptyCalendarMonth;
    QFrame* m_popup = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    bool m_invalidMarked = false;
};

} // namespace orv::platform
