/*
 * Builds the printed relay result lists: by category, by chosen teams, by club, for the press by
 * club or nation, and the winners. A report function filters the team table, ranks teams or takes
 * them as given, and sends headers, team rows and runner rows to the output object. The tables are
 * shared cursors: filters, index and position stay as the last step left them, so the code sets a
 * filter before counting or walking and locates a category again after computing results. Lists
 * that choose teams by stored place have the places of the whole field calculated first. Runners
 * are fetched in batches through one prepared statement, announced in the order in which the list
 * will print them.
 */
#include "finish/results/ErgLists.h"

#include "finish/results/ErgTables.h"

#include "data/RlyWKDaten.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/RawStatement.h"
#include "platform/db/Table.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>

namespace rdesk {

namespace {

const QString IdNrField = QStringLiteral("IdNr");
const QString KatNrField = QStringLiteral("KatNr");
const QString ClubNrField = QStringLiteral("ClubNr");

int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

// The refresh comes last, after text and switch are both set, because callers count or walk the
// rows straight after this call.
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

// Limits a row count to what a byte can hold. A bare cast would wrap: 256 rows would become 0,
// while here they become 255.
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

// Drops index and range first, so that a setting left by another list neither reorders nor
// shortens the walk. A category with an empty AnzL gets 0 legs.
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
    // Works on the row where t.teiln stands. Computing the result may move t.kat, so a caller that
    // needs the category's own row afterwards has to locate it again.
    TErgTeamStanding team;
    team.IdNr = t.teiln.FieldByName(IdNrField).AsInteger();
    team.outOfCompetition = t.teiln.FieldByName(QStringLiteral("AKKen")).AsBoolean();
    team.total.time = t.daten.ComputeTeamResult(legs, t.teiln, t.kat, team.total.emergencyStart, team.total.status);
    TErgSelectOptions options;
    // Only this option is taken over from the list's settings; with requireLegResult switched off
    // below, the lists built on this entry do not depend on what the caller chose there.
    options.notStartLast = notStartLast;
    options.requireLegResult = false;
    return ProvisionalEntry(team, options);
}

// An empty place becomes -1, which lies below 1 and so never counts as a leading place. The value
// is only as fresh as the last CalcPlaces run.
int storedPlace(db::Table &teiln)
{
    return intOr(teiln.FieldByName(QStringLiteral("Pl")), -1);
}

// The runners of legs 1 to 10 of the listed teams, in leg order. They are
// read from the event file in one statement for the next teams a list
// announces (the runners of a category come in a few statements): a range
// of the runner table per team would read the table's order anew, one
// statement for every team. The runner table itself is not moved.
class TRunnerRows
{
public:
    // Keeps a reference, so the table must outlive this object. Nothing is read or prepared yet; a
    // list without runners costs no statement.
    explicit TRunnerRows(db::Table &teilnSt) : m_t(teilnSt) {}

    // The teams whose runners are asked for next, in this order.
    void Expect(std::vector<std::int32_t> teams)
    {
        // Replaces the earlier announcement and starts again at its head. Runners already in
        // m_found stay usable, so a team read for the previous category is not fetched twice.
        m_expected = std::move(teams);
        m_next = 0;
    }

    // The reference holds only until the next read, which clears the map; use it before asking for
    // another team. A team without runners yields an empty vector.
    const std::vector<TErgRunner> &Of(std::int32_t teamId)
    {
        auto found = m_found.find(teamId);
        if (found == m_found.end()) {
            // A team the list left out is passed over; one it did not
            // announce is read alone.
            const auto at = std::find(m_expected.begin() + long(m_next), m_expected.end(), teamId);
            // Default for a team not found in the rest of the announcement. Such a single read
            // also discards the batch held so far, so teams are best asked for in the announced
            // order.
            std::vector<std::int32_t> teams{teamId};
            if (at != m_expected.end()) {
                // With 300 announced teams, asking for the first reads positions 0 to 127 and sets
                // m_next to 128. If 128 and 129 are then left out and 130 is asked for, the next
                // batch covers 130 to 257.
                m_next = std::size_t(at - m_expected.begin());
                const std::size_t to = std::min(m_expected.size(), m_next + ReadAhead);
                teams.assign(m_expected.begin() + long(m_next), m_expected.begin() + long(to));
                m_next = to;
            }
            read(teams);
            // Succeeds even for a team without runners, because read() makes an entry for each
            // team it is given.
            found = m_found.find(teamId);
        }
        return found->second;
    }

