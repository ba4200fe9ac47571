#include "finish/evaluation/ChipMove.h"

#include "finish/readout/FinishRule.h"

#include "data/Lookups.h"
#include "data/NavWKDatenArchiv.h"
#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QVariant>
#include <QVector>

namespace rdesk {

using namespace evaluation;

namespace {

const QString IdNr = QStringLiteral("IdNr");
const QString SIKartenNr = QStringLiteral("SIKartenNr");
const QString FormerChip = QStringLiteral("SIKartenNrVorher");

[[noreturn]] void inconsistent()
{
    throw EUserError(Translate(QStringLiteral("Datenbank inkonsistent")));
}

void stepDone(const TStepHook &step, const char *name)
{
    if (step)
        step(name);
}

void setChip(db::Table &teilnSt, int runnerId, int chip)
{
    if (!LocateId(teilnSt, runnerId))
        inconsistent();
    EditFresh(teilnSt, runnerId);
    teilnSt.FieldByName(SIKartenNr).SetAsInteger(chip);
    teilnSt.Post();
}

// Deletes the card row of `runnerId` when there is one.
void deleteCardRow(db::Table &siTeiln, int runnerId)
{
    if (siTeiln.Locate(IdNr, runnerId))
        siTeiln.Delete();
}

// The chip number runner `runnerId` is registered with (-1: none).
int chipOf(db::Table &teilnSt, int runnerId)
{
    if (!LocateId(teilnSt, runnerId))
        inconsistent();
    return IntOf(teilnSt, SIKartenNr);
}

// The chip number the runner who holds the card row of `runnerId` had before
// the card was moved to him (-1: none known; an event whose card table lacks
// the column knows none). The card's own number is never one he gets back
// when it leaves (the row was stored anew for that chip since).
int formerChipOfCard(db::Table &siTeiln, int runnerId)
{
    const db::Field *former = siTeiln.FindField(FormerChip);
    if (!former || !siTeiln.Locate(IdNr, runnerId) || former->IsNull())
        return -1;
    const int chip = former->AsInteger();
    return chip == IntOf(siTeiln, SIKartenNr) ? -1 : chip;
}

// Gives the card row of `from` to runner `to`, who had the chip number
// `toFormerChip` before: the row keeps it, so that the card leaving him
// again gives it back (unless the card table lacks the column).
void rekeyCardRow(db::Table &siTeiln, int from, int to, int toFormerChip)
{
    if (!siTeiln.Locate(IdNr, from))
        inconsistent();
    EditFresh(siTeiln, from);
    siTeiln.FieldByName(IdNr).SetAsInteger(to);
    if (db::Field *former = siTeiln.FindField(FormerChip)) {
        if (toFormerChip > 0)
            former->SetAsInteger(toFormerChip);
        else
            former->Clear();
    }
    siTeiln.Post();
}

// The chip number a runner gets whose card has left him: the one he had
// before the card was moved to him, unless another runner has it now (a
// chip number names one runner); otherwise none.
int chipAfterCardLeft(TEvalTables &t, int runnerId, int formerChip)
{
    if (formerChip <= 0)
        return -1;
    const QVariant others = t.TeilnSt.GetDatabase()->scalar(
        QStringLiteral("SELECT COUNT(*) FROM TeilnSt WHERE SIKartenNr = ? AND IdNr <> ?"), {formerChip, runnerId});
    return others.toInt() == 0 ? formerChip : -1;
}

// Removes a reserve place: its runner and its team.
void deleteReserve(TEvalTables &t, int runnerId, int teamId)
{
    if (LocateId(t.TeilnSt, runnerId))
        t.TeilnSt.Delete();
    if (LocateId(t.Teiln, teamId))
        t.Teiln.Delete();
}

// What a runner's stored card gave his leg when it was stored (NoTime: no
// finish; for a card stored before that was recorded, the finish the card
// arrival takes from it now) and whether it is mispunched there.
struct TCardOnLeg
{
    WKZeit Finish = NoTime;
    bool Mispunched = false;
};

TCardOnLeg cardOnLeg(TEvalTables &t, const TEvalSettings &settings, int runnerId)
{
    TDBSITeilnSatz card(-1, settings.TimeFormat, settings.ZeroDate, settings.ZeroTime, settings.ShowClockTime);
    if (!LoadRunnerCard(t, settings, card, runnerId))
        inconsistent();
    TCardOnLeg on;
    if (CardIsEmpty(card))
        return on;
    if (card.LegFinish) {
        on.Finish = *card.LegFinish;
    } else {
        // Stored before that was recorded: the finish the card arrival
        // takes from it on this leg now.
        int legCount = UnknownCategoryLegs;
        if (t.Kat.Locate(QStringLiteral("KatNr"), IntOf(t.Teiln, QStringLiteral("KatNr"))))
            legCount = IntOf(t.Kat, QStringLiteral("AnzL"));
        const int leg = IntOf(t.TeilnSt, QStringLiteral("LNr"));
        if (ArrivalTakesFinish(settings.Options.UseFinish, settings.Options.FinishType, leg, legCount))
            on.Finish = CardFinishOf(card);
    }
    on.Mispunched = card.CheckResult() == TCheckResult::Mispunched;
    return on;
}

// The leg a card has left. Where the card gave the leg its finish (the
// stored finish is the one the card gave when it was stored),
// the leg is as if no card had come: no finish, status OK, and no changeover
// from it (the mass-start marker and the start of a restart leg stay). A
// finish the card did not give (typed at the finish desk or here, with a
// card without finish punch or over the card's, or with no finish from the
// cards at all) is the leg's own and stays with its changeover; so does its
// status, unless it is the mispunch of the card that left.
void leaveLeg(TEvalTables &t, int teamId, int leg, const TCardOnLeg &card)
{
    if (leg < 1 || leg > MaxLegs)
        return;
    if (!LocateId(t.Teiln, teamId))
        inconsistent();
    int restart = -1;
    if (t.Kat.Locate(QStringLiteral("KatNr"), IntOf(t.Teiln, QStringLiteral("KatNr"))))
        restart = IntOf(t.Kat, QStringLiteral("RestartStr"));
    const QString ziel = QStringLiteral("Ziel%1").arg(leg), status = QStringLiteral("NcKen%1").arg(leg);
    const bool finishOfCard = IsValidTime(card.Finish) && TimeOf(t.Teiln, ziel) == card.Finish;
    const bool statusOfCard = card.Mispunched && IntOf(t.Teiln, status) == 3;
    if (!finishOfCard && !statusOfCard)
        return;
    EditFresh(t.Teiln, teamId);
    t.Teiln.FieldByName(status).SetAsInteger(0);
    if (finishOfCard) {
        t.Teiln.FieldByName(ziel).SetAsInteger(NoTime);
        if (leg < MaxLegs) {
            const QString next = QStringLiteral("Start%1").arg(leg + 1);
            if (TimeOf(t.Teiln, next) != MassStartMarker && !(restart > 0 && restart == leg + 1))
                t.Teiln.FieldByName(next).SetAsInteger(NoTime);
        }
        // A card read holds back the changeover into a leg whose finish lies
        // before it; with that finish gone the leg starts at the finish of
        // the leg before.
        if (leg > 1 && restart != leg) {
            const QString start = QStringLiteral("Start%1").arg(leg);
            const WKZeit before = TimeOf(t.Teiln, QStringLiteral("Ziel%1").arg(leg - 1));
            if (TimeOf(t.Teiln, start) == NoTime && IsValidTime(before))
                t.Teiln.FieldByName(start).SetAsInteger(before);
        }
    }
    t.Teiln.Post();
}

int teamOf(TEvalTables &t, int runnerId)
{
    if (!LocateId(t.TeilnSt, runnerId))
        inconsistent();
    return IntOf(t.TeilnSt, QStringLiteral("StIdNr"));
}

// Runs `writes` in one transaction, once the rows of `asShown` are found as
// they were shown; on failure the cursors forget what was written and the
// error goes on to the caller.
template <typename F>
void inOneTransaction(TEvalTables &t, const QList<TEvalStored> &asShown, F writes)
{
    try {
        db::Transaction tx(*t.Teiln.GetDatabase());
        for (const TEvalStored &shown : asShown)
            CheckStoredAsShown(t, shown);
        writes();
        tx.commit();
    } catch (...) {
        ForgetRolledBack({&t.Teiln, &t.TeilnSt, &t.SITeiln});
        throw;
    }
    for (db::Table *table : {&t.Teiln, &t.TeilnSt, &t.SITeiln}) {
        table->FlushBuffers();
        table->Refresh();
    }
}

} // namespace

TChipSource ChipSourceOf(TEvalTables &t, db::DataSet &club, int runnerId)
{
    TChipSource source;
    const int teamId = teamOf(t, runnerId);
    source.RunnerId = runnerId;
    source.TeamId = teamId;
    source.Leg = IntOf(t.TeilnSt, QStringLiteral("LNr"));
    source.Chip = IntOf(t.TeilnSt, SIKartenNr);
    if (!LocateId(t.Teiln, teamId))
        inconsistent();
    source.StartNr = IntOf(t.Teiln, QStringLiteral("StartNr"));
    source.TeamText = TeamDisplayName(t.Teiln, club);
    return source;
}

TMoveTarget MoveTargetOf(TEvalTables &t, const TChipSource &source, int targetId)
{
    if (targetId <= 0 || targetId == source.RunnerId)
        return TMoveTarget::Source;
    if (HasStoredCard(t, targetId))
        return TMoveTarget::WithCard;
    const int chip = chipOf(t.TeilnSt, targetId);
    return chip > 0 && chip != source.Chip ? TMoveTarget::WithChipNumber : TMoveTarget::WithoutCard;
}

bool IsReserveTeam(TEvalTables &t, int teamId)
{
    return LocateId(t.Teiln, teamId) && IntOf(t.Teiln, QStringLiteral("KatNr")) == ReserveKatNr;
}

bool HasStoredCard(TEvalTables &t, int runnerId)
{
    return LocateCard(runnerId, t.SITeiln);
}

void DeleteChip(TEvalTables &t, const TEvalSettings &settings, int runnerId, bool keepChipNumber,
                const TStepHook &step, const QList<TEvalStored> &asShown)
{
    inOneTransaction(t, asShown, [&] {
        const TCardOnLeg card = cardOnLeg(t, settings, runnerId);
        const int teamId = teamOf(t, runnerId);
        const int leg = IntOf(t.TeilnSt, QStringLiteral("LNr"));
        const int formerChip = formerChipOfCard(t.SITeiln, runnerId);
        deleteCardRow(t.SITeiln, runnerId);
        stepDone(step, "card");
        if (IsReserveTeam(t, teamId)) {
            deleteReserve(t, runnerId, teamId);
            stepDone(step, "reserve");
            return;
        }
        if (!keepChipNumber)
            setChip(t.TeilnSt, runnerId, chipAfterCardLeft(t, runnerId, formerChip));
        stepDone(step, "runner");
        leaveLeg(t, teamId, leg, card);
        stepDone(step, "team");
    });
}

void MoveChip(TEvalTables &t, const TEvalSettings &settings, const TChipSource &source, int targetId,
              double now, const TStepHook &step, const QList<TEvalStored> &asShown)
{
    if (targetId == source.RunnerId)
        return;
    inOneTransaction(t, asShown, [&] {
        const TCardOnLeg moved = cardOnLeg(t, settings, source.RunnerId);
        const WKZeit targetFormer = cardOnLeg(t, settings, targetId).Finish;
        const int sourceFormerChip = formerChipOfCard(t.SITeiln, source.RunnerId);
        const int targetChip = chipOf(t.TeilnSt, targetId);
        deleteCardRow(t.SITeiln, targetId);
        stepDone(step, "target card");
        rekeyCardRow(t.SITeiln, source.RunnerId, targetId, targetChip);
        stepDone(step, "card");
        setChip(t.TeilnSt, targetId, source.Chip);
        setChip(t.TeilnSt, source.RunnerId, chipAfterCardLeft(t, source.RunnerId, sourceFormerChip));
        stepDone(step, "runners");
        if (IsReserveTeam(t, source.TeamId)) {
            deleteReserve(t, source.RunnerId, source.TeamId);
        } else {
            leaveLeg(t, source.TeamId, source.Leg, moved);
        }
        stepDone(step, "source team");
        SaveMovedRunner(t, settings, targetId, now, targetFormer, step);
        stepDone(step, "saved");
    });
}

void SwapChips(TEvalTables &t, const TEvalSettings &settings, const TChipSource &source, int targetId,
               double now, const TStepHook &step, const QList<TEvalStored> &asShown)
{
    if (targetId == source.RunnerId)
        return;
    inOneTransaction(t, asShown, [&] {
        const WKZeit sourceFormer = cardOnLeg(t, settings, source.RunnerId).Finish;
        const WKZeit targetFormer = cardOnLeg(t, settings, targetId).Finish;
        // The target's card row is held in memory while its key is free.
        if (!t.SITeiln.Locate(IdNr, targetId))
            inconsistent();
        QVector<QVariant> held;
        QStringList names;
        for (int i = 0; i < t.SITeiln.FieldCount(); ++i) {
            const db::Field &f = t.SITeiln.Fields(i);
            if (f.Calculated())
                continue;
            names << f.FieldName();
            held << f.Value();
        }
        if (!LocateId(t.TeilnSt, targetId))
            inconsistent();
        const int targetChip = IntOf(t.TeilnSt, SIKartenNr);
        const int targetLeg = IntOf(t.TeilnSt, QStringLiteral("LNr"));
        const int targetTeam = IntOf(t.TeilnSt, QStringLiteral("StIdNr"));
        const int sourceChip = chipOf(t.TeilnSt, source.RunnerId);
        deleteCardRow(t.SITeiln, targetId);
        stepDone(step, "target card");
        rekeyCardRow(t.SITeiln, source.RunnerId, targetId, targetChip);
        stepDone(step, "card");
        setChip(t.TeilnSt, targetId, source.Chip);
        setChip(t.TeilnSt, source.RunnerId, targetChip);
        stepDone(step, "runners");
        // Each card row keeps the chip number its new holder had before.
        t.SITeiln.Append();
        for (int i = 0; i < names.size(); ++i) {
            QVariant value = held[i];
            if (names[i] == IdNr)
                value = source.RunnerId;
            else if (names[i] == FormerChip)
                value = sourceChip > 0 ? QVariant(sourceChip) : QVariant();
            t.SITeiln.FieldByName(names[i]).SetValue(value);
        }
        t.SITeiln.Post();
        stepDone(step, "held card");
        // The earlier leg of one team first.
        if (targetTeam == source.TeamId && source.Leg > targetLeg) {
            SaveMovedRunner(t, settings, targetId, now, targetFormer, step);
            SaveMovedRunner(t, settings, source.RunnerId, now, sourceFormer, step);
        } else {
            SaveMovedRunner(t, settings, source.RunnerId, now, sourceFormer, step);
            SaveMovedRunner(t, settings, targetId, now, targetFormer, step);
        }
        stepDone(step, "saved");
    });
}

} // namespace rdesk
