// Files read through "Meldungen > Meldungen importieren" of the real main
// window, opened with the mouse from the menus, the file kind and name
// chosen and "Import" clicked as a user does: one rule decides who each
// person and each team is. The entry system's list read through "Nur
// Laeufernamen" after the program drew its own start numbers leaves each
// team its runners; a list that moves a team to another category with
// another team's start number, or keeps an entry id of before the ids were
// exchanged, finds the team whose runners it names; "Müller" and "Mueller"
// exchanged by a club's file take their values along; two teams exchanging
// their leg-2 runners keep each her values; a leg with a finish that gets
// another runner is named.

#include "ImportProtocol.h"

#include "data/RlyWKDaten.h"
#include "data/WKInterface.h"
#include "entries/imports/MldImportFormBase.h"

#include <QMenu>
#include <QMenuBar>

namespace rdesk::test {
namespace {

// A new event with categories H21 (3 legs) and D21 (2 legs), club 7 OLZ
// Zürich, and teams 5 ("alt": Alt1..Alt3) and 6 ("zwei": Sechs1..Sechs3) of
// club 7 in H21, each runner with a card, id and free field of her own;
// `text3` the entry ids the teams keep (empty: teams read from a team file).
void TeamsOfOlz(EmptyProgram &program, const QString &five = {}, const QString &six = {})
{
    NewEvent(program);
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 3}});
    AddRow("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen"}, {"AnzL", 2}});
    AddRow("Club", {{"ClubNr", 7}, {"Abk", "OLZ"}, {"Ort", QStringLiteral("Zürich")}});
    const struct
    {
        int id, startNr;
        const char *bez, *runner;
        QString text3;
    } teams[] = {{1, 5, "alt", "Alt", five}, {2, 6, "zwei", "Sechs", six}};
    for (const auto &t : teams) {
        AddRow("Teiln", {{"IdNr", t.id}, {"StartNr", t.startNr}, {"KatNr", 1}, {"ClubNr", 7}, {"StBez", t.bez}, {"Text3", t.text3}});
        for (int leg = 1; leg <= 3; ++leg)
            AddRow("TeilnSt", {{"IdNr", t.id * 10 + leg}, {"StIdNr", t.id}, {"LNr", leg},
                               {"Name", QStringLiteral("%1%2").arg(QLatin1String(t.runner)).arg(leg)}, {"Vorname", "Vor"},
                               {"SIKartenNr", t.startNr * 100 + leg}, {"DBIdNr", QStringLiteral("P%1").arg(t.id * 10 + leg)},
                               {"Text1", QStringLiteral("frei%1").arg(t.id * 10 + leg)}});
    }
    UrAppCfg->CSVDelim = 1;
    UrAppCfg->CSVStringDelim = 0;
}

// Opens "Meldungen > Meldungen importieren > `item`" with the mouse.
TMldImportFormBase *OpenImport(EmptyProgram &program, const char *item)
{
    TRlyMainForm &main = *program.main;
    main.UpdateMenus();
    auto *meldungen = main.findChild<QMenu *>(QStringLiteral("miMldMenue"));
    auto *importieren = main.findChild<QMenu *>(QStringLiteral("miMldImport"));
    QMenuBar *bar = main.mn_HauptMenue;
    if (!meldungen || !importieren || !bar) {
        ADD_FAILURE() << "no menu \"Meldungen importieren\"";
        return nullptr;
    }
    QList<QWidget *> before;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before << w;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(meldungen->menuAction()).center());
    EXPECT_TRUE(eventually([&] { return meldungen->isVisible(); }));
    QTest::mouseClick(meldungen, Qt::LeftButton, {}, meldungen->actionGeometry(importieren->menuAction()).center());
    EXPECT_TRUE(eventually([&] { return importieren->isVisible(); }));
    QAction *action = program.item(item);
    QTest::mouseClick(importieren, Qt::LeftButton, {}, importieren->actionGeometry(action).center());
    TMldImportFormBase *window = nullptr;
    EXPECT_TRUE(eventually([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TMldImportFormBase *>(w); f && f->isVisible() && !before.contains(f))
                window = f;
        return window != nullptr;
    })) << item;
    if (window) {
        EXPECT_TRUE(showActive(*window));
    }
    return window;
}

