// The result lists of the results window at Jukola size: 1,960 teams of 7
// legs in 20 categories, every card read (the same event shape as
// finish_results_bench). The official list by category with runner rows
// built into the shipped layout (goal under 1 s), printed to a PDF file
// (under 3 s) and written as HTML (under 1 s); the automatic provisional list
// through the real row builders with nothing changed since its last print
// (under 100 ms); the club and press lists for comparison.
//
// Beside the official list its plain reference: the same rows built from the
// event file read with plain SQL on a connection of its own (one statement
// per table), the team and leg times computed from the values, the teams
// sorted and numbered, the cells written into the same layout. Goal: the
// official list costs at most 1.5 times the reference's CPU. The reference
// checks before it runs that its rows are the list's rows.

#include "support/BenchEvent.h"

#include "data/Allgemein.h"
#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/RptFormat.h"
#include "data/TableChecks.h"
#include "finish/results/ErgAutoList.h"
#include "finish/results/ErgLists.h"
#include "finish/results/ErgRows.h"
#include "finish/results/ErgTables.h"
#include "platform/db/Database.h"
#include "platform/db/MemTable.h"
#include "platform/db/Table.h"
#include "report/HTMLWrtr.h"
#include "report/PmReport.h"
#include "report/RptFileOut.h"
#include "report/RptGrids.h"
#include "report/RptPrinter.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace rdesk;

