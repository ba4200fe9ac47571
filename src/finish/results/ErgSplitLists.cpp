#include "finish/results/ErgSplitLists.h"

#include "finish/results/ErgTables.h"

#include "data/RlyWKDaten.h"

#include "platform/db/Table.h"

#include <algorithm>

namespace rdesk {

namespace {

const QString IdNrField = QStringLiteral("IdNr");

int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

// The runner of the current team row and leg `leg` as a list entry, when he
// is printed in a split-time list: his leg has a time or a status other than
// "N Ang", he has variant letters and a stored card. `key` is the leg's
// sort key.
bool splitEntry(const TErgRowListTables &t, const TErgStoredCards &cards, std::int32_t teamIdNr,
                const TErgRunnerRef &runner, TLNrKombi &entry)
{
    const int leg = runner.LNr;
    if (leg < 1 || leg > MaxLegs)
        return false;
    int status = 0;
    const WKZeit time = t.daten.LegResult(leg, t.teiln, t.kat, status);
    const std::int32_t key = SortKey(time, status);
    if (status == 1 || key == NoTime || runner.Var.isEmpty() || !cards.Has(runner.IdNr))
        return false;
    entry.TeamIdNr = teamIdNr;
    entry.RunnerIdNr = runner.IdNr;
    entry.LNr = leg;
    entry.Kombi.clear();
    entry.Start = t.daten.LegStartTime(leg, t.teiln, t.kat);
    entry.Finish = intOr(t.teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)), NoTime);
    entry.Key = key;
    return true;
}

// The printed runners of one team, in leg order.
std::vector<TLNrKombi> teamEntries(const TErgRowListTables &t, const TErgStoredCards &cards, std::int32_t teamIdNr,
                                   int &storedPlace)
{
    std::vector<TLNrKombi> entries;
    if (!t.teiln.Locate(IdNrField, teamIdNr))
        return entries;
    storedPlace = intOr(t.teiln.FieldByName(QStringLiteral("Pl")), NoPlace);
    for (const TErgRunnerRef &runner : RunnersOf(t.teilnSt, teamIdNr)) {
        TLNrKombi entry;
        if (!t.teiln.Locate(IdNrField, teamIdNr))
            break;
        if (splitEntry(t, cards, teamIdNr, runner, entry))
            entries.push_back(std::move(entry));
    }
    return entries;
}

// Mode 4 records the team's stored place, mode 42 none; the rows get none.
void printTeam(const TErgRowListTables &t, const TErgStoredCards &cards, std::int32_t teamIdNr, bool recordStoredPlace,
               IErgRowOutput &out)
{
    int storedPlace = NoPlace;
    for (const TLNrKombi &entry : teamEntries(t, cards, teamIdNr, storedPlace)) {
        out.ReportMemRow(teamIdNr, recordStoredPlace ? storedPlace : NoPlace, entry.LNr, NoTime);
        out.AddZwZeitStempel(entry, NoPlace, nullptr);
    }
}

// The entries of a ranked list come in the order of their leg times,
// scattered over the runner and card tables: the rows of the next ones are
// read ahead, a few statements for many runners instead of one each.
constexpr std::size_t ReadAhead = 256;

void readAhead(const TErgRowListTables &t, const TLNrKombiList &list, const std::vector<TErgListPlace> &places,
               std::size_t from)
{
    QList<QVariantList> cards;
    QList<QVariantList> runners;
    for (std::size_t i = from; i < places.size() && i < from + ReadAhead; ++i) {
        const TLNrKombi &e = *list[places[i].IdNr];
        cards << QVariantList{e.RunnerIdNr};
        runners << QVariantList{e.TeamIdNr, e.LNr};
    }
    t.siTeiln.Prefetch(IdNrField, cards);
    t.teilnSt.Prefetch(QStringLiteral("StIdNr;LNr"), runners);
}

// The runners of the next teams of a category, read ahead as one block (at
// most ten legs a team stay within the rows Prefetch reads in one call).
constexpr std::size_t TeamsAhead = 48;

void readRunnersAhead(const TErgRowListTables &t, const std::vector<std::int32_t> &teams, std::size_t from)
{
    QList<QVariantList> keys;
    for (std::size_t i = from; i < teams.size() && i < from + TeamsAhead; ++i)
        keys << QVariantList{teams[i]};
    t.teilnSt.Prefetch(QStringLiteral("StIdNr"), keys);
}

void blanks(IErgListOutput &out, int n)
{
    for (int i = 0; i < n; ++i)
        out.AddBlankRow();
}

} // namespace

void ReportZwZeitenStaffeln(const TErgRowListTables &tables, const std::vector<std::int32_t> &teams,
                            const TErgRowListOptions &options, IErgRowOutput &out)
{
    tables.teiln.SetFilter(QString());
    tables.teiln.SetIndexName(QString());
    CalcPlaces(tables.daten, tables.kat, tables.teiln, options.notStartLast);
    const TErgStoredCards cards(tables.siTeiln);
    for (const std::int32_t team : teams)
        printTeam(tables, cards, team, true, out);
}

