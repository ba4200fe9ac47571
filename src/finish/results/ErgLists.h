#pragma once
// The result lists that list whole relay teams: by category (provisional and
// official), single teams, by club, by club with the leading teams of each
// category, the press list, the press list by nation and the winners list.
// Each builder walks the results window's tables, ranks and numbers the
// teams where the list is a ranking and writes its rows through the row
// builders and report grid of `IErgTeamListOutput`, so that the lists run and
// are tested without a window.

#include "finish/results/ErgAutoList.h"

#include <QStringList>

#include <vector>

namespace rdesk {

class TRlyWKDaten;

namespace db {
class DataSet;
class Table;
} // namespace db

// Report modes of the results window.
enum TErgMode : int {
    ermKategorien = 1,
    ermStatistik = 2,
    ermStaffeln = 3,
    ermZwZeitenStaffeln = 4,
    ermAutomatisch = 5,
    ermSieger = 8,
    ermBahnen = 11,
    ermKategorienGross = 12,
    ermBahnenGross = 13,
    ermKategorienSehrGross = 14,
    ermBahnenSehrGross = 15,
    ermKategorienOffiziell = 31,
    ermVereine = 32,
    ermBahnenOffiziell = 33,
    ermVereineErw = 34,
    ermPresse = 35,
    ermKategorienErw = 36,
    ermPresseNationen = 37,
    ermZwZeitenKat = 41,
    ermZwZeitenVerein = 42,
    ermZwZeitenBahn = 43,
    ermAutomatischGross = 51,
    ermAutomatischSehrGross = 52,
    ermEinzelKat = 61,
    ermEinzelKombi = 62,
    ermEinzelKatZwZeiten = 71,
    ermEinzelKombiZwZeiten = 72,
};

// A runner of a team (a row of TeilnSt) as the runner rows print him; a
// number the row leaves empty is -1.
struct TErgRunner
{
    std::int32_t IdNr = 0;
    int LNr = -1;
    QString Name;
    QString Vorname;
    int Jgg = -1;
    int SIKartenNr = -1;
};
// The runner on which the runner table stands, as his row prints him.
TErgRunner ErgRunnerAt(db::DataSet &teilnSt);

// The team lists need, besides what the automatic list needs, the club and
// short category headings, the runner rows and page breaks.
class IErgTeamListOutput : public IErgListOutput
{
public:
    // Line-4 row: the current category's names with `count` teams.
    virtual QString KatHeaderKurz(int count) = 0;
    // Header row of the current club.
    virtual QString ClubHeader() = 0;
    // Line-3 rows of `runners`, runners of the team the team table stands on.
    virtual QStringList LaeuferZeilen(const std::vector<TErgRunner> &runners) = 0;
    virtual void AddPageBreak() = 0;
};

// The window's tables as the list builders use them: the teams (with the
// record filter that hides the vacant club and the reserve category), the
// runners, the categories and the clubs.
struct TErgListTables
{
    TRlyWKDaten &daten;
    db::Table &teiln;
    db::Table &teilnSt;
    db::Table &kat;
    db::Table &club;
};

struct TErgListOptions
{
    int mode = ermKategorien;
    QString printTime;                 // "hh:mm" of the list's start
    int selectedLeg = 0;               // the standing after runner n; 0 the overall result
    TErgSelectOptions select;          // "keine N Ang", "Notstart hinten klassieren"
    TErgWalkOptions walk;              // ResultType / ResultNum
    bool withRunners = false;          // "Laeufer mit ausgeben"
    bool largeFont = false;            // "Grossformat"
    bool veryLargeFont = false;        // "sehr gross (2 Zeilen)"
    int clubExtFirst = 0;              // "Die ersten" of the club and press lists
    int natFirst = 0;                  // "Die ersten" of the nation list
    QString subIndex;                  // "Laeufer sortiert nach" of the club list
};

// Results by category: provisional (modes 1, 12, 14: the standing after the
// selected leg, a team listed once its runner of that leg is in) and official
// (mode 31: all legs, with runner rows).
void ReportKategorien(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &katNrs,
                      IErgTeamListOutput &out);
// The marked teams with their stored places (mode 3).
void ReportStaffeln(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &teamIds,
                    IErgTeamListOutput &out);
// The teams of each marked club in the chosen order (mode 32).
void ReportVereine(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &clubNrs,
                   IErgTeamListOutput &out);
// Each marked club on a page of its own, category by category, with the
// leading teams of the category (mode 34).
void ReportVereineErw(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &clubNrs,
                      IErgTeamListOutput &out);
// Category by category the teams of the marked clubs and the leading teams
// (mode 35); a team is listed once.
void ReportPresse(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &clubNrs,
                  IErgTeamListOutput &out);
// As the press list, for the clubs of the marked nations (mode 37).
void ReportPresseNationen(const TErgListTables &t, const TErgListOptions &o, const QStringList &nations,
                          IErgTeamListOutput &out);
// The winners of each marked category, every team tied for the win (mode 8):
// the teams on place 1 of the ranking the official list numbers (so with
// "Notstart hinten klassieren" a mass-start team wins only when no regular
// team has a result); the first winner's row shows how many teams that
// ranking places.
void ReportSieger(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &katNrs,
                  IErgTeamListOutput &out);

} // namespace rdesk
