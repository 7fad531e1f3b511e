/*
 * Implements the picker as an editable combo box whose line edit holds the text, with a popup
 * frame holding a calendar in place of the combo's list. m_date and m_shownText record the last
 * date formatted into the field: date() returns m_date while the text is unchanged and otherwise
 * reads the typed text. commitText, run on Enter, on focus out and before the calendar opens,
 * turns typed text into a formatted date, empties the picker or marks the text invalid. Key, focus
 * and click handling select the sections that dateTextSections finds in the text, and Up and Down
 * step the date part that datePartsOf(m_format) assigns to the selected section.
 */
#include "platform/widgets/DatePicker.h"

#include "platform/DateText.h"
#include "platform/DateTimeValue.h"
#include "platform/widgets/PaletteColors.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace orv::platform {

// m_locale is declared before m_format, so shortDateFormat reads an initialised locale; an empty
// picker's calendar starts one month before today.
DatePicker::DatePicker(QWidget* parent)
    : QComboBox(parent), m_locale(QLocale()), m_format(shortDateFormat(m_locale)),
      m_emptyCalendarMonth(QDate::currentDate().addMonths(-1))
{
    setEditable(true);
    // A plain text field: no list to complete from, nothing added on Enter.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // Lets eventFilter see the line edit's mouse releases, so a click can select a section.
    lineEdit()->installEventFilter(this);
    // Editing drops the red mark at once; the text is read again only when it is committed.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { markInvalid(false); });

    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
    m_calendar = new QCalendarWidget(m_popup);
    // The same range that setDate accepts, so a date chosen here is never emptied by setDate.
    m_calendar->setDateRange(firstPickerDate(), lastPickerDate());
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    keepSelectionReadable(m_calendar);
    layout->addWidget(m_calendar);
    // A click and an activation (Enter or a double-click) both choose the date and close the
    // calendar.
    connect(m_calendar, &QCalendarWidget::clicked, this, &DatePicker::calendarChosen);
    connect(m_calendar, &QCalendarWidget::activated, this, &DatePicker::calendarChosen);
}

DatePicker::~DatePicker() = default;

QDate DatePicker::date() const
{
    const QString shown = text();
    // Unchanged text returns the stored date without reading the text again.
    if (shown == m_shownText)
        return m_date;
    if (shown.trimmed().isEmpty())
        return QDate();
    return readTypedDate(shown, m_format, m_locale).value_or(QDate());
}

void DatePicker::setDate(QDate date)
{
    // A date outside the picker's range empties the picker instead of being moved into range.
    if (!date.isValid() || date < firstPickerDate() || date > lastPickerDate())
        date = QDate();
    m_date = date;
    m_shownText = date.isValid() ? m_locale.toString(date, m_format) : QString();
    lineEdit()->setText(m_shownText);
    markInvalid(false);
}

bool DatePicker::isEmpty() const
{
    return text().trimmed().isEmpty();
}

void DatePicker::clear()
{
    setDate(QDate());
}

double DatePicker::dateValue() const
{
    const QDate d = date();
    // 0 for empty, so that setDateValue(0) empties the picker again.
    return d.isValid() ? platform::dateValue(d) : 0.0;
}

void DatePicker::setDateValue(double value)
{
    setDate(value == 0.0 ? QDate() : dateOf(value));
}

QString DatePicker::text() const
{
    return lineEdit()->text();
}

bool DatePicker::hasInvalidText() const
{
    return !isEmpty() && !date().isValid();
}

void DatePicker::setSelectedSection(QDateTimeEdit::Section section)
{
    const QList<DatePart> parts = datePartsOf(m_format);
    const DatePart wanted = section == QDateTimeEdit::DaySection     ? DatePart::Day
                            : section == QDateTimeEdit::MonthSection ? DatePart::Month
                                                                     : DatePart::Year;
    // Selects only when the text has as many sections as the format has parts; otherwise a section
    // index would not match a part.
    if (dateTextSections(text()).size() == parts.size())
        selectSection(parts.indexOf(wanted));
}

void DatePicker::setEmptyCalendarMonth(QDate month)
{
    if (month.isValid())
        m_emptyCalendarMonth = month;
}