void ReportZwZeitenVerein(const TErgRowListTables &tables, const std::vector<int> &clubs,
                          const TErgRowListOptions &options, IErgRowOutput &out)
{
    tables.club.SetFiltered(false);
    tables.teiln.SetFilter(QString());
    CalcPlaces(tables.daten, tables.kat, tables.teiln, options.notStartLast);
    tables.club.SetFiltered(true);
    tables.teiln.SetIndexName(options.teamIndex);
    tables.teiln.SetFiltered(true);
    const TErgStoredCards cards(tables.siTeiln);
    for (const int clubNr : clubs) {
        if (!tables.club.Locate(QStringLiteral("ClubNr"), clubNr))
            continue;
        tables.teiln.SetFilter(QStringLiteral("ClubNr=") + QString::number(clubNr));
        tables.teiln.Refresh();
        const std::vector<std::int32_t> teams = ListTeams(tables.teiln);
        if (teams.empty())
            continue;
        out.AddKeepTogether(12);
        out.AddTitleRow(out.AddClubHeader());
        out.AddBlankRow();
        for (const std::int32_t team : teams)
            printTeam(tables, cards, team, false, out);
        blanks(out, 3);
    }
    tables.club.SetFiltered(false);
}

void ReportZwZeitenKat(const TErgRowListTables &tables, const std::vector<int> &categories,
                       const TErgRowListOptions &options, IErgRowOutput &out)
{
    tables.teiln.SetIndexName(QString());
    tables.teiln.SetFiltered(true);
    tables.teilnSt.CancelRange();
    if (tables.teilnSt.IndexName() != QStringLiteral("StLNr"))
        tables.teilnSt.SetIndexName(QStringLiteral("StLNr"));
    const TErgStoredCards cards(tables.siTeiln);
    TLNrKombiList list;
    for (const int katNr : categories) {
        if (!tables.kat.Locate(QStringLiteral("KatNr"), katNr))
            continue;
        const int legs = std::min(intOr(tables.kat.FieldByName(QStringLiteral("AnzL")), 0), MaxLegs);
        tables.teiln.SetFilter(QStringLiteral("KatNr=") + QString::number(katNr));
        tables.teiln.Refresh();
        list.Clear();
        const std::vector<std::int32_t> teams = ListTeams(tables.teiln);
        for (std::size_t i = 0; i < teams.size(); ++i) {
            if (i % TeamsAhead == 0)
                readRunnersAhead(tables, teams, i);
            const std::int32_t team = teams[i];
            if (!tables.teiln.Locate(IdNrField, team))
                continue;
            for (int leg = 1; leg <= legs; ++leg) {
                TErgRunnerRef runner;
                runner.LNr = leg;
                if (LocateRunner(tables.teilnSt, team, leg)) {
                    runner.IdNr = tables.teilnSt.FieldByName(IdNrField).AsInteger();
                    runner.Var = tables.teilnSt.FieldByName(QStringLiteral("Var")).AsString();
                }
                TLNrKombi e;
                if (splitEntry(tables, cards, team, runner, e))
                    list.Add(e.TeamIdNr, e.RunnerIdNr, e.LNr, e.Kombi, e.Start, e.Finish, e.Key);
            }
        }
        if (list.IsEmpty())
            continue;

        out.AddKeepTogether(12);
        if (!tables.kat.Locate(QStringLiteral("KatNr"), katNr))
            continue;
        const QString header = out.KatHeader(options.printTime, list.Count(), int(teams.size()), -1);
        const QString katTx = out.LineHasColumns(4) ? out.KatTx() : QString();
        out.AddTitleRow(header);
        if (!katTx.isEmpty())
            out.AddLineRow(4, katTx);
        out.AddBlankRow();

        std::vector<TRlyZeitSort> keys;
        keys.reserve(std::size_t(list.Count()));
        for (int i = 0; i < list.Count(); ++i)
            keys.push_back({i, list[i]->Key, GroupRegular});
        TErgWalkOptions walk = options.walk;
        walk.blankBeforeUnranked = false;
        const std::vector<TErgListPlace> places = WalkPlaces(keys, walk);
        for (std::size_t i = 0; i < places.size(); ++i) {
            if (i % ReadAhead == 0)
                readAhead(tables, list, places, i);
            const TErgListPlace &p = places[i];
            const TLNrKombi &entry = *list[p.IdNr];
            out.ReportMemRow(entry.TeamIdNr, p.place, entry.LNr, NoTime);
            out.AddZwZeitStempel(entry, p.place, nullptr);
        }
        blanks(out, 3);
    }
}

} // namespace rdesk
