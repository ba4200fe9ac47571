#pragma once
// The split-time rows of one runner in the results window's report grid (the
// work of the window's `AddZwZeitStempel`): a keep-together mark and up to
// five blocks of three line-1 rows (controls, running times, split times),
// the first block with the runner's place, start number, name and leg result
// on the left, the team on the running-times row and the course on the
// split-times row; and the places of the extended category list in a
// runner row. Widget-free: the window calls them with its grid and tables.

#include "finish/results/ErgListRows.h"

namespace rdesk {

class TReportGrid;

// Report field ids of the split-time rows.
enum TErgSplitField : int {
    esfName = 1,          // runner name; team text or course data
    esfKatLang = 3,
    esfStartNr = 5,
    esfKatKurz = 15,
    esfLegResult = 16,
    esfChangeover = 21,
    esfPlace = 26,
    esfBahnBez = 27,
    esfLNr = 30,
    esfCourse = 68,
    esfVar = 31,
    esfVarPlace = 88,
    esfLegPlace = 89,
};

struct TErgSplitRowSettings
{
    int mode = 0;            // the report mode
    int timeFormat = 0;      // "Zeitformat"
    int nameLayout = 0;      // "Namen"
    int splitColumns = 0;    // visible columns of line 1 with field id 23
    TErgCardSetup card;
};

// Appends the split-time rows of the item's runner, whose card `card` (the
// window's card record) is loaded and evaluated for it. `best` holds the best
// times of the runner's combination or is null. False, and nothing appended,
// when the team, the runner or his card cannot be found. `cache` (one per
// list) keeps the categories and courses read for earlier runners.
bool AddZwZeitRows(TReportGrid &grid, const TErgRowListTables &tables, const TErgSplitRowSettings &settings,
                   TDBSITeilnSatz &card, const TLNrKombi &item, int place, const TSITeilnSatz *best,
                   TZwZeitCache *cache = nullptr);

// The cells of the extended category list in a runner row of layout line 3
// for leg `leg`: leg place, variant, variant place, changeover time and
// changeover place (places of 0 or below empty, no time for a key without
// result).
void SetExtRunnerCells(const TReportGrid &grid, QString &row, const TErgExtRow &ext, int leg, int timeFormat);

// The course heading (header row) of the course on which the course table
// stands. Provisional lists (modes 11, 13, 15): name with listed / total
// teams, the time stamp (after "Vorlaeufiges Ergebnis" unless `largeFont`)
// and the standing; single runners by combination (62, 72): name and the
// combination's length and climb after its letters; other lists: name with
// the listed count.
QString BahnHeaderRow(const TReportGrid &grid, const TErgRowListTables &tables, int mode, bool largeFont,
                      const QString &printTime, int listed, int total, const QString &kombi, int leg);

} // namespace rdesk
