#pragma once
// Deleting a runner's chip, moving a chip to another runner and swapping the
// chips of two runners. Each is one transaction: the card rows, the runners'
// chip numbers, the source team's leg and the saves of the runners involved
// are stored together or not at all, so an error in the middle leaves both
// runners as they were. The questions come before, from the window.
//
// `asShown` are the runners as the window showed them when the user chose
// the command (the chip's source, the target): where another window or desk
// changed one of their cards or legs meanwhile, nothing is done
// (EChangedMeanwhile).

#include "finish/evaluation/CardSave.h"

#include <QList>

namespace rdesk {

// The runner whose chip is moved, remembered when the move starts.
struct TChipSource
{
    int RunnerId = -1;
    int TeamId = -1;
    int Leg = -1;
    int StartNr = -1;
    int Chip = -1;
    QString TeamText;
    TEvalStored Shown; // the source's rows as shown when the move started
};

using TStepHook = std::function<void(const char *)>;

// The source of a move of runner `runnerId`'s chip (`club` gives the team's
// text).
TChipSource ChipSourceOf(TEvalTables &tables, db::DataSet &club, int runnerId);

// Where a chip move or swap is aimed: back at the source runner (nothing is
// done), at a runner without stored card and without a chip number of his
// own (none, or the moved chip's), at one without stored card who is
// registered with another chip number, or at one with a card.
enum class TMoveTarget { Source, WithoutCard, WithChipNumber, WithCard };
TMoveTarget MoveTargetOf(TEvalTables &tables, const TChipSource &source, int targetId);

// True when the team `teamId` is a reserve place.
bool IsReserveTeam(TEvalTables &tables, int teamId);
// True when runner `runnerId` has a stored card.
bool HasStoredCard(TEvalTables &tables, int runnerId);

// The runners' chip numbers follow the one rule of data/RunnerChips.h: a
// runner is found by the chip of the card he holds, else by the number he
// is registered with (unless his card went to the runner found by it now);
// a move, a swap or a delete never changes the number a runner is
// registered with, except where the user says so ("Soll die Chipnummer
// erhalten bleiben?"). So moves and swaps undone in reverse leave every
// runner with his number.
//
// A card given to another runner by a move or a swap takes along what it
// gave its leg and gives his leg only what his save records for it: a leg
// holds a card's finish only while it holds the card, whatever swaps and
// moves came before.

// Deletes the card of runner `runnerId`. A reserve runner goes with its
// team. Any other, when `keepChipNumber`, keeps the chip number he is found
// by, as the number he is registered with from now on (a runner who was
// registered with it loses it); otherwise that number goes (from his
// registration too, where it was that), he is found by the number he is
// registered with where that is another, and a runner registered with the
// number that goes, whose card had been moved away from him, is found by
// it again. Where the card
// gave the leg its finish (the rule of the card arrival: finish from the
// cards with FinishType 0, or FinishType 2 on a leg before the category's
// last, and the stored finish is the card's finish punch), the leg's finish,
// status and changeover are cleared (the mass-start marker and the start of
// a restart leg stay). A finish the card did not give (typed at the finish
// desk after a card without finish punch or over the card's) stays with its
// changeover; the status "Fehlst" of a mispunched card goes with the card.
void DeleteChip(TEvalTables &tables, const TEvalSettings &settings, int runnerId, bool keepChipNumber,
                const TStepHook &step = {}, const QList<TEvalStored> &asShown = {});

// Moves the card of `source` to runner `targetId` (a card the target had is
// deleted), then saves the target, whose leg gets what the card arrival
// would give it for this card (SaveMovedRunner; a finish typed for the
// target stays). The target is found by the card's chip; the source by the
// number he is registered with where that is free, else by none; a reserve
// source goes with its team; any other source leg is left as a deleted chip
// leaves it, by the same rule. Nothing happens when the target is the
// source. What the target's save did not write as asked comes back
// (SaveEvaluation; none when nothing happened).
QList<TEvalSaved> MoveChip(TEvalTables &tables, const TEvalSettings &settings, const TChipSource &source,
                           int targetId, double now, const TStepHook &step = {},
                           const QList<TEvalStored> &asShown = {});

// Exchanges the cards of `source` and runner `targetId` (both must have a
// stored card; each is then found by the chip of the card he holds, and
// keeps the number he is registered with), then saves both, the earlier leg first
// when they run for the same team: each leg gets what the card arrival would
// give it for its new card, and a finish typed for it stays. Nothing happens
// when the target is the source. What the two saves did not write as asked
// comes back, in the order of the saves.
QList<TEvalSaved> SwapChips(TEvalTables &tables, const TEvalSettings &settings, const TChipSource &source,
                            int targetId, double now, const TStepHook &step = {},
                            const QList<TEvalStored> &asShown = {});

// Puts every read-out without runner (a card row whose IdNr is below 0: an
// entry file took its runner off the leg) on a reserve place of its own,
// where "Verschieben" gives it to its runner; the reserve runner is found by
// its chip unless a runner is found by that number. One transaction; the
// reserve category is made when missing. How many were put there.
int ParkReadOutsWithoutRunner(TEvalTables &tables);

} // namespace rdesk
