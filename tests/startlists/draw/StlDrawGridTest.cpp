// The grid of the draw window: places in start-number order, teams without
// a place below them, the states of a category and the moves of a drop.

#include "startlists/draw/StlDrawGrid.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

TDrawGridTeam t(int id, int nr, bool vacant = false, bool finish = false)
{
    return {id, nr, QStringLiteral("Team %1").arg(id), -1, vacant, finish};
}

// "nr:id" per row; "-" for a free place; "|" after the places.
QString layout(const TDrawGrid &g)
{
    QStringList parts;
    for (int r = 0; r < int(g.rows.size()); ++r) {
        if (r == g.places)
            parts << "|";
        const TDrawGridRow &row = g.rows[std::size_t(r)];
        parts << (row.hasTeam() ? row.nr + ":" + QString::number(row.IdNr) : QStringLiteral("-"));
    }
    return parts.join(' ');
}

} // namespace

TEST(DrawGrid, PlacesStatesAndTeamsWithoutAPlace)
{
    struct Case
    {
        const char *what;
        std::vector<TDrawGridTeam> teams;
        int vakant;
        bool organised;
        QString layout;
        int state;
    };
    const Case cases[] = {
        {"drawn: three teams and one vacant", {t(1, 103), t(2, 101), t(3, 104, true), t(4, 102)}, 1, true,
         "101:2 102:4 103:1 104:3", ksInOrder},
        {"a new team without a number takes the last place", {t(1, 103), t(2, 101), t(5, -1), t(3, 104, true), t(4, 102)},
         1, true, "101:2 102:4 103:1 104:3 ----:5", ksInOrder},
        {"one place fewer: the highest number met last stands below", {t(1, 103), t(2, 101), t(4, 102), t(3, 104, true)},
         0, true, "101:2 102:4 103:1 | 104:3", ksMismatch},
        // The team on the last place is pushed off by a smaller number: it
        // stays in the grid below the places.
        {"pushed off the last place", {t(1, 103), t(2, 102), t(3, 104, true), t(4, 101)}, 0, true,
         "101:4 102:2 103:1 | 104:3", ksMismatch},
        {"one place more: a free place", {t(1, 2), t(2, 1)}, 1, true, "1:2 2:1 -", ksMismatch},
        {"no team, vacant places set", {}, 2, true, "- -", ksNotDrawn},
        {"no team, no vacant place", {}, 0, true, "-", ksEmpty},
        {"finish times", {t(1, 1, false, true), t(2, 2)}, 1, true, "1:1 2:2 -", ksFinishTimes},
        {"no start time", {t(1, 1)}, 0, false, "-", ksNotOrganised},
    };
    for (const Case &c : cases) {
        const TDrawGrid g = BuildDrawGrid(c.teams, c.vakant, c.organised);
        EXPECT_EQ(layout(g), c.layout) << c.what;
        EXPECT_EQ(g.state, c.state) << c.what;
        if (c.organised) {
            int shown = 0;
            for (const TDrawGridRow &r : g.rows)
                shown += r.hasTeam();
            EXPECT_EQ(shown, int(c.teams.size())) << c.what << ": every team stays in the grid";
        }
    }
}

TEST(DrawGrid, StatesAreRaisedByPriority)
{
    struct Case
    {
        int from, to, result;
    };
    const Case cases[] = {{0, 3, 3}, {1, 3, 1}, {3, 1, 1}, {2, 1, 2}, {4, 1, 4}, {5, 3, 5}, {3, 4, 4}, {4, 2, 2}, {0, 5, 5}};
    for (const Case &c : cases)
        EXPECT_EQ(RaiseDrawState(c.from, c.to), c.result) << c.from << "->" << c.to;
}

TEST(DrawGrid, DropsShiftTheTeamsBetweenAndKeepOrMoveTheNumbers)
{
    const std::vector<TDrawGridTeam> teams{t(1, 101), t(2, 102), t(3, 103), t(4, 104), t(5, 105), t(6, 106)};
    // Row 2 onto row 5 (indexes 1 and 4) with the numbers kept on their places.
    TDrawGrid g = BuildDrawGrid(teams, 0, true);
    EXPECT_EQ(DropDrawRow(g, 1, 4, true), std::make_pair(1, 4));
    EXPECT_EQ(layout(g), "101:1 102:3 103:4 104:5 105:2 106:6");
    // Without renumbering the numbers move with their teams.
    g = BuildDrawGrid(teams, 0, true);
    DropDrawRow(g, 4, 1, false);
    EXPECT_EQ(layout(g), "101:1 105:5 102:2 103:3 104:4 106:6");
    // An extra row only onto a free place; it then leaves the extra rows.
    g = BuildDrawGrid({t(1, 1), t(2, 2), t(3, 3, true)}, 0, true);
    ASSERT_EQ(layout(g), "1:1 2:2 | 3:3");
    EXPECT_FALSE(CanDropDrawRow(g, 2, 0));
    g.rows[1] = TDrawGridRow{};
    EXPECT_TRUE(CanDropDrawRow(g, 2, 1));
    DropDrawRow(g, 2, 1, false);
    EXPECT_EQ(layout(g), "1:1 3:3");
}
