#pragma once
// The rows of the start lists: team rows, runner rows and section titles of
// the five kinds of list (single teams, by category, by club, by start time,
// by course), built into a report row store by report field id, and the
// IOF XML start list of a category or course list.
//
// The builder works on cursors its window owns: the teams (`teiln`, which
// never yields a team of the reserve category), their runners (`teilnSt`,
// index "StLNr"), categories, clubs and courses. `Listed` receives the IdNr
// of every listed team in the order of the rows; labels and interface files
// walk it.

#include "data/NavWKDatenArchiv.h"
#include "data/Sortlist.h"
#include "data/WKZeit.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace rdesk {

class TReportGrid;
class TRlyWKDaten;

namespace db {
class Field;
class Table;
} // namespace db

// Report field ids of the start-list subsystem.
enum TStlField : int {
    sfName = 1, sfClubText = 2, sfKatLang = 3, sfStartZeit = 4, sfStartNr = 5, sfClubNr = 6, sfKatNr = 9,
    sfKatKurz = 15, sfSIKartenNr = 25, sfBahnBez = 27, sfLNr = 30, sfKatTx = 35, sfNum1 = 40, sfText1 = 43,
    sfNat = 46, sfJgg = 48, sfAnz = 60, sfVakant = 75, sfTeamName = 82, sfNotStartZeit = 87,
    sfRestartL = 90, sfRestartZM = 91,
};

// The reserve category (`ReserveKatNr`, data/NavWKDatenArchiv.h) holds the
// reserve teams, which no start list shows.

// Kinds of start list (report mode of the start-list window).
enum TStlMode : int { smStaffeln = 1, smKategorien = 2, smVereine = 3, smStartzeiten = 4, smBahnen = 5 };

// How times and names are written.
struct TStlFormat
{
    int timeFormat = SSMMSS;
    bool absolute = false;   // clock times: zero time plus the time
    WKZeit zeroTime = 0;
    int nameLayout = 0;
};
// A start time as the lists write it; empty for no time.
QString StlTimeText(WKZeit t, const TStlFormat &format);
// The field's integer; `none` when it is empty.
int StlIntOr(const db::Field &f, int none);
// Forces a clock format for absolute times (0 to 1, 2 to 3, 4 to 5).
int StlClockFormat(int format);

// Count of teams per category.
struct TKatAnz
{
    std::int32_t KatNr = 0;
    std::int32_t Anz = 0;
};
class TKatAnzList : public TPmSortedList<TKatAnz>
{
public:
    using TPmSortedList<TKatAnz>::Add;
    int Compare(const TKatAnz &a, const TKatAnz &b) const override;
    virtual int Add(std::int32_t katNr, std::int32_t anz);
    // The count of the category; 0 when it is not in the list.
    int CountOf(std::int32_t katNr) const;
};

// One team to list: ordered by start time, then start number; equal entries
// keep the order in which they were added.
struct TSTart
{
    std::int32_t IdNr = 0;
    std::int32_t StartNr = 0;
    std::int32_t StartZ1 = 0;
};
class TStartList : public TPmSortedList<TSTart>
{
public:
    using TPmSortedList<TSTart>::Add;
    int Compare(const TSTart &a, const TSTart &b) const override;
    virtual int Add(std::int32_t idNr, std::int32_t startNr, std::int32_t startZ1);
};

class TStlListRows
{
public:
    TStlListRows(TReportGrid &grid, db::Table &teiln, db::Table &teilnSt, db::Table &kat, db::Table &club,
                 db::Table &bahnen);

    TStlFormat Format;
    bool WithRunners = false;   // "Laeufer mit ausgeben"
    int Mode = smKategorien;
    std::vector<int> Listed;     // IdNr of the listed teams, in row order
    std::vector<int> ListedRows; // the report row of each listed team
    TKatAnzList KatCounts;       // teams per category (mode 3, field 60)

    // Counts the teams of every category (reserve teams left out).
    void CountKatTeams();

    // The reports of the five modes; the selections come in the order the
    // range dialog hands them out.
    void ReportStaffeln(const std::vector<int> &teamIds);
    void ReportKategorien(const std::vector<int> &katNrs);
    void ReportVereine(const std::vector<int> &clubNrs, const QString &teamIndex);
    void ReportStartzeiten(const std::vector<WKZeit> &startTimes);
    void ReportBahnen(const std::vector<int> &bahnNrs);

    // Team row (line 1) of the team with `idNr`, of the current team when 0
    // or less; only "???" in field 82 when it is not found.
    QString TeamRow(int idNr);
    // Runner row (line 2) of the current runner.
    QString RunnerRow();

private:
    void teamBlock();
    // Takes the last team's range off the runners (after a list).
    void endTeams();
    void section(const QString &title, int keepTogether, const QString &katText, const TStartList &teams);
    void addTeams(TStartList &list, int startZ1);
    void setFilter(const QString &filter);
    bool isKatBahn();

    TReportGrid &m_grid;
    db::Table &m_teiln;
    db::Table &m_teilnSt;
    db::Table &m_kat;
    db::Table &m_club;
    db::Table &m_bahnen;
};

// The IOF XML start list of the listed teams, one ClassStart per run of
// teams of one category (mode 2) or of one course (mode 5). The settings'
// interface format and list name are set for the team writer. Returns false
// after showing "Datei konnte nicht geoeffnet werden:" when the file cannot
// be written.
bool WriteStartListXml(const QString &path, int mode, const std::vector<int> &listed, TRlyWKDaten &daten,
                       int timeFormat, db::Table &teiln, db::Table &teilnSt, db::Table &club, db::Table &kat,
                       db::Table &bahnen, db::Table &bahnTeil);

} // namespace rdesk