QCalendarWidget* DatePicker::calendarWidget() const
{
    return m_calendar;
}

bool DatePicker::isCalendarShown() const
{
    return m_popup->isVisible();
}

void DatePicker::showPopup()
{
    // Commits first, so the calendar opens on the day just typed.
    commitText();
    const QDate shown = date();
    if (shown.isValid()) {
        m_calendar->setSelectedDate(shown);
        m_calendar->setCurrentPage(shown.year(), shown.month());
    } else {
        m_calendar->setCurrentPage(m_emptyCalendarMonth.year(), m_emptyCalendarMonth.month());
    }
    // Below the picker, or above it where the screen ends.
    m_popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.y() + m_popup->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        // Keeps the right edge on screen without going past the left edge: with an area from 0 to
        // 1919, a popup 300 wide and x 1800, x becomes 1619.
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DatePicker::hidePopup()
{
    m_popup->hide();
}

void DatePicker::calendarChosen(QDate date)
{
    setDate(date);
    hidePopup();
    // Returns focus to the picker, so typing goes on there after a choice.
    setFocus(Qt::PopupFocusReason);
}

void DatePicker::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is dropped, so keypad arrows and F4 count as unmodified keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_F4:
        if (modifiers == Qt::NoModifier) {
            showPopup();
            return;
        }
        break;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (modifiers == Qt::AltModifier) {
            if (event->key() == Qt::Key_Down)
                showPopup();
            else
                hidePopup();
            return;
        }
        if (modifiers == Qt::NoModifier) {
            stepSelectedSection(event->key() == Qt::Key_Up ? 1 : -1);
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Starts from the selection if there is one, else from the cursor; the result is clamped,
        // so Left in the first section keeps that section selected.
        if (modifiers == Qt::NoModifier && !isEmpty()) {
            const qsizetype from =
                lineEdit()->hasSelectedText() ? lineEdit()->selectionStart() : lineEdit()->cursorPosition();
            const qsizetype count = dateTextSections(text()).size();
            const qsizetype index =
                qBound<qsizetype>(0, sectionIndexAt(from) + (event->key() == Qt::Key_Right ? 1 : -1), count - 1);
            selectSection(index);
            return;
        }
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // The text field's own keys, not the list's.
        lineEdit()->event(event);
        return;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // After committing, the key still reaches the combo box below.
        commitText();
        break;
    default:
        if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)
            if (moveToNextSectionOnSeparator(event->text()))
                return;
        break;
    }
    QComboBox::keyPressEvent(event);
}

void DatePicker::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    // As the platform's picker does: coming in with Tab, or at first, selects
    // the first section, so typing starts there. A click selects the section
    // under the pointer instead (eventFilter).
    const Qt::FocusReason reason = event->reason();
    const bool tab = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
    // Tab always selects the first section; other non-mouse reasons select it only when nothing is
    // selected yet.
    if (!isEmpty() && reason != Qt::MouseFocusReason && (tab || !lineEdit()->hasSelectedText()))
        selectSection(0);
}

void DatePicker::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // Leaving the picker reads what was typed.
    commitText();
}

void DatePicker::wheelEvent(QWheelEvent* event)
{
    // There is no list to scroll through.
    event->ignore();
}

bool DatePicker::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the text selects the section under it, once the text field
    // has placed its cursor.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease) {
        // The line edit handles the release first and places its cursor; returning true keeps it
        // from getting the event twice.
        static_cast<QObject*>(lineEdit())->event(event);
        if (!lineEdit()->hasSelectedText() && !isEmpty())
            selectSection(sectionIndexAt(lineEdit()->cursorPosition()));
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void DatePicker::commitText()
{
    const QString typed = text();
    // In order: unchanged text does nothing, blank text empties, readable text is formatted again,
    // anything else keeps its text and is marked.
    if (typed == m_shownText)
        return;
    if (typed.trimmed().isEmpty()) {
        clear();
        return;
    }
    if (const std::optional<QDate> read = readTypedDate(typed, m_format, m_locale)) {
        setDate(*read);
        return;
    }
    markInvalid(true);
}