// Chooses the file kind by its button, types the file's name and clicks
// "Import"; the protocol's rows once the window shows them.
QStringList ImportWith(TMldImportFormBase &window, const char *kind, const QString &file)
{
    if (window.IsReportMode())
        window.miReportEnde->trigger();
    QApplication::processEvents();
    auto *button = window.findChild<QRadioButton *>(QLatin1String(kind));
    EXPECT_NE(button, nullptr) << kind;
    if (!button)
        return {};
    // on its round mark, where a user clicks it
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->height() / 2, button->height() / 2));
    EXPECT_TRUE(button->isChecked()) << kind;
    TypeInto(window.ImportFileEdit(), file);
    auto *import = window.findChild<QToolButton *>(QStringLiteral("tbReport"));
    EXPECT_TRUE(import && import->isVisible() && import->isEnabled()) << "no tool button \"Import\"";
    if (!import)
        return {};
    QTest::mouseClick(import, Qt::LeftButton);
    EXPECT_TRUE(eventually([&] { return window.IsReportMode(); }));
    return Protocol(window);
}

// An entry list of club 7 with the entries given (entry id, bib, team name,
// class, persons "Family" on legs 1, 2, ...).
QByteArray EntryList(const QList<std::tuple<QString, QString, QString, QString, QStringList>> &entries)
{
    QString body;
    for (const auto &[id, bib, name, kat, persons] : entries) {
        QString p;
        for (int leg = 1; leg <= persons.size(); ++leg)
            p += QStringLiteral("<Person><PersonName><Family>%1</Family><Given>Vor</Given></PersonName></Person>"
                                "<TeamSequence>%2</TeamSequence>")
                     .arg(persons.at(leg - 1))
                     .arg(leg);
        body += QStringLiteral("<Entry>%1%2<TeamName>OLZ Zürich %3</TeamName>%4<EntryClass><ClassShortName>%5"
                               "</ClassShortName></EntryClass></Entry>")
                    .arg(id.isEmpty() ? QString() : QStringLiteral("<EntryId>%1</EntryId>").arg(id),
                         bib.isEmpty() ? QString() : QStringLiteral("<BibNumber>%1</BibNumber>").arg(bib), name, p, kat);
    }
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n"
                           "<EntryList><ClubEntry><Club><ClubId>7</ClubId><Name>OLZ Zürich</Name><ShortName>OLZ</ShortName>"
                           "</Club>")
            + body + QStringLiteral("</ClubEntry></EntryList>"))
        .toUtf8();
}

// The runners of the teams as stored: team, leg, name, card, id, free field.
QStringList Runners()
{
    return Rows("TeilnSt", {"StIdNr", "LNr", "Name", "SIKartenNr", "DBIdNr", "Text1"});
}
QStringList RunnersBefore(const QList<std::pair<int, QString>> &order)
{
    QStringList rows;
    for (const auto &[team, runner] : order)
        for (int leg = 1; leg <= 3; ++leg) {
            const int id = (runner == QLatin1String("Alt") ? 1 : 2) * 10 + leg;
            const int startNr = runner == QLatin1String("Alt") ? 5 : 6;
            rows << QStringList{QString::number(team), QString::number(leg), runner + QString::number(leg),
                                QString::number(startNr * 100 + leg), QStringLiteral("P%1").arg(id),
                                QStringLiteral("frei%1").arg(id)}
                        .join(u'|');
        }
    return rows;
}

// Names the runner row `id` anew.
void RenameRunner(int id, const QString &name, const QString &vorname)
{
    db::Table t;
    UrWKDaten->AttachTable(t);
    t.SetTableName(QStringLiteral("TeilnSt"));
    t.Open();
    ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), id));
    t.Edit();
    t.FieldByName(QStringLiteral("Name")).SetAsString(name);
    t.FieldByName(QStringLiteral("Vorname")).SetAsString(vorname);
    t.Post();
}

