// The split-time list and the extended category list at Jukola size: 1,960
// teams of 7 legs in 7 categories (280 teams each), every runner's card read
// with 25 controls on a forked course (three variants per leg), with
// mispunched, out-of-competition and unfinished teams. RDESK_BENCH_TEAMS
// sets another number of teams (3768: the largest relay with its youth
// race). The split-time list of one category loads and evaluates every
// printed runner's card as the window's split-time rows do and lays it out
// in blocks; the extended list numbers its places and writes the rows of one
// category.
//
// Beside the extended list its plain reference: the same rows made from the
// event file read with plain SQL on a connection of its own (the category,
// its teams and their runners with what their rows print, one statement
// each), the team, standing and leg results computed from the values and
// numbered with the list's own numbering, the rows handed to the same output
// (goal: the list at most 1.5 times the reference). The reference checks
// before it runs that it hands out the list's rows. Each run of the list
// starts from cursors that read their rows anew, as the window's list does
// the first time (rows a cursor kept from the run before would spare it the
// reading).
//
// The whole event's split-time list (every category, into the shipped layout
// through the window's row builders) beside its plain reference, a walk that
// reads every card row once, computes its splits and writes them as text
// (goal: at most 1.5 times the walk); and that list printed to PDF beside a
// plain QPdfWriter/QPainter run drawing the same rows on pages of the same
// size (goal: at most 1.3 times the plain run).

#include "support/BenchEvent.h"

#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "devices/cards/SIKartenDB.h"
#include "finish/results/ErgPlaces.h"
#include "finish/results/ErgExtList.h"
#include "finish/results/ErgRows.h"
#include "finish/results/ErgRunnerLists.h"
#include "finish/results/ErgSplitLists.h"
#include "finish/results/ErgSplitRows.h"

#include "data/RptFormat.h"
#include "platform/db/Database.h"
#include "platform/db/MemTable.h"
#include "platform/db/Table.h"
#include "report/PmReport.h"
#include "report/RptGrids.h"
#include "report/RptPrinter.h"

#include <QApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace rdesk;

