/*
 * Converts event times between tenths of a second, display text and clock times, and holds the
 * order and texts of the run status codes. Marker values lie above MaxTime, so arithmetic and
 * formatting test for them before they calculate. Formatting and parsing share one process-wide
 * separator, taken from the system locale on first use and replaceable by SetTimeSeparator; the
 * overloads with a separator argument bypass it. Every time is written by one append routine. The
 * parser first brings each format to a common shape that ends in a separator and one tenths digit,
 * then hands it to a minute or an hour reader.
 */
#include "data/WKZeit.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"

#include <QLocale>

#include <cmath>
#include <limits>
#include <optional>

namespace rdesk {
namespace {

// The locale's time separator: the first character of the short time format
// that is neither a format letter nor a blank.
QChar localeTimeSeparator()
{
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    for (QChar c : format) {
        // The quote is passed over because Qt sets it around literal text in a format. "HH:mm"
        // skips both H and stops at the colon.
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\''))
            return c;
    }
    return QLatin1Char(':');
}

QChar &timeSeparatorRef()
{
    // The locale is read when this static is first reached. A SetTimeSeparator that comes before
    // any reading therefore runs the lookup too and then overwrites its result.
    static QChar separator = localeTimeSeparator();
    return separator;
}

bool isHourFormat(int f)
{
    return f == SSMMSS || f == SSMM || f == SSMMSSZ;
}

// At least two digits, like "%.2d".
void appendTwoDigits(QString &text, int n)
{
    AppendInt(text, n, 2);
}

// The "0" + separator prefix that makes a time below one hour show its hour.
QString withZeroHour(const QString &text, WKZeit t, QChar separator)
{
    QString result = text;
    // Minutes under ten need their own zero before the hour goes in front: 3030 tenths arrive as
    // "5:03" and become "05:03", then "0:05:03".
    if (t / TenthsPerMinute < 10)
        result.prepend(QLatin1Char('0'));
    return QLatin1Char('0') + QString(separator) + result;
}

// Appends the time in `format` with `sep` between its hours, minutes and
// seconds (FormatWKZeit).
void appendWKZeit(QString &text, WKZeit t, int format, QChar sep)
{
    // NullTime is itself above NoTime, so it must be caught before the marker test below, which
    // would print nothing for it.
    if (t == NullTime) {
        text += QLatin1String("0.00");
        return;
    }
    if (t >= NoTime || format < 0 || format > 5)
        return;
    WKZeit rest = t;
    // 45034 tenths in SSMMSSZ give h = 1, m = 15 and a rest of 34, printed as "1:15:03,4". MMMSSZ
    // takes 75 minutes with the same rest and prints "75:03,4".
    if (isHourFormat(format)) {
        const WKZeit h = t / TenthsPerHour;
        rest = t - TenthsPerHour * h;
        const WKZeit m = rest / TenthsPerMinute;
        // Below one hour the hour is left out and the minutes lead without padding; otherwise they
        // take two digits so that 1:05 and 1:50 stay distinct.
        if (h < 1) {
            AppendInt(text, m);
        } else {
            AppendInt(text, h);
            text += sep;
            appendTwoDigits(text, m);
        }
        rest -= TenthsPerMinute * m;
    } else {
        AppendInt(text, t / TenthsPerMinute);
        rest = t % TenthsPerMinute;
    }
    if (format != MMM && format != SSMM) {
        text += sep;
        appendTwoDigits(text, rest / 10);
    }
    if (format == MMMSSZ || format == SSMMSSZ) {
        text += QLatin1Char(',');
        // In C++ the remainder takes the sign of t, so the absolute value keeps a minus sign out
        // of the tenths digit.
        AppendInt(text, std::abs(t % 10));
    }
}

// Truncates a time to the precision of a format: whole minutes for the
// minute-only formats, whole seconds for the formats with seconds.
WKZeit truncateToFormat(WKZeit t, int f)
{
    // 45034 becomes 45000 for the minute-only formats and 45030 for those with seconds. The
    // formats with tenths pass through unchanged.
    if (f == MMM || f == SSMM)
        return t - t % TenthsPerMinute;
    if (f == MMMSS || f == SSMMSS)
        return t - t % 10;
    return t;
}

