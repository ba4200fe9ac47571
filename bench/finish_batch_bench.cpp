// The check punch test of the card evaluation ("Pruefstempel ueberpruefen")
// over every stored card of a Jukola-size event (1,960 teams of 7 legs,
// 13,720 runners, each with a stored 24-hour card of 12 punches and a check
// punch), with the cancellable progress box shown (offscreen). A second run
// is cancelled through the box's button after a tenth of the teams: the
// counter says how long the rest of the walk took to stop.

#include "support/BenchEvent.h"

#include "finish/reports/BatchProgressBox.h"
#include "finish/reports/CardBatchChecks.h"

#include "data/RlyWKDaten.h"
#include "platform/MessageService.h"
#include "platform/db/Db.h"
#include "report/RptGrids.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

#include <benchmark/benchmark.h>

using namespace rdesk;

namespace {

// Teams * Legs gives 13,720 runners; the card loop and the "cards" counter both build on this
// product, so a change here also changes the 274 cards expected in "listed".
constexpr int Teams = 1960;
constexpr int Legs = 7;
// Times are in tenths of a second: an hour is 36000 and Minute is 600, so the zero time is 9:00 on
// the clock.
constexpr WKZeit ZeroTime = 9 * 36000;
constexpr int Minute = 600;

// Benchmark functions receive only their State, so the event reaches them through this pointer. It
// points to a local of main, which sets it before the benchmarks run and outlives them.
bench::TBenchProgram *g_program = nullptr;

void createEvent(bench::TBenchProgram &program)
{
    bench::TRelayRows rows;
    rows.Kat = [](db::Table &kat, int) {
        kat.FieldByName("StartZ1").SetAsInteger(10 * Minute);
        for (int leg = 1; leg <= Legs; ++leg)
            kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg)).SetAsInteger(1);
    };
    // Every leg finished: leg n ends at 10:00 + n hours (the next leg starts there).
    rows.Team = [](db::Table &teiln, int) {
        // The team times count from the zero time, while the card times below include it. Leg 1
        // ends at 6000 + 36000 = 42000, which is 1:10 after zero or 10:10 on the clock, and leg 2
        // starts at that same value.
        for (int leg = 1; leg <= Legs; ++leg) {
            teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(10 * Minute + leg * 36000);
            if (leg > 1)
                teiln.FieldByName(QStringLiteral("Start%1").arg(leg)).SetAsInteger(10 * Minute + (leg - 1) * 36000);
        }
    };
    bench::FillRelay(program.Daten(), bench::TRelayShape{Teams, Legs, 2, 400}, rows);

    // A stored card per runner: 12 punches, the check punch 2 minutes before
    // the leg's start for most, 20 minutes before for every 50th.
    auto siTeiln = program.OpenTable(QStringLiteral("SITeiln"));
    // One transaction spans all 13,720 posts, so the commit has to follow the last of them.
    db::Transaction tx(*siTeiln->GetDatabase());
    for (int id = 1; id <= Teams * Legs; ++id) {
        // Relies on runner ids running through the teams leg by leg: id 7 is leg 7 of the first
        // team, id 8 leg 1 of the second.
        const int leg = (id - 1) % Legs + 1;
        const WKZeit start = ZeroTime + 10 * Minute + (leg - 1) * 36000;
        siTeiln->Append();
        siTeiln->FieldByName("IdNr").SetAsInteger(id);
        siTeiln->FieldByName("SICnt").SetAsInteger(1);
        siTeiln->FieldByName("SIKartenNr").SetAsInteger(100000 + id);
        siTeiln->FieldByName("SCVersion").SetAsInteger(6);
        // Id 50 runs leg 1, which starts at 330000 (9:10); its check punch is at 330000 - 12000 =
        // 318000 (8:50). Id 51 runs leg 2 and gets the usual 2 minutes.
        siTeiln->FieldByName("SICheck").SetAsInteger(start - (id % 50 == 0 ? 20 : 2) * Minute);
        siTeiln->FieldByName("SICheckP").SetAsInteger(3);
        siTeiln->FieldByName("SICheckTag").SetAsInteger(1);
        siTeiln->FieldByName("SIZiel").SetAsInteger(start + 50 * Minute);
        siTeiln->FieldByName("SIZielP").SetAsInteger(2);
        siTeiln->FieldByName("SIZielTag").SetAsInteger(1);
        for (int k = 1; k <= 12; ++k) {
            siTeiln->FieldByName(QStringLiteral("SIP%1").arg(k)).SetAsInteger(30 + k);
            siTeiln->FieldByName(QStringLiteral("SITag%1").arg(k)).SetAsInteger(1);
            siTeiln->FieldByName(QStringLiteral("SIZeit%1").arg(k)).SetAsInteger(start + 3 * k * Minute);
        }
        siTeiln->FieldByName("SIP13").SetAsInteger(0);
        siTeiln->Post();
    }
    tx.commit();
}