namespace {

// Not constexpr, since main overwrites it from RDESK_BENCH_TEAMS. That has to happen before
// createEvent, which sizes its finish table and runs its card loop by this number.
int Teams = 1960;
constexpr int Legs = 7;
constexpr int Categories = 7;
constexpr int Controls = 25;
// Times are whole tenths of a second: 36000 / 10 = 3600 s, which is one hour.
constexpr WKZeit MassStart = 36000;         // 1:00:00
constexpr WKZeit EmergencyStart = 180000;   // 5:00:00
// Indexed by variant number 0 to 2, both for the runners and for the course parts. The two uses
// must stay in step, or a runner's card would no longer match the variant entered for him.
const QString Letters = QStringLiteral("ABC");

// Everything the benchmarks read, filled once by createEvent and then shared. `tables` is built
// from the tables above it, so main releases it before them.
struct Event
{
    std::unique_ptr<db::Table> kat, teiln, teilnSt, club, bahnen, bahnTeil, siTeiln, posReserv;
    std::unique_ptr<TErgRowListTables> tables;
    db::MemTable mem;   // the window's report memory (IdNr, Platz, LNr, Diff)
};

// These point at objects on main's stack and are valid only while main runs. createEvent and the
// benchmarks use them without a check, so main sets them first.
Event *g_event = nullptr;
TRlyWKDaten *g_daten = nullptr;
QTemporaryDir *g_dir = nullptr;

// Controls of leg `leg`, variant `v`: 25 codes, the variants differ in the middle.
int controlCode(int leg, int v, int i)
{
    // The variant shifts only the controls with i = 2, 7, 12, 17 and 22. Leg 1, i = 2 gives 31 +
    // 13 = 44 for variant 0, 55 for variant 1 and 66 for variant 2. The other codes of a course
    // lie multiples of 3 apart and the shifts 11 and 22 are not multiples of 3, so no code occurs
    // twice in one course.
    return 31 + ((leg * 7 + i * 3 + (i % 5 == 2 ? v * 11 : 0)) % 220);
}

// Counts rows; the split-time rows do the work of the window's: load the
// card, evaluate it, lay it out.
class BenchRows : public IErgRowOutput
{
public:
    // Keeps a reference to the tables, which must outlive this object. The one card record is
    // reused for each runner.
    BenchRows(const TErgRowListTables &t, TErgCardSetup setup) : m_t(t), m_setup(setup), m_card(-1, 0, 0, 0, false) {}
    // The headings and team lines return one prepared string, so the time of formatting them is
    // not part of what is measured.
    QString KatHeader(const QString &, int, int, int) override { return m_text; }
    QString KatTx() override { return {}; }
    QString ErgZeile(std::int32_t, int, int, int) override { return m_text; }
    QString StatistikZeile(const QString &, int) override { return m_text; }
    // Report memory rows and keep-together marks count as rows too, so the `rows` counter is
    // higher than the number of printed lines.
    void ReportMemRow(std::int32_t, int, int, WKZeit) override { ++rows; }
    bool LineHasColumns(int) const override { return true; }
    void AddKeepTogether(int) override { ++rows; }
    void AddTitleRow(const QString &) override { ++rows; }
    void AddLineRow(int, const QString &) override { ++rows; }
    void AddBlankRow() override { ++rows; }
    void AddRow(const QString &) override { ++rows; }
    QString AddClubHeader() override { return m_text; }
    QString AddBahnHeader(const QString &, int, int, const QString &, int) override { return m_text; }
    QString AddLaeuferZeile(std::int32_t, const TErgRunner &runner, const TErgExtRow *ext) override
    {
        // `ext` is null for lists without extended results; then the name alone stands for the
        // row.
        return ext ? QString::number(ext->PlN[0]) : runner.Name;
    }
    void AddZwZeitStempel(const TLNrKombi &item, int place, const TSITeilnSatz *best) override
    {
        // Counted before the two early returns, so the number of runners is the same with and
        // without card evaluation and includes runners whose card does not load.
        ++runners;
        if (!evaluateCards)
            return;
        if (!LoadZwZeitCard(m_card, item, m_setup, CardTables(m_t)))
            return;
        const TZwZeitLayout l = ZwZeitBlocks(m_card, best, 10, place);
        // A block stands for three printed rows, the same three the plain walk writes: controls,
        // running times and splits.
        rows += long(l.blocks.size()) * 3;
    }
    // Cleared by the benchmark without cards, which leaves only the choosing, ordering and placing
    // of the runners.
    bool evaluateCards = true;
    long rows = 0;
    long runners = 0;

private:
    const TErgRowListTables &m_t;
    TErgCardSetup m_setup;
    TDBSITeilnSatz m_card;
    QString m_text = QStringLiteral("row");
};

// Builds the event in a fixed order: the relay with its times, then the courses and cards that
// depend on those times, then the refresh of the cursors, and last the filter and the bundle of
// tables that the lists take.
void createEvent(bench::TBenchProgram &program)
{
    // A fixed seed, so that runs with the same number of teams draw the same sequence and stay
    // comparable.
    QRandomGenerator rnd(1960);
    // Finish times by team, counted from 1, and leg. Entry 0 holds the mass start, so leg n runs
    // from entry n - 1 to entry n. The Team callback fills it and the card loop below reads it.
    std::vector<std::array<WKZeit, Legs + 1>> finishes(Teams + 1);
    bench::TRelayRows rows;
    rows.Kat = [](db::Table &kat, int) {
        kat.FieldByName("StartZ1").SetAsInteger(MassStart);
        kat.FieldByName("NotStartZ1").SetAsInteger(EmergencyStart);
        // Leg n is run on course n; the courses with these numbers are appended further down.
        for (int leg = 1; leg <= Legs; ++leg)
            kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg)).SetAsInteger(leg);
    };
    rows.Team = [&](db::Table &teiln, int team) {
        // One team in 40 on average runs out of competition.
        teiln.FieldByName("AKKen").SetAsBoolean(rnd.bounded(40) == 0);
        // A draw from 0 to 99 decides the team's fate: 0 to 5 is still running on the last leg, 6
        // to 10 has a bad status on one leg, the rest finish normally. The two special cases
        // therefore never meet in one team.
        const int kind = int(rnd.bounded(100));
        WKZeit t = MassStart;
        finishes[std::size_t(team)][0] = MassStart;
        for (int leg = 1; leg <= Legs; ++leg) {
            // 24000 tenths are 40 minutes; the draw adds at most 23999, so a leg stays just below
            // 80 minutes.
            t += WKZeit(24000 + rnd.bounded(24000));   // 40 to 80 minutes
            const bool running = kind < 6 && leg == Legs;
            finishes[std::size_t(team)][std::size_t(leg)] = running ? NoTime : t;
            teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(running ? NoTime : t);
            // The next runner starts at the very time his predecessor finishes. The last leg has
            // no successor, and as only that leg can be unfinished, each start written here is a
            // real time.
            if (leg < Legs)
                teiln.FieldByName(QStringLiteral("Start%1").arg(leg + 1)).SetAsInteger(t);
        }
        // bounded(Legs) gives 0 to 6, hence the 1 added to reach the fields of legs 1 to 7. The
        // plain reference reads the same fields as the leg status.
        if (kind >= 6 && kind < 11)
            teiln.FieldByName(QStringLiteral("NcKen%1").arg(1 + rnd.bounded(Legs))).SetAsInteger(3);
    };
    rows.Runner = [](db::Table &teilnSt, int runnerId, int) {
        // The card loop takes the variant from the runner's number in the same way: runner 8 gives
        // 8 % 3 = 2, variant C. Change both together.
        teilnSt.FieldByName("Var").SetAsString(Letters.mid(runnerId % 3, 1));
    };
    // Has to run before the cards are written, because its Team callback is what fills `finishes`.
    bench::FillRelay(program.Daten(), bench::TRelayShape{Teams, Legs, Categories, 400}, rows);

    Event &e = *g_event;
    e.kat = program.OpenTable(QStringLiteral("Kat"));
    e.teiln = program.OpenTable(QStringLiteral("Teiln"));
    e.teilnSt = program.OpenTable(QStringLiteral("TeilnSt"));
    e.club = program.OpenTable(QStringLiteral("Club"));
    e.bahnen = program.OpenTable(QStringLiteral("Bahnen"));
    e.bahnTeil = program.OpenTable(QStringLiteral("BahnTeil"));
    e.siTeiln = program.OpenTable(QStringLiteral("SITeiln"));
    e.posReserv = program.OpenTable(QStringLiteral("PosReserv"));
    e.teilnSt->SetIndexName(QStringLiteral("StLNr"));
    e.bahnTeil->SetIndexName(QStringLiteral("TbNrVar"));

    // One transaction around all the inserts. SQLite would otherwise commit each of them by
    // itself, and at the standard size there are 1960 * 7 = 13,720 cards.
    db::Transaction tx(*e.teiln->GetDatabase());
    int partId = 0;
    for (int leg = 1; leg <= Legs; ++leg) {
        e.bahnen->Append();
        e.bahnen->FieldByName(QStringLiteral("BahnNr")).SetAsInteger(leg);
        e.bahnen->FieldByName(QStringLiteral("Bez")).SetAsString(QStringLiteral("Bahn %1").arg(leg));
        e.bahnen->FieldByName(QStringLiteral("AnzTb")).SetAsInteger(1);
        e.bahnen->FieldByName(QStringLiteral("AnzVar")).SetAsInteger(3);
        e.bahnen->Post();
        // Each course has a single part in three variants, so 7 legs give 21 rows, numbered on
        // through all courses by `partId`.
        for (int v = 0; v < 3; ++v) {
            e.bahnTeil->Append();
            e.bahnTeil->FieldByName(QStringLiteral("IdNr")).SetAsInteger(++partId);
            e.bahnTeil->FieldByName(QStringLiteral("BahnNr")).SetAsInteger(leg);
            e.bahnTeil->FieldByName(QStringLiteral("TbNr")).SetAsInteger(1);
            e.bahnTeil->FieldByName(QStringLiteral("Var")).SetAsString(Letters.mid(v, 1));
            e.bahnTeil->FieldByName(QStringLiteral("BahnKm")).SetAsFloat(10.5);
            e.bahnTeil->FieldByName(QStringLiteral("BahnHm")).SetAsInteger(300);
            // The row has 64 code columns. The 39 behind the last control are set to -1, so that a
            // negative code marks the end of the course.
            for (int k = 1; k <= 64; ++k)
                e.bahnTeil->FieldByName(QStringLiteral("CodeNr%1").arg(k))
                    .SetAsInteger(k <= Controls ? controlCode(leg, v, k - 1) : -1);
            e.bahnTeil->Post();
        }
    }
    // Every runner's card: the controls of his variant between his start and
    // finish (one missing on the mispunched legs does not matter here).
    TDBSITeilnSatz card(0, MMMSS, 0, 0, false);
    for (int team = 1; team <= Teams; ++team) {
        for (int leg = 1; leg <= Legs; ++leg) {
            // Numbers the runners team by team: team 2, leg 1 is (2 - 1) * 7 + 1 = 8. It must
            // agree with the numbers given to the Runner callback, since both sides derive the
            // variant from it.
            const int runnerId = (team - 1) * Legs + leg;
            const WKZeit start = finishes[std::size_t(team)][std::size_t(leg - 1)];
            WKZeit finish = finishes[std::size_t(team)][std::size_t(leg)];
            // A runner still out has no finish time but gets a full card all the same, with
            // punches spread over an assumed 50 minutes. Only his team's record shows him as
            // unfinished.
            if (finish == NoTime)
                finish = start + 30000;
            // One card object serves all runners, so it is initialised anew before the next one's
            // values go in.
            card.Init(MMMSS, 0, 0, false);
            card.RecNo = runnerId;
            card.SCVersion = SC24Hour;
            card.SIKartenNr = 100000 + runnerId;
            card.SICnt = 1;
            const int v = runnerId % 3;
            // Spreads the 25 punches evenly, leaving a stretch before the first and after the
            // last, hence the division by 26. A leg from 36000 to 62000 has steps of 1000: the
            // first punch is at 37000, the last at 61000. Multiplying before dividing keeps the
            // rounding error below one tenth of a second.
            for (int i = 0; i < Controls; ++i)
                card.Punches.AddStempel(0, controlCode(leg, v, i), start + (finish - start) * (i + 1) / (Controls + 1));
            card.SaveToDataset(*e.siTeiln);
        }
    }
    tx.commit();
    // These cursors were opened before the rows were written, so they are refreshed once the
    // transaction is through.
    e.siTeiln->Refresh();
    e.bahnen->Refresh();
    e.bahnTeil->Refresh();
    e.teilnSt->Refresh();
    // The plain reference repeats these two conditions in its SQL (`teamsOf`). If one side changes
    // without the other, the comparison of the two lists fails.
    e.teiln->SetOnFilterRecord([](db::DataSet &ds) {
        return ds.FieldByName(QStringLiteral("ClubNr")).AsInteger() != 0 &&
               ds.FieldByName(QStringLiteral("KatNr")).AsInteger() != 11000;
    });
    e.teiln->SetFiltered(true);
    for (const char *f : {"IdNr", "Platz", "LNr", "Diff"})
        e.mem.AddField(QLatin1String(f), db::FieldType::Integer);
    e.tables = std::make_unique<TErgRowListTables>(TErgRowListTables{*g_daten, *e.teiln, *e.teilnSt, *e.kat, *e.club,
                                                               *e.bahnen, *e.bahnTeil, *e.siTeiln, *e.posReserv});
}

