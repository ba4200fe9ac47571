// The whole relay race at full size (1,960 teams of 7 legs, 1,718 teams of
// 4 legs and three small categories) run through the program as the race
// scenario test runs its small one: the wall time of each step, the peak
// memory of the process and the comparison with the generated results.
// One iteration; the step times are counters in milliseconds.

#include "race/RaceScenario.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <iostream>

namespace {

using namespace rdesk::race;

void BM_WholeRelayRace(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir folder;
        TScenarioOptions options;
        options.Size = TRaceSize::Full();
        options.Folder = folder.path();
        options.RefDir = QStringLiteral(RDESK_RACE_REF_DIR);
        options.ResourcesDir = QStringLiteral(RDESK_RACE_RESOURCES_DIR);
        options.StepDone = [](const QString &step, double ms) {
            std::cerr << "[race] " << step.toStdString() << ": " << ms / 1000.0 << " s" << std::endl;
        };
        const TScenarioReport report = RunScenario(options);
        for (const auto &step : report.Steps)
            state.counters[step.first.toStdString() + " ms"] = step.second;
        state.counters["teams"] = report.Teams;
        state.counters["cards"] = report.Cards;
        state.counters["compared"] = report.Compared;
        state.counters["differences"] = report.Differences + report.RestartDifferences;
        state.counters["peak_rss_MB"] = double(report.PeakRssKb) / 1024.0;
        if (!report.Problems.isEmpty()) {
            std::cerr << report.Problems.join(QLatin1Char('\n')).toStdString() << std::endl;
            state.SkipWithError("the race did not pass");
        }
    }
}

} // namespace

BENCHMARK(BM_WholeRelayRace)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