std::string ShownProtocol(const QStringList &rows)
{
    return rows.join(u'\n').toStdString();
}

// Teams read from a team file, start numbers drawn again in the program,
// then the entry system's list with its own start numbers through "Nur
// Laeufernamen": each team keeps its runners and their values, and the
// protocol names the start numbers that point at other teams.
TEST(ImportMatcher, TheEntrySystemsStartNumbersDecideNothingInTheRunnerWindow)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    TeamsOfOlz(program);
    auto *window = OpenImport(program, "miMldImportLaeufer");
    ASSERT_NE(window, nullptr);
    const QString file = program.folder.file(QStringLiteral("meldungen.xml"));
    WriteImportFile(file, EntryList({{"E1", "6", "alt", "H21", {"Alt1", "Alt2", "Alt3"}},
                               {"E2", "5", "zwei", "H21", {"Sechs1", "Sechs2", "Sechs3"}}}));
    const QStringList rows = ImportWith(*window, "rb_XML", file);
    EXPECT_EQ(Runners(), RunnersBefore({{1, QStringLiteral("Alt")}, {2, QStringLiteral("Sechs")}})) << ShownProtocol(rows);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const QString &r) {
        return r.contains(QStringLiteral("Startnummer der Datei hat eine Staffel anderer Läufer"));
    })) << ShownProtocol(rows);
    window->close();
}

// "Staffeln": a list that moves team "alt" to D21 with team "zwei"'s start
// number, and one that keeps an entry id of before the ids were exchanged
// while it renames and moves the team: the team whose runners the list
// names is found, the other team keeps its runners.
TEST(ImportMatcher, AListFindsTheTeamWhoseRunnersItNamesInTheTeamWindow)
{
    const struct
    {
        const char *what;
        QString five, six; // entry ids kept
        QByteArray list;
        QString bez;
    } cases[] = {
        {"another team's start number", "E5", "E6", EntryList({{"", "6", "alt", "D21", {"Alt1", "Alt2"}}}), "alt"},
        {"an entry id of before", "E5", "E6",
         EntryList({{"E6", "", "neu", "D21", {"Alt1", "Alt2"}}, {"E5", "", "zwei", "H21", {"Sechs1", "Sechs2", "Sechs3"}}}),
         "neu"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        TeamsOfOlz(program, c.five, c.six);
        auto *window = OpenImport(program, "miMldImportAlles");
        ASSERT_NE(window, nullptr);
        const QString file = program.folder.file(QStringLiteral("meldungen.xml"));
        WriteImportFile(file, c.list);
        const QStringList rows = ImportWith(*window, "rb_XML", file);
        QStringList expected = RunnersBefore({{1, QStringLiteral("Alt")}, {2, QStringLiteral("Sechs")}});
        expected.removeAt(2); // Alt3: team "alt" runs two legs now
        EXPECT_EQ(Runners(), expected) << ShownProtocol(rows);
        EXPECT_EQ(Rows("Teiln", {"IdNr", "StartNr", "KatNr", "StBez"}),
                  (QStringList{QStringLiteral("1|5|2|") + c.bez, "2|6|1|zwei"}))
            << ShownProtocol(rows);
        window->close();
    }
}

// A club's team file exchanges "Müller Jan" and "Mueller Jan" (a folded
// spelling of another person): each takes his values along.
TEST(ImportMatcher, FoldedTwinsExchangedByAClubsFileTakeTheirValuesAlong)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    TeamsOfOlz(program);
    for (const auto &[leg, name] : {std::pair{1, QStringLiteral("Müller")}, std::pair{2, QStringLiteral("Mueller")}})
        RenameRunner(10 + leg, name, QStringLiteral("Jan"));
    auto *window = OpenImport(program, "miMldImportAlles");
    ASSERT_NE(window, nullptr);
    const QString file = program.folder.file(QStringLiteral("club.csv"));
    WriteImportFile(file, (RlyWKDaten->WriteTeilnHeader(TInterfaceOptions{})
                     + QStringLiteral("\r\n5;alt;;;;;;7;OLZ;Zürich;;1;;;;;;;;;;;;Mueller;Jan;;;;;;;;;;Müller;Jan;;;;;;;;;;Alt3;Vor;;;;;;;;;;\r\n"))
                        .toUtf8());
    const QStringList rows = ImportWith(*window, "rb_CSV", file);
    EXPECT_EQ(Rows("TeilnSt", {"IdNr", "LNr", "Name", "SIKartenNr", "DBIdNr"}).mid(0, 2),
              (QStringList{"11|1|Mueller|502|P12", "12|2|Müller|501|P11"}))
        << ShownProtocol(rows);
    window->close();
}