    // One line-3 row per runner of the team and a blank row.
    void AddRows(std::int32_t teamId, IErgTeamListOutput &out)
    {
        for (const QString &row : out.LaeuferZeilen(Of(teamId)))
            out.AddLineRow(3, row);
        // Written also when the team has no runner rows, so the distance between teams stays the
        // same.
        out.AddBlankRow();
    }

private:
    // Also the number of parameter marks in the statement, so one prepared text serves full and
    // short batches alike.
    static constexpr int ReadAhead = 128;   // teams per statement

    void read(const std::vector<std::int32_t> &teams)
    {
        // Prepared at the first read and then kept. The table serves only to reach the database
        // and the table name, and it must be open at that moment.
        if (!m_query.isValid()) {
            const std::shared_ptr<db::Database> dbase = m_t.GetDatabase();
            if (!m_t.Active() || !dbase)
                throw db::EDatabaseError(QStringLiteral("Datenmenge ist geschlossen"));
            QStringList marks;
            for (int i = 0; i < ReadAhead; ++i)
                marks << QStringLiteral("?");
            const QString table = m_t.TableName();
            // In the order of the runner table's index by team and leg; an
            // empty number comes as -1.
            m_query = db::RawStatement(dbase->handle(),
                                       QStringLiteral("SELECT \"StIdNr\", \"LNr\", IFNULL(\"IdNr\", -1), \"Name\", "
                                                      "\"Vorname\", IFNULL(\"Jgg\", -1), IFNULL(\"SIKartenNr\", -1) "
                                                      "FROM %1 WHERE \"LNr\" BETWEEN 1 AND 10 AND \"StIdNr\" IN (%2) "
                                                      "ORDER BY \"StIdNr\", \"LNr\", rowid")
                                           .arg(db::quoteIdent(table), marks.join(QStringLiteral(", "))),
                                       table);
        }
        // Ends the life of every vector handed out by Of().
        m_found.clear();
        for (std::size_t i = 0; i < std::size_t(ReadAhead); ++i) {
            if (i < teams.size()) {
                m_query.bindInt(int(i), teams[i]);
                // Creates an empty entry, so a team without runners counts as read and is not
                // queried again. A team id given twice does no harm: IN returns its rows once.
                m_found[teams[i]];
            } else {
                // SQLite keeps bound values until they are replaced. After a full batch, a batch
                // of 44 teams must overwrite the other 84 marks, or teams of the earlier batch
                // would come back.
                m_query.bindNull(int(i)); // matches nothing
            }
        }
        for (auto &[team, runners] : m_found)
            runners.reserve(std::size_t(MaxLegs));
        // The guard lives to the end of the function, so the statement is released for new
        // bindings also when a step throws.
        const db::StatementReset done(m_query);
        std::vector<TErgRunner> *runners = nullptr;
        std::int32_t team = 0;
        while (m_query.step()) {
            const auto stIdNr = std::int32_t(m_query.intValue(0));
            // The rows come sorted by team, so the map is searched only when the team changes. The
            // null pointer marks the first row, since the start value 0 of team could not do so
            // for a team numbered 0.
            if (!runners || stIdNr != team) {
                team = stIdNr;
                runners = &m_found[team];
            }
            TErgRunner &r = runners->emplace_back();
            r.LNr = int(m_query.intValue(1));
            r.IdNr = std::int32_t(m_query.intValue(2));
            r.Name = m_query.text(3);
            r.Vorname = m_query.text(4);
            r.Jgg = int(m_query.intValue(5));
            r.SIKartenNr = int(m_query.intValue(6));
        }
    }

