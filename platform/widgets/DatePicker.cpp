#include "DatePicker.h"

#include "DateTimeValue.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace orv::platform {

namespace {
// The empty state is shown as a blank text at a day no one exports.
const QDate kEmptyDay(100, 1, 1);
} // namespace

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent)
{
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    m_twoDigitYears = !format.contains(QLatin1String("yyyy")) && format.contains(QLatin1String("yy"));
    setDisplayFormat(format);
    setCalendarPopup(true);
    setMinimumDate(kEmptyDay);
    setMaximumDate(QDate(9999, 12, 31));
    setSpecialValueText(QStringLiteral(" "));
    clear();
}

bool DatePicker::isEmpty() const
{
    return date() == kEmptyDay;
}

void DatePicker::clear()
{
    setDate(kEmptyDay);
}

double DatePicker::dateValue() const
{
    return isEmpty() ? 0.0 : platform::dateValue(date());
}

void DatePicker::setDateValue(double value)
{
    if (value == 0.0)
        clear();
    else
        setDate(dateOf(value));
}

int DatePicker::expandTwoDigitYear(int year)
{
    const int yy = ((year % 100) + 100) % 100;
    return yy < 50 ? 2000 + yy : 1900 + yy;
}

QDateTime DatePicker::dateTimeFromText(const QString& text) const
{
    QDateTime parsed = QDateEdit::dateTimeFromText(text);
    if (!m_twoDigitYears || !parsed.isValid())
        return parsed;
    const QDate d = parsed.date();
    const QDate fixed(expandTwoDigitYear(d.year()), d.month(), d.day());
    return fixed.isValid() ? QDateTime(fixed, parsed.time()) : parsed;
}

void DatePicker::keyPressEvent(QKeyEvent* event)
{
    // Delete or Backspace over the whole text empties the picker.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        lineEdit()->selectedText() == lineEdit()->text()) {
        clear();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

} // namespace orv::platform
