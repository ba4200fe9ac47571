#include "finish/results/ErgLists.h"

#include "finish/results/ErgTables.h"

#include "data/RlyWKDaten.h"

#include "platform/db/Table.h"

#include <algorithm>
#include <optional>
#include <set>

namespace rdesk {

namespace {

const QString IdNrField = QStringLiteral("IdNr");
const QString KatNrField = QStringLiteral("KatNr");
const QString ClubNrField = QStringLiteral("ClubNr");

int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

void setFilter(db::Table &teiln, const QString &filter)
{
    teiln.SetFilter(filter);
    teiln.SetFiltered(true);
    teiln.Refresh();
}

QString katFilter(int katNr)
{
    return QStringLiteral("KatNr=") + QString::number(katNr);
}

QString clubFilter(int clubNr)
{
    return QStringLiteral("(ClubNr=") + QString::number(clubNr) + QLatin1Char(')');
}

QString clubKatFilter(int clubNr, int katNr)
{
    return clubFilter(clubNr) + QStringLiteral(" AND (KatNr=") + QString::number(katNr) + QLatin1Char(')');
}

std::uint8_t keep(int rows)
{
    return std::uint8_t(std::clamp(rows, 0, 255));
}

// The categories of the category table in its primary order (number, legs):
// the team results move the table, so the walk goes over a copy of the keys.
struct KatKey
{
    int katNr = 0;
    int legs = 0;
};

std::vector<KatKey> allCategories(db::Table &kat)
{
    std::vector<KatKey> keys;
    kat.SetIndexName(QString());
    kat.CancelRange();
    for (kat.First(); !kat.Eof(); kat.Next())
        keys.push_back({kat.FieldByName(KatNrField).AsInteger(), intOr(kat.FieldByName(QStringLiteral("AnzL")), 0)});
    return keys;
}

// The entry of the current team for a ranking over `legs` legs: every team
// with a result, by its group; none for a team without a result.
std::optional<TRlyZeitSort> rankEntry(const TErgListTables &t, int legs, bool notStartLast)
{
    TErgTeamStanding team;
    team.IdNr = t.teiln.FieldByName(IdNrField).AsInteger();
    team.outOfCompetition = t.teiln.FieldByName(QStringLiteral("AKKen")).AsBoolean();
    team.total.time = t.daten.ComputeTeamResult(legs, t.teiln, t.kat, team.total.emergencyStart, team.total.status);
    TErgSelectOptions options;
    options.notStartLast = notStartLast;
    options.requireLegResult = false;
    return ProvisionalEntry(team, options);
}

int storedPlace(db::Table &teiln)
{
    return intOr(teiln.FieldByName(QStringLiteral("Pl")), -1);
}

// Sets the runner range of a team; the number of its runners. The range
// stays until the next team's (the list cancels it at its end): the order of
// the whole runner table is not read again for every team.
int runnerRange(db::Table &teilnSt, int teamId)
{
    const QString index = QStringLiteral("StLNr");
    if (teilnSt.IndexName() != index)
        teilnSt.SetIndexName(index);
    teilnSt.SetRange({teamId, 1}, {teamId, 10});
    return teilnSt.RecordCount();
}

// Cancels the runner range when a list ends (also after an error).
struct RunnerRangeEnd
{
    db::Table &teilnSt;
    ~RunnerRangeEnd()
    {
        try {
            teilnSt.CancelRange();
        } catch (const std::exception &) {
            // the window cancels it once more when it closes its tables
        }
    }
};

void runnerRows(db::Table &teilnSt, IErgTeamListOutput &out)
{
    for (teilnSt.First(); !teilnSt.Eof(); teilnSt.Next())
        out.AddLineRow(3, out.LaeuferZeile());
    out.AddBlankRow();
}

// A team as the official lists print it: keep-together, the team row, the
// runner rows. `recordFirst`: the memory record comes before the row (so the
// row shows the time behind), else after it.
struct TeamBlock
{
    int teamId = 0;
    int place = -1;          // place argument of the team row
    int memPlace = -1;
    int memLegs = -1;
    WKZeit behind = NoTime;
    bool recordFirst = false;
};

void teamBlock(const TErgListTables &t, const TErgListOptions &o, const TeamBlock &b, IErgTeamListOutput &out)
{
    if (b.recordFirst)
        out.ReportMemRow(b.teamId, b.memPlace, b.memLegs, b.behind);
    const int runners = runnerRange(t.teilnSt, b.teamId);
    if (o.withRunners)
        out.AddKeepTogether(keep(runners + 1));
    out.AddLineRow(1, out.ErgZeile(b.teamId, b.place, -1, 1));
    if (!b.recordFirst)
        out.ReportMemRow(b.teamId, b.memPlace, b.memLegs, b.behind);
    if (o.withRunners)
        runnerRows(t.teilnSt, out);
}

// A ranked category of the press and club lists: every entry with the place
// stored in the team, the time behind the list's first entry; a team is
// printed once even when it stands in the list twice.
void printRanked(const TErgListTables &t, const TErgListOptions &o, const TRlyZeitSortList &list, int legs,
                 IErgTeamListOutput &out)
{
    std::set<int> printed;
    const std::int32_t best = list.Count() > 0 ? list.Items(0)->Time : NoTime;
    for (int i = 0; i < list.Count(); ++i) {
        const TRlyZeitSort &e = *list.Items(i);
        if (!printed.insert(e.IdNr).second)
            continue;
        TeamBlock b;
        b.teamId = e.IdNr;
        b.place = 0;
        b.memLegs = legs;
        b.behind = DiffWKZeit(e.Time, best);
        b.recordFirst = true;
        teamBlock(t, o, b, out);
    }
}

// The stored places of every team (whatever filter an earlier list left).
void placesOfAllTeams(const TErgListTables &t, const TErgListOptions &o)
{
    setFilter(t.teiln, QString());
    CalcPlaces(t.daten, t.kat, t.teiln, o.select.notStartLast);
}

void threeBlanks(IErgTeamListOutput &out)
{
    for (int i = 0; i < 3; ++i)
        out.AddBlankRow();
}

// Adds the teams of the current filter with a stored place 1..first (and,
// with `skipClub` >= 0, of another club than it).
void addLeading(const TErgListTables &t, const TErgListOptions &o, int legs, int first, int skipClub,
                TRlyZeitSortList &list)
{
    for (t.teiln.First(); !t.teiln.Eof(); t.teiln.Next()) {
        if (skipClub >= 0 && intOr(t.teiln.FieldByName(ClubNrField), -1) == skipClub)
            continue;
        const int pl = storedPlace(t.teiln);
        if (pl < 1 || pl > first)
            continue;
        if (const auto e = rankEntry(t, legs, o.select.notStartLast))
            list.Add(e->IdNr, e->Time, e->Group);
    }
}

void addAll(const TErgListTables &t, const TErgListOptions &o, int legs, TRlyZeitSortList &list)
{
    for (t.teiln.First(); !t.teiln.Eof(); t.teiln.Next())
        if (const auto e = rankEntry(t, legs, o.select.notStartLast))
            list.Add(e->IdNr, e->Time, e->Group);
}

void pressCategory(const TErgListTables &t, const TErgListOptions &o, const KatKey &k, int teamsOfCategory,
                   const TRlyZeitSortList &list, IErgTeamListOutput &out)
{
    if (list.Count() == 0 || !t.kat.Locate(KatNrField, k.katNr))
        return;
    setFilter(t.teiln, katFilter(k.katNr));
    out.AddKeepTogether(6);
    out.AddTitleRow(out.KatHeader(QString(), teamsOfCategory, -1, -1));
    out.AddBlankRow();
    printRanked(t, o, list, k.legs, out);
    threeBlanks(out);
}

} // namespace

void ReportKategorien(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &katNrs,
                      IErgTeamListOutput &out)
{
    const RunnerRangeEnd rangeEnd{t.teilnSt};
    const bool official = o.mode == ermKategorienOffiziell;
    const int legLimit = o.selectedLeg == 0 ? MaxLegs : o.selectedLeg;
    t.teiln.SetIndexName(QString());
    TErgSelectOptions select = o.select;
    select.requireLegResult = !official;
    const bool twoLines = o.largeFont && o.veryLargeFont && !official;
    for (const int katNr : katNrs) {
        if (!t.kat.Locate(KatNrField, katNr))
            continue;
        setFilter(t.teiln, katFilter(katNr));
        const int anzL = intOr(t.kat.FieldByName(QStringLiteral("AnzL")), 0);
        const int legs = official ? anzL : std::min(anzL, legLimit);
        TErgSelection selection;
        SelectProvisional(t.daten, t.teiln, t.kat, legs, select, selection);
        if (selection.Listed() == 0 || !t.kat.Locate(KatNrField, katNr))
            continue;
        const QString katTx = out.LineHasColumns(4) ? out.KatTx() : QString();
        out.AddKeepTogether(katTx.isEmpty() ? 5 : 6);
        out.AddTitleRow(out.KatHeader(o.printTime, selection.Listed(), t.teiln.RecordCount(), legs));
        if (!katTx.isEmpty())
            out.AddLineRow(4, katTx);
        out.AddBlankRow();
        for (const TErgListPlace &p : WalkPlaces(selection.list, o.walk)) {
            if (p.blankBefore)
                out.AddBlankRow();
            out.ReportMemRow(p.IdNr, p.place, legs, p.behind);
            if (official) {
                const int runners = runnerRange(t.teilnSt, p.IdNr);
                if (o.withRunners)
                    out.AddKeepTogether(keep(runners + 1));
                out.AddLineRow(1, out.ErgZeile(p.IdNr, p.place, legs, 1));
                // A team that did not start has no runner rows.
                if (o.withRunners && p.key != NoTime + 5)
                    runnerRows(t.teilnSt, out);
                continue;
            }
            if (twoLines)
                out.AddKeepTogether(2);
            out.AddLineRow(1, out.ErgZeile(p.IdNr, p.place, legs, 1));
            if (twoLines)
                out.AddLineRow(2, out.ErgZeile(p.IdNr, p.place, legs, 2));
        }
        threeBlanks(out);
    }
}

void ReportStaffeln(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &teamIds,
                    IErgTeamListOutput &out)
{
    const RunnerRangeEnd rangeEnd{t.teilnSt};
    placesOfAllTeams(t, o);
    setFilter(t.teiln, QString());
    for (const int id : teamIds) {
        if (!t.teiln.Locate(IdNrField, id))
            continue;
        TeamBlock b;
        b.teamId = id;
        teamBlock(t, o, b, out);
    }
}

void ReportVereine(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &clubNrs,
                   IErgTeamListOutput &out)
{
    const RunnerRangeEnd rangeEnd{t.teilnSt};
    t.club.SetFiltered(false);
    placesOfAllTeams(t, o);
    t.club.SetFiltered(true);
    setFilter(t.teiln, QString());
    out.AddBlankRow();
    t.teiln.SetIndexName(o.subIndex);
    for (const int clubNr : clubNrs) {
        setFilter(t.teiln, QStringLiteral("ClubNr=") + QString::number(clubNr));
        if (t.teiln.RecordCount() == 0 || !t.club.Locate(ClubNrField, clubNr))
            continue;
        out.AddKeepTogether(7);
        out.AddTitleRow(out.ClubHeader());
        out.AddBlankRow();
        std::vector<int> ids;
        for (t.teiln.First(); !t.teiln.Eof(); t.teiln.Next())
            ids.push_back(t.teiln.FieldByName(IdNrField).AsInteger());
        for (const int id : ids) {
            if (!t.teiln.Locate(IdNrField, id))
                continue;
            TeamBlock b;
            b.teamId = id;
            teamBlock(t, o, b, out);
        }
        threeBlanks(out);
    }
    t.club.SetFiltered(false);
}

void ReportVereineErw(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &clubNrs,
                      IErgTeamListOutput &out)
{
    const RunnerRangeEnd rangeEnd{t.teilnSt};
    placesOfAllTeams(t, o);
    t.teiln.SetIndexName(QString());
    out.AddBlankRow();
    const std::vector<KatKey> categories = allCategories(t.kat);
    for (const int clubNr : clubNrs) {
        setFilter(t.teiln, clubFilter(clubNr));
        if (t.teiln.RecordCount() == 0 || !t.club.Locate(ClubNrField, clubNr))
            continue;
        out.AddTitleRow(out.ClubHeader());
        out.AddBlankRow();
        for (const KatKey &k : categories) {
            setFilter(t.teiln, clubKatFilter(clubNr, k.katNr));
            TRlyZeitSortList list;
            addAll(t, o, k.legs, list);
            if (list.Count() == 0)
                continue;
            setFilter(t.teiln, katFilter(k.katNr));
            addLeading(t, o, k.legs, o.clubExtFirst, clubNr, list);
            if (!t.kat.Locate(KatNrField, k.katNr))
                continue;
            out.AddKeepTogether(6);
            out.AddLineRow(4, out.KatHeaderKurz(t.teiln.RecordCount()));
            out.AddBlankRow();
            printRanked(t, o, list, k.legs, out);
            threeBlanks(out);
        }
        out.AddPageBreak();
    }
}

void ReportPresse(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &clubNrs,
                  IErgTeamListOutput &out)
{
    const RunnerRangeEnd rangeEnd{t.teilnSt};
    placesOfAllTeams(t, o);
    t.teiln.SetIndexName(QString());
    out.AddBlankRow();
    // The marked clubs that have teams at all.
    std::vector<int> clubs;
    for (const int clubNr : clubNrs) {
        setFilter(t.teiln, clubFilter(clubNr));
        if (t.teiln.RecordCount() > 0)
            clubs.push_back(clubNr);
    }
    for (const KatKey &k : allCategories(t.kat)) {
        setFilter(t.teiln, katFilter(k.katNr));
        const int teamsOfCategory = t.teiln.RecordCount();
        if (teamsOfCategory == 0)
            continue;
        TRlyZeitSortList list;
        for (const int clubNr : clubs) {
            setFilter(t.teiln, clubKatFilter(clubNr, k.katNr));
            addAll(t, o, k.legs, list);
        }
        setFilter(t.teiln, katFilter(k.katNr));
        addLeading(t, o, k.legs, o.clubExtFirst, -1, list);
        pressCategory(t, o, k, teamsOfCategory, list, out);
    }
}

void ReportPresseNationen(const TErgListTables &t, const TErgListOptions &o, const QStringList &nations,
                          IErgTeamListOutput &out)
{
    const RunnerRangeEnd rangeEnd{t.teilnSt};
    placesOfAllTeams(t, o);
    t.teiln.SetIndexName(QString());
    out.AddBlankRow();
    QStringList marked;
    for (const QString &n : nations)
        marked << n.trimmed().toUpper();
    for (const KatKey &k : allCategories(t.kat)) {
        setFilter(t.teiln, katFilter(k.katNr));
        const int teamsOfCategory = t.teiln.RecordCount();
        if (teamsOfCategory == 0)
            continue;
        TRlyZeitSortList list;
        int byNation = 0;
        for (t.teiln.First(); !t.teiln.Eof(); t.teiln.Next()) {
            const auto e = rankEntry(t, k.legs, o.select.notStartLast);
            if (!e)
                continue;
            const int pl = storedPlace(t.teiln);
            if (pl >= 1 && pl <= o.natFirst) {
                list.Add(e->IdNr, e->Time, e->Group);
                continue;
            }
            const int clubNr = intOr(t.teiln.FieldByName(ClubNrField), -1);
            if (t.club.Locate(ClubNrField, clubNr) &&
                marked.contains(t.club.FieldByName(QStringLiteral("Nat")).AsString().trimmed().toUpper())) {
                list.Add(e->IdNr, e->Time, e->Group);
                ++byNation;
            }
        }
        if (byNation > 0)
            pressCategory(t, o, k, teamsOfCategory, list, out);
    }
}

void ReportSieger(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &katNrs,
                  IErgTeamListOutput &out)
{
    const RunnerRangeEnd rangeEnd{t.teilnSt};
    t.teiln.SetIndexName(QString());
    out.AddBlankRow();
    for (const int katNr : katNrs) {
        if (!t.kat.Locate(KatNrField, katNr))
            continue;
        setFilter(t.teiln, katFilter(katNr));
        const int legs = intOr(t.kat.FieldByName(QStringLiteral("AnzL")), 0);
        // The category's ranking as the official list has it: the winners
        // are the teams on its first place, and the first winner's row
        // shows how many teams it places.
        TRlyZeitSortList list;
        addAll(t, o, legs, list);
        std::vector<std::int32_t> winners;
        int placed = 0;
        TRlyPlaceCounter counter;
        for (int i = 0; i < list.Count(); ++i) {
            const int place = counter.Next(list.Items(i)->Time, list.Items(i)->Group);
            if (place == NoPlace)
                break;
            ++placed;
            if (place == 1)
                winners.push_back(list.Items(i)->IdNr);
        }
        for (std::size_t i = 0; i < winners.size(); ++i) {
            TeamBlock b;
            b.teamId = winners[i];
            b.place = i == 0 ? placed : -1;
            b.memPlace = 1;
            b.memLegs = legs;
            b.behind = NoTime;
            b.recordFirst = true;
            teamBlock(t, o, b, out);
        }
    }
}

} // namespace rdesk
