#include "finish/readout/FinishRule.h"

#include "data/RlyResults.h"
#include "platform/db/Table.h"

#include <algorithm>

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
    const TeamTimes before = TimesBeforeEdit(teiln);
    if (r.WriteZiel)
        teiln.FieldByName(QStringLiteral("Ziel%1").arg(rule.Leg)).SetAsInteger(r.Ziel);
    if (r.WriteNextStart)
        teiln.FieldByName(QStringLiteral("Start%1").arg(rule.Leg + 1)).SetAsInteger(r.NextStart);
    // The team follows from its facts: the starts from the finishes before
    // them, the cards' finishes from those starts. A leg whose finish
    // contradicts the start it would get keeps the start it had (a finish
    // typed too late and put right later gives every value back).
    TTeamSettled settled = SettleTeam(teiln, timing, before);
    // A later leg that kept its start after a leg placed again is named
    // with that leg (`TRejudgedLeg::NextStartKept`); any other with this one.
    for (const int leg : settled.KeptStarts) {
        const bool afterMoved = std::any_of(settled.Moved.begin(), settled.Moved.end(),
                                            [leg](const TRejudgedLeg &m) { return m.Leg == leg - 1; });
        written.NextStartKept = written.NextStartKept || (leg > rule.Leg && !afterMoved);
    }
    written.Rejudged = std::move(settled.Moved);
    return written;
}

} // namespace rdesk
