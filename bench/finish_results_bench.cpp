// Places and the shared steps of the result lists over a Jukola-size event:
// 1,960 teams of 7 legs in 20 categories, every card read, with mispunched,
// out-of-competition, unfinished and mass-start teams. Stored places
// (unchanged run: nothing written since the last, reads nothing; changed
// run: every place moves), the automatic provisional list with nothing changed and with every
// category printed, the statistics counts and the place walk of the largest
// category.

#include "support/BenchEvent.h"

#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "finish/results/ErgAutoList.h"
#include "finish/results/ErgTables.h"

#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace rdesk;

namespace {

// FillRelay gets these numbers, and 1960 teams in 20 categories make 98 teams per category on
// average.
constexpr int Teams = 1960;
constexpr int Legs = 7;
constexpr int Categories = 20;
constexpr WKZeit MassStart = 36000;          // 1:00:00
constexpr WKZeit EmergencyStart = 180000;    // 5:00:00

struct Event
{
    std::unique_ptr<db::Table> kat, teiln;
};

// Both point at objects in main and are set there before createEvent runs.
Event *g_event = nullptr;
TRlyWKDaten *g_daten = nullptr;

// Counts rows instead of building them: the lists' own work is measured.
class CountingOutput : public IErgListOutput
{
public:
    // The texts are fixed, so building cells and formatting times do not enter the measured time.
    QString KatHeader(const QString &, int, int, int) override { return m_text; }
    QString KatTx() override { return {}; }
    QString ErgZeile(std::int32_t, int, int, int) override { return m_text; }
    QString StatistikZeile(const QString &, int) override { return m_text; }
    void ReportMemRow(std::int32_t, int, int, WKZeit) override { ++rows; }
    // Answers yes for each line kind, so no list skips work because a layout lacks the line.
    bool LineHasColumns(int) const override { return true; }
    void AddKeepTogether(int) override { ++rows; }
    void AddTitleRow(const QString &) override { ++rows; }
    void AddLineRow(int, const QString &) override { ++rows; }
    void AddBlankRow() override { ++rows; }
    void AddRow(const QString &) override { ++rows; }
    // Counts the output calls: keep-together marks and ReportMemRow are included, so the number is
    // higher than that of the printed rows.
    long rows = 0;

private:
    QString m_text = QStringLiteral("row");
};

// Fills the event with a fixed seed, so each run measures the same teams. The draws come from one
// generator in a fixed order; one draw more or less changes the teams after it.
void createEvent(bench::TBenchProgram &program)
{
    QRandomGenerator rnd(1960);
    bench::TRelayRows rows;
    rows.Kat = [](db::Table &kat, int) {
        kat.FieldByName("StartZ1").SetAsInteger(MassStart);
        kat.FieldByName("NotStartZ1").SetAsInteger(EmergencyStart);
    };
    rows.Team = [&rnd](db::Table &teiln, int) {
        teiln.FieldByName("AKKen").SetAsBoolean(rnd.bounded(40) == 0);
        // 0 to 5 means still running on the last leg, 6 to 10 one leg with status 3, and the other
        // 89 of 100 values a complete relay.
        const int kind = int(rnd.bounded(100));
        WKZeit t = MassStart;
        for (int leg = 1; leg <= Legs; ++leg) {
            t += WKZeit(24000 + rnd.bounded(24000));   // 40 to 80 minutes
            // Only the last finish is missing, so such a team has all earlier legs complete and no
            // end time.
            const bool running = kind < 6 && leg == Legs;
            teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(running ? NoTime : t);
            // A leg starts when the one before it ends; the last leg has no successor to write.
            if (leg < Legs)
                teiln.FieldByName(QStringLiteral("Start%1").arg(leg + 1)).SetAsInteger(t);
        }
        if (kind >= 6 && kind < 11)
            teiln.FieldByName(QStringLiteral("NcKen%1").arg(1 + rnd.bounded(Legs))).SetAsInteger(3);
    };
    bench::FillRelay(program.Daten(), bench::TRelayShape{Teams, Legs, Categories, 400}, rows);
    g_event->kat = program.OpenTable(QStringLiteral("Kat"));
    g_event->teiln = program.OpenTable(QStringLiteral("Teiln"));
}

std::vector<int> allCategories()
{
    std::vector<int> k;
    for (int i = 1; i <= Categories; ++i)
        k.push_back(i);
    return k;
}

// The print time is fixed, so two builds with the same data get the same options.
TErgAutoOptions autoOptions()
{
    TErgAutoOptions o;
    o.printTime = QStringLiteral("12:00");
    return o;
}

void BM_CalcPlacesUnchanged(benchmark::State &state)
{
    // Brings the stored places up to date before the timing starts, so the loop measures runs that
    // find nothing to do.
    CalcPlaces(*g_daten, *g_event->kat, *g_event->teiln, false);
    for (auto _ : state)
        CalcPlaces(*g_daten, *g_event->kat, *g_event->teiln, false);
}

void BM_CalcPlacesEveryPlaceWritten(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Sets the stored places to 0 behind the back of the open table, hence the Refresh after
        // it. Without the reset only the first iteration would have places to write. Both steps
        // stand outside the timing.
        g_event->teiln->GetDatabase()->run(QStringLiteral("UPDATE \"Teiln\" SET \"Pl\" = 0"));
        g_event->teiln->Refresh();
        state.ResumeTiming();
        CalcPlaces(*g_daten, *g_event->kat, *g_event->teiln, false);
    }
}

