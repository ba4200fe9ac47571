// Creating an event and filling it to the size of the largest relay
// (Jukola: 1,960 teams of 7 legs, 13,720 runners) through the event database
// object's new-record routines and posts, all in one transaction. Reports rows
// per second of the fill; the creation and the opening are timed on their own.

#include "support/BenchEvent.h"

#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace rdesk;

namespace {

using bench::FillRelay;
using bench::TBenchProgram;
using bench::TRelayShape;

// Creates and opens event `n` (event 1 is the fixture's own); false on failure.
bool createAndOpen(TBenchProgram &program, int n)
{
    program.Cfg().WKNr = std::uint16_t(n);
    return program.Daten().CreateEventFolder(program.Cfg()) == 0 && program.Daten().OpenEvent(std::uint16_t(n)) == 0;
}

void BM_CreateAndOpenEvent(benchmark::State &state)
{
    TBenchProgram program;
    int n = 1;
    for (auto _ : state) {
        if (!createAndOpen(program, ++n))
            state.SkipWithError("event could not be created");
    }
}
BENCHMARK(BM_CreateAndOpenEvent)->Unit(benchmark::kMillisecond);

void BM_FillJukolaEvent(benchmark::State &state)
{
    TBenchProgram program;
    int n = 1;
    std::int64_t rows = 0;
    std::int64_t perEvent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool ok = createAndOpen(program, ++n);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("event could not be created");
            break;
        }
        perEvent = FillRelay(program.Daten(), TRelayShape{});
        rows += perEvent;
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.counters["rows"] = double(perEvent);
}
BENCHMARK(BM_FillJukolaEvent)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
