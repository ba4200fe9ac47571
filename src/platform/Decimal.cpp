/*
 * Reads a typed number in one pass of checks and then hands a cleaned C-form string to Qt. The
 * sign is taken off first, the positions of all commas and points are collected, and the last one
 * splits the integral digits from the decimals. Earlier marks are accepted as thousands separators
 * under strict grouping rules and dropped.
 */
#include "platform/Decimal.h"

#include <QList>

#include <cmath>

namespace rdesk {

namespace {

bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

std::optional<double> ParseDecimal(const QString &text)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    // A blank inside the number or a second sign is refused here, so "- 5" and "+-5" give nothing.
    QList<qsizetype> marks;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (IsDecimalMark(t.at(i)))
            marks.append(i);
        else if (t.at(i) < QLatin1Char('0') || t.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }

    QString integral;
    QString decimals;
    if (marks.isEmpty()) {
        integral = t;
    } else {
        const qsizetype last = marks.last();
        const QChar point = t.at(last);
        decimals = t.mid(last + 1);
        // A single mark is always the decimal one: "1.250" is 1.25, not 1250.
        if (marks.size() == 1) {
            integral = t.left(last);
        } else {
            // Groups of thousands: all marks before the last are one and the
            // same other character, with one to three digits in front and
            // exactly three digits between them.
            const QChar group = t.at(marks.first());
            // "1.250.000" ends here, since its last mark cannot be told from the group marks.
            if (group == point)
                return std::nullopt;
            qsizetype start = 0;
            for (qsizetype k = 0; k < marks.size(); ++k) {
                const qsizetype at = marks.at(k);
                if (k + 1 < marks.size() && t.at(at) != group)
                    return std::nullopt;
                // For "1.250,00" the marks are at 1 and 5: the lengths are 1 and 3, and integral
                // grows to "1250". "12,34.5" fails with a second length of 2.
                const qsizetype len = at - start;
                if (k == 0 ? (len < 1 || len > 3) : len != 3)
                    return std::nullopt;
                integral += t.mid(start, len);
                start = at + 1;
            }
        }
    }
    // One empty side is allowed: "5," is 5 and ",5" is 0.5, but a mark or sign alone is refused.
    if (integral.isEmpty() && decimals.isEmpty())
        return std::nullopt;
    if (!allDigits(integral) || !allDigits(decimals))
        return std::nullopt;
    bool ok = false;
    const QString plain = (integral.isEmpty() ? QStringLiteral("0") : integral)
                          + (decimals.isEmpty() ? QString() : QLatin1Char('.') + decimals);
    double v = plain.toDouble(&ok); // QString::toDouble reads the C form
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return negative ? -v : v;
}

} // namespace rdesk
