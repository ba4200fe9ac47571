// Report building and output at the size of the largest relay (Jukola: 1,960
// teams of 7 legs, 13,720 runners).
//
// BM_BuildRunnerRows: building one report row per runner and laying out the
// preview (CalcLayout, RebuildRows), for growing row counts up to 13,720;
// the fitted complexity shows it is linear in the rows.
// BM_PrintResultsPdf / BM_WriteResultsHtml: the result list (per team a
// keep-together row, a team row and 7 leg rows, about 17,700 rows in all)
// paginated and printed to a PDF file, and written as HTML. Goals on one
// core: print under 3 s, HTML under 1 s.

#include "report/HTMLWrtr.h"
#include "report/PmReport.h"
#include "report/RptFileOut.h"
#include "report/RptPrinter.h"

#include "SampleReport.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace rdesk;

namespace {

constexpr int Teams = 1960;
constexpr int Legs = 7;
constexpr int Categories = 14; // 140 teams each

QTemporaryDir *g_dir = nullptr;

void resultList(TReportGrid &grid)
{
    test::SampleLayout(grid);
    grid.ScreenDpi = 96;
    grid.CalcLayout();
    test::SampleRows(grid, Categories, Teams / Categories, Legs);
    grid.RebuildRows();
}

void BM_BuildRunnerRows(benchmark::State &state)
{
    const int runners = int(state.range(0));
    for (auto _ : state) {
        TReportGrid grid;
        test::SampleLayout(grid);
        grid.ScreenDpi = 96;
        grid.CalcLayout();
        grid.Rows.Reserve(runners);
        for (int i = 0; i < runners; ++i) {
            QString row;
            grid.NewLineRow(2, row);
            grid.SetLineCell(2, row, QString::number(i % Legs + 1), test::sfLeg, 0);
            grid.SetLineCell(2, row, QStringLiteral("Muster, Max %1").arg(i), test::sfRunner, 0);
            grid.SetLineCell(2, row, QStringLiteral("OK"), test::sfStatus, 0);
            grid.SetLineCell(2, row, QStringLiteral("0:45:12"), test::sfLegZeit, 0);
            grid.AddLineRow(2, row);
        }
        grid.RebuildRows();
        benchmark::DoNotOptimize(grid.RowTop(grid.RowCount));
    }
    state.SetComplexityN(runners);
    state.counters["rows"] = runners;
}
BENCHMARK(BM_BuildRunnerRows)->Arg(1715)->Arg(3430)->Arg(6860)->Arg(13720)
    ->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void BM_PrintResultsPdf(benchmark::State &state)
{
    TReportGrid grid;
    resultList(grid);
    grid.PrinterName = g_dir->filePath(QStringLiteral("results.pdf"));
    SelectPrinter(grid.PrinterName, 0);
    int pages = 0;
    for (auto _ : state) {
        TRptPrintOut out(QStringLiteral("Ergebnisliste"), QStringLiteral("Jukola"), &grid);
        out.Print();
        pages = out.PageCount();
    }
    state.counters["rows"] = grid.Rows.Count();
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PrintResultsPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteResultsHtml(benchmark::State &state)
{
    TReportGrid grid;
    resultList(grid);
    grid.HTM = g_dir->filePath(QStringLiteral("results.htm"));
    grid.HTMSepP = state.range(0) != 0;
    THTMLWriter writer;
    for (auto _ : state) {
        TRptHTMLFileout out(QStringLiteral("Ergebnisliste"), &writer, QStringLiteral("Jukola"), &grid);
        out.WriteFile();
    }
    state.counters["rows"] = grid.Rows.Count();
}
BENCHMARK(BM_WriteResultsHtml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