void DatePicker::markInvalid(bool invalid)
{
    // Repeated calls with the same state leave palette and tooltip alone.
    if (invalid == m_invalidMarked)
        return;
    m_invalidMarked = invalid;
    applyTextColor();
    // The tooltip quotes the text that could not be read.
    setToolTip(invalid ? QStringLiteral("\"%1\" is not a valid date").arg(text()) : QString());
}

void DatePicker::applyTextColor()
{
    // Unmarked, the text has the palette's own colour; marked, the red of a
    // warning, fitted to the palette's background of the text.
    if (!m_invalidMarked) {
        lineEdit()->setPalette(QPalette());
        return;
    }
    QPalette p;
    p.setColor(QPalette::Text, warningTextColor(palette().color(QPalette::Base)));
    lineEdit()->setPalette(p);
}

bool DatePicker::event(QEvent* event)
{
    // The text field inside is what has the keyboard: a screen reader names
    // it as the form names the picker (set after the picker was made).
    if (event->type() == QEvent::Show) {
        // Filled only when empty, so names set on the line edit itself are kept; checked at every
        // show because the form may set the picker's name after it was made.
        if (lineEdit()->accessibleName().isEmpty())
            lineEdit()->setAccessibleName(accessibleName());
        if (lineEdit()->accessibleDescription().isEmpty())
            lineEdit()->setAccessibleDescription(accessibleDescription());
    }
    return QComboBox::event(event);
}

void DatePicker::changeEvent(QEvent* event)
{
    QComboBox::changeEvent(event);
    // A new desktop palette: the mark follows its background.
    if (event->type() == QEvent::PaletteChange && m_invalidMarked)
        applyTextColor();
}

void DatePicker::selectSection(qsizetype index)
{
    const QList<DateTextSection> sections = dateTextSections(text());
    // Also ignores -1, which comes from a part missing in the format or from text with no
    // sections.
    if (index < 0 || index >= sections.size())
        return;
    lineEdit()->setSelection(int(sections[index].start), int(sections[index].length));
}

qsizetype DatePicker::sectionIndexAt(qsizetype position) const
{
    const QList<DateTextSection> sections = dateTextSections(text());
    // A position up to a section's end belongs to that section; past the last section, the last
    // one is used.
    for (qsizetype i = 0; i < sections.size(); ++i)
        if (position <= sections[i].end())
            return i;
    return sections.size() - 1;
}

bool DatePicker::moveToNextSectionOnSeparator(const QString& typed)
{
    // A separator typed at the end of a section moves on to the next
    // section, as long as the text already has a separator there.
    if (typed.size() != 1 || typed[0].isLetterOrNumber() || !typed[0].isPrint() || lineEdit()->hasSelectedText())
        return false;
    const QString shown = text();
    const qsizetype at = lineEdit()->cursorPosition();
    // With "20.11.2026" and the cursor at 2, shown[1] is '0' and shown[2] is '.', so typing '.'
    // selects section 1 instead of inserting a second separator.
    if (at == 0 || at >= shown.size() || !shown[at - 1].isLetterOrNumber() || shown[at].isLetterOrNumber())
        return false;
    const qsizetype next = sectionIndexAt(at) + 1;
    if (next >= dateTextSections(shown).size())
        return false;
    selectSection(next);
    return true;
}

void DatePicker::stepSelectedSection(int steps)
{
    const QDate current = date();
    if (!current.isValid())
        return;
    const QList<DatePart> parts = datePartsOf(m_format);
    // Section and part counts match, so the section index below always names a part.
    if (dateTextSections(text()).size() != parts.size())
        return;
    const qsizetype index =
        sectionIndexAt(lineEdit()->hasSelectedText() ? lineEdit()->selectionStart() : lineEdit()->cursorPosition());
    QDate next = current;
    switch (parts[index]) {
    case DatePart::Day:
        next = current.addDays(steps);
        break;
    case DatePart::Month:
        // QDate keeps the day within the new month, so 31 January plus one month gives the last
        // day of February.
        next = current.addMonths(steps);
        break;
    case DatePart::Year:
        next = current.addYears(steps);
        break;
    }
    // A step that leaves the range is dropped and the date stays.
    if (next < firstPickerDate() || next > lastPickerDate())
        return;
    setDate(next);
    // setDate replaced the text, so the stepped section is selected again.
    selectSection(index);
}

} // namespace orv::platform
