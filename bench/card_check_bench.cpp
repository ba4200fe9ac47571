// The card check of an event ("Chip-Pruefung") at 1,000, 2,000 and 4,000
// teams of 3 legs, every runner's card read: the cards were read while the
// zero time was typed ten minutes off, and the check runs once the zero time
// is put right (every leg's finish and the next start move), then once it is
// typed wrong again, in turn. The counters give the teams corrected and the
// transactions the check committed (it lets another desk write between
// them).

#include "support/BenchEvent.h"

#include "finish/readout/CardArrival.h"

#include "data/EventUi.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "devices/cards/CardCheck.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace rdesk;

namespace {

constexpr int Legs = 3;
constexpr WKZeit ZeroTime = 9 * 36000;
constexpr int Minute = 600;
constexpr WKZeit Typo = 10 * Minute;

// Every runner's SI-card 6 through the card arrival, read while the zero
// time was typed `Typo` late, in one transaction (the benchmark measures the
// check, not the commits of the read).
void readEveryCard(bench::TBenchProgram &program, int teams)
{
    bench::TQuietMessages quiet;
    const auto open = [&](const char *name) { return program.OpenTable(QLatin1String(name)); };
    auto teiln = open("Teiln"), teilnSt = open("TeilnSt"), kat = open("Kat"), siTeiln = open("SITeiln"),
         posReserv = open("PosReserv"), bahnTeil = open("BahnTeil");
    TArrivalSettings settings;
    settings.ZeroTime = ZeroTime + Typo;
    settings.TimeFormat = 1;
    TCardArrival arrival(TArrivalTables{*teiln, *teilnSt, *kat, *siTeiln, *posReserv, *bahnTeil}, settings);
    db::Transaction tx(*teiln->GetDatabase());
    for (int runner = 1; runner <= teams * Legs; ++runner) {
        const int leg = (runner - 1) % Legs + 1;
        auto c = std::make_shared<TControlCard>();
        c->Valid = true;
        c->CardKind = 6;
        c->CardNumber = 100000 + runner;
        const WKZeit legStart = ZeroTime + Typo + (10 + 40 * (leg - 1)) * Minute;
        for (int i = 0; i < 12; ++i)
            c->Punches[std::size_t(i)] = {quint16(31 + i), 1, legStart + (3 + 3 * i) * Minute};
        c->PunchCount = 12;
        c->FinishRecord = {2, 1, legStart + 40 * Minute};
        TWaitingCard w;
        w.SI = c;
        arrival.Add(w);
        arrival.Run();
    }
    tx.commit();
}

void BM_CardCheckAfterAZeroTimeTypo(benchmark::State &state)
{
    const int teams = int(state.range(0));
    bench::TBenchProgram program;
    if (!program.Ok()) {
        state.SkipWithError("no event");
        return;
    }
    program.Cfg().SIOptionsOK = true;
    program.Cfg().ChipSystem = 1;
    program.Cfg().ZT = ZeroTime + Typo;
    program.Cfg().UseFinish = true;
    program.Cfg().FinishType = 0;
    bench::FillFinishRelay(program, teams, Legs);
    readEveryCard(program, teams);
    bench::TQuietMessages quiet;
    TUrWKCfg cfg;
    cfg.ZTDate = program.Cfg().ZTDate;
    cfg.UseFinish = true;
    cfg.FinishType = 0;
    cfg.ChipSystem = 1;
    int changed = 0;
    bool putRight = true;
    for (auto _ : state) {
        cfg.ZT = putRight ? ZeroTime : ZeroTime + Typo;
        changed = CheckEventCardTimes(*RlyWKDaten, cfg, QuietEventUi());
        putRight = !putRight;
        if (changed != teams)
            state.SkipWithError("not every team corrected");
    }
    state.counters["teams"] = changed;
    state.counters["cards"] = teams * Legs;
}

} // namespace

BENCHMARK(BM_CardCheckAfterAZeroTimeTypo)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