// "Müller Vor" of team "alt" and "Mueller Vor" of team "zwei" (each with
// the read-out of her card), read from the club's entry list through the
// real window: each is found by her own spelling first. Exchanged between
// the teams, each takes her values and read-out along, and the protocol
// says so; the two teams entered again as new teams, each keeping only its
// twin, keep their twins whatever the order of the list's entries.
TEST(ImportMatcher, FoldAlikeTwinsOfTwoTeamsAreFoundByTheirOwnSpelling)
{
    const QStringList newTeams[] = {{"Müller", "Neu1", "Neu2"}, {"Mueller", "Neu3", "Neu4"}};
    const struct
    {
        const char *what;
        QByteArray list;
        QString leg1Alt, leg1Zwei; // the runners of leg 1 afterwards, as Runners() shows them
        QString readOuts;          // card and runner row of each read-out
        bool moved;                // each named as gone with her values to the other team
    } cases[] = {
        {"exchanged", EntryList({{"E5", "", "alt", "H21", {"Mueller", "Alt2", "Alt3"}}, {"E6", "", "zwei", "H21", {"Müller", "Sechs2", "Sechs3"}}}),
         "1|1|Mueller|601|P21|frei21", "2|1|Müller|501|P11|frei11", "501|21 601|11", true},
        {"entered again as new teams", EntryList({{"", "", "drei", "H21", newTeams[0]}, {"", "", "vier", "H21", newTeams[1]}}),
         "1|1|Müller|501|P11|frei11", "2|1|Mueller|601|P21|frei21", "501|11 601|21", false},
        {"entered again as new teams, the other order",
         EntryList({{"", "", "vier", "H21", newTeams[1]}, {"", "", "drei", "H21", newTeams[0]}}),
         "1|1|Müller|501|P11|frei11", "2|1|Mueller|601|P21|frei21", "501|11 601|21", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        TeamsOfOlz(program, QStringLiteral("E5"), QStringLiteral("E6"));
        for (const auto &[id, name] : {std::pair{11, QStringLiteral("Müller")}, std::pair{21, QStringLiteral("Mueller")}}) {
            RenameRunner(id, name, QStringLiteral("Vor"));
            AddRow("SITeiln", {{"IdNr", id}, {"SIKartenNr", id == 11 ? 501 : 601}});
        }
        auto *window = OpenImport(program, "miMldImportAlles");
        ASSERT_NE(window, nullptr);
        const QString file = program.folder.file(QStringLiteral("meldungen.xml"));
        WriteImportFile(file, c.list);
        const QStringList rows = ImportWith(*window, "rb_XML", file);
        const QStringList runners = Runners();
        EXPECT_EQ(runners.value(0), c.leg1Alt) << ShownProtocol(rows);
        EXPECT_EQ(runners.value(3), c.leg1Zwei) << ShownProtocol(rows);
        QStringList readOuts = Rows("SITeiln", {"SIKartenNr", "IdNr"});
        readOuts.sort();
        EXPECT_EQ(readOuts.join(u' '), c.readOuts) << ShownProtocol(rows);
        EXPECT_EQ(Rows("Teiln", {"IdNr"}).size(), 2) << ShownProtocol(rows);
        for (const char *name : {"Müller Vor", "Mueller Vor"}) {
            const auto said = [&](const char *message) {
                return std::any_of(rows.begin(), rows.end(), [&](const QString &r) {
                    return r.contains(QString::fromUtf8(name)) && r.contains(QString::fromUtf8(message));
                });
            };
            EXPECT_EQ(said("in einer anderen Staffel: seine Angaben gehen mit"), c.moved) << name << '\n' << ShownProtocol(rows);
            EXPECT_FALSE(said("nicht mehr in der Staffel")) << name << '\n' << ShownProtocol(rows);
        }
        window->close();
    }
}

// "Mueller Vor" runs leg 1 of team "alt" (start number 5), "Müller Vor" leg 1
// of team "zwei" (6); a new entry of the club names "Müller Vor" with two
// newcomers. It is team "zwei", whose runner it spells, never "alt", whose
// runner it fits only as other systems write the name (though "alt" would
// come first by its start number): "alt" keeps its runners and their values,
// and "Müller Vor" hers on her leg. Also where the entry names one more
// runner of each team.
TEST(ImportMatcher, AnEntryIsTheTeamOfTheRunnerItSpellsNotOfOneItFitsOnlyFolded)
{
    const struct
    {
        const char *what;
        QStringList persons; // of the new entry
    } cases[] = {
        {"with two newcomers", {"Müller", "Neu2", "Neu3"}},
        {"with a newcomer and a runner of each team", {"Müller", "Alt2", "Sechs3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        TeamsOfOlz(program);
        RenameRunner(11, QStringLiteral("Mueller"), QStringLiteral("Vor"));
        RenameRunner(21, QString::fromUtf8("Müller"), QStringLiteral("Vor"));
        auto *window = OpenImport(program, "miMldImportAlles");
        ASSERT_NE(window, nullptr);
        const QString file = program.folder.file(QStringLiteral("meldungen.xml"));
        WriteImportFile(file, EntryList({{"", "", "drei", "H21", c.persons}}));
        const QStringList rows = ImportWith(*window, "rb_XML", file);
        EXPECT_EQ(Rows("Teiln", {"IdNr", "StartNr", "StBez"}), (QStringList{"1|5|alt", "2|6|drei"})) << ShownProtocol(rows);
        const QStringList runners = Runners();
        EXPECT_EQ(runners.mid(0, 3), (QStringList{"1|1|Mueller|501|P11|frei11", "1|2|Alt2|502|P12|frei12",
                                                  "1|3|Alt3|503|P13|frei13"}))
            << ShownProtocol(rows);
        EXPECT_EQ(runners.value(3), QString::fromUtf8("2|1|Müller|601|P21|frei21")) << ShownProtocol(rows);
        window->close();
    }
}

// Two new entries of the club each name one runner of team "alt" ("Alt1" on
// leg 1, "Alt2" on leg 2) beside newcomers: they weigh alike for "alt".
// Which of them is the team is decided by what they say, not by their order
// in the list: read in either order, the list stores the same teams, and
// "Alt1" and "Alt2" keep their values wherever they run.
TEST(ImportMatcher, TwoEntriesThatWeighAlikeForATeamAreDecidedByWhatTheySay)
{
    const std::tuple<QString, QString, QString, QString, QStringList> entries[] = {
        {"", "", "neuA", "H21", {"Alt1", "NeuA2", "NeuA3"}},
        {"", "", "neuB", "H21", {"NeuB1", "Alt2", "NeuB3"}},
    };
    QList<QStringList> teams, runners;
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "the list in the other order" : "the list in its order");
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        TeamsOfOlz(program);
        auto *window = OpenImport(program, "miMldImportAlles");
        ASSERT_NE(window, nullptr);
        const QString file = program.folder.file(QStringLiteral("meldungen.xml"));
        WriteImportFile(file, reversed ? EntryList({entries[1], entries[0]}) : EntryList({entries[0], entries[1]}));
        const QStringList rows = ImportWith(*window, "rb_XML", file);
        teams << Rows("Teiln", {"IdNr", "StartNr", "KatNr", "StBez"});
        runners << Runners();
        runners.last().sort();
        EXPECT_EQ(teams.last().size(), 3) << ShownProtocol(rows);
        EXPECT_TRUE(teams.last().contains("2|6|1|zwei")) << ShownProtocol(rows);
        for (const char *kept : {"|Alt1|501|P11|frei11", "|Alt2|502|P12|frei12"})
            EXPECT_EQ(runners.last().filter(QLatin1String(kept)).size(), 1) << kept << '\n' << ShownProtocol(rows);
        window->close();
    }
    EXPECT_EQ(teams.value(1), teams.value(0));
    EXPECT_EQ(runners.value(1), runners.value(0));
}

// "Nur Laeufernamen": a runner file in which two teams exchange their leg-2
// runners (no cards given): each keeps her card, id and free field in her
// new team; nobody is named as gone.
TEST(ImportMatcher, RunnersExchangedBetweenTeamsKeepTheirValues)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    TeamsOfOlz(program);
    auto *window = OpenImport(program, "miMldImportLaeufer");
    ASSERT_NE(window, nullptr);
    const QString file = program.folder.file(QStringLiteral("laeufer.csv"));
    WriteImportFile(file, (RlyWKDaten->WriteTeilnStHeader(TInterfaceOptions{})
                     + QStringLiteral("\r\n5;2;Sechs2;Vor;;;;;;;;;;;;;;\r\n6;2;Alt2;Vor;;;;;;;;;;;;;;\r\n"))
                        .toUtf8());
    const QStringList rows = ImportWith(*window, "rb_CSV", file);
    const QStringList runners = Runners();
    EXPECT_EQ(runners.value(1), "1|2|Sechs2|602|P22|frei22") << ShownProtocol(rows);
    EXPECT_EQ(runners.value(4), "2|2|Alt2|502|P12|frei12") << ShownProtocol(rows);
    EXPECT_FALSE(std::any_of(rows.begin(), rows.end(), [](const QString &r) { return r.contains(QStringLiteral("nicht mehr in der Staffel")); }))
        << ShownProtocol(rows);
    window->close();
}

