// The card path of the finish desk at Jukola size (1,960 teams of 7 legs,
// 13,720 runners): from the reader's "cards ready" to the card stored, the
// team's times written, the protocol row built and shown in the live
// protocol and the quick-result section queued. Each card is one synced
// transaction; a plain synced SQLite transaction on the same database is
// measured after every card, in the same run, as the reference. The counters
// give median and 99th percentile of both and the card path beyond the
// commit. The reference runs on a database file of its own in the same
// folder.

#include "support/BenchEvent.h"

#include "finish/readout/CardArrival.h"
#include "finish/readout/CardProtocol.h"
#include "finish/readout/QuickResults.h"

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "platform/MessageService.h"
#include "platform/db/Db.h"
#include "report/RptGrids.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace rdesk;

namespace {

constexpr int Teams = 1960;
constexpr int Legs = 7;
constexpr WKZeit ZeroTime = 9 * 36000;
constexpr int Minute = 600;

// Answers every box with its focused button (the benchmark asks nothing).
using QuietMessages = bench::TQuietMessages;

bench::TBenchProgram *g_program = nullptr;

void createEvent(bench::TBenchProgram &program)
{
    bench::FillFinishRelay(program, Teams, Legs);
}

TWaitingCard cardOf(int chip, int finishMinutes)
{
    auto c = std::make_shared<TControlCard>();
    c->Valid = true;
    c->CardKind = 6;
    c->CardNumber = chip;
    for (int i = 0; i < 12; ++i)
        c->Punches[std::size_t(i)] = {quint16(31 + i), 1, ZeroTime + (11 + 3 * i) * Minute};
    c->PunchCount = 12;
    c->FinishRecord = {2, 1, ZeroTime + finishMinutes * Minute};
    TWaitingCard w;
    w.SI = c;
    return w;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

void BM_CardPathBeyondOneCommit(benchmark::State &state)
{
    QuietMessages quiet;
    bench::TBenchProgram &program = *g_program;
    const auto open = [&](const char *name) { return program.OpenTable(QLatin1String(name)); };
    auto teiln = open("Teiln"), teilnSt = open("TeilnSt"), kat = open("Kat"), siTeiln = open("SITeiln"),
         posReserv = open("PosReserv"), bahnTeil = open("BahnTeil"), club = open("Club");
    TArrivalSettings settings;
    settings.ZeroTime = ZeroTime;
    settings.TimeFormat = 1;
    settings.Options = TCardOptions{};
    settings.ChipLogFile = QDir(program.Folder()).filePath(QStringLiteral("bench.sid"));
    TCardArrival arrival(TArrivalTables{*teiln, *teilnSt, *kat, *siTeiln, *posReserv, *bahnTeil}, settings);
    TReportGrid grid;
    for (int id : {76, 5, 30, 25, 1, 4, 21, 16, 82, 15, 3}) {
        TRptLabel label;
        label.FieldId = id;
        label.Visible = true;
        grid.Line(1).Add(QString::number(id), label);
    }
    grid.RollingLog = true;
    TSchnellwSortList queue;
    TProtocolSettings protocol;
    protocol.ZeroTime = ZeroTime;
    protocol.TimeFormat = 1;
    arrival.Stored = [&](const TStoredCard &stored) {
        const TCardProtocol p = BuildCardProtocol(grid, TProtocolTables{*teiln, *teilnSt, *kat, *club, nullptr},
                                                  stored.Card, protocol, stored.LogWritten);
        grid.AddLogLine(p.Line, true);
        for (const QString &w : p.Warnings)
            grid.AddRow(w, true);
        queue.Add(stored.TeamId, stored.Leg);
    };
    // The reference: a database file of its own beside the event (same disk,
    // same journal and sync settings), so its commits do not count as
    // changes of the event.
    auto db = db::Database::open(QDir(program.Folder()).filePath(QStringLiteral("reference")), true);
    db->run(QStringLiteral("CREATE TABLE IF NOT EXISTS bench_reference (id INTEGER PRIMARY KEY, v INTEGER)"));
    db->run(QStringLiteral("INSERT OR REPLACE INTO bench_reference (id, v) VALUES (1, 0)"));

    std::vector<double> cardMs, commitMs;
    int runner = 0;
    const int total = Teams * Legs;
    for (auto _ : state) {
        runner = runner % total + 1;
        const int leg = (runner - 1) % Legs + 1;
        QElapsedTimer t;
        t.start();
        arrival.Add(cardOf(100000 + runner, 30 + 40 * leg));
        arrival.Run();
        cardMs.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        {
            db::Transaction tx(*db);
            db->run(QStringLiteral("UPDATE bench_reference SET v = v + 1 WHERE id = 1"));
            tx.commit();
        }
        commitMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double cardMedian = percentile(cardMs, 0.5), cardP99 = percentile(cardMs, 0.99);
    const double commitMedian = percentile(commitMs, 0.5), commitP99 = percentile(commitMs, 0.99);
    state.counters["card_median_ms"] = cardMedian;
    state.counters["card_p99_ms"] = cardP99;
    state.counters["commit_median_ms"] = commitMedian;
    state.counters["commit_p99_ms"] = commitP99;
    state.counters["beyond_commit_median_ms"] = cardMedian - commitMedian;
    state.counters["beyond_commit_p99_ms"] = cardP99 - commitP99;
    state.counters["queued"] = queue.Count();
    state.counters["boxes"] = quiet.shown;
}

} // namespace

BENCHMARK(BM_CardPathBeyondOneCommit)->Iterations(2500)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::TBenchProgram program;
    if (!program.Ok())
        return 1;
    g_program = &program;
    createEvent(program);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
