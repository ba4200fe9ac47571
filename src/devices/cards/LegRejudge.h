#pragma once
// A card whose clock cannot tell the time of its finish punch whole: an
// SI-card 5 counts on a 12-hour clock, a 24-hour card whose weekday the
// event does not use (SPORTident/SC6UseWeekday off) counts on a 24-hour
// clock without the day. The read places such a finish against the leg's
// start (the first half-day position after it; the day of the start), and a
// finish placed against a start that was wrong lies half a day or a day off.
// So a team's times are settled from its facts after every write
// (SettleTeam): each leg starts at the finish before it unless it has a start
// of its own, and the finish a card gave its leg is placed against that start
// by the read's own rule, every card kind alike; a finish typed at a desk or
// by the jury stays. A leg that holds no finish because its card's finish was
// refused against the start it had (and that nobody typed since) gets the
// card's finish by the same rule once the start allows it.

#include "data/RlyResults.h"
#include "devices/cards/SIKartenDB.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace rdesk {

namespace db {
class Database;
class Table;
} // namespace db

// A leg whose finish was placed again.
struct TRejudgedLeg
{
    int Leg = 0;
    WKZeit OldFinish = NoTime;
    WKZeit NewFinish = NoTime;
    // What the card's clock cannot tell (ClockPeriod): HalfDay for an
    // SI-card 5, OneDay for a 24-hour card without weekday.
    WKZeit Period = HalfDay;
    // The next leg holds a finish before the new one: its start stayed
    // (and nothing after it was judged again).
    bool NextStartKept = false;
};

// The part of the time a card's clock cannot tell: HalfDay for a 12-hour
// card (SI-card 5), OneDay for a 24-hour card when the weekday is not used
// (`options`.SC6UseWeekday off), 0 for a card that knows its time (Emit, a
// 24-hour card with its weekday).
WKZeit ClockPeriod(const TSITeilnSatz &card, const TCardOptions &options);

// The leg time from which the read names a leg of such a card: an hour
// short of the period (11 hours on an SI-card 5, 23 on a 24-hour card
// without weekday). A clock that cannot tell the period cannot tell such a
// leg from one a period shorter: the mark of a wrong start. 0: never.
WKZeit SuspectLegTime(const TSITeilnSatz &card, const TCardOptions &options);

// What a card's finish punch gives its leg: every writer that takes a
// card's finish for a leg (the read, the entry of cards from a chip log or
// station memories, the card check, a save in "Chips auswerten") places it
// by this one rule.
struct TPlacedFinish
{
    // The finish for the leg (NoTime: none).
    WKZeit Finish = NoTime;
    // The card's finish that no leg takes (NoTime: none was refused): one
    // before the leg's own start, or one that would make a leg of 12 hours
    // or more (`LongLeg`).
    WKZeit Refused = NoTime;
    // The refused finish lies 12 hours or more after the start of a 24-hour
    // card without weekday in an event that lasts less than 12 hours
    // (SC5Use12H off): no leg of such an event lasts that long.
    bool LongLeg = false;
    bool refused() const { return Refused != NoTime; }
};

// The finish `evaluated` the card `card` gives the leg starting at `start`
// (GetStartFinish after SetStartFinish against that start: a card of a
// ClockPeriod is placed in the first period after the start). Where
// `asStored` and the leg still holds (`ziel`) the finish the card gave it
// when it was stored (LegFinish), within a period after the start, that
// finish stays as stored (a change of the settings since the read does not
// move it); a leg that holds none, or whose start has moved since so that
// the stored finish lies before it or more than a period after it, gets
// the finish placed against its start. A finish before the start (a card
// that knows its time, read for a leg that started after it; a 24-hour card
// without weekday whose finish only the next day would put 12 hours or more
// after the start, in an event that lasts less than 12 hours: see
// SetStartFinish) is refused, and so is a finish of such a card 12 hours or
// more after the start on the start's day in such an event (`LongLeg`).
TPlacedFinish PlaceCardFinish(const TDBSITeilnSatz &card, WKZeit evaluated, WKZeit start, WKZeit ziel,
                              bool asStored);

// True when the card arrival takes leg `leg`'s finish from the card (of a
// category of `legCount` legs): UseFinish on, FinishType 0 ("Zeitnahme"), or
// 2 ("Staffel-Modus") before the last leg.
bool ArrivalTakesFinish(bool useFinish, int finishType, int leg, int legCount);