    db::Table &m_t;
    db::RawStatement m_query;
    std::vector<std::int32_t> m_expected;
    // Position in m_expected just after the last announced batch; the search in Of() starts here
    // and does not look back.
    std::size_t m_next = 0;
    std::unordered_map<std::int32_t, std::vector<TErgRunner>> m_found;   // of the teams read last
};

// A team as the official lists print it: keep-together, the team row, the
// runner rows. `recordFirst`: the memory record comes before the row (so the
// row shows the time behind), else after it.
struct TeamBlock
{
    int teamId = 0;
    // printRanked passes 0, ReportSieger the number of placed teams for its first winner;
    // otherwise it stays -1.
    int place = -1;          // place argument of the team row
    int memPlace = -1;
    int memLegs = -1;
    WKZeit behind = NoTime;
    bool recordFirst = false;
};

// Hands over the memory record exactly once, before or after the team row. Of() is asked here for
// the count and again in AddRows, but the second call finds the runners in the map.
void teamBlock(const TErgListOptions &o, const TeamBlock &b, TRunnerRows &runners, IErgTeamListOutput &out)
{
    if (b.recordFirst)
        out.ReportMemRow(b.teamId, b.memPlace, b.memLegs, b.behind);
    // Must precede the rows it holds together: with 3 runners it asks for 4 rows, the team row and
    // one per runner. The closing blank row is not counted.
    if (o.withRunners)
        out.AddKeepTogether(keep(int(runners.Of(b.teamId).size()) + 1));
    out.AddLineRow(1, out.ErgZeile(b.teamId, b.place, -1, 1));
    if (!b.recordFirst)
        out.ReportMemRow(b.teamId, b.memPlace, b.memLegs, b.behind);
    if (o.withRunners)
        runners.AddRows(b.teamId, out);
}

// A ranked category of the press and club lists: every entry with the place
// stored in the team, the time behind the list's first entry; a team is
// printed once even when it stands in the list twice.
void printRanked(const TErgListOptions &o, const TRlyZeitSortList &list, int legs, TRunnerRows &runners,
                 IErgTeamListOutput &out)
{
    // A first pass gathers the distinct ids in list order, so that the announcement matches the
    // printing order of the second pass.
    std::vector<std::int32_t> teams;
    std::set<int> printed;
    for (int i = 0; i < list.Count(); ++i)
        if (printed.insert(list.Items(i)->IdNr).second)
            teams.push_back(list.Items(i)->IdNr);
    runners.Expect(std::move(teams));
    // The same set now guards the printing loop; without clearing it, no team would be printed.
    printed.clear();
    // The time behind refers to the first entry of this list. If no leading teams were added, that
    // is the best of the chosen teams, not necessarily the first of the category.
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
        teamBlock(o, b, runners, out);
    }
}

// The stored places of every team (whatever filter an earlier list left).
void placesOfAllTeams(const TErgListTables &t, const TErgListOptions &o)
{
    // The filter has to go before the places are calculated, or only the teams of the last club or
    // category would take part.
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
    // Needs stored places. The limit is on the place, not on the number of teams: with stored
    // places 1, 2, 3, 3 and first = 3, four teams are added. A team without a club reads as -1 and
    // is never skipped.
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

// Takes the teams of the current filter whatever their place; those without a ranking entry drop
// out.
void addAll(const TErgListTables &t, const TErgListOptions &o, int legs, TRlyZeitSortList &list)
{
    for (t.teiln.First(); !t.teiln.Eof(); t.teiln.Next())
        if (const auto e = rankEntry(t, legs, o.select.notStartLast))
            list.Add(e->IdNr, e->Time, e->Group);
}

void pressCategory(const TErgListTables &t, const TErgListOptions &o, const KatKey &k, int teamsOfCategory,
                   const TRlyZeitSortList &list, TRunnerRows &runners, IErgTeamListOutput &out)
{
    // Computing the results may have left the category table on another row, so it is brought back
    // before the header is built. An empty list prints nothing, not even a title.
    if (list.Count() == 0 || !t.kat.Locate(KatNrField, k.katNr))
        return;
    setFilter(t.teiln, katFilter(k.katNr));
    out.AddKeepTogether(6);
    out.AddTitleRow(out.KatHeader(QString(), teamsOfCategory, -1, -1));
    out.AddBlankRow();
    printRanked(o, list, k.legs, runners, out);
    threeBlanks(out);
}

} // namespace

