#include "data/RlyResults.h"

#include <memory>

namespace rdesk {

namespace {

bool validLeg(int leg)
{
    return leg >= 1 && leg <= MaxLegs;
}

} // namespace

WKZeit LegStartTime(int leg, const TeamTimes &team, const CategoryStart &cat)
{
    if (!validLeg(leg) || leg > cat.legs)
        return NoTime;
    if (leg == 1)
        return cat.startZ1;
    WKZeit v = team.start[std::size_t(leg - 1)];
    if (v < NoTime || v == NotStartTime) {
        // A runner who went off after the emergency start counts from it;
        // the emergency-start marker becomes the emergency start itself.
        if (v > cat.notStartZ1)
            v = cat.notStartZ1;
        return v;
    }
    return NoTime;
}

WKZeit LegResult(int leg, const TeamTimes &team, const CategoryStart &cat, int &status)
{
    status = 0;
    if (!validLeg(leg))
        return NoTime;
    status = team.status[std::size_t(leg - 1)];
    const WKZeit s = LegStartTime(leg, team, cat);
    if (s > MaxTime)
        return NoTime;
    return DiffWKZeit(team.finish[std::size_t(leg - 1)], s);
}

TeamResult ComputeTeamResult(int legs, const TeamTimes &team, const CategoryStart &cat)
{
    TeamResult r;
    if (legs <= 0)
        return r;
    const int count = legs > cat.legs ? cat.legs : legs;
    if (count < 1 || count > MaxLegs)
        return r;

    // Status: the first leg that is not OK decides; a later leg's non-start
    // means the team gave up.
    for (int i = 1; i <= count; ++i) {
        const int s = team.status[std::size_t(i - 1)];
        if (s != 0) {
            r.status = (s == 1 && i > 1) ? 2 : s;
            return r;
        }
    }

    // Every counted leg needs its finish; a changeover after the emergency
    // start means the team took part in it.
    for (int i = 1; i <= count; ++i) {
        if (team.finish[std::size_t(i - 1)] == NoTime)
            return r;
        if (i > 1 && team.start[std::size_t(i - 1)] > cat.notStartZ1) {
            r.emergencyStart = true;
            break;
        }
    }

    WKZeit time = NoTime;
    if (cat.restartStr > 0 || r.emergencyStart) {
        // Sum of the leg times; a leg without a time leaves the team unfinished.
        std::int64_t sum = 0;
        for (int i = 1; i <= count; ++i) {
            int legStatus = 0;
            const WKZeit t = LegResult(i, team, cat, legStatus);
            if (t > MaxTime) {
                sum = NoTime;
                break;
            }
            sum += t;
        }
        time = sum > MaxTime ? NoTime : WKZeit(sum);
    } else {
        time = DiffWKZeit(team.finish[std::size_t(count - 1)], cat.startZ1);
    }
    r.time = time > MaxTime ? NoTime : time;
    return r;
}

// ---- Placing ----------------------------------------------------------------

int TRlyZeitSortList::Compare(const TRlyZeitSort &a, const TRlyZeitSort &b) const
{
    if (a.Group != b.Group)
        return a.Group < b.Group ? -1 : 1;
    if (a.Time != b.Time)
        return a.Time < b.Time ? -1 : 1;
    return 0;
}

int TRlyZeitSortList::Add(std::int32_t idNr, std::int32_t time, std::int32_t group)
{
    auto entry = std::make_unique<TRlyZeitSort>();
    entry->IdNr = idNr;
    entry->Time = time;
    entry->Group = group;
    return TPmSortedList<TRlyZeitSort>::Add(std::move(entry));
}

int PlacingGroup(bool outOfCompetition, const TeamResult &result, bool emergencyLast)
{
    // A team without a result yet goes behind every group: otherwise it
    // would stand between the regular and the emergency-start teams and take
    // the places of the latter.
    if (outOfCompetition || result.status != 0 || result.time >= MaxTime)
        return GroupNoPlace;
    return result.emergencyStart && emergencyLast ? GroupEmergencyLast : GroupRegular;
}

TRlyZeitSort PlacingEntry(std::int32_t idNr, bool outOfCompetition, const TeamResult &result,
                          bool emergencyLast)
{
    const int group = PlacingGroup(outOfCompetition, result, emergencyLast);
    return {idNr, group == GroupNoPlace ? NoPlaceTime : result.time, group};
}

int TRlyPlaceCounter::Next(std::int32_t time, std::int32_t group)
{
    if (Unranked(time, group) && m_place > 0) {
        m_place = NoPlace;
        m_shown = NoPlace;
    }
    if (time != m_lastTime || group != m_lastGroup)
        m_shown = m_place;
    m_lastTime = time;
    m_lastGroup = group;
    const int shown = m_shown;
    if (m_place > 0)
        ++m_place;
    return shown;
}

std::vector<TeamPlace> PlacesOf(const TRlyZeitSortList &list)
{
    std::vector<TeamPlace> places;
    places.reserve(std::size_t(list.Count()));
    TRlyPlaceCounter counter;
    for (int i = 0; i < list.Count(); ++i) {
        const TRlyZeitSort &e = *list.Items(i);
        places.push_back({e.IdNr, counter.Next(e.Time, e.Group)});
    }
    return places;
}

std::vector<TeamPlace> PlaceCategory(const std::vector<PlacingTeam> &teams, const CategoryStart &cat,
                                     bool emergencyLast)
{
    TRlyZeitSortList list;
    for (const PlacingTeam &t : teams) {
        const TeamResult r = ComputeTeamResult(cat.legs, t.times, cat);
        const TRlyZeitSort e = PlacingEntry(t.IdNr, t.outOfCompetition, r, emergencyLast);
        list.Add(e.IdNr, e.Time, e.Group);
    }
    return PlacesOf(list);
}

} // namespace rdesk
