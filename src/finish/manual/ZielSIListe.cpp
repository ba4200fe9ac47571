#include "finish/manual/ZielSIListe.h"

#include "finish/manual/ZielEingabe.h"
#include "finish/readout/FinishRule.h"

#include "data/Lookups.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "devices/cards/SIKarten.h"
#include "devices/cards/SIKartenDB.h"
#include "platform/db/Database.h"
#include "platform/db/MemTable.h"
#include "platform/db/Table.h"

namespace rdesk {

namespace {

const QString IdNr = QStringLiteral("IdNr");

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
    list.AddField(QStringLiteral("Name"), FieldType::String, 24);
    list.AddField(QStringLiteral("Start"), FieldType::Integer);
    list.AddField(QStringLiteral("Ziel"), FieldType::Integer);
    list.AddField(QStringLiteral("ncKen"), FieldType::Smallint);
    list.AddField(QStringLiteral("SILesezeit"), FieldType::DateTime);
    list.AddField(QStringLiteral("SIKartenNr"), FieldType::Integer);
    list.AddField(QStringLiteral("SIZiel"), FieldType::Integer);
    list.AddField(QStringLiteral("Staffel"), FieldType::String, 50);
    list.AddField(QStringLiteral("Vorname"), FieldType::String, 16);
}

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
                     const std::function<void()> &step)
{
    list.EmptyTable();
    t.Teiln.SetIndexName(QString());
    t.TeilnSt.SetIndexName(QString());
    // The list is sorted also when the build stops early.
    struct Sort
    {
        db::MemTable &list;
        ~Sort()
        {
            list.SortOnFields(QStringLiteral("SIZiel;SILesezeit"));
            list.First();
        }
    } sort{list};
    for (t.TeilnSt.First(); !t.TeilnSt.Eof(); t.TeilnSt.Next()) {
        if (step)
            step();
        const int runner = intOf(t.TeilnSt, IdNr);
        if (!LocateCard(runner, t.SITeiln))
            continue;
        if (!t.Teiln.Locate(IdNr, intOf(t.TeilnSt, QStringLiteral("StIdNr"))))
            continue;
        const int leg = intOf(t.TeilnSt, QStringLiteral("LNr"));
        if (leg < 1 || leg > MaxLegs)
            continue;
        const WKZeit z = timeOf(t.Teiln, QStringLiteral("Ziel%1").arg(leg));
        const int s = intOf(t.Teiln, QStringLiteral("NcKen%1").arg(leg));
        const bool take = viewMode == zaAlle || (viewMode == zaEingabe && z == NoTime && s != 1);
        if (!take)
            continue;
        list.Append();
        const auto set = [&](const char *field, const QVariant &v) { list.FieldByName(QLatin1String(field)).SetValue(v); };
        set("IdNr", intOf(t.Teiln, IdNr));
        set("KatNr", intOf(t.Teiln, QStringLiteral("KatNr")));
        set("StartNr", intOf(t.Teiln, QStringLiteral("StartNr")));
        set("LNr", leg);
        set("ClubNr", intOf(t.Teiln, QStringLiteral("ClubNr")));
        set("Name", t.TeilnSt.FieldByName(QStringLiteral("Name")).AsString());
        set("Vorname", t.TeilnSt.FieldByName(QStringLiteral("Vorname")).AsString());
        set("Start", RlyWKDaten->LegStartTime(leg, t.Teiln, t.Kat));
        set("Ziel", z);
        set("ncKen", std::max(0, s));
        set("SILesezeit", t.SITeiln.FieldByName(QStringLiteral("SILesezeit")).AsFloat());
        set("SIKartenNr", intOf(t.SITeiln, QStringLiteral("SIKartenNr")));
        set("SIZiel", ZielSIFinishPunch(timeOf(t.SITeiln, QStringLiteral("SIZiel")), zeroTime));
        set("Staffel", TeamDisplayName(t.Teiln, t.Club));
        list.Post();
    }
}

bool PostZielSIRow(db::MemTable &list, TZielSITables t)
{
    if (list.State() == db::dsEdit || list.State() == db::dsInsert)
        list.Post();
    const int teamId = intOf(list, IdNr);
    const int leg = intOf(list, QStringLiteral("LNr"));
    const WKZeit typed = timeOf(list, QStringLiteral("Ziel"));
    t.Teiln.Refresh();
    if (leg < 1 || leg > MaxLegs || !t.Teiln.Locate(IdNr, teamId))
        return false;
    int legCount = 0;
    if (t.Kat.Locate(QStringLiteral("KatNr"), intOf(t.Teiln, QStringLiteral("KatNr"))))
        legCount = std::max(0, intOf(t.Kat, QStringLiteral("AnzL")));
    db::Transaction tx(*t.Teiln.GetDatabase());
    EditTeam(t.Teiln, teamId);
    try {
        TFinishRuleInput rule;
        rule.Writer = TFinishWriter::FinishPunchOrder;
        rule.Leg = leg;
        rule.LegCount = legCount;
        rule.Ziel = timeOf(t.Teiln, QStringLiteral("Ziel%1").arg(leg));
        if (leg < MaxLegs)
            rule.NextStart = timeOf(t.Teiln, QStringLiteral("Start%1").arg(leg + 1));
        rule.TypedFinish = typed;
        const TFinishRuleResult w = ApplyFinishRule(rule);
        if (w.WriteZiel)
            t.Teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(w.Ziel);
        if (w.WriteNextStart)
            t.Teiln.FieldByName(QStringLiteral("Start%1").arg(leg + 1)).SetAsInteger(w.NextStart);
        t.Teiln.Post();
        tx.commit();
    } catch (...) {
        t.Teiln.Cancel();
        throw;
    }
    t.Teiln.FlushBuffers();
    return true;
}

} // namespace rdesk