namespace {

// Read by createEvent when it fills the tables, so a new number has to be set before that call, as
// main does.
int Teams = 1960;   // RDESK_BENCH_TEAMS sets another number (3768: the largest relay)
constexpr int Legs = 7;
constexpr int Categories = 20;
// Times count tenths of a second: 36000 is 3,600 seconds, one hour.
constexpr WKZeit MassStart = 36000;

// The open tables and the memory table that the benchmarks share. The one instance lives in main;
// the functions here reach it through g_event.
struct Event
{
    std::unique_ptr<db::Table> kat, teiln, teilnSt, club, bahnen, bahnTeil;
    db::MemTable mem;
};

// These three point at objects on main's stack and own nothing. main sets them before createEvent
// runs, and the benchmarks rely on that.
Event *g_event = nullptr;
TRlyWKDaten *g_daten = nullptr;
QTemporaryDir *g_dir = nullptr;

// Fills the event through the callbacks below, then opens the tables the lists read. The fixed
// seed makes each run build the same teams, so timings can be compared. The callbacks share one
// generator, so adding or moving a draw changes the teams that follow.
void createEvent(bench::TBenchProgram &program)
{
    QRandomGenerator rnd(1960);
    bench::TRelayRows rows;
    rows.Kat = [](db::Table &kat, int) { kat.FieldByName("StartZ1").SetAsInteger(MassStart); };
    rows.Team = [&rnd](db::Table &teiln, int) {
        // About one team in 40 runs out of competition.
        teiln.FieldByName("AKKen").SetAsBoolean(rnd.bounded(40) == 0);
        // A draw from 0 to 99: 0 to 5 leaves the last leg without a finish, 6 to 10 gives one leg
        // the status 3, the rest finish normally.
        const int kind = int(rnd.bounded(100));
        WKZeit t = MassStart;
        for (int leg = 1; leg <= Legs; ++leg) {
            // t runs on from leg to leg. A leg takes 24000 to 47999 tenths, 40 to just under 80
            // minutes, so the first finish lies between 60000 and 83999.
            t += WKZeit(24000 + rnd.bounded(24000));
            teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(kind < 6 && leg == Legs ? NoTime : t);
            // The next leg starts at the moment this one ends. The first leg gets no start here;
            // its time comes from the StartZ1 of the category.
            if (leg < Legs)
                teiln.FieldByName(QStringLiteral("Start%1").arg(leg + 1)).SetAsInteger(t);
        }
        if (kind >= 6 && kind < 11)
            teiln.FieldByName(QStringLiteral("NcKen%1").arg(1 + rnd.bounded(Legs))).SetAsInteger(3);
    };
    rows.Runner = [](db::Table &st, int id, int leg) {
        st.FieldByName("Name").SetAsString(QStringLiteral("Laeufer%1").arg(id));
        st.FieldByName("Vorname").SetAsString(QStringLiteral("Leg%1").arg(leg));
        st.FieldByName("SIKartenNr").SetAsInteger(100000 + id);
    };
    bench::FillRelay(program.Daten(), bench::TRelayShape{Teams, Legs, Categories, 400}, rows);
    g_event->kat = program.OpenTable(QStringLiteral("Kat"));
    g_event->teiln = program.OpenTable(QStringLiteral("Teiln"));
    g_event->teilnSt = program.OpenTable(QStringLiteral("TeilnSt"));
    g_event->club = program.OpenTable(QStringLiteral("Club"));
    g_event->bahnen = program.OpenTable(QStringLiteral("Bahnen"));
    g_event->bahnTeil = program.OpenTable(QStringLiteral("BahnTeil"));
    // Teams with club number 0 stay out of the lists. The plain reference repeats this rule as
    // ClubNr <> 0 in its SQL, so the two have to change together.
    g_event->teiln->SetOnFilterRecord([](db::DataSet &t) {
        return t.FieldByName(QStringLiteral("ClubNr")).AsInteger() != 0;
    });
    g_event->teiln->SetFiltered(true);
    // Only the fields are defined here; buildList opens the table for each list.
    for (const char *f : {"IdNr", "Platz", "LNr", "Diff"})
        g_event->mem.AddField(QLatin1String(f), db::FieldType::Integer);
}

// The numbers 1 to n in rising order, empty for n = 0. They serve as category or club numbers.
std::vector<int> numbers(int n)
{
    std::vector<int> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(i);
    return v;
}

// Dereferences the global pointers, so it can be called only after createEvent has opened the
// tables.
TErgListTables tables()
{
    return TErgListTables{*g_daten, *g_event->teiln, *g_event->teilnSt, *g_event->kat, *g_event->club};
}

// The grid with the shipped layout of `mode`, rows cleared.
void prepare(TReportGrid &grid, int mode)
{
    // The mode is padded to three digits: mode 7 loads 005050007.rpf.
    grid.LoadLayout(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/005050%1.rpf").arg(mode, 3, 10, QLatin1Char('0')));
    // Line kinds without columns in the loaded layout stay unused. This depends on the layout, so
    // it comes after LoadLayout, and before CalcLayout so that the lines in use are known there.
    for (int n = 1; n <= 5; ++n)
        if (grid.LineHasColumns(n))
            grid.UseLine(n);
    grid.CalcLayout();
    grid.ClearRows();
}

// Builds the list of `mode` as the results window does, rows made visible.
void buildList(TReportGrid &grid, int mode, const std::function<void(TErgRows &, TErgListOptions &)> &run)
{
    prepare(grid, mode);
    // The memory table is shared by the lists, so it is reopened for each one. The teams counter
    // of the first benchmark reads its record count after the last build.
    g_event->mem.Close();
    g_event->mem.Open();
    TErgRows rows(grid, TErgRowTables{*g_daten, *g_event->teiln, *g_event->teilnSt, *g_event->kat, *g_event->club,
                                      *g_event->bahnen, *g_event->bahnTeil});
    // The mode is held twice, by the row builders here and by the list options below, and both
    // must name the same list.
    rows.Options.mode = mode;
    rows.MemDB = &g_event->mem;
    TErgListOptions o;
    o.mode = mode;
    // A fixed text instead of the clock, so the rows do not differ from run to run.
    o.printTime = QStringLiteral("12:00");
    o.withRunners = true;
    o.clubExtFirst = 3;
    // The callback chooses the report that writes into rows. It may change the options first, or
    // ignore them as the automatic list does, which brings options of its own.
    run(rows, o);
    // Part of the measured work; plainOfficialList ends with the same call, so neither side of the
    // comparison is spared it.
    grid.RebuildRows();
}

// Shared by the build benchmark, the check of the reference and the PDF and HTML benchmarks, so
// they all work on the same list.
void officialList(TReportGrid &grid)
{
    buildList(grid, ermKategorienOffiziell, [](TErgRows &out, TErgListOptions &o) {
        ReportKategorien(tables(), o, numbers(Categories), out);
    });
}

void BM_OfficialCategoryListBuilt(benchmark::State &state)
{
    TReportGrid grid;
    // The grid is reused, but prepare clears it at the start of each build. The counters below
    // therefore describe one list, not the sum of the iterations. Loading the layout is inside the
    // measured time.
    for (auto _ : state)
        officialList(grid);
    state.counters["rows"] = grid.Rows.Count();
    state.counters["teams"] = g_event->mem.RecordCount();
}

// ---- The plain reference of the official list ----------------------------------------------------

// A statement on the reference's own connection (plain Qt Sql, forward only).
class PlainQuery
{
public:
    PlainQuery(const QSqlDatabase &db, const QString &sql) : m_q(db)
    {
        // Has to be set before exec to take effect. The rows are read once from front to back, so
        // Qt need not cache them.
        m_q.setForwardOnly(true);
        m_q.exec(sql);
    }
    bool next() { return m_q.next(); }
    // An SQL NULL would turn into 0 through toInt. The caller passes its own mark for empty
    // instead, such as -1 for a start number or NoTime for a time, so an empty field stays
    // distinct from a stored 0.
    int integer(int c, int none) const
    {
        const QVariant v = m_q.value(c);
        return v.isNull() ? none : v.toInt();
    }
    QString text(int c) const { return m_q.value(c).toString(); }

private:
    QSqlQuery m_q;
};

struct PlainRunner
{
    int leg = 0;
    QString name, given;
    int jgg = -1, chip = -1;   // -1: empty
};

// One team as read from the file. The values stay raw here; result, group and place are worked out
// per category in plainOfficialList.
struct PlainTeam
{
    int id = 0, kat = 0, club = 0, startNr = -1;
    bool akKen = false;
    QString stBez;
    TeamTimes times;
    std::vector<PlainRunner> runners;
};

// Negative values stand for empty and give no text. Zero is shown only on request: 0 gives "" or
// "0", 12 gives "12", -1 gives "".
QString plainInt(int v, bool showZero)
{
    return v < 0 || (v == 0 && !showZero) ? QString() : QString::number(v);
}

// The official list of every category built from the file into `grid`.
void plainOfficialList(const QSqlDatabase &db, TReportGrid &grid)
{
    prepare(grid, ermKategorienOffiziell);
    struct Kat
    {
        int nr;
        QString lang;
        CategoryStart start;
    };
    // Read in the order of KatNr, the same order in which officialList passes its category
    // numbers. The row by row check needs both lists to go through the categories alike.
    std::vector<Kat> kats;
    {
        PlainQuery q(db, QStringLiteral("SELECT KatNr, KatLang, AnzL, StartZ1, NotStartZ1, RestartStr FROM Kat "
                                        "ORDER BY KatNr"));
        while (q.next())
            kats.push_back({q.integer(0, -1), q.text(1),
                            CategoryStart{q.integer(2, -1), q.integer(3, NoTime), q.integer(4, NoTime), q.integer(5, -1)}});
    }
    std::map<int, std::pair<QString, QString>> clubs;   // text, nation
    {
        PlainQuery q(db, QStringLiteral("SELECT ClubNr, Abk, Ort, Nat FROM Club"));
        while (q.next()) {
            // The club text is the short name and the place with a space between them, or the
            // place alone when there is no short name: "ABC" and "Town" give "ABC Town".
            const QString abk = q.text(1), ort = q.text(2);
            clubs[q.integer(0, -1)] = {abk.isEmpty() ? ort : abk + QLatin1Char(' ') + ort, q.text(3)};
        }
    }
    std::vector<PlainTeam> teams;
    // Holds positions in the vector instead of pointers, because the vector moves its elements
    // when it grows.
    std::map<int, std::size_t> teamAt;
    {
        // Six fixed columns, 0 to 5, then one block each of starts, finishes and statuses with
        // MaxLegs columns. The reading loop takes the blocks at 6, 16 and 26, which fits only
        // while MaxLegs is 10.
        QString sql = QStringLiteral("SELECT IdNr, KatNr, ClubNr, StartNr, StBez, AKKen");
        for (const char *f : {"Start", "Ziel", "NCKen"})
            for (int n = 1; n <= MaxLegs; ++n)
                sql += QStringLiteral(", %1%2").arg(QLatin1String(f)).arg(n);
        // The order by IdNr is what the stable sort below keeps for teams with equal results.
        sql += QStringLiteral(" FROM Teiln WHERE ClubNr <> 0 ORDER BY IdNr");
        PlainQuery q(db, sql);
        while (q.next()) {
            PlainTeam t;
            t.id = q.integer(0, 0);
            t.kat = q.integer(1, -1);
            t.club = q.integer(2, -1);
            t.startNr = q.integer(3, -1);
            t.stBez = q.text(4);
            t.akKen = q.integer(5, 0) != 0;
            for (std::size_t n = 0; n < std::size_t(MaxLegs); ++n) {
                t.times.start[n] = q.integer(6 + int(n), NoTime);
                t.times.finish[n] = q.integer(16 + int(n), NoTime);
                t.times.status[n] = q.integer(26 + int(n), 0);
            }
            // Must come before push_back: the size at this point is the position the team is about
            // to take.
            teamAt[t.id] = teams.size();
            teams.push_back(std::move(t));
        }
    }
    {
        // Sorting by team and leg lets the runners be appended as they come; each team then holds
        // them in leg order.
        PlainQuery q(db, QStringLiteral("SELECT StIdNr, LNr, Name, Vorname, Jgg, SIKartenNr FROM TeilnSt "
                                        "WHERE LNr BETWEEN 1 AND 10 ORDER BY StIdNr, LNr"));
        while (q.next()) {
            // Runners of a team that the ClubNr condition left out find no entry and are skipped.
            const auto it = teamAt.find(q.integer(0, 0));
            if (it != teamAt.end())
                teams[it->second].runners.push_back(
                    {q.integer(1, 0), q.text(2), q.text(3), q.integer(4, -1), q.integer(5, -1)});
        }
    }

    const QString notClassified = Translate(QStringLiteral("AK_notclass"));
    // One text buffer for all rows. A New...Row call begins a row in it, the cell calls write into
    // it and an Add...Row call hands it to the grid.
    QString row;
    for (const Kat &k : kats) {
        // team points into the vector above, which must not grow any more from here on.
        struct Entry
        {
            const PlainTeam *team;
            std::int32_t key;
            int group;
            TeamResult result;
        };
        std::vector<Entry> entries;
        int ofCategory = 0;
        for (const PlainTeam &t : teams) {
            if (t.kat != k.nr)
                continue;
            ++ofCategory;
            const TeamResult r = ComputeTeamResult(k.start.legs, t.times, k.start);
            // One number to sort by: the time itself for a status of 0 or less, otherwise a value
            // from NoTime upwards in the order of the status ranks.
            const std::int32_t key = r.status <= 0 ? r.time : NoTime + StatusRank(r.status);
            // A key of exactly NoTime means there is no result to list yet, so the team is left
            // out. A negative status keeps its time as key but still puts the team into the group
            // without places, as running out of competition does.
            if (key != NoTime)
                entries.push_back({&t, key, t.akKen || r.status != 0 ? GroupNoPlace : GroupRegular, r});
        }
        // A category without listed teams writes no row at all. entries.front() below also depends
        // on this test.
        if (entries.empty())
            continue;
        // The group decides before the key, so a fast team out of competition still stands below
        // the slowest placed team. Equal teams stay in IdNr order.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            return a.group != b.group ? a.group < b.group : a.key < b.key;
        });
        grid.AddKeepTogether(5);
        grid.NewHeaderRow(row);
        // The number in brackets counts the listed teams, not all the teams of the category.
        grid.SetHeaderCell(row, k.lang + QStringLiteral("  (") + QString::number(entries.size()) + QLatin1Char(')'),
                           erfKatLang, 0);
        grid.AddTitleRow(row);
        grid.AddBlankRow();
        // place counts on with each placed team, shown is the number printed. Keys 200000, 200000
        // and 210000 print 1, 1 and 3: the second equals previous and keeps shown, while place has
        // moved on to 3.
        int place = 1, shown = 1;
        std::int32_t previous = 0;
        const std::int32_t best = entries.front().key;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry &e = entries[i];
            // The first team without a place switches both numbers to -1. The test place > 0 lets
            // this happen once per category, and the extra blank row is left out when no team
            // stands above.
            if ((e.key >= MaxTime || e.group >= GroupNoPlace) && place > 0) {
                place = shown = -1;
                if (i > 0)
                    grid.AddBlankRow();
            }
            if (e.key != previous)
                shown = place;
            previous = e.key;
            const PlainTeam &t = *e.team;
            // The team's own row and one row for each of its runners.
            grid.AddKeepTogether(std::uint8_t(t.runners.size() + 1));
            grid.NewLineRow(1, row);
            // Without a place, a team out of competition shows the translated mark and any other
            // team an empty cell.
            grid.SetLineCell(1, row, shown >= 0 ? QString::number(shown) : t.akKen ? notClassified : QString(),
                             erfPlace, 0);
            grid.SetLineCell(1, row, FormatWKZeit(DiffWKZeit(e.key, best), 0), erfBehind, 0);
            grid.SetLineCell(1, row, FormatStatusOrTime(e.result.time, e.result.status, 0), erfTeamResult, 0);
            const auto club = clubs.find(t.club);
            const QString clubText = club == clubs.end() ? QString() : club->second.first;
            // Joins club text and StBez with a space only when both exist: "ABC Town" and "2" give
            // "ABC Town 2".
            grid.SetLineCell(1, row, t.stBez.isEmpty() ? clubText : clubText.isEmpty() ? t.stBez : clubText + QLatin1Char(' ') + t.stBez,
                             erfTeamText, 0);
            grid.SetLineCell(1, row, club == clubs.end() ? QString() : club->second.second, erfNat, 0);
            grid.SetLineCell(1, row, plainInt(t.startNr, false), erfStartNr, 0);
            grid.AddLineRow(1, row);
            // A team with this status rank gets its own row only, with no runner rows and no blank
            // row after it. Skipping the count below changes nothing, since a team with a status
            // has already set place to -1.
            if (e.key == NoTime + 5)
                continue;
            for (const PlainRunner &r : t.runners) {
                grid.NewLineRow(3, row);
                grid.SetLineCell(3, row, plainInt(r.leg, false), erfLNr, 0);
                grid.SetLineCell(3, row, PersonName(r.name, r.given, 0), erfName, 0);
                const QString jgg = plainInt(r.jgg, true);
                // A single digit gets a leading zero: 5 becomes "05" and 0 becomes "00", while 98
                // and an empty text stay as they are.
                grid.SetLineCell(3, row, jgg.size() == 1 ? QLatin1Char('0') + jgg : jgg, erfJgg, 0);
                grid.SetLineCell(3, row, plainInt(r.chip, false), erfSIKartenNr, 0);
                int status = 0;
                // LegResult also sets status, which the cell then shows in place of the time where
                // it applies, so the call must come before FormatStatusOrTime.
                const WKZeit legTime = LegResult(r.leg, t.times, k.start, status);
                grid.SetLineCell(3, row, FormatStatusOrTime(legTime, status, 0), erfLegResult, 0);
                grid.AddLineRow(3, row);
            }
            grid.AddBlankRow();
            // Counts tied teams too, which makes the place after a tie jump.
            if (place > 0)
                ++place;
        }
        for (int i = 0; i < 3; ++i)
            grid.AddBlankRow();
    }
    grid.RebuildRows();
}

