// The draw of start numbers and the pursuit restart over a Jukola-size
// event: 1,960 teams of 7 legs in 100 categories, with start blocks, vacant
// places and club numbers; the restart of leg 5 from the standing after
// leg 4, with disqualified and unfinished teams; the IOF XML start list of
// every team; the legs of every category judged again after its start time
// changed in "Startlisten-Organisation".

#include "support/BenchEvent.h"

#include "data/RlyTables.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "devices/cards/LegRejudge.h"
#include "startlists/draw/StlDraw.h"
#include "startlists/lists/StlListRows.h"
#include "startlists/restart/RestartCalc.h"

#include "platform/db/Db.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <memory>

using namespace rdesk;

namespace {

constexpr int Teams = 1960;
constexpr int Legs = 7;
constexpr int Categories = 100;
constexpr int Clubs = 300;
constexpr WKZeit MassStart = 36000;

struct Event
{
    std::unique_ptr<db::Table> kat, teiln, teilnSt, club, bahnen, bahnTeil;
};

Event *g_event = nullptr;
TRlyWKDaten *g_daten = nullptr;
TRlyWKCfg *g_cfg = nullptr;

// 100 categories with a mass start and a restart of leg 5; each team with a
// random club and start block, its first four legs finished (5 % still
// running on leg 4, 5 % not classified).
void createEvent(bench::TBenchProgram &program)
{
    QRandomGenerator rnd(1960);
    bench::TRelayRows rows;
    rows.Kat = [](db::Table &kat, int) {
        kat.FieldByName("StartZ1").SetAsInteger(MassStart);
        kat.FieldByName("Vakant").SetAsInteger(0);
        kat.FieldByName("RestartStr").SetAsInteger(5);
        kat.FieldByName("RestartZ").SetAsInteger(MassStart + 5 * 36000);
        kat.FieldByName("RestartL").SetAsInteger(20 * 600);
        kat.FieldByName("RestartZM").SetAsInteger(MassStart + 5 * 36000 + 30 * 600);
    };
    rows.Team = [&rnd](db::Table &teiln, int) {
        teiln.FieldByName("StartNr").SetAsInteger(0);
        teiln.FieldByName("ClubNr").SetAsInteger(1 + int(rnd.bounded(Clubs)));
        teiln.FieldByName("StBlock").SetAsInteger(int(rnd.bounded(4)) - 1);
        const int kind = int(rnd.bounded(100));
        WKZeit t = MassStart;
        for (int leg = 1; leg <= 4; ++leg) {
            t += WKZeit(24000 + rnd.bounded(24000));
            const bool running = kind < 5 && leg == 4;
            teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(running ? NoTime : t);
            teiln.FieldByName(QStringLiteral("Start%1").arg(leg + 1)).SetAsInteger(t);
        }
        if (kind >= 5 && kind < 10)
            teiln.FieldByName(QStringLiteral("NcKen%1").arg(1 + rnd.bounded(4))).SetAsInteger(4);
    };
    bench::FillRelay(program.Daten(), bench::TRelayShape{Teams, Legs, Categories, Clubs}, rows);
    g_event->kat = program.OpenTable(QStringLiteral("Kat"));
    g_event->teiln = program.OpenTable(QStringLiteral("Teiln"));
    g_event->teilnSt = program.OpenTable(QStringLiteral("TeilnSt"));
    g_event->club = program.OpenTable(QStringLiteral("Club"));
    g_event->bahnen = program.OpenTable(QStringLiteral("Bahnen"));
    g_event->bahnTeil = program.OpenTable(QStringLiteral("BahnTeil"));
}

// Every category with two vacant places: the first run creates them (with
// their runners), later runs only draw.
void BM_DrawAllCategories(benchmark::State &state)
{
    {
        db::Table &kat = *g_event->kat;
        for (kat.First(); !kat.Eof(); kat.Next()) {
            kat.Edit();
            kat.FieldByName("Vakant").SetAsInteger(2);
            kat.Post();
        }
    }
    g_cfg->DrawVacant = dvDrawn;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        TStartNrDraw draw(*g_daten, *g_cfg, *g_event->kat, *g_event->teiln, *g_event->teilnSt, *g_event->club, seed++);
        draw.RunAllKat(1);
    }
}

void BM_NumberByClubs(benchmark::State &state)
{
    for (auto _ : state) {
        TStartNrDraw draw(*g_daten, *g_cfg, *g_event->kat, *g_event->teiln, *g_event->teilnSt, *g_event->club, 1);
        draw.RunAllClubs(1, false);
    }
}

void BM_PursuitComputation(benchmark::State &state)
{
    for (auto _ : state) {
        // Every team's restart start is written again.
        state.PauseTiming();
        g_event->teiln->GetDatabase()->run(QStringLiteral("UPDATE \"Teiln\" SET \"Start5\" = 36000001"));
        g_event->teiln->Refresh();
        state.ResumeTiming();
        TRestartCalc calc(*g_daten, *g_event->kat, *g_event->teiln);
        benchmark::DoNotOptimize(calc.Compute());
    }
}

// What a change of a category's start time in "Startlisten-Organisation"
// judges again, for every category: each leg of each team (three of seven
// without finish, none with a stored card).
void BM_CategoryStartsChanged(benchmark::State &state)
{
    const QString database = g_event->teiln->DatabaseName();
    const TEventTiming timing{MassStart, 0, TCardOptions{}};
    for (auto _ : state) {
        int moved = 0;
        db::Transaction tx(*g_event->teiln->GetDatabase());
        for (int katNr = 1; katNr <= Categories; ++katNr)
            moved += RejudgeSi5FinishesOfCategory(database, katNr, timing);
        tx.commit();
        benchmark::DoNotOptimize(moved);
    }
    state.counters["teams"] = Teams;
}

// The start list of every team with its runners in IOF XML (it read the
// order of every runner of the event once per team: 40 s at full size).
void BM_StartListXml(benchmark::State &state)
{
    std::vector<int> listed;
    for (g_event->teiln->First(); !g_event->teiln->Eof(); g_event->teiln->Next())
        listed.push_back(g_event->teiln->FieldByName(QStringLiteral("IdNr")).AsInteger());
    QTemporaryDir dir;
    for (auto _ : state) {
        benchmark::DoNotOptimize(WriteStartListXml(dir.filePath(QStringLiteral("start.xml")), 2, listed, *g_daten, 1,
                                                   *g_event->teiln, *g_event->teilnSt, *g_event->club,
                                                   *g_event->kat, *g_event->bahnen, *g_event->bahnTeil));
    }
    state.counters["teams"] = double(listed.size());
}

} // namespace

BENCHMARK(BM_DrawAllCategories)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberByClubs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PursuitComputation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CategoryStartsChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartListXml)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::TBenchProgram program;
    g_daten = &program.Daten();
    g_cfg = &program.Cfg();
    Event event;
    g_event = &event;
    createEvent(program);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    event = Event{};
    return 0;
}
