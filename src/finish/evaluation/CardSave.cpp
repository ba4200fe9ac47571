/*
 * Loads a runner's card for display, checks the user's edits and stores card and team record
 * together. LoadRunnerCard fills the card and leaves the tables on the runner and his team;
 * ShowRunner adds what the window shows and a snapshot of the stored values. SaveInputOf merges
 * the edits into the save input, CheckBeforeSave asks the questions and completes card and input,
 * and SaveEvaluation writes them in one transaction if the snapshot still holds. SaveMovedRunner
 * takes the same path for a moved chip. The functions share the cursors of TEvalTables, so the
 * order of calls matters.
 */
#include "finish/evaluation/CardSave.h"

#include "finish/readout/CardProtocol.h"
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

#include <vector>

namespace rdesk {

namespace evaluation {

// Null becomes -1, so that a missing leg, course or category number fails the range tests of the
// callers instead of passing as 0.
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

// Moves the table's cursor. Ids of 0 or below, such as the -1 IntOf gives for a null field, are
// turned away without a search.
bool LocateId(db::Table &t, int id)
{
    return id > 0 && t.Locate(QStringLiteral("IdNr"), id);
}

// Opens the record for editing and tries once more if another user changed it since it was read.
// The refresh may leave the cursor elsewhere, hence the second search by id; if the record is
// gone, the first error goes on to the caller.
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

// Brings the tables back in line with the database after a failed save: an open edit is dropped
// and the rows are read again. Runs while another exception is being handled, so errors here are
// logged only, and one table's failure does not keep the next from being reset.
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

// The line breaks stay as backslash and n while the text is translated and become real ones only
// afterwards.
EChangedMeanwhile::EChangedMeanwhile()
    : EUserError(Translate(QStringLiteral("Der Chip oder die Zeiten dieses Laeufers wurden inzwischen in einem "
                                          "anderen Fenster oder an einem anderen Rechner geaendert.\\nEs wurde "
                                          "nichts gespeichert; der neue Stand wird angezeigt."))
                     .replace(QStringLiteral("\\n"), QStringLiteral("\n")))
{
}

// Takes the snapshot that CheckStoredAsShown compares: the card's stored fields and the team's
// fields for this leg. Calculated fields are left out, being no stored data. The next leg's start
// belongs to it because a save can write that field too. Moves the cursors of SITeiln and Teiln.
TEvalStored StoredStateOf(TEvalTables &t, int runnerId, int teamId, int leg)
{
    TEvalStored s;
    s.RunnerId = runnerId;
    s.TeamId = teamId;
    s.Leg = leg;
    if (LocateId(t.SITeiln, runnerId)) {
        s.HasCard = true;
        for (int i = 0; i < t.SITeiln.FieldCount(); ++i) {
            const db::Field &f = t.SITeiln.Fields(i);
            if (!f.Calculated())
                s.Card << f.Value();
        }
    }
    if (leg >= 1 && leg <= MaxLegs && LocateId(t.Teiln, teamId)) {
        s.LegFields << t.Teiln.FieldByName(QStringLiteral("Start%1").arg(leg)).Value()
                    << t.Teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).Value()
                    << t.Teiln.FieldByName(QStringLiteral("NcKen%1").arg(leg)).Value();
        if (leg < MaxLegs)
            s.LegFields << t.Teiln.FieldByName(QStringLiteral("Start%1").arg(leg + 1)).Value();
    }
    return s;
}

void CheckStoredAsShown(TEvalTables &t, const TEvalStored &shown)
{
    if (shown.RunnerId <= 0)
        return;
    // Rows another program wrote come with a refresh.
    t.SITeiln.Refresh();
    t.Teiln.Refresh();
    // Any difference stops the save, even in a field the user did not touch, because the card is
    // written as a whole.
    if (StoredStateOf(t, shown.RunnerId, shown.TeamId, shown.Leg) != shown)
        throw EChangedMeanwhile();
}

// Equal times are in order; only a step back is a fault. With start 100 and finish 200, punches
// 110, 130, 125 fail at the 125, and 90, 120 fail against the start. A punch counted without time
// is not compared with the one after it, nor with the finish. Unknown start or finish times skip
// their test.
bool PunchOrderFaulty(const TTeilnStempelList &punches, WKZeit start, WKZeit finish, int leftOutCode)
{
    // The punches compared, in card order.
    std::vector<WKZeit> times;
    times.reserve(std::size_t(punches.Count()));
    for (int i = 0; i < punches.Count(); ++i) {
        if (leftOutCode < 0 || punches[i]->Code != leftOutCode)
            times.push_back(punches[i]->Time);
    }
    if (times.empty())
        return false;
    if (start != NoTime && times.front() < start)
        return true;
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (times[i - 1] != NullPunchTime && times[i - 1] > times[i])
            return true;
    }
    return finish != NoTime && times.back() != NullPunchTime && times.back() > finish;
}

