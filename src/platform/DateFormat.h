#pragma once
// The date format of the program's screens. Dates are shown with digits only,
// in the locale's order of day, month and year and with the year in full, so
// that every date the program shows is a date it reads back. A locale whose
// short date names the month or the weekday (the C locale: "14 Jun 2025")
// gives the German form dd.MM.yyyy.

#include <QDate>
#include <QString>

namespace rdesk {

// The locale's short date format when it is written with digits only (the
// year in full), else "dd.MM.yyyy". Read from the default QLocale.
QString ShortDateFormat();
// `date` in ShortDateFormat() with ASCII digits; empty for an invalid date.
QString FormatShortDate(const QDate &date);
// Reads a date typed in ShortDateFormat()'s order: day and month with one or
// two digits, the year with four or two (50..99 are 1950..1999, 0..49
// 2000..2049), any separators between them. Invalid when the text is no date.
QDate ParseShortDateText(const QString &text);

// Dates of files exchanged with other programs, written alike whatever the
// machine's locale, as the program writes them in German: dd.MM.yyyy.
QString FormatFileDate(const QDate &date);
// Reads a date of a file: day, month and the year in full, separated by
// points (the day and month with one or two digits). Invalid for any other
// text.
QDate ParseFileDate(const QString &text);

} // namespace rdesk
