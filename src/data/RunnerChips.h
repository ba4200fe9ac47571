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
// "Verschieben" and "Tauschen", a read-out put on a reserve place), deletes
// runner rows, moves a person to another leg or takes a typed chip number
// (the team window) notes the runners concerned before it changes their card
// or runner rows (`Touch`) and settles their numbers afterwards, inside its
// transaction (`Settle`). So a runner's registered number stays his through
// any sequence of them, moves and swaps undone in reverse leave every runner
// with his number, and no writer makes one chip number find two runners
// (only the user does, reading one chip for two runners or typing a number
// twice).

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>

namespace rdesk {

namespace db {
class Database;
class Table;
}

// The runner table's column of the registered number (added later: an event
// made before has it once it was opened; without it a runner's
// `SIKartenNr` is his registered number).
inline constexpr const char *RegisteredChipColumn = "SIKartenNrGemeldet";

// The number runner `runnerId` is registered with, as stored (-1: none).
int RegisteredChipOf(db::Table &teilnSt, db::Table &siTeiln, int runnerId);

// A read-out linked to no runner (its runner row went, a card nobody held
// when it was read) has a number of its own from -1 down. An import that
// takes read-outs off runner rows the leg sync deletes links them to this
// number less the row's until the end of its run.
inline constexpr int ReadOutOffRow = -1000000000;
// The lowest number of a read-out linked to no runner in `d` (0: none); the
// next one is linked to one below it.
int LowestUnlinkedReadOut(db::Database &d);

class TRunnerChips
{
public:
    // The writer's cursors of the runner and card tables, open; the runner
    // cursor shows every runner.
    TRunnerChips(db::Table &teilnSt, db::Table &siTeiln);
    // Over a runner cursor of its own, opened now on the event `like` (a
    // table of it) belongs to: for a writer whose runner cursor shows only
    // some runners (one team's legs) or must stay where it stands. The
    // writer's cursors do not see the rows it writes until they read again
    // (Settle says which).
    explicit TRunnerChips(const db::Table &like);
    ~TRunnerChips();
    TRunnerChips(const TRunnerChips &) = delete;
    TRunnerChips &operator=(const TRunnerChips &) = delete;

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
    // The row of runner `runnerId` was deleted (a reserve place, a runner
    // or team deleted in the entries).
    void Gone(int runnerId);
    // The user typed the chip number of runner `runnerId` into his row (the
    // entries): the row stands as he saved it, the number typed is the one
    // the runner is registered with. Noted before his card row and his
    // runner row change.
    void Typed(int runnerId);
    // The persons on runner rows `a` and `b` change places (a runner moved to
    // another leg of his team) while neither holds a card: each row takes
    // the number the other person is registered with and the number he is
    // found by, as noted. A person who was found by his registered number
    // stays found by it (also a number the user typed twice).
    void Exchange(int a, int b);

    // After the card rows changed, inside the writer's transaction: each
    // runner concerned is found by the chip of the card he holds, else by
    // his registered number where no other runner is found by it (otherwise
    // by none, the number kept); a number that now finds no runner goes back
    // to the runner who is registered with it and was left without one.
    // Leaves the runner cursor on some runner. Returns the runners whose rows
    // it wrote (for the writer's other cursors to read again).
    QList<int> Settle();

private:
    struct Noted
    {
        int Registered = -1;
        int Number = -1;
        int Held = -1;
        bool Gone = false;
        bool Typed = false;
        bool Moved = false; // the person of another row (Exchange)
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

    std::unique_ptr<db::Table> m_ownTeilnSt; // (the second constructor)
    db::Table &m_teilnSt;
    std::shared_ptr<db::Database> m_database; // the event's, with the card table
    bool m_column = false;
    QHash<int, Noted> m_noted;
    QList<int> m_order; // the runners concerned, in the order they were noted
    QSet<int> m_registeredNow;
    QList<int> m_written; // the runners whose rows were written
};

} // namespace rdesk
