#pragma once
// The variant strings of the leg runners of a team: the example string of a
// leg, the check of a team's strings, and the copy rule of the automatic
// distribution; functions over plain values.
//
// A string is valid for a leg when it has one letter per part of the leg's
// course, each within the course's variants. A team is complete when each
// group of legs sharing a course uses, part by part, each of the first k
// letters once (k = the legs of the group); a course of one variant is not
// forked, and its group is complete with variant A. A leg alone on its
// course is complete with any of the course's variants: a course forked for
// one leg gives its variants to the teams in turn.

#include "courses/model/BahnModel.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace rdesk {

// The example string of leg n (1-based) of a team whose legs run `legs`:
// empty for a leg without parts. With c earlier legs on the same course the
// first letter is variant AnzVar - c, each further part one variant lower,
// from the first back to the last. When more earlier legs share the course
// than it has variants, the count starts over, so the letters stay within
// the course's variants.
QString ExampleKombi(const TLegCourses &legs, int n);

struct TVariantCheck
{
    enum Kind {
        Ok,             // checked, complete (or the completeness test does not apply)
        AllEmpty,       // every string empty: nothing to check
        Incomplete,     // "unvollstaendige Eingabe"
        WrongLength,    // "Anzahl Teilbahnen dieser Bahn: " + value
        BadLetter,      // "Erlaubte Varianten: A - " + letter of value
        NotComplete     // question "Varianten fehlen oder kommen doppelt vor"
    };
    Kind kind = Ok;
    int leg = 0;        // 1-based leg the focus goes to
    int value = 0;      // parts (WrongLength) or variants (BadLetter) of the leg's course
};

// Checks the strings `vars` (index 0 = leg 1; missing entries count empty)
// of a team with `anzL` legs. `legs` describes the course of each leg,
// `katBahnNr` the category's leg course numbers (legs are grouped by them).
// Strings are compared in capitals.
TVariantCheck CheckTeamVariants(int anzL, const QStringList &vars, const TLegCourses &legs,
                                const TLegCourseNumbers &katBahnNr);

// The message of a failed check (translated), empty for Ok and AllEmpty.
QString VariantCheckMessage(const TVariantCheck &check);

// ---- Automatic distribution -------------------------------------------------------

// The runners of one team: leg number -> (runner id, variant string).
struct TTeamRunners
{
    int IdNr = 0;
    std::map<int, std::pair<int, QString>> legs;
};

struct TRunnerVar
{
    int runnerId = 0;
    QString var;
};

// Index (0-based) of the template of team k (0-based, k >= n) when the first
// n teams are the templates: templates are taken in turn.
int TemplateOf(int k, int n);

// The strings the teams after the first `n` receive: each runner gets the
// string of the runner of the same leg of its template team (empty strings
// included); a runner whose leg the template lacks keeps its string. Only
// changed strings are listed. n < 1 or n >= teams.size() gives nothing.
std::vector<TRunnerVar> DistributeStrings(const std::vector<TTeamRunners> &teams, int n);

} // namespace rdesk
