// The interface files of the results window at Jukola size: 1,960 teams of
// 7 legs in 20 categories, every leg on a course of its own, every card read
// and stored. The IOF XML result list of every team by category and by
// course, the team lines as CSV, and the split-time lines of all 13,720
// runners with their evaluated punches. The counters give the bytes written.

#include "support/BenchEvent.h"

#include "finish/results/ErgIofXml.h"
#include "finish/results/ErgTextExport.h"

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QApplication>
#include <QFileInfo>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

using namespace rdesk;

namespace {

constexpr int Teams = 1960;
constexpr int Legs = 7;
constexpr int Categories = 20;
// Shared by the courses, the cards and the spacing of the punch times, which keeps cards and
// courses in step.
constexpr int CodesPerCourse = 12;
constexpr WKZeit MassStart = 36000;   // 1:00:00

// The tables the exports read, and the times the cards are made from. The one instance lives in
// main and is reached through g_event.
struct Event
{
    std::unique_ptr<db::Table> teiln, teilnSt, club, kat, bahnen, bahnTeil, siTeiln, posReserv;
    // Team and leg count from 1, so the row for team 0 stays unused. Leg n starts at entry n - 1
    // and ends at entry n.
    std::vector<std::array<WKZeit, Legs + 1>> finishes;   // [team][leg], [0] the mass start
    QString folder;
};

Event *g_event = nullptr;
TRlyWKDaten *g_daten = nullptr;

// Works in two steps. FillRelay writes teams and runners through the callbacks, which also note
// the times in finishes. Then courses and cards are added, with the cards taking those times, so
// that card and team row agree.
void createEvent(bench::TBenchProgram &program)
{
    QRandomGenerator rnd(1960);
    Event &e = *g_event;
    // Must have its full size before FillRelay runs, because the team callback writes into it by
    // index.
    e.finishes.assign(Teams + 1, {});
    bench::TRelayRows rows;
    rows.Kat = [](db::Table &kat, int) {
        kat.FieldByName("StartZ1").SetAsInteger(MassStart);
        // Leg n runs course n in each category, so the list by course has seven courses to sort
        // the runners into.
        for (int leg = 1; leg <= Legs; ++leg)
            kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg)).SetAsInteger(leg);
    };
    rows.Team = [&rnd, &e](db::Table &teiln, int team) {
        WKZeit t = MassStart;
        e.finishes[std::size_t(team)][0] = t;
        for (int leg = 1; leg <= Legs; ++leg) {
            t += WKZeit(24000 + rnd.bounded(24000));   // 40 to 80 minutes
            e.finishes[std::size_t(team)][std::size_t(leg)] = t;
            teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(t);
            if (leg < Legs)
                teiln.FieldByName(QStringLiteral("Start%1").arg(leg + 1)).SetAsInteger(t);
        }
        // About one team in 20 gets the status 3 on one leg drawn at random.
        if (rnd.bounded(20) == 0)
            teiln.FieldByName(QStringLiteral("NcKen%1").arg(1 + rnd.bounded(Legs))).SetAsInteger(3);
    };
    // The same variant letter that the course rows below carry.
    rows.Runner = [](db::Table &teilnSt, int, int) { teilnSt.FieldByName("Var").SetAsString(QStringLiteral("A")); };
    bench::FillRelay(program.Daten(), bench::TRelayShape{Teams, Legs, Categories, 400}, rows);

    e.teiln = program.OpenTable(QStringLiteral("Teiln"));
    e.teilnSt = program.OpenTable(QStringLiteral("TeilnSt"));
    e.teilnSt->SetIndexName(QStringLiteral("StLNr"));
    e.club = program.OpenTable(QStringLiteral("Club"));
    e.kat = program.OpenTable(QStringLiteral("Kat"));
    e.bahnen = program.OpenTable(QStringLiteral("Bahnen"));
    e.bahnTeil = program.OpenTable(QStringLiteral("BahnTeil"));
    e.siTeiln = program.OpenTable(QStringLiteral("SITeiln"));
    e.posReserv = program.OpenTable(QStringLiteral("PosReserv"));
    e.folder = program.Folder();

    db::Database &db = *e.teiln->GetDatabase();
    {
        // One transaction around all the rows; otherwise each of the more than 13,000 posts would
        // be committed by itself.
        db::Transaction tx(db);
        for (int leg = 1; leg <= Legs; ++leg) {
            db::Table &b = *e.bahnen;
            b.Append();
            // The defaults come right after Append, so that the values set below replace them and
            // not the other way round.
            program.Daten().SetBahnenDefaults(b);
            b.FieldByName("BahnNr").SetAsInteger(leg);
            // The ampersand has to be escaped in XML, so the export meets a name that needs this
            // work.
            b.FieldByName("Bez").SetAsString(QStringLiteral("Bahn %1 & Co").arg(leg));
            b.FieldByName("AnzVar").SetAsInteger(1);
            b.FieldByName("AnzTb").SetAsInteger(1);
            b.Post();
            db::Table &p = *e.bahnTeil;
            p.Append();
            program.Daten().SetBahnTeilDefaults(p);
            p.FieldByName("IdNr").SetAsInteger(leg);
            p.FieldByName("BahnNr").SetAsInteger(leg);
            p.FieldByName("TbNr").SetAsInteger(1);
            p.FieldByName("Var").SetAsString(QStringLiteral("A"));
            p.FieldByName("BahnKm").SetAsFloat(5.0 + leg);
            p.FieldByName("BahnHm").SetAsInteger(100 + 10 * leg);
            // Leg 1 gets the codes 41 to 52, leg 2 the codes 51 to 62. Neighbouring courses share
            // two controls.
            for (int c = 1; c <= CodesPerCourse; ++c)
                p.FieldByName(QStringLiteral("CodeNr%1").arg(c)).SetAsInteger(30 + 10 * leg + c);
            // -1 in the field after the last control ends the list.
            p.FieldByName(QStringLiteral("CodeNr%1").arg(CodesPerCourse + 1)).SetAsInteger(-1);
            p.Post();
        }
        // Every runner's card: a 24-hour card on the event's day (zero time
        // 0:00), every control of the leg's course punched in order.
        db::Table &s = *e.siTeiln;
        // Counts on across the teams: leg 1 of team 2 is runner 8, and the last one is 1960 * 7 =
        // 13,720.
        int runner = 0;
        for (int team = 1; team <= Teams; ++team) {
            for (int leg = 1; leg <= Legs; ++leg) {
                ++runner;
                // For leg 1 this is entry 0, the mass start.
                const WKZeit start = e.finishes[std::size_t(team)][std::size_t(leg - 1)];
                const WKZeit finish = e.finishes[std::size_t(team)][std::size_t(leg)];
                s.Append();
                s.FieldByName("IdNr").SetAsInteger(runner);
                s.FieldByName("SCVersion").SetAsInteger(6);
                s.FieldByName("SIKartenNr").SetAsInteger(100000 + runner);
                s.FieldByName("SICnt").SetAsInteger(1);
                // These four records hold no punch on the card: no time, and -1 as the day.
                for (const char *rec : {"SIStart", "SILastPosten", "SIClear", "SICheck"}) {
                    s.FieldByName(QLatin1String(rec) + QLatin1Char('P')).SetAsInteger(0);
                    s.FieldByName(QLatin1String(rec) + QStringLiteral("Tag")).SetAsInteger(-1);
                    s.FieldByName(QLatin1String(rec)).SetAsInteger(NoTime);
                }
                s.FieldByName("SIZielP").SetAsInteger(2);
                s.FieldByName("SIZielTag").SetAsInteger(0);
                s.FieldByName("SIZiel").SetAsInteger(finish);
                // The same codes in the same order as the course of this leg, so no control is
                // missing or wrong.
                for (int c = 1; c <= CodesPerCourse; ++c) {
                    s.FieldByName(QStringLiteral("SIP%1").arg(c)).SetAsInteger(30 + 10 * leg + c);
                    s.FieldByName(QStringLiteral("SITag%1").arg(c)).SetAsInteger(0);
                    // The punches split the leg into 13 equal parts. From 36000 to 62000 the first
                    // is at 38000 and the twelfth at 60000, so the last stays before the finish.
                    // Multiplying before dividing keeps the precision, and 47999 * 12 fits an int
                    // easily.
                    s.FieldByName(QStringLiteral("SIZeit%1").arg(c))
                        .SetAsInteger(start + (finish - start) * c / (CodesPerCourse + 1));
                }
                // Ends the punches as in the course row.
                s.FieldByName(QStringLiteral("SIP%1").arg(CodesPerCourse + 1)).SetAsInteger(-1);
                s.Post();
            }
        }
        tx.commit();
    }
    // Comes after the commit, so the tables show the rows written above.
    for (auto *t : {e.bahnen.get(), e.bahnTeil.get(), e.siTeiln.get()})
        t->Refresh();
}