// Ranks each category afresh through SelectProvisional and WalkPlaces and does not use the stored
// places. The official mode counts all legs and can print runners; the other modes stop at the
// selected leg and can print a second line per team.
void ReportKategorien(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &katNrs,
                      IErgTeamListOutput &out)
{
    TRunnerRows runners{t.teilnSt};
    const bool official = o.mode == ermKategorienOffiziell;
    const int legLimit = o.selectedLeg == 0 ? MaxLegs : o.selectedLeg;
    UsePrimaryOrder(t.teiln);
    TErgSelectOptions select = o.select;
    // Overrides the caller's option: only the lists that are not official insist on a leg result.
    select.requireLegResult = !official;
    const bool twoLines = o.largeFont && o.veryLargeFont && !official;
    // Declared outside the loop, so that SetCategoryFilter gets the same flag for all categories
    // of this call.
    bool read = false;
    for (const int katNr : katNrs) {
        if (!t.kat.Locate(KatNrField, katNr))
            continue;
        SetCategoryFilter(t.teiln, katFilter(katNr), read);
        const int anzL = intOr(t.kat.FieldByName(QStringLiteral("AnzL")), 0);
        // For a category of 3 legs, selected leg 2 gives 2 and selected leg 5 gives 3; the
        // official list takes 3 in both cases.
        const int legs = official ? anzL : std::min(anzL, legLimit);
        TErgSelection selection;
        SelectProvisional(t.daten, t.teiln, t.kat, legs, select, selection);
        // The second Locate is needed because the selection may have moved the category table, and
        // the header is built next.
        if (selection.Listed() == 0 || !t.kat.Locate(KatNrField, katNr))
            continue;
        const QString katTx = out.LineHasColumns(4) ? out.KatTx() : QString();
        out.AddKeepTogether(katTx.isEmpty() ? 5 : 6);
        out.AddTitleRow(out.KatHeader(o.printTime, selection.Listed(), t.teiln.RecordCount(), legs));
        if (!katTx.isEmpty())
            out.AddLineRow(4, katTx);
        out.AddBlankRow();
        const std::vector<TErgListPlace> places = WalkPlaces(selection.list, o.walk);
        // Only the official branch prints runners, so only there are teams announced, in the order
        // of the places.
        if (official && o.withRunners) {
            std::vector<std::int32_t> teams;
            for (const TErgListPlace &p : places)
                teams.push_back(p.IdNr);
            runners.Expect(std::move(teams));
        }
        for (const TErgListPlace &p : places) {
            if (p.blankBefore)
                out.AddBlankRow();
            out.ReportMemRow(p.IdNr, p.place, legs, p.behind);
            if (official) {
                if (o.withRunners)
                    out.AddKeepTogether(keep(int(runners.Of(p.IdNr).size()) + 1));
                out.AddLineRow(1, out.ErgZeile(p.IdNr, p.place, legs, 1));
                // A team that did not start has no runner rows.
                if (o.withRunners && p.key != NoTime + 5)
                    runners.AddRows(p.IdNr, out);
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

// Prints the teams in the order given, without headings. An id that is not in the table is left
// out.
void ReportStaffeln(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &teamIds,
                    IErgTeamListOutput &out)
{
    TRunnerRows runners{t.teilnSt};
    placesOfAllTeams(t, o);
    // Set once more after the places are calculated, so that Locate can reach a team of any
    // category or club.
    setFilter(t.teiln, QString());
    runners.Expect({teamIds.begin(), teamIds.end()});
    for (const int id : teamIds) {
        if (!t.teiln.Locate(IdNrField, id))
            continue;
        TeamBlock b;
        b.teamId = id;
        teamBlock(o, b, runners, out);
    }
}

// Prints the teams of each club in the order of o.subIndex, with no ranking and no split by
// category.
void ReportVereine(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &clubNrs,
                   IErgTeamListOutput &out)
{
    TRunnerRows runners{t.teilnSt};
    // The club filter is off while places are calculated, on while the list is printed, and off
    // again at the end. Its text is not set here.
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
        // The ids are copied first, because the position in the team table need not survive the
        // printing; each team is located again before its block.
        std::vector<int> ids;
        for (t.teiln.First(); !t.teiln.Eof(); t.teiln.Next())
            ids.push_back(t.teiln.FieldByName(IdNrField).AsInteger());
        runners.Expect({ids.begin(), ids.end()});
        for (const int id : ids) {
            if (!t.teiln.Locate(IdNrField, id))
                continue;
            TeamBlock b;
            b.teamId = id;
            teamBlock(o, b, runners, out);
        }
        threeBlanks(out);
    }
    t.club.SetFiltered(false);
}

// For each club, shows the categories in which it has ranked teams, together with the leaders of
// other clubs. With clubExtFirst 3 and own teams on places 2 and 9, the list holds places 1, 2, 3
// and 9.
void ReportVereineErw(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &clubNrs,
                      IErgTeamListOutput &out)
{
    TRunnerRows runners{t.teilnSt};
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
            // Tested before the leaders are added; afterwards the list would seldom be empty, and
            // categories without a team of this club would be printed too.
            if (list.Count() == 0)
                continue;
            // Widened from the club to the whole category, both for finding the leaders and for
            // the team count in the short header below.
            setFilter(t.teiln, katFilter(k.katNr));
            addLeading(t, o, k.legs, o.clubExtFirst, clubNr, list);
            if (!t.kat.Locate(KatNrField, k.katNr))
                continue;
            out.AddKeepTogether(6);
            out.AddLineRow(4, out.KatHeaderKurz(t.teiln.RecordCount()));
            out.AddBlankRow();
            printRanked(o, list, k.legs, runners, out);
            threeBlanks(out);
        }
        out.AddPageBreak();
    }
}

// One list per category with all teams of the marked clubs plus the leading teams. The leaders
// alone are enough for a category to be printed.
void ReportPresse(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &clubNrs,
                  IErgTeamListOutput &out)
{
    TRunnerRows runners{t.teilnSt};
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
        // Counted before the filter is narrowed to single clubs, since the header needs the size
        // of the whole category.
        const int teamsOfCategory = t.teiln.RecordCount();
        if (teamsOfCategory == 0)
            continue;
        TRlyZeitSortList list;
        for (const int clubNr : clubs) {
            setFilter(t.teiln, clubKatFilter(clubNr, k.katNr));
            addAll(t, o, k.legs, list);
        }
        setFilter(t.teiln, katFilter(k.katNr));
        // With -1 no club is skipped, so a leading team of a marked club enters the list twice;
        // printRanked prints it once.
        addLeading(t, o, k.legs, o.clubExtFirst, -1, list);
        pressCategory(t, o, k, teamsOfCategory, list, runners, out);
    }
}

