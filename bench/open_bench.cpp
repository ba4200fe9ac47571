// Opening an event after a race day, beside a plain full check of the same
// file. The event is the generated race of the largest relay (3,768 teams:
// the entries, and every card of the race day stored as the finish desk
// stores it, one transaction per card with the team's times), the archive
// holds 100,000 runners. Timed: the engine's plain full check (PRAGMA
// integrity_check on a connection of its own, as a user runs it) of the
// event and of the archive, and OpenEvent of the event with the archive
// unchanged since the last opening and with the archive written since (what
// the opening waits for: the engine's check of the archive's pages then runs
// on a thread of its own, ArchiveCheck.h), and with the archive written
// since until that check's verdict is in.
// Counters: the bytes read from each file per run (a counting file layer
// under the engine), as a multiple of the file's size.
//
// RDESK_OPEN_BENCH_SCALE=<n> makes the race n times as large (n x 3,768
// teams, their cards), RDESK_OPEN_BENCH_RUNNERS=<n> the archive n runners.

#include "support/BenchEvent.h"
#include "support/FileReads.h"

#include "race/RaceData.h"

#include "data/ArchiveCheck.h"
#include "data/RlyWKDaten.h"
#include "devices/cards/SIKartenDB.h"
#include "devices/sportident/SIControlCard.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

using namespace rdesk;

