/*
 * Reads and writes the event tables for the result lists and leaves the ranking rules to helpers
 * such as SelectTeam, CountTeam and SortKey. The functions keep no state of their own but share
 * the cursors passed in: a scan leaves the team table at its end, and the mark functions work on
 * whichever category row is current. To select one category, SetCategoryFilter has to run before
 * SelectProvisional, with the caller holding the `read` flag for the length of the list.
 */
#include "finish/results/ErgTables.h"

#include "data/RlyTeamRows.h"
#include "data/RlyWKDaten.h"

#include "platform/db/Database.h"
#include "platform/db/Table.h"

namespace rdesk {

namespace {

int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

bool validLeg(int leg)
{
    return leg >= 1 && leg <= MaxLegs;
}

QString ergDrName(int leg)
{
    return QStringLiteral("ErgDr") + QString::number(leg);
}

QString ergDrOWName(int leg)
{
    return QStringLiteral("ErgDrOW") + QString::number(leg);
}

} // namespace

void CalcPlaces(TRlyWKDaten &daten, db::Table &kat, db::Table &teiln, bool notStartLast)
{
    daten.ComputePlacings(kat, teiln, notStartLast);
}

void SetCategoryFilter(db::Table &teiln, const QString &filter, bool &read)
{
    // Compared before SetFilter, which would make both sides equal. With `read` true, a step from
    // "KatNr=3" to "KatNr=4" on a table that is not stale skips Refresh, while setting the active
    // filter again reads the rows anew.
    const bool changes = !teiln.Filtered() || teiln.Filter() != filter;
    teiln.SetFilter(filter);
    teiln.SetFiltered(true);
    if (!read || !changes || teiln.Stale())
        teiln.Refresh();
    read = true;
}

void UsePrimaryOrder(db::Table &teiln)
{
    // The order may come from an index name or from a field list, so the reset is skipped only
    // when both are empty.
    if (!teiln.IndexName().isEmpty() || !teiln.IndexFieldNames().isEmpty())
        teiln.SetIndexName(QString());
}

void SelectProvisional(TRlyWKDaten &, db::DataSet &teiln, db::DataSet &kat, int legs,
                       const TErgSelectOptions &options, TErgSelection &selection)
{
    db::Field &idNr = teiln.FieldByName(QStringLiteral("IdNr"));
    db::Field &akKen = teiln.FieldByName(QStringLiteral("AKKen"));
    // The leg fields are found once, not by their names for every team.
    const TTeamRowReader reader(teiln);
    for (teiln.First(); !teiln.Eof(); teiln.Next()) {
        TErgTeamStanding team;
        team.IdNr = idNr.AsInteger();
        team.outOfCompetition = akKen.AsBoolean();
        // With `legs` 0 the team still reaches SelectTeam, carrying its id, its AKKen mark and
        // default totals.
        if (legs > 0) {
            // what TRlyWKDaten::ComputeTeamResult and LegResult give
            const TTeamLegs teamLegs = ReadTeamLegs(reader, teiln, kat);
            if (teamLegs.katFound)
                team.total = ComputeTeamResult(legs, teamLegs.times, teamLegs.kat);
            // The leg is asked for only where it decides (a team with a
            // result, in a standing that needs the leg).
            if (options.requireLegResult && SortKey(team.total.time, team.total.status) != NoTime)
                team.legTime = teamLegs.Result(legs, team.legStatus);
        }
        SelectTeam(selection, team, options);
    }
}

TErgStatistik CountStatistik(TRlyWKDaten &daten, db::DataSet &teiln, db::DataSet &kat)
{
    TErgStatistik counts;
    db::Field &clubNr = teiln.FieldByName(QStringLiteral("ClubNr"));
    for (teiln.First(); !teiln.Eof(); teiln.Next()) {
        // An empty ClubNr reads as -1, so such a team is counted; only a stored 0 leaves it out.
        if (intOr(clubNr, -1) == 0)
            continue;
        TeamResult r;
        r.time = daten.ComputeTeamResult(MaxLegs, teiln, kat, r.emergencyStart, r.status);
        CountTeam(counts, r);
    }
    return counts;
}

TErgDrMarks ReadErgDr(db::DataSet &kat, int leg)
{
    if (!validLeg(leg) || kat.IsEmpty())
        return {};
    return {intOr(kat.FieldByName(ergDrName(leg)), -1), intOr(kat.FieldByName(ergDrOWName(leg)), -1)};
}

void WriteErgDr(db::Table &kat, int leg, const TErgDrMarks &marks)
{
    if (!validLeg(leg))
        return;
    kat.Edit();
    kat.FieldByName(ergDrName(leg)).SetAsInteger(marks.ok);
    kat.FieldByName(ergDrOWName(leg)).SetAsInteger(marks.withStatus);
    kat.Post();
    kat.FlushBuffers();
}

void ResetErgDr(db::Table &kat)
{
    // One transaction spans the whole table: an error at the tenth category also takes back the
    // marks of the first nine.
    db::Transaction tx(*kat.GetDatabase());
    try {
        for (kat.First(); !kat.Eof(); kat.Next()) {
            kat.Edit();
            for (int leg = 1; leg <= MaxLegs; ++leg) {
                kat.FieldByName(ergDrName(leg)).SetAsInteger(-1);
                kat.FieldByName(ergDrOWName(leg)).SetAsInteger(-1);
            }
            kat.Post();
        }
        tx.commit();
    } catch (...) {
        // The rollback leaves the rows as they were; the cursor must forget
        // what it posted.
        if (kat.State() == db::dsEdit || kat.State() == db::dsInsert)
            kat.Cancel();
        throw;
    }
    kat.Refresh();
}

bool IsKatBahn(db::DataSet &kat, db::DataSet &bahnen)
{
    if (kat.IsEmpty() || bahnen.IsEmpty())
        return false;
    // The fallbacks differ by side, -1 for the category and -2 for the course, so an empty field
    // on one side never equals an empty one on the other.
    return IsKatBahn(intOr(kat.FieldByName(QStringLiteral("BahnNr1")), -1),
                     intOr(kat.FieldByName(QStringLiteral("AnzL")), -1),
                     intOr(bahnen.FieldByName(QStringLiteral("BahnNr")), -2),
                     intOr(bahnen.FieldByName(QStringLiteral("AnzVar")), -2));
}

} // namespace rdesk
