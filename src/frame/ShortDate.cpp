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

} // namespace

QString ShortDateText(double days)
{
    if (!(days > 0))
        return {};
    return FormatShortDate(dayZero().addDays(qint64(std::floor(days))));
}

bool ParseShortDate(const QString &text, double &days)
{
    const QDate date = ParseShortDateText(text);
    if (!date.isValid())
        return false;
    days = double(dayZero().daysTo(date));
    return true;
}

double ShortDateOrZero(const QString &text)
{
    double days = 0;
    return ParseShortDate(text, days) ? days : 0;
}

QString FileDateText(double days)
{
    if (!(days > 0))
        return {};
    return FormatFileDate(dayZero().addDays(qint64(std::floor(days))));
}

bool ParseFileDateText(const QString &text, double &days)
{
    const QDate date = ParseFileDate(text);
    if (!date.isValid())
        return false;
    days = double(dayZero().daysTo(date));
    return true;
}

} // namespace rdesk
