// The path of one card at the finish at the size of the largest relay
// (Jukola: 1,960 teams of 7 legs, 13,720 runners, 20,000 stored cards): fill
// the card record from a 24-hour card image, load the runner's forked
// 25-control course with its reserve codes, check the punches and build the
// result list, store the card and the team's times in one transaction, and
// append the card to the chip log. Reports the median and the 99th
// percentile of one card (goal: below 2 ms). Argument 0 keeps the event in
// the temporary folder (a disk: every commit waits for the disk, as the
// storage writes with full synchronisation), argument 1 in /dev/shm (memory:
// the program's own cost).
//
// Beside the card's store, every iteration also commits one plain SQLite
// transaction (one small row, the same journal and synchronisation settings)
// in a database of its own in the same folder: what one synced commit costs
// on that disk in the same run, the floor under the card's store.

#include "data/RlyTables.h"
#include "devices/cards/SIKartenDB.h"
#include "devices/cards/SIKartenTXT.h"
#include "devices/sportident/SIControlCard.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace rdesk;

namespace {

constexpr int Teams = 1960;
constexpr int Legs = 7;
constexpr int Runners = Teams * Legs;
constexpr int StoredCards = 20000;
#ifndef RDESK_CARDS_ITER
#define RDESK_CARDS_ITER 1000
#endif
constexpr WKZeit ZeroTime = 14 * TenthsPerHour;
constexpr int Parts = 3; // the course: 3 parts of 3 variants each
const QString Letters = QStringLiteral("ABC");

// Control codes of part p variant v: 8 or 9 controls each, 25 in all.
std::vector<int> partCodes(int p, int v)
{
    std::vector<int> codes;
    const int n = p == 1 ? 9 : 8;
    for (int i = 0; i < n; ++i)
        codes.push_back(40 + p * 100 + v * 20 + i);
    return codes;
}

struct Event
{
    explicit Event(bool memory) : dir(memory && QDir(QStringLiteral("/dev/shm")).exists()
                                          ? QStringLiteral("/dev/shm/cards_bench-XXXXXX")
                                          : QDir::tempPath() + QStringLiteral("/cards_bench-XXXXXX"))
    {
        fill();
    }
    QTemporaryDir dir;
    db::Table teiln, teilnSt, siTeiln, bahnTeil, posReserv;
    double date = DateTimeToDays(QDateTime(QDate(2026, 6, 13), QTime(0, 0))); // a Saturday

