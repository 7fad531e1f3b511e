#pragma once

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

namespace orv::platform {

// Dates as a person types them into a date picker, read without a window.

// The century rule for a year typed with one or two digits: 50 to 99 are
// 1950 to 1999, 0 to 49 are 2000 to 2049.
int expandTwoDigitYear(int year);

// The earliest and latest day a picker holds.
QDate firstPickerDate();
QDate lastPickerDate();

enum class DatePart { Day, Month, Year };

// The locale's short date format with the year in four digits ("M/d/yyyy"
// for "M/d/yy", "dd.MM.yyyy" for "dd.MM.yy"): a two-digit year leaves the
// century to guess, and the dates shown here reach back decades.
QString shortDateFormat(const QLocale& locale);
// A day in that format, as labels and pickers show it.
QString shortDateText(QDate date, const QLocale& locale = QLocale());

// The order of day, month and year in a date format ("M/d/yy": month, day,
// year); weekday names and quoted text are left out.
QList<DatePart> datePartsOf(const QString& format);

// A section of a date text: a run of digits or of letters ("20", "Nov").
struct DateTextSection
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
};
QList<DateTextSection> dateTextSections(QStringView text);

// Reads a typed date. The sections are taken in the format's order of day,
// month and year, whatever separates them ("20.11.26", "20 11 2026", or
// "20 Nov 2026" for "dd.MM.yy"); the month may be a number or a month name
// of the locale or of English (three letters at least, or the whole name).
// A year of one or two digits follows the century rule. A text of six or
// eight digits alone is cut into two digits per day and month and the rest
// for the year ("201126", "20112026"). Four digits first read as
// year-month-day. Nothing else is guessed: a day that the month does not
// have, a thirteenth month or a stray section make it unreadable.
std::optional<QDate> readTypedDate(QStringView text, const QString& format, const QLocale& locale);

} // namespace orv::platform
