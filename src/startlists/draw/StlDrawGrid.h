#pragma once
// The grid of the draw window as values: one row per place of the shown
// category (its entered teams plus its vacant places) in start-number order,
// teams without a place in extra rows below, and the category's state.

#include <QString>

#include <vector>

namespace rdesk {

// States of a category in the draw window.
enum TDrawKatState : int {
    ksInOrder = 0,        // every place holds exactly one team
    ksNotDrawn = 1,       // no team, but vacant places set
    ksEmpty = 2,          // no team and no vacant place
    ksMismatch = 3,       // a team without a place or a place without a team
    ksFinishTimes = 4,    // a team has a finish time
    ksNotOrganised = 5,   // the category has no start time
};

// The state after raising `state` to `to`: 2, 4 and 5 always win; 1 wins
// unless the state is 2, 4 or 5; 3 wins unless it is 1, 2, 4 or 5.
int RaiseDrawState(int state, int to);

// The hint and the message of a state (German keys; no message for 0).
QString DrawStateHint(int state);
QString DrawStateMessage(int state);

struct TDrawGridTeam
{
    int IdNr = 0;
    int startNr = -1;
    QString name;          // team display name
    int block = -1;        // StBlock
    bool vacant = false;   // club 0
    bool hasFinish = false;
};

struct TDrawGridRow
{
    QString nr;      // start number or "----"; empty for a free place
    QString name;
    QString block;
    int IdNr = 0;    // 0: no team
    bool hasTeam() const { return IdNr != 0; }
};

struct TDrawGrid
{
    std::vector<TDrawGridRow> rows;   // rows[0 .. places-1] are the places
    int places = 1;
    int state = ksInOrder;
    bool isPlace(int row) const { return row >= 0 && row < places; }
};

// The grid of one category: `teams` in the order of the team table,
// `vakant` its vacant places, `organised` false when it has no start time.
// A team pushed off the last place by a team with a smaller number goes into
// the extra rows, so every team of the category stays in the grid.
TDrawGrid BuildDrawGrid(const std::vector<TDrawGridTeam> &teams, int vakant, bool organised);

// Moves the team of `source` to place `target` (clamped to the places) as a
// drop does: onto a free place the row moves (an extra row then leaves the
// grid); onto a team the rows between shift by one. With `keepNumbers` the
// start numbers stay on their places and only the teams move. Returns the
// changed place rows (first, last) for writing new numbers.
std::pair<int, int> DropDrawRow(TDrawGrid &grid, int source, int target, bool keepNumbers);

// True when a row may be dropped on `target`: a place; a team of an extra
// row only onto a free place.
bool CanDropDrawRow(const TDrawGrid &grid, int source, int target);

} // namespace rdesk
