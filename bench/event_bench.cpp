// Creating an event and filling it to the size of the largest relay
// (Jukola: 1,960 teams of 7 legs, 13,720 runners) through the event database
// object's new-record routines and posts, all in one transaction. Reports rows
// per second of the fill; the creation and the opening are timed on their own.

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace rdesk;

namespace {

constexpr int Teams = 1960;
constexpr int Legs = 7;

struct Program
{
    Program()
    {
        paths::setProgramFolder(dir.path());
        app = std::make_unique<TRlyAppCfg>();
        PublishAppCfg(app.get());
        cfg = std::make_unique<TRlyWKCfg>();
        PublishWKCfg(cfg.get());
        daten = std::make_unique<TRlyWKDaten>();
        PublishWKDaten(daten.get());
    }
    ~Program()
    {
        PublishWKDaten(nullptr);
        daten.reset();
        PublishWKCfg(nullptr);
        PublishAppCfg(nullptr);
        paths::setProgramFolder({});
    }

    // Creates and opens event `n`; false on failure.
    bool createAndOpen(int n)
    {
        cfg->WKNr = std::uint16_t(n);
        return daten->CreateEventFolder(*cfg) == 0 && daten->OpenEvent(std::uint16_t(n)) == 0;
    }

    QTemporaryDir dir;
    std::unique_ptr<TRlyAppCfg> app;
    std::unique_ptr<TRlyWKCfg> cfg;
    std::unique_ptr<TRlyWKDaten> daten;
};

// Fills the open event with the teams and their runners; returns the rows.
int fillJukola(TRlyWKDaten &daten)
{
    db::Table teiln;
    db::Table teilnSt;
    daten.AttachTable(teiln);
    daten.AttachTable(teilnSt);
    teiln.SetTableName(QStringLiteral("Teiln"));
    teilnSt.SetTableName(QStringLiteral("TeilnSt"));
    teiln.Open();
    teilnSt.Open();
    db::Transaction transaction(*teiln.GetDatabase());
    int runnerId = 0;
    for (int team = 1; team <= Teams; ++team) {
        teiln.Append();
        daten.SetTeilnDefaults(teiln);
        teiln.FieldByName(QStringLiteral("IdNr")).SetAsInteger(team);
        teiln.FieldByName(QStringLiteral("StartNr")).SetAsInteger(team);
        teiln.FieldByName(QStringLiteral("KatNr")).SetAsInteger(1 + team % 2);
        teiln.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(team % 400);
        teiln.FieldByName(QStringLiteral("StBez")).SetAsString(QStringLiteral("Team %1").arg(team));
        teiln.Post();
        for (int leg = 1; leg <= Legs; ++leg) {
            teilnSt.Append();
            daten.SetTeilnStDefaults(teilnSt);
            teilnSt.FieldByName(QStringLiteral("IdNr")).SetAsInteger(++runnerId);
            teilnSt.FieldByName(QStringLiteral("StIdNr")).SetAsInteger(team);
            teilnSt.FieldByName(QStringLiteral("LNr")).SetAsInteger(leg);
            teilnSt.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Runner%1").arg(runnerId));
            teilnSt.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(100000 + runnerId);
            teilnSt.Post();
        }
    }
    transaction.commit();
    teiln.Close();
    teilnSt.Close();
    return Teams + runnerId;
}

void BM_CreateAndOpenEvent(benchmark::State &state)
{
    Program program;
    int n = 0;
    for (auto _ : state) {
        if (!program.createAndOpen(++n))
            state.SkipWithError("event could not be created");
    }
}
BENCHMARK(BM_CreateAndOpenEvent)->Unit(benchmark::kMillisecond);

void BM_FillJukolaEvent(benchmark::State &state)
{
    Program program;
    int n = 0;
    std::int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool ok = program.createAndOpen(++n);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("event could not be created");
            break;
        }
        rows += fillJukola(*program.daten);
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.counters["rows"] = double(Teams * (Legs + 1));
}
BENCHMARK(BM_FillJukolaEvent)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
