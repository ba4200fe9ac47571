#include "finish/evaluation/CardSave.h"

#include "finish/readout/FinishRule.h"

#include "data/Allgemein.h"
#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

namespace rdesk {

namespace evaluation {

int IntOf(db::Table &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? -1 : f.AsInteger();
}

WKZeit TimeOf(db::Table &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? NoTime : f.AsInteger();
}

bool LocateId(db::Table &t, int id)
{
    return id > 0 && t.Locate(QStringLiteral("IdNr"), id);
}

void EditFresh(db::Table &t, int id)
{
    try {
        t.Edit();
    } catch (const db::EDBEngineError &e) {
        if (e.ErrorCode() != db::ErrRecordChanged)
            throw;
        t.Refresh();
        if (!LocateId(t, id))
            throw;
        t.Edit();
    }
}

void ForgetRolledBack(std::initializer_list<db::Table *> tables)
{
    for (db::Table *t : tables) {
        try {
            if (t->State() == db::dsEdit || t->State() == db::dsInsert)
                t->Cancel();
            if (t->Active())
                t->Refresh();
        } catch (...) {
            logDiscardedError("evaluation::ForgetRolledBack");
        }
    }
}

} // namespace evaluation

using namespace evaluation;

bool PunchOrderFaulty(const TTeilnStempelList &punches, WKZeit start, WKZeit finish)
{
    const int n = punches.Count();
    if (n == 0)
        return false;
    if (start != NoTime && punches[0]->Time < start)
        return true;
    for (int i = 1; i < n; ++i) {
        if (punches[i - 1]->Time != NullPunchTime && punches[i - 1]->Time > punches[i]->Time)
            return true;
    }
    return finish != NoTime && punches[n - 1]->Time != NullPunchTime && punches[n - 1]->Time > finish;
}

bool StatusMatchesCodeCheck(bool mispunched, int status)
{
    return mispunched ? status != 0 : status == 0;
}

bool CheckBeforeSave(TDBSITeilnSatz &card, TEvalSaveInput &in, const QString &caption, double now)
{
    if (in.CardEmpty)
        return true;
    const WKZeit finish = in.FinishFromCard ? in.CardFinish : in.TypedFinish;
    if (!in.MoveMode && PunchOrderFaulty(card.Punches, in.Start, finish)
        && !AskYesNo(caption, QStringLiteral("Die zeitliche Reihenfolge der Stempel ist unvollstaendig oder nicht "
                                             "korrekt.\\nTrotzdem speichern?")))
        return false;
    card.SIManzeit = now;
    if (in.FinishFromCard)
        card.FinishRec.Time = finish;
    card.SetStartFinish(in.Start, finish);
    if (in.MoveMode)
        in.Status = card.Mispunched ? 3 : 0;
    if (in.Status >= 0 && !StatusMatchesCodeCheck(card.Mispunched, in.Status)
        && !AskYesNo(QStringLiteral("Fehlstempel"),
                     QStringLiteral("Die Wertung entspricht nicht dem Ergebnis der Code-Kontrolle.\\nTrotzdem "
                                    "speichern?")))
        return false;
    return true;
}

void SaveEvaluation(TEvalTables &t, TDBSITeilnSatz &card, const TEvalSaveInput &in,
                    const std::function<void(const char *)> &step)
{
    const auto stepDone = [&step](const char *name) {
        if (step)
            step(name);
    };
    const int leg = in.Leg;
    if (leg < 1 || leg > MaxLegs)
        throw EUserError(Translate(QStringLiteral("Datenbank inkonsistent")));
    try {
        db::Transaction tx(*t.Teiln.GetDatabase());
        if (!LocateId(t.Teiln, in.TeamId))
            throw EUserError(Translate(QStringLiteral("Datenbank inkonsistent")));
        int restart = -1;
        if (t.Kat.Locate(QStringLiteral("KatNr"), IntOf(t.Teiln, QStringLiteral("KatNr"))))
            restart = IntOf(t.Kat, QStringLiteral("RestartStr"));
        WKZeit cardFinish = NoTime;
        if (!in.CardEmpty) {
            WKZeit cardStart = NoTime;
            card.GetStartFinish(cardStart, cardFinish);
            card.RecNo = in.RunnerId;
            if (!card.SaveToDataset(t.SITeiln))
                silentAbort();
            stepDone("card");
        }
        EditFresh(t.Teiln, in.TeamId);
        const QString zielField = QStringLiteral("Ziel%1").arg(leg);
        const QString nextField = QStringLiteral("Start%1").arg(leg + 1);
        TFinishRuleInput rule;
        rule.Writer = TFinishWriter::CardEvaluation;
        rule.Leg = leg;
        rule.RestartLeg = restart;
        rule.UseFinish = in.FinishFromCard;
        rule.FinishType = 0;
        rule.Ziel = TimeOf(t.Teiln, zielField);
        if (leg < MaxLegs)
            rule.NextStart = TimeOf(t.Teiln, nextField);
        rule.CardPresent = !in.CardEmpty;
        rule.CardFinish = cardFinish;
        // The typed team finish counts only when it is the editable one.
        rule.TypedFinish = in.FinishFromCard ? rule.Ziel : in.TypedFinish;
        const TFinishRuleResult r = ApplyFinishRule(rule);
        if (r.WriteZiel)
            t.Teiln.FieldByName(zielField).SetAsInteger(r.Ziel);
        if (r.WriteNextStart)
            t.Teiln.FieldByName(nextField).SetAsInteger(r.NextStart);
        if (in.Status >= 0)
            t.Teiln.FieldByName(QStringLiteral("NcKen%1").arg(leg)).SetAsInteger(in.Status);
        t.Teiln.Post();
        stepDone("team");
        tx.commit();
    } catch (...) {
        ForgetRolledBack({&t.Teiln, &t.SITeiln});
        throw;
    }
    t.Teiln.FlushBuffers();
    t.SITeiln.Refresh();
    LocateId(t.Teiln, in.TeamId);
}

void LoadBahn(TEvalTables &t, TDBSITeilnSatz &card)
{
    card.ClearCourse();
    const int leg = IntOf(t.TeilnSt, QStringLiteral("LNr"));
    if (leg >= 1 && leg <= MaxLegs && t.Kat.Locate(QStringLiteral("KatNr"), IntOf(t.Teiln, QStringLiteral("KatNr")))) {
        const int bahnNr = IntOf(t.Kat, QStringLiteral("BahnNr%1").arg(leg));
        if (bahnNr > 0)
            card.LoadLegCourse(bahnNr, t.TeilnSt.FieldByName(QStringLiteral("Var")).AsString(), t.BahnTeil);
    }
    card.LoadSpareCodes(t.PosReserv);
}

bool CardIsEmpty(const TSITeilnSatz &card)
{
    for (const TSITimeRecord *r : {&card.StartRec, &card.FinishRec, &card.CheckRec, &card.ClearRec}) {
        if (IsValidTime(r->Time))
            return false;
    }
    return card.SILesezeit == 0 && card.SIManzeit == 0 && card.Punches.IsEmpty();
}

bool LoadRunnerCard(TEvalTables &t, const TEvalSettings &settings, TDBSITeilnSatz &card, int runnerId)
{
    card.Init(settings.TimeFormat, settings.ZeroTime, settings.ZeroDate, settings.ShowClockTime);
    card.Options = settings.Options;
    card.RecNo = runnerId;
    if (!LocateId(t.TeilnSt, runnerId) || !LocateId(t.Teiln, IntOf(t.TeilnSt, QStringLiteral("StIdNr"))))
        return false;
    card.LoadFromDataset(t.SITeiln);
    card.RecNo = runnerId;
    LoadBahn(t, card);
    const int leg = IntOf(t.TeilnSt, QStringLiteral("LNr"));
    if (leg < 1 || leg > MaxLegs)
        return false;
    const WKZeit start = RlyWKDaten->LegStartTime(leg, t.Teiln, t.Kat);
    card.SetStartFinish(start, TimeOf(t.Teiln, QStringLiteral("Ziel%1").arg(leg)));
    card.CheckPunches();
    return true;
}

QString NoCourseText()
{
    return QStringLiteral("- Keine Bahn definiert fuer diese Kategorie -");
}

namespace {

// The course panel of the runner on which `t.TeilnSt` stands.
void showCourse(TEvalTables &t, db::DataSet &bahnen, const TSITeilnSatz &card, TEvalShown &shown)
{
    shown.CourseText = Translate(NoCourseText());
    if (card.CourseCodes.IsEmpty())
        return;
    const int bahnNr = IntOf(t.Kat, QStringLiteral("BahnNr%1").arg(shown.Leg));
    const QString var = t.TeilnSt.FieldByName(QStringLiteral("Var")).AsString();
    QString bez;
    if (bahnen.Locate(QStringLiteral("BahnNr"), bahnNr))
        bez = bahnen.FieldByName(QStringLiteral("Bez")).AsString();
    double km = 0;
    int hm = 0, controls = 0;
    RlyWKDaten->BahnTeilData(bahnNr, t.BahnTeil, var, km, hm, controls);
    shown.CourseText = var + QStringLiteral(" / ") + bez;
    shown.CourseKm = QString::number(km, 'f', 1);
    shown.CourseHm = QString::number(hm);
    shown.CourseLines = QStringList{QString()};
    for (int i = 0; i < card.CourseCodes.Count(); ++i)
        shown.CourseLines << QString::number(i + 1) + QLatin1Char('\t') + card.CourseCodes.Text(i);
}

} // namespace

TEvalShown ShowRunner(TEvalTables &t, db::DataSet &bahnen, const TEvalSettings &settings, int nameLayout,
                      TDBSITeilnSatz &card, int runnerId)
{
    if (!LoadRunnerCard(t, settings, card, runnerId))
        throw EUserError(Translate(QStringLiteral("Datenbank inkonsistent")));
    TEvalShown shown;
    shown.RunnerId = runnerId;
    shown.TeamId = IntOf(t.Teiln, QStringLiteral("IdNr"));
    shown.Leg = IntOf(t.TeilnSt, QStringLiteral("LNr"));
    shown.Chip = IntOf(t.TeilnSt, QStringLiteral("SIKartenNr"));
    shown.Name = PersonName(t.TeilnSt, nameLayout);
    showCourse(t, bahnen, card, shown);
    shown.Ziel = TimeOf(t.Teiln, QStringLiteral("Ziel%1").arg(shown.Leg));
    shown.Start = RlyWKDaten->LegStartTime(shown.Leg, t.Teiln, t.Kat);
    shown.LegTime = RlyWKDaten->LegResult(shown.Leg, t.Teiln, t.Kat, shown.Status);
    return shown;
}

bool InputEmpty(const TSITeilnSatz &card, const TEvalEdits &edits)
{
    if (edits.FinishPunch && IsValidTime(*edits.FinishPunch))
        return false;
    return CardIsEmpty(card);
}

TCardVerdict CardVerdict(const TSITeilnSatz &card, const TEvalEdits &edits)
{
    if (InputEmpty(card, edits))
        return TCardVerdict::Missing;
    return card.Mispunched ? TCardVerdict::Mispunched : TCardVerdict::OK;
}

int StatusFollowingCheck(bool mispunched, int status)
{
    if (mispunched)
        return 3;
    return status == 3 ? 0 : status;
}

TEvalSaveInput SaveInputOf(const TEvalShown &shown, const TSITeilnSatz &card, const TEvalEdits &edits, int status,
                           const TEvalSettings &settings, bool moveMode)
{
    TEvalSaveInput in;
    in.RunnerId = shown.RunnerId;
    in.TeamId = shown.TeamId;
    in.Leg = shown.Leg;
    in.CardEmpty = InputEmpty(card, edits);
    in.FinishFromCard = settings.FinishFromCard();
    in.Start = shown.Start;
    in.CardFinish = edits.FinishPunch.value_or(card.FinishRec.Time);
    in.TypedFinish = edits.Finish.value_or(shown.Ziel);
    in.Status = status;
    in.MoveMode = moveMode;
    return in;
}

void SaveMovedRunner(TEvalTables &t, const TEvalSettings &settings, int runnerId, double now,
                     const std::function<void(const char *)> &step)
{
    TDBSITeilnSatz card(-1, settings.TimeFormat, settings.ZeroDate, settings.ZeroTime, settings.ShowClockTime);
    if (!LoadRunnerCard(t, settings, card, runnerId))
        throw EUserError(Translate(QStringLiteral("Datenbank inkonsistent")));
    TEvalSaveInput in;
    in.RunnerId = runnerId;
    in.TeamId = IntOf(t.Teiln, QStringLiteral("IdNr"));
    in.Leg = IntOf(t.TeilnSt, QStringLiteral("LNr"));
    in.CardEmpty = CardIsEmpty(card);
    in.FinishFromCard = settings.FinishFromCard();
    in.Start = RlyWKDaten->LegStartTime(in.Leg, t.Teiln, t.Kat);
    in.CardFinish = card.FinishRec.Time;
    in.TypedFinish = TimeOf(t.Teiln, QStringLiteral("Ziel%1").arg(in.Leg));
    in.MoveMode = true;
    // The team's stored status is kept for a runner left without card.
    in.Status = -1;
    if (!CheckBeforeSave(card, in, QString(), now))
        silentAbort();
    SaveEvaluation(t, card, in, step);
}

} // namespace rdesk