// The options shared by the list and its reference. The print time must equal the literal that
// plainExtendedList passes to KatHeader, or the title rows would differ in the check.
TErgRowListOptions listOptions(int mode)
{
    TErgRowListOptions o;
    o.mode = mode;
    o.printTime = QStringLiteral("12:00");
    o.card.timeFormat = MMMSS;
    return o;
}

// A new output object in each iteration keeps the counters at the figures of a single run. Unlike
// the extended list, nothing is refreshed between iterations, so rows the cursors keep may be used
// again.
void BM_SplitTimesOfOneCategory(benchmark::State &state)
{
    long runners = 0;
    long rows = 0;
    for (auto _ : state) {
        BenchRows out(*g_event->tables, listOptions(41).card);
        ReportZwZeitenKat(*g_event->tables, {1}, listOptions(41), out);
        runners = out.runners;
        rows = out.rows;
    }
    state.counters["runners"] = double(runners);
    state.counters["rows"] = double(rows);
}

// The same list without the split-time rows: which runners, their order and places.
void BM_SplitTimesOfOneCategoryWithoutCards(benchmark::State &state)
{
    for (auto _ : state) {
        BenchRows out(*g_event->tables, listOptions(41).card);
        // All else equals the benchmark above, so the difference between the two is the cost of
        // loading, evaluating and laying out the cards.
        out.evaluateCards = false;
        ReportZwZeitenKat(*g_event->tables, {1}, listOptions(41), out);
    }
}

// One extended list of the largest category, from cursors that read their
// rows anew, as the window's list does the first time it is built (rows a
// cursor kept from the run before would spare it the reading).
[[gnu::noinline]] long extendedListOnce()
{
    BenchRows out(*g_event->tables, listOptions(36).card);
    ReportKategorienErw(*g_event->tables, {1}, listOptions(36), out);
    return out.rows;
}

// Covers the two tables with a row per team and per runner. The category, club and course tables
// are not refreshed.
void coldCursors()
{
    g_event->teiln->Refresh();
    g_event->teilnSt->Refresh();
}

void BM_ExtendedListOfTheLargestCategory(benchmark::State &state)
{
    long rows = 0;
    for (auto _ : state) {
        // The refresh itself stays outside the measured time; the reading it causes inside the
        // list is measured.
        state.PauseTiming();
        coldCursors();
        state.ResumeTiming();
        rows = extendedListOnce();
    }
    state.counters["rows"] = double(rows);
}

// ---- The plain reference of the extended list ------------------------------------------

