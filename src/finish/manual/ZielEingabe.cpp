/*
 * Checks one typed finish entry, writes it into the team record and builds the protocol lines and
 * the label for it. CheckZielEingabe finds team, category and runner and fills a
 * TZielEingabeResult; WriteZielEingabe acts only when its Ok is set and adds the written values;
 * BuildZielEingabeLog then reads the record and that result. The three share the cursors in
 * TZielEingabeTables, so these must not be moved to another team between the steps. A leg's
 * finish, status and start are fields whose names end in the leg number.
 */
#include "finish/manual/ZielEingabe.h"

#include "finish/readout/FinishRule.h"
#include "finish/readout/QuickResults.h"

#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "data/LabelJob.h"
#include "report/RptGrids.h"

namespace rdesk {

namespace {

const QString IdNr = QStringLiteral("IdNr");

// Null becomes -1, which differs from a stored 0; callers for which null means no status raise it
// to 0 with std::max.
int intOf(db::DataSet &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? -1 : f.AsInteger();
}

WKZeit timeOf(db::DataSet &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? NoTime : f.AsInteger();
}

QString zielField(int leg)
{
    return QStringLiteral("Ziel%1").arg(leg);
}
QString statusField(int leg)
{
    return QStringLiteral("NcKen%1").arg(leg);
}
QString startField(int leg)
{
    return QStringLiteral("Start%1").arg(leg);
}

// Text that is not a whole number gives -1: " 12 " becomes 12, "12a" becomes -1. A typed negative
// number comes back as it is, so callers test the range and not just for -1.
int numberOf(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : -1;
}

QString positive(int v)
{
    return v > 0 ? QString::number(v) : QString();
}

TZielEingabeResult fail(TZielEingabeResult r, TZielFeld field, const QString &message)
{
    r.Ok = false;
    r.Field = field;
    r.Message = message;
    return r;
}

// The result 0 for an unknown category or an empty AnzL makes CheckZielEingabe refuse each leg
// number.
int legCountOf(db::DataSet &teiln, db::DataSet &kat)
{
    if (!kat.Locate(QStringLiteral("KatNr"), intOf(teiln, QStringLiteral("KatNr"))))
        return 0;
    return std::max(0, intOf(kat, QStringLiteral("AnzL")));
}

// The restart leg of the team's category (-1: none or no category).
int restartLegOf(db::DataSet &teiln, db::DataSet &kat)
{
    if (!kat.Locate(QStringLiteral("KatNr"), intOf(teiln, QStringLiteral("KatNr"))))
        return -1;
    return intOf(kat, QStringLiteral("RestartStr"));
}

// The status an entry writes: the one the user picked, else the leg's own.
int statusWritten(const TZielEingabeInput &in, int stored)
{
    return in.Status >= 0 ? in.Status : stored;
}

} // namespace

// Unlike the check this gives no message: while the two texts name no leg, the default TStoredLeg
// is returned. The leg is held to 1 to MaxLegs before its number goes into a field name.
TStoredLeg StoredLeg(db::DataSet &teiln, const QString &startNrText, const QString &legText)
{
    TStoredLeg stored;
    const int startNr = numberOf(startNrText);
    const int leg = numberOf(legText);
    if (startNr < 0 || leg < 1 || leg > MaxLegs || !teiln.Locate(QStringLiteral("StartNr"), startNr))
        return stored;
    stored.Status = std::max(0, intOf(teiln, statusField(leg)));
    stored.Finish = timeOf(teiln, zielField(leg));
    return stored;
}

// Puts the team into edit state; if the record was changed meanwhile, it reads the table again and
// tries once more. True tells the caller that values read earlier may be out of date. A missing
// team, another error or a second failure goes out as an exception.
bool EditTeam(db::Table &teiln, int teamId)
{
    if (!teiln.Locate(IdNr, teamId))
        throw db::EDBEngineError(db::ErrRecordChanged, teiln.TableName(),
                                 Translate(QStringLiteral("Datenbank inkonsistent")));
    try {
        teiln.Edit();
        return false;
    } catch (const db::EDBEngineError &e) {
        if (e.ErrorCode() != db::ErrRecordChanged)
            throw;
    }
    teiln.Refresh();
    if (!teiln.Locate(IdNr, teamId))
        throw db::EDBEngineError(db::ErrRecordChanged, teiln.TableName(),
                                 Translate(QStringLiteral("Datenbank inkonsistent")));
    teiln.Edit();
    return true;
}

// The first failing check ends the method and names the field to go back to. Success leaves Teiln
// and TeilnSt on the team and its runner, which BuildZielEingabeLog relies on. Nothing is written
// here.
TZielEingabeResult CheckZielEingabe(TZielEingabeTables t, const TZielEingabeInput &in,
                                    const std::function<bool()> &askDelete)
{
    TZielEingabeResult r;
    const QString incomplete = Translate(QStringLiteral("unvollstaendige Eingabe"));
    if (in.StartNr.trimmed().isEmpty())
        return fail(r, TZielFeld::StartNr, incomplete);
    if (in.Leg.trimmed().isEmpty())
        return fail(r, TZielFeld::Leg, incomplete);
    const int startNr = numberOf(in.StartNr);
    if (startNr < 0 || !t.Teiln.Locate(QStringLiteral("StartNr"), startNr))
        return fail(r, TZielFeld::StartNr, Translate(QStringLiteral("Startnummer unbekannt")));
    r.TeamId = intOf(t.Teiln, IdNr);
    r.LegCount = legCountOf(t.Teiln, t.Kat);
    const int leg = numberOf(in.Leg);
    if (leg <= 0 || leg > r.LegCount || leg > MaxLegs)
        return fail(r, TZielFeld::Leg,
                    Translate(QStringLiteral("Anzahl Laeufer dieser Kategorie:")) + QLatin1Char(' ')
                        + QString::number(r.LegCount));
    r.Leg = leg;
    if (in.Time != NoTime && in.Time < 0)
        return fail(r, TZielFeld::Ziel, Translate(QStringLiteral("Unzulaessiges Zeitformat. Siehe Kontext-Hilfe.")));
    if (!t.TeilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{r.TeamId, leg})) {
        r = fail(r, TZielFeld::Leg, Translate(QStringLiteral("Datenbank inkonsistent")));
        r.DatabaseError = true;
        r.DatabaseFile = t.TeilnSt.TableName();
        return r;
    }
    r.RunnerId = intOf(t.TeilnSt, IdNr);
    r.OldZiel = timeOf(t.Teiln, zielField(leg));
    r.OldStatus = std::max(0, intOf(t.Teiln, statusField(leg)));
    r.Status = statusWritten(in, r.OldStatus);
    // An untyped time stands for the stored finish, so an entry that only changes the status does
    // not count as clearing the time.
    const WKZeit time = in.TimeTyped ? in.Time : r.OldZiel;
    const bool hadResult = r.OldStatus != 0 || r.OldZiel != NoTime;
    // The user is asked before a stored result is given up: with a finish of 36000 and status 0,
    // entering an empty time asks, and so does changing to status 1. A leg without a result is set
    // to status 1 unasked. Without askDelete the answer counts as no.
    const bool clearsResult = (r.Status == 1 && r.OldStatus != 1)
                              || (r.Status == 0 && time == NoTime && r.OldZiel != NoTime);
    if (hadResult && clearsResult && !(askDelete && askDelete()))
        return fail(r, TZielFeld::None, QString());
    r.Ok = true;
    return r;
}

