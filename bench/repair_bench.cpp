// The repair of a damaged event file at the size of a large relay (3,768
// teams of 7 legs, 26,376 runners), and the check for damage of its intact
// file: the root page of the team table is
// overwritten, and the repair sets the file aside, rescues every row page by
// page and writes the new file. Timed whole (RebuildDamagedFile: the check
// for damage, the rescue, the new file built beside the damaged one and put
// in its place, the report) and the page-by-page rescue alone (SalvageFile
// over the file in memory); the rescue also of the intact file whose header
// names a wrong page size, where the pages are read under both layouts
// before the program's own holds.

#include "support/BenchEvent.h"

#include "data/DamagedFile.h"
#include "data/RlyTables.h"
#include "data/RlyWKDaten.h"
#include "platform/db/Database.h"
#include "platform/db/Salvage.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

using namespace rdesk;

namespace {

constexpr int kTeams = 3768;
constexpr int kLegs = 7;

// The large event, its intact file and the same file with the team table's
// root page overwritten.
struct DamagedEvent
{
    bench::TBenchProgram program;
    QString file;
    QByteArray intact;
    QByteArray damaged;
    QByteArray wrongPageSize; // the header says 8192
    int rows = 0;

    DamagedEvent()
    {
        if (!program.Ok())
            return;
        rows = bench::FillRelay(program.Daten(), bench::TRelayShape{kTeams, kLegs, 2, 400});
        const QString folder = program.Daten().EventFolder;
        file = db::Database::filePathFor(folder);
        quint32 root = 0;
        int pageSize = 0;
        {
            auto dbase = db::Database::open(folder);
            root = dbase->scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Teiln'")).toUInt();
            pageSize = dbase->scalar(QStringLiteral("PRAGMA page_size")).toInt();
        }
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return;
        intact = f.readAll();
        damaged = intact;
        damaged.replace(qsizetype(root - 1) * pageSize, pageSize, QByteArray(pageSize, '\x42'));
        wrongPageSize = intact;
        wrongPageSize.replace(16, 2, QByteArray::fromHex("2000"));
    }

    bool putDamagedFileInPlace() const
    {
        QFile::remove(file + QStringLiteral(".damaged"));
        QFile f(file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(damaged) == damaged.size();
    }
};

void BM_RepairDamagedEvent(benchmark::State &state)
{
    bench::TQuietMessages messages;
    DamagedEvent event;
    if (event.intact.isEmpty()) {
        state.SkipWithError("event could not be built");
        return;
    }
    TRlyWKDaten &daten = event.program.Daten();
    const QString templates = daten.TemplateFolder;
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = event.putDamagedFileInPlace();
        state.ResumeTiming();
        if (!ready || !RebuildDamagedFile(daten.EventFolder, daten.TableNames, templates, DamagedFileKind::Event)) {
            state.SkipWithError("no repair");
            break;
        }
    }
    const int teams = db::Database::open(daten.EventFolder)->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln")).toInt();
    state.counters["rows"] = event.rows;
    state.counters["teams rescued"] = teams;
    state.counters["MB"] = double(event.intact.size()) / (1024 * 1024);
}
BENCHMARK(BM_RepairDamagedEvent)->Unit(benchmark::kMillisecond)->Iterations(3);

// The check for damage of the intact file, in place, as the repair runs it
// before it rebuilds (DatabaseFileDamaged: the header, the engine's full
// integrity check, every stored definition against the program's layout);
// an opening runs the same on the file read once (open_bench).
void BM_DamageCheckOfIntactEvent(benchmark::State &state)
{
    bench::TQuietMessages messages;
    DamagedEvent event;
    if (event.intact.isEmpty()) {
        state.SkipWithError("event could not be built");
        return;
    }
    TRlyWKDaten &daten = event.program.Daten();
    const QString folder = daten.EventFolder;
    for (auto _ : state) {
        if (DatabaseFileDamaged(folder, daten.TableNames)) {
            state.SkipWithError("an intact file taken for damaged");
            break;
        }
    }
    state.counters["MB"] = double(event.intact.size()) / (1024 * 1024);
}
BENCHMARK(BM_DamageCheckOfIntactEvent)->Unit(benchmark::kMillisecond)->Iterations(5);

// Times the page-by-page rescue in memory of one form of the event
// (`form`); the number of rows the event holds, -1 when it could not be
// built.
int salvageInMemory(benchmark::State &state, QByteArray DamagedEvent::*form)
{
    bench::TQuietMessages messages;
    DamagedEvent event;
    if (event.intact.isEmpty()) {
        state.SkipWithError("event could not be built");
        return -1;
    }
    qsizetype rows = 0;
    for (auto _ : state) {
        const db::SalvagedFile found = db::SalvageFile(event.*form, EventTableDefs());
        rows = 0;
        for (const db::SalvagedTable &table : found.tables)
            rows += table.rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows rescued"] = double(rows);
    return event.rows;
}

void BM_SalvageDamagedEventInMemory(benchmark::State &state)
{
    salvageInMemory(state, &DamagedEvent::damaged);
}
BENCHMARK(BM_SalvageDamagedEventInMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SalvageWrongPageSizeInMemory(benchmark::State &state)
{
    const int rows = salvageInMemory(state, &DamagedEvent::wrongPageSize);
    if (rows >= 0)
        state.counters["rows"] = rows;
}
BENCHMARK(BM_SalvageWrongPageSizeInMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