// Any status other than 0 will do for a mispunched card, so a runner given another status for
// other reasons raises no question.
bool StatusMatchesCodeCheck(bool mispunched, int status)
{
    return mispunched ? status != 0 : status == 0;
}

// Must run before SaveEvaluation, which reads the finish from the card and not from the input: a
// typed finish punch reaches the card only here. An empty card returns at once, with card and
// input unchanged. A refused second question leaves the card already altered in memory.
bool CheckBeforeSave(TDBSITeilnSatz &card, TEvalSaveInput &in, const QString &caption, double now)
{
    if (in.CardEmpty)
        return true;
    const WKZeit finish = in.FinishFromCard ? in.CardFinish : in.TypedFinish;
    // An Emit card holds the punch of the unit that read it (code 250), made
    // after the finish: it is no punch of the course's order.
    const int readerCode = card.IsEmit() ? EmitReferenceCode : -1;
    if (!in.MoveMode && PunchOrderFaulty(card.Punches, in.Start, finish, readerCode)
        && !AskYesNo(caption, QStringLiteral("Die zeitliche Reihenfolge der Stempel ist unvollstaendig oder nicht "
                                             "korrekt.\\nTrotzdem speichern?")))
        return false;
    // Marks the card as edited by hand; CardIsEmpty then counts it as present even if it has no
    // times or punches.
    card.SIManzeit = now;
    if (in.FinishFromCard)
        card.FinishRec.Time = finish;
    card.SetStartFinish(in.Start, finish);
    // The status follows the code check when a chip is moved, so it always matches and the
    // question below does not come up.
    if (in.MoveMode)
        in.Status = card.Mispunched ? 3 : 0;
    if (in.Status >= 0 && !StatusMatchesCodeCheck(card.Mispunched, in.Status)
        && !AskYesNo(QStringLiteral("Fehlstempel"),
                     QStringLiteral("Die Wertung entspricht nicht dem Ergebnis der Code-Kontrolle.\\nTrotzdem "
                                    "speichern?")))
        return false;
    return true;
}

