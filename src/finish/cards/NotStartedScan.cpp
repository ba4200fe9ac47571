/*
 * Derives the legs whose runner did not start by joining tables in memory: chips from the filtered
 * punches, runners with a stored card, the runner of each team leg and the leg count of each
 * category. One pass over the teams then sorts legs into the scan's lists without writing
 * anything. Applying takes such a scan later, checks each leg against the current rows and changes
 * its status within one transaction. The scan must be applied with the same `undo` it was made
 * with, since that decides the expected and the new status.
 */
#include "finish/cards/NotStartedScan.h"

#include "data/RlyResults.h"
#include "devices/cards/SIKartenDB.h"
#include "platform/db/Database.h"

#include <QHash>
#include <QSet>

namespace rdesk {

namespace {

// Null reads as -1, which matches none of the tested values: a team with a null club is not taken
// for club 0, and a null status is neither 0 nor 1.
int intOf(db::DataSet &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? -1 : f.AsInteger();
}

// A category that is not found counts this many legs.
constexpr int UnknownLegCount = 10;

struct TRunner
{
    int id = -1;
    int chip = -1;
};

// Packs team and leg into one hash key, the leg in the low 8 bits: team 5, leg 2 gives 5 * 256 + 2
// = 1282. Legs above 255 would run into the team's bits.
quint64 key(int team, int leg)
{
    return (quint64(quint32(team)) << 8) | quint64(leg);
}

// Walks a table from its first to its last row.
template <class F>
void forEachRow(db::Table &t, F f)
{
    for (t.First(); !t.Eof(); t.Next())
        f();
}

// Borrows the caller's punch table under its own filter. `count` gets rows, the set distinct
// chips: punches of chips 7, 7 and 9 give 3 and {7, 9}.
QSet<int> punchedChips(db::Table &punches, bool checkStations, int &count)
{
    const QString filter = punches.Filter();
    const bool filtered = punches.Filtered();
    punches.SetFilter(QStringLiteral("ModeId=%1").arg(checkStations ? CheckStationMode : StartStationMode));
    punches.SetFiltered(true);
    struct Restore
    {
        db::Table &t;
        QString filter;
        bool filtered;
        // Runs on every exit, also when reading the rows throws. An exception leaving a destructor
        // would end the program, so errors are swallowed here.
        ~Restore()
        {
            try {
                t.SetFiltered(false);
                t.SetFilter(filter);
                t.SetFiltered(filtered);
                t.Refresh();
            } catch (...) {
            }
        }
    } restore{punches, filter, filtered};
    punches.Refresh();
    QSet<int> chips;
    count = 0;
    forEachRow(punches, [&] {
        ++count;
        chips.insert(intOf(punches, QStringLiteral("SIKartenNr")));
    });
    return chips;
}

} // namespace

void CountNotStartedInputs(TNotStartedTables t, bool checkStations, TNotStartedScan &scan)
{
    // Only the row count is wanted; the returned chips are dropped.
    punchedChips(t.Punches, checkStations, scan.Punches);
    t.SITeiln.Refresh();
    scan.Cards = t.SITeiln.RecordCount();
}

TNotStartedScan ScanNotStarted(TNotStartedTables t, bool checkStations, bool undo)
{
    TNotStartedScan scan;
    const QSet<int> chips = punchedChips(t.Punches, checkStations, scan.Punches);
    for (db::Table *table : {&t.Teiln, &t.TeilnSt, &t.Kat, &t.SITeiln})
        table->Refresh();
    scan.Cards = t.SITeiln.RecordCount();

    // Stored cards: a row with a count and a chip.
    QSet<int> withCard;
    forEachRow(t.SITeiln, [&] {
        if (intOf(t.SITeiln, QStringLiteral("SICnt")) > 0 && intOf(t.SITeiln, QStringLiteral("SIKartenNr")) > 0)
            withCard.insert(intOf(t.SITeiln, QStringLiteral("IdNr")));
    });
    // The runner of each leg (the first one the table holds).
    QHash<quint64, TRunner> runners;
    forEachRow(t.TeilnSt, [&] {
        const quint64 k = key(intOf(t.TeilnSt, QStringLiteral("StIdNr")), intOf(t.TeilnSt, QStringLiteral("LNr")));
        if (!runners.contains(k))
            runners.insert(k, {intOf(t.TeilnSt, QStringLiteral("IdNr")), intOf(t.TeilnSt, QStringLiteral("SIKartenNr"))});
    });
    QHash<int, int> legCounts;
    forEachRow(t.Kat, [&] { legCounts.insert(intOf(t.Kat, QStringLiteral("KatNr")), intOf(t.Kat, QStringLiteral("AnzL"))); });

    const QString index = t.Teiln.IndexName();
    // Walking by this index is what puts the found legs in start-number order.
    t.Teiln.SetIndexName(QStringLiteral("StartNr"));
    struct Restore
    {
        db::Table &t;
        QString index;
        ~Restore()
        {
            try {
                t.SetIndexName(index);
            } catch (...) {
            }
        }
    } restore{t.Teiln, index};
    forEachRow(t.Teiln, [&] {
        if (intOf(t.Teiln, QStringLiteral("ClubNr")) == 0)
            return;
        const int team = intOf(t.Teiln, QStringLiteral("IdNr"));
        // A category with 3 legs gives legs 1 to 3; a null leg count reads as -1, so the loop
        // below does not run.
        const int legs = legCounts.value(intOf(t.Teiln, QStringLiteral("KatNr")), UnknownLegCount);
        for (int leg = 1; leg <= legs && leg <= MaxLegs; ++leg) {
            const auto r = runners.constFind(key(team, leg));
            if (r == runners.constEnd() || r->chip <= 0 || withCard.contains(r->id))
                continue;
            const db::Field &ziel = t.Teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg));
            if (!ziel.IsNull() && ziel.AsInteger() != NoTime)
                continue;
            const int status = intOf(t.Teiln, QStringLiteral("NcKen%1").arg(leg));
            // Any other status was set for another reason and must survive both set and undo.
            if (status != 0 && status != 1)
                continue;
            const bool punched = chips.contains(r->chip);
            const TNotStartedLeg found{team, leg, r->id};
            if (undo) {
                if (status == 1 && !punched)
                    scan.Listed.push_back(found);
            } else if (punched) {
                // A leg with status 0 and a punch is already right and goes into neither list.
                if (status == 1)
                    scan.Punched.push_back(found);
            } else if (status == 0) {
                scan.Listed.push_back(found);
            }
        }
    });
    return scan;
}

