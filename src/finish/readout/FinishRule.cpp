#include "finish/readout/FinishRule.h"

#include "data/RlyResults.h"
#include "platform/db/Table.h"

namespace rdesk {

namespace {

// The next runner's start is left alone when it is the mass-start marker or
// the start of a restart leg (a pursuit start the restart computation
// writes): every writer keeps to this.
bool nextStartFree(const TFinishRuleInput &in)
{
    const bool beforeRestart = in.RestartLeg > 0 && in.RestartLeg == in.Leg + 1;
    return in.Leg >= 1 && in.Leg < MaxLegs && in.NextStart != MassStartMarker && !beforeRestart;
}

void changeOver(const TFinishRuleInput &in, TFinishRuleResult &out, bool allowed)
{
    if (allowed && nextStartFree(in)) {
        out.WriteNextStart = true;
        out.NextStart = out.Ziel;
    }
}

TFinishRuleResult arrival(const TFinishRuleInput &in, TFinishRuleResult out)
{
    if (!ArrivalTakesFinish(in.UseFinish, in.FinishType, in.Leg, in.LegCount) || in.CardFinishRefused)
        return out;
    out.WriteZiel = true;
    out.Ziel = in.CardFinish;
    changeOver(in, out, true);
    return out;
}

TFinishRuleResult evaluation(const TFinishRuleInput &in, TFinishRuleResult out)
{
    const bool fromCard = in.ChipMoved ? ArrivalTakesFinish(in.UseFinish, in.FinishType, in.Leg, in.LegCount)
                                       : in.UseFinish && in.FinishType == 0;
    // A finish the card did not give the leg was typed: it is not the card's
    // to replace.
    const bool ownFinish = in.Ziel < NoTime && in.Ziel != in.ShownCardFinish;
    if (in.CardPresent) {
        // A card without finish punch gives a plain save nothing to take.
        const bool gives = in.CardFinish < NoTime || in.ChipMoved || in.CardFinishTyped;
        if (fromCard && in.CardFinishRefused) {
            // The card's finish lies before the leg's start: the leg keeps
            // what it holds, but for the finish a former card gave it, which
            // went with that card after a chip move.
            if (in.ChipMoved && !ownFinish && out.Ziel < NoTime) {
                out.WriteZiel = true;
                out.Ziel = NoTime;
            }
        } else if (fromCard && gives && (in.CardFinishTyped || !ownFinish)) {
            // A finish punch the user typed is a typed finish: the leg's
            // own, which stays with it whatever the mode and wherever the
            // card goes.
            out.ZielFromCard = in.CardFinish < NoTime && !in.CardFinishTyped;
            if (out.Ziel != in.CardFinish) {
                out.WriteZiel = true;
                out.Ziel = in.CardFinish;
            }
        } else if (!fromCard && in.ChipMoved && !ownFinish && out.Ziel < NoTime) {
            // The finish the former card gave went with it; the card that
            // came gives none here.
            out.WriteZiel = true;
            out.Ziel = NoTime;
        }
        changeOver(in, out, true);
    }
    // Nothing is typed in a chip move.
    if (!fromCard && !in.ChipMoved && out.Ziel != in.TypedFinish) {
        out.WriteZiel = true;
        out.Ziel = in.TypedFinish;
        changeOver(in, out, true);
    }
    return out;
}

TFinishRuleResult manual(const TFinishRuleInput &in, TFinishRuleResult out)
{
    if (!(in.Status != 0 && in.TypedFinish == NoTime)) {
        out.Ziel = in.TypedFinish;
    }
    out.WriteZiel = true;
    changeOver(in, out, in.Leg < in.LegCount);
    return out;
}

TFinishRuleResult punchOrder(const TFinishRuleInput &in, TFinishRuleResult out)
{
    out.WriteZiel = true;
    out.Ziel = in.TypedFinish;
    changeOver(in, out, in.TypedFinish <= NoTime && in.Leg < in.LegCount);
    return out;
}

} // namespace

TFinishRuleResult ApplyFinishRule(const TFinishRuleInput &in)
{
    TFinishRuleResult out;
    out.Ziel = in.Ziel;
    out.NextStart = in.NextStart;
    switch (in.Writer) {
    case TFinishWriter::CardArrival:
        return arrival(in, out);
    case TFinishWriter::CardEvaluation:
        return evaluation(in, out);
    case TFinishWriter::ManualEntry:
        return manual(in, out);
    case TFinishWriter::FinishPunchOrder:
        return punchOrder(in, out);
    }
    return out;
}

TFinishWritten WriteFinishRuleResult(db::Table &teiln, const TFinishRuleInput &rule, const TFinishRuleResult &r,
                                     const TEventTiming &timing)
{
    TFinishWritten written;
    if (r.WriteZiel)
        teiln.FieldByName(QStringLiteral("Ziel%1").arg(rule.Leg)).SetAsInteger(r.Ziel);
    if (!r.WriteNextStart)
        return written;
    // No writer gives a leg a start after its finish: where the next leg
    // keeps a finish before this one (typed, another runner's card: a card
    // read for the wrong leg, or its own card read against the start it
    // has), its start stays, and so does its finish. The finish is looked at
    // as it stands: placing the next leg's card again against a start after
    // it would only push that finish on by half a day or a day.
    const db::Field &nextFinish = teiln.FieldByName(QStringLiteral("Ziel%1").arg(rule.Leg + 1));
    if (NextLegKeepsItsStart(nextFinish.IsNull() ? NoTime : nextFinish.AsInteger(), r.NextStart)) {
        written.NextStartKept = true;
        return written;
    }
    teiln.FieldByName(QStringLiteral("Start%1").arg(rule.Leg + 1)).SetAsInteger(r.NextStart);
    // The next runner starts elsewhere now: an SI-card 5 finish of his (and
    // of those after him) is placed against it again.
    if (r.NextStart == rule.NextStart)
        return written;
    written.Rejudged = RejudgeSi5Finishes(teiln, rule.Leg + 1, timing);
    return written;
}

} // namespace rdesk
