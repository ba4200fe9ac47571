/*
 * Turns dates into text and back in two forms: the locale's order for the screen and a fixed
 * dd.MM.yyyy for files. The screen format is worked out anew from the default QLocale at each
 * call, and both showing and reading go through it, so the two agree as long as the locale stays
 * the same. Text that does not fit yields an invalid QDate, and an invalid QDate is written as an
 * empty string.
 */
#include "platform/DateFormat.h"

#include <QLocale>
#include <QRegularExpression>

namespace rdesk {

namespace {

// True when `format` holds only day, month and year written as numbers
// (d, dd, M, MM, yy, yyyy) and separators: no month or weekday names, no
// quoted text, no other fields.
bool isNumericDateFormat(const QString &format)
{
    bool day = false, month = false, year = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        // A repeated field or a run of another length falls through to the letter test and is
        // refused, so "ddd" and "d.M.d" both fail.
        if (c == u'd' && run <= 2 && !day)
            day = true;
        else if (c == u'M' && run <= 2 && !month)
            month = true;
        else if (c == u'y' && (run == 2 || run == 4) && !year)
            year = true;
        else if (c.isLetterOrNumber() || c == u'\'')
            return false;
        i += run;
    }
    return day && month && year;
}

} // namespace

QString ShortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Direction marks of right-to-left locales are no part of a typed date.
    format.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    if (!isNumericDateFormat(format))
        return QStringLiteral("dd.MM.yyyy");
    // The test for "yyyy" comes first because replacing "yy" inside it would double the year;
    // "d.M.yy" becomes "d.M.yyyy".
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString FormatShortDate(const QDate &date)
{
    // QDate writes its numbers with ASCII digits, whatever the locale.
    return date.isValid() ? date.toString(ShortDateFormat()) : QString();
}

QDate ParseShortDateText(const QString &text)
{
    static const QRegularExpression shape(
        QStringLiteral("^([0-9]{1,4})[^0-9]+([0-9]{1,4})[^0-9]+([0-9]{1,4})[^0-9]*$"));
    const QRegularExpressionMatch m = shape.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    // Reduces the format to its field order, "dd.MM.yyyy" to "dMy". ShortDateFormat() always holds
    // all three letters, so the index below stays in range.
    QString order;
    for (const QChar c : ShortDateFormat()) {
        if ((c == u'd' || c == u'M' || c == u'y') && !order.contains(c))
            order += c;
    }
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const QString part = m.captured(i + 1);
        const int value = part.toInt();
        switch (order.at(i).unicode()) {
        case 'd': day = part.size() <= 2 ? value : 0; break;
        case 'M': month = part.size() <= 2 ? value : 0; break;
        default:
            // With the order "dMy", "1/2/49" gives 2049 and "1/2/50" gives 1950. A year of three
            // digits becomes 0 and is refused below.
            if (part.size() <= 2)
                year = value + (value < 50 ? 2000 : 1900);
            else
                year = part.size() == 4 ? value : 0;
        }
    }
    if (year == 0)
        return {};
    return QDate(year, month, day);
}

QString FormatFileDate(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QDate ParseFileDate(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{4})$"));
    const QRegularExpressionMatch m = shape.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

} // namespace rdesk
