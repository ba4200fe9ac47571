#pragma once
// Rules of courses, their parts and variants, and of the courses of the legs
// of a category, as functions over plain values.
//
// A course has AnzTb parts (1..10), each in AnzVar variants (1..10) named by
// the variant letters; a combination is one letter per part. A category runs
// AnzL legs (1..10), leg i on course Kat.BahnNr<i>; a number not above 0 (or
// one that names no course) is a leg without course.

#include "data/PostenCode.h"
#include "data/RlyResults.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>

namespace rdesk {

// The course of one leg as the forking rules need it; all zero/empty for a
// leg without course.
struct TLegCourse
{
    int BahnNr = 0;
    QString Bez;
    int AnzTb = 0;
    int AnzVar = 0;
};
using TLegCourses = std::array<TLegCourse, MaxLegs>;
using TLegCourseNumbers = std::array<int, MaxLegs>;   // Kat.BahnNr1..10, -1 for empty

// The "Postens" text of a part variant: the codes up to the first one below
// 1, marked routes as "<code> ", others as "code ", cut to 180 characters.
QString PostenText(const QVector<int> &codes);

// "Nr" of a part row: the part number followed by the letter (1A).
QString PartLabel(int tbNr, const QString &var);

// Number of combinations AnzVar ^ AnzTb, capped at 9999 (1 for AnzTb <= 0).
int KombiCountOf(int anzTb, int anzVar);

// True when AnzVar ^ AnzTb exceeds the 9999 the program lists.
bool KombiCountExceedsLimit(int anzTb, int anzVar);

// The combinations of a course in ascending order, the last part changing
// fastest (2 parts, 2 variants: AA, AB, BA, BB). Empty when there are more
// than 9999 or the course has no parts or variants.
QStringList Combinations(int anzTb, int anzVar);

// True when `var` is a combination of a course with these parts and
// variants (letters compared without regard to case).
bool IsCombinationOf(const QString &var, int anzTb, int anzVar);

// ---- Courses of the legs of a category ------------------------------------------

struct TLegCourseCheck
{
    enum Kind { Ok, Incomplete, AskVariants };
    Kind kind = Ok;
    int leg = 0;      // 1-based leg the focus goes to
    int anzVar = 0;   // AskVariants: the variants of that leg's course
};

// The check before a category's leg courses are saved: all legs or none get
// a course; a forked course run by n > 1 legs should have n variants (a
// question, the first leg that breaks it); a course one leg runs alone may
// have any, and a course of one variant may be run by any number of legs.
// `anzVarOf` gives a course's AnzVar, or a negative number when the course
// does not exist (no question then).
TLegCourseCheck CheckLegCourses(int anzL, const TLegCourseNumbers &bahnNr,
                                const std::function<int(int bahnNr)> &anzVarOf);

// Choosing a course for leg 1 whose variants equal the number of legs gives
// it to every leg. True when `bahnNr` changed.
bool FillAllLegs(int anzL, TLegCourseNumbers &bahnNr, int anzVarOfLeg1);

} // namespace rdesk