// Records what a list hands its output, with the runners' memory rows.
class RecordedRows final : public IErgRowOutput
{
public:
    // The arguments go into the text, here and in the methods below, so that a wrong count, place
    // or leg shows up as a different string when two recordings are compared.
    QString KatHeader(const QString &printTime, int listed, int total, int leg) override
    {
        return QStringLiteral("kat %1 %2/%3 %4").arg(printTime).arg(listed).arg(total).arg(leg);
    }
    QString KatTx() override { return {}; }
    QString ErgZeile(std::int32_t teamId, int place, int leg, int line) override
    {
        return QStringLiteral("team %1 %2 %3 %4").arg(teamId).arg(place).arg(leg).arg(line);
    }
    QString StatistikZeile(const QString &label, int count) override { return label + QString::number(count); }
    void ReportMemRow(std::int32_t teamId, int place, int leg, WKZeit behind) override
    {
        rows << QStringLiteral("mem %1 %2 %3 %4").arg(teamId).arg(place).arg(leg).arg(behind);
    }
    bool LineHasColumns(int) const override { return true; }
    void AddKeepTogether(int n) override { rows << QStringLiteral("keep %1").arg(n); }
    void AddTitleRow(const QString &row) override { rows << row; }
    void AddLineRow(int line, const QString &row) override { rows << QString::number(line) + row; }
    void AddBlankRow() override { rows << QString(); }
    void AddRow(const QString &text) override { rows << text; }
    QString AddClubHeader() override { return {}; }
    QString AddBahnHeader(const QString &, int, int, const QString &, int) override { return {}; }
    QString AddLaeuferZeile(std::int32_t team, const TErgRunner &runner, const TErgExtRow *ext) override
    {
        QString row = QStringLiteral("runner %1 %2 %3 %4 %5 %6 %7")
                          .arg(team)
                          .arg(runner.IdNr)
                          .arg(runner.LNr)
                          .arg(runner.Name, runner.Vorname)
                          .arg(runner.Jgg)
                          .arg(runner.SIKartenNr);
        // A null `ext` ends the loop at once. Otherwise all MaxLegs entries are written, those
        // behind the last leg too, so values left at their defaults are compared as well.
        for (std::size_t i = 0; ext && i < std::size_t(MaxLegs); ++i)
            row += QStringLiteral(" %1/%2/%3/%4/%5/%6")
                       .arg(ext->PlN[i])
                       .arg(ext->VarN[i])
                       .arg(ext->VarPlN[i])
                       .arg(ext->WZeitN[i])
                       .arg(ext->WPlN[i])
                       .arg(ext->ZeitN[i]);
        return row;
    }
    void AddZwZeitStempel(const TLNrKombi &, int, const TSITeilnSatz *) override {}
    // One entry per output call that adds something, in call order; the check compares two such
    // lists position by position.
    QStringList rows;
};

// A statement on the reference's own connection (plain Qt Sql, forward only).
class PlainQuery
{
public:
    PlainQuery(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {}) : m_q(db)
    {
        // Set before the statement is executed, as Qt requires. The result is then read straight
        // through without Qt keeping the rows already passed.
        m_q.setForwardOnly(true);
        m_q.prepare(sql);
        // Values are bound by position, in the order of the question marks in the statement.
        for (const QVariant &p : params)
            m_q.addBindValue(p);
        m_q.exec();
    }
    bool next() { return m_q.next(); }
    // Lets the caller choose what a database null means: NoTime for a missing time, 0 for a
    // status, -1 for a count. A stored 0 stays distinct from null wherever the substitute is not
    // 0.
    int integer(int c, int none) const
    {
        const QVariant v = m_q.value(c);
        return v.isNull() ? none : v.toInt();
    }
    QString text(int c) const { return m_q.value(c).toString(); }

private:
    QSqlQuery m_q;
};

