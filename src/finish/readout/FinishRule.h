#pragma once
// The finish-time and changeover rule of a relay leg: which finish time a
// writer of results puts into `Ziel`n of the team and whether the next
// runner starts at it (`Start`n+1). Every finish writer of the program
// calls this one function with its own kind; the kinds differ only where
// written below.
//
// Shared by all kinds: the mass-start marker in `Start`n+1 (the next runner
// was sent into the mass start by hand) is never overwritten, the start of a
// restart leg (RestartStr = n + 1: the pursuit start the restart computation
// writes) neither, and leg 10 has no changeover. No writer gives a leg a
// start after its finish: the team is settled from its facts after every
// write (`WriteFinishRuleResult`), and no writer takes a card's finish
// before the leg's own start.
//
// - CardArrival (cards read at the finish, entered from the chip log or read
//   from station memories): the finish comes from the card only when the
//   event takes finish times from the cards: UseFinish on and FinishType 0
//   ("Zeitnahme"), or FinishType 2 ("Staffel-Modus") on a leg before the
//   category's last. Then Ziel n := the card's finish and Start n+1 := the
//   same time while n < 10 (bounded by 10, not by the category's legs: on
//   the last leg of a shorter category the unused next start is written
//   too). Otherwise neither is written. A card finish that lies before the
//   leg's start (`CardFinishRefused`, PlaceCardFinish) writes neither.
// - CardEvaluation (saving an evaluated card, and the save of a runner a
//   chip move gave a card): the finish comes from the card only with
//   UseFinish on and FinishType 0, after a chip move by the card arrival's
//   rule (FinishType 2 before the category's last leg too); otherwise the
//   typed team finish is taken when it differs. A stored finish that is not
//   the one the card on display gave the leg when it was stored (or, after
//   a chip move, the one the runner's former card gave it) was typed, at a
//   desk or here, in whatever mode: it stays unless the user types the
//   card's finish punch. A finish punch typed here is such a typed finish
//   too: it stays the leg's when the mode is switched or the card moves. A card without finish punch gives a plain save no
//   finish (the leg keeps the one an earlier read of it gave); after a chip
//   move it leaves the leg no finish of the former card's. A card finish
//   before the leg's start is not taken: the leg keeps what it holds (after
//   a chip move, none of the former card's either). The
//   changeover copies the resulting Ziel n on every save of a card that is
//   not empty (also when the finish was not taken from the card) and after
//   a typed finish, bounded by 10.
// - ManualEntry (finish typed by start number and leg): the typed time is
//   the finish, except that a non-OK status with an empty time keeps the old
//   finish; the changeover copies the resulting Ziel n while n is below the
//   category's legs. The event's finish settings are not consulted.
// - FinishPunchOrder (times typed in the order of the finish punches): the
//   typed time (or no time) is the finish; the changeover copies it while n
//   is below the category's legs.

#include "data/WKZeit.h"
#include "devices/cards/LegRejudge.h"

#include <vector>

namespace rdesk {

namespace db {
class Table;
}

// `Start`n marker of a runner sent into the mass start by hand.
constexpr WKZeit MassStartMarker = 36000050;
// The number of legs the card writers count for a team whose category is
// missing.
constexpr int UnknownCategoryLegs = 11;

enum class TFinishWriter { CardArrival, CardEvaluation, ManualEntry, FinishPunchOrder };

struct TFinishRuleInput
{
    TFinishWriter Writer = TFinishWriter::CardArrival;
    int Leg = 1;                  // n, 1..10
    int LegCount = 0;             // AnzL of the team's category (card writers: 11 when it is missing)
    int RestartLeg = -1;          // RestartStr of the category (0 or less: none), every writer
    bool UseFinish = true;        // SPORTident/UseFinish of the event
    int FinishType = 0;           // SPORTident/FinishType: 0 timing, 1 finish order, 2 relay mode
    WKZeit Ziel = NoTime;         // the team's Ziel n as stored
    WKZeit NextStart = NoTime;    // the team's Start n+1 as stored (ignored for leg 10)
    // CardArrival / CardEvaluation: the card's evaluated finish.
    WKZeit CardFinish = NoTime;
    // CardArrival / CardEvaluation: the card's finish lies before the leg's
    // start (PlaceCardFinish refused it; CardFinish is NoTime then).
    bool CardFinishRefused = false;
    // CardEvaluation: false for a save without card punches (then no changeover
    // from the card part).
    bool CardPresent = true;
    // CardEvaluation: the finish the card gave the leg as it was shown (after
    // a chip move: the finish of the card the runner had before; NoTime when
    // it gave none). A stored finish other than this one is the leg's own.
    WKZeit ShownCardFinish = NoTime;
    // CardEvaluation: the user typed the card's finish punch.
    bool CardFinishTyped = false;
    // CardEvaluation: the card came onto the leg with a chip move.
    bool ChipMoved = false;
    // CardEvaluation: the team finish typed in the window (used when the
    // finish does not come from the card). ManualEntry / FinishPunchOrder:
    // the typed time (NoTime for an empty field).
    WKZeit TypedFinish = NoTime;
    // ManualEntry: the status chosen (0 OK).
    int Status = 0;
};

struct TFinishRuleResult
{
    bool WriteZiel = false;
    WKZeit Ziel = NoTime;         // new Ziel n (the stored value when not written)
    // CardEvaluation: the new Ziel n is the card's finish (taken now, or
    // already stored), not one of the leg's own. A finish punch the user
    // typed gives the leg a finish of its own, not the card's.
    bool ZielFromCard = false;
    bool WriteNextStart = false;
    WKZeit NextStart = NoTime;    // new Start n+1 (the stored value when not written)
};

// ArrivalTakesFinish (LegRejudge.h): whether the card arrival takes a leg's
// finish from the card.

// The rule of `in.Writer` applied to one leg.
TFinishRuleResult ApplyFinishRule(const TFinishRuleInput &in);

// What WriteFinishRuleResult did beyond the rule's values.
struct TFinishWritten
{
    // The later legs whose card finish was placed again against the start
    // the changeover gave them.
    std::vector<TRejudgedLeg> Rejudged;
    // A later leg's finish contradicts the start the changeover would give
    // it: its start stayed as it was.
    bool NextStartKept = false;
};

// Writes what the rule gives leg `rule.Leg` into the team row `teiln` (in
// edit state): its finish, and the next runner's start; then the team is
// settled from its facts (`SettleTeam`, with `timing`): every leg without a
// start of its own goes off at the finish before it, and every finish the
// leg holds as its card's is placed against that start. Where a leg's
// finish contradicts the start it would get, it keeps the start it had
// (`NextStartKept`): a finish typed too late and put right later gives every
// value back.
TFinishWritten WriteFinishRuleResult(db::Table &teiln, const TFinishRuleInput &rule, const TFinishRuleResult &r,
                                     const TEventTiming &timing);

} // namespace rdesk
