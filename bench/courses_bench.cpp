// Forking combinations at scale.
//
// Distribution: 5,000 teams of 10 legs in one category take the strings of
// their 10 template teams in one transaction (49,900 runner rows written per
// run; the strings are emptied again between runs, untimed).
// Check: the combination check of every team of a Jukola-size event (1,700
// teams of 7 legs and 1,300 teams of 4 legs, legs sharing forked courses),
// tables read and every team checked.
// Counts: the runners per combination and leg of every course of that event
// (the count report), runners looked up by team and leg.
// Sheets: 120 description sheets of 25 controls drawn at screen scale.

#include "courses/descriptions/IOFSheets.h"
#include "courses/forking/KombiDb.h"
#include "courses/reports/BahnReports.h"

#include "data/AppCfgAllg.h"
#include "data/RlyTables.h"
#include "data/RlyWKDaten.h"

#include "platform/Paths.h"
#include "platform/db/Db.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace rdesk;

namespace {

// The teams get the ids 1 to DistTeams and the first Templates of them carry strings from the
// start. The reset statement in BM_DistributeKombis relies on this numbering, as it empties the
// rows with a team id above Templates.
constexpr int DistTeams = 5000;
constexpr int DistLegs = 10;
constexpr int Templates = 10;

// Not owned: main sets it before the first Event is built, because the add methods below take
// their record defaults from it.
TRlyWKDaten *g_daten = nullptr;
QString g_root;

// Folder, name and index are set before Open, so the table opens in the wanted order. The caller
// owns the table.
std::unique_ptr<db::Table> openTable(const QString &folder, const QString &name, const QString &index = {})
{
    auto t = std::make_unique<db::Table>();
    t->SetDatabaseName(folder);
    t->SetTableName(name);
    t->SetIndexName(index);
    t->Open();
    return t;
}

// One event folder under g_root with four tables held open. g_root must be set before
// construction, g_daten before the first add call, and the object must go before the temporary
// folder does.
struct Event
{
    QString folder;
    std::unique_ptr<db::Table> kat, bahnen, teiln, teilnSt;

    explicit Event(const QString &name)
    {
        folder = g_root + QStringLiteral("/") + name;
        CreateTemplateDatabase(folder, TableSet::Event);
        kat = openTable(folder, QStringLiteral("Kat"));
        bahnen = openTable(folder, QStringLiteral("Bahnen"));
        teiln = openTable(folder, QStringLiteral("Teiln"));
        teilnSt = openTable(folder, QStringLiteral("TeilnSt"), QStringLiteral("StLNr"));
    }

    // The defaults are filled in first and the own values after them; the other way round the
    // defaults could overwrite the numbers given here.
    void addCourse(int nr, int anzTb, int anzVar)
    {
        bahnen->Append();
        g_daten->SetBahnenDefaults(*bahnen);
        bahnen->FieldByName(QStringLiteral("BahnNr")).SetAsInteger(nr);
        bahnen->FieldByName(QStringLiteral("Bez")).SetAsString(QStringLiteral("Bahn %1").arg(nr));
        bahnen->FieldByName(QStringLiteral("AnzTb")).SetAsInteger(anzTb);
        bahnen->FieldByName(QStringLiteral("AnzVar")).SetAsInteger(anzVar);
        bahnen->Post();
    }

    // The course at index i belongs to leg i + 1, and the length of the list is the number of
    // legs: {1, 1, 1, 2, 2, 3, 4} gives AnzL 7 and BahnNr4 = 2.
    void addKat(int katNr, const std::vector<int> &courses)
    {
        kat->Append();
        g_daten->SetKatDefaults(*kat);
        kat->FieldByName(QStringLiteral("KatNr")).SetAsInteger(katNr);
        kat->FieldByName(QStringLiteral("AnzL")).SetAsInteger(int(courses.size()));
        for (std::size_t i = 0; i < courses.size(); ++i)
            kat->FieldByName(QStringLiteral("BahnNr%1").arg(i + 1)).SetAsInteger(courses[i]);
        kat->Post();
    }