// The extended list of the categories `katNrs` from the file: what
// ReportKategorienErw hands `out`, with the options of listOptions(36).
void plainExtendedList(const QSqlDatabase &db, const std::vector<int> &katNrs, bool notStartLast, IErgRowOutput &out)
{
    // The columns come in groups: all starts, then all finishes, then all statuses. The team loop
    // reads them behind IdNr and AKKen at the fixed offsets 2, 12 and 22, which fit only groups of
    // ten; Start3, for example, is column 4. A change of MaxLegs has to be carried over to those
    // offsets.
    QString legColumns;
    for (const char *f : {"Start", "Ziel", "NCKen"})
        for (int n = 1; n <= MaxLegs; ++n)
            legColumns += QStringLiteral(", %1%2").arg(QLatin1String(f)).arg(n);
    QString courseColumns;
    for (int n = 1; n <= MaxLegs; ++n)
        courseColumns += QStringLiteral(", BahnNr%1").arg(n);
    // Serves both as the main part of the team statement and as the subselect of the runner
    // statement, so both cover the same teams. It holds one question mark, for the category.
    const QString teamsOf = QStringLiteral("FROM Teiln WHERE KatNr = ? AND ClubNr <> 0 AND KatNr <> 11000");
    for (const int katNr : katNrs) {
        CategoryStart cat;
        std::array<int, MaxLegs> bahnNr{};
        {
            PlainQuery q(db, QStringLiteral("SELECT AnzL, StartZ1, NotStartZ1, RestartStr%1 FROM Kat WHERE KatNr = ?")
                                 .arg(courseColumns), {katNr});
            // A category that is not in the file is passed over without a heading.
            if (!q.next())
                continue;
            cat = CategoryStart{q.integer(0, -1), q.integer(1, NoTime), q.integer(2, NoTime), q.integer(3, -1)};
            // The course numbers follow the four columns read above, so leg 1 is column 4.
            for (std::size_t n = 0; n < std::size_t(MaxLegs); ++n)
                bahnNr[n] = q.integer(4 + int(n), 0);
        }
        // The upper bound keeps the leg number within the per-leg arrays and the column groups,
        // which have MaxLegs entries.
        const int legs = std::clamp(cat.legs, 0, MaxLegs);
        // the runners of legs 1 to 10 of the teams with what their rows
        // print, the first of each leg
        std::map<std::int32_t, std::vector<std::pair<int, QString>>> runnerVar;   // team: (leg, variant)
        std::map<std::int32_t, std::vector<TErgRunner>> teamRunners;
        {
            // Sorting by rowid last fixes the order of several runners entered for the same leg.
            // The variant search below then takes the first of them, while `teamRunners` keeps
            // them all for printing.
            PlainQuery q(db, QStringLiteral("SELECT StIdNr, LNr, IdNr, Var, Name, Vorname, Jgg, SIKartenNr FROM TeilnSt "
                                            "WHERE LNr BETWEEN 1 AND 10 AND StIdNr IN (SELECT IdNr %1) "
                                            "ORDER BY StIdNr, LNr, rowid").arg(teamsOf),
                         {katNr});
            while (q.next()) {
                const std::int32_t team = q.integer(0, 0);
                runnerVar[team].push_back({q.integer(1, 0), q.text(3)});
                teamRunners[team].push_back(
                    TErgRunner{q.integer(2, 0), q.integer(1, 0), q.text(4), q.text(5), q.integer(6, -1), q.integer(7, -1)});
            }
        }
        std::vector<TErgExtRow> rows;
        std::vector<TErgKombiRow> kombi;
        int teams = 0;
        {
            PlainQuery q(db, QStringLiteral("SELECT IdNr, AKKen%1 %2 ORDER BY IdNr").arg(legColumns, teamsOf), {katNr});
            while (q.next()) {
                // Counted before a team can be dropped, so the heading can give both the teams
                // listed and the teams there are.
                ++teams;
                TeamTimes times;
                for (std::size_t n = 0; n < std::size_t(MaxLegs); ++n) {
                    times.start[n] = q.integer(2 + int(n), NoTime);
                    times.finish[n] = q.integer(12 + int(n), NoTime);
                    times.status[n] = q.integer(22 + int(n), 0);
                }
                const TeamResult total = ComputeTeamResult(legs, times, cat);
                // Folds time and status into the one number by which teams are compared. NoTime
                // means that there is nothing to list yet: the team gets no row but remains in the
                // total.
                const std::int32_t key = SortKey(total.time, total.status);
                if (key == NoTime)
                    continue;
                const bool outOfCompetition = q.integer(1, 0) != 0;
                TErgExtRow r;
                r.IdNr = q.integer(0, 0);
                r.AnzL = legs;
                r.Zeit = key;
                r.ncKen = PlacingGroup(outOfCompetition, total, notStartLast);
                // The standing after the last leg is the team's total, so it is taken over here
                // and the loop below leaves that leg out. With 7 legs, index 6 comes from the
                // total and indexes 0 to 5 from results of their own.
                r.WZeitN[std::size_t(legs - 1)] = key;
                r.WGroupN[std::size_t(legs - 1)] = r.ncKen;
                // A team without runners gets an empty list here, so no variant is found for any
                // of its legs.
                const auto &variants = runnerVar[r.IdNr];
                for (int n = 1; n <= legs; ++n) {
                    const auto i = std::size_t(n - 1);
                    if (n < legs) {
                        // Evaluates the team as though the relay ended after leg n, which gives
                        // its standing at that changeover.
                        const TeamResult after = ComputeTeamResult(n, times, cat);
                        r.WZeitN[i] = SortKey(after.time, after.status);
                        r.WGroupN[i] = PlacingGroup(outOfCompetition, after, notStartLast);
                    }
                    int status = times.status[i];
                    r.ZeitN[i] = SortKey(LegResult(n, times, cat, status), status);
                    const auto v = std::find_if(variants.begin(), variants.end(),
                                                [n](const std::pair<int, QString> &x) { return x.first == n; });
                    if (v != variants.end()) {
                        r.VarN[i] = v->second;
                        // Only legs with a runner enter the numbering by course and variant;
                        // without one the leg's variant stays empty.
                        kombi.push_back({r.IdNr, n, bahnNr[i], v->second, r.ZeitN[i]});
                    }
                }
                rows.push_back(std::move(r));
            }
        }
        // Numbering needs the finished rows of the whole category, so it starts only after the
        // team statement has been read to its end. The rows go in by IdNr; the output below
        // follows whatever order these calls leave.
        for (int n = 1; n <= legs; ++n)
            NumberPl(rows, n);
        // Stops before the last leg, whose standing is the final result already.
        for (int n = 1; n < legs; ++n)
            NumberWPl(rows, n);
        NumberVarPl(rows, kombi);
        SetTeamPl(rows);
        // With no team to list, the category gets no heading and no blank rows either.
        if (rows.empty())
            continue;
        out.AddKeepTogether(5);
        out.AddTitleRow(out.KatHeader(QStringLiteral("12:00"), int(rows.size()), teams, legs));
        out.AddBlankRow();
        // Becomes true at the first team of the group GroupEmergencyLast, so the blank row in
        // front of that group is written once.
        bool separated = false;
        int previousPlace = 0;
        std::int32_t bestKey = NoTime;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const TErgExtRow &r = rows[k];
            if (!separated && r.ncKen == GroupEmergencyLast) {
                if (k > 0)
                    out.AddBlankRow();
                // From here on the first condition can no longer hold, and the remaining rows fall
                // to the test for unplaced teams.
                separated = true;
            } else if ((r.Zeit >= MaxTime || r.ncKen >= GroupNoPlace) && previousPlace > 0 && k > 0) {
                out.AddBlankRow();
            }
            // Updated after the test, which therefore sees the place of the row before. With
            // places 1, 2, 0, 0 the blank row comes before the first 0 only.
            previousPlace = r.Pl;
            // The leader's key is the base for the time behind. It is NoTime until a row with
            // place 1 has come, and it starts anew with each category.
            if (r.Pl == 1)
                bestKey = r.Zeit;
            out.ReportMemRow(r.IdNr, r.Pl, legs, DiffWKZeit(r.Zeit, bestKey));
            const QString row = out.ErgZeile(r.IdNr, r.Pl, legs, 1);
            const std::vector<TErgRunner> &runners = teamRunners[r.IdNr];
            // The team line and its runners should stay on one page: 7 runners make a group of 8
            // rows.
            out.AddKeepTogether(int(runners.size()) + 1);
            out.AddLineRow(1, row);
            // The key of a team without a time and with status 1. Such a team gets its own line
            // but neither runner rows nor the blank row after them.
            if (r.Zeit != SortKey(NoTime, 1)) {
                for (const TErgRunner &runner : runners)
                    out.AddLineRow(3, out.AddLaeuferZeile(r.IdNr, runner, &r));
                out.AddBlankRow();
            }
        }
        for (int i = 0; i < 3; ++i)
            out.AddBlankRow();
    }
}

// Uses the same counting output as the list, so both sides carry the same output cost and the
// difference lies in how the rows are made.
[[gnu::noinline]] long plainReferenceOnce(const QSqlDatabase &db)
{
    BenchRows out(*g_event->tables, listOptions(36).card);
    plainExtendedList(db, {1}, listOptions(36).notStartLast, out);
    return out.rows;
}

