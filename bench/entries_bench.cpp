// The team entry window on an event of the size of the largest relay
// (Jukola: 1,960 teams of 7 legs, 13,720 runners, and as many runners in the
// archive): opening the window, moving to another team (the runner grid
// follows), and the searches by start number, chip and name.
// Goals: opening under 0.5 s, a move and each search under 20 ms.

#include "support/BenchEvent.h"

#include "data/PmDBComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "entries/dialogs/SuchTeiln.h"
#include "entries/teams/RlyMldTeilnehmer.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include "ui_SuchTeiln.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace rdesk;

namespace {

constexpr int Teams = 1960;
constexpr int Legs = 7;
constexpr int Clubs = 400;

const QString Families[] = {QStringLiteral("Müller"), QStringLiteral("Virtanen"), QStringLiteral("Öberg"),
                            QStringLiteral("Korhonen"), QStringLiteral("Weiß"), QStringLiteral("Ålund"),
                            QStringLiteral("Nieminen"), QStringLiteral("Zürcher")};

// The event: three categories, club 0 and 400 clubs with umlauts in their
// names, teams with their fee, runners with umlauts; the archive as many
// runners with other chips.
struct Program : bench::TBenchProgram
{
    Program()
    {
        ok = Ok() && fill();
    }

    bool fill()
    {
        const auto set = [](db::Table &t, const char *field, const QVariant &value) {
            t.FieldByName(QLatin1String(field)).SetValue(value);
        };
        bench::TRelayRows rows;
        rows.Club = [&set](db::Table &club, int c) {
            set(club, "Ort", Families[c % 8] + QStringLiteral("stad %1").arg(c));
            set(club, "Abk", QStringLiteral("OK%1").arg(c));
        };
        rows.Team = [&set](db::Table &teiln, int) { set(teiln, "IstStartgeld", 120.0); };
        rows.Runner = [&set](db::Table &teilnSt, int id, int) {
            set(teilnSt, "Name", Families[id % 8] + QString::number(id));
            set(teilnSt, "Vorname", QStringLiteral("Jörg"));
        };
        bench::FillRelay(Daten(), bench::TRelayShape{Teams, Legs, 3, Clubs}, rows);

        const std::unique_ptr<db::Table> club = OpenTable(QStringLiteral("Club"));
        club->Append();
        set(*club, "ClubNr", 0);
        club->Post();

        const std::unique_ptr<db::Table> archive = OpenTable(QStringLiteral("ArTeiln"), true);
        db::Transaction atx(*archive->GetDatabase());
        for (int id = 1; id <= Teams * Legs; ++id) {
            archive->Append();
            set(*archive, "IdNr", id);
            set(*archive, "Name", Families[id % 8] + QString::number(id));
            set(*archive, "Vorname", QStringLiteral("Åsa"));
            set(*archive, "SIKartenNr", 500000 + id);
            archive->Post();
        }
        atx.commit();
        return true;
    }

    TRlyWKDaten *daten = &Daten();
    bool ok = false;
};

Program &program()
{
    static Program p;
    return p;
}

TRlyMldTeilnehmerForm *openWindow()
{
    auto *w = new TRlyMldTeilnehmerForm(nullptr, nullptr);
    w->EnsureCreated();
    w->resize(900, 600);
    w->show();
    QApplication::processEvents();
    return w;
}

void closeWindow(TRlyMldTeilnehmerForm *w)
{
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_OpenTeamEntryWindow(benchmark::State &state)
{
    if (!program().ok) {
        state.SkipWithError("event could not be created");
        return;
    }
    int teams = 0;
    for (auto _ : state) {
        TRlyMldTeilnehmerForm *w = openWindow();
        w->repaint();
        teams = w->ChildDB.RecordCount();
        state.PauseTiming();
        closeWindow(w);
        state.ResumeTiming();
    }
    state.counters["teams"] = teams;
}
BENCHMARK(BM_OpenTeamEntryWindow)->Unit(benchmark::kMillisecond);

// One step to the next team: the runner grid shows its runners.
void BM_MoveToAnotherTeam(benchmark::State &state)
{
    if (!program().ok) {
        state.SkipWithError("event could not be created");
        return;
    }
    TRlyMldTeilnehmerForm *w = openWindow();
    w->ChildDB.SetRecNo(Teams / 2);
    int runners = 0;
    for (auto _ : state) {
        if (w->ChildDB.RecNo() >= w->ChildDB.RecordCount())
            w->ChildDB.First();
        w->ChildDB.Next();
        w->TeilnStDBGrid->repaint();
        runners = w->TeilnStDB.RecordCount();
    }
    state.counters["runners"] = runners;
    closeWindow(w);
}
BENCHMARK(BM_MoveToAnotherTeam)->Unit(benchmark::kMillisecond);

// The team search by start number (dialog built, number typed, OK).
void BM_SearchByStartNumber(benchmark::State &state)
{
    if (!program().ok) {
        state.SkipWithError("event could not be created");
        return;
    }
    TRlyMldTeilnehmerForm *w = openWindow();
    w->fld_indexname->SelectIndex(QStringLiteral("StartNr"));
    int n = 0;
    for (auto _ : state) {
        n = 1 + (n + 977) % Teams;
        TSuchTeilnForm dialog(w, w->ChildDB, w->ClubDB, w->KatDB, -1);
        dialog.ui->fld_StartNr->setText(QString::number(n));
        dialog.OkClicked();
        w->ShowTeamRunners();
    }
    closeWindow(w);
}
BENCHMARK(BM_SearchByStartNumber)->Unit(benchmark::kMillisecond);

// "Chip suchen": the runner of a chip among all runners, its team and leg shown.
void BM_SearchByChip(benchmark::State &state)
{
    if (!program().ok) {
        state.SkipWithError("event could not be created");
        return;
    }
    TRlyMldTeilnehmerForm *w = openWindow();
    int n = 0;
    w->AskChipNumberHook = [&n] { return 100000 + n; };
    for (auto _ : state) {
        n = 1 + (n + 4099) % (Teams * Legs);
        w->miSIKartesuchenClick();
    }
    state.counters["leg"] = w->TeilnStDB.FieldByName(QStringLiteral("LNr")).AsInteger();
    closeWindow(w);
}
BENCHMARK(BM_SearchByChip)->Unit(benchmark::kMillisecond);

// The runner search by the beginning of a name over the archive's runners.
void BM_SearchByName(benchmark::State &state)
{
    if (!program().ok) {
        state.SkipWithError("event could not be created");
        return;
    }
    db::Table archive, club, kat;
    program().daten->AttachArchiveTable(archive);
    archive.SetTableName(QStringLiteral("ArTeiln"));
    archive.SetIndexName(QStringLiteral("Name"));
    archive.Open();
    program().daten->AttachTable(club);
    club.SetTableName(QStringLiteral("Club"));
    club.Open();
    program().daten->AttachTable(kat);
    kat.SetTableName(QStringLiteral("Kat"));
    kat.Open();
    int i = 0;
    for (auto _ : state) {
        TSuchTeilnForm dialog(nullptr, archive, club, kat, -1);
        dialog.ui->fld_Name->setText(Families[i++ % 8].left(3).toLower());
        dialog.OkClicked();
    }
    state.counters["rows"] = archive.RecordCount();
}
BENCHMARK(BM_SearchByName)->Unit(benchmark::kMillisecond);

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