// A non-negative decimal number made of digits only.
std::optional<int> digitsToInt(const QString &s)
{
    // Nine digits are at most 999999999, which fits an int, so the loop cannot overflow.
    if (s.isEmpty() || s.size() > 9)
        return std::nullopt;
    int value = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// Splits at the first separator; false when there is none.
bool splitAtSeparator(const QString &s, QString &head, QString &tail)
{
    // The position counts from 1. For "75:03" it is 3, which makes the head "75" and the tail
    // "03". Without a separator head and tail keep their old values.
    const int p = PosOfSeparator(s);
    if (p == 0)
        return false;
    head = s.left(p - 1);
    tail = s.mid(p);
    return true;
}

WKZeit parseMinuteFormat(const QString &s, int tenths)
{
    QString minutesText, secondsText;
    // A second separator fails here as well: "1:15:03" leaves the tail "15:03", which is longer
    // than two characters.
    if (!splitAtSeparator(s, minutesText, secondsText) || secondsText.size() != 2)
        return -1;
    const auto minutes = digitsToInt(minutesText);
    const auto seconds = digitsToInt(secondsText);
    // The largest input, 59999 minutes, 59 seconds and 9 tenths, is 35999999 and so stays below
    // MaxTime.
    if (!minutes || !seconds || *minutes > 59999 || *seconds > 59)
        return -1;
    return *minutes * TenthsPerMinute + *seconds * 10 + tenths;
}

WKZeit parseHourFormat(const QString &s, int tenths)
{
    QString a, rest;
    if (!splitAtSeparator(s, a, rest) || a.isEmpty())
        return -1;
    // Starts as if there were no hours. A second separator then shifts the parts: "1:15:03" first
    // gives "1" and "15:03", and the inner split makes these 1, 15 and 03.
    QString hoursText, minutesText = a, secondsText = rest, b;
    if (splitAtSeparator(rest, b, secondsText)) {
        if (b.isEmpty())
            return -1;
        hoursText = a;
        minutesText = b;
    }
    if (secondsText.size() != 2)
        return -1;
    const auto hours = hoursText.isEmpty() ? std::optional<int>(0) : digitsToInt(hoursText);
    const auto minutes = digitsToInt(minutesText);
    const auto seconds = digitsToInt(secondsText);
    // 999:59:59,9 is 35999999, the same upper end as in the minute formats.
    if (!hours || !minutes || !seconds || *hours > 999 || *minutes > 59 || *seconds > 59)
        return -1;
    return *hours * TenthsPerHour + *minutes * TenthsPerMinute + *seconds * 10 + tenths;
}

const QDate kDayZero(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

} // namespace

int WKZeitEditWidth(int format)
{
    return format >= 0 && format <= 5 ? WKZeitEditWidths[format] : 0;
}

QChar TimeSeparator()
{
    return timeSeparatorRef();
}

void SetTimeSeparator(QChar separator)
{
    timeSeparatorRef() = separator;
}

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(',') || c == TimeSeparator();
}

int PosOfSeparator(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsSeparator(text[i]))
            return int(i + 1);
    }
    return 0;
}

namespace {

// A result of 64-bit time arithmetic; NoTime when it does not fit.
WKZeit fitted(qint64 t)
{
    // Only the 32-bit range is checked here; a negative sum is returned as it is, and the clock
    // functions wrap it into the day.
    return t < std::numeric_limits<WKZeit>::min() || t > std::numeric_limits<WKZeit>::max() ? NoTime : WKZeit(t);
}

} // namespace

WKZeit AddWKZeit(WKZeit a, WKZeit b)
{
    if (a > MaxTime || b > MaxTime)
        return NoTime;
    return fitted(qint64(a) + b);
}

WKZeit DiffWKZeit(WKZeit a, WKZeit b)
{
    if (a >= NoTime)
        return a;
    if (b >= NoTime)
        return NoTime;
    const qint64 d = qint64(a) - b;
    return d < 0 ? NoTime : fitted(d);
}

int StatusRank(int status)
{
    // The index is the status code and the value its place: codes 0, 3, 4, 2, 5, 1 sort in this
    // order, and 6 to 9 keep their own number.
    static constexpr int kRank[10] = {0, 5, 3, 1, 2, 4, 6, 7, 8, 9};
    return status >= 0 && status <= 9 ? kRank[status] : status;
}

QString StatusText(int status)
{
    static const char *const kKeys[10] = {"OK",      "N Ang", "Aufg",  "Fehlst", "Disqu",
                                          "ZeitUeb", "User2", "User3", "User4",  "User5"};
    if (status < 0 || status > 9)
        return QString();
    return Translate(QString::fromLatin1(kKeys[status]));
}

QString FormatWKZeit(WKZeit t, int format)
{
    QString text;
    AppendWKZeit(text, t, format);
    return text;
}

QString FormatWKZeit(WKZeit t, int format, QChar separator)
{
    QString text;
    appendWKZeit(text, t, format, separator);
    return text;
}

void AppendWKZeit(QString &text, WKZeit t, int format)
{
    appendWKZeit(text, t, format, TimeSeparator());
}

QString FormatWKZeitLead0(WKZeit t, int format)
{
    return FormatWKZeitLead0(t, format, TimeSeparator());
}

