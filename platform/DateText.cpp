/*
 * Reads and formats dates typed into a picker. shortDateFormat rewrites the locale's short format
 * with a four-digit year, and datePartsOf reads the order of day, month and year from a format;
 * both skip quoted text through endOfQuotedText. readTypedDate splits the typed text into digit
 * and letter runs with dateTextSections, drops weekday names and cuts a lone six- or eight-digit
 * run. It then gives the three runs to day, month and year in the format's order, turning names
 * into months with monthNamed, and checks the result against the calendar and the picker's range.
 */
#include "platform/DateText.h"

#include <algorithm>

namespace orv::platform {

namespace {
// The position after the quoted text of a date format that starts at
// quote, where '' stands for one quote (the format's end if unclosed).
qsizetype endOfQuotedText(const QString& format, qsizetype quote)
{
    // A doubled quote gets an extra ++i so the scan goes on, and a single quote breaks with i on
    // it: in "'o''clock' h" from 0 the pair is skipped, the loop stops at 9 and the result is 10.
    qsizetype i = quote + 1;
    for (; i < format.size(); ++i) {
        if (format[i] != u'\'')
            continue;
        if (i + 1 < format.size() && format[i + 1] == u'\'')
            ++i;
        else
            break;
    }
    // When the quote is unclosed the loop ends at size, and min keeps the result at the format's
    // end.
    return std::min(i + 1, format.size());
}

bool isDigitRun(QStringView s)
{
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    // An empty view is no run, even though no character failed.
    return !s.isEmpty();
}

bool isLetterRun(QStringView s)
{
    // Only the first character is tested: dateTextSections yields runs of one kind, so it decides
    // the whole token.
    return !s.isEmpty() && s.front().isLetter();
}

// The value of a run of decimal digits (any script), or -1 beyond `maxDigits`.
int digitsValue(QStringView s, int maxDigits)
{
    // The cap keeps value inside an int; callers pass 2 or 4, and every caller has checked
    // isDigitRun first.
    if (s.size() > maxDigits)
        return -1;
    int value = 0;
    for (QChar c : s)
        value = value * 10 + c.digitValue();
    return value;
}

// Drops dots and other marks from a locale's name ("nov." becomes "nov"), since a typed letter run
// never holds them.
QString lettersFolded(const QString& name)
{
    QString out;
    for (QChar c : name)
        if (c.isLetter())
            out += c;
    return out.toCaseFolded();
}

// The month a run of letters names: the whole name, short or long, or the
// start of one with three letters at least; 0 when none or several match.
int monthNamed(QStringView typed, const QLocale& locale)
{
    const QString t = typed.toString().toCaseFolded();
    int found = 0;
    // The user's locale is searched first, and the C locale only when it found nothing.
    for (const QLocale& l : {locale, QLocale::c()}) {
        for (int m = 1; m <= 12; ++m) {
            for (const QString& name :
                 {l.monthName(m, QLocale::LongFormat), l.monthName(m, QLocale::ShortFormat),
                  l.standaloneMonthName(m, QLocale::LongFormat), l.standaloneMonthName(m, QLocale::ShortFormat)}) {
                const QString n = lettersFolded(name);
                // Three letters or more may be a prefix ("sep" for "september"); shorter text must
                // equal a whole name.
                if (n == t || (t.size() >= 3 && n.startsWith(t))) {
                    // One month can match through several of its four forms; only a second,
                    // different month makes the text ambiguous.
                    if (found != 0 && found != m)
                        return 0;
                    found = m;
                }
            }
        }
        if (found != 0)
            return found;
    }
    return found;
}

bool isWeekdayName(QStringView typed, const QLocale& locale)
{
    const QString t = typed.toString().toCaseFolded();
    for (const QLocale& l : {locale, QLocale::c()})
        for (int d = 1; d <= 7; ++d)
            for (const QString& name : {l.dayName(d, QLocale::LongFormat), l.dayName(d, QLocale::ShortFormat)}) {
                const QString n = lettersFolded(name);
                if (n == t || (t.size() >= 3 && n.startsWith(t)))
                    return true;
            }
    return false;
}

bool formatHasWeekday(const QString& format)
{
    // "ddd" and "dddd" are weekday names; "d" and "dd" are the day number.
    return format.contains(QLatin1String("ddd"));
}

} // namespace

int expandTwoDigitYear(int year)
{
    // Reduced into 0 to 99 first, so 2026 gives 26 and 2026; -1 gives 99 and then 1999.
    const int yy = ((year % 100) + 100) % 100;
    return yy < 50 ? 2000 + yy : 1900 + yy;
}

QDate firstPickerDate()
{
    return QDate(100, 1, 1);
}

QDate lastPickerDate()
{
    return QDate(9999, 12, 31);
}

QString shortDateFormat(const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        // Quoted text may hold y letters that must stay as they are, so it is copied as one piece.
        if (c == u'\'') {
            // Quoted text is copied as it is.
            const qsizetype start = i;
            i = endOfQuotedText(format, i);
            out += format.mid(start, i - start);
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        // A whole run is replaced, so "yy" and "yyyy" both become exactly "yyyy".
        out += c == u'y' ? QStringLiteral("yyyy") : format.mid(i, run);
        i += run;
    }
    return out;
}

QString shortDateText(QDate date, const QLocale& locale)
{
    return locale.toString(date, shortDateFormat(locale));
}

QList<DatePart> datePartsOf(const QString& format)
{
    QList<DatePart> parts;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            i = endOfQuotedText(format, i);
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        // Runs of three or four d letters are weekday names and left out.
        if (c == u'd' && run <= 2)
            parts.append(DatePart::Day);
        else if (c == u'M')
            parts.append(DatePart::Month);
        else if (c == u'y')
            parts.append(DatePart::Year);
        i += run;
    }
    return parts;
}

