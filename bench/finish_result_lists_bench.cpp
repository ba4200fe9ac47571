// The result lists of the results window at Jukola size: 1,960 teams of 7
// legs in 20 categories, every card read (the same event shape as
// finish_results_bench). The official list by category with runner rows
// built into the shipped layout (goal under 1 s), printed to a PDF file
// (under 3 s) and written as HTML (under 1 s); the automatic provisional list
// through the real row builders with nothing changed since its last print
// (under 100 ms); the club and press lists for comparison.

#include "support/BenchEvent.h"

#include "data/RlyWKDaten.h"
#include "finish/results/ErgAutoList.h"
#include "finish/results/ErgLists.h"
#include "finish/results/ErgRows.h"
#include "finish/results/ErgTables.h"
#include "platform/db/MemTable.h"
#include "platform/db/Table.h"
#include "report/HTMLWrtr.h"
#include "report/PmReport.h"
#include "report/RptFileOut.h"
#include "report/RptGrids.h"
#include "report/RptPrinter.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace rdesk;

namespace {

constexpr int Teams = 1960;
constexpr int Legs = 7;
constexpr int Categories = 20;
constexpr WKZeit MassStart = 36000;

struct Event
{
    std::unique_ptr<db::Table> kat, teiln, teilnSt, club, bahnen, bahnTeil;
    db::MemTable mem;
};

Event *g_event = nullptr;
TRlyWKDaten *g_daten = nullptr;
QTemporaryDir *g_dir = nullptr;

void createEvent(bench::TBenchProgram &program)
{
    QRandomGenerator rnd(1960);
    bench::TRelayRows rows;
    rows.Kat = [](db::Table &kat, int) { kat.FieldByName("StartZ1").SetAsInteger(MassStart); };
    rows.Team = [&rnd](db::Table &teiln, int) {
        teiln.FieldByName("AKKen").SetAsBoolean(rnd.bounded(40) == 0);
        const int kind = int(rnd.bounded(100));
        WKZeit t = MassStart;
        for (int leg = 1; leg <= Legs; ++leg) {
            t += WKZeit(24000 + rnd.bounded(24000));
            teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(kind < 6 && leg == Legs ? NoTime : t);
            if (leg < Legs)
                teiln.FieldByName(QStringLiteral("Start%1").arg(leg + 1)).SetAsInteger(t);
        }
        if (kind >= 6 && kind < 11)
            teiln.FieldByName(QStringLiteral("NcKen%1").arg(1 + rnd.bounded(Legs))).SetAsInteger(3);
    };
    rows.Runner = [](db::Table &st, int id, int leg) {
        st.FieldByName("Name").SetAsString(QStringLiteral("Laeufer%1").arg(id));
        st.FieldByName("Vorname").SetAsString(QStringLiteral("Leg%1").arg(leg));
        st.FieldByName("SIKartenNr").SetAsInteger(100000 + id);
    };
    bench::FillRelay(program.Daten(), bench::TRelayShape{Teams, Legs, Categories, 400}, rows);
    g_event->kat = program.OpenTable(QStringLiteral("Kat"));
    g_event->teiln = program.OpenTable(QStringLiteral("Teiln"));
    g_event->teilnSt = program.OpenTable(QStringLiteral("TeilnSt"));
    g_event->club = program.OpenTable(QStringLiteral("Club"));
    g_event->bahnen = program.OpenTable(QStringLiteral("Bahnen"));
    g_event->bahnTeil = program.OpenTable(QStringLiteral("BahnTeil"));
    g_event->teiln->SetOnFilterRecord([](db::DataSet &t) {
        return t.FieldByName(QStringLiteral("ClubNr")).AsInteger() != 0;
    });
    g_event->teiln->SetFiltered(true);
    for (const char *f : {"IdNr", "Platz", "LNr", "Diff"})
        g_event->mem.AddField(QLatin1String(f), db::FieldType::Integer);
}

std::vector<int> numbers(int n)
{
    std::vector<int> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(i);
    return v;
}

TErgListTables tables()
{
    return TErgListTables{*g_daten, *g_event->teiln, *g_event->teilnSt, *g_event->kat, *g_event->club};
}

// The grid with the shipped layout of `mode`, rows cleared.
void prepare(TReportGrid &grid, int mode)
{
    grid.LoadLayout(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/005050%1.rpf").arg(mode, 3, 10, QLatin1Char('0')));
    for (int n = 1; n <= 5; ++n)
        if (grid.LineHasColumns(n))
            grid.UseLine(n);
    grid.CalcLayout();
    grid.ClearRows();
}

// Builds the list of `mode` as the results window does, rows made visible.
void buildList(TReportGrid &grid, int mode, const std::function<void(TErgRows &, TErgListOptions &)> &run)
{
    prepare(grid, mode);
    g_event->mem.Close();
    g_event->mem.Open();
    TErgRows rows(grid, TErgRowTables{*g_daten, *g_event->teiln, *g_event->teilnSt, *g_event->kat, *g_event->club,
                                      *g_event->bahnen, *g_event->bahnTeil});
    rows.Options.mode = mode;
    rows.MemDB = &g_event->mem;
    TErgListOptions o;
    o.mode = mode;
    o.printTime = QStringLiteral("12:00");
    o.withRunners = true;
    o.clubExtFirst = 3;
    run(rows, o);
    grid.RebuildRows();
}

void officialList(TReportGrid &grid)
{
    buildList(grid, ermKategorienOffiziell, [](TErgRows &out, TErgListOptions &o) {
        ReportKategorien(tables(), o, numbers(Categories), out);
    });
}

void BM_OfficialCategoryListBuilt(benchmark::State &state)
{
    TReportGrid grid;
    for (auto _ : state)
        officialList(grid);
    state.counters["rows"] = grid.Rows.Count();
    state.counters["teams"] = g_event->mem.RecordCount();
}

void BM_OfficialCategoryListPrintedToPdf(benchmark::State &state)
{
    TReportGrid grid;
    officialList(grid);
    grid.PrinterName = g_dir->filePath(QStringLiteral("ergebnis.pdf"));
    SelectPrinter(grid.PrinterName, 0);
    int pages = 0;
    for (auto _ : state) {
        TRptPrintOut out(QStringLiteral("Ergebnis"), QStringLiteral("Jukola"), &grid);
        out.Print();
        pages = out.PageCount();
    }
    state.counters["pages"] = pages;
}

void BM_OfficialCategoryListWrittenAsHtml(benchmark::State &state)
{
    TReportGrid grid;
    officialList(grid);
    grid.HTM = g_dir->filePath(QStringLiteral("ergebnis.htm"));
    THTMLWriter writer;
    for (auto _ : state) {
        TRptHTMLFileout out(QStringLiteral("Ergebnis"), &writer, QStringLiteral("Jukola"), &grid);
        out.WriteFile();
    }
    state.counters["rows"] = grid.Rows.Count();
}

void BM_AutomaticListNothingChanged(benchmark::State &state)
{
    TErgAutoOptions o;
    o.printTime = QStringLiteral("12:00");
    TReportGrid grid;
    buildList(grid, ermAutomatisch, [&](TErgRows &out, TErgListOptions &) {
        BuildAutomaticList(*g_daten, *g_event->kat, *g_event->teiln, numbers(Categories), o, out);
    });
    for (auto _ : state) {
        prepare(grid, ermAutomatisch);
        TErgRows rows(grid, TErgRowTables{*g_daten, *g_event->teiln, *g_event->teilnSt, *g_event->kat,
                                          *g_event->club, *g_event->bahnen, *g_event->bahnTeil});
        rows.Options.mode = ermAutomatisch;
        if (!BuildAutomaticList(*g_daten, *g_event->kat, *g_event->teiln, numbers(Categories), o, rows).printed.empty())
            state.SkipWithError("a category was printed again");
    }
}

void BM_ClubListBuilt(benchmark::State &state)
{
    TReportGrid grid;
    for (auto _ : state)
        buildList(grid, ermVereine, [](TErgRows &out, TErgListOptions &o) {
            ReportVereine(tables(), o, numbers(400), out);
        });
    state.counters["rows"] = grid.Rows.Count();
}

void BM_PressListBuilt(benchmark::State &state)
{
    TReportGrid grid;
    for (auto _ : state)
        buildList(grid, ermPresse, [](TErgRows &out, TErgListOptions &o) {
            ReportPresse(tables(), o, numbers(20), out);
        });
    state.counters["rows"] = grid.Rows.Count();
}

} // namespace

BENCHMARK(BM_OfficialCategoryListBuilt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OfficialCategoryListPrintedToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OfficialCategoryListWrittenAsHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutomaticListNothingChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClubListBuilt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PressListBuilt)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    bench::TBenchProgram program;
    g_daten = &program.Daten();
    Event event;
    g_event = &event;
    createEvent(program);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    g_event->mem.Close();
    event.kat.reset();
    event.teiln.reset();
    event.teilnSt.reset();
    event.club.reset();
    event.bahnen.reset();
    event.bahnTeil.reset();
    return 0;
}
