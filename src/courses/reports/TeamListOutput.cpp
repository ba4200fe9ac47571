/*
 * Turns one team, given by its number, into either the fields of a label or a line of text for the
 * interface file. Both ways locate the team in t.teiln, look up club and category by the numbers
 * stored there, and then let ForEachTeamRunner call back for each runner. They work on the cursors
 * of the caller's tables and leave them moved. Of these tables only bahnen may be null; the others
 * are used without a check.
 */
#include "courses/reports/TeamListOutput.h"

#include "data/LabelJob.h"
#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/RptFormat.h"
#include "data/PmDBComp.h"
#include "platform/db/DataSet.h"

namespace rdesk {

namespace {

const QString kIdNr = QStringLiteral("IdNr");
const QString kKatNr = QStringLiteral("KatNr");

int intOf(const db::DataSet &ds, const QString &name)
{
    return FieldAsIntDef(ds.FieldByName(name));
}

int intOf(const db::DataSet &ds, const char *name)
{
    return intOf(ds, QLatin1String(name));
}

QString categoryStartTime(db::DataSet &kat, const TTeamLabelSettings &s)
{
    const db::Field &start = kat.FieldByName(QStringLiteral("StartZ1"));
    // A category without a start time gives an empty text instead of a formatted time.
    if (start.IsNull())
        return QString();
    if (s.StartAbsolute)
        return FormatClockTime(s.ZeroTime, start.AsInteger(), s.StartFormat);
    return FormatWKZeit(start.AsInteger(), s.StartFormat);
}

} // namespace

void FillTeamListLabel(ILabelJob &job, TRlyWKDaten &daten, const TBahnReportTables &t, int teamId,
                       const TTeamLabelSettings &settings)
{
    db::DataSet &teiln = *t.teiln;
    if (!teiln.Locate(kIdNr, teamId))
        return;
    job.SetField(settings.EventName, tlEventName, 0);
    job.SetField(FieldIntToRptStr(teiln.FieldByName(QStringLiteral("Pl")), false), tlPl, 0);
    daten.FillTeilnLabel(job, teiln, *t.club);
    const int katNr = intOf(teiln, "KatNr");
    db::DataSet &kat = *t.kat;
    // A negative number counts as no category and is not looked up. The result also decides below
    // whether the runners get leg times.
    const bool hasKat = katNr >= 0 && kat.Locate(kKatNr, katNr);
    if (hasKat) {
        daten.FillKatLabel(job, kat, true);
        job.SetField(categoryStartTime(kat, settings), tlStartZeit, 0);
        // Keeps the loop to the ten BahnNr fields read here: an AnzL of 12 counts as 10, a
        // negative one as 0.
        const int legs = qBound(0, intOf(kat, "AnzL"), 10);
        bool emergency = false;
        int status = 0;
        const WKZeit total = daten.ComputeTeamResult(legs, teiln, kat, emergency, status);
        job.SetField(FormatStatusOrTime(total, status, settings.ResultFormat), tlTeamResult, 0);
        for (int leg = 1; leg <= legs; ++leg) {
            const int course = intOf(kat, QStringLiteral("BahnNr%1").arg(leg));
            // The Locate puts bahnen on the course that FillBahnLabel reads. Legs without a course
            // number, or with an unknown one, are left out.
            if (course > 0 && t.bahnen && t.bahnen->Locate(QStringLiteral("BahnNr"), course))
                daten.FillBahnLabel(job, *t.bahnen, leg);
        }
    }
    ForEachTeamRunner(teiln, *t.teilnSt, [&] {
        daten.FillTeilnStLabel(job, *t.teilnSt, settings.NameLayout, true);
        const int leg = intOf(*t.teilnSt, "LNr");
        // The category is located anew for each runner, so that LegResult finds kat on the team's
        // record wherever other calls left the cursor. A leg number outside 1 to 10 gets no time.
        if (hasKat && leg > 0 && leg <= 10 && kat.Locate(kKatNr, katNr)) {
            int status = 0;
            const WKZeit time = daten.LegResult(leg, teiln, kat, status);
            job.SetField(FormatStatusOrTime(time, status, settings.ResultFormat), tlLegResult, leg);
        }
    });
}

QString TeamListInterfaceHeader(const TInterfaceOptions &options)
{
    QString text = JoinTranslatedTitles(options, {QStringLiteral("Stnr"), QStringLiteral("Club-Nr."),
                                                  QStringLiteral("Verein"), QStringLiteral("Katnr"),
                                                  QStringLiteral("Kategorie"), QStringLiteral("Bez")});
    const QString var = Translate(QStringLiteral("Var."));
    // The ten columns don't depend on the teams listed. With ";" as separator and "Var." unchanged
    // by translation, the header ends in ";Var.1;Var.2" and so on up to ";Var.10".
    for (int leg = 1; leg <= 10; ++leg)
        text += options.Separator + var + QString::number(leg);
    return text;
}

QString TeamListInterfaceLine(const TInterfaceOptions &options, const TBahnReportTables &t, int teamId)
{
    db::DataSet &teiln = *t.teiln;
    if (!teiln.Locate(kIdNr, teamId))
        return MissingText;
    TInterfaceLine line(options);
    // The six team fields must keep the order of the titles in TeamListInterfaceHeader.
    line.Bare(FieldIntToRptStr(teiln.FieldByName(QStringLiteral("StartNr")), false), 6, TColAlign::Right);
    line.Bare(FieldIntToRptStr(teiln.FieldByName(QStringLiteral("ClubNr")), true), 5, TColAlign::Right);
    line.Quoted(ClubNameById(intOf(teiln, "ClubNr"), *t.club), 41, TColAlign::Left);
    line.Bare(FieldIntToRptStr(teiln.FieldByName(kKatNr), true), 5, TColAlign::Right);
    line.Quoted(KatKurzById(intOf(teiln, "KatNr"), *t.kat), 6, TColAlign::Left);
    line.Quoted(teiln.FieldByName(QStringLiteral("StBez")).AsString(), 10, TColAlign::Left);
    ForEachTeamRunner(teiln, *t.teilnSt, [&] {
        // Adds one field per runner visited, so a team of three adds three after the team fields.
        line.Bare(t.teilnSt->FieldByName(QStringLiteral("Var")).AsString(), 10, TColAlign::Left);
    });
    return line.Line();
}

} // namespace rdesk
