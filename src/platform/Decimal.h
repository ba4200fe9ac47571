#pragma once
// Decimal numbers as people type them. A comma and a point both mark the
// decimals, whatever the locale: "45,50" and "45.50" are 45.50 everywhere.
// Thousands separators are taken only where they cannot be read otherwise
// ("1.250,00", "1,250.00"); a text that cannot be read is refused, never
// changed into another number.

#include <QString>

#include <optional>

namespace rdesk {

// The value of a typed decimal number, or nothing when the text is no such
// number (letters, two decimal marks, a sign alone, an empty text).
// Surrounding blanks are ignored; a leading "+" or "-" is allowed.
std::optional<double> ParseDecimal(const QString &text);

// True for the characters that mark decimals in a typed number.
inline bool IsDecimalMark(QChar c)
{
    return c == QLatin1Char(',') || c == QLatin1Char('.');
}

} // namespace rdesk
