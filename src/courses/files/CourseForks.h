#pragma once
// A forked course given as the list of its variations (the controls of every
// way through the course, as course-setting programs export them) turned into
// parts with variants.
//
// The parts end at the controls every variation passes (the join controls of
// the OCAD derivation, OcadJoinControls); codes after the last of them make a
// last part of their own. Two neighbouring parts stay apart only when the
// variations hold every pairing of what runs before the boundary with what
// runs after it; otherwise the forks there belong together and the parts are
// one. The course's combinations are then exactly the file's variations: a
// part with fewer forks than the course has variants repeats them (variant j
// holds fork j mod k), so a common part holds its controls in every variant.
//
// When that gives more parts or forks than a course holds, single-fork parts
// join their neighbour; failing that, a list of at most `maxVariants`
// variations becomes one part with a variant per variation; a longer list
// is split at every join control, and the course then allows combinations
// that are no variation of the file (Exact false): the course-data reader
// refuses such a course.

#include "data/PostenCode.h"

#include <QList>
#include <QVector>

namespace rdesk {

struct TCourseVariation
{
    QVector<int> Codes;     // control codes in running order
    QVector<double> LegKm;  // per code: km from the point before it
    double FinishKm = -1.0; // from the last control to the finish; below 0 unknown
};

struct TForkedCourse
{
    struct PartVariant
    {
        QVector<int> Codes;
        double Km = 0.0; // the legs to its codes (the last part: and to the finish)
    };
    // Per part, per variant letter (all parts have `Variants` entries).
    QList<QList<PartVariant>> Parts;
    int Variants = 0;
    // True when every combination of the parts is a variation of the list.
    bool Exact = true;
};

// Parts and variants of the course; no parts when the variations give none
// within the limits (no variation, or too many forks).
TForkedCourse SplitCourseVariations(const QList<TCourseVariation> &variations, int maxParts = MaxCourseParts,
                                    int maxVariants = MaxVariants);

} // namespace rdesk
