/*
 * Collects the runners with a stored card into an in-memory list ordered by finish punch, and
 * writes a finish typed into one of its rows back to the team. The list needs its fields declared
 * before it is filled. Each row carries team id and leg number, and the write relies on these two
 * alone to find its target, reading the rest fresh from the team and category tables. The
 * changeover is left to the shared finish rule, so this code only gathers its input and runs the
 * transaction.
 */
#include "finish/manual/ZielSIListe.h"

#include <algorithm>
#include <vector>

#include "finish/manual/ZielEingabe.h"
#include "finish/readout/FinishRule.h"

#include "data/Lookups.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "devices/cards/SIKarten.h"
#include "devices/cards/SIKartenDB.h"
#include "platform/db/Database.h"
#include "platform/db/MemTable.h"
#include "platform/db/Table.h"

namespace rdesk {

namespace {

const QString IdNr = QStringLiteral("IdNr");

// Null becomes -1, which no leg number or status code uses, so callers can range-check the result
// without a separate null test.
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

} // namespace

void DefineZielSIList(db::MemTable &list)
{
    using db::FieldType;
    list.AddField(QStringLiteral("IdNr"), FieldType::Integer);
    list.AddField(QStringLiteral("KatNr"), FieldType::Integer);
    list.AddField(QStringLiteral("StartNr"), FieldType::Integer);
    list.AddField(QStringLiteral("LNr"), FieldType::Smallint);
    list.AddField(QStringLiteral("ClubNr"), FieldType::Integer);
    list.AddField(QStringLiteral("Name"), FieldType::String, 50);
    list.AddField(QStringLiteral("Start"), FieldType::Integer);
    list.AddField(QStringLiteral("Ziel"), FieldType::Integer);
    list.AddField(QStringLiteral("ncKen"), FieldType::Smallint);
    list.AddField(QStringLiteral("SILesezeit"), FieldType::DateTime);
    list.AddField(QStringLiteral("SIKartenNr"), FieldType::Integer);
    list.AddField(QStringLiteral("SIZiel"), FieldType::Integer);
    list.AddField(QStringLiteral("Staffel"), FieldType::String, 50);
    list.AddField(QStringLiteral("Vorname"), FieldType::String, 16);
}

// With zero time 10:00, a punch at 01:30 becomes 13:30 and gives 3:30 running time. With zero time
// 14:00 it also becomes 13:30, still before the zero time, so the result is NoTime.
WKZeit ZielSIFinishPunch(WKZeit punch, WKZeit zeroTime)
{
    if (punch >= NoTime)
        return punch;
    if (punch < zeroTime)
        punch += HalfDay;
    const WKZeit r = punch - zeroTime;
    return r < 0 ? NoTime : r;
}

void BuildZielSIList(db::MemTable &list, TZielSITables t, int viewMode, WKZeit zeroTime,
                     const std::function<void()> &step, int nameLayout)
{
    list.EmptyTable();
    t.Teiln.SetIndexName(QString());
    t.TeilnSt.SetIndexName(QString());
    struct Row
    {
        QList<std::pair<const char *, QVariant>> values;
        WKZeit siZiel;
        double read;
    };
    std::vector<Row> rows;
    // The rows are appended in the order of the finish punches (then of the
    // read-out), also those read before an error stopped the build.
    struct Append
    {
        db::MemTable &list;
        std::vector<Row> &rows;
        // Runs on normal return and during unwinding alike, which is how a partial list survives
        // an error. The object must be declared after `rows`, so that it is destroyed first.
        ~Append()
        {
            // Cards without a usable finish punch carry NoTime and sort behind the timed ones;
            // full ties keep the order in which the runners were visited.
            std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
                return a.siZiel != b.siZiel ? a.siZiel < b.siZiel : a.read < b.read;
            });
            for (const Row &r : rows) {
                list.Append();
                for (const auto &[field, v] : r.values)
                    list.FieldByName(QLatin1String(field)).SetValue(v);
                list.Post();
            }
            list.First();
        }
    } append{list, rows};
    for (t.TeilnSt.First(); !t.TeilnSt.Eof(); t.TeilnSt.Next()) {
        if (step)
            step();
        const int runner = intOf(t.TeilnSt, IdNr);
        // Also places SITeiln on this runner's card, which the row below reads.
        if (!LocateCard(runner, t.SITeiln))
            continue;
        if (!t.Teiln.Locate(IdNr, intOf(t.TeilnSt, QStringLiteral("StIdNr"))))
            continue;
        const int leg = intOf(t.TeilnSt, QStringLiteral("LNr"));
        if (leg < 1 || leg > MaxLegs)
            continue;
        const WKZeit z = timeOf(t.Teiln, QStringLiteral("Ziel%1").arg(leg));
        const int s = intOf(t.Teiln, QStringLiteral("NcKen%1").arg(leg));
        // A null status arrives as -1 and counts as still open. A leg with status 3 and no finish
        // is listed too; only 1 is left out.
        const bool take = viewMode == zaAlle || (viewMode == zaEingabe && z == NoTime && s != 1);
        if (!take)
            continue;
        Row r;
        r.siZiel = ZielSIFinishPunch(timeOf(t.SITeiln, QStringLiteral("SIZiel")), zeroTime);
        r.read = t.SITeiln.FieldByName(QStringLiteral("SILesezeit")).AsFloat();
        // IdNr here is the team's id, not the runner's: PostZielSIRow looks the team up by it.
        r.values = {
            {"IdNr", intOf(t.Teiln, IdNr)},
            {"KatNr", intOf(t.Teiln, QStringLiteral("KatNr"))},
            {"StartNr", intOf(t.Teiln, QStringLiteral("StartNr"))},
            {"LNr", leg},
            {"ClubNr", intOf(t.Teiln, QStringLiteral("ClubNr"))},
            {"Name", PersonName(t.TeilnSt, nameLayout)},
            {"Vorname", t.TeilnSt.FieldByName(QStringLiteral("Vorname")).AsString()},
            {"Start", RlyWKDaten->LegStartTime(leg, t.Teiln, t.Kat)},
            {"Ziel", z},
            {"ncKen", std::max(0, s)},
            {"SILesezeit", r.read},
            {"SIKartenNr", intOf(t.SITeiln, QStringLiteral("SIKartenNr"))},
            {"SIZiel", r.siZiel},
            {"Staffel", TeamDisplayName(t.Teiln, t.Club)},
        };
        rows.push_back(std::move(r));
    }
}