// Like the press list by clubs, but the teams are chosen by the nation of their club, in a single
// walk per category.
void ReportPresseNationen(const TErgListTables &t, const TErgListOptions &o, const QStringList &nations,
                          IErgTeamListOutput &out)
{
    TRunnerRows runners{t.teilnSt};
    placesOfAllTeams(t, o);
    t.teiln.SetIndexName(QString());
    out.AddBlankRow();
    QStringList marked;
    // Trimmed and in upper case, as is the club's value in the comparison below, so blanks and
    // case do not matter.
    for (const QString &n : nations)
        marked << n.trimmed().toUpper();
    for (const KatKey &k : allCategories(t.kat)) {
        setFilter(t.teiln, katFilter(k.katNr));
        const int teamsOfCategory = t.teiln.RecordCount();
        if (teamsOfCategory == 0)
            continue;
        TRlyZeitSortList list;
        // Counts only teams taken for their nation, not leaders. With natFirst 3, a category whose
        // only team of a marked nation stands on place 2 is not printed.
        int byNation = 0;
        for (t.teiln.First(); !t.teiln.Eof(); t.teiln.Next()) {
            const auto e = rankEntry(t, k.legs, o.select.notStartLast);
            if (!e)
                continue;
            const int pl = storedPlace(t.teiln);
            if (pl >= 1 && pl <= o.natFirst) {
                list.Add(e->IdNr, e->Time, e->Group);
                // A leader is already in the list; going on to the nation test could add it a
                // second time.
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
            pressCategory(t, o, k, teamsOfCategory, list, runners, out);
    }
}

// Works out the places itself from the ranking list, so it needs no stored places.
void ReportSieger(const TErgListTables &t, const TErgListOptions &o, const std::vector<int> &katNrs,
                  IErgTeamListOutput &out)
{
    TRunnerRows runners{t.teilnSt};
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
        // The counter gets only time and group, so it has to see the entries in list order,
        // without gaps, to give the right place.
        TRlyPlaceCounter counter;
        for (int i = 0; i < list.Count(); ++i) {
            const int place = counter.Next(list.Items(i)->Time, list.Items(i)->Group);
            // The first entry without a place ends the count; entries after it are not looked at.
            if (place == NoPlace)
                break;
            ++placed;
            if (place == 1)
                winners.push_back(list.Items(i)->IdNr);
        }
        // Passed as a copy, because the loop below still reads winners.
        runners.Expect(winners);
        for (std::size_t i = 0; i < winners.size(); ++i) {
            TeamBlock b;
            b.teamId = winners[i];
            // With 5 placed teams and two of them sharing first place, the first row gets 5 and
            // the second -1.
            b.place = i == 0 ? placed : -1;
            b.memPlace = 1;
            b.memLegs = legs;
            b.behind = NoTime;
            b.recordFirst = true;
            teamBlock(o, b, runners, out);
        }
    }
}

// Reads the runner at the current row and does not move the data set. An empty IdNr becomes 0
// here, whereas the batch query of TRunnerRows delivers -1; the other empty numbers are -1 in
// both.
TErgRunner ErgRunnerAt(db::DataSet &teilnSt)
{
    TErgRunner runner;
    runner.IdNr = intOr(teilnSt.FieldByName(IdNrField), 0);
    runner.LNr = intOr(teilnSt.FieldByName(QStringLiteral("LNr")), -1);
    runner.Name = teilnSt.FieldByName(QStringLiteral("Name")).AsString();
    runner.Vorname = teilnSt.FieldByName(QStringLiteral("Vorname")).AsString();
    runner.Jgg = intOr(teilnSt.FieldByName(QStringLiteral("Jgg")), -1);
    runner.SIKartenNr = intOr(teilnSt.FieldByName(QStringLiteral("SIKartenNr")), -1);
    return runner;
}

} // namespace rdesk
