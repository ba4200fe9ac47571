#include "frame/ShortDate.h"

#include "platform/DateFormat.h"

#include <QDate>

#include <cmath>

namespace rdesk {

namespace {

const QDate &dayZero()
{
    static const QDate zero(1899, 12, 30);
    return zero;
}

// The text of day number `days` in a date format; empty for 0 or less.
QString daysText(double days, QString (*format)(const QDate &))
{
    if (!(days > 0))
        return {};
    return format(dayZero().addDays(qint64(std::floor(days))));
}

// The day number of a date read by `parse`; false (and `days` unchanged)
// when the text is no date.
bool readDays(const QString &text, double &days, QDate (*parse)(const QString &))
{
    const QDate date = parse(text);
    if (!date.isValid())
        return false;
    days = double(dayZero().daysTo(date));
    return true;
}

} // namespace

QString ShortDateText(double days)
{
    return daysText(days, FormatShortDate);
}

bool ParseShortDate(const QString &text, double &days)
{
    return readDays(text, days, ParseShortDateText);
}

double ShortDateOrZero(const QString &text)
{
    double days = 0;
    return ParseShortDate(text, days) ? days : 0;
}

QString FileDateText(double days)
{
    return daysText(days, FormatFileDate);
}

bool ParseFileDateText(const QString &text, double &days)
{
    return readDays(text, days, ParseFileDate);
}

} // namespace rdesk