void BM_PlainReferenceOfTheExtendedList(benchmark::State &state)
{
    {
        // Opened outside the timed loop, under a name of its own so that it does not replace the
        // program's connection. It sees the event because createEvent has committed its rows to
        // the file.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain_reference"));
        db.setDatabaseName(g_event->teiln->GetDatabase()->filePath());
        // Connection options take effect only if they are set before open().
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
        const TErgRowListOptions o = listOptions(36);
        // The check runs once (the benchmark's repetitions measure the
        // reference alone).
        static bool checked = false;
        RecordedRows list, reference;
        if (!std::exchange(checked, true)) {
            coldCursors();
            ReportKategorienErw(*g_event->tables, {1}, o, list);
            plainExtendedList(db, {1}, o.notStartLast, reference);
        }
        // Runs to the length of the longer list. value() returns an empty string past the end, and
        // a blank row is empty too, so the sizes are tested as well; otherwise missing blank rows
        // at the end would go unnoticed.
        for (qsizetype row = 0; row < std::max(list.rows.size(), reference.rows.size()); ++row) {
            const QString a = list.rows.value(row), b = reference.rows.value(row);
            if (a != b || row >= list.rows.size() || row >= reference.rows.size()) {
                const QString what = QStringLiteral("row %1 differs: list \"%2\", reference \"%3\"").arg(row).arg(a, b);
                // After this call the timed loop below does not run, and the benchmark is reported
                // with this message in place of a time.
                state.SkipWithError(what.toUtf8().constData());
                break;
            }
        }
        long rows = 0;
        for (auto _ : state)
            rows = plainReferenceOnce(db);
        state.counters["rows"] = double(rows);
    }
    // Placed behind the inner block, because Qt wants every handle and query of a connection gone
    // before it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("plain_reference"));
}

void BM_SingleRunnersByCombinationWithBestTimes(benchmark::State &state)
{
    long runners = 0;
    for (auto _ : state) {
        // Card evaluation is on by default, so loading and laying out each runner's card is part
        // of this time.
        BenchRows out(*g_event->tables, listOptions(72).card);
        ReportEinzelKombi(*g_event->tables, {1}, listOptions(72), out);
        runners = out.runners;
    }
    state.counters["runners"] = double(runners);
}

// ---- The whole event's split-time list ----------------------------------------------

std::vector<int> allCategories()
{
    std::vector<int> v;
    for (int k = 1; k <= Categories; ++k)
        v.push_back(k);
    return v;
}

// The results window's output of the split-time lists: headings and report
// memory from the window's rows, the split-time blocks from its row builder,
// into its report grid.
class WindowRows final : public IErgRowOutput
{
public:
    // Holds references to the rows, grid, tables and settings, which must all outlive it;
    // buildWholeList keeps them as locals or globals for the whole build.
    WindowRows(TErgRows &rows, TReportGrid &grid, const TErgRowListTables &t, const TErgSplitRowSettings &s)
        : m_rows(rows), m_grid(grid), m_t(t), m_s(s), m_card(-1, s.card.timeFormat, s.card.zeroDate, s.card.zeroTime, false)
    {
    }
    QString KatHeader(const QString &printTime, int listed, int total, int leg) override
    {
        return m_rows.KatHeader(printTime, listed, total, leg);
    }
    QString KatTx() override { return m_rows.KatTx(); }
    QString ErgZeile(std::int32_t teamId, int place, int leg, int line) override
    {
        return m_rows.ErgZeile(teamId, place, leg, line);
    }
    QString StatistikZeile(const QString &label, int count) override { return m_rows.StatistikZeile(label, count); }
    void ReportMemRow(std::int32_t teamId, int place, int leg, WKZeit behind) override
    {
        m_rows.ReportMemRow(teamId, place, leg, behind);
    }
    bool LineHasColumns(int line) const override { return m_rows.LineHasColumns(line); }
    void AddKeepTogether(int rows) override { m_rows.AddKeepTogether(rows); }
    void AddTitleRow(const QString &row) override { m_rows.AddTitleRow(row); }
    void AddLineRow(int line, const QString &row) override { m_rows.AddLineRow(line, row); }
    void AddBlankRow() override { m_rows.AddBlankRow(); }
    void AddRow(const QString &text) override { m_rows.AddRow(text); }
    QString AddClubHeader() override { return m_rows.ClubHeader(); }
    QString AddBahnHeader(const QString &, int, int, const QString &, int) override { return {}; }
    QString AddLaeuferZeile(std::int32_t, const TErgRunner &runner, const TErgExtRow *) override
    {
        // The row builder takes a list of runners. It gets exactly one here, and the first row it
        // returns is used.
        return m_rows.LaeuferZeilen({runner}).constFirst();
    }
    void AddZwZeitStempel(const TLNrKombi &item, int place, const TSITeilnSatz *best) override
    {
        // The card and the cache are members, so the cache carries over from category to category
        // within one build, and a new build starts with an empty one.
        AddZwZeitRows(m_grid, m_t, m_s, m_card, item, place, best, &m_cache);
    }

private:
    TErgRows &m_rows;
    TReportGrid &m_grid;
    const TErgRowListTables &m_t;
    const TErgSplitRowSettings &m_s;
    TDBSITeilnSatz m_card;
    // Lives as long as one WindowRows object, that is, for one build of the list.
    TZwZeitCache m_cache;
};

