#pragma once
// Dates as the event dialogs show and read them (ShortDateFormat of
// platform/DateFormat.h: digits only, the year in full), stored as day
// numbers (days since 30 December 1899; 0 = no date).

#include <QString>

namespace rdesk {

// The short date of day number `days`; empty for 0 or less (no date).
QString ShortDateText(double days);
// Reads a date typed in the short date format (day and month with one or
// two digits, a two-digit year in 1950..2049). False when the text is no
// date; `days` is then left unchanged.
bool ParseShortDate(const QString &text, double &days);
// The day number of `text`; 0 when it is no date.
double ShortDateOrZero(const QString &text);

// The date of day number `days` as files write it (FormatFileDate: the same
// in every locale); empty for 0 or less.
QString FileDateText(double days);
// Reads a date of a file (ParseFileDate). False when the text is no such
// date; `days` is then left unchanged.
bool ParseFileDateText(const QString &text, double &days);

} // namespace rdesk
