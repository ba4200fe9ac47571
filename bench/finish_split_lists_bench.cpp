// The split-time list and the extended category list at Jukola size: 1,960
// teams of 7 legs in 7 categories (280 teams each), every runner's card read
// with 25 controls on a forked course (three variants per leg), with
// mispunched, out-of-competition and unfinished teams. The split-time list of
// one category loads and evaluates every printed runner's card as the
// window's split-time rows do and lays it out in blocks; the extended list
// numbers its places and writes the rows of one category.

#include "support/BenchEvent.h"

#include "data/RlyWKDaten.h"
#include "devices/cards/SIKartenDB.h"
#include "finish/results/ErgExtList.h"
#include "finish/results/ErgRunnerLists.h"
#include "finish/results/ErgSplitLists.h"

#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace rdesk;

namespace {

constexpr int Teams = 1960;
constexpr int Legs = 7;
constexpr int Categories = 7;
constexpr int Controls = 25;
constexpr WKZeit MassStart = 36000;         // 1:00:00
constexpr WKZeit EmergencyStart = 180000;   // 5:00:00
const QString Letters = QStringLiteral("ABC");

struct Event
{
    std::unique_ptr<db::Table> kat, teiln, teilnSt, club, bahnen, bahnTeil, siTeiln, posReserv;
    std::unique_ptr<TErgRowListTables> tables;
};

Event *g_event = nullptr;
TRlyWKDaten *g_daten = nullptr;

// Controls of leg `leg`, variant `v`: 25 codes, the variants differ in the middle.
int controlCode(int leg, int v, int i)
{
    return 31 + ((leg * 7 + i * 3 + (i % 5 == 2 ? v * 11 : 0)) % 220);
}

// Counts rows; the split-time rows do the work of the window's: load the
// card, evaluate it, lay it out.
class BenchRows : public IErgRowOutput
{
public:
    BenchRows(const TErgRowListTables &t, TErgCardSetup setup) : m_t(t), m_setup(setup), m_card(-1, 0, 0, 0, false) {}
    QString KatHeader(const QString &, int, int, int) override { return m_text; }
    QString KatTx() override { return {}; }
    QString ErgZeile(std::int32_t, int, int, int) override { return m_text; }
    QString StatistikZeile(const QString &, int) override { return m_text; }
    void ReportMemRow(std::int32_t, int, int, WKZeit) override { ++rows; }
    bool LineHasColumns(int) const override { return true; }
    void AddKeepTogether(int) override { ++rows; }
    void AddTitleRow(const QString &) override { ++rows; }
    void AddLineRow(int, const QString &) override { ++rows; }
    void AddBlankRow() override { ++rows; }
    void AddRow(const QString &) override { ++rows; }
    QString AddClubHeader() override { return m_text; }
    QString AddBahnHeader(const QString &, int, int, const QString &, int) override { return m_text; }
    QString AddLaeuferZeile(std::int32_t, std::int32_t, const TErgExtRow *ext) override
    {
        return ext ? QString::number(ext->PlN[0]) : m_text;
    }
    void AddZwZeitStempel(const TLNrKombi &item, int place, const TSITeilnSatz *best) override
    {
        ++runners;
        if (!evaluateCards)
            return;
        if (!LoadZwZeitCard(m_card, item, m_setup, CardTables(m_t)))
            return;
        const TZwZeitLayout l = ZwZeitBlocks(m_card, best, 10, place);
        rows += long(l.blocks.size()) * 3;
    }
    bool evaluateCards = true;
    long rows = 0;
    long runners = 0;

private:
    const TErgRowListTables &m_t;
    TErgCardSetup m_setup;
    TDBSITeilnSatz m_card;
    QString m_text = QStringLiteral("row");
};

void createEvent(bench::TBenchProgram &program)
{
    QRandomGenerator rnd(1960);
    std::vector<std::array<WKZeit, Legs + 1>> finishes(Teams + 1);
    bench::TRelayRows rows;
    rows.Kat = [](db::Table &kat, int) {
        kat.FieldByName("StartZ1").SetAsInteger(MassStart);
        kat.FieldByName("NotStartZ1").SetAsInteger(EmergencyStart);
        for (int leg = 1; leg <= Legs; ++leg)
            kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg)).SetAsInteger(leg);
    };
    rows.Team = [&](db::Table &teiln, int team) {
        teiln.FieldByName("AKKen").SetAsBoolean(rnd.bounded(40) == 0);
        const int kind = int(rnd.bounded(100));
        WKZeit t = MassStart;
        finishes[std::size_t(team)][0] = MassStart;
        for (int leg = 1; leg <= Legs; ++leg) {
            t += WKZeit(24000 + rnd.bounded(24000));   // 40 to 80 minutes
            const bool running = kind < 6 && leg == Legs;
            finishes[std::size_t(team)][std::size_t(leg)] = running ? NoTime : t;
            teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(running ? NoTime : t);
            if (leg < Legs)
                teiln.FieldByName(QStringLiteral("Start%1").arg(leg + 1)).SetAsInteger(t);
        }
        if (kind >= 6 && kind < 11)
            teiln.FieldByName(QStringLiteral("NcKen%1").arg(1 + rnd.bounded(Legs))).SetAsInteger(3);
    };
    rows.Runner = [](db::Table &teilnSt, int runnerId, int) {
        teilnSt.FieldByName("Var").SetAsString(Letters.mid(runnerId % 3, 1));
    };
    bench::FillRelay(program.Daten(), bench::TRelayShape{Teams, Legs, Categories, 400}, rows);

    Event &e = *g_event;
    e.kat = program.OpenTable(QStringLiteral("Kat"));
    e.teiln = program.OpenTable(QStringLiteral("Teiln"));
    e.teilnSt = program.OpenTable(QStringLiteral("TeilnSt"));
    e.club = program.OpenTable(QStringLiteral("Club"));
    e.bahnen = program.OpenTable(QStringLiteral("Bahnen"));
    e.bahnTeil = program.OpenTable(QStringLiteral("BahnTeil"));
    e.siTeiln = program.OpenTable(QStringLiteral("SITeiln"));
    e.posReserv = program.OpenTable(QStringLiteral("PosReserv"));
    e.teilnSt->SetIndexName(QStringLiteral("StLNr"));
    e.bahnTeil->SetIndexName(QStringLiteral("TbNrVar"));

    db::Transaction tx(*e.teiln->GetDatabase());
    int partId = 0;
    for (int leg = 1; leg <= Legs; ++leg) {
        e.bahnen->Append();
        e.bahnen->FieldByName(QStringLiteral("BahnNr")).SetAsInteger(leg);
        e.bahnen->FieldByName(QStringLiteral("Bez")).SetAsString(QStringLiteral("Bahn %1").arg(leg));
        e.bahnen->FieldByName(QStringLiteral("AnzTb")).SetAsInteger(1);
        e.bahnen->FieldByName(QStringLiteral("AnzVar")).SetAsInteger(3);
        e.bahnen->Post();
        for (int v = 0; v < 3; ++v) {
            e.bahnTeil->Append();
            e.bahnTeil->FieldByName(QStringLiteral("IdNr")).SetAsInteger(++partId);
            e.bahnTeil->FieldByName(QStringLiteral("BahnNr")).SetAsInteger(leg);
            e.bahnTeil->FieldByName(QStringLiteral("TbNr")).SetAsInteger(1);
            e.bahnTeil->FieldByName(QStringLiteral("Var")).SetAsString(Letters.mid(v, 1));
            e.bahnTeil->FieldByName(QStringLiteral("BahnKm")).SetAsFloat(10.5);
            e.bahnTeil->FieldByName(QStringLiteral("BahnHm")).SetAsInteger(300);
            for (int k = 1; k <= 64; ++k)
                e.bahnTeil->FieldByName(QStringLiteral("CodeNr%1").arg(k))
                    .SetAsInteger(k <= Controls ? controlCode(leg, v, k - 1) : -1);
            e.bahnTeil->Post();
        }
    }
    // Every runner's card: the controls of his variant between his start and
    // finish (one missing on the mispunched legs does not matter here).
    TDBSITeilnSatz card(0, MMMSS, 0, 0, false);
    for (int team = 1; team <= Teams; ++team) {
        for (int leg = 1; leg <= Legs; ++leg) {
            const int runnerId = (team - 1) * Legs + leg;
            const WKZeit start = finishes[std::size_t(team)][std::size_t(leg - 1)];
            WKZeit finish = finishes[std::size_t(team)][std::size_t(leg)];
            if (finish == NoTime)
                finish = start + 30000;
            card.Init(MMMSS, 0, 0, false);
            card.RecNo = runnerId;
            card.SCVersion = SC24Hour;
            card.SIKartenNr = 100000 + runnerId;
            card.SICnt = 1;
            const int v = runnerId % 3;
            for (int i = 0; i < Controls; ++i)
                card.Punches.AddStempel(0, controlCode(leg, v, i), start + (finish - start) * (i + 1) / (Controls + 1));
            card.SaveToDataset(*e.siTeiln);
        }
    }
    tx.commit();
    e.siTeiln->Refresh();
    e.bahnen->Refresh();
    e.bahnTeil->Refresh();
    e.teilnSt->Refresh();
    e.teiln->SetOnFilterRecord([](db::DataSet &ds) {
        return ds.FieldByName(QStringLiteral("ClubNr")).AsInteger() != 0 &&
               ds.FieldByName(QStringLiteral("KatNr")).AsInteger() != 11000;
    });
    e.teiln->SetFiltered(true);
    e.tables = std::make_unique<TErgRowListTables>(TErgRowListTables{*g_daten, *e.teiln, *e.teilnSt, *e.kat, *e.club,
                                                               *e.bahnen, *e.bahnTeil, *e.siTeiln, *e.posReserv});
}

