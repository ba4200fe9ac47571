#pragma once
// Event times: tenths of a second in a signed 32-bit integer, with marker
// values above the largest valid time. Formatting, parsing, the small
// arithmetic on such values, conversion to and from clock times, and the run
// status codes with their texts and their order in result lists.

#include <QChar>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace rdesk {

using WKZeit = std::int32_t;

constexpr WKZeit MaxTime = 36000000;          // largest valid time
constexpr WKZeit NoTime = 36000001;           // no time; default of every time field
constexpr WKZeit NotStartTime = 36000050;     // leg start: runner goes into the mass start
constexpr WKZeit NullTime = 36000100;         // empty punch time, printed "0.00"
constexpr WKZeit MissingPunchTime = 36000101; // missing punch; up to 36000114 station errors

constexpr WKZeit TenthsPerMinute = 600;
constexpr WKZeit TenthsPerHour = 36000;
constexpr WKZeit TenthsPerDay = 864000;

// Display formats of a time (stored as a byte in settings and field
// descriptions). SS = hours, MMM = minutes, Z = tenths.
enum TWKZeitTyp : std::uint8_t {
    MMMSS = 0,   // 75:03
    SSMMSS = 1,  // 1:15:03, below one hour 5:03
    MMM = 2,     // 75
    SSMM = 3,    // 1:15, below one hour 5
    MMMSSZ = 4,  // 75:03,4
    SSMMSSZ = 5, // 1:15:03,4, below one hour 5:03,4
};

// Maximum input length of the time edit controls, by format.
constexpr int WKZeitEditWidths[6] = {8, 9, 5, 5, 10, 11};
// The edit width of `format`; 0 for a format out of range.
int WKZeitEditWidth(int format);

// ---- Separators -----------------------------------------------------------
// The time separator of the user's locale (":" when the locale has none),
// read once on first use.
QChar TimeSeparator();
// Replaces the time separator (tests use ":" so results do not depend on the
// machine's locale); also rebuilds the parser's separator set.
void SetTimeSeparator(QChar separator);
// The time separator of files exchanged with other programs, whatever the
// machine's locale.
constexpr char16_t FileTimeSeparator = u':';
// Position (from 1) of the first character of `text` that is ".", "," or the
// time separator; 0 when there is none.
int PosOfSeparator(const QString &text);
// True when `c` is ".", "," or the time separator.
bool IsSeparator(QChar c);

// ---- Arithmetic -----------------------------------------------------------
// a + b; NoTime when either operand is above MaxTime or the sum does not
// fit a time value.
WKZeit AddWKZeit(WKZeit a, WKZeit b);
// a - b. A marker in `a` passes through unchanged; no time in `b` or a
// negative difference gives NoTime.
WKZeit DiffWKZeit(WKZeit a, WKZeit b);

// ---- Run status -----------------------------------------------------------
// Position of a run status in result lists (OK, mispunch, disqualified, gave
// up, over time, did not start, user codes); other codes keep their value.
int StatusRank(int status);
// The translated text of a run status; "" for unknown codes.
QString StatusText(int status);

// ---- Formatting and parsing -----------------------------------------------
// The time in `format`: "" for no time and markers, "0.00" for NullTime.
QString FormatWKZeit(WKZeit t, int format);
// Appends FormatWKZeit(t, format) to `text`.
void AppendWKZeit(QString &text, WKZeit t, int format);
// As FormatWKZeit, but hour formats below one hour show a zero hour and
// two-digit minutes (5:03 becomes 0:05:03).
QString FormatWKZeitLead0(WKZeit t, int format);
// FormatWKZeit and FormatWKZeitLead0 with `separator` in place of the time
// separator (the interface files write FileTimeSeparator).
QString FormatWKZeit(WKZeit t, int format, QChar separator);
QString FormatWKZeitLead0(WKZeit t, int format, QChar separator);
// The status text when `status` is not 0, else the formatted time.
QString FormatStatusOrTime(WKZeit t, int status, int format);
// The clock time of running time `t` after zero time `zeroTime`, wrapping at
// midnight; the first hour after midnight shows "0:mm".
QString FormatClockTime(WKZeit zeroTime, WKZeit t, int format);
// Reads a time typed in `format`. "" gives NoTime, invalid text -1. ".", ","
// and the time separator are interchangeable.
WKZeit ParseWKZeit(const QString &text, int format);
// Reads a time of a file as ParseWKZeit does, with FileTimeSeparator a
// separator too (files of every locale and older files of this one).
WKZeit ParseFileTime(const QString &text, int format);

// ---- Clock times ----------------------------------------------------------
// Running time since `zeroTime` of the time of day of `d`, truncated to the
// precision of `format`; a clock time before the zero time lies on the next
// day. NoTime when `d` is empty (invalid or day number 0) or the zero time is
// not set.
WKZeit DateTimeToWKZeit(WKZeit zeroTime, int format, const QDateTime &d);
// The time of day of a + b (b ignored when it is no time), truncated to the
// precision of `format`, on day number 0. An invalid QDateTime (day number 0)
// when `a` is no time or the sum reaches 24 hours.
QDateTime WKZeitToDateTime(WKZeit a, WKZeit b, int format);

// Date-times stored as numbers count days (with the time as the fraction)
// from 30 December 1899. An invalid QDateTime counts as 0.
double DateTimeToDays(const QDateTime &d);
QDateTime DaysToDateTime(double days);

} // namespace rdesk
