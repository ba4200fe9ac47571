#pragma once
// Kinds of control codes and the letters of course variants, shared by the
// card record (devices), the part control lists of the event database object
// and the courses area.
//
// Codes 1..9 are start codes, 10..29 marked routes, 31 and above punched
// controls; 0 and 30 belong to no kind. A course part exists in up to ten
// variants named by the letters "A".."J".

#include <QChar>
#include <QString>

namespace rdesk {

// A punched control: 31 and above (no upper bound).
constexpr bool IsPostenCode(int code)
{
    return code >= 31;
}

// A marked route: 10..29. Course lists show it as "<code>".
constexpr bool IsPflichtstreckeCode(int code)
{
    return code >= 10 && code <= 29;
}

// A start code: 1..9.
constexpr bool IsStartCode(int code)
{
    return code >= 1 && code <= 9;
}

constexpr int MaxVariants = 10;       // variants of a course part
constexpr int MaxCourseParts = 10;    // parts of a course
constexpr int MaxPartCodes = 64;      // codes of one part variant (CodeNr1..CodeNr64)

// The variant alphabet.
inline const QString &VariantAlphabet()
{
    static const QString letters = QStringLiteral("ABCDEFGHIJ");
    return letters;
}

// Letter j (1..10) of the variant alphabet; a blank outside.
inline QChar VariantLetter(int j)
{
    return j >= 1 && j <= MaxVariants ? VariantAlphabet().at(j - 1) : QChar(u' ');
}

// Number (1..10) of a variant letter, without regard to case; 0 for any other character.
inline int VariantNumber(QChar letter)
{
    const int i = VariantAlphabet().indexOf(letter.toUpper());
    return i < 0 ? 0 : i + 1;
}

// A course of one variant is not forked: every runner of a leg on it runs
// variant A of each part, and the program gives him that string itself.
// The string is "A" once per part; empty for a course that forks or has no
// parts.
inline QString SingleVariantString(int anzTb, int anzVar)
{
    return anzVar == 1 && anzTb >= 1 && anzTb <= MaxCourseParts ? QString(anzTb, QLatin1Char('A')) : QString();
}

// True when a runner's string `current` is replaced by the single variant
// string `single`: he has none yet, or one of A's only that no longer fits.
inline bool TakesSingleVariant(const QString &current, const QString &single)
{
    if (single.isEmpty())
        return false;
    const QString s = current.trimmed().toUpper();
    return s != single && s.count(QLatin1Char('A')) == s.size();
}

} // namespace rdesk
