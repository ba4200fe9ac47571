#include "frame/ShortDate.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace rdesk {

namespace {

const QDate &dayZero()
{
    static const QDate zero(1899, 12, 30);
    return zero;
}

// The locale's short date format with the year written in full.
QString displayFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

// The order of day, month and year in the short date format ("dMy", "Mdy",
// "yMd").
QString fieldOrder()
{
    QString order;
    for (const QChar c : displayFormat()) {
        if ((c == u'd' || c == u'M' || c == u'y') && !order.contains(c))
            order += c;
    }
    return order.size() == 3 ? order : QStringLiteral("dMy");
}

} // namespace

QString ShortDateText(double days)
{
    if (!(days > 0))
        return {};
    return QLocale().toString(dayZero().addDays(qint64(std::floor(days))), displayFormat());
}

bool ParseShortDate(const QString &text, double &days)
{
    static const QRegularExpression shape(QStringLiteral("^(\\d{1,4})\\D(\\d{1,4})\\D(\\d{1,4})\\D?$"));
    const QRegularExpressionMatch m = shape.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    const QString order = fieldOrder();
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const QString part = m.captured(i + 1);
        const int value = part.toInt();
        switch (order.at(i).unicode()) {
        case 'd': day = part.size() <= 2 ? value : 0; break;
        case 'M': month = part.size() <= 2 ? value : 0; break;
        default:
            // A year typed with two digits: 50..99 are 1950..1999, 0..49 2000..2049.
            if (part.size() <= 2)
                year = value + (value < 50 ? 2000 : 1900);
            else
                year = part.size() == 4 ? value : 0;
        }
    }
    const QDate date(year, month, day);
    if (!date.isValid() || year == 0)
        return false;
    days = double(dayZero().daysTo(date));
    return true;
}

double ShortDateOrZero(const QString &text)
{
    double days = 0;
    return ParseShortDate(text, days) ? days : 0;
}

} // namespace rdesk