// The split-time list of every category in the shipped layout, built as the
// results window builds it.
void buildWholeList(TReportGrid &grid)
{
    // The layout comes first because the lines in use, the column positions and the number of
    // split columns below are all taken from it.
    grid.LoadLayout(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/005050041.rpf"));
    // Only lines for which the layout defines columns are switched on.
    for (int n = 1; n <= 5; ++n)
        if (grid.LineHasColumns(n))
            grid.UseLine(n);
    grid.CalcLayout();
    // The grid may be used for several builds, so the rows of the build before are cleared before
    // new ones are added.
    grid.ClearRows();
    Event &e = *g_event;
    // The report memory outlives a build; it is closed and reopened before the rows of the next
    // one go in.
    e.mem.Close();
    e.mem.Open();
    TErgRows rows(grid, TErgRowTables{*g_daten, *e.teiln, *e.teilnSt, *e.kat, *e.club, *e.bahnen, *e.bahnTeil});
    rows.Options.mode = ermZwZeitenKat;
    rows.MemDB = &e.mem;
    const TErgRowListOptions o = listOptions(ermZwZeitenKat);
    TErgSplitRowSettings s;
    s.mode = o.mode;
    s.timeFormat = o.card.timeFormat;
    s.splitColumns = grid.CountLineFields(1, ZwZeitFieldId);
    s.card = o.card;
    WindowRows out(rows, grid, *e.tables, s);
    ReportZwZeitenKat(*e.tables, allCategories(), o, out);
    // Comes last, when every category has added its rows.
    grid.RebuildRows();
}

void BM_WholeEventSplitTimeList(benchmark::State &state)
{
    // One grid serves all iterations. Its rows are cleared at the start of each build, so the
    // counters show a single list. Loading the layout is part of the measured time.
    TReportGrid grid;
    for (auto _ : state)
        buildWholeList(grid);
    state.counters["rows"] = grid.Rows.Count();
    state.counters["runners"] = g_event->mem.RecordCount();
}

// The plain reference: every card row read once, its splits computed and
// written as text, eight controls to a row (controls, running times, splits).
void BM_PlainWalkOfTheCards(benchmark::State &state)
{
    // The fields are looked up once before the timing starts, so the loop reads values without
    // searching for names.
    db::Table &si = *g_event->siTeiln;
    db::Field *code[64];
    db::Field *time[64];
    for (int k = 0; k < 64; ++k) {
        code[k] = &si.FieldByName(QStringLiteral("SIP%1").arg(k + 1));
        time[k] = &si.FieldByName(QStringLiteral("SIZeit%1").arg(k + 1));
    }
    db::Field &idNr = si.FieldByName(QStringLiteral("IdNr"));
    long rowCount = 0;
    for (auto _ : state) {
        QStringList rows;
        for (si.First(); !si.Eof(); si.Next()) {
            // Three rows are built side by side. Each begins with a cell of its own, the card's
            // IdNr for the controls and an empty one for the other two, so that the columns line
            // up.
            QStringList controls{QString::number(idNr.AsInteger())}, running{QString()}, splits{QString()};
            WKZeit first = NoTime, previous = NoTime;
            // A card ends at its first column with a null or negative code, or after 64 punches.
            for (int k = 0; k < 64 && !code[k]->IsNull() && code[k]->AsInteger() >= 0; ++k) {
                const WKZeit t = time[k]->AsInteger();
                // Times count from the first punch, so it shows zero for both running time and
                // split. Punches at 37000, 38000 and 39000 give running times of 0, 1000 and 2000
                // and splits of 0, 1000 and 1000 tenths.
                if (first == NoTime)
                    first = previous = t;
                controls << QString::number(k + 1) + QLatin1Char('(') + QString::number(code[k]->AsInteger()) +
                                QLatin1Char(')');
                running << FormatWKZeit(t - first, MMMSS);
                splits << FormatWKZeit(t - previous, MMMSS);
                previous = t;
                // Nine cells are the leading cell and eight controls; a shorter block is written
                // when the card ends. k == 63 is tested before code[k + 1] is read, as there is no
                // entry 64. A card with 25 controls gives blocks of 8, 8, 8 and 1, which makes 12
                // rows.
                if (controls.size() == 9 || k == 63 || code[k + 1]->IsNull() || code[k + 1]->AsInteger() < 0) {
                    rows << controls.join(QLatin1Char('\t')) << running.join(QLatin1Char('\t'))
                         << splits.join(QLatin1Char('\t'));
                    // Rows that continue a card start with an empty cell, so the IdNr stands only
                    // on its first block.
                    controls = {QString()};
                    running = {QString()};
                    splits = {QString()};
                }
            }
        }
        rowCount = rows.size();
        // Keeps the compiler from dropping the work, since apart from its size the result is not
        // used.
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rowCount);
    state.counters["cards"] = si.RecordCount();
}

std::unique_ptr<TReportGrid> g_printed;   // the whole list, built once for the two prints

// Whichever print benchmark runs first builds the list, before its timed loop. The printer is
// selected on every call, since the plain run takes its resolution and page layout from the
// selected one.
TReportGrid &printedList()
{
    if (!g_printed) {
        g_printed = std::make_unique<TReportGrid>();
        buildWholeList(*g_printed);
        g_printed->PrinterName = g_dir->filePath(QStringLiteral("zwischenzeiten.pdf"));
    }
    SelectPrinter(g_printed->PrinterName, 0);
    return *g_printed;
}

void BM_WholeEventSplitTimeListPrintedToPdf(benchmark::State &state)
{
    TReportGrid &grid = printedList();
    int pages = 0;
    for (auto _ : state) {
        // Each iteration makes a new print job over the same grid, so page layout and drawing are
        // measured but not the building of the rows.
        TRptPrintOut out(QStringLiteral("Zwischenzeiten Ergebnis"), QStringLiteral("Jukola"), &grid);
        out.Print();
        pages = out.PageCount();
    }
    state.counters["pages"] = pages;
    state.counters["rows"] = grid.Rows.Count();
}

// The plain reference: the same rows drawn with QPainter on a QPdfWriter of
// the same page and resolution, each cell in its column's font (bold and
// italic as marked) bottom-aligned in its column's box, the page head's
// texts and rules on every page; a row that does not fit starts a new page.
void BM_PlainPainterPdf(benchmark::State &state)
{
    // Called for the rows and also to have the PDF printer selected before ReportPrinter() is
    // asked for its settings.
    TReportGrid &grid = printedList();
    const QPrinter &printer = ReportPrinter();
    const int res = printer.resolution();
    // An inch has 254 tenths of a millimetre. At 600 dots per inch this is about 2.36, so a column
    // 100 units wide takes 236 pixels.
    const double ppu = res / 254.0;   // pixels per tenth of a millimetre
    int pages = 0;
    for (auto _ : state) {
        QPdfWriter writer(g_dir->filePath(QStringLiteral("plain.pdf")));
        writer.setResolution(res);
        writer.setPageLayout(printer.pageLayout());
        QPainter painter(&writer);
        const double height = writer.height();
        const double left = grid.LR * ppu;
        const double top = grid.OR * ppu;
        const double bottom = height - grid.UR * ppu;
        QFont base = grid.DefaultFont.font;
        // Measured with the writer as the device, so the height is in its pixels and not in those
        // of the screen.
        const double lineHeight = QFontMetricsF(base, &writer).height();
        // The fonts of the columns, made once; a font is set only when it changes.
        auto fontsOf = [&](const TRptLabelListe &line) {
            std::vector<QFont> fonts;
            // One font per column, in column order, so the cell loop can use the column number as
            // index. Columns without a font take the base font.
            for (int c = 0; c < line.Count(); ++c)
                fonts.push_back(line.Label(c).Font ? line.Label(c).Font->font : base);
            return fonts;
        };
        const std::vector<QFont> headerFonts = fontsOf(grid.Header);
        const std::vector<QFont> lineFonts = fontsOf(grid.Line(1));
        QFont current;        // the painter's font
        // False means that `current` does not describe the painter's font, so the next cell has to
        // set its own.
        bool haveFont = false;
        QFont styled;
        // Starts below the lower edge, so the first row with text opens the first page and needs
        // no case of its own.
        double y = bottom + 1;
        pages = 0;
        auto newPage = [&] {
            // A QPdfWriter already has its first page when painting begins; only later pages are
            // asked for.
            if (pages > 0)
                writer.newPage();
            ++pages;
            y = top;
            painter.setFont(base);
            // The page head is drawn in the base font, so the remembered cell font no longer
            // holds.
            haveFont = false;
            painter.drawLine(QPointF(left, y), QPointF(left + 1700 * ppu, y));
            painter.drawText(QRectF(left, y, 1700 * ppu, lineHeight), Qt::AlignLeft, QStringLiteral("Jukola"));
            painter.drawText(QRectF(left, y, 1700 * ppu, lineHeight), Qt::AlignRight, QStringLiteral("Mo 15.06.2026 12:00"));
            y += lineHeight;
            painter.drawText(QRectF(left, y, 1700 * ppu, lineHeight), Qt::AlignLeft,
                             QStringLiteral("Zwischenzeiten Ergebnis"));
            painter.drawText(QRectF(left, y, 1700 * ppu, lineHeight), Qt::AlignRight,
                             QStringLiteral("Seite %1").arg(pages));
            y += lineHeight;
            painter.drawLine(QPointF(left, y), QPointF(left + 1700 * ppu, y));
            y += 2 * lineHeight;
        };
        for (int r = 0; r < grid.Rows.Count(); ++r) {
            const int kind = grid.Rows.Kind(r);
            if (kind == rkBlank) {
                // A blank row takes half a line and is not checked against the page end; the next
                // row with text does that.
                y += lineHeight / 2;
                continue;
            }
            if (kind != rkTitle && kind != rkLine + 1)
                continue;
            const TRptLabelListe &line = kind == rkTitle ? grid.Header : grid.Line(1);
            const std::vector<QFont> &fonts = kind == rkTitle ? headerFonts : lineFonts;
            if (y + lineHeight > bottom)
                newPage();
            const QStringList cells = grid.Rows.Text(r).split(QLatin1Char('\t'));
            // Stops at the shorter of the two, so surplus cells and columns without a cell are
            // passed over.
            for (int c = 0; c < line.Count() && c < cells.size(); ++c) {
                const TRptLabel &l = line.Label(c);
                QString cell = cells.at(c);
                if (!l.Visible || cell.isEmpty())
                    continue;
                const QFont *font = &fonts[std::size_t(c)];
                // Leading characters with a code below 5 are style marks and not text: 1 turns on
                // bold, 2 italic, the others are only removed. Several can follow each other, so 1
                // and then 2 gives bold italic. They work on a copy, so the column's own font
                // stays as it was for the next row.
                if (!cell.isEmpty() && cell.at(0).unicode() < 5) {
                    styled = *font;
                    while (!cell.isEmpty() && cell.at(0).unicode() < 5) {
                        if (cell.at(0).unicode() == 1)
                            styled.setBold(true);
                        else if (cell.at(0).unicode() == 2)
                            styled.setItalic(true);
                        cell.remove(0, 1);
                    }
                    font = &styled;
                }
                // Fonts are compared by value, so neighbouring cells in equal fonts cost no
                // change.
                if (!haveFont || !(*font == current)) {
                    painter.setFont(*font);
                    current = *font;
                    haveFont = true;
                }
                const int align = l.Align == 1 ? Qt::AlignHCenter : l.Align == 2 ? Qt::AlignRight : Qt::AlignLeft;
                painter.drawText(QRectF(left + l.Pos * ppu, y, l.Width * ppu, lineHeight),
                                 align | Qt::AlignBottom | Qt::TextSingleLine, cell);
            }
            y += lineHeight;
        }
        // Finishes the document, so completing the PDF falls within the measured time as it does
        // for the report's print.
        painter.end();
    }
    state.counters["pages"] = pages;
}

} // namespace

