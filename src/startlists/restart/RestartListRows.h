#pragma once
// The rows of the restart lists: for every team of a category with a
// restart, the runner of the restart leg with the restart start time, for
// chosen teams, by category (all starts, pursuit only or mass start only),
// by club or by a range of start times.

#include "startlists/lists/StlListRows.h"

namespace rdesk {

// Which restart starts a category list shows.
enum TRestartChoice : int { rcAll = 0, rcPursuit = 1, rcMassStart = 2 };

class TRestartListRows
{
public:
    TRestartListRows(TReportGrid &grid, db::Table &teiln, db::Table &teilnSt, db::Table &kat, db::Table &club);

    TStlFormat Format;
    int Mode = smKategorien;   // 1 teams, 2 categories, 3 clubs, 4 start times
    std::vector<int> Listed;   // IdNr of the listed teams, in row order
    std::vector<int> ListedRows; // the report row of each listed team

    void ReportStaffeln(const std::vector<int> &teamIds);
    void ReportKategorien(const std::vector<int> &katNrs, int choice);
    void ReportVereine(const std::vector<int> &clubNrs, const QString &teamIndex);
    // Restart starts from `from` to `to`, both included (no time in `from`
    // counts as 0).
    void ReportStartzeiten(WKZeit from, WKZeit to);

    // The row of team `idNr` (the current team when 0 or less) and its
    // runner of leg `leg`; only "???" in field 82 when either is missing.
    QString RestartRow(int idNr, int leg);

private:
    int restartLeg();   // RestartStr of the current team's category; 0 without
    void addRow(int leg);

    TReportGrid &m_grid;
    db::Table &m_teiln;
    db::Table &m_teilnSt;
    db::Table &m_kat;
    db::Table &m_club;
    TStlListRows m_rows;   // the team cells of the start lists
};

} // namespace rdesk
