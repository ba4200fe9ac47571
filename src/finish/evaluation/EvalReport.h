#pragma once
// The report cells of the card evaluation's lists: one row of runner data
// (layout line 1) and rows of punch codes and punch times (layout line 2,
// every column with the punch field id). They only fill rows of the report
// grid; the callers add the rows and change no table.

#include "data/WKZeit.h"

#include <QString>

namespace rdesk {

namespace db {
class DataSet;
class Table;
} // namespace db

class TReportGrid;
class TSITeilnSatz;

// Field id of the punch columns of line 2.
constexpr int EvalPunchFieldId = 23;
// The cell style code of italics (first character of a cell).
constexpr QChar ItalicCellCode = QChar(2);

// What the runner row reads: the team (positioned), the runner cursor, the
// category and club tables, the report mode and the window's display
// settings.
struct TEvalReportSource
{
    db::DataSet &Team;
    db::Table &Runners;
    db::DataSet &Kat;
    db::DataSet &Club;
    int ReportMode = 1;
    int TimeFormat = 0;
    bool Absolute = false;
    WKZeit ZeroTime = 0;
    int NameLayout = 0;

    // The window's text of a time: clock time with absolute times, else the
    // running time; no time gives "".
    QString ZeitText(WKZeit t) const;
};

// Starts `row` of line 1 and fills the cells of the runner of leg `leg` of
// the team; "???" in field 1 when there is no such runner. `card` is the
// report card record of the runner (read for report modes 1, 2 and 5).
void AddTeilnFields(const TReportGrid &grid, TEvalReportSource &source, const TSITeilnSatz &card, int leg,
                    QString &row);

// Rows of line 2 over the read punches, from punch number `first` (1-based):
// codes "p(code)" (advances `first`), times (does not).
void AddPunchCodeRow(const TReportGrid &grid, const TSITeilnSatz &card, int &first, QString &row);
void AddPunchTimeRow(const TReportGrid &grid, const TSITeilnSatz &card, int first, QString &row);
// The same over the card's second list (index from 0), in italics with "*".
void AddMissingCodeRow(const TReportGrid &grid, const TSITeilnSatz &card, int &first, QString &row);
void AddMissingTimeRow(const TReportGrid &grid, const TSITeilnSatz &card, int first, QString &row);

} // namespace rdesk
