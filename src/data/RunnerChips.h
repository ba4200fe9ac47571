#pragma once
// A runner's chip numbers: the number he is registered with, the card he
// holds and the number the finish finds him by.
//
// A runner is registered with a chip number (typed in the entries, read
// from an entry file, given at "Chips zuordnen"). The card stored for him,
// the `SITeiln` row of his IdNr, is the card he holds. `TeilnSt.SIKartenNr`
// is the number the finish finds him by and the lists show: the chip of the
// card he holds; without a card the number he is registered with, unless
// another runner is found by that number now (then none: his card was moved
// to that runner). Where it is not the number he is registered with, the
// runner row keeps that in `TeilnSt.SIKartenNrGemeldet` (-1: registered with
// none; NULL: his `SIKartenNr` is it). What another window writes into
// `SIKartenNr` is the runner's registered number from then on: the kept one
// counts only while `SIKartenNr` is the chip of the card he holds, or none
// while he holds no card.
//
// Every writer that gives runners cards or takes cards from them (the card
// arrival and the entries of cards in batches, "Chip loeschen",
// "Verschieben" and "Tauschen", a read-out put on a reserve place) notes the
// runners concerned before it changes their card rows (`Touch`) and settles
// their numbers afterwards, inside its transaction (`Settle`). So a runner's
// registered number stays his through any sequence of them, moves and swaps
// undone in reverse leave every runner with his number, and no writer makes
// one chip number find two runners (only the user does, reading one chip for
// two runners or typing a number twice).

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

namespace rdesk {

namespace db {
class Table;
}

// The runner table's column of the registered number (added later: an event
// made before has it once it was opened; without it a runner's
// `SIKartenNr` is his registered number).
inline constexpr const char *RegisteredChipColumn = "SIKartenNrGemeldet";

// The number runner `runnerId` is registered with, as stored (-1: none).
int RegisteredChipOf(db::Table &teilnSt, db::Table &siTeiln, int runnerId);

class TRunnerChips
{
public:
    // The writer's cursors of the runner and card tables, open.
    TRunnerChips(db::Table &teilnSt, db::Table &siTeiln);

    // Runner `runnerId` is concerned: his registered number, the number he
    // is found by and the chip of the card he holds are noted as they are
    // now (the first time only).
    void Touch(int runnerId);
    // The registered number of runner `runnerId` (noted), -1: none.
    int Registered(int runnerId);
    // Runner `runnerId` is registered with `chip` from now on (<= 0: none):
    // a deleted card whose number he keeps, the runners who exchange their
    // chips in the mispunch leg swap. Another runner registered with that
    // number loses it.
    void Register(int runnerId, int chip);
    // The row of runner `runnerId` was deleted (a reserve place).
    void Gone(int runnerId);

    // After the card rows changed, inside the writer's transaction: each
    // runner concerned is found by the chip of the card he holds, else by
    // his registered number where no other runner is found by it (otherwise
    // by none, the number kept); a number that now finds no runner goes back
    // to the runner who is registered with it and was left without one.
    // Leaves the runner cursor on some runner.
    void Settle();

private:
    struct Noted
    {
        int Registered = -1;
        int Number = -1;
        int Held = -1;
        bool Gone = false;
    };
    struct Row
    {
        int Number = -1;
        bool HasKept = false;
        int Kept = -1;
        int Held = -1;
    };
    Row read(int runnerId) const;
    static int registeredOf(const Row &row);
    int heldChip(int runnerId) const;
    bool foundByOther(int chip, int runnerId) const;
    void write(int runnerId, int number, const QVariant &kept);
    void dropRegistrations(int chip);
    void giveBack(int chip);

    db::Table &m_teilnSt;
    db::Table &m_siTeiln;
    bool m_column = false;
    QHash<int, Noted> m_noted;
    QList<int> m_order; // the runners concerned, in the order they were noted
    QSet<int> m_registeredNow;
};

} // namespace rdesk
