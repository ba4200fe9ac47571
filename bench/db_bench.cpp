// The dataset layer against plain Qt Sql on a relay event of Jukola size:
// 1,960 teams, 13,720 runner rows (7 legs), 20,000 card rows. Each pair of
// benchmarks does the same work once through Table and once with QSqlQuery.

#include "platform/db/Db.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace rdesk::db;

namespace {

// The lookups draw team and leg from these ranges and the item counts are computed from them, so
// the data and the rates change together.
constexpr int Teams = 1960;
constexpr int Legs = 7;
constexpr int Cards = 20000;
constexpr int Categories = 40;

// Points to a local of main, which sets it before createEvent and before the first openTable.
QTemporaryDir *g_dir = nullptr;
std::shared_ptr<Database> g_db;

void createEvent()
{
    g_db = Database::open(g_dir->path(), true);
    // The index KatNr also holds StartNr, so a range on the category alone comes out sorted by
    // start number, as the plain query asks with its ORDER BY.
    TableDef teams;
    teams.name = "Teiln";
    teams.addField("IdNr", FieldType::Integer, 0, true)
        .addField("StartNr", FieldType::Integer)
        .addField("ClubNr", FieldType::Integer)
        .addField("KatNr", FieldType::Integer)
        .addField("StBez", FieldType::String, 10)
        .addField("AKKen", FieldType::Boolean)
        .addField("Start1", FieldType::Integer)
        .addField("Ziel1", FieldType::Integer)
        .addField("Pl", FieldType::Smallint)
        .setPrimaryKey("IdNr")
        .addIndex("StartNr", "StartNr")
        .addIndex("KatNr", "KatNr;StartNr");
    g_db->createTable(teams);
    TableDef runners;
    runners.name = "TeilnSt";
    runners.addField("IdNr", FieldType::Integer, 0, true)
        .addField("StIdNr", FieldType::Integer)
        .addField("LNr", FieldType::Smallint)
        .addField("Name", FieldType::String, 24)
        .addField("Vorname", FieldType::String, 16)
        .addField("Jgg", FieldType::Smallint)
        .addField("Maennlich", FieldType::Boolean)
        .addField("SIKartenNr", FieldType::Integer)
        .addField("Var", FieldType::String, 10)
        .setPrimaryKey("IdNr")
        .addIndex("StLNr", "StIdNr;LNr", true)
        .addIndex("SIKartenNr", "SIKartenNr");
    g_db->createTable(runners);
    TableDef cards;
    cards.name = "SITeiln";
    cards.addField("IdNr", FieldType::Integer, 0, true)
        .addField("SIKartenNr", FieldType::Integer)
        .addField("SIStart", FieldType::Integer)
        .addField("SIZiel", FieldType::Integer)
        .addField("SICnt", FieldType::Smallint)
        .setPrimaryKey("IdNr");
    // The order of the fields matters to BM_IterateCards_Plain, which reads by position: five
    // fields come first, so SIZeit30 is the 35th, at position 34.
    for (int i = 1; i <= 30; ++i)
        cards.addField(QStringLiteral("SIZeit%1").arg(i), FieldType::Integer);
    g_db->createTable(cards);

    // One transaction covers the 1,960 + 13,720 + 20,000 = 35,680 inserts, so the setup pays for
    // one commit instead of one for each row.
    Transaction tx(*g_db);
    QSqlQuery t = g_db->prepare("INSERT INTO Teiln (IdNr, StartNr, ClubNr, KatNr, StBez, AKKen, Start1, Ziel1, Pl) "
                                "VALUES (?, ?, ?, ?, ?, 0, 36000001, 36000001, -1)");
    QSqlQuery r = g_db->prepare("INSERT INTO TeilnSt (IdNr, StIdNr, LNr, Name, Vorname, Jgg, Maennlich, SIKartenNr, Var) "
                                "VALUES (?, ?, ?, ?, ?, 1990, 1, ?, 'ABC')");
    for (int s = 1; s <= Teams; ++s) {
        // Values are bound in the order of the placeholders, and QSqlQuery begins again at the
        // first one after a run. A value added or left out here shifts the ones behind it.
        t.addBindValue(s);
        t.addBindValue(s + 100);
        t.addBindValue(s % 300);
        // Spreads the teams evenly, 1,960 / 40 = 49 in each category; team 1960 falls into
        // category 1.
        t.addBindValue(1 + s % Categories);
        t.addBindValue(QStringLiteral("Team %1").arg(s));
        g_db->exec(t);
        for (int l = 1; l <= Legs; ++l) {
            // Unique as long as a team has fewer than 10 legs: team 12, leg 3 is runner 123 with
            // card 100123. The lookup and post benchmarks rebuild both numbers with the same
            // formulas, so change them together.
            r.addBindValue(s * 10 + l);
            r.addBindValue(s);
            r.addBindValue(l);
            // Scatters the names so that they do not follow the team order: leg 1 of team 1 gives
            // 7920, leg 1 of team 2 gives 15839 % 10007 = 5832.
            r.addBindValue(QStringLiteral("Läufer%1").arg((s * 7919 + l) % 10007));
            r.addBindValue(QStringLiteral("Vorname%1").arg(l));
            r.addBindValue(100000 + s * 10 + l);
            g_db->exec(r);
        }
    }
    // Column names and placeholders grow in step to 35 each, and the binding loop below must
    // follow the same order.
    QStringList cols{"IdNr", "SIKartenNr", "SIStart", "SIZiel", "SICnt"}, marks{"?", "?", "?", "?", "?"};
    for (int i = 1; i <= 30; ++i) {
        cols << QStringLiteral("SIZeit%1").arg(i);
        marks << "?";
    }
    QSqlQuery c = g_db->prepare(
        QStringLiteral("INSERT INTO SITeiln (%1) VALUES (%2)").arg(cols.join(", "), marks.join(", ")));
    for (int i = 1; i <= Cards; ++i) {
        c.addBindValue(i);
        c.addBindValue(200000 + i);
        c.addBindValue(36000);
        c.addBindValue(72000);
        c.addBindValue(30);
        for (int k = 1; k <= 30; ++k)
            c.addBindValue(36000 + k * 600);
        g_db->exec(c);
    }
    tx.commit();
}

// Opens the folder g_db was opened on, so both halves of a pair read the same rows. A Field
// reference taken from the table must not be used after the table is gone.
std::unique_ptr<Table> openTable(const QString &name, const QString &index)
{
    auto t = std::make_unique<Table>();
    t->SetDatabaseName(g_dir->path());
    t->SetTableName(name);
    t->SetIndexName(index);
    t->Open();
    return t;
}

// ---------------------------------------------------------------- iteration

void BM_IterateRunners_Table(benchmark::State &state)
{
    for (auto _ : state) {
        // Opening is part of the measured time, as running the query is in the plain half.
        auto t = openTable("TeilnSt", "StLNr");
        // The fields are looked up by name once; the references then follow the current row as
        // Next moves on, which saves a name search for each row.
        Field &name = t->FieldByName("Name");
        Field &card = t->FieldByName("SIKartenNr");
        qint64 sum = 0;
        for (t->First(); !t->Eof(); t->Next())
            sum += card.AsInteger() + name.AsString().size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Teams * Legs);
}

void BM_IterateRunners_Plain(benchmark::State &state)
{
    for (auto _ : state) {
        QSqlQuery q(g_db->connection());
        // Forward only spares Qt from caching the rows already read, so the plain side is measured
        // without that cost.
        q.setForwardOnly(true);
        q.exec("SELECT IdNr, StIdNr, LNr, Name, Vorname, Jgg, Maennlich, SIKartenNr, Var FROM TeilnSt "
               "ORDER BY StIdNr, LNr");
        qint64 sum = 0;
        // Positions in the select list above: 7 is SIKartenNr, 3 is Name. The sum is the one the
        // Table half builds, and it keeps the reads from being optimised away.
        while (q.next())
            sum += q.value(7).toInt() + q.value(3).toString().size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Teams * Legs);
}

void BM_IterateCards_Table(benchmark::State &state)
{
    for (auto _ : state) {
        auto t = openTable("SITeiln", "");
        Field &card = t->FieldByName("SIKartenNr");
        Field &last = t->FieldByName("SIZeit30");
        qint64 sum = 0;
        for (t->First(); !t->Eof(); t->Next())
            sum += card.AsInteger() + last.AsInteger();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Cards);
}

void BM_IterateCards_Plain(benchmark::State &state)
{
    for (auto _ : state) {
        QSqlQuery q(g_db->connection());
        q.setForwardOnly(true);
        q.exec("SELECT * FROM SITeiln ORDER BY IdNr");
        qint64 sum = 0;
        // With SELECT * the positions are those of the table: 1 is SIKartenNr, 34 is SIZeit30.
        while (q.next())
            sum += q.value(1).toInt() + q.value(34).toInt();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Cards);
}

void BM_OpenRunners_Table(benchmark::State &state)
{
    for (auto _ : state) {
        auto t = openTable("TeilnSt", "StLNr");
        // The row count is used so that the opening has a result; no row is read here.
        benchmark::DoNotOptimize(t->RecordCount());
    }
}
BENCHMARK(BM_OpenRunners_Table)->Unit(benchmark::kMillisecond);

// The plain counterpart of opening: the ordered ids.
void BM_OpenRunners_Plain(benchmark::State &state)
{
    for (auto _ : state) {
        QSqlQuery q(g_db->connection());
        q.setForwardOnly(true);
        // _rid is not among the fields declared in createEvent. As the last sort key it gives rows
        // with equal team and leg a fixed order.
        q.exec("SELECT _rid, StIdNr, LNr FROM TeilnSt ORDER BY StIdNr, LNr, _rid");
        qint64 sum = 0;
        while (q.next())
            sum += q.value(0).toLongLong();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_OpenRunners_Plain)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- Locate

constexpr int Lookups = 1000;

void BM_LocateTeamLeg_Table(benchmark::State &state)
{
    // Opened once outside the loop, so only the searches are timed. The fields searched are those
    // of the current index StLNr.
    auto t = openTable("TeilnSt", "StLNr");
    Field &name = t->FieldByName("Name");
    // The same seed in both halves gives the same sequence of teams and legs. It runs on over the
    // iterations, and each pair drawn exists in the data.
    QRandomGenerator rng(42);
    for (auto _ : state) {
        qint64 sum = 0;
        for (int i = 0; i < Lookups; ++i) {
            const int s = 1 + int(rng.bounded(Teams));
            const int l = 1 + int(rng.bounded(Legs));
            if (t->Locate("StIdNr;LNr", {s, l}))
                sum += name.AsString().size();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Lookups);
}

void BM_LocateTeamLeg_Plain(benchmark::State &state)
{
    QSqlQuery q(g_db->connection());
    q.setForwardOnly(true);
    q.prepare("SELECT IdNr, StIdNr, LNr, Name, Vorname, Jgg, Maennlich, SIKartenNr, Var FROM TeilnSt "
              "WHERE StIdNr = ? AND LNr = ?");
    QRandomGenerator rng(42);
    for (auto _ : state) {
        qint64 sum = 0;
        for (int i = 0; i < Lookups; ++i) {
            // Team first, then leg, in two statements: this keeps the order of the draws equal to
            // the Table half.
            q.bindValue(0, 1 + int(rng.bounded(Teams)));
            q.bindValue(1, 1 + int(rng.bounded(Legs)));
            q.exec();
            if (q.next())
                sum += q.value(3).toString().size();
            // Ends the read after the one row taken, so the prepared statement is not left open on
            // the database before the next bind.
            q.finish();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Lookups);
}

// Locate on a field that is not the current order (runs as SQL).
void BM_LocateCardOtherOrder_Table(benchmark::State &state)
{
    auto t = openTable("TeilnSt", "StLNr");
    Field &name = t->FieldByName("Name");
    QRandomGenerator rng(7);
    for (auto _ : state) {
        qint64 sum = 0;
        for (int i = 0; i < Lookups; ++i) {
            const int s = 1 + int(rng.bounded(Teams));
            const int l = 1 + int(rng.bounded(Legs));
            // Finds a row only while the card numbers still have the form given by createEvent,
            // such as 100123 for team 12, leg 3. The post benchmarks overwrite some of them.
            if (t->Locate("SIKartenNr", 100000 + s * 10 + l))
                sum += name.AsString().size();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Lookups);
}

void BM_LocateCardOtherOrder_Plain(benchmark::State &state)
{
    QSqlQuery q(g_db->connection());
    q.setForwardOnly(true);
    // The sort matches the order of the Table half, so both would take the same first row if a
    // card number occurred twice.
    q.prepare("SELECT IdNr, StIdNr, LNr, Name, Vorname, Jgg, Maennlich, SIKartenNr, Var FROM TeilnSt "
              "WHERE SIKartenNr = ? ORDER BY StIdNr, LNr");
    QRandomGenerator rng(7);
    for (auto _ : state) {
        qint64 sum = 0;
        for (int i = 0; i < Lookups; ++i) {
            const int s = 1 + int(rng.bounded(Teams));
            const int l = 1 + int(rng.bounded(Legs));
            q.bindValue(0, 100000 + s * 10 + l);
            q.exec();
            if (q.next())
                sum += q.value(3).toString().size();
            q.finish();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Lookups);
}

// ---------------------------------------------------------------- ranges

void BM_RangePerCategory_Table(benchmark::State &state)
{
    auto t = openTable("Teiln", "KatNr");
    Field &start = t->FieldByName("StartNr");
    for (auto _ : state) {
        qint64 sum = 0;
        for (int k = 1; k <= Categories; ++k) {
            // Only the first field of the index is given, the same value as lower and upper end,
            // so the range holds the 49 teams of category k. First then moves to the start of the
            // new range.
            t->SetRange({k}, {k});
            for (t->First(); !t->Eof(); t->Next())
                sum += start.AsInteger();
        }
        benchmark::DoNotOptimize(sum);
    }
    // The 40 ranges together cover each team once, hence Teams and not Teams * Categories.
    state.SetItemsProcessed(state.iterations() * Teams);
}

void BM_RangePerCategory_Plain(benchmark::State &state)
{
    QSqlQuery q(g_db->connection());
    q.setForwardOnly(true);
    q.prepare("SELECT * FROM Teiln WHERE KatNr = ? ORDER BY KatNr, StartNr");
    for (auto _ : state) {
        qint64 sum = 0;
        for (int k = 1; k <= Categories; ++k) {
            q.bindValue(0, k);
            q.exec();
            while (q.next())
                sum += q.value(1).toInt();
            q.finish();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Teams);
}

// ---------------------------------------------------------------- posts

constexpr int Posts = 1000;

void BM_Posts1000InTransaction_Table(benchmark::State &state)
{
    auto t = openTable("TeilnSt", "");
    Field &card = t->FieldByName("SIKartenNr");
    int round = 0;
    for (auto _ : state) {
        ++round;
        // One transaction for each iteration: the 1,000 posts share a commit, and that commit is
        // inside the measured time.
        Transaction tx(*g_db);
        for (int i = 0; i < Posts; ++i) {
            // Team and leg repeat together after 280 steps: i = 0 and i = 280 both give team 1,
            // leg 1, row 11. A pass therefore changes 280 different rows, each three or four
            // times.
            const int s = 1 + (i * 7) % Teams;
            if (!t->Locate("IdNr", s * 10 + 1 + i % Legs))
                continue;
            t->Edit();
            // round makes the numbers differ from those of the pass before: 501000 to 501999
            // first, then 502000 onwards. A post thus does not write back the value just stored.
            card.SetAsInteger(500000 + round * Posts + i);
            t->Post();
        }
        tx.commit();
    }
    state.SetItemsProcessed(state.iterations() * Posts);
}

void BM_Posts1000InTransaction_Plain(benchmark::State &state)
{
    QSqlQuery q(g_db->connection());
    // _ver is not a declared field either, and a direct UPDATE has to raise it itself. Rows are
    // chosen as in the Table half, but one statement replaces Locate, Edit and Post.
    q.prepare("UPDATE TeilnSt SET SIKartenNr = ?, _ver = _ver + 1 WHERE IdNr = ?");
    int round = 0;
    for (auto _ : state) {
        ++round;
        Transaction tx(*g_db);
        for (int i = 0; i < Posts; ++i) {
            const int s = 1 + (i * 7) % Teams;
            q.bindValue(0, 600000 + round * Posts + i);
            q.bindValue(1, s * 10 + 1 + i % Legs);
            q.exec();
        }
        tx.commit();
    }
    state.SetItemsProcessed(state.iterations() * Posts);
}

} // namespace

BENCHMARK(BM_IterateRunners_Table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterateRunners_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterateCards_Table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterateCards_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateTeamLeg_Table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateTeamLeg_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateCardOtherOrder_Table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateCardOtherOrder_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangePerCategory_Table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangePerCategory_Plain)->Unit(benchmark::kMillisecond);
// The posts stay last because benchmarks run in the order of registration by default. They replace
// card numbers that the card lookups above search for, so running them earlier would turn some of
// those searches into misses.
BENCHMARK(BM_Posts1000InTransaction_Table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Posts1000InTransaction_Plain)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Needed before the first database is opened, as Qt loads its SQL drivers as plugins through
    // the application object.
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    createEvent();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // g_db is a global and would outlive main's locals. Letting it go here drops this hold on the
    // database before dir removes the folder and before the application object ends.
    g_db.reset();
    return 0;
}
