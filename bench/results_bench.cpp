// Placings of a relay event of Jukola size: 1,960 teams of 7 legs in 20
// categories, with disqualified, out-of-competition, unfinished and
// emergency-start teams. A full run writes every place; a run after one
// finish was posted by another cursor reads everything and writes the places
// that move; a run with nothing written since the last reads nothing (goal:
// under 5 ms).

#include "data/AppCfgAllg.h"
#include "data/RlyResults.h"
#include "data/RlyTables.h"
#include "data/RlyWKDaten.h"

#include "platform/Paths.h"
#include "platform/db/Db.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace rdesk;

namespace {

constexpr int Teams = 1960;
constexpr int Legs = 7;
constexpr int Categories = 20;
// Times count tenths of a second: 36000 / 10 = 3600 s, one hour.
constexpr WKZeit MassStart = 36000;        // 1:00:00
constexpr WKZeit EmergencyStart = 180000;  // 5:00:00, in every other category

// Holds the two cursors that every event benchmark shares; main owns the object and closes both
// cursors before the data module goes.
struct Event
{
    QString folder;
    std::unique_ptr<db::Table> kat;
    std::unique_ptr<db::Table> teiln;
};

// Both pointers are borrowed from locals of main and must be set before createEvent runs, which
// uses them at once.
Event *g_event = nullptr;
TRlyWKDaten *g_daten = nullptr;

std::unique_ptr<db::Table> openTable(const QString &folder, const QString &name)
{
    auto t = std::make_unique<db::Table>();
    t->SetDatabaseName(folder);
    t->SetTableName(name);
    t->Open();
    return t;
}

// Appends one team whose finishes accumulate from the mass start, each leg's finish also being the
// next leg's start. The defaults go in first so that the values set afterwards stand.
void fillTeam(db::Table &teiln, int id, int katNr, QRandomGenerator &rnd)
{
    teiln.Append();
    g_daten->SetTeilnDefaults(teiln);
    teiln.FieldByName("IdNr").SetAsInteger(id);
    teiln.FieldByName("KatNr").SetAsInteger(katNr);
    teiln.FieldByName("AKKen").SetAsBoolean(rnd.bounded(40) == 0);
    // One draw decides the team's fate: 0 to 5 leaves the last leg unfinished, 6 to 10 marks one
    // random leg in NcKen, and 11 to 99 is an ordinary team.
    const int kind = int(rnd.bounded(100));
    WKZeit t = MassStart;
    for (int leg = 1; leg <= Legs; ++leg) {
        t += WKZeit(24000 + rnd.bounded(24000));   // 40 to 80 minutes
        const bool running = kind < 6 && leg == Legs;   // still out on the last leg
        teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(running ? NoTime : t);
        if (leg < Legs)
            teiln.FieldByName(QStringLiteral("Start%1").arg(leg + 1)).SetAsInteger(t);
    }
    if (kind >= 6 && kind < 11)
        teiln.FieldByName(QStringLiteral("NcKen%1").arg(1 + rnd.bounded(Legs))).SetAsInteger(3);
    teiln.Post();
}

// Builds the event in the order its parts depend on: database, cursors, then rows. The single
// transaction spans 20 category and 1,960 team posts, so they are not committed one by one.
void createEvent(const QString &programFolder)
{
    g_event->folder = programFolder + "/RlyWK0001";
    CreateTemplateDatabase(g_event->folder, TableSet::Event);
    g_event->kat = openTable(g_event->folder, "Kat");
    g_event->teiln = openTable(g_event->folder, "Teiln");
    db::Table &kat = *g_event->kat;
    db::Table &teiln = *g_event->teiln;
    auto database = teiln.GetDatabase();
    db::Transaction tx(*database);
    for (int k = 1; k <= Categories; ++k) {
        kat.Append();
        g_daten->SetKatDefaults(kat);
        kat.FieldByName("KatNr").SetAsInteger(k);
        kat.FieldByName("KatLang").SetAsString(QStringLiteral("Kategorie %1").arg(k));
        kat.FieldByName("AnzL").SetAsInteger(Legs);
        kat.FieldByName("StartZ1").SetAsInteger(MassStart);
        // Odd categories get the emergency start, even ones NoTime.
        kat.FieldByName("NotStartZ1").SetAsInteger(k % 2 ? EmergencyStart : NoTime);
        kat.Post();
    }
    // The fixed seed gives the same teams on every run, so timings stay comparable. Teams go round
    // the categories: ids 1, 21 and 41 land in category 1, which makes 98 teams in each.
    QRandomGenerator rnd(1960);
    for (int id = 1; id <= Teams; ++id)
        fillTeam(teiln, id, 1 + (id - 1) % Categories, rnd);
    tx.commit();
}

// Sets every stored place to -1, so that the next full run finds no place already right and has to
// write them again.
void resetPlaces()
{
    g_event->teiln->GetDatabase()->run(QStringLiteral("UPDATE \"Teiln\" SET \"Pl\" = -1"));
}

void BM_ComputePlacings_Full(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        resetPlaces();
        state.ResumeTiming();
        g_daten->ComputePlacings(*g_event->kat, *g_event->teiln, false);
    }
}

