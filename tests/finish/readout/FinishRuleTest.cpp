// The finish-time and changeover rule of every finish writer, as a table.

#include "finish/readout/FinishRule.h"

#include <gtest/gtest.h>

#include <string>

namespace rdesk {
namespace {

// Checks ApplyFinishRule, which decides from the writer, the leg and the times at hand whether a
// leg's finish and the next leg's start are written, and with what value. One loop copies each row
// of cases into a TFinishRuleInput and compares both times, both write flags and, where a row asks
// for it, the origin of the finish. A second test covers the arrival's yes-or-no decision alone.
// The four times differ from one another, so a failing row shows which source a result came from.
constexpr WKZeit F = 12345;      // the card's finish
constexpr WKZeit T = 23456;      // a typed finish
constexpr WKZeit OldZ = 11111;   // the team's stored Ziel n
constexpr WKZeit OldS = 22222;   // the team's stored Start n+1
// Must differ from every time a row can expect, or a written value would be taken for "not
// written".
constexpr WKZeit Keep = -99;     // "not written" in the table

// The rows fill this by position, so the order of the members is part of the table: one inserted
// in the middle shifts the values of existing rows. A row that changes a late default has to spell
// out those before it.
struct Case
{
    const char *name;
    TFinishWriter writer;
    // The leg n being written and the number of legs in the category; the rows for a missing
    // category have 0 legs.
    int leg, legs;
    bool useFinish;
    int finishType;
    // If this holds MassStartMarker, the rows of all four writers expect the finish to be written
    // and this start to stay.
    WKZeit nextStart;   // stored Start n+1
    WKZeit expZiel;     // Keep: not written
    WKZeit expStart;    // Keep: not written
    // The leg with a start of its own, -1 for none. It blocks the changeover only into that leg:
    // with 3, a finish on leg 2 leaves the next start alone, while a finish on leg 3 of 4 still
    // sets the start of leg 4.
    int restart = -1;
    bool cardPresent = true;
    WKZeit typed = T;
    // Matters for a manual entry without a time: with status 0 the empty time clears finish and
    // next start, with status 2 the stored 11111 is written again to both. That is a write with
    // the old value, not Keep.
    int status = 0;
    // Compared with shownCard to tell where the stored finish came from. If both are 11111 the
    // card gave it, and an evaluation in timing replaces it with 12345. If shownCard is 23456 or
    // NoTime, the finish was typed: it stays, and the next start becomes 11111.
    WKZeit ziel = OldZ;
    // CardEvaluation: the finish the card gave the leg when shown (by
    // default the stored one), the card's finish punch typed, a chip move.
    WKZeit shownCard = OldZ;
    bool cardTyped = false;
    // After a move the former card's finish must not stay: under finish order a stored 11111 that
    // equals shownCard becomes NoTime, as does the next start. A typed finish stays.
    bool moved = false;
    WKZeit card = F; // the card's finish
    // CardEvaluation: the new Ziel n is the card's finish (1), the leg's own
    // (0); -1: not checked.
    int expFromCard = -1;
};

using W = TFinishWriter;

// The writers differ on the last leg. Arrival and evaluation still change over on leg 3 of 3 and
// stop only at leg 10, while manual entry and punch order write no next start there. An evaluation
// whose typed finish equals the stored one writes just the next start, and with an empty card
// nothing at all.
const Case cases[] = {
    // Card arrival
    {"arrival timing writes finish and changeover", W::CardArrival, 2, 3, true, 0, OldS, F, F},
    {"arrival without finish station writes nothing", W::CardArrival, 2, 3, false, 0, OldS, Keep, Keep},
    {"arrival finish order writes nothing", W::CardArrival, 2, 3, true, 1, OldS, Keep, Keep},
    {"arrival relay mode before the last leg", W::CardArrival, 2, 3, true, 2, OldS, F, F},
    {"arrival relay mode on the last leg writes nothing", W::CardArrival, 3, 3, true, 2, OldS, Keep, Keep},
    {"arrival keeps the mass-start marker", W::CardArrival, 2, 3, true, 0, MassStartMarker, F, Keep},
    {"arrival last leg of a short category changes over", W::CardArrival, 3, 3, true, 0, OldS, F, F},
    {"arrival leg 10 has no changeover", W::CardArrival, 10, 10, true, 0, OldS, F, Keep},
    {"arrival missing category in relay mode", W::CardArrival, 1, 0, true, 2, OldS, Keep, Keep},
    {"arrival leaves the pursuit start of a restart leg", W::CardArrival, 2, 3, true, 0, OldS, F, Keep, 3},
    {"arrival changes over into the leg after a restart leg", W::CardArrival, 3, 4, true, 0, OldS, F, F, 3},
    // Card evaluation
    {"evaluation timing takes the card finish", W::CardEvaluation, 2, 3, true, 0, OldS, F, F, -1, true, T, 0,
     OldZ, OldZ, false, false, F, 1},
    // A finish punch typed by the jury is a typed finish, the leg's own.
    {"evaluation timing: a typed finish punch is the leg's own", W::CardEvaluation, 2, 3, true, 0, OldS, F, F, -1,
     true, T, 0, OldZ, OldZ, true, false, F, 0},
    {"evaluation timing: the card's own punch typed again is the leg's own", W::CardEvaluation, 2, 3, true, 0,
     OldS, Keep, OldZ, -1, true, T, 0, OldZ, OldZ, true, false, OldZ, 0},
    {"evaluation relay mode takes the typed finish", W::CardEvaluation, 2, 3, true, 2, OldS, T, T},
    {"evaluation without finish station takes the typed finish", W::CardEvaluation, 3, 3, false, 0, OldS, T, T},
    {"evaluation same typed finish copies the stored finish", W::CardEvaluation, 2, 3, true, 1, OldS, Keep, OldZ,
     -1, true, OldZ},
    {"evaluation skips the runner before a restart", W::CardEvaluation, 2, 4, true, 0, OldS, F, Keep, 3},
    {"evaluation keeps the mass-start marker", W::CardEvaluation, 2, 3, true, 0, MassStartMarker, F, Keep},
    {"evaluation leg 10 has no changeover", W::CardEvaluation, 10, 10, true, 0, OldS, F, Keep},
    {"evaluation empty card, same typed finish: nothing", W::CardEvaluation, 2, 3, true, 1, OldS, Keep, Keep, -1,
     false, OldZ},
    {"evaluation empty card, typed finish changes over", W::CardEvaluation, 2, 3, true, 1, OldS, T, T, -1, false},
    {"evaluation empty card in timing writes nothing", W::CardEvaluation, 2, 3, true, 0, OldS, Keep, Keep, -1,
     false},
    // A finish the card did not give the leg was typed (at the finish desk,
    // over the card's finish or after a card without one): it stays unless
    // the card's finish punch is typed; a leg without finish takes the card's.
    {"evaluation timing keeps a finish typed over the card's", W::CardEvaluation, 2, 3, true, 0, OldS, Keep, OldZ,
     -1, true, T, 0, OldZ, T},
    {"evaluation timing keeps a finish typed after a card without finish", W::CardEvaluation, 2, 3, true, 0, OldS,
     Keep, OldZ, -1, true, T, 0, OldZ, NoTime},
    {"evaluation timing: the typed finish punch replaces a typed finish", W::CardEvaluation, 2, 3, true, 0, OldS, F,
     F, -1, true, T, 0, OldZ, NoTime, true},
    {"evaluation timing gives a leg without finish the card's", W::CardEvaluation, 2, 3, true, 0, OldS, F, F, -1,
     true, T, 0, NoTime, NoTime},
    // The save after a chip move follows the card arrival.
    {"chip move in relay mode before the last leg takes the card finish", W::CardEvaluation, 2, 3, true, 2, OldS, F,
     F, -1, true, OldZ, 0, OldZ, OldZ, false, true},
    {"chip move in relay mode on the last leg keeps the finish", W::CardEvaluation, 3, 3, true, 2, OldS, Keep, OldZ,
     -1, true, OldZ, 0, OldZ, NoTime, false, true},
    {"chip move in relay mode keeps a typed finish", W::CardEvaluation, 2, 3, true, 2, OldS, Keep, OldZ, -1, true,
     OldZ, 0, OldZ, NoTime, false, true},
    {"chip move of a card without finish clears the former card's", W::CardEvaluation, 2, 3, true, 2, OldS, NoTime,
     NoTime, -1, true, OldZ, 0, OldZ, OldZ, false, true, NoTime},
    {"chip move under finish order clears the former card's finish", W::CardEvaluation, 2, 3, true, 1, OldS,
     NoTime, NoTime, -1, true, OldZ, 0, OldZ, OldZ, false, true},
    {"chip move under finish order keeps a typed finish", W::CardEvaluation, 2, 3, true, 1, OldS, Keep, OldZ, -1,
     true, OldZ, 0, OldZ, NoTime, false, true},
    {"plain save of a card without finish keeps the earlier read's", W::CardEvaluation, 2, 3, true, 0, OldS, Keep,
     OldZ, -1, true, OldZ, 0, OldZ, OldZ, false, false, NoTime},
    // Manual entry
    {"manual typed finish changes over", W::ManualEntry, 1, 3, false, 1, OldS, T, T},
    {"manual last leg: no changeover", W::ManualEntry, 3, 3, true, 0, OldS, T, Keep},
    {"manual cleared finish copies no time", W::ManualEntry, 1, 3, true, 0, OldS, NoTime, NoTime, -1, true,
     NoTime},
    {"manual status with empty time keeps the finish", W::ManualEntry, 1, 3, true, 0, OldS, OldZ, OldZ, -1, true,
     NoTime, 2},
    {"manual status with a time takes it", W::ManualEntry, 1, 3, true, 0, OldS, T, T, -1, true, T, 4},
    {"manual keeps the mass-start marker", W::ManualEntry, 1, 3, true, 0, MassStartMarker, T, Keep},
    {"manual missing category: no changeover", W::ManualEntry, 1, 0, true, 0, OldS, T, Keep},
    {"manual leaves the pursuit start of a restart leg", W::ManualEntry, 1, 3, true, 0, OldS, T, Keep, 2},
    // Finish punch order
    {"punch order changes over", W::FinishPunchOrder, 1, 3, true, 1, OldS, T, T},
    {"punch order last leg", W::FinishPunchOrder, 3, 3, true, 1, OldS, T, Keep},
    {"punch order cleared time", W::FinishPunchOrder, 1, 3, true, 1, OldS, NoTime, NoTime, -1, true, NoTime},
    {"punch order keeps the mass-start marker", W::FinishPunchOrder, 2, 3, true, 1, MassStartMarker, T, Keep},
    {"punch order leaves the pursuit start of a restart leg", W::FinishPunchOrder, 2, 3, true, 1, OldS, T, Keep, 3},
    {"punch order marker value is no time to carry", W::FinishPunchOrder, 1, 3, true, 1, OldS, 36000100, Keep, -1,
     true, 36000100},
};

TEST(FinishRule, EveryWriterFollowsItsVariant)
{
    // The checks are EXPECTs, so one failing row does not hide those after it; the trace names the
    // row.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFinishRuleInput in;
        in.Writer = c.writer;
        in.Leg = c.leg;
        in.LegCount = c.legs;
        in.RestartLeg = c.restart;
        in.UseFinish = c.useFinish;
        in.FinishType = c.finishType;
        in.Ziel = c.ziel;
        in.NextStart = c.nextStart;
        in.CardFinish = c.card;
        in.CardPresent = c.cardPresent;
        in.TypedFinish = c.typed;
        in.Status = c.status;
        in.ShownCardFinish = c.shownCard;
        in.CardFinishTyped = c.cardTyped;
        in.ChipMoved = c.moved;
        const TFinishRuleResult r = ApplyFinishRule(in);
        // Most rows leave this at -1, as the origin matters only where a typed finish punch has to
        // be told from the card's.
        if (c.expFromCard >= 0) {
            EXPECT_EQ(r.ZielFromCard, c.expFromCard == 1);
        }
        if (c.expZiel == Keep) {
            EXPECT_FALSE(r.WriteZiel);
            // Even without a write the result has to carry the stored finish, so that it can be
            // read without looking at the flag; the next start below follows the same rule.
            EXPECT_EQ(r.Ziel, c.ziel);
        } else {
            EXPECT_TRUE(r.WriteZiel);
            EXPECT_EQ(r.Ziel, c.expZiel);
        }
        if (c.expStart == Keep) {
            EXPECT_FALSE(r.WriteNextStart);
            EXPECT_EQ(r.NextStart, c.nextStart);
        } else {
            EXPECT_TRUE(r.WriteNextStart);
            EXPECT_EQ(r.NextStart, c.expStart);
        }
    }
}

TEST(FinishRule, ArrivalTakesTheFinishByTheEventSettings)
{
    // The arguments are finish station in use, finish type, leg and number of legs. Type 2 takes
    // the finish on leg 2 of 3 but not on leg 3, type 1 refuses it even on leg 1, and without a
    // finish station type 0 refuses it too.
    EXPECT_TRUE(ArrivalTakesFinish(true, 0, 3, 3));
    EXPECT_TRUE(ArrivalTakesFinish(true, 2, 2, 3));
    EXPECT_FALSE(ArrivalTakesFinish(true, 2, 3, 3));
    EXPECT_FALSE(ArrivalTakesFinish(true, 1, 1, 3));
    EXPECT_FALSE(ArrivalTakesFinish(false, 0, 1, 3));
}

} // namespace
} // namespace rdesk
