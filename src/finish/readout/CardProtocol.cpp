#include "finish/readout/CardProtocol.h"

#include "finish/readout/FinishRule.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/Lookups.h"
#include "data/NavWKDatenArchiv.h"
#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "devices/cards/LegRejudge.h"
#include "platform/DateFormat.h"
#include "platform/Errors.h"
#include "platform/db/DataSet.h"
#include "report/RptGrids.h"

#include <QDateTime>

namespace rdesk {

namespace {

// Null becomes -1, so a missing leg, chip or start number fails the range tests of
// BuildCardProtocol without a null check of its own.
int intOf(db::DataSet &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? -1 : f.AsInteger();
}

// The -1 that intOf gives for null is shown as blank. Zero is blank too unless `showZero` is set:
// start number 0 shows nothing, chip 0 shows "0".
QString positive(int v, bool showZero = false)
{
    return v > 0 || (showZero && v == 0) ? QString::number(v) : QString();
}

const QString Blanks = QStringLiteral("     ");

} // namespace

// With `Absolute` the time is shown as time of day, counted from the event's zero time: zero time
// 10:00 and a finish of 1:30:00 give 11:30:00. BuildCardProtocol takes an empty result as "no time
// to show".
QString ZielZeitText(const TProtocolSettings &settings, WKZeit t)
{
    if (settings.Absolute)
        return FormatClockTime(settings.ZeroTime, t, settings.TimeFormat);
    return FormatWKZeit(t, settings.TimeFormat);
}

// The order of the cases matters: Period 0 is settled first, whatever the old finish was, and a
// leg without old finish must leave before the last text, which prints that finish. OneDay picks
// the wording for the 24-hour clock, another period that of the SI-card 5.
QString RejudgedLegText(const TProtocolSettings &settings, const TRejudgedLeg &leg)
{
    // A card that knows its time: its finish, refused before a start that
    // was wrong, is the leg's now.
    if (leg.Period == 0)
        return Translate(QStringLiteral("+++ Strecke %1: Zielzeit des Chips zur neuen Startzeit uebernommen, "
                                        "vorher nicht uebernommen"))
            .arg(leg.Leg);
    // A leg without finish before: its card's finish was refused against
    // the start it had.
    if (leg.OldFinish == NoTime)
        return (leg.Period == OneDay
                    ? Translate(QStringLiteral("+++ Strecke %1: Zielzeit der SI-Karte (24-Stunden-Uhr ohne Wochentag) "
                                               "neu zur Startzeit gerechnet, vorher nicht uebernommen"))
                    : Translate(QStringLiteral("+++ Strecke %1: Zielzeit der SI-Karte 5 neu zur Startzeit gerechnet, "
                                               "vorher nicht uebernommen")))
            .arg(leg.Leg);
    const QString text =
        leg.Period == OneDay
            ? Translate(QStringLiteral("+++ Strecke %1: Zielzeit der SI-Karte (24-Stunden-Uhr ohne Wochentag) neu zur "
                                       "Startzeit gerechnet, vorher %2"))
            : Translate(QStringLiteral("+++ Strecke %1: Zielzeit der SI-Karte 5 neu zur Startzeit gerechnet, vorher %2"));
    return text
        .arg(leg.Leg)
        .arg(ZielZeitText(settings, leg.OldFinish));
}

// `keptOne` is only ever set to true here, so the caller must start it at false. The note about a
// kept start follows directly after the row of its leg, which ties the two together.
QStringList RejudgedLegRows(const TProtocolSettings &settings, const std::vector<TRejudgedLeg> &legs, bool &keptOne)
{
    QStringList rows;
    for (const TRejudgedLeg &moved : legs) {
        rows << RejudgedLegText(settings, moved);
        if (moved.NextStartKept) {
            rows << NextStartKeptText();
            keptOne = true;
        }
    }
    return rows;
}

QString RefusedFinishText(const TProtocolSettings &settings, WKZeit refused, bool longLeg)
{
    if (longLeg)
        return Translate(QStringLiteral("+++ Der Zielstempel %1 ergibt eine Laufzeit von 12 Stunden oder mehr, der "
                                        "Wettkampf ist aber kuerzer als 12 Stunden. Er wurde nicht uebernommen. "
                                        "Bitte diese Staffel sofort ueberpruefen!"))
            .arg(ZielZeitText(settings, refused));
    return Translate(QStringLiteral("+++ Der Zielstempel %1 liegt vor der Startzeit dieser Strecke und wurde nicht "
                                    "uebernommen. Bitte diese Staffel sofort ueberpruefen!"))
        .arg(ZielZeitText(settings, refused));
}

// The finish shown is the one stored in the team row, which can differ from the punch on the card;
// `card` itself supplies the read-out time, the course check and the kind of clock. The Locate
// calls move the category and lost-chip cursors, so a caller must not count on their position
// afterwards.
TCardProtocol BuildCardProtocol(const TReportGrid &grid, TProtocolTables t, const TSITeilnSatz &card,
                                const TProtocolSettings &s, bool logWritten, const std::vector<TRejudgedLeg> &rejudged,
                                WKZeit refusedFinish, bool refusedLongLeg)
{
    TCardProtocol p;
    const int katNr = intOf(t.Teiln, QStringLiteral("KatNr"));
    const bool reserve = katNr == ReserveKatNr;
    const int leg = intOf(t.TeilnSt, QStringLiteral("LNr"));
    const int chip = intOf(t.TeilnSt, QStringLiteral("SIKartenNr"));
    const int startNr = intOf(t.Teiln, QStringLiteral("StartNr"));
    p.StartNr = positive(startNr);
    p.Leg = positive(leg);
    p.Name = PersonName(t.TeilnSt, s.NameLayout);
    p.Chip = positive(chip, true);
    p.ReservePlace = reserve;

    int status = 0;
    WKZeit legTime = NoTime, start = NoTime, finish = NoTime;
    // A leg that is null (-1) or out of range leaves all times at NoTime and the status at 0, and
    // no field such as "Ziel-1" is asked for.
    if (leg >= 1 && leg <= MaxLegs) {
        legTime = RlyWKDaten->LegResult(leg, t.Teiln, t.Kat, status);
        start = RlyWKDaten->LegStartTime(leg, t.Teiln, t.Kat);
        // Null must become NoTime here, because the tests below compare with NoTime; intOf would
        // give -1 instead.
        const db::Field &z = t.Teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg));
        finish = z.IsNull() ? NoTime : z.AsInteger();
    }
    const QString legText = FormatStatusOrTime(legTime, status, s.TimeFormat);
    const QString finishText = ZielZeitText(s, finish);
    const QString startText = ZielZeitText(s, start);
    p.Time = legText;
    p.TimeInRed = status != 0;

    QString row;
    grid.NewLineRow(1, row);
    const QDateTime read = DaysToDateTime(card.SILesezeit);
    // Without a read-out time the cell stays blank instead of showing the time of day of day zero.
    if (card.SILesezeit > 0)
        grid.SetLineCell(1, row, read.time().toString(QStringLiteral("hh:mm:ss")), zfReadTime, 0);
    grid.SetLineCell(1, row, p.StartNr, zfStartNr, 0);
    grid.SetLineCell(1, row, p.Leg, zfLeg, 0);
    grid.SetLineCell(1, row, p.Chip, zfChip, 0);
    grid.SetLineCell(1, row, p.Name, zfName, 0);
    grid.SetLineCell(1, row, startText, zfStart, 0);
    grid.SetLineCell(1, row, finishText, zfFinish, 0);
    grid.SetLineCell(1, row, legText, zfLegTime, 0);
    grid.SetLineCell(1, row, TeamDisplayName(t.Teiln, t.Club), zfTeam, 0);
    grid.SetLineCell(1, row, KatKurzById(katNr, t.Kat), zfKatKurz, 0);
    grid.SetLineCell(1, row, KatLangById(katNr, t.Kat), zfKatLang, 0);
    p.Line = row;

    // Warnings, in the order the desk reads them.
    if (card.CheckResult() == TCheckResult::Mispunched) {
        p.Warnings << Blanks + card.MissingPunchesText();
    } else if (card.CourseCodes.IsEmpty() && !reserve) {
        // Without course codes there was nothing to check the punches against, so the desk is
        // told. On a reserve place this is expected and stays unsaid.
        p.Warnings << Blanks + Translate(QStringLiteral("!!! Keine Bahn fuer Code-Kontrolle zugeordnet."));
    }
    // The leg count goes into the rule whether the arrival takes this leg's finish from the card;
    // a team whose category is not found still needs one.
    int legCount = UnknownCategoryLegs;
    if (t.Kat.Locate(QStringLiteral("KatNr"), katNr))
        legCount = intOf(t.Kat, QStringLiteral("AnzL"));
    // A refused finish excludes the warning about a missing finish punch: the card has a punch, it
    // just was not taken. The missing punch is named only where finishes are taken from cards, and
    // it plays no sound.
    if (refusedFinish != NoTime) {
        p.Warnings << Blanks + RefusedFinishText(s, refusedFinish, refusedLongLeg);
        p.Sound = TProtocolSound::Warning;
    } else if (ArrivalTakesFinish(s.Options.UseFinish, s.Options.FinishType, leg, legCount) && finish == NoTime) {
        p.Warnings << Blanks + Translate(QStringLiteral("!!! Laeufer hat keinen Zielstempel"));
    }
    // A 12-hour clock cannot tell a leg of 11 hours or more from one 12
    // hours shorter, a 24-hour clock without weekday one of 23 hours or more
    // from one a day shorter: a finish punch placed against a wrong start.
    const WKZeit suspect = SuspectLegTime(card, s.Options);
    // Example for the 12-hour clock: a runner starts at 10:40 and punches the finish at 11:00, but
    // the stored start is 11:30. The punch is then placed at 23:00, a leg of 11:30 hours, which
    // reaches the 11-hour limit. A limit of 0 switches the test off.
    if (suspect > 0 && ArrivalTakesFinish(s.Options.UseFinish, s.Options.FinishType, leg, legCount)
        && IsValidTime(legTime) && legTime >= suspect && !reserve) {
        p.Warnings << Blanks
                          + (card.Is12Hour()
                                 ? Translate(QStringLiteral("+++ SI-Karte 5 (12-Stunden-Uhr): Laufzeit von 11 Stunden "
                                                            "oder mehr. Bitte die Startzeit dieser Strecke sofort "
                                                            "ueberpruefen!"))
                                 : Translate(QStringLiteral("+++ SI-Karte (24-Stunden-Uhr ohne Wochentag): Laufzeit "
                                                            "von 23 Stunden oder mehr. Bitte die Startzeit dieser "
                                                            "Strecke sofort ueberpruefen!")));
        p.Sound = TProtocolSound::Warning;
    }
    // A finish shown without a leg time beside it points to the start, and so to the runner
    // before, just as a missing start does.
    if ((startText.isEmpty() || (legText.isEmpty() && !finishText.isEmpty())) && !reserve) {
        p.Warnings << Blanks
                          + Translate(QStringLiteral("+++ Vorlaeufer hat keine oder implausible Zeit. Bitte diese "
                                                     "Staffel sofort ueberpruefen!"));
        p.Sound = TProtocolSound::Warning;
    }
    bool keptOne = false;
    for (const QString &row : RejudgedLegRows(s, rejudged, keptOne))
        p.Warnings << Blanks + row;
    // A finish placed again is only a notice; the sound comes when a following start could not be
    // moved along.
    if (keptOne)
        p.Sound = TProtocolSound::Warning;
    // a card gives no leg a start after its finish: the next leg's start
    // stayed where its finish lies before this one
    if (leg >= 1 && leg < MaxLegs && IsValidTime(finish)) {
        // Example: this leg finishes at 1:40:00 and the next leg's stored finish is 1:35:00, so
        // the warning appears. The bound `leg < MaxLegs` keeps leg + 1 within the legs that exist.
        const db::Field &next = t.Teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg + 1));
        if (!next.IsNull() && IsValidTime(next.AsInteger()) && next.AsInteger() < finish) {
            p.Warnings << Blanks + NextStartKeptText();
            p.Sound = TProtocolSound::Warning;
        }
    }
    if (leg >= 1 && leg < MaxLegs) {
        // The start field can hold a marker in place of a time, so it is compared for equality and
        // not read as a time.
        const db::Field &next = t.Teiln.FieldByName(QStringLiteral("Start%1").arg(leg + 1));
        if (!next.IsNull() && next.AsInteger() == MassStartMarker)
            p.Warnings << Blanks
                              + Translate(QStringLiteral("+++ Der nachfolgende Laeufer wurde manuell in den Notstart "
                                                         "gesetzt."));
    }
    if (t.TeilnSt.FieldByName(QStringLiteral("MietSIKarte")).AsBoolean())
        p.Warnings << Blanks + QStringLiteral("##### ") + Translate(QStringLiteral("Dieser Chip wurde gemietet."))
                          + QStringLiteral(" #####");
    // The list of lost chips is optional, and a chip of 0 or -1 (null) is not looked up in it.
    if (t.SILost && chip > 0 && t.SILost->Locate(QStringLiteral("SIKartenNr"), chip)) {
        p.Warnings << Blanks + QStringLiteral("##### ")
                          + Translate(QStringLiteral("Dieser Chip wurde als verloren gemeldet!")) + QStringLiteral(" #####");
        const db::Field &date = t.SILost->FieldByName(QStringLiteral("Datum"));
        const QString dateText = date.IsNull() ? QString() : FormatShortDate(DaysToDateTime(date.AsFloat()).date());
        p.Warnings << Blanks + dateText + QLatin1Char(' ') + t.SILost->FieldByName(QStringLiteral("Text")).AsString();
        // Set after the other sounds, so a lost chip's Error replaces a Warning from above.
        p.Sound = TProtocolSound::Error;
    }
    if (!logWritten)
        p.Warnings << Blanks + Translate(QStringLiteral("!!! Der Chip fehlt in der Chip Log-Datei."));
    return p;
}

// The default layout is tried only when the first load fails. If both fail, the user is told
// before the abort, since the steps below need a loaded layout.
void LoadRollingLogLayout(TReportGrid &grid, int helpContext)
{
    const QString file = ReportFileName(helpContext, 0);
    if (!grid.LoadLayout(file) && !grid.LoadDefaultLayout(file)) {
        ShowError(Translate(QStringLiteral("Das Berichts-Layout ist beschaedigt oder nicht vorhanden.")) + QStringLiteral("\n")
                  + Translate(QStringLiteral("Bitte reparieren Sie Ihre Installation mit dem Setup-Programm.")));
        silentAbort();
    }
    grid.UseLine(1);
    grid.RollingLog = true;
    grid.CalcLayout();
    grid.RebuildRows();
}

} // namespace rdesk
