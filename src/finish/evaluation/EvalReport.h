#pragma once
// The report cells of the card evaluation's lists: one row of runner data
// (layout line 1) and rows of punch codes and punch times (layout line 2,
// every column with the punch field id). They only fill rows of the report
// grid; the callers add the rows and change no table. Beside them what the
// window's reports and labels are run with (titles, settings, the runners
// of the quick-result labels) and the cells of its team grid.

#include "finish/evaluation/CardSave.h"
#include "finish/readout/CardProtocol.h"
#include "finish/reports/CardBatchChecks.h"

#include "data/WKZeit.h"

#include <QColor>
#include <QList>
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

// The report modes of the quick-result labels: the runner on display, the
// runners marked in the range dialog.
constexpr int LabelCurrentRunner = 11;
constexpr int LabelMarkedRunners = 12;

// The title of report mode `mode` (untranslated; "" for the label modes).
QString ReportModeTitle(int mode, bool editedOnly);
// True for the modes that ask for the runners first (the range dialog):
// the chips, the mispunches and the marked runners' labels.
bool ReportAsksRange(int mode);
// The settings of a batch run and of the quick-result labels.
TBatchSettings BatchSettingsOf(const TEvalSettings &settings, int nameLayout, bool editedOnly);
TProtocolSettings LabelSettingsOf(const TEvalSettings &settings, int nameLayout);
// The source of the runner rows over the report cursors.
TEvalReportSource ReportSourceOf(db::DataSet &team, db::Table &runners, db::DataSet &kat, db::DataSet &club,
                                 const TEvalSettings &settings, int nameLayout, int reportMode);

// A runner whose quick-result section is printed.
struct TLabelRunner
{
    int RunnerId = -1;
    int TeamId = -1;
    int Leg = -1;
    bool operator==(const TLabelRunner &) const = default;
};
// The runners of `marked` (IdNr, in this order) that have a stored card.
QList<TLabelRunner> LabelRunners(const QList<int> &marked, db::Table &runners, db::DataSet &cards);

// The team grid's result cell: "Unvollstaendig" (translated) for status 0
// without a total, else the status or the total in `timeFormat`.
QString TeamResultText(int status, WKZeit total, int timeFormat);
// Its background: fuchsia for an incomplete team (status 0, no total), red
// for status 2 and above, green for status 0 or 1 with the mass-start flag
// or status 1; invalid: the grid's normal colour.
QColor TeamResultColor(int status, WKZeit total, bool massStart);
// The colour of leg `leg` (index leg mod 12) for the runner's leg, chip and
// name.
QColor LegColor(int leg);

} // namespace rdesk