// The protocol row (without its leading blanks) of a finish written while
// the next leg holds a finish before it: the next start stayed, and so did
// that finish.
QString NextStartKeptText();

// What settling a team did.
struct TTeamSettled
{
    // The legs whose finish was placed again, in leg order.
    std::vector<TRejudgedLeg> Moved;
    // The legs whose start stayed as it was before the write: the finish
    // they hold (typed, or their card's) contradicts the start the leg
    // before gives them (a finish before it; a card of a ClockPeriod whose
    // only placement gives a leg of SuspectLegTime or more).
    std::vector<int> KeptStarts;
};

// The times the team row on which `teiln` stands held before its current
// edit (its stored values when it is not in edit state).
TeamTimes TimesBeforeEdit(const db::Table &teiln);

// Records `finish` as the finish the card on whose row `siTeiln` stands gave
// its leg (nothing in a table stored before that record existed).
void RecordCardLegFinish(db::Table &siTeiln, WKZeit finish);

// The start settings of category `katNr` as stored now; none when there is
// no such category. (A kept statement: every card read asks.)
std::optional<CategoryStart> StoredCategoryStart(const db::Database &db, int katNr);

// A stored card of a leg of a team, as its row tells without loading it.
struct TLegCard
{
    int RunnerId = 0;
    std::uint8_t Version = 0;         // SCVersion
    std::optional<WKZeit> LegFinish;  // ZielVomChip: the finish the card gave its leg
    bool FinishPunch = false;         // the card holds a finish punch
    // The card holds a start punch; none where only the loaded card can
    // tell (an Emit card counts its times from the read).
    std::optional<bool> StartPunch;
};

// The legs of team `teamId` whose runner has a stored card, as stored now
// (one query). A leg of two runners (an event repaired by hand) gives the
// card of the last.
std::map<int, TLegCard> StoredTeamCards(const db::Database &db, int teamId);

// The card cursor of a batch that settles many teams (the card check): its
// own cursor on `SITeiln` of the event and the card record it loads into,
// lent to each settling. A settling without one reads the team's cards by
// themselves.
struct TSettleCards
{
    db::Table *SITeiln = nullptr;
    TDBSITeilnSatz *Card = nullptr;
};

// Settles the team on which `teiln` stands (in edit state) from its facts,
// from leg 1 on: each leg goes off at the finish of the leg before unless it
// has a start of its own (leg 1 the category's, the mass-start marker, the
// pursuit start of a restart leg, the card's start punch where the event uses
// it); a finish the leg holds as its card's (the finish the card gave it, or
// none where the card's was refused, while the event takes that leg's finish
// from its card) is placed against that start by the read's rule
// (PlaceCardFinish, every card kind); a typed finish stays as typed. Where a
// leg's facts contradict the start the leg before gives it, the leg keeps
// the start it had before the write (`before`) and its finish, and the
// legs after go on from there; the next write to the team looks at it
// again. The new finishes and starts are written into the row (the caller
// posts it), the cards' recorded leg finishes into their `SITeiln` rows,
// inside the caller's transaction. `timing` gives the zero time, date and
// finish settings. A card whose leg holds its finish after the start, within
// what its clock tells whole, is taken as placed without loading it, unless
// `loadEveryCard` (the card check, after the zero time or the settings
// changed). The start of the unused leg after a category's last follows
// that leg's finish where the finish is its card's, as the card's changeover
// writes it (not where the runner after is marked for the mass start).
// `lent`: a batch's card cursor (see TSettleCards). Database errors pass to
// the caller.
TTeamSettled SettleTeam(db::Table &teiln, const TEventTiming &timing, const TeamTimes &before,
                        bool loadEveryCard = false, const TSettleCards &lent = {});

// The writers that move a leg's start call this after the change, in their
// transaction: SettleTeam against the times the row held before the edit,
// returning the legs whose finish moved (`NextStartKept` on a leg whose next
// leg kept its start).
std::vector<TRejudgedLeg> RejudgeSi5Finishes(db::Table &teiln, const TEventTiming &timing,
                                             const TSettleCards &lent = {});

// Judges the legs of every team of category `katNr` again after the
// category's start or mass-start time changed (leg 1 starts at the one, a
// leg marked for the mass start or changing over after it at the other). Each
// team is posted in turn inside the caller's transaction (the category's row
// as it now stands in `database`). Returns the number of legs whose finish
// moved. Database errors pass to the caller.
int RejudgeSi5FinishesOfCategory(const QString &database, int katNr, const TEventTiming &timing);


} // namespace rdesk
