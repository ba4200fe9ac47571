/*
 * Builds the relay event that benchmarks run against. TBenchProgram sets up a temporary program
 * folder and the published settings, configuration and event database objects, in that order, and
 * creates event 1. FillRelay then posts categories, clubs, teams and runners through tables
 * attached to that database, letting the caller's callbacks adjust each row before it is posted.
 * FillFinishRelay builds on both and adds the one course part its runners refer to.
 */
#include "BenchEvent.h"

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "platform/Paths.h"
#include "platform/db/Db.h"

namespace rdesk::bench {

// Each object is published before the next one is constructed, and the program folder is set
// before any of them exists. CreateEvent comes last, and a result other than 0 leaves Ok() false.
TBenchProgram::TBenchProgram()
{
    paths::setProgramFolder(m_dir.path());
    m_app = std::make_unique<TRlyAppCfg>();
    PublishAppCfg(m_app.get());
    m_cfg = std::make_unique<TRlyWKCfg>();
    PublishWKCfg(m_cfg.get());
    m_daten = std::make_unique<TRlyWKDaten>();
    PublishWKDaten(m_daten.get());
    m_ok = m_daten->CreateEvent(1) == 0;
}

// The database object is withdrawn and destroyed while configuration and settings are still
// published. Those two are freed only after the body, as members, and m_dir goes last because it
// is declared first.
TBenchProgram::~TBenchProgram()
{
    PublishWKDaten(nullptr);
    m_daten.reset();
    PublishWKCfg(nullptr);
    PublishAppCfg(nullptr);
    paths::setProgramFolder({});
}

std::unique_ptr<db::Table> TBenchProgram::OpenTable(const QString &name, bool archive)
{
    auto table = std::make_unique<db::Table>();
    archive ? m_daten->AttachArchiveTable(*table) : m_daten->AttachTable(*table);
    table->SetTableName(name);
    table->Open();
    return table;
}

int FillRelay(TRlyWKDaten &daten, const TRelayShape &shape, const TRelayRows &rows)
{
    db::Table kat, club, teiln, teilnSt;
    for (auto [table, name] : {std::pair{&kat, "Kat"}, std::pair{&club, "Club"}, std::pair{&teiln, "Teiln"},
                               std::pair{&teilnSt, "TeilnSt"}}) {
        daten.AttachTable(*table);
        table->SetTableName(QLatin1String(name));
        table->Open();
    }
    const auto set = [](db::Table &t, const char *field, const QVariant &value) {
        t.FieldByName(QLatin1String(field)).SetValue(value);
    };
    int posted = 0;
    // All four tables are attached through the same `daten`, so the transaction taken from one
    // table's database covers the rows of all. Leaving before commit() rolls everything back.
    db::Transaction transaction(*teiln.GetDatabase());
    for (int k = 1; k <= shape.Categories; ++k) {
        kat.Append();
        daten.SetKatDefaults(kat);
        set(kat, "KatNr", k);
        set(kat, "KatKurz", QStringLiteral("K%1").arg(k));
        set(kat, "KatLang", QStringLiteral("Kategorie %1").arg(k));
        set(kat, "AnzL", shape.Legs);
        // The callback runs after defaults and keys are set, so it can override either.
        if (rows.Kat)
            rows.Kat(kat, k);
        kat.Post();
        ++posted;
    }
    for (int c = 1; c <= shape.Clubs; ++c) {
        club.Append();
        daten.SetClubDefaults(club);
        set(club, "ClubNr", c);
        set(club, "Ort", QStringLiteral("Club %1").arg(c));
        set(club, "Abk", QStringLiteral("C%1").arg(c));
        if (rows.Club)
            rows.Club(club, c);
        club.Post();
        ++posted;
    }
    int runnerId = 0;
    // Team 401 of the default shape gets category 1 + 400 % 2 = 1 and club 1 + 400 % 400 = 1. The
    // max(1, ...) avoids a modulo by zero when a shape has no categories or clubs. Runner ids run
    // on across teams: with 7 legs, team 2 starts at runner 8.
    for (int team = 1; team <= shape.Teams; ++team) {
        teiln.Append();
        daten.SetTeilnDefaults(teiln);
        set(teiln, "IdNr", team);
        set(teiln, "StartNr", team);
        set(teiln, "KatNr", 1 + (team - 1) % std::max(1, shape.Categories));
        set(teiln, "ClubNr", 1 + (team - 1) % std::max(1, shape.Clubs));
        set(teiln, "StBez", QStringLiteral("Team %1").arg(team));
        if (rows.Team)
            rows.Team(teiln, team);
        teiln.Post();
        ++posted;
        for (int leg = 1; leg <= shape.Legs; ++leg) {
            teilnSt.Append();
            daten.SetTeilnStDefaults(teilnSt);
            set(teilnSt, "IdNr", ++runnerId);
            set(teilnSt, "StIdNr", team);
            set(teilnSt, "LNr", leg);
            set(teilnSt, "Name", QStringLiteral("Runner%1").arg(runnerId));
            set(teilnSt, "SIKartenNr", 100000 + runnerId);
            if (rows.Runner)
                rows.Runner(teilnSt, runnerId, leg);
            teilnSt.Post();
            ++posted;
        }
    }
    // The default shape posts 2 + 400 + 1960 + 13720 = 16082 rows.
    transaction.commit();
    return posted;
}

void FillFinishRelay(TBenchProgram &program, int teams, int legs)
{
    // Times are in tenths of a second, so the start time below is stored as 6000.
    constexpr int minute = 600;
    TRelayRows rows;
    rows.Kat = [legs](db::Table &kat, int) {
        kat.FieldByName(QStringLiteral("StartZ1")).SetAsInteger(10 * minute);
        for (int leg = 1; leg <= legs; ++leg)
            kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg)).SetAsInteger(1);
    };
    rows.Runner = [](db::Table &teilnSt, int, int) {
        teilnSt.FieldByName(QStringLiteral("Var")).SetAsString(QStringLiteral("A"));
    };
    FillRelay(program.Daten(), TRelayShape{teams, legs, 2, 400}, rows);
    // This part is posted after FillRelay has committed. Its BahnNr 1 and Var "A" must match what
    // the two callbacks wrote.
    auto bahnTeil = program.OpenTable(QStringLiteral("BahnTeil"));
    bahnTeil->Append();
    bahnTeil->FieldByName(QStringLiteral("IdNr")).SetAsInteger(1);
    bahnTeil->FieldByName(QStringLiteral("BahnNr")).SetAsInteger(1);
    bahnTeil->FieldByName(QStringLiteral("TbNr")).SetAsInteger(1);
    bahnTeil->FieldByName(QStringLiteral("Var")).SetAsString(QStringLiteral("A"));
    for (int k = 1; k <= 12; ++k)
        bahnTeil->FieldByName(QStringLiteral("CodeNr%1").arg(k)).SetAsInteger(30 + k);
    bahnTeil->FieldByName(QStringLiteral("CodeNr13")).SetAsInteger(-1);
    bahnTeil->Post();
}

} // namespace rdesk::bench
