// Race day at the size of the largest relay (Jukola: 1,960 teams of 7 legs,
// 13,720 cards): every card read at the finish desk process over a simulated
// SportIdent station, the automatic provisional results printing to PDF every
// race minute, a second desk typing the finishes of lost chips, and the
// finish desk killed (SIGKILL) after half the cards and started again.
//
// Arguments: teams, legs, race speed (times real time). The counters give
// the card path inside the desk (from the reader's "cards ready" to the card
// stored and shown) beside a plain synced commit after each card, the time
// from the card put in to its acknowledgement at the station (it includes
// the station protocol and any print the desk was busy with), the desk's
// peak memory and the wall time. A run that loses or doubles a card fails.

#include "support/BenchEvent.h"

#include "RaceCards.h"

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/ShippedLayouts.h"
#include "data/WKCfg.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace rdesk;

namespace {

constexpr int ZeroSecs = 9 * 3600;   // the event's zero time, 9:00
constexpr int Controls = 12;         // the course of every leg: 31..42

double percentile(QList<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[std::min<qsizetype>(v.size() - 1, qsizetype(p * double(v.size() - 1) + 0.5))];
}

unsigned mix(unsigned a, unsigned b)
{
    unsigned x = a * 2654435761u ^ (b + 0x9E3779B9u + (a << 6) + (a >> 2));
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return x;
}

// The cards of the race: runner ids team-major from 1, chip 100000 + id (as
// the finish desk's event has them). Leg n ends about 45 minutes after leg
// n-1, spread over up to half an hour; one card in 50 misses a control, one
// in 100 holds no finish punch; every 500th runner lost the chip and the
// second desk types the finish.
void raceCards(int teams, int legs, QList<race::TRaceCard> &cards, QList<race::TManualTime> &manual)
{
    for (int team = 1; team <= teams; ++team) {
        int start = ZeroSecs + 600;
        for (int leg = 1; leg <= legs; ++leg) {
            const int id = (team - 1) * legs + leg;
            const unsigned h = mix(unsigned(team), unsigned(leg));
            const int finish = start + 2400 + int(h % 1200);
            if (id % 500 == 0) {
                manual.append({team, leg, finish});
                start = finish;
                continue;
            }
            race::TRaceCard c;
            c.Chip = 100000 + id;
            c.StartNo = team;
            c.Leg = leg;
            c.FinishSecs = h % 100 == 7 ? -1 : finish;
            const int skipped = h % 50 == 3 ? int(h / 50 % Controls) : -1;
            for (int k = 0; k < Controls; ++k)
                if (k != skipped)
                    c.Punches.append({31 + k, start + (finish - start) * (k + 1) / (Controls + 1)});
            cards.append(c);
            start = finish;
        }
    }
}

void BM_RaceDay(benchmark::State &state)
{
    const int teams = int(state.range(0)), legs = int(state.range(1));
    const double speed = double(state.range(2));
    for (auto _ : state) {
        state.PauseTiming();
        bench::TBenchProgram program;
        if (!program.Ok()) {
            state.SkipWithError("no event");
            return;
        }
        QFile::copy(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"), QDir(program.Folder()).filePath(QStringLiteral("rdesk3.MLF")));
        InstallShippedLayouts(program.App(), QStringLiteral(RDESK_RESOURCES_DIR));
        program.App().Save();
        program.Cfg().ZT = ZeroSecs * 10;
        program.Cfg().ChipSystem = 1;
        program.Cfg().SIOptionsOK = true;
        program.Cfg().UseFinish = true;
        program.Cfg().FinishType = 0;
        program.Cfg().Save();
        bench::FillFinishRelay(program, teams, legs);

        race::TRaceDayOptions o;
        o.ProgramFolder = program.Folder();
        o.EventFolder = program.Daten().EventFolder;
        raceCards(teams, legs, o.Cards, o.ManualTimes);
        o.Speed = speed;
        o.AutoPrint = true;
        o.AutoPrintSecs = 60;
        // The prints and the desk's log stay beside the benchmark for a look.
        o.PdfFolder = QDir::current().filePath(QStringLiteral("race_day_bench_%1x%2").arg(teams).arg(legs));
        QDir(o.PdfFolder).removeRecursively();
        o.KillAfterCards = int(o.Cards.size() / 2);
        state.ResumeTiming();

        const race::TRaceDayReport r = race::RunRaceDay(o);

        state.PauseTiming();
        if (!r.Ok) {
            std::fprintf(stderr, "%s\n", qPrintable(r.Error));
            state.SkipWithError("cards lost or stored twice");
            return;
        }
        const double pathMedian = percentile(r.CardPathMs, 0.5), pathP99 = percentile(r.CardPathMs, 0.99);
        const double commitMedian = percentile(r.CommitMs, 0.5), commitP99 = percentile(r.CommitMs, 0.99);
        state.counters["cards"] = r.CardsSent;
        state.counters["stored"] = r.CardsStored;
        state.counters["restarts"] = r.Restarts;
        state.counters["manual_typed"] = r.ManualTyped;
        state.counters["auto_prints"] = r.AutoPrints;
        state.counters["boxes"] = double(r.Boxes.size());
        state.counters["card_median_ms"] = pathMedian;
        state.counters["card_p99_ms"] = pathP99;
        state.counters["commit_median_ms"] = commitMedian;
        state.counters["commit_p99_ms"] = commitP99;
        state.counters["beyond_commit_median_ms"] = pathMedian - commitMedian;
        state.counters["beyond_commit_p99_ms"] = pathP99 - commitP99;
        // Card by card: the path less the commit measured right after it.
        state.counters["per_card_beyond_commit_median_ms"] = percentile(r.BeyondCommitMs, 0.5);
        state.counters["per_card_beyond_commit_p99_ms"] = percentile(r.BeyondCommitMs, 0.99);
        state.counters["read_to_ack_median_ms"] = percentile(r.ReadToAckMs, 0.5);
        state.counters["read_to_ack_p99_ms"] = percentile(r.ReadToAckMs, 0.99);
        state.counters["desk_peak_mb"] = double(r.PeakRssKb) / 1024.0;
        state.counters["race_wall_s"] = r.WallSecs;
        for (const QString &box : r.Boxes.mid(0, 5))
            std::fprintf(stderr, "box: %s\n", qPrintable(box));
        state.ResumeTiming();
    }
}

} // namespace

// A small race first (a quick look), then Jukola size at ten times real
// speed (most of an hour: the race lasts about six hours).
BENCHMARK(BM_RaceDay)
    ->Args({100, 4, 100})
    ->Args({1960, 7, 10})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    paths::setProgramName(QStringLiteral("rdesk3"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
