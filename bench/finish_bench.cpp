// The card path of the finish desk at Jukola size (1,960 teams of 7 legs,
// 13,720 runners): from the reader's "cards ready" to the card stored, the
// team's times written, the protocol row built and shown in the live
// protocol and the quick-result section queued. Each card is one synced
// transaction; a plain synced SQLite transaction on the same database is
// measured after every card, in the same run, as the reference. The counters
// give median and 99th percentile of both and the card path beyond the
// commit. The reference runs on a database file of its own in the same
// folder. It runs three times, 2,000 new cards each (the cards stored grow
// from 0 to 6,000): with the event's default settings, with 24-hour cards
// counting their weekday (an event of more than a day), and with the cards'
// start punches giving the legs' starts.
//
// The same card path while the automatic printing of provisional results
// prints every minute to a PDF file (BM_CardPathWhileAutomaticPrinting):
// late in the race (every team at its last runner), cards arrive on a timer
// every 20 ms (one "second" of the event each, so the automatic list is
// built and printed after every 60 cards; each card completes a team, so the
// lists grow from print to print); the counters give the card path itself, the time from
// a card's arrival to its protocol row (waiting included), the reference
// commit and the automatic prints.

#include "support/BenchEvent.h"

#include "finish/readout/CardArrival.h"
#include "finish/readout/CardProtocol.h"
#include "finish/readout/QuickResults.h"
#include "finish/results/ErgAutoList.h"
#include "finish/results/ErgAutoPrint.h"
#include "finish/results/ErgLists.h"
#include "finish/results/ErgRows.h"

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "platform/MessageService.h"
#include "platform/db/Db.h"
#include "platform/db/MemTable.h"
#include "report/PmReport.h"
#include "report/RptGrids.h"
#include "report/RptPrinter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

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
    c->StartRecord = {1, 1, ZeroTime + (finishMinutes - 40) * Minute};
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

// The card path's settings: 0 the event's defaults; 1 the event lasts more
// than a day (24-hour cards count with their weekday); 2 the cards' start
// punches give the legs' starts.
enum CardPathVariant { PlainCards, WeekdayCards, StartPunches };

// The runners read so far, over every variant: each card is a new one.
int g_runnersRead = 0;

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
    settings.Options.SC6UseWeekday = state.range(0) == WeekdayCards;
    settings.Options.UseStart = state.range(0) == StartPunches;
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
    int &runner = g_runnersRead;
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
    state.counters["cards_stored"] = runner;
}

