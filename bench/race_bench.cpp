// The whole relay race at full size (1,960 teams of 7 legs, 1,718 teams of
// 4 legs and three small categories) run through the program as the race
// scenario test runs its small one: the wall time of each step, the peak
// memory of the process and the comparison with the generated results.
// One iteration; the step times are counters in milliseconds.

#include "race/RaceScenario.h"

#include "RaceCards.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>

namespace {

using namespace rdesk::race;

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size()))));
}

// The race; with `desks` the cards are read at the finish desk processes of
// the race day (speed: RDESK_RACE_SPEED, default 30 times real time; the
// automatic printing every minute of race time in the largest phase).
void runRace(benchmark::State &state, bool desks)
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
        if (desks) {
            options.RaceDay = RunRaceDay;
            const double speed = qEnvironmentVariableIsSet("RDESK_RACE_SPEED")
                                     ? qEnvironmentVariable("RDESK_RACE_SPEED").toDouble()
                                     : 30.0;
            options.RaceDaySpeed = speed > 0 ? speed : 30.0;
            options.AutoPrintSecs = 60;
        }
        const TScenarioReport report = RunScenario(options);
        for (const auto &step : report.Steps)
            state.counters[step.first.trimmed().toStdString() + " ms"] = step.second;
        state.counters["teams"] = report.Teams;
        state.counters["cards"] = report.Cards;
        state.counters["compared"] = report.Compared;
        state.counters["differences"] = report.Differences + report.RestartDifferences;
        state.counters["peak_rss_MB"] = double(report.PeakRssKb) / 1024.0;
        if (desks) {
            const TRaceDayReport &f = report.RaceDayFigures;
            // The card path beyond its one synced commit.
            const double commitMedian = percentile(f.CommitMs, 0.5), commitP99 = percentile(f.CommitMs, 0.99);
            state.counters["card_path_median_ms"] = percentile(f.CardPathMs, 0.5);
            state.counters["card_path_p99_ms"] = percentile(f.CardPathMs, 0.99);
            state.counters["commit_median_ms"] = commitMedian;
            state.counters["commit_p99_ms"] = commitP99;
            // each card's path less the synced commit measured right after it
            state.counters["beyond_commit_median_ms"] = percentile(f.BeyondCommitMs, 0.5);
            state.counters["beyond_commit_p99_ms"] = percentile(f.BeyondCommitMs, 0.99);
            state.counters["desk_peak_rss_MB"] = double(f.PeakRssKb) / 1024.0;
            state.counters["auto_prints"] = f.AutoPrints;
            state.counters["desk_restarts"] = f.Restarts;
            state.counters["phases"] = report.RaceDayPhases;
            state.counters["race_day_wall_s"] = f.WallSecs;
            std::cerr << "[race] card path median " << percentile(f.CardPathMs, 0.5) << " ms, p99 "
                      << percentile(f.CardPathMs, 0.99) << " ms; synced commit median " << commitMedian << " ms, p99 "
                      << commitP99 << " ms; beyond the commit median " << percentile(f.BeyondCommitMs, 0.5)
                      << " ms, p99 " << percentile(f.BeyondCommitMs, 0.99) << " ms; desk peak " << f.PeakRssKb / 1024 << " MB; " << f.AutoPrints
                      << " automatic prints; " << f.Restarts << " restart(s)" << std::endl;
        }
        if (!report.Problems.isEmpty()) {
            std::cerr << report.Problems.join(QLatin1Char('\n')).toStdString() << std::endl;
            state.SkipWithError("the race did not pass");
        }
    }
}

// The cards entered through the batch card entry in this process.
void BM_WholeRelayRace(benchmark::State &state) { runRace(state, false); }
// The cards read at the finish desk processes (killed once, restarted).
void BM_WholeRelayRaceAtTheFinishDesks(benchmark::State &state) { runRace(state, true); }

} // namespace

BENCHMARK(BM_WholeRelayRace)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_WholeRelayRaceAtTheFinishDesks)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
