#pragma once
// A relay result list as the results window builds it, for the report tests
// and benchmarks: per category a title row (bold category code and name) and
// a blank row, then per team a keep-together row, a row of layout line 1
// (place, team, club, time) and one row of line 2 per leg (leg, runner,
// status, leg time).

#include "report/RptGrids.h"

namespace rdesk::test {

enum SampleField : int {
    sfKat = 1,
    sfKatName = 2,
    sfPlatz = 3,
    sfTeam = 4,
    sfClub = 5,
    sfZeit = 6,
    sfLeg = 7,
    sfRunner = 8,
    sfLegZeit = 9,
    sfStatus = 10,
};

// Header and lines 1 and 2 of the result list; lines 1 and 2 are used.
void SampleLayout(TReportGrid &grid);
// Rows of `categories` categories with `teams` teams of `legs` legs each;
// team names may carry `teamSuffix` (e.g. markup that must stay text).
void SampleRows(TReportGrid &grid, int categories, int teams, int legs,
                const QString &teamSuffix = {});

} // namespace rdesk::test
