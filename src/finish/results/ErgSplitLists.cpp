#include "finish/results/ErgSplitLists.h"

#include "finish/results/ErgTables.h"

#include "data/NavWKDatenArchiv.h"
#include "data/RlyTeamRows.h"
#include "data/RlyWKDaten.h"

#include "platform/db/Table.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace rdesk {

namespace {

const QString IdNrField = QStringLiteral("IdNr");

int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

// The runner of a team and leg `runner.LNr` as a list entry, when he is
// printed in a split-time list: his leg has a time or a status other than
// "N Ang", he has variant letters and a stored card. `key` is the leg's sort
// key. `legs` holds the team's legs.
bool splitEntry(const TTeamLegs &legs, const TErgStoredCards &cards, std::int32_t teamIdNr,
                const TErgRunnerRef &runner, TLNrKombi &entry)
{
    const int leg = runner.LNr;
    if (leg < 1 || leg > MaxLegs)
        return false;
    int status = 0;
    const WKZeit time = legs.Result(leg, status);
    const std::int32_t key = SortKey(time, status);
    if (status == 1 || key == NoTime || runner.Var.isEmpty() || !cards.Has(runner.IdNr))
        return false;
    entry.TeamIdNr = teamIdNr;
    entry.RunnerIdNr = runner.IdNr;
    entry.LNr = leg;
    entry.Kombi.clear();
    entry.Start = legs.Start(leg);
    entry.Finish = legs.times.finish[std::size_t(leg - 1)];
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
    const TTeamLegs legs = ReadTeamLegs(TTeamRowReader(t.teiln), t.teiln, t.kat);
    for (const TErgRunnerRef &runner : RunnersOf(t.teilnSt, teamIdNr)) {
        TLNrKombi entry;
        if (splitEntry(legs, cards, teamIdNr, runner, entry))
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

// An entry of the split-time list of categories and the record numbers of
// the team's, the runner's and his card's rows (0: not known).
struct TListedEntry
{
    TLNrKombi entry;
    struct
    {
        int team = 0;
        int runner = 0;
        int card = 0;
    } rows;
};

// Reads the cards and runners of the next entries ahead and keeps where the
// cards stand.
void readAhead(const TErgRowListTables &t, std::vector<TListedEntry> &list, const std::vector<TErgListPlace> &places,
               std::size_t from)
{
    QList<QVariantList> cards;
    QList<QVariantList> runners;
    const std::size_t end = std::min(places.size(), from + ReadAhead);
    cards.reserve(qsizetype(end - from));
    runners.reserve(qsizetype(end - from));
    for (std::size_t i = from; i < end; ++i) {
        const TLNrKombi &e = list[std::size_t(places[i].IdNr)].entry;
        cards << QVariantList{e.RunnerIdNr};
        runners << QVariantList{e.TeamIdNr, e.LNr};
    }
    const std::vector<int> cardRows = t.siTeiln.Prefetch(IdNrField, cards);
    for (std::size_t i = from; i < end && i - from < cardRows.size(); ++i)
        list[std::size_t(places[i].IdNr)].rows.card = cardRows[i - from];
    t.teilnSt.Prefetch(QStringLiteral("StIdNr;LNr"), runners);
}

// The runners of the next teams of a category, read ahead as one block (at
// most ten legs a team stay within the rows Prefetch reads in one call).
constexpr std::size_t TeamsAhead = 48;

// A listed team and the record number of its row.
struct TListedTeam
{
    std::int32_t IdNr = 0;
    int RecNo = 0;
};

void readRunnersAhead(const TErgRowListTables &t, const std::vector<TListedTeam> &teams, std::size_t from)
{
    QList<QVariantList> keys;
    keys.reserve(qsizetype(TeamsAhead));
    for (std::size_t i = from; i < teams.size() && i < from + TeamsAhead; ++i)
        keys << QVariantList{teams[i].IdNr};
    t.teilnSt.Prefetch(QStringLiteral("StIdNr"), keys);
}

// The fields of the team and runner rows the split-time list of
// categories walks.
struct TSplitListRows
{
    explicit TSplitListRows(const TErgRowListTables &t)
        : teamIdNr(t.teiln.FieldByName(IdNrField)), clubNr(t.teiln.FieldByName(QStringLiteral("ClubNr"))),
          katNr(t.teiln.FieldByName(QStringLiteral("KatNr"))), runnerIdNr(t.teilnSt.FieldByName(IdNrField)),
          var(t.teilnSt.FieldByName(QStringLiteral("Var"))), cardIdNr(t.siTeiln.FieldByName(IdNrField))
    {
    }
    db::Field &teamIdNr, &clubNr, &katNr;
    db::Field &runnerIdNr, &var;
    db::Field &cardIdNr;
};

// ListTeams with the record numbers of the rows.
std::vector<TListedTeam> listTeamRows(db::DataSet &teiln, const TSplitListRows &f)
{
    std::vector<TListedTeam> teams;
    teams.reserve(std::size_t(teiln.RecordCount()));
    for (teiln.First(); !teiln.Eof(); teiln.Next()) {
        if (intOr(f.clubNr, -1) == 0 || intOr(f.katNr, -1) == ReserveKatNr)
            continue;
        teams.push_back({f.teamIdNr.AsInteger(), teiln.RecNo()});
    }
    return teams;
}

// Puts `ds` on record `recNo` when that is the row with IdNr `idNr` (the
// field `idField`), else searches the row; false when there is none.
bool goToRow(db::DataSet &ds, const db::Field &idField, std::int32_t idNr, int recNo)
{
    if (!ds.IsEmpty() && idField.AsInteger() == idNr)
        return true;
    if (recNo > 0 && recNo <= ds.RecordCount()) {
        ds.SetRecNo(recNo);
        if (idField.AsInteger() == idNr)
            return true;
    }
    return ds.Locate(IdNrField, idNr);
}

// A runner of a team as LocateRunner finds him, and his record number (0 for none).
struct TListedRunner
{
    TErgRunnerRef runner;
    int RecNo = 0;
};

// The runners of legs 1 to `legs` of team `teamIdNr` as LocateRunner finds
// them: by key in the runner table, which is ordered by team and leg.
std::array<TListedRunner, MaxLegs> runnersOfTeam(db::Table &teilnSt, const TSplitListRows &f, std::int32_t teamIdNr,
                                                 int legs)
{
    std::array<TListedRunner, MaxLegs> runners;
    for (int leg = 1; leg <= legs; ++leg) {
        TListedRunner &r = runners[std::size_t(leg - 1)];
        r.runner.LNr = leg;
        if (!teilnSt.FindKey({teamIdNr, leg}))
            continue;
        r.runner.IdNr = f.runnerIdNr.AsInteger();
        r.runner.Var = f.var.AsString();
        r.RecNo = teilnSt.RecNo();
    }
    return runners;
}

// The list finds runners and cards by record number, not by a search (which
// reads a table again first when another window wrote it meanwhile): such a
// table is read again before the list starts.
void readAgainIfStale(db::Table &t)
{
    if (t.State() == db::dsBrowse && t.Stale())
        t.Refresh();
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
    UsePrimaryOrder(tables.teiln);
    tables.teiln.SetFiltered(true);
    tables.teilnSt.CancelRange();
    if (tables.teilnSt.IndexName() != QStringLiteral("StLNr"))
        tables.teilnSt.SetIndexName(QStringLiteral("StLNr"));
    readAgainIfStale(tables.teilnSt);
    readAgainIfStale(tables.siTeiln);
    const TErgStoredCards cards(tables.siTeiln);
    const TTeamRowReader legReader(tables.teiln);
    const TSplitListRows rowFields(tables);
    const TLNrKombiList order;   // the order of the list's entries
    std::vector<TListedEntry> list;
    bool read = false;
    for (const int katNr : categories) {
        if (!tables.kat.Locate(QStringLiteral("KatNr"), katNr))
            continue;
        const int legs = std::min(intOr(tables.kat.FieldByName(QStringLiteral("AnzL")), 0), MaxLegs);
        SetCategoryFilter(tables.teiln, QStringLiteral("KatNr=") + QString::number(katNr), read);
        list.clear();
        const std::vector<TListedTeam> teams = listTeamRows(tables.teiln, rowFields);
        list.reserve(teams.size() * std::size_t(std::max(legs, 0)));
        for (std::size_t i = 0; i < teams.size(); ++i) {
            if (i % TeamsAhead == 0)
                readRunnersAhead(tables, teams, i);
            const std::int32_t team = teams[i].IdNr;
            if (!goToRow(tables.teiln, rowFields.teamIdNr, team, teams[i].RecNo))
                continue;
            const TTeamLegs teamLegs = ReadTeamLegs(legReader, tables.teiln, tables.kat);
            const std::array<TListedRunner, MaxLegs> runners = runnersOfTeam(tables.teilnSt, rowFields, team, legs);
            for (int leg = 1; leg <= legs; ++leg) {
                const TListedRunner &r = runners[std::size_t(leg - 1)];
                TListedEntry e;
                if (splitEntry(teamLegs, cards, team, r.runner, e.entry)) {
                    e.rows = {teams[i].RecNo, r.RecNo};
                    list.push_back(std::move(e));
                }
            }
        }
        if (list.empty())
            continue;
        // As a TLNrKombiList orders them: equal entries in the order found.
        std::stable_sort(list.begin(), list.end(), [&order](const TListedEntry &a, const TListedEntry &b) {
            return order.Compare(a.entry, b.entry) < 0;
        });

        out.AddKeepTogether(12);
        if (!tables.kat.Locate(QStringLiteral("KatNr"), katNr))
            continue;
        const QString header = out.KatHeader(options.printTime, int(list.size()), int(teams.size()), -1);
        const QString katTx = out.LineHasColumns(4) ? out.KatTx() : QString();
        out.AddTitleRow(header);
        if (!katTx.isEmpty())
            out.AddLineRow(4, katTx);
        out.AddBlankRow();

        std::vector<TRlyZeitSort> keys;
        keys.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            keys.push_back({std::int32_t(i), list[i].entry.Key, GroupRegular});
        TErgWalkOptions walk = options.walk;
        walk.blankBeforeUnranked = false;
        const std::vector<TErgListPlace> places = WalkPlaces(keys, walk);
        for (std::size_t i = 0; i < places.size(); ++i) {
            if (i % ReadAhead == 0)
                readAhead(tables, list, places, i);
            const TErgListPlace &p = places[i];
            const TListedEntry &listed = list[std::size_t(p.IdNr)];
            const TLNrKombi &entry = listed.entry;
            // The rows the walk found the runner in: the split-time rows
            // need not search for them.
            goToRow(tables.teiln, rowFields.teamIdNr, entry.TeamIdNr, listed.rows.team);
            goToRow(tables.teilnSt, rowFields.runnerIdNr, entry.RunnerIdNr, listed.rows.runner);
            goToRow(tables.siTeiln, rowFields.cardIdNr, entry.RunnerIdNr, listed.rows.card);
            out.ReportMemRow(entry.TeamIdNr, p.place, entry.LNr, NoTime);
            out.AddZwZeitStempel(entry, p.place, nullptr);
        }
        blanks(out, 3);
    }
}

} // namespace rdesk