void WriteZielEingabe(TZielEingabeTables t, const TZielEingabeInput &in, TZielEingabeResult &r,
                      const TEventTiming &timing)
{
    if (!r.Ok)
        return;
    const int leg = r.Leg;
    // The transaction starts before the edit, so that the finish, the changeover and the status of
    // later legs are committed together.
    db::Transaction tx(*t.Teiln.GetDatabase());
    if (EditTeam(t.Teiln, r.TeamId)) {
        // Another desk wrote the team since this cursor read it: the entry
        // goes onto what it wrote, and the old finish is the one written there.
        r.Reread = true;
        r.OldZiel = timeOf(t.Teiln, zielField(leg));
        r.OldStatus = std::max(0, intOf(t.Teiln, statusField(leg)));
        r.Status = statusWritten(in, r.OldStatus);
    }
    try {
        TFinishRuleInput rule;
        rule.Writer = TFinishWriter::ManualEntry;
        rule.Leg = leg;
        rule.LegCount = r.LegCount;
        rule.RestartLeg = restartLegOf(t.Teiln, t.Kat);
        rule.Ziel = timeOf(t.Teiln, zielField(leg));
        // The last possible leg has no start field after it, so NextStart keeps its default there.
        if (leg < MaxLegs)
            rule.NextStart = timeOf(t.Teiln, startField(leg + 1));
        // A time the user did not type is the leg's own finish as it stands
        // now (another desk may have written it since it was shown).
        rule.TypedFinish = in.TimeTyped ? in.Time : rule.Ziel;
        rule.Status = r.Status;
        const TFinishRuleResult w = ApplyFinishRule(rule);
        t.Teiln.FieldByName(statusField(leg)).SetAsInteger(r.Status);
        TFinishWritten written = WriteFinishRuleResult(t.Teiln, rule, w, timing);
        // Status 1 is passed on to later legs without a finish: entered for leg 2 of 4 when only
        // leg 4 has a finish, it sets leg 3 and leaves leg 4 as it is.
        if (r.Status == 1) {
            for (int i = leg + 1; i <= std::min(r.LegCount, MaxLegs); ++i)
                if (timeOf(t.Teiln, zielField(i)) == NoTime)
                    t.Teiln.FieldByName(statusField(i)).SetAsInteger(1);
        }
        t.Teiln.Post();
        tx.commit();
        // The outcome is put into r only after the commit, so a failed write does not report a
        // finish or a changeover.
        r.Ziel = w.Ziel;
        r.NextStartWritten = w.WriteNextStart && !written.NextStartKept;
        r.NextStartKept = written.NextStartKept;
        r.Rejudged = std::move(written.Rejudged);
    } catch (...) {
        t.Teiln.Cancel();
        throw;
    }
    t.Teiln.FlushBuffers();
}

