/*
 * Turns team results into the entries, places and counts of a result list. A standing computed
 * from a team's times becomes a sort entry or is left out, the entries gather in an order list,
 * and the place walk goes through that list once, from front to back, to number it. The walk does
 * no sorting of its own, so it depends on entries that already stand in result order. The counts
 * taken on the way feed the statistics rows and the test for a changed category.
 */
#include "finish/results/ErgPlaces.h"

#include <algorithm>

namespace rdesk {

std::int32_t SortKey(WKZeit time, int status)
{
    if (status <= 0)
        return time;
    return NoTime + StatusRank(status);
}

int ProvisionalLegs(int categoryLegs, int selectedLeg)
{
    // With four category legs, a selected leg of 3 gives 3, while 0 becomes MaxLegs and the
    // minimum gives 4.
    const int selected = selectedLeg == 0 ? MaxLegs : selectedLeg;
    return std::min(categoryLegs, selected);
}

std::optional<TRlyZeitSort> ProvisionalEntry(const TErgTeamStanding &team, const TErgSelectOptions &options)
{
    const std::int32_t key = SortKey(team.total.time, team.total.status);
    if (team.total.status == 1 && options.noNotStarted)
        return std::nullopt;
    // A status of an earlier leg shows only once leg n's runner is in or has
    // a status of his own.
    if (key == NoTime || (options.requireLegResult && SortKey(team.legTime, team.legStatus) == NoTime))
        return std::nullopt;
    return TRlyZeitSort{team.IdNr, key, PlacingGroup(team.outOfCompetition, team.total, options.notStartLast)};
}

void SelectTeam(TErgSelection &selection, const TErgTeamStanding &team, const TErgSelectOptions &options)
{
    const std::optional<TRlyZeitSort> e = ProvisionalEntry(team, options);
    if (!e)
        return;
    selection.list.Add(e->IdNr, e->Time, e->Group);
    // Counted only for a team that was added, because OkCount subtracts this number from the
    // length of the list.
    if (team.total.status != 0)
        ++selection.statusCount;
}

TErgTeamStanding StandingOf(const PlacingTeam &team, const CategoryStart &category, int legs)
{
    TErgTeamStanding s;
    s.IdNr = team.IdNr;
    s.outOfCompetition = team.outOfCompetition;
    s.total = ComputeTeamResult(legs, team.times, category);
    s.legTime = LegResult(legs, team.times, category, s.legStatus);
    return s;
}

std::vector<TErgListPlace> WalkPlaces(const TRlyZeitSortList &list, const TErgWalkOptions &options)
{
    std::vector<TRlyZeitSort> entries;
    entries.reserve(std::size_t(list.Count()));
    for (int i = 0; i < list.Count(); ++i)
        entries.push_back(*list.Items(i));
    return WalkPlaces(entries, options);
}

std::vector<TErgListPlace> WalkPlaces(const std::vector<TRlyZeitSort> &entries, const TErgWalkOptions &options)
{
    const bool rankedOnly = options.resultType == TErgResultType::RankedOnly ||
                            options.resultType == TErgResultType::FirstOnly;
    std::vector<TErgListPlace> rows;
    rows.reserve(entries.size());
    TRlyPlaceCounter counter;
    std::int32_t bestKey = NoTime;
    bool separated = false;
    for (int i = 0; i < int(entries.size()); ++i) {
        const TRlyZeitSort &e = entries[std::size_t(i)];
        bool blank = false;
        // The flag lets the blank row appear once, before the first mass-start entry; when that
        // entry opens the list there is nothing to separate.
        if (!separated && e.Group == GroupEmergencyLast) {
            blank = i > 0;
            separated = true;
        } else if (TRlyPlaceCounter::Unranked(e.Time, e.Group) && counter.Ranking()) {
            // Tested before the counter takes this entry, so the list is cut, or the gap set, in
            // front of the first unranked entry.
            if (rankedOnly)
                break;
            blank = i > 0 && options.blankBeforeUnranked;
        }
        const int shown = counter.Next(e.Time, e.Group);
        // With resultNum 2 and places 1, 2, 2, 4, both teams on place 2 are kept and place 4 ends
        // the list.
        if (options.resultType == TErgResultType::FirstOnly && options.resultNum < shown)
            break;
        // The gap refers to the first entry of the whole list, for mass-start rows too.
        if (i == 0)
            bestKey = e.Time;
        rows.push_back({i, e.IdNr, e.Time, e.Group, shown, DiffWKZeit(e.Time, bestKey), blank});
    }
    return rows;
}

void CountTeam(TErgStatistik &counts, const TeamResult &result)
{
    ++counts.entered;
    // A team without time and status leaves here, so it raises entered and notEntered and no other
    // counter.
    if (result.status == 0 && result.time == NoTime) {
        ++counts.notEntered;
        return;
    }
    switch (result.status) {
    case 1:
        ++counts.didNotStart;
        break;
    case 2:
        ++counts.gaveUp;
        break;
    case 3:
        ++counts.mispunched;
        break;
    case 4:
        ++counts.disqualified;
        break;
    default:
        break;
    }
}

std::vector<TErgStatistikRow> StatistikRows(const TErgStatistik &c)
{
    // With 20 entered, 2 not entered, 1 not started and 3 given up, 17 are at the start and 14 at
    // the finish; mispunched and disqualified teams stay in both numbers.
    return {
        {QStringLiteral("Gemeldet"), c.entered},
        {QStringLiteral("Nicht erfasst"), c.notEntered},
        {QStringLiteral("Nicht angetreten"), c.didNotStart},
        {QStringLiteral("Am Start"), c.entered - c.didNotStart - c.notEntered},
        {QStringLiteral("Aufgegeben"), c.gaveUp},
        {QStringLiteral("Im Ziel"), c.entered - c.didNotStart - c.gaveUp - c.notEntered},
        {QStringLiteral("Fehlstempel"), c.mispunched},
        {QStringLiteral("Disqualifiziert"), c.disqualified},
    };
}

TErgDrMarks MarksOf(const TErgSelection &selection)
{
    return {selection.OkCount(), selection.statusCount};
}

bool CategoryChanged(const TErgDrMarks &stored, const TErgDrMarks &now)
{
    // A category that drops from three listed teams to none prints nothing, although its marks
    // differ.
    if (now.ok + now.withStatus <= 0)
        return false;
    return !(stored == now);
}

bool IsKatBahn(int katBahnNr1, int katLegs, int bahnNr, int bahnVariants)
{
    return katBahnNr1 == bahnNr && bahnVariants == katLegs;
}

} // namespace rdesk