std::unique_ptr<TErgExportContext> context(int mode, TInterfaceFormat kind)
{
    Event &e = *g_event;
    auto ctx = std::unique_ptr<TErgExportContext>(new TErgExportContext{
        *g_daten, *e.teiln, *e.teilnSt, *e.club, *e.kat, *e.bahnen, *e.bahnTeil, *e.siTeiln, *e.posReserv});
    ctx->reportMode = mode;
    ctx->timeFormat = SSMMSS;
    // Taken from the program's global configuration for the given file format, so a context can be
    // made only while the bench program exists.
    ctx->options = InterfaceOptions(*RlyAppCfg, kind);
    // Works on the filled context, so it comes last.
    SetEventZero(*ctx);
    return ctx;
}

// The teams category by category, places counted in team order.
std::vector<TErgMemRow> teamRows()
{
    std::vector<TErgMemRow> rows;
    for (int k = 1; k <= Categories; ++k) {
        int place = 0;
        // Category 1 gets the teams 1, 21, 41 and so on up to 1941, 98 in all. The step assumes
        // that teams are dealt to the categories in turn. The place is a plain count and not
        // computed from the times, so no place run is needed before an export.
        for (int team = k; team <= Teams; team += Categories)
            rows.push_back({team, ++place, Legs, 0});
    }
    return rows;
}