    void fill()
    {
        CreateTemplateDatabase(dir.path(), TableSet::Event);
        const std::pair<db::Table *, const char *> tables[] = {{&teiln, "Teiln"},       {&teilnSt, "TeilnSt"},
                                                               {&siTeiln, "SITeiln"},   {&bahnTeil, "BahnTeil"},
                                                               {&posReserv, "PosReserv"}};
        for (const auto &[t, name] : tables) {
            t->SetDatabaseName(dir.path());
            t->SetTableName(QLatin1String(name));
        }
        bahnTeil.SetIndexName(QStringLiteral("TbNrVar"));
        for (const auto &[t, name] : tables)
            t->Open();
        db::Transaction tx(*teiln.GetDatabase());
        int id = 0;
        for (int p = 1; p <= Parts; ++p) {
            for (int v = 0; v < 3; ++v) {
                bahnTeil.Append();
                bahnTeil.FieldByName(QStringLiteral("IdNr")).SetAsInteger(++id);
                bahnTeil.FieldByName(QStringLiteral("BahnNr")).SetAsInteger(1);
                bahnTeil.FieldByName(QStringLiteral("TbNr")).SetAsInteger(p);
                bahnTeil.FieldByName(QStringLiteral("Var")).SetAsString(Letters.mid(v, 1));
                bahnTeil.FieldByName(QStringLiteral("BahnKm")).SetAsFloat(3.1);
                bahnTeil.FieldByName(QStringLiteral("BahnHm")).SetAsInteger(60);
                const std::vector<int> codes = partCodes(p, v);
                for (int k = 1; k <= 64; ++k)
                    bahnTeil.FieldByName(QStringLiteral("CodeNr%1").arg(k))
                        .SetAsInteger(k <= int(codes.size()) ? codes[k - 1] : -1);
                bahnTeil.Post();
            }
        }
        for (int c = 0; c < 40; ++c) {
            posReserv.Append();
            posReserv.FieldByName(QStringLiteral("CodeNr")).SetAsInteger(141 + c);
            posReserv.FieldByName(QStringLiteral("ReserveCodeNr")).SetAsInteger(900 + c);
            posReserv.Post();
        }
        for (int t = 1; t <= Teams; ++t) {
            teiln.Append();
            teiln.FieldByName(QStringLiteral("IdNr")).SetAsInteger(t);
            teiln.FieldByName(QStringLiteral("KatNr")).SetAsInteger(1);
            for (int leg = 1; leg <= 10; ++leg) {
                teiln.FieldByName(QStringLiteral("Start%1").arg(leg)).SetAsInteger(leg == 1 ? 0 : NoTime);
                teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(NoTime);
                teiln.FieldByName(QStringLiteral("NcKen%1").arg(leg)).SetAsInteger(0);
            }
            teiln.Post();
            for (int leg = 1; leg <= Legs; ++leg) {
                teilnSt.Append();
                teilnSt.FieldByName(QStringLiteral("IdNr")).SetAsInteger((t - 1) * Legs + leg);
                teilnSt.FieldByName(QStringLiteral("StIdNr")).SetAsInteger(t);
                teilnSt.FieldByName(QStringLiteral("LNr")).SetAsInteger(leg);
                teilnSt.FieldByName(QStringLiteral("Var")).SetAsString(variant(t, leg));
                teilnSt.Post();
            }
        }
        // Earlier read-outs (also of runners since moved away).
        TDBSITeilnSatz card(0, MMMSS, date, ZeroTime, false);
        for (int r = 1; r <= StoredCards; ++r) {
            card.Init(MMMSS, ZeroTime, date, false);
            card.RecNo = r;
            card.SCVersion = SC24Hour;
            card.SIKartenNr = 100000 + r;
            for (int i = 0; i < 20; ++i)
                card.Punches.AddStempel(0, 31 + i, 1000 + i * 600);
            card.SaveToDataset(siTeiln);
        }
        tx.commit();
        teiln.Refresh();
        teilnSt.Refresh();
        siTeiln.Refresh();
    }

    static QString variant(int team, int leg)
    {
        QString v;
        for (int p = 0; p < Parts; ++p)
            v += Letters.at((team + leg + p) % 3);
        return v;
    }
};

// The card image of runner `runner` of team `team` on its leg: start, the
// 25 controls of its variants (one by its reserve code), finish.
TControlCard cardImage(int team, int leg, int runner)
{
    TControlCard c;
    c.Valid = true;
    c.CardKind = 6;
    c.CardNumber = 2000000 + runner;
    c.CardStartNumber = -1;
    const int saturday = 6;
    WKZeit t = ZeroTime + (leg - 1) * 5 * TenthsPerHour;
    c.StartRecord = {1, saturday, t};
    const QString var = Event::variant(team, leg);
    int n = 0;
    for (int p = 1; p <= Parts; ++p) {
        for (int code : partCodes(p, Letters.indexOf(var.at(p - 1)))) {
            t += 3 * TenthsPerMinute + n * 7;
            c.Punches[std::size_t(n++)] = {std::uint16_t(code == 141 ? 900 : code), saturday, t};
        }
    }
    c.PunchCount = std::uint8_t(n);
    c.FinishRecord = {2, saturday, t + 600};
    c.LastPunchRecord = {0, -1, NoTime};
    return c;
}

// A database of its own with one table, written with the settings of the
// event storage: rollback journal, full synchronisation.
class PlainSqlite
{
public:
    explicit PlainSqlite(const QString &folder)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
            db.setDatabaseName(QDir(folder).filePath(QStringLiteral("plain.db")));
            if (!db.open())
                qFatal("plain.db: %s", qPrintable(db.lastError().text()));
            for (const char *sql : {"PRAGMA journal_mode = DELETE", "PRAGMA synchronous = FULL",
                                    "CREATE TABLE Plain (IdNr INTEGER PRIMARY KEY, Card INTEGER, Time INTEGER)"})
                QSqlQuery(db).exec(QLatin1String(sql));
        }
    }
    ~PlainSqlite()
    {
        QSqlDatabase::database(Name).close();
        QSqlDatabase::removeDatabase(Name);
    }
    // One transaction: one row written, committed.
    void Commit(int id, int card, int time)
    {
        QSqlDatabase db = QSqlDatabase::database(Name);
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO Plain (IdNr, Card, Time) VALUES (?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(card);
        q.addBindValue(time);
        if (!q.exec() || !db.commit())
            qFatal("plain.db: %s", qPrintable(q.lastError().text()));
    }

private:
    static inline const QString Name = QStringLiteral("cards_bench_plain");
};

