#pragma once
// Relay results as plain values: when a leg starts, a leg's time and status,
// a team's status and time after a number of legs (with the emergency start
// and the restart of a category), and the places of one category's teams.
//
// The event database object reads a team row and its category row into the
// values below, calls these functions and writes the places back; nothing
// here touches a table. No function raises: whatever cannot be computed is
// NoTime.

#include "data/Sortlist.h"
#include "data/WKZeit.h"

#include <array>
#include <cstdint>
#include <vector>

namespace rdesk {

constexpr int MaxLegs = 10;

// Placing time and groups of the placing list.
constexpr WKZeit NoPlaceTime = 36000010;   // teams that get no place
constexpr int GroupRegular = 0;            // ranked teams
constexpr int GroupEmergencyLast = 1;      // emergency-start teams placed at the back
constexpr int GroupNoPlace = 9999;         // out of competition or a run status
constexpr int NoPlace = -1;

// The start settings of a category.
struct CategoryStart
{
    int legs = -1;                // AnzL
    WKZeit startZ1 = NoTime;      // mass start of leg 1
    WKZeit notStartZ1 = NoTime;   // emergency start of the runners still waiting
    int restartStr = -1;          // leg of the restart; 0 or less: none
};

// The leg times of a team; index 0 is leg 1.
struct TeamTimes
{
    TeamTimes()
    {
        start.fill(NoTime);
        finish.fill(NoTime);
        status.fill(0);
    }
    std::array<WKZeit, MaxLegs> start;   // Start<n>: changeover, NotStartTime or NoTime
    std::array<WKZeit, MaxLegs> finish;  // Ziel<n>
    std::array<int, MaxLegs> status;     // NcKen<n>
};

struct TeamResult
{
    WKZeit time = NoTime;
    int status = 0;
    bool emergencyStart = false;   // a runner went off in the emergency start
};

// Start of leg `leg` (1-based): the category's mass start for leg 1; for a
// later leg the team's changeover time, moved back to the emergency start when
// it is later than that (NotStartTime becomes the emergency start). NoTime
// for a leg beyond the category's legs or without a start.
WKZeit LegStartTime(int leg, const TeamTimes &team, const CategoryStart &cat);

// Time of leg `leg`: finish minus start. `status` becomes the leg's run
// status; a non-zero status does not suppress the time.
WKZeit LegResult(int leg, const TeamTimes &team, const CategoryStart &cat, int &status);

// The team after `legs` legs (cut to the category's legs): the first non-OK
// leg status (a non-start after leg 1 counts as giving up) and no time; no
// time while a counted leg has no finish. With a restart or an emergency
// start the time is the sum of the leg times, otherwise the last finish
// counted from the mass start. A team that has not finished has exactly
// NoTime.
TeamResult ComputeTeamResult(int legs, const TeamTimes &team, const CategoryStart &cat);

// ---- Placing ----------------------------------------------------------------
// One entry of the placing list: team id, placing time, group.
struct TRlyZeitSort
{
    std::int32_t IdNr = 0;
    std::int32_t Time = 0;
    std::int32_t Group = 0;
};

// Entries by group, then placing time, both ascending; equal keys keep the
// order in which they were added.
class TRlyZeitSortList : public TPmSortedList<TRlyZeitSort>
{
public:
    using TPmSortedList<TRlyZeitSort>::Add;
    int Compare(const TRlyZeitSort &a, const TRlyZeitSort &b) const override;
    // Creates the entry and inserts it in order; returns its index.
    virtual int Add(std::int32_t idNr, std::int32_t time, std::int32_t group);
};

// The placing group of a team's result (over all legs or a standing after
// leg n): GroupNoPlace when it runs out of competition, has a run status or
// has no time (MaxTime or more), so that it stands behind every group and
// takes nobody's place; GroupEmergencyLast for an emergency-start team when
// `emergencyLast`, so that its place follows those of the regular teams;
// GroupRegular otherwise. The stored places and every list group by it.
int PlacingGroup(bool outOfCompetition, const TeamResult &result, bool emergencyLast);

// The placing entry of a team: its group (PlacingGroup) and its time, or
// NoPlaceTime in GroupNoPlace.
TRlyZeitSort PlacingEntry(std::int32_t idNr, bool outOfCompetition, const TeamResult &result,
                          bool emergencyLast);

struct TeamPlace
{
    std::int32_t IdNr = 0;
    int place = NoPlace;
};

// The numbering of a ranking, entry by entry in ranking order: the one rule
// by which the stored places and every result list number their teams.
// Equal times within one group share a place and the next entry takes its
// position (1, 2, 2, 4). An entry of another group never shares the place
// of the entry before it: an emergency-start team classified behind the
// regular teams takes the next place even when its time equals that of the
// last regular team. From the first unranked entry (time MaxTime or more, or
// group GroupNoPlace) on, every entry gets NoPlace.
class TRlyPlaceCounter
{
public:
    static bool Unranked(std::int32_t time, std::int32_t group) { return time >= MaxTime || group >= GroupNoPlace; }
    // The place of the next entry; NoPlace for none.
    int Next(std::int32_t time, std::int32_t group);
    // True while the entries still get places.
    bool Ranking() const { return m_place > 0; }

private:
    int m_place = 1;
    int m_shown = 1;
    std::int32_t m_lastTime = 0;
    std::int32_t m_lastGroup = GroupRegular;
};

// The places of the list's entries, in list order (TRlyPlaceCounter).
std::vector<TeamPlace> PlacesOf(const TRlyZeitSortList &list);

// One team of a category as the placing needs it.
struct PlacingTeam
{
    std::int32_t IdNr = 0;
    bool outOfCompetition = false;   // AKKen
    TeamTimes times;
};

// The places of one category's teams (given in the order of the team table):
// ComputeTeamResult over all legs, PlacingEntry, PlacesOf.
std::vector<TeamPlace> PlaceCategory(const std::vector<PlacingTeam> &teams, const CategoryStart &cat,
                                     bool emergencyLast);

} // namespace rdesk