TZielEingabeLog BuildZielEingabeLog(const TReportGrid &grid, TZielEingabeTables t, const TZielEingabeResult &r,
                                    const TProtocolSettings &s)
{
    TZielEingabeLog log;
    const int leg = r.Leg;
    int status = 0;
    const WKZeit legTime = RlyWKDaten->LegResult(leg, t.Teiln, t.Kat, status);
    const WKZeit start = RlyWKDaten->LegStartTime(leg, t.Teiln, t.Kat);
    const QString finishText = ZielZeitText(s, timeOf(t.Teiln, zielField(leg)));
    const QString startText = ZielZeitText(s, start);
    const QString resultText = FormatStatusOrTime(legTime, status, s.TimeFormat);
    const int katNr = intOf(t.Teiln, QStringLiteral("KatNr"));

    grid.NewLineRow(1, log.Line);
    grid.SetLineCell(1, log.Line, positive(intOf(t.Teiln, QStringLiteral("StartNr"))), zfStartNr, 0);
    grid.SetLineCell(1, log.Line, positive(leg), zfLeg, 0);
    grid.SetLineCell(1, log.Line, positive(intOf(t.TeilnSt, QStringLiteral("SIKartenNr"))), zfChip, 0);
    grid.SetLineCell(1, log.Line, PersonName(t.TeilnSt, s.NameLayout), zfName, 0);
    grid.SetLineCell(1, log.Line, startText, zfStart, 0);
    grid.SetLineCell(1, log.Line, finishText, zfFinish, 0);
    grid.SetLineCell(1, log.Line, resultText, zfLegTime, 0);
    grid.SetLineCell(1, log.Line, TeamDisplayName(t.Teiln, t.Club), zfTeam, 0);
    grid.SetLineCell(1, log.Line, KatKurzById(katNr, t.Kat), zfKatKurz, 0);
    grid.SetLineCell(1, log.Line, KatLangById(katNr, t.Kat), zfKatLang, 0);

    // The second line appears only when the leg had a result before. The old leg time is worked
    // out with the start valid now, since just the old finish and status are kept in r.
    if (r.OldZiel != NoTime || r.OldStatus != 0) {
        grid.NewLineRow(1, log.OldLine);
        grid.SetLineCell(1, log.OldLine, Translate(QStringLiteral("*** alte Zielzeit:")), zfName, 0);
        grid.SetLineCell(1, log.OldLine, ZielZeitText(s, r.OldZiel), zfFinish, 0);
        const QString oldResult = r.OldStatus != 0 ? StatusText(r.OldStatus)
                                                   : FormatWKZeit(DiffWKZeit(r.OldZiel, start), s.TimeFormat);
        grid.SetLineCell(1, log.OldLine, oldResult, zfLegTime, 0);
        log.Beep = true;
    }
    const QString blanks = QStringLiteral("     ");
    // No start, or a finish without a leg time, points to the runner before; the notice calls for
    // a look at the team.
    if (startText.isEmpty() || (resultText.isEmpty() && !finishText.isEmpty())) {
        log.Notices << blanks
                           + Translate(QStringLiteral("+++ Vorlaeufer hat keine oder implausible Zeit. Bitte diese "
                                                      "Staffel sofort ueberpruefen!"));
        log.Beep = true;
    }
    // RejudgedLegRows sets keptOne while it builds the rows, so the flag may be read only after
    // the loop.
    bool keptOne = false;
    for (const QString &row : RejudgedLegRows(s, r.Rejudged, keptOne))
        log.Notices << blanks + row;
    if (keptOne)
        log.Beep = true;
    if (r.NextStartKept) {
        log.Notices << blanks + NextStartKeptText();
        log.Beep = true;
    }
    if (leg < MaxLegs && timeOf(t.Teiln, startField(leg + 1)) == MassStartMarker)
        log.Notices << blanks
                           + Translate(QStringLiteral("+++ Der nachfolgende Laeufer wurde manuell in den Notstart "
                                                      "gesetzt."));
    return log;
}

