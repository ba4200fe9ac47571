// The card evaluation window "Chips auswerten" at Jukola size (1,960 teams
// of 7 legs, 13,720 runners; 2,100 cards stored by the card arrival): how
// long the window takes to open (tables, grid, first runner shown) and to
// move to the next runner (the runner arrow, and the team grid one row
// down with the same leg shown), and the check punch test
// ("Pruefstempel ueberpruefen") run from the window's menu over every runner
// with its progress box and report preview; and the card check of the
// event after the zero time moved by ten minutes (every stored card's
// finish, and the next leg's start with it, corrected).

#include "support/BenchEvent.h"

#include "finish/evaluation/RlyZielSIKartenAuswerten.h"
#include "finish/readout/CardArrival.h"

#include "data/AppCfgAllg.h"
#include "data/EventUi.h"
#include "data/ShippedLayouts.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "devices/cards/CardCheck.h"
#include "platform/MessageService.h"
#include "report/RptGrids.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace rdesk;

namespace {

constexpr int Teams = 1960;
constexpr int Legs = 7;
constexpr int StoredTeams = 300;
constexpr WKZeit ZeroTime = 9 * 36000;
constexpr int Minute = 600;

using QuietMessages = bench::TQuietMessages;

bench::TBenchProgram *g_program = nullptr;

// The event of the finish desk's benchmark: every leg on one course of 12
// controls, variant A.
void createEvent(bench::TBenchProgram &program)
{
    bench::FillFinishRelay(program, Teams, Legs);
}

// Cards of the first teams through the card arrival (the runners' chips are
// 100000 + runner, as the generator gives them).
void storeCards(bench::TBenchProgram &program)
{
    QuietMessages quiet;
    const auto open = [&](const char *name) { return program.OpenTable(QLatin1String(name)); };
    auto teiln = open("Teiln"), teilnSt = open("TeilnSt"), kat = open("Kat"), siTeiln = open("SITeiln"),
         posReserv = open("PosReserv"), bahnTeil = open("BahnTeil");
    TArrivalSettings settings;
    settings.ZeroTime = ZeroTime;
    settings.TimeFormat = 1;
    TCardArrival arrival(TArrivalTables{*teiln, *teilnSt, *kat, *siTeiln, *posReserv, *bahnTeil}, settings);
    for (int runner = 1; runner <= StoredTeams * Legs; ++runner) {
        const int leg = (runner - 1) % Legs + 1;
        auto c = std::make_shared<TControlCard>();
        c->Valid = true;
        c->CardKind = 6;
        c->CardNumber = 100000 + runner;
        // Every fifth card misses a control.
        int n = 0;
        for (int i = 0; i < 12; ++i)
            if (!(runner % 5 == 0 && i == 6))
                c->Punches[std::size_t(n++)] = {quint16(31 + i), 1, ZeroTime + (11 + 3 * i + 40 * (leg - 1)) * Minute};
        c->PunchCount = std::uint8_t(n);
        c->FinishRecord = {2, 1, ZeroTime + (30 + 40 * leg) * Minute};
        TWaitingCard w;
        w.SI = c;
        arrival.Add(w);
        arrival.Run();
    }
}

std::unique_ptr<TRlyZielSIKartenAuswertenForm> openWindow()
{
    auto w = std::make_unique<TRlyZielSIKartenAuswertenForm>(nullptr, nullptr);
    w->ProcessingDialog = [] {};
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->resize(1040, 700);
    w->EnsureCreated();
    w->show();
    QApplication::processEvents();
    return w;
}

void closeWindow(std::unique_ptr<TRlyZielSIKartenAuswertenForm> &w)
{
    w->close();
    QApplication::processEvents();
    w.reset();
}

void BM_OpenEvaluationWindow(benchmark::State &state)
{
    QuietMessages quiet;
    for (auto _ : state) {
        auto w = openWindow();
        state.PauseTiming();
        if (w->RunnerId() <= 0)
            state.SkipWithError("no runner shown");
        closeWindow(w);
        state.ResumeTiming();
    }
}

// The runner arrow down through the legs of the stored teams (at the last
// leg the grid moves on to the next team).
void BM_NextRunner(benchmark::State &state)
{
    QuietMessages quiet;
    auto w = openWindow();
    for (auto _ : state) {
        if (w->Leg() >= Legs) {
            w->ChildDB.Next();
            if (w->TeamId() > StoredTeams || w->ChildDB.Eof())
                w->ChildDB.First();
            w->btn_TeilnStUpClick();
            while (w->Leg() > 1)
                w->btn_TeilnStUpClick();
        } else {
            w->btn_TeilnStDownClick();
        }
    }
    closeWindow(w);
}

// The team grid one row down: the same leg of the next team is shown.
void BM_NextTeam(benchmark::State &state)
{
    QuietMessages quiet;
    auto w = openWindow();
    for (auto _ : state) {
        w->ChildDB.Next();
        if (w->ChildDB.Eof() || w->TeamId() > StoredTeams)
            w->ChildDB.First();
    }
    if (w->RunnerId() <= 0)
        state.SkipWithError("no runner shown");
    closeWindow(w);
}

// "Pruefstempel ueberpruefen" from the window: every team in start-number
// order, legs 1 to 10, the runners whose check punch lies outside 0:30 to
// 3:00 before their start listed in the report preview.
void BM_CheckStempelFromTheWindow(benchmark::State &state)
{
    QuietMessages quiet;
    auto w = openWindow();
    w->AskCheckTimes = [](WKZeit &minimum, WKZeit &maximum) {
        minimum = 300;
        maximum = 1800;
        return true;
    };
    int steps = 0;
    w->OnProgress = [&steps](int, int) { ++steps; };
    for (auto _ : state) {
        w->RunReport(BatchCheckStempel);
        state.PauseTiming();
        if (!w->IsReportMode() || w->LastOutcome.Cancelled)
            state.SkipWithError("no report");
        state.counters["rows"] = w->ChildDBReport->Rows.Count();
        w->miReportEnde->trigger();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["steps"] = steps;
    closeWindow(w);
}

// The card check after the zero time moved ten minutes earlier and back, in
// turn: each run corrects the finish of every stored card's leg and the
// start of the leg after it (looking first at the finish that leg holds).
void BM_CardCheckAfterTheZeroTimeMoved(benchmark::State &state)
{
    QuietMessages quiet;
    TUrWKCfg cfg;
    cfg.ZT = ZeroTime;
    cfg.ZTDate = g_program->Cfg().ZTDate;
    cfg.UseFinish = true;
    cfg.FinishType = 0;
    int changed = 0;
    bool earlier = true;
    for (auto _ : state) {
        cfg.ZT = earlier ? ZeroTime - 10 * Minute : ZeroTime;
        changed = CheckEventCardTimes(*RlyWKDaten, cfg, QuietEventUi());
        earlier = !earlier;
        if (changed < StoredTeams)
            state.SkipWithError("not every team corrected");
    }
    state.counters["teams"] = changed;
}

} // namespace

BENCHMARK(BM_OpenEvaluationWindow)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextRunner)->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextTeam)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckStempelFromTheWindow)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardCheckAfterTheZeroTimeMoved)->Iterations(4)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::TBenchProgram program;
    if (!program.Ok())
        return 1;
    g_program = &program;
    program.Cfg().SIOptionsOK = true;
    program.Cfg().ChipSystem = 1;
    program.Cfg().ZT = ZeroTime;
    program.Cfg().UseFinish = true;
    program.Cfg().FinishType = 0;
    createEvent(program);
    storeCards(program);
    if (InstallShippedLayouts(program.App(), QStringLiteral(RDESK_RESOURCES_DIR)) <= 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