namespace {

constexpr WKZeit ZeroTime = 9 * 36000;

struct Setup
{
    bench::TBenchProgram program;
    QString eventFile;
    QString archiveFile;
    int teams = 0;
    int cards = 0;
    int runners = 0;
};
Setup *g_setup = nullptr;

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

QString folderOf(const QString &file)
{
    return QFileInfo(file).absolutePath();
}

// The entries of the race: categories, clubs, teams with their runners.
void enterRace(TRlyWKDaten &daten, const race::TRaceEvent &race, const QList<race::TRaceAssignment> &assigned)
{
    auto dbase = db::Database::open(daten.EventFolder);
    db::Transaction tx(*dbase);
    for (const race::TRaceCategory &c : race.Categories)
        dbase->execute(QStringLiteral("INSERT INTO Kat (KatNr, KatKurz, KatLang, AnzL, StartZ1) VALUES (?, ?, ?, ?, ?)"),
                       {c.KatNr, c.Kurz, c.Lang, c.Legs, c.StartSecs * 10 - ZeroTime});
    for (const race::TRaceClub &c : race.Clubs)
        dbase->execute(QStringLiteral("INSERT INTO Club (ClubNr, Ort, Abk, Nat) VALUES (?, ?, ?, ?)"),
                       {c.Id, c.Name, c.ShortName, c.Country});
    int runnerId = 0;
    QString teamSql = QStringLiteral("INSERT INTO Teiln (IdNr, StartNr, ClubNr, KatNr, StBez, AKKen, StBlock, Pl");
    QString teamValues = QStringLiteral("?, ?, ?, ?, ?, 0, -1, -1");
    for (int leg = 1; leg <= 10; ++leg) {
        teamSql += QStringLiteral(", NcKen%1, Start%1, Ziel%1").arg(leg);
        teamValues += QStringLiteral(", 0, 36000001, 36000001");
    }
    teamSql += QStringLiteral(") VALUES (") + teamValues + u')';
    for (int i = 0; i < race.Teams.size(); ++i) {
        const race::TRaceTeam &t = race.Teams.at(i);
        const race::TRaceCategory &cat = race.Categories.at(t.Category);
        dbase->execute(teamSql, {i + 1, assigned.at(i).StartNo, race.Clubs.at(t.Club).Id, cat.KatNr,
                                 t.TeamName(race.Clubs)});
        for (int leg = 1; leg <= t.Runners.size(); ++leg) {
            const race::TRaceRunner &r = t.Runners.at(leg - 1);
            dbase->execute(QStringLiteral("INSERT INTO TeilnSt (IdNr, StIdNr, LNr, Name, Vorname, Jgg, Maennlich, "
                                          "SIKartenNr, Var, ArchivIdNr, AdressIdNr) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, -1, -1)"),
                           {++runnerId, i + 1, leg, r.Family, r.Given, r.BirthYear, !r.Female, r.Chip,
                            assigned.at(i).Variants.value(leg - 1)});
        }
    }
    tx.commit();
}

// The race day: every card stored in its own transaction with the team's
// times (finish and status of the leg, start of the next), in read order.
int storeCards(TRlyWKDaten &daten, const race::TRaceEvent &race, const QList<race::TRaceAssignment> &assigned)
{
    const race::TRaceDay day = race::RunRace(race, assigned, true);
    QHash<int, int> teamOfStartNo;
    QList<int> firstRunner;
    int runners = 0;
    for (int i = 0; i < race.Teams.size(); ++i) {
        teamOfStartNo.insert(assigned.at(i).StartNo, i);
        firstRunner << runners;
        runners += int(race.Teams.at(i).Runners.size());
    }
    db::Table siTeiln;
    daten.AttachTable(siTeiln);
    siTeiln.SetTableName(QStringLiteral("SITeiln"));
    siTeiln.Open();
    auto dbase = siTeiln.GetDatabase();
    dbase->execute(QStringLiteral("PRAGMA synchronous = OFF")); // the disk is no business of this setup
    TDBSITeilnSatz card(0, MMMSS, 0, ZeroTime, false);
    int stored = 0;
    for (const race::TRaceCard &c : day.Cards) {
        const int team = teamOfStartNo.value(c.StartNo, -1);
        if (team < 0)
            continue;
        TControlCard image;
        image.Valid = true;
        image.CardKind = 6;
        image.CardNumber = std::int32_t(c.Chip);
        image.CardStartNumber = -1;
        image.StartRecord = {1, 6, c.StartSecs < 0 ? NoTime : c.StartSecs * 10};
        int n = 0;
        for (const auto &[code, secs] : c.Punches) {
            if (n < int(image.Punches.size()))
                image.Punches[std::size_t(n++)] = {std::uint16_t(code), 6, secs < 0 ? NoTime : secs * 10};
        }
        image.PunchCount = std::uint8_t(n);
        image.FinishRecord = {2, 6, c.FinishSecs < 0 ? NoTime : c.FinishSecs * 10};
        image.LastPunchRecord = {0, -1, NoTime};
        card.Init(MMMSS, ZeroTime, 0, false);
        if (!card.FillFromControlCard(image))
            continue;
        card.RecNo = firstRunner.at(team) + c.Leg;
        const int finish = c.FinishSecs < 0 ? NoTime : c.FinishSecs * 10 - ZeroTime;
        db::Transaction tx(*dbase);
        card.SaveToDataset(siTeiln);
        dbase->execute(QStringLiteral("UPDATE Teiln SET Ziel%1 = ?, NcKen%1 = ? WHERE IdNr = ?").arg(c.Leg),
                       {finish, c.FinishSecs < 0 ? 3 : 0, team + 1});
        if (c.Leg < race.Teams.at(team).Runners.size())
            dbase->execute(QStringLiteral("UPDATE Teiln SET Start%1 = ? WHERE IdNr = ?").arg(c.Leg + 1),
                           {finish, team + 1});
        tx.commit();
        ++stored;
    }
    siTeiln.Close();
    return stored;
}

// The archive: `runners` persons of 2,000 clubs, with addresses for a
// tenth of them.
void fillArchive(TRlyWKDaten &daten, int runners)
{
    auto dbase = db::Database::open(daten.ArchiveFolder);
    db::Transaction tx(*dbase);
    for (int c = 1; c <= 2000; ++c)
        dbase->execute(QStringLiteral("INSERT INTO ArClub (ClubNr, Ort, Abk, Nat) VALUES (?, ?, ?, 'FIN')"),
                       {c, QStringLiteral("Seura %1").arg(c), QStringLiteral("S%1").arg(c)});
    for (int k = 1; k <= 40; ++k)
        dbase->execute(QStringLiteral("INSERT INTO ArKat (KatNr, KatKurz, KatLang) VALUES (?, ?, ?)"),
                       {k, QStringLiteral("H%1").arg(k), QStringLiteral("Kategorie %1").arg(k)});
    static const char *const families[] = {"Virtanen", "Korhonen", "Mäkinen", "Nieminen", "Mäkelä", "Hämäläinen",
                                           "Laine", "Heikkinen", "Koskinen", "Järvinen", "Müller", "Schäfer"};
    static const char *const given[] = {"Juha", "Timo", "Anna", "Päivi", "Jörg", "Sören", "Élodie", "Matti"};
    for (int i = 1; i <= runners; ++i) {
        const bool address = i % 10 == 0;
        if (address)
            dbase->execute(QStringLiteral("INSERT INTO ArAdress (IdNr, Name, Strasse, PLZ, Ort) VALUES (?, ?, ?, ?, ?)"),
                           {i / 10, QStringLiteral("Adresse %1").arg(i), QStringLiteral("Katu %1").arg(i % 97),
                            QString::number(10000 + i % 9000), QStringLiteral("Kaupunki %1").arg(i % 300)});
        dbase->execute(QStringLiteral("INSERT INTO ArTeiln (IdNr, DBIdNr, ClubNr, KatNr, SIKartenNr, Name, Vorname, "
                                      "Jgg, Maennlich, AdressIdNr, ClubIdNr, MietSIKarte) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                       {i, QString::number(500000 + i), 1 + i % 2000, 1 + i % 40, 200000 + i,
                        QString::fromUtf8(families[i % 12]) + QString::number(i / 12),
                        QString::fromUtf8(given[i % 8]), 1940 + i % 70, i % 3 != 0, address ? i / 10 : -1,
                        1 + i % 2000});
    }
    tx.commit();
}

// The engine's full check on a connection of its own, as a user runs it
// (the program's collations registered: the indexes sort by them).
bool plainCheck(const QString &file)
{
    sqlite3 *handle = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(file).constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
              && db::registerCollations(handle);
    sqlite3_stmt *check = nullptr;
    ok = ok && sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_step(check) == SQLITE_ROW
         && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok") == 0;
    sqlite3_finalize(check);
    sqlite3_close_v2(handle);
    return ok;
}

void countReads(benchmark::State &state, qint64 iterations)
{
    const auto per = [&](const QString &file) {
        return double(bench::FileBytesRead(file)) / double(iterations) / double(QFileInfo(file).size());
    };
    state.counters["event reads/size"] = per(g_setup->eventFile);
    state.counters["archive reads/size"] = per(g_setup->archiveFile);
    state.counters["event MB"] = double(QFileInfo(g_setup->eventFile).size()) / (1024 * 1024);
    state.counters["archive MB"] = double(QFileInfo(g_setup->archiveFile).size()) / (1024 * 1024);
}

void plainCheckOf(benchmark::State &state, const QString &file)
{
    bench::ForgetFileReads();
    for (auto _ : state) {
        if (!plainCheck(file)) {
            state.SkipWithError("the plain check failed");
            return;
        }
    }
    countReads(state, state.iterations());
}

void BM_PlainCheckOfTheEvent(benchmark::State &state)
{
    plainCheckOf(state, g_setup->eventFile);
    state.counters["teams"] = g_setup->teams;
    state.counters["cards"] = g_setup->cards;
}
BENCHMARK(BM_PlainCheckOfTheEvent)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PlainCheckOfTheArchive(benchmark::State &state)
{
    plainCheckOf(state, g_setup->archiveFile);
    state.counters["runners"] = g_setup->runners;
}
BENCHMARK(BM_PlainCheckOfTheArchive)->Unit(benchmark::kMillisecond)->Iterations(5);

// OpenEvent of the event, closed before each run (which ends a check of the
// archive still running); `writeArchive`: another club written to the
// archive before each run (not timed); `untilVerdict`: the opening and the
// verdict of the archive's check it left running.
void openEvent(benchmark::State &state, bool writeArchive, bool untilVerdict = false)
{
    bench::TQuietMessages messages;
    TRlyWKDaten &daten = g_setup->program.Daten();
    daten.CloseEvent();
    if (daten.OpenEvent(1) != 0) { // a first opening: whatever it keeps
        state.SkipWithError("the event did not open");
        return;
    }
    FinishArchiveCheck();
    static int club = 100000; // a new club every run, also over repetitions
    bench::ForgetFileReads();
    for (auto _ : state) {
        state.PauseTiming();
        daten.CloseEvent();
        if (writeArchive)
            db::Database::open(daten.ArchiveFolder)
                ->execute(QStringLiteral("INSERT INTO ArClub (ClubNr, Ort) VALUES (?, 'Neu')"), {++club});
        state.ResumeTiming();
        if (daten.OpenEvent(1) != 0) {
            state.SkipWithError("the event did not open");
            return;
        }
        if (untilVerdict)
            FinishArchiveCheck();
    }
    daten.CloseEvent();
    if (messages.shown > 0)
        state.SkipWithError("the opening showed a box");
    countReads(state, state.iterations());
}

void BM_OpenEventArchiveUnchanged(benchmark::State &state)
{
    openEvent(state, false);
}
BENCHMARK(BM_OpenEventArchiveUnchanged)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenEventArchiveWritten(benchmark::State &state)
{
    openEvent(state, true);
}
BENCHMARK(BM_OpenEventArchiveWritten)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenEventArchiveWrittenUntilVerdict(benchmark::State &state)
{
    openEvent(state, true, true);
}
BENCHMARK(BM_OpenEventArchiveWrittenUntilVerdict)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::CountFileReads();
    Setup setup;
    if (!setup.program.Ok())
        return 1;
    g_setup = &setup;
    TRlyWKDaten &daten = setup.program.Daten();
    const int scale = envInt("RDESK_OPEN_BENCH_SCALE", 1);
    race::TRaceSize size = race::TRaceSize::Full();
    size.LongTeams *= scale;
    size.ShortTeams *= scale;
    size.SmallTeams *= scale;
    const race::TRaceEvent race = race::GenerateRace(size);
    QList<race::TRaceAssignment> assigned;
    QHash<int, int> seen;
    for (const race::TRaceTeam &t : race.Teams) {
        const int k = seen[t.Category]++;
        assigned << race::TRaceAssignment{int(assigned.size()) + 1, race.ForkingTemplates(t.Category, 6).at(k % 6)};
    }
    enterRace(daten, race, assigned);
    setup.teams = int(race.Teams.size());
    setup.cards = storeCards(daten, race, assigned);
    setup.runners = envInt("RDESK_OPEN_BENCH_RUNNERS", 100000);
    fillArchive(daten, setup.runners);
    setup.eventFile = db::Database::filePathFor(daten.EventFolder);
    setup.archiveFile = db::Database::filePathFor(daten.ArchiveFolder);
    daten.CloseEvent();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
