/*
 * Rules for the variant strings of a relay team, where each character names the variant run in one
 * part of a leg's course. One function proposes strings, another checks a team's strings and
 * returns a kind with leg and value, which a third turns into text. The last two copy strings from
 * template teams to the remaining ones. Nothing here touches a database; callers pass the data in
 * and write the results themselves.
 */
#include "courses/forking/Varianten.h"

#include "data/PmMLComp.h"

namespace rdesk {

// Counts the earlier legs on the same course and starts one variant lower for each, then steps
// down from part to part and wraps from A to the highest. With 3 variants and 3 parts, three legs
// on one course get CBA, BAC and ACB, so every part sees each variant once. An unknown leg or a
// course without parts or variants gives an empty string.
QString ExampleKombi(const TLegCourses &legs, int n)
{
    if (n < 1 || n > MaxLegs)
        return {};
    const TLegCourse &leg = legs[n - 1];
    if (leg.AnzTb < 1 || leg.AnzVar < 1)
        return {};
    int c = 0;
    for (int j = 1; j < n; ++j)
        c += legs[j - 1].BahnNr == leg.BahnNr ? 1 : 0;
    int v = leg.AnzVar - c % leg.AnzVar;
    QString s;
    s += VariantLetter(v);
    for (int t = 2; t <= leg.AnzTb; ++t) {
        v = v <= 1 ? leg.AnzVar : v - 1;
        s += VariantLetter(v);
    }
    return s;
}

// The tests run from coarse to fine and the first failure is returned, so the later ones can rely
// on complete strings of the right length with permitted letters. Letter case and surrounding
// blanks do not matter, and entries missing from vars count as empty.
TVariantCheck CheckTeamVariants(int anzL, const QStringList &vars, const TLegCourses &legs,
                                const TLegCourseNumbers &katBahnNr)
{
    // Clamped because the leg number indexes arrays of MaxLegs entries below.
    const int legCount = anzL < 0 ? 0 : (anzL > MaxLegs ? MaxLegs : anzL);
    auto var = [&vars](int n) { return n - 1 < vars.size() ? vars.at(n - 1).trimmed().toUpper() : QString(); };
    if (legCount < 1)
        return {TVariantCheck::AllEmpty, 0, 0};
    if (var(1).isEmpty()) {
        // An empty first leg is an error only if some later leg is filled; a wholly empty team has
        // its own result.
        for (int n = 2; n <= legCount; ++n) {
            if (!var(n).isEmpty())
                return {TVariantCheck::Incomplete, 1, 0};
        }
        return {TVariantCheck::AllEmpty, 0, 0};
    }
    for (int n = 2; n <= legCount; ++n) {
        if (var(n).isEmpty())
            return {TVariantCheck::Incomplete, n, 0};
    }
    for (int n = 1; n <= legCount; ++n) {
        const TLegCourse &leg = legs[n - 1];
        const QString s = var(n);
        if (s.size() != leg.AnzTb)
            return {TVariantCheck::WrongLength, n, leg.AnzTb};
        for (QChar c : s) {
            const int v = VariantNumber(c);
            if (v < 1 || v > leg.AnzVar)
                return {TVariantCheck::BadLetter, n, leg.AnzVar};
        }
    }
    // Legs are grouped by their number in katBahnNr, and visited makes each group be examined
    // once, at its first leg.
    std::array<bool, MaxLegs> visited{};
    for (int i = 1; i <= legCount; ++i) {
        if (visited[i - 1])
            continue;
        int members = 0;
        bool noted[MaxCourseParts][MaxVariants] = {};
        for (int k = i; k <= legCount; ++k) {
            if (katBahnNr[k - 1] != katBahnNr[i - 1])
                continue;
            visited[k - 1] = true;
            ++members;
            const QString s = var(k);
            for (int t = 0; t < s.size() && t < MaxCourseParts; ++t) {
                const int v = VariantNumber(s.at(t));
                if (v >= 1)
                    noted[t][v - 1] = true;
            }
        }
        // A leg that runs its course alone takes any of its variants: the
        // variants go round the teams (the letter test above keeps a course
        // of one variant at A).
        if (members == 1)
            continue;
        const int parts = legs[i - 1].AnzTb > MaxCourseParts ? MaxCourseParts : legs[i - 1].AnzTb;
        // A course of one variant is not forked: its legs all run variant A.
        const int needed = legs[i - 1].AnzVar == 1 ? 1 : members;
        // In each part the group must show the variants 1 to needed. Two legs with AB and BA pass;
        // AB and AB fail, as B is missing in part 1. As needed equals the number of legs, a
        // repeated variant always leaves another one missing.
        for (int t = 0; t < parts; ++t) {
            for (int v = 1; v <= needed; ++v) {
                if (v > MaxVariants || !noted[t][v - 1])
                    return {TVariantCheck::NotComplete, i, 0};
            }
        }
    }
    return {};
}

// Ok and AllEmpty give an empty text. The NotComplete text is a question, unlike the others, which
// only state the error.
QString VariantCheckMessage(const TVariantCheck &check)
{
    switch (check.kind) {
    case TVariantCheck::Incomplete:
        return Translate(QStringLiteral("unvollstaendige Eingabe"));
    case TVariantCheck::WrongLength:
        return Translate(QStringLiteral("Anzahl Teilbahnen dieser Bahn: ")) + QString::number(check.value);
    case TVariantCheck::BadLetter:
        return Translate(QStringLiteral("Erlaubte Varianten: ")) + QStringLiteral("A - ")
            + VariantLetter(check.value);
    case TVariantCheck::NotComplete:
        return Translate(QStringLiteral("Varianten fehlen oder kommen doppelt vor")) + QStringLiteral("\n")
            + Translate(QStringLiteral("Trotzdem speichern?"));
    case TVariantCheck::Ok:
    case TVariantCheck::AllEmpty:
        break;
    }
    return {};
}

// Indexes count from 0 and the first n teams are their own templates. With n = 3, teams 3, 4, 5
// and 6 take templates 0, 1, 2 and 0.
int TemplateOf(int k, int n)
{
    if (n < 1 || k < n)
        return k;
    return (k - n) % n;
}

// Returns only the runner strings that have to change. The result is empty when n is below 1 or
// leaves no team beyond the templates.
std::vector<TRunnerVar> DistributeStrings(const std::vector<TTeamRunners> &teams, int n)
{
    std::vector<TRunnerVar> out;
    if (n < 1 || n >= int(teams.size()))
        return out;
    for (int k = n; k < int(teams.size()); ++k) {
        const TTeamRunners &model = teams[std::size_t(TemplateOf(k, n))];
        for (const auto &[leg, runner] : teams[std::size_t(k)].legs) {
            // A leg the template does not have keeps its string, and a string that already matches
            // causes no write.
            const auto from = model.legs.find(leg);
            if (from == model.legs.end() || from->second.second == runner.second)
                continue;
            out.push_back({runner.first, from->second.second});
        }
    }
    return out;
}

} // namespace rdesk