std::vector<TNotStartedLeg> ApplyNotStarted(TNotStartedTables t, const TNotStartedScan &scan, bool undo)
{
    db::Table &teiln = t.Teiln;
    std::vector<TNotStartedLeg> skipped;
    db::Transaction tx(*teiln.GetDatabase());
    // The rows as they are now: another window of the desk (the read-out
    // going on storing cards while the question was open) or another desk
    // may have written them since the scan.
    teiln.Refresh();
    t.SITeiln.Refresh();
    // Writes `status` to the leg when it still holds `expected`, has no
    // stored card and no finish; else the leg is skipped.
    const auto write = [&](const TNotStartedLeg &leg, int expected, int status) {
        // A team that is gone is not reported as skipped. Locate also places the cursor for the
        // field reads and the edit below.
        if (!teiln.Locate(QStringLiteral("IdNr"), leg.TeamId))
            return;
        const db::Field &ziel = teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg.Leg));
        const bool finished = !ziel.IsNull() && ziel.AsInteger() != NoTime;
        const bool withCard = LocateCard(leg.RunnerId, t.SITeiln);
        if (finished || withCard || intOf(teiln, QStringLiteral("NcKen%1").arg(leg.Leg)) != expected) {
            skipped.push_back(leg);
            return;
        }
        teiln.Edit();
        teiln.FieldByName(QStringLiteral("NcKen%1").arg(leg.Leg)).SetAsInteger(status);
        teiln.Post();
    };
    try {
        // Set expects 0 and writes 1, undo expects 1 and writes 0.
        for (const TNotStartedLeg &leg : scan.Listed)
            write(leg, undo ? 1 : 0, undo ? 0 : 1);
        if (!undo) {
            for (const TNotStartedLeg &leg : scan.Punched)
                write(leg, 1, 0);
        }
        tx.commit();
    } catch (...) {
        // Leaves a half-made edit before the error goes on to the caller, so the shared cursor is
        // not left in edit state.
        if (teiln.State() == db::dsEdit)
            teiln.Cancel();
        throw;
    }
    teiln.Refresh();
    return skipped;
}

} // namespace rdesk