// Owns the open tables for a whole benchmark, so opening them stays outside the timed loop.
// batch() passes them by position, so their order there must match TBatchTables.
struct Tables
{
    std::unique_ptr<db::Table> teiln, teilnSt, siTeiln, kat, club, posReserv, bahnTeil;
    explicit Tables(bench::TBenchProgram &p)
    {
        const auto open = [&](const char *name) { return p.OpenTable(QLatin1String(name)); };
        teiln = open("Teiln");
        teilnSt = open("TeilnSt");
        siTeiln = open("SITeiln");
        kat = open("Kat");
        club = open("Club");
        posReserv = open("PosReserv");
        bahnTeil = open("BahnTeil");
    }
    TBatchTables batch() { return {*teiln, *teilnSt, *siTeiln, *kat, *club, *posReserv, *bahnTeil}; }
};

void lineLayout(TReportGrid &grid)
{
    for (int id : {1, 5, 30, 25, 77}) {
        TRptLabel l;
        l.FieldId = id;
        grid.Line(1).Add(QString::number(id), l);
    }
}

void BM_CheckPunchesOfEveryCard(benchmark::State &state)
{
    Tables t(*g_program);
    int listed = 0;
    for (auto _ : state) {
        TReportGrid grid;
        lineLayout(grid);
        TBatchSettings s;
        s.TimeFormat = 1;
        s.ZeroTime = ZeroTime;
        s.Options = TCardOptions{};
        TCardBatchChecks checks(t.batch(), s, grid);
        checks.AskCheckstempel = [](WKZeit &minimum, WKZeit &maximum) {
            // Answers the limits question in code, so no one has to be asked: 30 seconds to 5
            // minutes before the start. A check 2 minutes before (1200) lies within 300 to 3000,
            // one 20 minutes before (12000) does not.
            minimum = 30 * 10;
            maximum = 5 * Minute;
            return true;
        };
        TBatchProgressBox box(nullptr, QStringLiteral("Pruefstempel ueberpruefen"));
        // The callback refers to the box, so the box has to live until Run returns. Its Step
        // result tells the walk whether to go on.
        checks.Progress = [&box](int done, int total) { return box.Step(done, total); };
        const TBatchOutcome out = checks.Run(BatchCheckStempel);
        listed = out.Listed;
        if (out.Cancelled)
            state.SkipWithError("cancelled");
    }
    state.counters["cards"] = Teams * Legs;
    state.counters["listed"] = listed; // every 50th card: 274
}

void BM_CancelAfterATenth(benchmark::State &state)
{
    Tables t(*g_program);
    double stopMs = 0;
    for (auto _ : state) {
        TReportGrid grid;
        lineLayout(grid);
        TBatchSettings s;
        s.ZeroTime = ZeroTime;
        s.Options = TCardOptions{};
        TCardBatchChecks checks(t.batch(), s, grid);
        checks.AskCheckstempel = [](WKZeit &minimum, WKZeit &maximum) {
            minimum = 30 * 10;
            maximum = 5 * Minute;
            return true;
        };
        TBatchProgressBox box(nullptr, QStringLiteral("Pruefstempel ueberpruefen"));
        QElapsedTimer sinceCancel;
        checks.Progress = [&](int done, int total) {
            // With a total of 1,960 this is true at 196. The test of Cancelled() keeps a repeated
            // call with the same count from restarting the timer.
            if (done == total / 10 && !box.Cancelled()) {
                box.Dialog().cancel(); // what the box's button does
                sinceCancel.start();
            }
            // Step still runs after the cancel, as its result carries the cancel back to Run.
            return box.Step(done, total);
        };
        const TBatchOutcome out = checks.Run(BatchCheckStempel);
        // Read directly after Run returns, so it covers only the time from the cancel to the end
        // of the walk; the counter keeps the last iteration's value.
        stopMs = double(sinceCancel.nsecsElapsed()) / 1e6;
        if (!out.Cancelled)
            state.SkipWithError("not cancelled");
    }
    state.counters["stop_ms"] = stopMs;
}

} // namespace

// Registration happens before main starts, but the functions first run in RunSpecifiedBenchmarks,
// when the event is already filled.
BENCHMARK(BM_CheckPunchesOfEveryCard)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelAfterATenth)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the QApplication is constructed, so this has to come
    // first. The progress box is a widget and needs a QApplication, not just a QCoreApplication.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::TBenchProgram program;
    if (!program.Ok())
        return 1;
    g_program = &program;
    // Filled once and outside the timing; both benchmarks walk the same cards.
    createEvent(program);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
