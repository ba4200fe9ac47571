// Categories set up before a team file is read through "Importieren" of the
// event menu of the real main window, under every team option and both
// category options. "Kategorien: Loeschen und neu erzeugen" (the default of a
// new program folder) keeps a category a team still needs, a category the
// file names keeps what the file does not give (fees, courses, start,
// emergency start, restart, text, free fields), a category nothing needs goes,
// named with each value typed for it; no team is left on a category that is
// gone.

#include "ImportProtocol.h"

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "data/WKZeit.h"
#include "platform/db/Database.h"

#include <QRegularExpression>

namespace rdesk::test {
namespace {

// A category as the categories window makes it: the defaults of a new one,
// then `values`.
void AddCategory(const QList<std::pair<const char *, QVariant>> &values)
{
    db::Table t;
    UrWKDaten->AttachTable(t);
    t.SetTableName(QStringLiteral("Kat"));
    t.Open();
    t.Append();
    RlyWKDaten->SetKatDefaults(t);
    for (const auto &[field, value] : values)
        t.FieldByName(QLatin1String(field)).SetValue(value);
    t.Post();
}

// What was typed for a category, its long name aside.
QStringList CategoryAsStored(int nr)
{
    const QStringList fields{"KatNr",   "KatKurz",  "AnzL",       "Startgeld", "Startgeld2", "KatTx",
                             "BahnNr1", "BahnNr2",  "StartNr1",   "StartZ1",   "NotStartZ1", "RestartStr",
                             "RestartZ", "RestartL", "RestartZM", "Num1"};
    return Rows("Kat", fields).filter(QRegularExpression(QStringLiteral("^%1\\|").arg(nr)));
}

// A new event: H21 (fees 40/35, text, courses of both legs, start 10:00,
// emergency start 12:00, restart, a free number), D21 with the typed team
// "Bern D" (start number 7, club 1) that the file does not give, Mix, and
// H45 (start 10:05:00 as a time of day), which nothing needs; H21 has the
// team of start number 8 (club 8). The protocol names H45's start as typed.
void SetUpEvent(EmptyProgram &program)
{
    NewEvent(program);
    AddRow("Club", {{"ClubNr", 1}, {"Ort", QStringLiteral("Bern")}, {"Abk", "OLB"}});
    AddRow("Club", {{"ClubNr", 8}, {"Ort", QStringLiteral("Solothurn")}, {"Abk", "OLS"}});
    AddCategory({{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren Elite"}, {"AnzL", 2}, {"Startgeld", 40.0},
                 {"Startgeld2", 35.0}, {"KatTx", "Elite mit Zielsprint"}, {"BahnNr1", 1}, {"BahnNr2", 2},
                 {"StartNr1", 101}, {"StartZ1", 360000}, {"NotStartZ1", 432000}, {"RestartStr", 2},
                 {"RestartZ", 468000}, {"RestartL", 18000}, {"RestartZM", 504000}, {"Num1", 5}});
    AddCategory({{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen Elite"}, {"AnzL", 2}, {"Startgeld", 40.0}});
    AddCategory({{"KatNr", 3}, {"KatKurz", "Mix"}, {"KatLang", "Mixed"}, {"AnzL", 2}, {"Startgeld", 30.0}});
    // H45's start typed as 10:05:00 under "Absolute Uhrzeit" (the start lists' default)
    ASSERT_TRUE(NavAppCfg->StZAbs);
    AddCategory({{"KatNr", 4}, {"KatKurz", "H45"}, {"KatLang", "Herren 45"}, {"AnzL", 2}, {"Startgeld", 25.0},
                 {"KatTx", "Senioren"}, {"StartZ1", DiffWKZeit(10 * 36000 + 5 * 600, UrWKCfg->ZT)}});
    AddTeam(1, 7, QStringLiteral("Bern D"), 1, 2, 2);
    AddTeam(2, 8, QStringLiteral("Solothurn"), 8, 1, 2);
    UrAppCfg->CSVDelim = 1;
    UrAppCfg->CSVStringDelim = 0;
}

int TeamsOnMissingCategories()
{
    db::Table teiln;
    UrWKDaten->AttachTable(teiln);
    teiln.SetTableName(QStringLiteral("Teiln"));
    teiln.Open();
    return teiln.GetDatabase()
        ->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE KatNr NOT IN (SELECT KatNr FROM Kat)"))
        .toInt();
}

} // namespace

// The team file gives team 8 in H21 (with the long name "Herren", no start)
// and team 9 in Mix. "Nur vorhandene aendern" refuses team 9 (not in the
// event), "Alle neu hinzufuegen" team 8 (the start number of a club's team).
// Under "Vorhandene benutzen" every category stays as it was; under
// "Loeschen und neu erzeugen" a category a line takes gets the file's names
// and keeps what was typed for it, D21 stays for "Bern D" wherever that team
// stays, H21 stays for team 8 when the file's line of it is refused, and the
// others go, each named with its values. "Bern D" keeps its category in the
// team window.
TEST(CategoryImport, TheEventImportKeepsEveryCategoryATeamNeedsWithWhatWasTypedForIt)
{
    const struct
    {
        const char *teams;
        const char *categories;
        QStringList teamsAfter;      // start number and category, by id
        QStringList categoriesAfter; // number and long name
        int found;                   // "Kategorien": "Gefunden"
        int changed, deleted;        // under "Loeschen und neu erzeugen"
        QStringList kept;            // named as still needed by a team
    } cases[] = {
        {"rb_TeilnNeu", "rb_WKImportKatUse", {"8|1", "9|3"},
         {"1|Herren Elite", "2|Damen Elite", "3|Mixed", "4|Herren 45"}, 2, 0, 0, {}},
        {"rb_TeilnUpdate", "rb_WKImportKatUse", {"7|2", "8|1"},
         {"1|Herren Elite", "2|Damen Elite", "3|Mixed", "4|Herren 45"}, 1, 0, 0, {}},
        {"rb_TeilnAdd", "rb_WKImportKatUse", {"7|2", "8|1", "9|3"},
         {"1|Herren Elite", "2|Damen Elite", "3|Mixed", "4|Herren 45"}, 1, 0, 0, {}},
        {"rb_TeilnAddUpdate", "rb_WKImportKatUse", {"7|2", "8|1", "9|3"},
         {"1|Herren Elite", "2|Damen Elite", "3|Mixed", "4|Herren 45"}, 2, 0, 0, {}},
        {"rb_TeilnNeu", "rb_WKImportKatNeu", {"8|1", "9|3"}, {"1|Herren", "3|Mixed"}, 2, 1, 2, {}},
        {"rb_TeilnUpdate", "rb_WKImportKatNeu", {"7|2", "8|1"}, {"1|Herren", "2|Damen Elite"}, 1, 1, 2,
         {"2 D21 Damen Elite"}},
        {"rb_TeilnAdd", "rb_WKImportKatNeu", {"7|2", "8|1", "9|3"}, {"1|Herren Elite", "2|Damen Elite", "3|Mixed"}, 1,
         0, 1, {"1 H21 Herren Elite", "2 D21 Damen Elite"}},
        {"rb_TeilnAddUpdate", "rb_WKImportKatNeu", {"7|2", "8|1", "9|3"}, {"1|Herren", "2|Damen Elite", "3|Mixed"}, 2,
         1, 1, {"2 D21 Damen Elite"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.teams) + ", " + c.categories);
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        SetUpEvent(program);
        const QStringList h21 = CategoryAsStored(1);
        ASSERT_EQ(h21.size(), 1);

        const QString file = program.folder.file(QStringLiteral("wettkampf.csv"));
        WriteTeamFile(file, {TeamLine(QStringLiteral("8;\"Solothurn\";;;;;;8;\"OLS\";\"Solothurn\";;1;\"H21\";\"Herren\";2;;;;;;;40,00;;"),
                                      {"Ernst", "Fritz"}),
                             TeamLine(QStringLiteral("9;\"Mixte\";;;;;;8;\"OLS\";\"Solothurn\";;3;\"Mix\";\"Mixed\";2;;;;;;;30,00;;"),
                                      {"Gina", "Hans"})});
        TRlyWKImportForm *w = RunEventImport(program, file, {c.teams, "rb_WKImportClubUse", c.categories});
        ASSERT_NE(w, nullptr);
        const QStringList rows = Protocol(*w);
        const std::string shown = rows.join(u'\n').toStdString();
        const bool anew = c.categories == std::string("rb_WKImportKatNeu");

        EXPECT_EQ(Rows("Teiln", {"StartNr", "KatNr"}), c.teamsAfter) << shown;
        EXPECT_EQ(TeamsOnMissingCategories(), 0) << shown;
        EXPECT_EQ(Rows("Kat", {"KatNr", "KatLang"}), c.categoriesAfter) << shown;
        EXPECT_EQ(CategoryAsStored(1), h21) << shown;
        EXPECT_EQ(CountCells(rows, "Kategorien"), (QStringList{"0", QString::number(c.found), "0"})) << shown;
        const auto onlyAnew = [&](int count) { return anew ? QStringList{"", QString::number(count), ""} : QStringList(); };
        EXPECT_EQ(CountCells(rows, "Kategorien geaendert"), onlyAnew(c.changed)) << shown;
        EXPECT_EQ(CountCells(rows, "Kategorien geloescht"), onlyAnew(c.deleted)) << shown;
        // H45 and what was typed for it go under the categories anew
        EXPECT_EQ(HasRow(rows, QStringLiteral("4 H45 Herren 45"), "Kategorie geloescht: keine Staffel nennt sie"), anew)
            << shown;
        for (const QString &value : {Translate(QStringLiteral("Startgeld")) + QStringLiteral(": 25"),
                                     Translate(QStringLiteral("Zusatztext")) + QStringLiteral(": Senioren"),
                                     Translate(QStringLiteral("StartZ1")) + QStringLiteral(": 10:05:00")})
            EXPECT_EQ(HasRow(rows, QStringLiteral("4 ") + value, "Angabe nicht uebernommen: Kategorie geloescht"), anew)
                << value.toStdString() << '\n'
                << shown;
        for (const QString &kept : c.kept)
            EXPECT_TRUE(HasRow(rows, kept, "Kategorie wird noch von einer Staffel genannt: nicht geloescht"))
                << kept.toStdString() << '\n'
                << shown;
        EXPECT_EQ(rows.filter(Translate(QStringLiteral("Kategorie wird noch von einer Staffel genannt: nicht geloescht"))).size(),
                  c.kept.size())
            << shown;
        w->close();
        QApplication::processEvents();

        // "Bern D", where it stays, is shown in the team window with its category
        if (c.teamsAfter.contains(QStringLiteral("7|2"))) {
            TChildForm *teams = program.open("miMldTeilnehmer");
            ASSERT_NE(teams, nullptr);
            auto *grid = teams->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid"));
            ASSERT_NE(grid, nullptr);
            const QModelIndex cell = CellOf(grid, QStringLiteral("StBez"), QStringLiteral("Bern D"), QStringLiteral("KatNr"));
            ASSERT_TRUE(cell.isValid()) << ColumnTexts(grid, QStringLiteral("StBez")).join(u',').toStdString();
            EXPECT_EQ(cell.data().toString().trimmed(), QStringLiteral("D21"));
            teams->close();
            QApplication::processEvents();
        }
    }
}

} // namespace rdesk::test
