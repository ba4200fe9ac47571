/*
 * Lays out the teams of one category as grid rows and works out what a drag and drop does to them.
 * BuildDrawGrid sorts the teams by start number into the places, sends those that find none to the
 * extra rows below and raises the category's state on the way; the hint and message texts are
 * chosen by that state. DropDrawRow clamps its target but takes the source as it is, so a drop has
 * to pass CanDropDrawRow first. The functions work on the values passed in and share no other
 * state.
 */
#include "startlists/draw/StlDrawGrid.h"

#include <algorithm>

namespace rdesk {

namespace {

// Right-aligned to six characters, so that comparing the texts orders numbers by value: 9 is
// padded with five spaces and 10 with four, and a space sorts before the 1.
QString padded(const QString &nr)
{
    return QStringLiteral("%1").arg(nr, 6);
}

TDrawGridRow rowOf(const TDrawGridTeam &t)
{
    TDrawGridRow r;
    // Dashes and not an empty text, because BuildDrawGrid takes a place with an empty nr for a
    // free one.
    r.nr = t.startNr > 0 ? QString::number(t.startNr) : QStringLiteral("----");
    r.name = t.name;
    r.block = t.block > 0 ? QString::number(t.block) : QString();
    r.IdNr = t.IdNr;
    return r;
}

// Puts a team without a place among the extra rows: before the first extra
// row with a greater number, a team without a number first; rows without a
// number are passed over.
void addOverflowRow(TDrawGrid &g, const TDrawGridRow &row)
{
    std::size_t at = std::size_t(g.places);
    bool ok = false;
    const int nr = row.nr.toInt(&ok);
    // With extra rows 4, ---- and 9, a team with number 7 passes the first two and goes before the
    // 9. Dashes do not parse as a number, so such a team stays at the first extra row.
    if (ok) {
        while (at < g.rows.size()) {
            bool rowOk = false;
            const int other = g.rows[at].nr.toInt(&rowOk);
            if (rowOk && other > nr)
                break;
            ++at;
        }
    }
    g.rows.insert(g.rows.begin() + std::ptrdiff_t(at), row);
    g.state = RaiseDrawState(g.state, ksMismatch);
}

} // namespace

int RaiseDrawState(int state, int to)
{
    switch (to) {
    case ksEmpty:
    case ksFinishTimes:
    case ksNotOrganised: return to;
    case ksNotDrawn: return (state == ksEmpty || state == ksFinishTimes || state == ksNotOrganised) ? state : to;
    case ksMismatch: return state == ksInOrder || state == ksMismatch ? to : state;
    // Raising to ksInOrder ends here and changes nothing, so a state found earlier is not lost.
    default: return state;
    }
}

QString DrawStateHint(int state)
{
    switch (state) {
    case ksInOrder: return QStringLiteral("Zum Setzen einer Staffel verschieben Sie den Verein mit der Maus");
    case ksNotDrawn: return QStringLiteral("Losen Sie die Kategorie neu aus oder schieben Sie die roten Eintraege in die Startliste");
    case ksEmpty: return QStringLiteral("Keine Staffeln oder Vakante in dieser Kategorie");
    case ksMismatch:
        return QStringLiteral("Ueberpruefen Sie die roten Eintraege; losen Sie ggf. neu aus oder verschieben Sie die roten Eintraege");
    case ksFinishTimes: return QStringLiteral("Keine Auslosung mehr moeglich: einige Laeufer haben Zielzeiten");
    case ksNotOrganised: return QStringLiteral("Fuer diese Kategorie sind keine Vakanten definiert.");
    default: return QString();
    }
}

QString DrawStateMessage(int state)
{
    switch (state) {
    case ksNotDrawn:
        return QStringLiteral("Diese Kategorie wurde nicht vollstaendig ausgelost.\\\\nBeachten Sie die rot markierten Eintraege!");
    case ksEmpty: return QStringLiteral("Keine Staffel in dieser Kategorie");
    case ksMismatch:
        return QStringLiteral("Eine oder mehrere Staffeln dieser Kategorie entsprechen nicht der Startlisten-Organisation.\\\\n"
                              "Beachten Sie die rot markierten Eintraege und die freien Plaetze in der Tabelle!");
    case ksFinishTimes:
        return QStringLiteral("Laeufer dieser Kategorie haben bereits Zielzeiten.\\\\nEine Auslosung ist nicht mehr moeglich.");
    case ksNotOrganised: return QStringLiteral("Fuer diese Kategorie sind keine Vakantplaetze definiert.");
    default: return QString();
    }
}

TDrawGrid BuildDrawGrid(const std::vector<TDrawGridTeam> &teams, int vakant, bool organised)
{
    TDrawGrid g;
    // One free row remains even for a category without places, which keeps places at 1 or more;
    // the clamp in DropDrawRow needs that.
    g.rows.resize(1);
    if (!organised) {
        g.state = ksNotOrganised;
        return g;
    }
    const int nonVacant = int(std::count_if(teams.begin(), teams.end(), [](const TDrawGridTeam &t) { return !t.vacant; }));
    // Vacant teams count through vakant and not by their own number: four entered teams, vakant 2
    // and three vacant teams make six places for seven teams, so one ends up in the extra rows.
    const int places = nonVacant + std::max(vakant, 0);
    if (places > 0) {
        g.places = places;
        g.rows.assign(std::size_t(places), TDrawGridRow{});
    }
    for (const TDrawGridTeam &t : teams) {
        // May be raised before the rows are placed, since a later ksMismatch does not replace it.
        if (t.hasFinish)
            g.state = RaiseDrawState(g.state, ksFinishTimes);
        const TDrawGridRow row = rowOf(t);
        const QString key = padded(row.nr);
        int insertAt = -1;
        for (int r = 0; r < g.places; ++r) {
            const QString &nr = g.rows[std::size_t(r)].nr;
            // The places fill from the front without gaps, so the first free one ends the search.
            // At equal numbers the later team goes in front of the earlier one.
            if (nr.isEmpty() || padded(nr) >= key) {
                insertAt = r;
                break;
            }
        }
        if (insertAt < 0) {
            addOverflowRow(g, row);
            continue;
        }
        // The team on the last place is pushed off the places, not lost.
        const TDrawGridRow pushed = g.rows[std::size_t(g.places - 1)];
        // Runs from the back so that each row is copied before it is overwritten. If three places
        // hold 3, 5 and 9, a team with number 1 moves 3 and 5 down and 9 is the pushed row.
        for (int r = g.places - 1; r > insertAt; --r)
            g.rows[std::size_t(r)] = g.rows[std::size_t(r - 1)];
        g.rows[std::size_t(insertAt)] = row;
        if (pushed.hasTeam())
            addOverflowRow(g, pushed);
    }
    if (teams.empty())
        g.state = RaiseDrawState(g.state, vakant > 0 ? ksNotDrawn : ksEmpty);
    // Changes nothing but ksInOrder: a category without teams keeps ksNotDrawn or ksEmpty although
    // its places are free.
    for (int r = 0; r < g.places; ++r)
        if (!g.rows[std::size_t(r)].hasTeam())
            g.state = RaiseDrawState(g.state, ksMismatch);
    return g;
}

bool CanDropDrawRow(const TDrawGrid &grid, int source, int target)
{
    if (!grid.isPlace(target) || source < 0 || source >= int(grid.rows.size()))
        return false;
    // An extra row dropped on a taken place would shift the team of the last place out of the
    // places. Between two places the teams just change their order.
    if (!grid.isPlace(source))
        return !grid.rows[std::size_t(target)].hasTeam();
    return true;
}

std::pair<int, int> DropDrawRow(TDrawGrid &grid, int source, int target, bool keepNumbers)
{
    target = std::clamp(target, 0, grid.places - 1);
    // A copy, because the shifts below overwrite the source row first.
    const TDrawGridRow saved = grid.rows[std::size_t(source)];
    auto put = [&](int to, const TDrawGridRow &from) {
        TDrawGridRow &r = grid.rows[std::size_t(to)];
        const QString nr = r.nr;
        r = from;
        if (keepNumbers)
            r.nr = nr;
    };
    if (!grid.rows[std::size_t(target)].hasTeam()) {
        // The row brings its own number even with keepNumbers, as a free place has none to keep.
        grid.rows[std::size_t(target)] = saved;
        if (grid.isPlace(source)) {
            grid.rows[std::size_t(source)] = TDrawGridRow{};
        } else {
            // An extra row exists for its team alone and goes with it, while a place has to remain
            // as a free row.
            grid.rows.erase(grid.rows.begin() + source);
        }
    } else if (target >= source) {
        // If 1 A, 2 B, 3 C stand in the grid and A is dropped on C, the result is 1 B, 2 C, 3 A
        // with keepNumbers and 2 B, 3 C, 1 A without. A drop on the row itself skips the loop and
        // puts the row back unchanged.
        for (int r = source; r < target; ++r)
            put(r, grid.rows[std::size_t(r + 1)]);
        put(target, saved);
    } else {
        // Upwards the copying starts at the source, so again each row is read before it is
        // overwritten.
        for (int r = source; r > target; --r)
            put(r, grid.rows[std::size_t(r - 1)]);
        put(target, saved);
    }
    return {std::min(source, target), std::max(source, target)};
}

} // namespace rdesk