// Turns each team row into seven, one per leg, all with the team's place. The third value is the
// leg here, while teamRows puts the number of legs there.
std::vector<TErgMemRow> runnerRows()
{
    std::vector<TErgMemRow> rows;
    for (const TErgMemRow &t : teamRows()) {
        for (int leg = 1; leg <= Legs; ++leg)
            rows.push_back({t.IdNr, t.Platz, leg, 0});
    }
    return rows;
}

void xmlList(benchmark::State &state, int mode)
{
    // Made before the loop, so the measured time is that of the context and the export.
    const auto rows = teamRows();
    // The mode in the name keeps the files of the two lists apart. Each iteration writes to the
    // same path.
    const QString path = g_event->folder + QStringLiteral("/results%1.xml").arg(mode);
    for (auto _ : state) {
        // A fresh context for each export, so nothing kept in it by one iteration can shorten the
        // next.
        auto ctx = context(mode, ifXML);
        if (!ExportErgResultList(path, *ctx, rows))
            state.SkipWithError("the result list was not written");
    }
    // The size of the file left by the last iteration.
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.counters["teams"] = double(rows.size());
}

void BM_ResultListXmlByCategory(benchmark::State &state)
{
    xmlList(state, 31);
}

void BM_ResultListXmlByCourse(benchmark::State &state)
{
    xmlList(state, 33);
}

// The rows have to suit the mode: one per team for 31, one per leg for 41. The callers pass them
// ready made, so building them is not timed.
void textExport(benchmark::State &state, int mode, const std::vector<TErgMemRow> &rows)
{
    const QString path = g_event->folder + QStringLiteral("/results%1.csv").arg(mode);
    for (auto _ : state) {
        auto ctx = context(mode, ifCSV);
        if (!WriteErgTextExport(path, *ctx, rows))
            state.SkipWithError("the text export was not written");
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.counters["lines"] = double(rows.size());
}

void BM_TextExportTeamsCsv(benchmark::State &state)
{
    textExport(state, 31, teamRows());
}

void BM_TextExportSplitTimesCsv(benchmark::State &state)
{
    // The split-time lines need a row for each runner, hence runnerRows.
    textExport(state, 41, runnerRows());
}

} // namespace

BENCHMARK(BM_ResultListXmlByCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultListXmlByCourse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextExportTeamsCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextExportSplitTimesCsv)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Set before QApplication is created, since the platform is chosen there; a value from outside
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::TBenchProgram program;
    g_daten = &program.Daten();
    // Sets the zero time to 0:00 before the event is built, because the cards store their times
    // counted from midnight.
    program.Cfg().ZT = 0;
    Event event;
    g_event = &event;
    createEvent(program);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Gives up the tables while program, which opened them, is still alive.
    event = Event{};
    return 0;
}