TErgRowListOptions listOptions(int mode)
{
    TErgRowListOptions o;
    o.mode = mode;
    o.printTime = QStringLiteral("12:00");
    o.card.timeFormat = MMMSS;
    return o;
}

void BM_SplitTimesOfOneCategory(benchmark::State &state)
{
    long runners = 0;
    long rows = 0;
    for (auto _ : state) {
        BenchRows out(*g_event->tables, listOptions(41).card);
        ReportZwZeitenKat(*g_event->tables, {1}, listOptions(41), out);
        runners = out.runners;
        rows = out.rows;
    }
    state.counters["runners"] = double(runners);
    state.counters["rows"] = double(rows);
}

// The same list without the split-time rows: which runners, their order and places.
void BM_SplitTimesOfOneCategoryWithoutCards(benchmark::State &state)
{
    for (auto _ : state) {
        BenchRows out(*g_event->tables, listOptions(41).card);
        out.evaluateCards = false;
        ReportZwZeitenKat(*g_event->tables, {1}, listOptions(41), out);
    }
}

void BM_ExtendedListOfTheLargestCategory(benchmark::State &state)
{
    long rows = 0;
    for (auto _ : state) {
        BenchRows out(*g_event->tables, listOptions(36).card);
        ReportKategorienErw(*g_event->tables, {1}, listOptions(36), out);
        rows = out.rows;
    }
    state.counters["rows"] = double(rows);
}

void BM_SingleRunnersByCombinationWithBestTimes(benchmark::State &state)
{
    long runners = 0;
    for (auto _ : state) {
        BenchRows out(*g_event->tables, listOptions(72).card);
        ReportEinzelKombi(*g_event->tables, {1}, listOptions(72), out);
        runners = out.runners;
    }
    state.counters["runners"] = double(runners);
}

} // namespace

BENCHMARK(BM_SplitTimesOfOneCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitTimesOfOneCategoryWithoutCards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtendedListOfTheLargestCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleRunnersByCombinationWithBestTimes)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::TBenchProgram program;
    g_daten = &program.Daten();
    Event event;
    g_event = &event;
    createEvent(program);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    event = Event{};
    return 0;
}