// Fills one quick-result label from the tables passed in. With a teamId of 0 or less the team the
// cursor stands on is used. A missing team or runner returns false before a field is set, so the
// label is not left half filled.
bool FillZielEingabeSection(ILabelJob &job, db::DataSet &teiln, db::DataSet &teilnSt, db::DataSet &kat,
                            db::DataSet &club, int teamId, int leg, const TProtocolSettings &s,
                            const QString &eventName)
{
    if (teamId > 0 && !teiln.Locate(IdNr, teamId))
        return false;
    if (!teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{intOf(teiln, IdNr), leg}))
        return false;
    bool massStart = false;
    int teamStatus = 0;
    const WKZeit teamTime = RlyWKDaten->ComputeTeamResult(leg, teiln, kat, massStart, teamStatus);
    int legStatus = 0;
    const WKZeit legTime = RlyWKDaten->LegResult(leg, teiln, kat, legStatus);
    const WKZeit start = RlyWKDaten->LegStartTime(leg, teiln, kat);
    RlyWKDaten->FillTeilnLabel(job, teiln, club);
    RlyWKDaten->FillTeilnStLabel(job, teilnSt, s.NameLayout, false);
    // The category is optional: without it the label still gets its other fields.
    if (kat.Locate(QStringLiteral("KatNr"), intOf(teiln, QStringLiteral("KatNr"))))
        RlyWKDaten->FillKatLabel(job, kat, false);
    job.SetField(eventName, sfEventName, 0);
    job.SetField(FormatStatusOrTime(teamTime, teamStatus, s.TimeFormat), sfTeamResult, 0);
    job.SetField(FormatStatusOrTime(legTime, legStatus, s.TimeFormat), sfLegResult, 0);
    job.SetField(ZielZeitText(s, timeOf(teiln, zielField(leg))), sfFinish, 0);
    job.SetField(ZielZeitText(s, start), sfStart, 0);
    return true;
}

} // namespace rdesk