void BM_AutomaticListNothingChanged(benchmark::State &state)
{
    CountingOutput first;
    // This first build prints the categories and is not timed; the loop then repeats it on
    // unchanged data.
    BuildAutomaticList(*g_daten, *g_event->kat, *g_event->teiln, allCategories(), autoOptions(), first);
    for (auto _ : state) {
        CountingOutput out;
        const TErgAutoResult r =
            BuildAutomaticList(*g_daten, *g_event->kat, *g_event->teiln, allCategories(), autoOptions(), out);
        // Guards the meaning of the benchmark: a printed category would mean that the slow path
        // was measured.
        if (!r.printed.empty())
            state.SkipWithError("a category was printed again");
    }
}

void BM_AutomaticListEveryCategory(benchmark::State &state)
{
    long rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Undoes the printed state that the previous iteration left in the category table, so each
        // iteration has all the lists to build again.
        ResetErgDr(*g_event->kat);
        state.ResumeTiming();
        CountingOutput out;
        BuildAutomaticList(*g_daten, *g_event->kat, *g_event->teiln, allCategories(), autoOptions(), out);
        rows = out.rows;
    }
    state.counters["rows"] = double(rows);
}

void BM_Statistik(benchmark::State &state)
{
    for (auto _ : state) {
        CountingOutput out;
        // Keeps the compiler from dropping a result that is not used further.
        benchmark::DoNotOptimize(BuildStatistikList(*g_daten, *g_event->teiln, *g_event->kat, out));
    }
}

// Needs no tables: the list is made up once from a seed of its own, and the loop only walks it.
void BM_WalkPlacesOfAThousandTeams(benchmark::State &state)
{
    QRandomGenerator rnd(7);
    TRlyZeitSortList list;
    for (int i = 0; i < 1000; ++i) {
        // About one entry in 20 gets a value above all the times and the group without places. The
        // others lie between 180000 and 215999, 5 to just under 6 hours, so equal times can occur
        // and the walk has ties to handle.
        const bool status = rnd.bounded(20) == 0;
        list.Add(i + 1, status ? 36000002 : 180000 + WKZeit(rnd.bounded(36000)), status ? GroupNoPlace : 0);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(WalkPlaces(list, {}));
}

} // namespace

BENCHMARK(BM_CalcPlacesUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcPlacesEveryPlaceWritten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutomaticListNothingChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutomaticListEveryCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Statistik)->Unit(benchmark::kMillisecond);
// Microseconds here, because this benchmark works in memory without the database.
BENCHMARK(BM_WalkPlacesOfAThousandTeams)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // QApplication reads this when it is created, so it has to be set first. A value given from
    // outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::TBenchProgram program;
    g_daten = &program.Daten();
    // Declared after program and therefore destroyed before it.
    Event event;
    g_event = &event;
    createEvent(program);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Releases the tables before program goes away.
    event = Event{};
    return 0;
}