bool PostZielSIRow(db::MemTable &list, TZielSITables t, bool *nextStartKept)
{
    // A time still being edited is posted first, so that the row read below holds it.
    if (list.State() == db::dsEdit || list.State() == db::dsInsert)
        list.Post();
    const int teamId = intOf(list, IdNr);
    const int leg = intOf(list, QStringLiteral("LNr"));
    const WKZeit typed = timeOf(list, QStringLiteral("Ziel"));
    t.Teiln.Refresh();
    if (leg < 1 || leg > MaxLegs || !t.Teiln.Locate(IdNr, teamId))
        return false;
    // Without a category the leg count stays 0, so no leg lies below it and no changeover is due.
    int legCount = 0;
    int restart = -1;
    if (t.Kat.Locate(QStringLiteral("KatNr"), intOf(t.Teiln, QStringLiteral("KatNr")))) {
        legCount = std::max(0, intOf(t.Kat, QStringLiteral("AnzL")));
        restart = intOf(t.Kat, QStringLiteral("RestartStr"));
    }
    db::Transaction tx(*t.Teiln.GetDatabase());
    // Must precede the reads of the old finish and next start: it may reload the team, and the
    // rule has to judge what another desk wrote.
    EditTeam(t.Teiln, teamId);
    try {
        TFinishRuleInput rule;
        rule.Writer = TFinishWriter::FinishPunchOrder;
        rule.Leg = leg;
        rule.LegCount = legCount;
        rule.RestartLeg = restart;
        rule.Ziel = timeOf(t.Teiln, QStringLiteral("Ziel%1").arg(leg));
        // For leg 3 this reads Start4; the last possible leg has no following start field.
        if (leg < MaxLegs)
            rule.NextStart = timeOf(t.Teiln, QStringLiteral("Start%1").arg(leg + 1));
        // An emptied time field reaches the rule as NoTime.
        rule.TypedFinish = typed;
        const TFinishRuleResult w = ApplyFinishRule(rule);
        const TFinishWritten written = WriteFinishRuleResult(t.Teiln, rule, w, TEventTiming::Current());
        t.Teiln.Post();
        tx.commit();
        // Set only after the commit, so a failed write leaves the caller's flag untouched.
        if (nextStartKept)
            *nextStartKept = written.NextStartKept;
    } catch (...) {
        // Takes the table out of edit mode before the error travels on; the uncommitted
        // transaction ends with the scope.
        t.Teiln.Cancel();
        throw;
    }
    t.Teiln.FlushBuffers();
    return true;
}

} // namespace rdesk