    // Teams first..first+count-1 of category katNr, runner strings from `vars(team, leg)`.
    template <typename Vars>
    void addTeams(int first, int count, int katNr, int legs, int &runnerId, Vars vars)
    {
        // `vars` gets the team counted from 0 within this call but the leg counted from 1.
        // runnerId is raised before use and handed back to the caller, so a second call goes on
        // with unused ids: after 1,700 teams of 7 legs the next runner is 11,901.
        for (int id = first; id < first + count; ++id) {
            teiln->Append();
            g_daten->SetTeilnDefaults(*teiln);
            teiln->FieldByName(QStringLiteral("IdNr")).SetAsInteger(id);
            teiln->FieldByName(QStringLiteral("KatNr")).SetAsInteger(katNr);
            teiln->Post();
            for (int leg = 1; leg <= legs; ++leg) {
                teilnSt->Append();
                g_daten->SetTeilnStDefaults(*teilnSt);
                teilnSt->FieldByName(QStringLiteral("IdNr")).SetAsInteger(++runnerId);
                teilnSt->FieldByName(QStringLiteral("StIdNr")).SetAsInteger(id);
                teilnSt->FieldByName(QStringLiteral("LNr")).SetAsInteger(leg);
                teilnSt->FieldByName(QStringLiteral("Var")).SetAsString(vars(id - first, leg));
                teilnSt->Post();
            }
        }
    }
};

// Both point to locals of main and are valid only inside its inner block, where the benchmarks
// run.
Event *g_dist = nullptr;
Event *g_jukola = nullptr;

void createDistributionEvent()
{
    Event &e = *g_dist;
    db::Transaction tx(*e.teiln->GetDatabase());
    e.addCourse(1, 3, 10);
    e.addKat(1, std::vector<int>(DistLegs, 1));
    TLegCourses legs{};
    // Part and variant counts must repeat those of addCourse(1, 3, 10) above, as the strings are
    // made from this array and not from the table.
    legs.fill({1, QStringLiteral("Bahn 1"), 3, 10});
    int runner = 0;
    // Teams from index 10 on start with an empty string, which the distribution fills. For a
    // template the leg wraps round: team index 3 on leg 9 takes the example of leg (8 + 3) % 10 +
    // 1 = 2.
    e.addTeams(1, DistTeams, 1, DistLegs, runner, [&legs](int team, int leg) {
        if (team >= Templates)
            return QString();
        // template t shifts the example strings by t legs
        return ExampleKombi(legs, (leg - 1 + team) % DistLegs + 1);
    });
    tx.commit();
}

void createJukolaEvent()
{
    Event &e = *g_jukola;
    db::Transaction tx(*e.teiln->GetDatabase());
    e.addCourse(1, 3, 3);
    e.addCourse(2, 2, 2);
    e.addCourse(3, 4, 1);
    e.addCourse(4, 2, 1);
    e.addCourse(5, 2, 4);
    const std::vector<int> jukola{1, 1, 1, 2, 2, 3, 4};
    const std::vector<int> venla{5, 5, 5, 5};
    e.addKat(1, jukola);
    e.addKat(2, venla);
    auto legsOf = [&e](const std::vector<int> &courses) {
        TLegCourses legs{};
        // Indexed by course number, so row 0 is only a filler. The pairs must match the addCourse
        // calls above: course 5 has 2 and 4 in both places. Legs beyond the list keep their zero
        // values.
        const int anz[][2] = {{0, 0}, {3, 3}, {2, 2}, {4, 1}, {2, 1}, {2, 4}};
        for (std::size_t i = 0; i < courses.size(); ++i)
            legs[i] = {courses[i], QString(), anz[courses[i]][0], anz[courses[i]][1]};
        return legs;
    };
    const TLegCourses j = legsOf(jukola);
    const TLegCourses v = legsOf(venla);
    int runner = 0;
    // The team index counts from 0, so the ids 1, 51, ... 1651 are hit, 34 teams in all. Their leg
    // 2 carries the string of leg 1.
    e.addTeams(1, 1700, 1, 7, runner, [&j](int team, int leg) {
        // every 50th team has a duplicated variant
        return team % 50 == 0 && leg == 2 ? ExampleKombi(j, 1) : ExampleKombi(j, leg);
    });
    // The ids start at 10001, clear of the first category's 1 to 1700, while the runner counter
    // runs on.
    e.addTeams(10001, 1300, 2, 4, runner, [&v](int, int leg) { return ExampleKombi(v, leg); });
    tx.commit();
}

// Ascending ids put the ten template teams at the front, matching the template count passed to
// DistributeKombis.
std::vector<int> distributionOrder()
{
    std::vector<int> ids(DistTeams);
    for (int i = 0; i < DistTeams; ++i)
        ids[std::size_t(i)] = i + 1;
    return ids;
}

void BM_DistributeKombis(benchmark::State &state)
{
    const std::vector<int> order = distributionOrder();
    db::Table &teilnSt = *g_dist->teilnSt;
    std::int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // This statement goes past the open table, so the Refresh after it is needed before the
        // dataset is used again. Template strings stay, as their team ids are not above Templates.
        teilnSt.GetDatabase()->run(QStringLiteral("UPDATE \"TeilnSt\" SET \"Var\" = '' WHERE \"StIdNr\" > %1").arg(Templates));
        teilnSt.Refresh();
        state.ResumeTiming();
        rows += DistributeKombis(teilnSt, order, Templates);
    }
    // Rows per run, while the next counter divides the total of all runs by the measured time.
    state.counters["rows"] = benchmark::Counter(double(rows) / double(state.iterations()));
    state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

void BM_CheckEventKombis_Jukola(benchmark::State &state)
{
    std::size_t failures = 0;
    for (auto _ : state) {
        failures = CheckEventKombis(*g_jukola->kat, *g_jukola->bahnen, *g_jukola->teiln, *g_jukola->teilnSt).size();
        benchmark::DoNotOptimize(failures);
    }
    state.counters["teams_failing"] = benchmark::Counter(double(failures));
}

void BM_BuildKombiList_Jukola(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            BuildKombiList(*g_jukola->bahnen, *g_jukola->kat, *g_jukola->teiln, *g_jukola->teilnSt).size());
}