BENCHMARK(BM_SplitTimesOfOneCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitTimesOfOneCategoryWithoutCards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtendedListOfTheLargestCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReferenceOfTheExtendedList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleRunnersByCombinationWithBestTimes)->Unit(benchmark::kMillisecond);
// The four whole-event runs have a fixed number of iterations; for the others the library goes on
// until it has enough measuring time.
BENCHMARK(BM_WholeEventSplitTimeList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainWalkOfTheCards)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WholeEventSplitTimeListPrintedToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PlainPainterPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

// Sets things up in an order the benchmarks rely on: platform, application, number of teams,
// folder, program, then the event. Afterwards it takes the event down again while the application
// still exists.
int main(int argc, char **argv)
{
    // Qt reads this when the application object is created, so it must be set before. A value
    // already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An unset or non-numeric variable reads as 0, and negative numbers are refused too, so the
    // standard size stays in force.
    if (const int teams = qEnvironmentVariableIntValue("RDESK_BENCH_TEAMS"); teams > 0)
        Teams = teams;
    // Declared before the program and the event and therefore destroyed after them; the folder
    // with the PDFs is removed then.
    QTemporaryDir dir;
    g_dir = &dir;
    bench::TBenchProgram program;
    g_daten = &program.Daten();
    Event event;
    g_event = &event;
    createEvent(program);

    // Takes the library's own options out of the arguments. The event is already built by now,
    // whatever benchmarks are chosen.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A global would be destroyed only after main, when the QApplication is gone, so the grid with
    // its fonts is released here.
    g_printed.reset();
    // The bundle was made from the tables, so it goes before them, and the tables are closed
    // before the program is destroyed.
    event.tables.reset();
    for (auto *t : {&event.kat, &event.teiln, &event.teilnSt, &event.club, &event.bahnen, &event.bahnTeil,
                    &event.siTeiln, &event.posReserv})
        t->reset();
    return 0;
}
