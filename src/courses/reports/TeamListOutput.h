#pragma once
// What the distribution window's team list gives besides its rows: one label
// per listed team (the team, its category with start time, total time and
// the courses of its legs, each runner with his leg time) and one interface
// line per listed team (start number, club, category, team name and the
// variant string of each runner in leg order).

#include "courses/reports/BahnReports.h"

#include "data/WKInterface.h"
#include "data/WKZeit.h"

#include <QString>

namespace rdesk {

class ILabelJob;
class TRlyWKDaten;

// Label field ids the team list fills besides the record fills of the event
// data.
enum TTeamListLabelField : int {
    tlStartZeit = 4,     // the category's start time
    tlEventName = 12,
    tlLegResult = 16,    // the k-th: time or status of leg k
    tlPl = 26,
    tlTeamResult = 28,   // total time or status
};

// The settings a team label is formatted with.
struct TTeamLabelSettings
{
    QString EventName;
    int NameLayout = 0;
    int ResultFormat = 0;     // RptZFormat
    int StartFormat = 0;      // StZFormat
    bool StartAbsolute = true; // StZAbs: start times as clock times
    WKZeit ZeroTime = 0;
};

// Fills the current label of `job` with team `teamId` (t.teiln, t.teilnSt with
// index StLNr, t.kat, t.club, t.bahnen). A team that is gone leaves the label
// empty; a team whose category is gone gets no category, course or total
// fields. The runner cursor's filter is left set to the team.
void FillTeamListLabel(ILabelJob &job, TRlyWKDaten &daten, const TBahnReportTables &t, int teamId,
                       const TTeamLabelSettings &settings);

// The header line of the team list's interface file: the six team titles
// and "Var.1".."Var.10", joined by the separator in every kind.
QString TeamListInterfaceHeader(const TInterfaceOptions &options);
// The line of team `teamId`, "???" when the team is gone. The runner
// cursor's filter is left set to the team.
QString TeamListInterfaceLine(const TInterfaceOptions &options, const TBahnReportTables &t, int teamId);

} // namespace rdesk
