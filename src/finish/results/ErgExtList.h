#pragma once
// The extended category list: each selected category's teams with their
// runners, and for every runner three places computed for this list alone:
// among the runners of the same leg, of the team at the changeover after the
// leg, and among the runners of the category who ran the same course with the
// same variant. The team places are numbered for the list too.
//
// Rows with equal sort fields are taken in team IdNr order (then leg), so
// the printing order of ties is fixed.

#include "finish/results/ErgListRows.h"

namespace rdesk {

// One runner of a listed team for the variant places.
struct TErgKombiRow
{
    std::int32_t IdNr = 0;        // the team
    int LNr = 0;
    int Bahnnr = 0;               // the category's course of the leg
    QString Var;
    std::int32_t Zeit = NoTime;   // the leg key
};

// Numbers PlN[n-1] of all rows from ZeitN[n-1] (1, 2, 2, 4; no place from
// the first key of NoTime or more). Leaves the rows sorted by that key.
void NumberPl(std::vector<TErgExtRow> &rows, int n);
// Numbers the changeover places WPlN[n-1] from the standings after leg n
// (WGroupN, WZeitN) with the ranking's counter, as the provisional list of
// that standing places them: mass-start teams ranked last follow the others
// and continue the numbering; a team out of competition, with a status or
// without a time gets no place. Leaves the rows sorted by group and key.
void NumberWPl(std::vector<TErgExtRow> &rows, int n);
// Numbers VarPlN within each group of runners of one course and one variant
// (exact letters), whatever their leg; runners without variant, course or
// leg time are not counted. Leaves the rows sorted by IdNr.
void NumberVarPl(std::vector<TErgExtRow> &rows, std::vector<TErgKombiRow> &kombi);
// Numbers the team places Pl and leaves the rows in printing order (group,
// team key) with the ranking's counter (TRlyPlaceCounter): mass-start teams
// ranked last continue the numbering without sharing a regular team's
// place; from the first team without a time or of group 9999 on, no place.
void SetTeamPl(std::vector<TErgExtRow> &rows);

// The memory rows of one category (and the runners for the variant places),
// numbered and in printing order. The team table is filtered to the category.
struct TErgExtCategory
{
    std::vector<TErgExtRow> rows;
    std::vector<TErgKombiRow> kombi;
    int teams = 0;   // teams of the category
    int legs = 0;    // AnzL
};
TErgExtCategory FillKategorieErw(const TErgRowListTables &tables, int katNr, const TErgRowListOptions &options);

// The list over the selected categories (KatNr, in the order of the
// selection).
void ReportKategorienErw(const TErgRowListTables &tables, const std::vector<int> &categories,
                         const TErgRowListOptions &options, IErgRowOutput &out);

} // namespace rdesk