void BM_CardPathWhileAutomaticPrinting(benchmark::State &state)
{
    QuietMessages quiet;
    bench::TBenchProgram &program = *g_program;
    const auto open = [&](const char *name) { return program.OpenTable(QLatin1String(name)); };
    // The finish desk: its own cursors, as the read-out window has them.
    auto teiln = open("Teiln"), teilnSt = open("TeilnSt"), kat = open("Kat"), siTeiln = open("SITeiln"),
         posReserv = open("PosReserv"), bahnTeil = open("BahnTeil"), club = open("Club");
    TArrivalSettings settings;
    settings.ZeroTime = ZeroTime;
    settings.TimeFormat = 1;
    settings.Options = TCardOptions{};
    settings.Options.SC6UseWeekday = state.range(0) == WeekdayCards;
    settings.Options.UseStart = state.range(0) == StartPunches;
    settings.ChipLogFile = QDir(program.Folder()).filePath(QStringLiteral("bench_auto.sid"));
    TCardArrival arrival(TArrivalTables{*teiln, *teilnSt, *kat, *siTeiln, *posReserv, *bahnTeil}, settings);
    TReportGrid protocolGrid;
    for (int id : {76, 5, 30, 25, 1, 4, 21, 16, 82, 15, 3}) {
        TRptLabel label;
        label.FieldId = id;
        label.Visible = true;
        protocolGrid.Line(1).Add(QString::number(id), label);
    }
    protocolGrid.RollingLog = true;
    TSchnellwSortList queue;
    TProtocolSettings protocol;
    protocol.ZeroTime = ZeroTime;
    protocol.TimeFormat = 1;

    // The results window: cursors of its own, the shipped layout of the
    // automatic list, a PDF file as its printer.
    auto rTeiln = open("Teiln"), rTeilnSt = open("TeilnSt"), rKat = open("Kat"), rClub = open("Club"),
         rBahnen = open("Bahnen"), rBahnTeil = open("BahnTeil");
    rTeilnSt->SetIndexName(QStringLiteral("StLNr"));
    rTeiln->SetOnFilterRecord([](db::DataSet &t) {
        return t.FieldByName(QStringLiteral("ClubNr")).AsInteger() != 0 &&
               t.FieldByName(QStringLiteral("KatNr")).AsInteger() != 11000;
    });
    rTeiln->SetFiltered(true);
    db::MemTable mem;
    for (const char *f : {"IdNr", "Platz", "LNr", "Diff"})
        mem.AddField(QLatin1String(f), db::FieldType::Integer);
    TReportGrid listGrid;
    listGrid.LoadLayout(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/005050005.rpf"));
    listGrid.UseLine(1);
    listGrid.PrinterName = QDir(program.Folder()).filePath(QStringLiteral("automatisch.pdf"));

    auto db = db::Database::open(QDir(program.Folder()).filePath(QStringLiteral("reference_auto")), true);
    db->run(QStringLiteral("CREATE TABLE IF NOT EXISTS bench_reference (id INTEGER PRIMARY KEY, v INTEGER)"));
    db->run(QStringLiteral("INSERT OR REPLACE INTO bench_reference (id, v) VALUES (1, 0)"));

    constexpr int Cards = 600, CardsPerMinute = 60, IntervalMs = 20, FirstTeam = 1000;
    // The event late in the race: every team has changed over to its last
    // runner; each card of the run completes a team, so the printed lists
    // grow from print to print.
    {
        auto all = open("Teiln");
        db::Transaction tx(*all->GetDatabase());
        for (all->First(); !all->Eof(); all->Next()) {
            all->Edit();
            for (int leg = 1; leg < Legs; ++leg) {
                all->FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger((30 + 40 * leg) * Minute);
                all->FieldByName(QStringLiteral("Start%1").arg(leg + 1)).SetAsInteger((30 + 40 * leg) * Minute);
            }
            all->Post();
        }
        tx.commit();
    }
    std::vector<double> pathMs, waitMs, commitMs, printMs, buildMs;
    std::vector<int> served;
    int pages = 0, printsDue = 0, printsDone = 0, delivered = 0;
    QElapsedTimer clock;
    QEventLoop loop;
    qint64 currentDue = 0;
    arrival.Stored = [&](const TStoredCard &stored) {
        const TCardProtocol p = BuildCardProtocol(protocolGrid, TProtocolTables{*teiln, *teilnSt, *kat, *club, nullptr},
                                                  stored.Card, protocol, stored.LogWritten);
        protocolGrid.AddLogLine(p.Line, true);
        for (const QString &w : p.Warnings)
            protocolGrid.AddRow(w, true);
        queue.Add(stored.TeamId, stored.Leg);
        waitMs.push_back(double(clock.nsecsElapsed() - currentDue) / 1e6);
    };
    // The automatic print of the results window: the changed categories,
    // built through the real row builders (serving the desk meanwhile) and
    // printed to the PDF file.
    const auto automaticPrint = [&] {
        const TErgAutoOutputScope scope;
        QElapsedTimer t;
        t.start();
        listGrid.CalcLayout();
        listGrid.ClearRows();
        mem.Close();
        mem.Open();
        TErgRows rows(listGrid, TErgRowTables{program.Daten(), *rTeiln, *rTeilnSt, *rKat, *rClub, *rBahnen,
                                              *rBahnTeil});
        rows.Options.mode = ermAutomatisch;
        rows.MemDB = &mem;
        TErgAutoOptions o;
        o.printTime = ErgPrintTime();
        TErgServingOutput out(rows, ErgAutoServePending);
        BuildAutomaticList(program.Daten(), *rKat, *rTeiln, {1, 2}, o, out);
        listGrid.RebuildRows();
        buildMs.push_back(double(t.nsecsElapsed()) / 1e6);
        SelectPrinter(listGrid.PrinterName, 0);
        TRptPrintOut print(QStringLiteral("Vorlaeufiges Ergebnis"), QStringLiteral("Jukola"), &listGrid);
        print.Print();
        pages += print.PageCount();
        served.push_back(out.Served());
        printMs.push_back(double(t.nsecsElapsed()) / 1e6);
        ++printsDone;
    };
    // The reader: every card that is due is taken (a card due while the
    // desk was busy waits until the desk takes it).
    QTimer reader;
    reader.setTimerType(Qt::PreciseTimer);
    reader.setInterval(1);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        while (delivered < Cards && clock.nsecsElapsed() >= qint64(delivered) * IntervalMs * 1000000) {
            const int runner = (FirstTeam + delivered + 1) * Legs;   // the last runner of the team
            const int leg = Legs;
            currentDue = qint64(delivered) * IntervalMs * 1000000;
            ++delivered;
            QElapsedTimer t;
            t.start();
            arrival.Add(cardOf(100000 + runner, 30 + 40 * leg));
            arrival.Run();
            pathMs.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            {
                db::Transaction tx(*db);
                db->run(QStringLiteral("UPDATE bench_reference SET v = v + 1 WHERE id = 1"));
                tx.commit();
            }
            commitMs.push_back(double(t.nsecsElapsed()) / 1e6);
            if (delivered % CardsPerMinute == 0)
                ++printsDue;
        }
        if (delivered >= Cards && printsDone >= printsDue)
            loop.quit();
    });
    // The 3-second tick of the results window: a print that is due waits
    // while another automatic output runs.
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (printsDone < printsDue && !ErgAutoMustWait())
            automaticPrint();
    });
    for (auto _ : state) {
        clock.start();
        reader.start();
        tick.start();
        loop.exec();
        reader.stop();
        tick.stop();
    }
    const double commitMedian = percentile(commitMs, 0.5), commitP99 = percentile(commitMs, 0.99);
    state.counters["card_median_ms"] = percentile(pathMs, 0.5);
    state.counters["card_p99_ms"] = percentile(pathMs, 0.99);
    state.counters["commit_median_ms"] = commitMedian;
    state.counters["commit_p99_ms"] = commitP99;
    state.counters["beyond_commit_median_ms"] = percentile(pathMs, 0.5) - commitMedian;
    state.counters["beyond_commit_p99_ms"] = percentile(pathMs, 0.99) - commitP99;
    state.counters["arrival_to_row_median_ms"] = percentile(waitMs, 0.5);
    state.counters["arrival_to_row_p99_ms"] = percentile(waitMs, 0.99);
    state.counters["arrival_to_row_max_ms"] = percentile(waitMs, 1.0);
    state.counters["cards_waiting_over_50ms"] =
        double(std::count_if(waitMs.begin(), waitMs.end(), [](double ms) { return ms > 50; }));
    state.counters["prints"] = printsDone;
    state.counters["print_median_ms"] = percentile(printMs, 0.5);
    state.counters["build_median_ms"] = percentile(buildMs, 0.5);
    state.counters["print_max_ms"] = percentile(printMs, 1.0);
    state.counters["card_max_ms"] = percentile(pathMs, 1.0);
    state.counters["commit_max_ms"] = percentile(commitMs, 1.0);
    state.counters["pages_per_print"] = printsDone > 0 ? double(pages) / printsDone : 0;
    state.counters["serves_per_print"] = served.empty() ? 0 : double(served.front());
    state.counters["boxes"] = quiet.shown;
}

} // namespace

BENCHMARK(BM_CardPathBeyondOneCommit)
    ->Arg(PlainCards)
    ->Arg(WeekdayCards)
    ->Arg(StartPunches)
    ->Iterations(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardPathWhileAutomaticPrinting)->Iterations(1)->Unit(benchmark::kMillisecond);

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
