#include "finish/evaluation/ChipMove.h"

#include "finish/readout/FinishRule.h"

#include "data/Lookups.h"
#include "data/NavWKDatenArchiv.h"
#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/RunnerChips.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QSqlQuery>
#include <QVariant>
#include <QVector>

namespace rdesk {

using namespace evaluation;

namespace {

const QString IdNr = QStringLiteral("IdNr");
const QString SIKartenNr = QStringLiteral("SIKartenNr");

[[noreturn]] void inconsistent()
{
    throw EUserError(Translate(QStringLiteral("Datenbank inkonsistent")));
}

void stepDone(const TStepHook &step, const char *name)
{
    if (step)
        step(name);
}

// Deletes the card row of `runnerId` when there is one.
void deleteCardRow(db::Table &siTeiln, int runnerId)
{
    if (siTeiln.Locate(IdNr, runnerId))
        siTeiln.Delete();
}

// The chip number runner `runnerId` is found by (-1: none).
int chipOf(db::Table &teilnSt, int runnerId)
{
    if (!LocateId(teilnSt, runnerId))
        inconsistent();
    return IntOf(teilnSt, SIKartenNr);
}

// Gives the card row of `from` to runner `to` (a read-out without runner
// has an id below 0). What the card gave the leg it leaves is no finish of
// the leg it comes to: its record (LegFinish) is emptied, as for a card
// stored before that was recorded, until the save of the runner it goes to
// records what it gives him. Until then no settling of his team (after the
// save of the other runner of a swap, or of the leg a move leaves) takes
// the finish his leg holds for this card's, nor places the card there.
void rekeyCardRow(db::Table &siTeiln, int from, int to)
{
    if (!siTeiln.Locate(IdNr, from))
        inconsistent();
    try {
        siTeiln.Edit();
    } catch (const db::EDBEngineError &e) {
        if (e.ErrorCode() != db::ErrRecordChanged)
            throw;
        siTeiln.Refresh();
        if (!siTeiln.Locate(IdNr, from))
            throw;
        siTeiln.Edit();
    }
    siTeiln.FieldByName(IdNr).SetAsInteger(to);
    if (db::Field *given = siTeiln.FindField(LegFinishField))
        given->Clear();
    siTeiln.Post();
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
void leaveLeg(TEvalTables &t, const TEvalSettings &settings, int teamId, int leg, const TCardOnLeg &card)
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
    const TeamTimes before = TimesBeforeEdit(t.Teiln);
    t.Teiln.FieldByName(status).SetAsInteger(0);
    if (finishOfCard) {
        t.Teiln.FieldByName(ziel).SetAsInteger(NoTime);
        if (leg < MaxLegs) {
            const QString next = QStringLiteral("Start%1").arg(leg + 1);
            if (TimeOf(t.Teiln, next) != MassStartMarker && !(restart > 0 && restart == leg + 1))
                t.Teiln.FieldByName(next).SetAsInteger(NoTime);
        }
    }
    // The team follows from the facts it has left: a leg whose start was
    // held back by the finish that went starts at the finish before it.
    SettleTeam(t.Teiln, TEventTiming{settings.ZeroTime, settings.ZeroDate, settings.Options}, before);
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
    // the chip moved is the card's (a read-out put on a reserve place while
    // another runner was found by its chip finds nobody)
    if (HasStoredCard(t, runnerId))
        source.Chip = IntOf(t.SITeiln, SIKartenNr);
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
        const int number = IntOf(t.TeilnSt, SIKartenNr);
        TRunnerChips chips(t.TeilnSt, t.SITeiln);
        chips.Touch(runnerId);
        deleteCardRow(t.SITeiln, runnerId);
        stepDone(step, "card");
        if (IsReserveTeam(t, teamId)) {
            deleteReserve(t, runnerId, teamId);
            chips.Gone(runnerId);
            chips.Settle();
            stepDone(step, "reserve");
            return;
        }
        // Kept: the number he is found by is his registered number from now
        // on. Not kept: that number goes; he is found by the number he is
        // registered with where that is another.
        if (keepChipNumber)
            chips.Register(runnerId, number);
        else if (chips.Registered(runnerId) == number)
            chips.Register(runnerId, -1);
        chips.Settle();
        stepDone(step, "runner");
        leaveLeg(t, settings, teamId, leg, card);
        stepDone(step, "team");
    });
}