// The first row in which two grids differ; -1 when they hold the same rows.
int firstDifference(const TReportGrid &a, const TReportGrid &b)
{
    // The longer grid sets the range, so a missing tail counts as a difference: 10 rows against 12
    // give 10 if the first 10 agree. The two count tests come first and keep Kind and Text from
    // being asked for a row past the end.
    const int n = std::max(a.Rows.Count(), b.Rows.Count());
    for (int i = 0; i < n; ++i)
        if (i >= a.Rows.Count() || i >= b.Rows.Count() || a.Rows.Kind(i) != b.Rows.Kind(i) ||
            a.Rows.Text(i) != b.Rows.Text(i))
            return i;
    return -1;
}

void BM_PlainReferenceOfTheOfficialList(benchmark::State &state)
{
    {
        // The inner block ends the life of the connection object before removeDatabase is called.
        // Qt requires that no copy of the connection is still in use then.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain_reference"));
        // The same file that the lists read through their tables. The options have to be set
        // before open, and read-only keeps the reference from changing the event.
        db.setDatabaseName(g_event->teiln->GetDatabase()->filePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
        // The check runs once (the benchmark's repetitions measure the
        // reference alone).
        static bool checked = false;
        TReportGrid list;
        TReportGrid grid;
        // exchange returns the old value, so only the first call builds both lists. In later calls
        // both grids are still unfilled and compare as equal.
        if (!std::exchange(checked, true)) {
            officialList(list);
            plainOfficialList(db, grid);
        }
        if (const int row = firstDifference(list, grid); row >= 0) {
            const QString what = QStringLiteral("row %1 differs: list \"%2\", reference \"%3\"")
                                     .arg(row)
                                     .arg(row < list.Rows.Count() ? list.Rows.Text(row) : QString())
                                     .arg(row < grid.Rows.Count() ? grid.Rows.Text(row) : QString());
            // The text goes into the benchmark's report, and the measuring loop below then runs no
            // iteration.
            state.SkipWithError(what.toUtf8().constData());
        }
        for (auto _ : state)
            plainOfficialList(db, grid);
        state.counters["rows"] = grid.Rows.Count();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain_reference"));
}

void BM_OfficialCategoryListPrintedToPdf(benchmark::State &state)
{
    TReportGrid grid;
    // Built once before the loop, so only the printing is measured.
    officialList(grid);
    grid.PrinterName = g_dir->filePath(QStringLiteral("ergebnis.pdf"));
    SelectPrinter(grid.PrinterName, 0);
    // Kept outside the loop because each output object is gone at the end of its iteration.
    int pages = 0;
    for (auto _ : state) {
        TRptPrintOut out(QStringLiteral("Ergebnis"), QStringLiteral("Jukola"), &grid);
        out.Print();
        pages = out.PageCount();
    }
    state.counters["pages"] = pages;
}

void BM_OfficialCategoryListWrittenAsHtml(benchmark::State &state)
{
    TReportGrid grid;
    officialList(grid);
    grid.HTM = g_dir->filePath(QStringLiteral("ergebnis.htm"));
    THTMLWriter writer;
    // Each iteration writes the same grid to the same file name.
    for (auto _ : state) {
        TRptHTMLFileout out(QStringLiteral("Ergebnis"), &writer, QStringLiteral("Jukola"), &grid);
        out.WriteFile();
    }
    state.counters["rows"] = grid.Rows.Count();
}

void BM_AutomaticListNothingChanged(benchmark::State &state)
{
    TErgAutoOptions o;
    o.printTime = QStringLiteral("12:00");
    TReportGrid grid;
    // The first build, outside the timing, prints the categories, so that the builds in the loop
    // find nothing new. The list options passed in stay unused, as this list takes
    // TErgAutoOptions.
    buildList(grid, ermAutomatisch, [&](TErgRows &out, TErgListOptions &) {
        BuildAutomaticList(*g_daten, *g_event->kat, *g_event->teiln, numbers(Categories), o, out);
    });
    for (auto _ : state) {
        prepare(grid, ermAutomatisch);
        TErgRows rows(grid, TErgRowTables{*g_daten, *g_event->teiln, *g_event->teilnSt, *g_event->kat,
                                          *g_event->club, *g_event->bahnen, *g_event->bahnTeil});
        rows.Options.mode = ermAutomatisch;
        // An empty printed proves that the iteration took the path without changes. Anything else
        // would measure the printing of a list under the wrong name.
        if (!BuildAutomaticList(*g_daten, *g_event->kat, *g_event->teiln, numbers(Categories), o, rows).printed.empty())
            state.SkipWithError("a category was printed again");
    }
}

void BM_ClubListBuilt(benchmark::State &state)
{
    TReportGrid grid;
    // 400 is also the last number of the shape in createEvent; the two belong together.
    for (auto _ : state)
        buildList(grid, ermVereine, [](TErgRows &out, TErgListOptions &o) {
            ReportVereine(tables(), o, numbers(400), out);
        });
    state.counters["rows"] = grid.Rows.Count();
}

void BM_PressListBuilt(benchmark::State &state)
{
    TReportGrid grid;
    for (auto _ : state)
        buildList(grid, ermPresse, [](TErgRows &out, TErgListOptions &o) {
            ReportPresse(tables(), o, numbers(20), out);
        });
    state.counters["rows"] = grid.Rows.Count();
}

} // namespace

BENCHMARK(BM_OfficialCategoryListBuilt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReferenceOfTheOfficialList)->Unit(benchmark::kMillisecond);
// Three fixed iterations instead of a number the library works out by trial runs, since printing
// the whole list is slow.
BENCHMARK(BM_OfficialCategoryListPrintedToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OfficialCategoryListWrittenAsHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutomaticListNothingChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClubListBuilt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PressListBuilt)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Has to be set before QApplication is created, which picks its platform plugin then. A value
    // from outside wins; otherwise the program needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A missing or unreadable variable gives 0 and leaves the default of 1960.
    if (const int teams = qEnvironmentVariableIntValue("RDESK_BENCH_TEAMS"); teams > 0)
        Teams = teams;
    QTemporaryDir dir;
    g_dir = &dir;
    // Declared before event, so it outlives the tables that it opened.
    bench::TBenchProgram program;
    g_daten = &program.Daten();
    Event event;
    g_event = &event;
    createEvent(program);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The tables are closed while program still exists.
    g_event->mem.Close();
    event.kat.reset();
    event.teiln.reset();
    event.teilnSt.reset();
    event.club.reset();
    event.bahnen.reset();
    event.bahnTeil.reset();
    return 0;
}