void BM_CardAtTheFinish(benchmark::State &state)
{
    Event ev(state.range(0) == 1);
    QString logName = QDir(ev.dir.path()).filePath(QStringLiteral("silog0001.sid"));
    TCardFile log;
    OpenCardFile(logName, log);
    TDBSITeilnSatz card(-1, MMMSS, ev.date, ZeroTime, false);
    TTxtSITeilnSatz logged(-1, MMMSS, ev.date, ZeroTime, false);
    PlainSqlite plain(ev.dir.path());
    std::vector<double> us, storeUs, logUs, plainUs;
    int next = 0;
    int mispunched = 0;
    for (auto _ : state) {
        const int runner = next % Runners + 1;
        const int team = (runner - 1) / Legs + 1;
        const int leg = (runner - 1) % Legs + 1;
        ++next;
        const TControlCard image = cardImage(team, leg, runner);
        const auto t0 = std::chrono::steady_clock::now();

        card.FillFromControlCard(image);
        card.RecNo = runner;
        ev.teilnSt.Locate(QStringLiteral("IdNr"), runner);
        ev.teiln.Locate(QStringLiteral("IdNr"), team);
        const WKZeit start = ev.teiln.FieldByName(QStringLiteral("Start%1").arg(leg)).AsInteger();
        card.SetStartFinish(start < NoTime ? start : (leg - 1) * 5 * TenthsPerHour, NoTime);
        card.LoadLegCourse(1, ev.teilnSt.FieldByName(QStringLiteral("Var")).AsString(), ev.bahnTeil);
        card.LoadSpareCodes(ev.posReserv);
        const bool ok = card.CheckPunches();
        mispunched += !ok;
        WKZeit s = 0, f = 0;
        card.GetStartFinish(s, f);
        card.BuildResultList();
        const auto t1 = std::chrono::steady_clock::now();
        {
            db::Transaction tx(*ev.siTeiln.GetDatabase());
            card.SaveToDataset(ev.siTeiln);
            ev.teiln.Edit();
            ev.teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(f);
            ev.teiln.FieldByName(QStringLiteral("NcKen%1").arg(leg)).SetAsInteger(ok ? 0 : 3);
            if (leg < Legs)
                ev.teiln.FieldByName(QStringLiteral("Start%1").arg(leg + 1)).SetAsInteger(f);
            ev.teiln.Post();
            tx.commit();
        }
        const auto t2 = std::chrono::steady_clock::now();
        logged.FillFromControlCard(image);
        logged.WriteRecord(log);

        const auto t3 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t3 - t0).count());
        storeUs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        logUs.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());

        // The plain synced transaction on the same disk, outside the card's time.
        const auto p0 = std::chrono::steady_clock::now();
        plain.Commit(runner, image.CardNumber, int(f));
        const auto p1 = std::chrono::steady_clock::now();
        plainUs.push_back(std::chrono::duration<double, std::micro>(p1 - p0).count());
    }
    auto percentile = [](std::vector<double> v, int p) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, v.size() * std::size_t(p) / 100)] / 1000.0;
    };
    state.counters["median_ms"] = percentile(us, 50);
    state.counters["p99_ms"] = percentile(us, 99);
    // The transaction with the card and the team's times, and the chip log.
    state.counters["store_median_ms"] = percentile(storeUs, 50);
    state.counters["store_p99_ms"] = percentile(storeUs, 99);
    state.counters["log_p99_ms"] = percentile(logUs, 99);
    // One plain synced SQLite transaction in the same folder, same run.
    state.counters["plain_tx_median_ms"] = percentile(plainUs, 50);
    state.counters["plain_tx_p99_ms"] = percentile(plainUs, 99);
    state.counters["mispunched"] = mispunched;
}
BENCHMARK(BM_CardAtTheFinish)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(RDESK_CARDS_ITER);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