QList<TEvalSaved> MoveChip(TEvalTables &t, const TEvalSettings &settings, const TChipSource &source,
                           int targetId, double now, const TStepHook &step, const QList<TEvalStored> &asShown)
{
    QList<TEvalSaved> saved;
    if (targetId == source.RunnerId)
        return saved;
    inOneTransaction(t, asShown, [&] {
        saved.clear();
        const TCardOnLeg moved = cardOnLeg(t, settings, source.RunnerId);
        const WKZeit targetFormer = cardOnLeg(t, settings, targetId).Finish;
        TRunnerChips chips(t.TeilnSt, t.SITeiln);
        chips.Touch(source.RunnerId);
        chips.Touch(targetId);
        deleteCardRow(t.SITeiln, targetId);
        stepDone(step, "target card");
        rekeyCardRow(t.SITeiln, source.RunnerId, targetId);
        stepDone(step, "card");
        const bool reserve = IsReserveTeam(t, source.TeamId);
        if (reserve) {
            deleteReserve(t, source.RunnerId, source.TeamId);
            chips.Gone(source.RunnerId);
        }
        chips.Settle();
        stepDone(step, "runners");
        if (!reserve)
            leaveLeg(t, settings, source.TeamId, source.Leg, moved);
        stepDone(step, "source team");
        saved << SaveMovedRunner(t, settings, targetId, now, targetFormer, step);
        stepDone(step, "saved");
    });
    return saved;
}

QList<TEvalSaved> SwapChips(TEvalTables &t, const TEvalSettings &settings, const TChipSource &source,
                            int targetId, double now, const TStepHook &step, const QList<TEvalStored> &asShown)
{
    QList<TEvalSaved> saved;
    if (targetId == source.RunnerId)
        return saved;
    inOneTransaction(t, asShown, [&] {
        saved.clear();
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
        const int targetLeg = IntOf(t.TeilnSt, QStringLiteral("LNr"));
        const int targetTeam = IntOf(t.TeilnSt, QStringLiteral("StIdNr"));
        TRunnerChips chips(t.TeilnSt, t.SITeiln);
        chips.Touch(source.RunnerId);
        chips.Touch(targetId);
        deleteCardRow(t.SITeiln, targetId);
        stepDone(step, "target card");
        rekeyCardRow(t.SITeiln, source.RunnerId, targetId);
        stepDone(step, "card");
        // Given to the source as rekeyCardRow gives a card: without the
        // record of what it gave the target's leg.
        t.SITeiln.Append();
        for (int i = 0; i < names.size(); ++i) {
            QVariant value = held[i];
            if (names[i] == IdNr)
                value = source.RunnerId;
            else if (names[i] == LegFinishField)
                value = QVariant();
            t.SITeiln.FieldByName(names[i]).SetValue(value);
        }
        t.SITeiln.Post();
        stepDone(step, "held card");
        chips.Settle();
        stepDone(step, "runners");
        // The earlier leg of one team first.
        if (targetTeam == source.TeamId && source.Leg > targetLeg) {
            saved << SaveMovedRunner(t, settings, targetId, now, targetFormer, step);
            saved << SaveMovedRunner(t, settings, source.RunnerId, now, sourceFormer, step);
        } else {
            saved << SaveMovedRunner(t, settings, source.RunnerId, now, sourceFormer, step);
            saved << SaveMovedRunner(t, settings, targetId, now, targetFormer, step);
        }
        stepDone(step, "saved");
    });
    return saved;
}

int ParkReadOutsWithoutRunner(TEvalTables &t)
{
    const auto database = t.SITeiln.GetDatabase();
    const auto withoutRunner = [&] {
        QList<int> rows;
        database->eachRow(QStringLiteral("SELECT IdNr FROM SITeiln WHERE IdNr < 0 ORDER BY IdNr DESC"), {},
                          QStringLiteral("SITeiln"), [&](const QSqlQuery &q) { rows.append(q.value(0).toInt()); });
        return rows;
    };
    if (withoutRunner().isEmpty())
        return 0;
    int parked = 0;
    inOneTransaction(t, {}, [&] {
        parked = 0;
        if (!t.Kat.Locate(QStringLiteral("KatNr"), ReserveKatNr))
            RlyWKDaten->CreateReserveKat(t.Kat);
        for (int row : withoutRunner()) {
            const int chip = database
                                 ->scalar(QStringLiteral("SELECT SIKartenNr FROM SITeiln WHERE IdNr = ?"), {row},
                                          QStringLiteral("SITeiln"))
                                 .toInt();
            const int runner = RlyWKDaten->AddReserveRunner(t.Teiln, t.TeilnSt);
            if (runner <= 0)
                inconsistent();
            TRunnerChips chips(t.TeilnSt, t.SITeiln);
            chips.Touch(runner);
            rekeyCardRow(t.SITeiln, row, runner);
            // Found by its chip like every card on a reserve place, unless a
            // runner is found by that number.
            const bool found =
                chip > 0
                && database
                           ->scalar(QStringLiteral("SELECT COUNT(*) FROM TeilnSt WHERE SIKartenNr = ?"), {chip},
                                    QStringLiteral("TeilnSt"))
                           .toInt()
                       > 0;
            if (!found)
                chips.Settle();
            ++parked;
        }
    });
    return parked;
}

} // namespace rdesk