TEvalSaved SaveEvaluation(TEvalTables &t, TDBSITeilnSatz &card, const TEvalSaveInput &in,
                          const std::function<void(const char *)> &step)
{
    TEvalSaved saved;
    const auto stepDone = [&step](const char *name) {
        if (step)
            step(name);
    };
    const int leg = in.Leg;
    if (leg < 1 || leg > MaxLegs)
        throw EUserError(Translate(QStringLiteral("Datenbank inkonsistent")));
    try {
        // Opened before the comparison, so that the check and both writes belong to one
        // transaction. An exception destroys it before the handler below runs, so the tables are
        // refreshed only after the transaction has ended.
        db::Transaction tx(*t.Teiln.GetDatabase());
        CheckStoredAsShown(t, in.Shown);
        if (!LocateId(t.Teiln, in.TeamId))
            throw EUserError(Translate(QStringLiteral("Datenbank inkonsistent")));
        int restart = -1;
        int legCount = UnknownCategoryLegs;
        // If the category is not found, the rule works with no restart leg and an unknown number
        // of legs.
        if (t.Kat.Locate(QStringLiteral("KatNr"), IntOf(t.Teiln, QStringLiteral("KatNr")))) {
            restart = IntOf(t.Kat, QStringLiteral("RestartStr"));
            legCount = IntOf(t.Kat, QStringLiteral("AnzL"));
        }
        EditFresh(t.Teiln, in.TeamId);
        const QString zielField = QStringLiteral("Ziel%1").arg(leg);
        const QString nextField = QStringLiteral("Start%1").arg(leg + 1);
        TFinishRuleInput rule;
        rule.Writer = TFinishWriter::CardEvaluation;
        rule.Leg = leg;
        rule.LegCount = legCount;
        rule.RestartLeg = restart;
        rule.ChipMoved = in.ChipMoved;
        // A moved chip follows the event's options passed in; otherwise the finish source of the
        // window decides, with finish type 0.
        rule.UseFinish = in.ChipMoved ? in.UseFinish : in.FinishFromCard;
        rule.FinishType = in.ChipMoved ? in.FinishType : 0;
        rule.Ziel = TimeOf(t.Teiln, zielField);
        // The last possible leg has no following start field, so NextStart keeps its default
        // there.
        if (leg < MaxLegs)
            rule.NextStart = TimeOf(t.Teiln, nextField);
        rule.CardPresent = !in.CardEmpty;
        // The card's finish, evaluated now against the leg's start and placed
        // by the rule of every writer: an untouched punch gives the finish it
        // gave when it was stored while the leg holds that within a period
        // after its start; a punch the user typed, a card a chip move
        // brought, and a leg that holds none or whose start moved since
        // count against the start as it is now. A finish before the start
        // is no leg's.
        const TPlacedFinish placed =
            in.CardEmpty ? TPlacedFinish{}
                         : PlaceCardFinish(card, CardFinishOf(card), in.Start, rule.Ziel,
                                           !in.ChipMoved && !in.CardFinishTyped);
        rule.CardFinish = placed.Finish;
        rule.CardFinishRefused = placed.refused();
        rule.ShownCardFinish = in.ShownCardFinish;
        rule.CardFinishTyped = in.CardFinishTyped;
        // The typed team finish counts only when it is the editable one and
        // the user typed it; otherwise the finish stored now stays.
        rule.TypedFinish = in.FinishFromCard || !in.FinishTyped ? rule.Ziel : in.TypedFinish;
        const TFinishRuleResult r = ApplyFinishRule(rule);
        if (!in.CardEmpty) {
            // What the card gives the leg from now on: its finish where the
            // leg takes it; after a chip move nothing else (what it gave its
            // former leg is no finish of this one), nor after the user typed
            // its finish punch (the leg's finish is a typed one then); a
            // plain save keeps what it was stored with.
            if (r.ZielFromCard)
                card.LegFinish = r.Ziel;
            else if (in.ChipMoved || in.CardFinishTyped)
                card.LegFinish = NoTime;
            // The card may come from another record, so it is tied to the runner being saved.
            // LegFinish has to be settled by now, as it is stored along with the card.
            card.RecNo = in.RunnerId;
            if (!card.SaveToDataset(t.SITeiln))
                silentAbort();
            stepDone("card");
        }
        const TFinishWritten written =
            WriteFinishRuleResult(t.Teiln, rule, r, TEventTiming{card.ZeroTime, card.EventDate, card.Options});
        saved.RefusedFinish = placed.Refused;
        saved.RefusedLongLeg = placed.LongLeg;
        saved.NextStartKept = written.NextStartKept;
        // A negative status keeps the stored one, as for a runner left without a card by a chip
        // move. Finish and status reach the database together with the Post below.
        if (in.Status >= 0)
            t.Teiln.FieldByName(QStringLiteral("NcKen%1").arg(leg)).SetAsInteger(in.Status);
        t.Teiln.Post();
        stepDone("team");
        tx.commit();
    } catch (...) {
        ForgetRolledBack({&t.Teiln, &t.SITeiln});
        throw;
    }
    // After the commit the tables are brought up to date and Teiln is put back on the saved team,
    // where the caller expects it.
    t.Teiln.FlushBuffers();
    t.SITeiln.Refresh();
    LocateId(t.Teiln, in.TeamId);
    return saved;
}

// Empty when the finish was taken and the next start was written as usual, so the caller has
// nothing to report.
QString EvalSavedText(const TEvalSaved &saved, const TProtocolSettings &settings)
{
    QStringList lines;
    if (saved.RefusedFinish != NoTime)
        lines << RefusedFinishText(settings, saved.RefusedFinish, saved.RefusedLongLeg);
    if (saved.NextStartKept)
        lines << NextStartKeptText();
    return lines.join(QLatin1Char('\n'));
}

// Needs TeilnSt on the runner and Teiln on his team, and leaves Kat on the team's category, from
// which showCourse reads the course number. The course is cleared first: without a valid leg,
// category or course number it stays empty and not that of the previous runner.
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

