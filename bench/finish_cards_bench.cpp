// Cards entered in batches at Jukola size (1,960 teams of 7 legs, 13,720
// runners): a chip log of one card per runner entered into the event, one
// transaction per card, with the progress callback the progress box uses
// (goal: under 30 s); the scan for runners who did not start over a
// station memory of 3,000 check punches (goal: under 2 s); and the
// quick-result queue of a desk that has not printed for 8,500 cards: the
// time to queue one card with the queue's index of its pairs, beside the
// scan from the first entry that the queue did before, in the same run.

#include "support/BenchEvent.h"

#include "finish/cards/BatchCardEntry.h"
#include "finish/cards/NotStartedScan.h"
#include "finish/readout/QuickResults.h"

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "platform/MessageService.h"
#include "platform/db/Db.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace rdesk;

namespace {

constexpr int Teams = 1960;
constexpr int Legs = 7;
constexpr WKZeit ZeroTime = 9 * 36000;
constexpr int Minute = 600;

using QuietMessages = bench::TQuietMessages;

bench::TBenchProgram *g_program = nullptr;
QString g_log;

void createEvent(bench::TBenchProgram &program)
{
    bench::FillFinishRelay(program, Teams, Legs);
}

// One card per runner (chip 100000 + id), as the card arrival logs it.
void writeLog(const QString &file)
{
    QFile::remove(file);
    TCardFile log;
    QString name = file;
    OpenCardFile(name, log);
    for (int runner = 1; runner <= Teams * Legs; ++runner) {
        const int team = (runner - 1) / Legs + 1;
        const int leg = (runner - 1) % Legs + 1;
        TControlCard c;
        c.Valid = true;
        c.CardKind = 6;
        c.CardNumber = 100000 + runner;
        for (int i = 0; i < 12; ++i)
            c.Punches[std::size_t(i)] = {quint16(31 + i), 1, ZeroTime + (11 + 3 * i) * Minute};
        c.PunchCount = 12;
        c.FinishRecord = {2, 1, ZeroTime + (30 + 40 * leg) * Minute};
        TTxtSITeilnSatz rec(-1, 1, 0, ZeroTime, false);
        rec.FillFromControlCard(c);
        rec.CardStartNo = team;
        rec.LogByte = std::uint8_t(leg);
        rec.EventMark = ChipLogEventMark(UrWKCfg->EventId);
        rec.RecNo = -1;
        rec.WriteRecord(log);
    }
    log.File.close();
}

TArrivalSettings settings()
{
    TArrivalSettings s;
    s.ZeroTime = ZeroTime;
    s.TimeFormat = 1;
    s.Options = TCardOptions{};
    s.EventId = UrWKCfg->EventId;
    return s;
}

void BM_ChipLogEntryJukola(benchmark::State &state)
{
    QuietMessages quiet;
    bench::TBenchProgram &program = *g_program;
    const auto open = [&](const char *name) { return program.OpenTable(QLatin1String(name)); };
    auto teiln = open("Teiln"), teilnSt = open("TeilnSt"), kat = open("Kat"), siTeiln = open("SITeiln"),
         posReserv = open("PosReserv"), bahnTeil = open("BahnTeil");
    program.Daten().CreateReserveKat(*kat);
    TBatchResult result;
    int progressCalls = 0;
    for (auto _ : state) {
        TBatchCardEntry entry(TArrivalTables{*teiln, *teilnSt, *kat, *siTeiln, *posReserv, *bahnTeil}, settings());
        int rows = 0;
        entry.Row = [&rows](const TBatchRow &) { ++rows; };
        entry.Progress = [&progressCalls](int, int) {
            ++progressCalls;
            return true;
        };
        result = entry.EnterLogFile(g_log);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["cards"] = result.Entered;
    state.counters["failed"] = result.Failed;
    state.counters["progress_calls"] = progressCalls;
    state.counters["boxes"] = quiet.shown;
}

void BM_NotStartedScan3000Punches(benchmark::State &state)
{
    bench::TBenchProgram &program = *g_program;
    const auto open = [&](const char *name) { return program.OpenTable(QLatin1String(name)); };
    auto teiln = open("Teiln"), teilnSt = open("TeilnSt"), kat = open("Kat"), siTeiln = open("SITeiln"),
         punches = open("SIPunch");
    if (punches->RecordCount() == 0) {
        db::Transaction tx(*punches->GetDatabase());
        for (int i = 1; i <= 3000; ++i) {
            punches->Append();
            punches->FieldByName("IdNr").SetAsInteger(i);
            punches->FieldByName("BoardNumber").SetAsInteger(500 + i % 4);
            punches->FieldByName("SIP").SetAsInteger(100);
            punches->FieldByName("WKZeit").SetAsInteger(ZeroTime + i);
            punches->FieldByName("ModeId").SetAsInteger(CheckStationMode);
            punches->FieldByName("SIKartenNr").SetAsInteger(100000 + (i * 7) % (Teams * Legs) + 1);
            punches->Post();
        }
        tx.commit();
        punches->Refresh();
    }
    TNotStartedScan scan;
    for (auto _ : state) {
        scan = ScanNotStarted(TNotStartedTables{*teiln, *teilnSt, *kat, *siTeiln, *punches}, true, false);
        benchmark::DoNotOptimize(scan.Listed.size());
    }
    state.counters["punches"] = scan.Punches;
    state.counters["listed"] = double(scan.Listed.size());
}

// The quick-result queue as it was: whether a pair is queued is found by a
// scan from the first entry (the reference of BM_QuickResultQueue8500Cards).
class ScanningQueue : public TPmSortedList<TSchnellwSort>
{
public:
    using TPmSortedList<TSchnellwSort>::Add;
    TSchnellwSort *Find(const TSchnellwSort &key) const override
    {
        for (int i = 0; i < Count(); ++i) {
            TSchnellwSort *e = Items(i);
            if (e->TeamId == key.TeamId && e->Leg == key.Leg)
                return e;
        }
        return nullptr;
    }
    int Add(std::int32_t teamId, std::int32_t leg)
    {
        const TSchnellwSort entry{teamId, leg};
        if (Find(entry))
            return 0;
        const int at = Count();
        InsertAt(at, std::make_unique<TSchnellwSort>(entry));
        return at;
    }
};

// 8,500 cards of the Jukola event in read-out order (leg by leg, the teams
// of a leg spread), every 25th a runner read again, queued one by one into a
// queue that is not printed meanwhile. Argument 0: the queue of the program;
// 1: the scanning reference.
void BM_QuickResultQueue8500Cards(benchmark::State &state)
{
    constexpr int Cards = 8500;
    std::vector<TSchnellwSort> reads;
    reads.reserve(Cards);
    for (int i = 0; reads.size() < std::size_t(Cards); ++i) {
        const int leg = i / Teams + 1;
        const int team = (i % Teams) * 13 % Teams + 1; // 13 and 1,960 have no common divisor
        reads.push_back({team, leg});
        if (i % 25 == 24 && reads.size() < std::size_t(Cards))
            reads.push_back(reads[reads.size() / 2]);
    }
    const bool scanning = state.range(0) == 1;
    int queued = 0;
    for (auto _ : state) {
        if (scanning) {
            ScanningQueue queue;
            for (const TSchnellwSort &r : reads)
                queue.Add(r.TeamId, r.Leg);
            queued = queue.Count();
        } else {
            TSchnellwSortList queue;
            for (const TSchnellwSort &r : reads)
                queue.Add(r.TeamId, r.Leg);
            queued = queue.Count();
        }
        benchmark::DoNotOptimize(queued);
    }
    state.SetLabel(scanning ? "scan (before)" : "index");
    state.counters["cards"] = Cards;
    state.counters["queued"] = queued;
    state.counters["per_card"] =
        benchmark::Counter(double(Cards) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_QuickResultQueue8500Cards)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The scan first: the entry stores a card for every runner.
BENCHMARK(BM_NotStartedScan3000Punches)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChipLogEntryJukola)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::TBenchProgram program;
    if (!program.Ok())
        return 1;
    g_program = &program;
    createEvent(program);
    g_log = QDir(program.Folder()).filePath(QStringLiteral("jukola.sid"));
    writeLog(g_log);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
