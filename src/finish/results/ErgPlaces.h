#pragma once
// What every result list shares, as plain values: the result sort key of a
// time and a run status, the provisional selection of a team for a standing
// after leg n, the place walk that numbers a list while it is written, the
// counters of the statistics list, the printed marks that tell the automatic
// list which categories changed, and the whole-relay course test.
//
// Nothing here touches a table or a window; the loaders in ErgTables.h read
// the rows, call these functions and store what they return.

#include "data/RlyResults.h"
#include "data/WKZeit.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace rdesk {

// ---- Sort key ------------------------------------------------------------------
// Keys of the run statuses: all above every valid time, in the result order
// (mispunch, disqualified, gave up, over time, did not start, user codes).
// NoTime itself means "no result" and is never listed.
//
// Status 0 or less: the time itself (NoTime when there is none); status n > 0:
// NoTime + StatusRank(n).
std::int32_t SortKey(WKZeit time, int status);

// ---- Provisional selection ----------------------------------------------------
// The legs counted in a standing: the smaller of the category's legs and the
// selected leg, where a selected leg of 0 (the overall result) counts as 10.
int ProvisionalLegs(int categoryLegs, int selectedLeg);

struct TErgSelectOptions
{
    bool noNotStarted = false;   // "keine N Ang" enabled and checked: teams that did not start are left out
    bool notStartLast = false;   // "Notstart hinten klassieren": mass-start teams follow the others
    // Leg n itself must have a time or a status (off in the official list by
    // course, which ranks the teams by their result alone).
    bool requireLegResult = true;
};

// A team as the provisional selection sees it: its result after n legs and
// the time and status of leg n itself.
struct TErgTeamStanding
{
    std::int32_t IdNr = 0;
    bool outOfCompetition = false;   // AKKen
    TeamResult total;                // ComputeTeamResult over n legs
    WKZeit legTime = NoTime;         // LegResult of leg n
    int legStatus = 0;
};

// The entry of the team order list for a standing, or nothing when the team
// is not listed: no result yet, a non-start left out by the option, or a
// status from an earlier leg while leg n's runner has neither arrived nor a
// status of his own. Group: PlacingGroup of the team result (GroupNoPlace
// for a team out of competition, with a team status or without a time,
// GroupEmergencyLast for a mass-start team when they go last, else
// GroupRegular); the key is SortKey of the team result.
std::optional<TRlyZeitSort> ProvisionalEntry(const TErgTeamStanding &team, const TErgSelectOptions &options);

// The teams of one category selected for a standing, in the order of the
// team order list, and how many of them have a team status.
struct TErgSelection
{
    TRlyZeitSortList list;
    int statusCount = 0;
    int Listed() const { return list.Count(); }
    int OkCount() const { return list.Count() - statusCount; }
};

// Adds the team to the selection when ProvisionalEntry lists it.
void SelectTeam(TErgSelection &selection, const TErgTeamStanding &team, const TErgSelectOptions &options);

// The standing of a team after `legs` legs, from its times (ComputeTeamResult
// and LegResult of RlyResults.h).
TErgTeamStanding StandingOf(const PlacingTeam &team, const CategoryStart &category, int legs);

// ---- List place walk -------------------------------------------------------------
// How many teams a list prints (settings ResultType and ResultNum).
enum class TErgResultType : int { All = 0, RankedOnly = 1, FirstOnly = 2 };

struct TErgWalkOptions
{
    TErgResultType resultType = TErgResultType::All;
    int resultNum = 0;   // the places printed with FirstOnly
    bool blankBeforeUnranked = true;   // the runner lists print their unranked entries without a gap
};

// One listed entry as the walk writes it.
struct TErgListPlace
{
    int index = 0;                 // position in the team order list
    std::int32_t IdNr = 0;
    std::int32_t key = 0;
    int group = 0;
    int place = NoPlace;           // shown place, NoPlace for none
    WKZeit behind = 0;             // DiffWKZeit(key, key of the first entry)
    bool blankBefore = false;      // a blank row separates it from the entries before
};

// Numbers the entries of a team order list in list order with the ranking's
// counter (TRlyPlaceCounter, the rule of the stored places): equal keys of
// one group share a place and the next key takes its position (1, 2, 2, 4);
// mass-start entries (group 1) follow after a blank row and continue the
// numbering, never sharing the place of a regular team; from the first
// unranked entry (key MaxTime or more, or group 9999) on, no entry gets a
// place. With RankedOnly or FirstOnly the list ends at the first unranked
// entry, with FirstOnly also at the first place beyond resultNum (a tie on the
// last place prints every tied team).
std::vector<TErgListPlace> WalkPlaces(const TRlyZeitSortList &list, const TErgWalkOptions &options);
// The same over entries in list order (the runner lists keep their own
// lists; their entries have group 0).
std::vector<TErgListPlace> WalkPlaces(const std::vector<TRlyZeitSort> &entries, const TErgWalkOptions &options);

// ---- Statistics ------------------------------------------------------------------
struct TErgStatistik
{
    int entered = 0;
    int notEntered = 0;     // no status and a leg without a finish
    int didNotStart = 0;
    int gaveUp = 0;
    int mispunched = 0;
    int disqualified = 0;
};

// Counts one team by its result over all legs. Over time and the user codes
// count only as entered.
void CountTeam(TErgStatistik &counts, const TeamResult &result);

struct TErgStatistikRow
{
    QString label;   // the German text, translated when written
    int count = 0;
};

// The eight rows of the statistics list in their order ("Gemeldet" ..
// "Disqualifiziert").
std::vector<TErgStatistikRow> StatistikRows(const TErgStatistik &counts);

// ---- Printed marks of the automatic list ------------------------------------------
// The counts of a category's standing after leg n when it was last printed
// automatically (Kat.ErgDr<n> / Kat.ErgDrOW<n>; -1: never printed).
struct TErgDrMarks
{
    int ok = -1;           // listed teams without a team status
    int withStatus = -1;   // listed teams with a team status
    bool operator==(const TErgDrMarks &) const = default;
};

// The marks of a selection.
TErgDrMarks MarksOf(const TErgSelection &selection);

// True when the category is printed again: it lists a team and its counts
// differ from the marks stored at its last print. A changed time of a team
// listed already, or one status turned into another, prints nothing.
bool CategoryChanged(const TErgDrMarks &stored, const TErgDrMarks &now);

// ---- Whole-relay course -------------------------------------------------------------
// True when the category's leg-1 course is the course and the course has as
// many variants as the category has legs.
bool IsKatBahn(int katBahnNr1, int katLegs, int bahnNr, int bahnVariants);

} // namespace rdesk
