#pragma once
// An SI-card 5 counts on a 12-hour clock: the read places its finish punch
// at the first half-day position after the leg's start. A finish placed
// against a start that was wrong then lies 12 hours off. When the start of a
// leg changes after its card was stored (the finish of the leg before put
// right, a finish typed, a mass start set or taken back, a pursuit start
// computed), the finish such a card gave the leg, untouched since (the
// team's finish is still the one the card gave when it was stored), is
// placed again against the new start by the read's own rule. The next leg's
// changeover moves with it where it was that finish, and the legs after it
// are judged again in turn while their start moves. A finish typed at a
// desk or by the jury, the card's finish punch the jury typed, other card
// systems and a leg without a start stay as they are.

#include "devices/cards/SIKarten.h"

#include <vector>

namespace rdesk {

namespace db {
class Table;
}

// A leg whose finish was placed again.
struct TRejudgedLeg
{
    int Leg = 0;
    WKZeit OldFinish = NoTime;
    WKZeit NewFinish = NoTime;
};

// Judges legs `fromLeg`, `fromLeg` + 1, ... of the team on which `teiln`
// stands again, after the start of leg `fromLeg` changed. The team row is in
// edit state: the new finishes and changeovers are written into it (the
// caller posts it), the cards' recorded leg finishes into their `SITeiln`
// rows, inside the caller's transaction. `timing` gives the zero time and
// date of the card records. Returns the legs whose finish moved, in leg
// order. Database errors pass to the caller.
std::vector<TRejudgedLeg> RejudgeSi5Finishes(db::Table &teiln, int fromLeg, const TEventTiming &timing);

// Judges the legs of every team of category `katNr` again after the
// category's start or mass-start time changed (leg 1 starts at the one, a
// leg marked for the mass start or changing over after it at the other). Each
// team is posted in turn inside the caller's transaction (the category's row
// as it now stands in `database`). Returns the number of legs whose finish
// moved. Database errors pass to the caller.
int RejudgeSi5FinishesOfCategory(const QString &database, int katNr, const TEventTiming &timing);

// The leg time from which a leg of an SI-card 5 is reported at the read: a
// 12-hour clock cannot tell such a leg from one 12 hours shorter.
constexpr WKZeit Si5SuspectLegTime = 11 * 36000;

} // namespace rdesk