void BM_ComputePlacings_Unchanged(benchmark::State &state)
{
    // This untimed run stores the places first; the timed runs then find nothing written since.
    g_daten->ComputePlacings(*g_event->kat, *g_event->teiln, false);
    for (auto _ : state)
        g_daten->ComputePlacings(*g_event->kat, *g_event->teiln, false);
}

// A finish posted by another window of this desk since the last run: the
// next run reads again and stores the places that moved.
void BM_ComputePlacings_AfterAFinish(benchmark::State &state)
{
    // A separate cursor on the same table makes the post come from outside the cursor that
    // ComputePlacings is given.
    db::Table other;
    other.SetDatabaseName(g_event->folder);
    other.SetTableName(QStringLiteral("Teiln"));
    other.Open();
    g_daten->ComputePlacings(*g_event->kat, *g_event->teiln, false);
    WKZeit finish = 500000;
    for (auto _ : state) {
        state.PauseTiming();
        other.Locate(QStringLiteral("IdNr"), 2);
        other.Edit();
        // Counting down from 499999 gives a different finish on each pass of the loop, so the post
        // always changes the row.
        other.FieldByName(QStringLiteral("Ziel7")).SetAsInteger(--finish);
        other.Post();
        state.ResumeTiming();
        g_daten->ComputePlacings(*g_event->kat, *g_event->teiln, false);
    }
}

// The arithmetic alone, on values already loaded.
void BM_PlaceCategory_Values(benchmark::State &state)
{
    QRandomGenerator rnd(7);
    CategoryStart cat;
    cat.legs = Legs;
    cat.startZ1 = MassStart;
    // 1960 / 20 = 98 teams, placed 20 times per pass, which matches the team count of the whole
    // event without any database access.
    std::vector<PlacingTeam> teams(Teams / Categories);
    for (std::size_t i = 0; i < teams.size(); ++i) {
        teams[i].IdNr = int(i + 1);
        WKZeit t = MassStart;
        for (int leg = 0; leg < Legs; ++leg) {
            t += WKZeit(24000 + rnd.bounded(24000));
            teams[i].times.finish[std::size_t(leg)] = t;
            // Indexes start at 0 here: the finish at index 0 is the start at index 1.
            teams[i].times.start[std::size_t(leg + 1)] = t;
        }
    }
    for (auto _ : state) {
        for (int k = 0; k < Categories; ++k)
            benchmark::DoNotOptimize(PlaceCategory(teams, cat, false));
    }
}

} // namespace

// The event is shared and the last ComputePlacings benchmark alters team 2, so the full and
// unchanged runs are registered ahead of it.
BENCHMARK(BM_ComputePlacings_Full)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputePlacings_Unchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputePlacings_AfterAFinish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceCategory_Values)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The platform is read when QApplication is constructed, so it must be set before; a value
    // from the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    paths::setProgramFolder(dir.path());
    auto cfg = std::make_unique<TRlyAppCfg>();
    PublishAppCfg(cfg.get());
    auto daten = std::make_unique<TRlyWKDaten>();
    g_daten = daten.get();
    Event event;
    g_event = &event;
    createEvent(dir.path());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Cursors close first, then the data module goes, then the configuration is unpublished while
    // its object still exists. The temporary folder, declared earlier, is removed last, when main
    // returns.
    event.teiln.reset();
    event.kat.reset();
    daten.reset();
    PublishAppCfg(nullptr);
    paths::setProgramFolder({});
    return 0;
}
