// A data-bound child window over the runner table of an event of the size of
// the largest relay (Jukola: 1,960 teams of 7 legs, 13,720 runners): opening
// the window (tables attached and opened, grid and bindings set up, shown)
// and scrolling its grid to the end, beside the plain walk of the same rows
// through the dataset layer. The grid reads only the rows on the screen;
// "cells" counts the cell texts it asked for.

#include "support/BenchEvent.h"

#include "data/PmDBComp.h"
#include "data/RlyWKDaten.h"
#include "frame/PmDBGrid.h"
#include "frame/childfrm.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QApplication>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

using namespace rdesk;

namespace {

constexpr int Teams = 1960;
constexpr int Legs = 7;

// The runner list of an entry window, reduced to what the framework does.
class TRunnerListForm : public TChildForm
{
    Q_OBJECT

public:
    TRunnerListForm(QWidget *owner, IMainFormUtil *util)
        : TChildForm(owner, util)
    {
        WorkContent->setWindowTitle(QStringLiteral("Laeufer"));
        auto *layout = new QVBoxLayout(WorkContent);
        m_grid = new TPmDBGrid(WorkContent);
        m_grid->setObjectName(QStringLiteral("grd_TeilnSt"));
        m_grid->SetFieldNames({QStringLiteral("IdNr"), QStringLiteral("StIdNr"), QStringLiteral("LNr"),
                               QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("SIKartenNr")});
        layout->addWidget(m_grid);
        WorkContent->resize(640, 480);
    }
    void AttachTables() override
    {
        UrWKDaten->AttachTable(ChildDB);
        ChildDB.SetTableName(QStringLiteral("TeilnSt"));
        Grid = m_grid;
    }
    void OpenTables() override { OpenTable(ChildDB); }
    void CloseTables() override { CloseTable(ChildDB); }

private:
    TPmDBGrid *m_grid;
};

struct Program : bench::TBenchProgram
{
    Program() { ok = Ok() && bench::FillRelay(Daten(), bench::TRelayShape{Teams, Legs, 2, 400}) > 0; }
    bool ok = false;
};

Program &program()
{
    static Program p;
    return p;
}

void BM_OpenRunnerWindow(benchmark::State &state)
{
    if (!program().ok) {
        state.SkipWithError("event could not be created");
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        auto *w = new TRunnerListForm(nullptr, nullptr);
        w->EnsureCreated();
        w->show();
        QApplication::processEvents();
        w->repaint();
        rows = w->ChildDB.RecordCount();
        state.PauseTiming();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenRunnerWindow)->Unit(benchmark::kMillisecond);

void BM_ScrollRunnerWindowToEnd(benchmark::State &state)
{
    if (!program().ok) {
        state.SkipWithError("event could not be created");
        return;
    }
    auto *w = new TRunnerListForm(nullptr, nullptr);
    w->EnsureCreated();
    w->show();
    QApplication::processEvents();
    qint64 cells = 0;
    for (auto _ : state) {
        w->Grid->scrollToTop();
        w->Grid->repaint();
        const qint64 before = w->Grid->Model()->CellRequests();
        w->Grid->scrollToBottom();
        w->Grid->repaint();
        cells = w->Grid->Model()->CellRequests() - before;
    }
    state.counters["cells"] = double(cells);
    state.counters["rows"] = w->ChildDB.RecordCount();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_ScrollRunnerWindowToEnd)->Unit(benchmark::kMillisecond);

// Every row of the runner table read through a dataset cursor, one field per row.
void BM_PlainWalkOfRunners(benchmark::State &state)
{
    if (!program().ok) {
        state.SkipWithError("event could not be created");
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        db::Table t;
        program().Daten().AttachTable(t);
        t.SetTableName(QStringLiteral("TeilnSt"));
        t.Open();
        rows = 0;
        qint64 sum = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            sum += t.FieldByName(QStringLiteral("SIKartenNr")).AsInteger();
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        t.Close();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_PlainWalkOfRunners)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "frame_bench.moc"
