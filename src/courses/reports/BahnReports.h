#pragma once
// The report rows of the courses and the forking distribution: the course
// list with the codes of every part variant, the control descriptions of
// chosen combinations (symbol sheets or text), the team list with each
// runner's controls, the runners per combination and leg, the check of
// each team's distribution, and each leg runner's own description.
//
// Every row-filling loop places at least one entry per row, whatever the
// layout offers; keep-together counts are clamped to the 255 rows the
// report grid keeps together.

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace rdesk {

namespace db {
class DataSet;
}
class TReportGrid;
class TIOFAusgabeliste;

// Field ids of the course and distribution layouts.
enum TBahnReportField : int {
    bfFixedText = 0,
    bfName = 1,
    bfKatLang = 3,
    bfStartCode = 4,
    bfStartNr = 5,
    bfBahnNr = 10,
    bfTotal = 18,
    bfBez = 27,
    bfLNr = 30,
    bfVar = 31,
    bfCount = 60,
    bfPart = 61,
    bfKmHm = 68,
    bfPBes = 71,
    bfCode = 72,
    bfTeam = 82,
    bfZielStr = 84,
    bfAnzVar = 85,
    bfAnzTb = 86,
};

// ---- Row rules --------------------------------------------------------------------

// The keep-together count of the report grid (at most 255 rows).
std::uint8_t KeepTogetherCount(int rows);
// The rows of the codes of one part variant over `columns` code columns: a
// row ends one column early when exactly two codes would be left for the
// next row, so the last two stay together; every row holds at least one
// code. Without code columns there is one row without codes.
QList<QStringList> SplitPartCodes(const QStringList &codes, int columns);
// One runner row of the team list: the first column its entries start in.
struct TRunnerRow
{
    int FirstColumn = 1;
    QStringList Entries;
};
// The runner rows of a control list over `columns` code columns: the first
// row from column 1, further rows from column 2 (1 when the layout has a
// single column); the last two entries stay together as above; every row
// holds at least one entry. An empty list gives no row.
QList<TRunnerRow> SplitRunnerEntries(const QStringList &entries, int columns);

// The code text of the course list: 10..29 as "<code>", others as number.
QString CourseCodeText(int code);
// "4.5 km" (translated unit), with "  120 Hm" when the climb is above 0.
QString LengthClimbText(double km, int hm);
// The codes of a part row (CodeNr1..64 up to the first empty, zero or
// negative one).
QList<int> PartRowCodes(db::DataSet &bahnTeil);
// The codes of course `bahnNr` run with `var` (one letter per part), from
// the part rows that exist; with `postenOnly` only the codes of controls
// (31 and above). Sums the length and climb (climbs above 0) when asked.
QList<int> CombinationCodes(db::DataSet &bahnTeil, int bahnNr, const QString &var, bool postenOnly,
                            double *km = nullptr, int *hm = nullptr, bool *complete = nullptr);

// ---- Tables of the reports ---------------------------------------------------------

// Cursors on the event tables a report reads. TeilnSt must use the index
// StLNr (team, leg).
struct TBahnReportTables
{
    db::DataSet *bahnen = nullptr;
    db::DataSet *bahnTeil = nullptr;
    db::DataSet *posBes = nullptr;
    db::DataSet *kat = nullptr;
    db::DataSet *teiln = nullptr;
    db::DataSet *teilnSt = nullptr;
    db::DataSet *club = nullptr;
};

// One marked row of the combination dialog.
struct TKombiChoice
{
    int BahnNr = 0;
    QString Var;
};

// ---- Course reports (courses window) ---------------------------------------------------

// The course list (mode 1): courses `courses` in this order out of
// `totalCourses`; `listed` is told each course number listed.
void BuildCourseList(TReportGrid &grid, const TBahnReportTables &t, const QList<int> &courses, int totalCourses,
                     const std::function<void(int)> &listed = {});
// The short names of the categories that run course `bahnNr` on any leg,
// in category order, joined by ", ".
QString CourseCategories(db::DataSet &kat, int bahnNr);
// The symbol sheets of the chosen combinations (mode 2), one sheet per
// combination whose course exists, images placed in `sheetBox`.
void BuildCourseSymbolSheets(TIOFAusgabeliste &list, QWidget *sheetBox, TReportGrid *grid, const TBahnReportTables &t,
                             const QList<TKombiChoice> &kombis);
// The text descriptions of the chosen combinations (mode 3).
void BuildCourseTextDescriptions(TReportGrid &grid, const TBahnReportTables &t, const QList<TKombiChoice> &kombis,
                                 bool fullPages);

// ---- Distribution reports (distribution window) ------------------------------------------

// Runners of one combination on each leg.
struct TKombiCount
{
    QString Kombi;
    std::array<int, 10> Legs{};
    int Total() const;
};
struct TCourseCount
{
    int BahnNr = 0;
    int Legs = 0;                      // the most legs of a category running the course
    std::vector<TKombiCount> Kombis;   // in the order of combinations, only those run
};
// Counts the runners of course `bahnNr` per combination and leg: every leg
// of every category whose course it is, each team of the category, its
// runner of that leg looked up by (team, leg). Only valid combinations that
// a runner has are listed; no table of every possible combination is made.
TCourseCount CountCourseKombis(const TBahnReportTables &t, int bahnNr);
// The count report (report 2) of courses `courses`.
void BuildCountReport(TReportGrid &grid, const TBahnReportTables &t, const QList<int> &courses);

// The check result of team `teamId` (report 3): "OK", "*** ..." or "--- ...".
QString CheckTeamKombis(const TBahnReportTables &t, int teamId);
// The check report (report 3) of teams `teams`.
void BuildCheckReport(TReportGrid &grid, const TBahnReportTables &t, const QList<int> &teams, int nameLayout,
                      const std::function<void(int)> &listed = {});

// The team list (report 1): each team's row and each runner's controls.
void BuildTeamList(TReportGrid &grid, const TBahnReportTables &t, const QList<int> &teams, int nameLayout,
                   const std::function<void(int)> &listed = {});

// A chosen leg runner (team IdNr, runner IdNr).
struct TLegRunner
{
    int TeamId = 0;
    int RunnerId = 0;
};
// The symbol sheet of each chosen leg runner (report 4), packed layout.
void BuildRunnerSymbolSheets(TIOFAusgabeliste &list, QWidget *sheetBox, TReportGrid *grid,
                             const TBahnReportTables &t, const QList<TLegRunner> &runners);
// The text descriptions of each chosen leg runner (report 5).
void BuildRunnerTextDescriptions(TReportGrid &grid, const TBahnReportTables &t, const QList<TLegRunner> &runners);

} // namespace rdesk