// The sum starts at 0 in each run, so the counter shows one pass over the five courses and not a
// total. The event holds 1,700 * 7 + 1,300 * 4 = 17,100 runners to compare it with.
void BM_CountKombis_Jukola(benchmark::State &state)
{
    TBahnReportTables t{g_jukola->bahnen.get(), nullptr, nullptr, g_jukola->kat.get(), g_jukola->teiln.get(),
                        g_jukola->teilnSt.get(), nullptr};
    int runners = 0;
    for (auto _ : state) {
        runners = 0;
        // Kombis is a data member, so the inner range loop keeps the whole returned temporary
        // alive. A function returning a reference into it would not give that guarantee in older
        // C++ standards.
        for (int course = 1; course <= 5; ++course)
            for (const TKombiCount &k : CountCourseKombis(t, course).Kombis)
                runners += k.Total();
        benchmark::DoNotOptimize(runners);
    }
    state.counters["runners_counted"] = benchmark::Counter(double(runners));
}

void BM_RenderSheets(benchmark::State &state)
{
    // The list is filled once before the timed loop, so only Render is measured.
    TIOFAusgabeliste list(false);
    for (int s = 0; s < 120; ++s) {
        TIOFAusgabe &sheet = list.Add(nullptr, nullptr);
        sheet.SetHeaderTexts(QString::number(s + 1), QStringLiteral("7.5"), QStringLiteral("240"),
                             QStringLiteral("H21, D21"), QStringLiteral("ABC   Bahn"));
        sheet.SetHeaderValues(0, 150);
        for (int r = 1; r <= 25; ++r) {
            TIOFRptZeile row;
            row.Number = std::uint16_t(r);
            row.Code = std::uint16_t(30 + r);
            row.Sym = {std::uint8_t(33 + r % 8), std::uint8_t(48 + r), 0, 0, std::uint8_t(144 + r), 0};
            sheet.AddRow(row);
        }
    }
    // 96 dots per inch are about 3.78 dots per millimetre.
    const TIOFGeometry g = IOFGeometry(96 / 25.4, 96);
    for (auto _ : state)
        for (int s = 0; s < list.Count(); ++s)
            benchmark::DoNotOptimize(list.Sheet(s).Render(g).sizeInBytes());
    state.counters["sheets_per_s"] =
        benchmark::Counter(double(list.Count()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// Registration happens before main, when g_dist and g_jukola are still null; the functions read
// them only once they run.
BENCHMARK(BM_CountKombis_Jukola)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSheets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistributeKombis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckEventKombis_Jukola)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildKombiList_Jukola)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform on construction. A value set by the
    // user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    paths::setProgramFolder(dir.path());
    g_root = dir.path();
    auto cfg = std::make_unique<TRlyAppCfg>();
    // Only a raw pointer is published; cfg keeps the ownership and must outlive its use.
    PublishAppCfg(cfg.get());
    auto daten = std::make_unique<TRlyWKDaten>();
    g_daten = daten.get();
    {
        // The block closes the tables of both events before daten is destroyed and the temporary
        // folder is removed.
        Event dist(QStringLiteral("RlyWK0001"));
        Event jukola(QStringLiteral("RlyWK0002"));
        g_dist = &dist;
        g_jukola = &jukola;
        createDistributionEvent();
        createJukolaEvent();

        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    // Taken down in reverse: daten goes while the configuration is still published, and the
    // pointer is withdrawn before cfg is freed at the return.
    daten.reset();
    PublishAppCfg(nullptr);
    paths::setProgramFolder({});
    return 0;
}