QString FormatWKZeitLead0(WKZeit t, int format, QChar separator)
{
    const QString text = FormatWKZeit(t, format, separator);
    // Markers are far above one hour, so their "" or "0.00" never gets the prefix.
    if (isHourFormat(format) && t < TenthsPerHour)
        return withZeroHour(text, t, separator);
    return text;
}

QString FormatStatusOrTime(WKZeit t, int status, int format)
{
    return status != 0 ? StatusText(status) : FormatWKZeit(t, format);
}

QString FormatClockTime(WKZeit zeroTime, WKZeit t, int format)
{
    if (t == NullTime)
        return QStringLiteral("0.00");
    if (t >= NoTime)
        return QString();
    // A zero time of 23:50 (858000) plus 20 minutes (12000) is 870000, which wraps to 6000 and
    // shows as "0:10:00" in SSMMSS. An unset zero time makes the sum NoTime, and the text stays
    // empty.
    WKZeit c = AddWKZeit(zeroTime, t);
    if (c < NoTime) {
        // The clock wraps at midnight (in both directions).
        c %= TenthsPerDay;
        if (c < 0)
            c += TenthsPerDay;
    }
    const QString text = FormatWKZeit(c, format);
    return c < TenthsPerHour ? withZeroHour(text, c, TimeSeparator()) : text;
}

WKZeit ParseWKZeit(const QString &text, int format)
{
    QString s = TrimBlanks(text.toUpper());
    if (s.isEmpty())
        return NoTime;
    if (s.contains(QLatin1Char('-')) || format < 0 || format > 5)
        return -1;
    // Missing parts are filled in so that one reader serves all formats: "1:15" in SSMM becomes
    // "1:15:00,0" and gives 45000, while "5" becomes "5:00,0" and means five minutes.
    if (format == MMM || format == SSMM)
        s += TimeSeparator() + QStringLiteral("00");
    if (format != MMMSSZ && format != SSMMSSZ)
        s += QStringLiteral(",0");
    if (s.size() < 2 || !IsSeparator(s[s.size() - 2]))
        return -1;
    const auto tenths = digitsToInt(s.right(1));
    if (!tenths)
        return -1;
    s.chop(2);
    return isHourFormat(format) ? parseHourFormat(s, *tenths) : parseMinuteFormat(s, *tenths);
}

WKZeit ParseFileTime(const QString &text, int format)
{
    // "." separates in every locale.
    return ParseWKZeit(QString(text).replace(QChar(FileTimeSeparator), QLatin1Char('.')), format);
}

WKZeit DateTimeToWKZeit(WKZeit zeroTime, int format, const QDateTime &d)
{
    // Without a zero time there is no running time.
    if (zeroTime >= NoTime || !d.isValid() || DateTimeToDays(d) == 0.0)
        return NoTime;
    const QTime tod = d.time();
    WKZeit c = tod.hour() * TenthsPerHour + tod.minute() * TenthsPerMinute + tod.second() * 10
               + tod.msec() / 100;
    qint64 t = truncateToFormat(c, format);
    // With a zero time of 23:50 (858000), a clock time of 00:10 (6000) is moved to 870000, which
    // leaves a running time of 12000, or 20 minutes.
    if (t < zeroTime)
        t += TenthsPerDay;
    return fitted(t - zeroTime);
}

QDateTime WKZeitToDateTime(WKZeit a, WKZeit b, int format)
{
    if (a >= NoTime)
        return QDateTime();
    qint64 sum = a;
    if (b < NoTime)
        sum += b;
    if (sum < 0 || sum >= TenthsPerDay)
        return QDateTime();
    a = truncateToFormat(WKZeit(sum), format);
    if (a < 0 || a >= TenthsPerDay)
        return QDateTime();
    // 45034 splits into 1 hour, 15 minutes, 3 seconds and 400 milliseconds.
    const QTime tod(a / TenthsPerHour, a % TenthsPerHour / TenthsPerMinute, a % TenthsPerMinute / 10,
                    a % 10 * 100);
    return QDateTime(kDayZero, tod);
}

double DateTimeToDays(const QDateTime &d)
{
    if (!d.isValid())
        return 0.0;
    // 06:00 on 29 December 1899 is day -1 with a fraction of 0.25 and is stored as -1.25. Midnight
    // of day 0 gives 0.0, the same number as an invalid date-time.
    const double days = double(kDayZero.daysTo(d.date()));
    const double fraction = double(d.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // Before day 0 the fraction still counts forward from the day's midnight.
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime DaysToDateTime(double days)
{
    double whole = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - whole) * double(kMsPerDay));
    // Rounding can reach a full day, which a QTime cannot hold: 1.9999999999 rounds to 86400000 ms
    // and becomes day 2 at midnight.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        whole += days < 0 ? -1.0 : 1.0;
    }
    return QDateTime(kDayZero.addDays(qint64(whole)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace rdesk