// After the race: a club's file exchanges legs 1 and 2, which have their
// finishes: the protocol names both legs, whose finishes stay.
TEST(ImportMatcher, ALegWithAFinishThatGetsAnotherRunnerIsNamed)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    TeamsOfOlz(program);
    {
        db::Table t;
        UrWKDaten->AttachTable(t);
        t.SetTableName(QStringLiteral("Teiln"));
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), 1));
        t.Edit();
        t.FieldByName(QStringLiteral("Ziel1")).SetAsInteger(40000);
        t.FieldByName(QStringLiteral("Start2")).SetAsInteger(40000);
        t.FieldByName(QStringLiteral("Ziel2")).SetAsInteger(48000);
        t.Post();
    }
    auto *window = OpenImport(program, "miMldImportAlles");
    ASSERT_NE(window, nullptr);
    const QString file = program.folder.file(QStringLiteral("club.csv"));
    WriteImportFile(file, (RlyWKDaten->WriteTeilnHeader(TInterfaceOptions{})
                     + QStringLiteral("\r\n5;alt;;;;;;7;OLZ;Zürich;;1;;;;;;;;;;;;Alt2;Vor;;;;;;;;;;Alt1;Vor;;;;;;;;;;Alt3;Vor;;;;;;;;;;\r\n"))
                        .toUtf8());
    const QStringList rows = ImportWith(*window, "rb_CSV", file);
    for (const char *leg : {"Strecke 1: Alt1 Vor -> Alt2 Vor", "Strecke 2: Alt2 Vor -> Alt1 Vor"})
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const QString &r) {
            return r.contains(QLatin1String(leg)) && r.contains(QStringLiteral("Strecke hat schon eine Zielzeit"));
        })) << leg << '\n'
            << ShownProtocol(rows);
    EXPECT_EQ(Rows("Teiln", {"IdNr", "Ziel1", "Ziel2"}).value(0), "1|40000|48000");
    window->close();
}

} // namespace
} // namespace rdesk::test