WKZeit FinishCardGave(const TDBSITeilnSatz &card)
{
    // A stored NoTime counts as an answer, namely that the card gave the leg no finish. Only a
    // card without any stored value falls back to its finish punch.
    return card.LegFinish.value_or(CardFinishOf(card));
}

WKZeit CardFinishOf(const TSITeilnSatz &card)
{
    if (!card.Options.FinishFromCard() || !IsValidTime(card.FinishRec.Time))
        return NoTime;
    WKZeit start = NoTime, finish = NoTime;
    // Takes the finish as GetStartFinish evaluates it and not the raw punch time tested above.
    card.GetStartFinish(start, finish);
    return finish;
}

// Empty means no valid time in any of the four records, no reading or manual time and no punch;
// one of them is enough to make the card present.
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
    // Both searches also position the tables for LoadBahn and for the callers, which read leg,
    // team and chip from the current rows. On false the card is only partly filled and must not be
    // used.
    if (!LocateId(t.TeilnSt, runnerId) || !LocateId(t.Teiln, IntOf(t.TeilnSt, QStringLiteral("StIdNr"))))
        return false;
    card.LoadFromDataset(t.SITeiln);
    // Set again so that the card holds this runner's id whatever loading left there.
    card.RecNo = runnerId;
    LoadBahn(t, card);
    const int leg = IntOf(t.TeilnSt, QStringLiteral("LNr"));
    if (leg < 1 || leg > MaxLegs)
        return false;
    const WKZeit start = RlyWKDaten->LegStartTime(leg, t.Teiln, t.Kat);
    // Start and finish and the course from LoadBahn have to be in place before the punches are
    // checked.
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
    // Stays as the panel's text if the runner has no course; distance, climb and lines then keep
    // their defaults.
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
    // Reads shown.Leg and the category row LoadRunnerCard left current, so it comes after both.
    showCourse(t, bahnen, card, shown);
    shown.Ziel = TimeOf(t.Teiln, QStringLiteral("Ziel%1").arg(shown.Leg));
    shown.Start = RlyWKDaten->LegStartTime(shown.Leg, t.Teiln, t.Kat);
    shown.CardFinish = FinishCardGave(card);
    shown.LegTime = RlyWKDaten->LegResult(shown.Leg, t.Teiln, t.Kat, shown.Status);
    // Taken at loading time; SaveInputOf hands it on, and the save compares it with what is stored
    // then.
    shown.Stored = StoredStateOf(t, runnerId, shown.TeamId, shown.Leg);
    return shown;
}

bool InputEmpty(const TSITeilnSatz &card, const TEvalEdits &edits)
{
    // A valid typed finish punch alone makes a card out of an empty one. Clearing the punch does
    // not make the card empty while it holds other data.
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

// Status 3 is the one tied to the code check: a mispunched card always gets it, and a correct one
// loses it for 0. Other values survive a correct card, so 2 stays 2 but becomes 3 once the card is
// mispunched.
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
    // An edit that is present wins even if the user emptied the field, so a deleted finish punch
    // counts as typed and does not bring the card's old one back.
    in.CardFinish = edits.FinishPunch.value_or(card.FinishRec.Time);
    in.TypedFinish = edits.Finish.value_or(shown.Ziel);
    in.FinishTyped = edits.Finish.has_value();
    in.CardFinishTyped = edits.FinishPunch.has_value();
    in.ShownCardFinish = shown.CardFinish;
    in.Status = status;
    in.MoveMode = moveMode;
    in.Shown = shown.Stored;
    return in;
}

// Saves a runner after a chip move without asking anything. The card is loaded fresh with the
// runner's own course and start, so the code check and status are those of his leg.
// formerCardFinish is what the leg's earlier card gave, which lets the finish rule compare it with
// the stored finish.
TEvalSaved SaveMovedRunner(TEvalTables &t, const TEvalSettings &settings, int runnerId, double now,
                           WKZeit formerCardFinish, const std::function<void(const char *)> &step)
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
    in.ChipMoved = true;
    in.UseFinish = settings.Options.UseFinish;
    in.FinishType = settings.Options.FinishType;
    in.ShownCardFinish = formerCardFinish;
    // The team's stored status is kept for a runner left without card.
    in.Status = -1;
    // Sets the status from the code check if there is a card; with an empty one it returns early
    // and the -1 stays.
    if (!CheckBeforeSave(card, in, QString(), now))
        silentAbort();
    return SaveEvaluation(t, card, in, step);
}

} // namespace rdesk