QList<DateTextSection> dateTextSections(QStringView text)
{
    QList<DateTextSection> sections;
    for (qsizetype i = 0; i < text.size();) {
        const bool digit = text[i].isDigit();
        // Any character that is neither digit nor letter only separates, so "20.11.26" and "20 11
        // 26" give the same sections.
        if (!digit && !text[i].isLetter()) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < text.size() && (digit ? text[j].isDigit() : text[j].isLetter()))
            ++j;
        sections.append({i, j - i});
        i = j;
    }
    return sections;
}

std::optional<QDate> readTypedDate(QStringView text, const QString& format, const QLocale& locale)
{
    QList<QStringView> tokens;
    for (const DateTextSection& s : dateTextSections(text))
        tokens.append(text.mid(s.start, s.length));
    QList<DatePart> order = datePartsOf(format);
    // A format that lacks a part or repeats one falls back to day, month, year.
    if (order.size() != 3)
        order = {DatePart::Day, DatePart::Month, DatePart::Year};
    // Weekday names are dropped only when the format shows one, so elsewhere a letter run must be
    // a month.
    if (formatHasWeekday(format))
        tokens.removeIf([&](QStringView t) { return isLetterRun(t) && isWeekdayName(t, locale); });

    // "201126" with day, month, year gives "20", "11", "26"; "20261120" with year first gives
    // "2026", "11", "20".
    if (tokens.size() == 1 && isDigitRun(tokens[0]) && (tokens[0].size() == 6 || tokens[0].size() == 8)) {
        // Digits alone: two for the day and the month, the rest for the year.
        const QStringView digits = tokens[0];
        const qsizetype yearDigits = digits.size() - 4;
        tokens.clear();
        qsizetype at = 0;
        for (DatePart part : order) {
            const qsizetype n = part == DatePart::Year ? yearDigits : 2;
            tokens.append(digits.mid(at, n));
            at += n;
        }
    }
    if (tokens.size() != 3)
        return std::nullopt;
    // A leading four-digit number can only be a year, so "2026-11-20" is read in that order
    // whatever the format.
    if (order.front() != DatePart::Year && isDigitRun(tokens[0]) && tokens[0].size() == 4)
        order = {DatePart::Year, DatePart::Month, DatePart::Day};

    int day = 0;
    int month = 0;
    int year = 0;
    for (qsizetype i = 0; i < 3; ++i) {
        const QStringView t = tokens[i];
        switch (order[i]) {
        case DatePart::Day:
            // A letter run as day gives -1, which the check below refuses.
            day = isDigitRun(t) ? digitsValue(t, 2) : -1;
            break;
        case DatePart::Month:
            // monthNamed gives 0 for an unknown or ambiguous name, refused below as well.
            month = isDigitRun(t) ? digitsValue(t, 2) : monthNamed(t, locale);
            break;
        case DatePart::Year:
            if (!isDigitRun(t) || t.size() > 4)
                return std::nullopt;
            // "26" is 2026 and "75" is 1975; "026" is year 26, later refused as before 100.
            year = t.size() <= 2 ? expandTwoDigitYear(digitsValue(t, 2)) : digitsValue(t, 4);
            break;
        }
    }
    // The day's upper bound is left to QDate, which knows each month's length and leap years.
    if (day < 1 || month < 1 || month > 12)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid() || date < firstPickerDate() || date > lastPickerDate())
        return std::nullopt;
    return date;
}

} // namespace orv::platform
