// The runners a team file read through "Importieren" of the event menu of
// the real main window takes away or does not place, each named in the
// protocol and counted: the runner rows of a team the file puts into a
// category of fewer legs (with what was typed for them; a read-out stays,
// linked to no runner), the file's runners on legs the category does not
// have or after an empty leg group; a team put into another category or club
// is a row; a line that would make a category without legs is refused. A
// runner of the event whose row the file gives another person is named with
// the values he loses; a runner the file gives again (on his leg or another
// of his team) with the values it leaves empty.

#include "ImportProtocol.h"

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/WKTeilnDatei.h"
#include "entries/imports/RlyMldImport.h"
#include "platform/Codec.h"

#include <QRegularExpression>

namespace rdesk::test {
namespace {

// This year's entry list: club 1 "OLG Bern" with two teams of H21 (five
// legs), the runners of the second with the cards 10121 to 10125.
QByteArray EntryList()
{
    const auto entry = [](int n, const QStringList &names, int firstCard) {
        QString persons;
        for (int leg = 1; leg <= names.size(); ++leg) {
            persons += QStringLiteral("<Person sex=\"F\"><PersonName><Family>%1</Family><Given>Vor</Given></PersonName>"
                                      "%2</Person><TeamSequence>%3</TeamSequence>")
                           .arg(names.at(leg - 1),
                                firstCard > 0 ? QStringLiteral("<CCard><CCardId>%1</CCardId><PunchingUnitType value=\"SI\"/>"
                                                               "</CCard>")
                                                    .arg(firstCard + leg - 1)
                                              : QString())
                           .arg(leg);
        }
        return QStringLiteral("<Entry><EntryId>E%1</EntryId><TeamName>OLG Bern %1</TeamName>%2<EntryClass>"
                              "<ClassShortName>H21</ClassShortName></EntryClass></Entry>")
            .arg(n)
            .arg(persons);
    };
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n"
                           "<EntryList><ClubEntry><Club><ClubId>1</ClubId><Name>OLG Bern</Name></Club>")
            + entry(1, {"Anna", "Berta", "Cora", "Dora", "Eva"}, 0)
            + entry(2, {"Frida", "Gerda", "Hanna", "Ida", "Jana"}, 10121) + QStringLiteral("</ClubEntry></EntryList>"))
        .toUtf8();
}

// "Meldungen importieren" of the entries menu reads `file` as an IOF XML
// entry list with the options of a new program folder.
void ImportEntryList(EmptyProgram &program, const QString &file)
{
    auto *w = qobject_cast<TRlyMldImportForm *>(program.openAny("miMldImportAlles"));
    ASSERT_NE(w, nullptr);
    w->findChild<QRadioButton *>(QStringLiteral("rb_XML"))->click();
    w->ImportFileEdit()->setText(file);
    w->miReport->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(w->IsReportMode());
    // back from the protocol and closed: the event menu is free again
    w->miReportEnde->trigger();
    QApplication::processEvents();
    w->close();
    QApplication::processEvents();
}

// A new event with category 1 "H21" of five legs and this year's entry list
// read into it (teams 1 and 2 of club 1); CSV with ";" and the double quote
// for the event's team files.
void EnterThisYear(EmptyProgram &program)
{
    NewEvent(program);
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 5}, {"Startgeld", 40.0}});
    const QString entries = program.folder.file(QStringLiteral("meldungen.xml"));
    WriteImportFile(entries, EntryList());
    ImportEntryList(program, entries);
    ASSERT_EQ(Rows("Teiln", {"StartNr", "KatNr"}), (QStringList{"1|1", "2|1"}));
    UrAppCfg->CSVDelim = 1;
    UrAppCfg->CSVStringDelim = 0;
}

// The id of the runner row with card `card`.
int RunnerWithCard(int card)
{
    const QStringList rows = Rows("TeilnSt", {"SIKartenNr", "IdNr"}).filter(QRegularExpression(QStringLiteral("^%1\\|").arg(card)));
    return rows.size() == 1 ? rows.first().section(u'|', 1).toInt() : -1;
}

// A new event with category 1 "H21" of `legs` legs and the team of start
// number 8 of club 1 in it, its runners typed ("Ina", "Jo", ...); CSV with ";"
// and no text delimiter.
void SetUpTeam8(EmptyProgram &program, int legs)
{
    NewEvent(program);
    AddRow("Club", {{"ClubNr", 1}, {"Ort", QStringLiteral("Bern")}, {"Abk", "OLB"}});
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", legs}});
    AddTeam(1, 8, QStringLiteral("Bern"), 1, 1, legs);
    const QStringList names{"Ina", "Jo", "Kai", "Lea"};
    for (int leg = 1; leg <= legs; ++leg)
        SetRow("TeilnSt", "LNr", leg, {{"Name", names.at(leg - 1)}});
    UrAppCfg->CSVDelim = 1;
    UrAppCfg->CSVStringDelim = 0;
}

// A leg group of a team line: family and given name, year, sex, card, the
// rented flag and the database id (no times, no status).
QString Group(const QString &name, const QString &vorname, const QString &year = {}, const QString &sex = {},
              const QString &card = {}, const QString &rented = {}, const QString &id = {})
{
    return QStringLiteral("\"%1\";\"%2\";%3;%4;;;;;%5;%6;%7;").arg(name, vorname, year, sex, card, rented, id);
}

// The columns of a team of club 1 "OLB Bern" in category 1 "H21" of `legs`
// legs, start number `startNr` and designation `name`.
QString TeamColumns(int startNr, const QString &name, int legs)
{
    return QStringLiteral("%1;\"%2\";;;;;;1;\"OLB\";\"Bern\";;1;\"H21\";\"Herren\";%3;;;;;;;;;").arg(startNr).arg(name).arg(legs);
}

// A new event with category 1 "H21" of one leg and a team of club 1 for each
// of `starts` (start number, designation, its runner's family name, given
// name "Vor"); CSV with ";" and no text delimiter. The ids of the runner rows.
QList<int> SetUpOneLegTeams(EmptyProgram &program, const QList<std::tuple<int, QString, QString>> &starts)
{
    NewEvent(program);
    AddRow("Club", {{"ClubNr", 1}, {"Ort", QStringLiteral("Bern")}, {"Abk", "OLB"}});
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 1}});
    QList<int> runners;
    int id = 0;
    for (const auto &[startNr, name, runner] : starts) {
        AddTeam(++id, startNr, name, 1, 1, 1);
        SetRow("TeilnSt", "StIdNr", id, {{"Name", runner}, {"Vorname", QStringLiteral("Vor")}});
        runners << Rows("TeilnSt", {"StIdNr", "IdNr"}).filter(QRegularExpression(QStringLiteral("^%1\\|").arg(id))).value(0).section(u'|', 1).toInt();
    }
    UrAppCfg->CSVDelim = 1;
    UrAppCfg->CSVStringDelim = 0;
    return runners;
}

// A new event with category 1 "H21" of two legs and two teams of club 1
// "OLB Bern": start number 1 "Bern" with Alt Anna (card 500001) and Berg
// Beat (500002), start number 2 "Thun" with Cron Carla (500003) and Dorn Dora
// (500004); every card read. CSV with ";" and the double quote.
void SetUpTwoTeamsRead(EmptyProgram &program)
{
    NewEvent(program);
    AddRow("Club", {{"ClubNr", 1}, {"Ort", QStringLiteral("Bern")}, {"Abk", "OLB"}});
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 2}});
    AddTeam(1, 1, QStringLiteral("Bern"), 1, 1, 2);
    AddTeam(2, 2, QStringLiteral("Thun"), 1, 1, 2);
    const struct
    {
        int team, leg;
        const char *name, *vorname;
        int card;
    } runners[] = {{1, 1, "Alt", "Anna", 500001}, {1, 2, "Berg", "Beat", 500002}, {2, 1, "Cron", "Carla", 500003}, {2, 2, "Dorn", "Dora", 500004}};
    for (const auto &r : runners) {
        const QString key = QStringLiteral("%1|%2|").arg(r.team).arg(r.leg);
        int id = 0;
        for (const QString &row : Rows("TeilnSt", {"StIdNr", "LNr", "IdNr"}))
            if (row.startsWith(key))
                id = row.section(u'|', 2).toInt();
        ASSERT_GT(id, 0);
        SetRow("TeilnSt", "IdNr", id, {{"Name", QLatin1String(r.name)}, {"Vorname", QLatin1String(r.vorname)}, {"SIKartenNr", r.card}});
        AddRow("SITeiln", {{"IdNr", id}, {"SIKartenNr", r.card}, {"SICnt", 5}});
    }
    UrAppCfg->CSVDelim = 1;
    UrAppCfg->CSVStringDelim = 0;
}

// The read-outs of the open event: card, then the start number, leg and
// family name of the runner it is linked to ("-": none), sorted.
QStringList ReadOutsByRunner()
{
    QHash<int, QString> runners;
    QHash<int, int> startNrs;
    for (const QString &t : Rows("Teiln", {"IdNr", "StartNr"}))
        startNrs.insert(t.section(u'|', 0, 0).toInt(), t.section(u'|', 1).toInt());
    for (const QString &r : Rows("TeilnSt", {"IdNr", "StIdNr", "LNr", "Name"}))
        runners.insert(r.section(u'|', 0, 0).toInt(),
                       QStringLiteral("%1|%2|%3").arg(startNrs.value(r.section(u'|', 1, 1).toInt())).arg(r.section(u'|', 2, 2), r.section(u'|', 3)));
    QStringList readOuts;
    for (const QString &s : Rows("SITeiln", {"SIKartenNr", "IdNr"})) {
        const int id = s.section(u'|', 1).toInt();
        readOuts << s.section(u'|', 0, 0) + u'|' + (id > 0 ? runners.value(id, QStringLiteral("?")) : QStringLiteral("-"));
    }
    readOuts.sort();
    return readOuts;
}

// The event's own export ("wettkampf.csv" of the program folder) with the
// fields of its first two team lines, start numbers 1 and 2.
struct ExportedTeams
{
    QString file;
    QStringList lines, team1, team2;
};

void ExportTeams(EmptyProgram &program, ExportedTeams &exported)
{
    exported.file = program.folder.file(QStringLiteral("wettkampf.csv"));
    ASSERT_TRUE(ExportEventTeams(*RlyWKDaten, RlyWKDaten->EventFolder, exported.file, InterfaceOptions(*UrAppCfg, 0), SSMMSS, nullptr));
    ASSERT_TRUE(readTextLines(exported.file, exported.lines));
    ASSERT_GE(exported.lines.size(), 3);
    exported.team1 = exported.lines.at(1).split(u';');
    exported.team2 = exported.lines.at(2).split(u';');
    ASSERT_EQ(exported.team1.first(), QStringLiteral("1"));
    ASSERT_EQ(exported.team2.first(), QStringLiteral("2"));
}

} // namespace

// This year's entry list numbered its teams from 1; then last year's
// exported event is read with the options the entry import left ("Staffeln:
// Hinzufuegen und aendern", clubs and categories anew), or with "Nur
// vorhandene aendern" and the clubs and categories as they are. Its team 2
// is of category D21 (three legs) and club TV Jena: this year's team 2 moves
// there, both named; its runners of legs 4 and 5 go, each named with what
// was typed for him (card, id, year, free fields, address) and counted; the
// read-out of the card of leg 5 stays, linked to no runner, with a row.
TEST(EventImportRunners, ARunnerRowTheImportDeletesIsNamedWithItsValuesAndCounted)
{
    for (const bool defaults : {true, false}) {
        SCOPED_TRACE(defaults ? "the options the entry import left" : "update only, clubs and categories as they are");
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        EnterThisYear(program);
        ASSERT_EQ(Rows("TeilnSt", {"SIKartenNr"}).filter(QStringLiteral("1012")).size(), 5);
        // typed at the desk for Ida, and Jana's card read at a training
        const int ida = RunnerWithCard(10124);
        const int jana = RunnerWithCard(10125);
        AddRow("Adress", {{"Name", QStringLiteral("Ida Meier")}, {"Strasse", QStringLiteral("Weg 3")}, {"Ort", QStringLiteral("Bern")}});
        const int address = Rows("Adress", {"IdNr"}).value(0).toInt();
        SetRow("TeilnSt", "IdNr", ida,
               {{"Jgg", 85}, {"DBIdNr", QStringLiteral("A-4")}, {"Num1", 5}, {"Text1", QStringLiteral("Trainerin")},
                {"AdressIdNr", address}});
        AddRow("SITeiln", {{"IdNr", jana}, {"SIKartenNr", 10125}});

        const QString file = program.folder.file(QStringLiteral("vorjahr.csv"));
        WriteTeamFile(file, {TeamLine(QStringLiteral("1;\"Bern 1\";;;;;;1;\"\";\"OLG Bern\";;1;\"H21\";\"Herren\";5;;;;;;;40,00;;"),
                                      {"Alte", "Bea", "Cilly", "Doris", "Elke"}),
                             TeamLine(QStringLiteral("2;\"Jena\";;;;;;7;\"TVJ\";\"Jena\";;2;\"D21\";\"Damen\";3;;;;;;;30,00;;"),
                                      {"Fee", "Gabi", "Hilde"})});
        TRlyWKImportForm *w = defaults ? RunEventImport(program, file, {})
                                       : RunEventImport(program, file, {"rb_TeilnUpdate", "rb_WKImportClubUse", "rb_WKImportKatUse"});
        ASSERT_NE(w, nullptr);
        if (defaults) {
            EXPECT_TRUE(w->Option("rb_TeilnAddUpdate")->isChecked());
            EXPECT_TRUE(w->Option("rb_WKImportClubNeu")->isChecked());
            EXPECT_TRUE(w->Option("rb_WKImportKatNeu")->isChecked());
        }
        const QStringList rows = Protocol(*w);
        const std::string shown = rows.join(u'\n').toStdString();

        EXPECT_EQ(Rows("Teiln", {"StartNr", "KatNr", "ClubNr"}), (QStringList{"1|1|1", "2|2|7"})) << shown;
        EXPECT_EQ(Rows("TeilnSt", {"LNr", "Name"}).size(), 8) << shown;
        EXPECT_TRUE(HasRow(rows, QStringLiteral("1 H21 -> 2 D21"), "Kategorie der Staffel geaendert")) << shown;
        EXPECT_TRUE(HasRow(rows, QStringLiteral("-> 7 TVJ Jena"), "Verein der Staffel geaendert")) << shown;
        for (const char *message : {"Kategorie der Staffel geaendert", "Verein der Staffel geaendert"})
            EXPECT_EQ(rows.filter(Translate(QLatin1String(message))).size(), 1) << message << '\n' << shown;
        const QString leg = QStringLiteral(", ") + Translate(QStringLiteral("Strecke")) + u' ';
        const QStringList idaRows = rows.filter(leg + QStringLiteral("4: Ida Vor, Chip 10124"))
                                    .filter(Translate(QStringLiteral("Laeufer entfernt: die Kategorie hat weniger Strecken")));
        ASSERT_EQ(idaRows.size(), 1) << shown;
        for (const QString &value : {QStringLiteral(", Id A-4"), QStringLiteral(", Jg 85"), QStringLiteral(", weiblich"),
                                     QStringLiteral(", Num1 5"), QStringLiteral(", Text1 Trainerin"),
                                     QStringLiteral(", ") + Translate(QStringLiteral("Adresse")) + QStringLiteral(" Ida Meier Weg 3 Bern")})
            EXPECT_TRUE(idaRows.first().contains(value)) << value.toStdString() << '\n' << shown;
        EXPECT_TRUE(HasRow(rows, leg + QStringLiteral("5: Jana Vor, Chip 10125"),
                           "Laeufer entfernt: die Kategorie hat weniger Strecken"))
            << shown;
        EXPECT_EQ(CountCells(rows, "Laeufer entfernt"), (QStringList{"", "2", ""})) << shown;
        EXPECT_EQ(CountCells(rows, "Laeufers"), (QStringList{"0", "8", "0"})) << shown;
        // Ida's address went with her row; Jana's read-out stays
        EXPECT_TRUE(Rows("Adress", {"IdNr"}).isEmpty()) << shown;
        const QStringList readOuts = Rows("SITeiln", {"SIKartenNr", "IdNr"});
        ASSERT_EQ(readOuts.size(), 1) << shown;
        EXPECT_EQ(readOuts.first().section(u'|', 0, 0), QStringLiteral("10125"));
        EXPECT_LT(readOuts.first().section(u'|', 1).toInt(), 0);
        EXPECT_TRUE(HasRow(rows, QStringLiteral("10125: 2 TVJ Jena Jena") + leg + QStringLiteral("5: Jana Vor"),
                           "Chip-Auslesung eines Laeufers, der seine Strecke verlassen hat: keinem Laeufer mehr zugeordnet"))
            << shown;
        w->close();
        QApplication::processEvents();
    }
}

// The first test's road again: last year's team 2 (three legs) is read over this
// year's team 2, whose runners of legs 1 to 3 are other persons. Each of them
// is named with every value typed for him, which goes with him: card, id,
// year (also where the file gives another), the rented card, and "weiblich"
// (also where the file's runner is female, as Gabi is). So are this year's
// runners of team 1 (female, no card). The counts stay those of runners
// changed.
TEST(EventImportRunners, ARunnerWhoseRowTheFileGivesAnotherPersonIsNamedWithTheValuesHeLoses)
{
    for (const bool defaults : {true, false}) {
        SCOPED_TRACE(defaults ? "the options the entry import left" : "update only, clubs and categories as they are");
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        EnterThisYear(program);
        SetRow("TeilnSt", "IdNr", RunnerWithCard(10121), {{"DBIdNr", QStringLiteral("A-1")}, {"Jgg", 90}});
        SetRow("TeilnSt", "IdNr", RunnerWithCard(10122), {{"DBIdNr", QStringLiteral("A-2")}});
        SetRow("TeilnSt", "IdNr", RunnerWithCard(10123), {{"MietSIKarte", true}});

        const QString female = Translate(QStringLiteral("W_Female")).toUpper();
        const QString file = program.folder.file(QStringLiteral("vorjahr.csv"));
        WriteTeamFile(file, {TeamLine(QStringLiteral("1;\"Bern 1\";;;;;;1;\"\";\"OLG Bern\";;1;\"H21\";\"Herren\";5;;;;;;;40,00;;"),
                                      {"Alte", "Bea", "Cilly", "Doris", "Elke"}),
                             QStringLiteral("2;\"Jena\";;;;;;7;\"TVJ\";\"Jena\";;2;\"D21\";\"Damen\";3;;;;;;;30,00;;"
                                            "\"Fee\";\"Vor\";95;;;;;;;;;\"Gabi\";\"Vor\";;%1;;;;;;;;\"Hilde\";\"Vor\";;;;;;;;;;")
                                 .arg(female)});
        TRlyWKImportForm *w = defaults ? RunEventImport(program, file, {})
                                       : RunEventImport(program, file, {"rb_TeilnUpdate", "rb_WKImportClubUse", "rb_WKImportKatUse"});
        ASSERT_NE(w, nullptr);
        const QStringList rows = Protocol(*w);
        const std::string shown = rows.join(u'\n').toStdString();

        const QStringList replaced = rows.filter(Translate(QStringLiteral("Laeufer nicht mehr in der Staffel: seine Angaben geloescht")));
        EXPECT_EQ(replaced.size(), 8) << shown;
        const QString leg = QStringLiteral(", ") + Translate(QStringLiteral("Strecke")) + u' ';
        const QString chip = QStringLiteral(", ") + Translate(QStringLiteral("Chip")) + u' ';
        const QString weiblich = QStringLiteral(", ") + Translate(QStringLiteral("weiblich"));
        const struct
        {
            QString runner;
            QStringList values, kept;
        } cases[] = {
            {QStringLiteral("2 TVJ Jena Jena") + leg + QStringLiteral("1: Frida Vor") + chip + QStringLiteral("10121"),
             {QStringLiteral(", Id A-1"), QStringLiteral(", ") + Translate(QStringLiteral("Jg")) + QStringLiteral(" 90"), weiblich},
             {}},
            {QStringLiteral("2 TVJ Jena Jena") + leg + QStringLiteral("2: Gerda Vor") + chip + QStringLiteral("10122"),
             {QStringLiteral(", Id A-2"), weiblich},
             {}},
            {QStringLiteral("2 TVJ Jena Jena") + leg + QStringLiteral("3: Hanna Vor") + chip + QStringLiteral("10123"),
             {QStringLiteral(", ") + Translate(QStringLiteral("gemietet")), weiblich},
             {}},
        };
        for (const auto &c : cases) {
            const QStringList found = replaced.filter(c.runner);
            ASSERT_EQ(found.size(), 1) << c.runner.toStdString() << '\n' << shown;
            for (const QString &value : c.values)
                EXPECT_TRUE(found.first().contains(value)) << value.toStdString() << '\n' << shown;
            for (const QString &value : c.kept)
                EXPECT_FALSE(found.first().contains(value)) << value.toStdString() << '\n' << shown;
        }
        int team1 = 0;
        for (const char *runner : {"1: Anna Vor", "2: Berta Vor", "3: Cora Vor", "4: Dora Vor", "5: Eva Vor"})
            team1 += int(replaced.filter(leg + QLatin1String(runner) + weiblich).size());
        EXPECT_EQ(team1, 5) << shown;
        EXPECT_EQ(rows.filter(Translate(QStringLiteral("Angaben des Laeufers fehlen in der Datei: geloescht"))).size(), 0)
            << shown;
        EXPECT_EQ(CountCells(rows, "Laeufers"), (QStringList{"0", "8", "0"})) << shown;
        w->close();
        QApplication::processEvents();
    }
}

// This year's event exported after the entry import and read back with the
// options the entry import left: the same persons give no row, also where
// the file changes a card to another or gives two runners of a team each
// other's legs. A card or id the file leaves empty for a person it gives
// again is named with her (on her leg, or the leg she moves to), and so is
// a card typed for a leg without a runner ("N.N.") that the file's runner
// there does not take.
TEST(EventImportRunners, APersonTheFileGivesAgainIsNamedOnlyWithTheValuesItLeavesEmpty)
{
    // a field of a leg group in a team's line: 23 team columns, then 11 a leg
    const auto group = [](int leg, int field) { return 23 + 11 * (leg - 1) + field; };
    enum { Name = 0, Vorname = 1, Card = 8, Id = 10 };
    const char *same = "Angaben des Laeufers fehlen in der Datei: geloescht";
    const char *nobody = "Angaben einer Strecke ohne Namen: kein Laeufer der Datei uebernimmt sie, geloescht";
    const char *replaced = "Laeufer nicht mehr in der Staffel: seine Angaben geloescht";
    const struct
    {
        const char *name;
        std::function<void(QStringList &team1, QStringList &team2)> change;
        QList<std::pair<QString, const char *>> expected; // rows: runner and values, message
        QStringList team2;                                 // names and cards of team 2 after the run
    } cases[] = {
        {"read again as exported", [](QStringList &, QStringList &) {}, {}, {"Frida|10121", "Gerda|10122", "Hanna|10123", "Ida|10124", "Jana|10125"}},
        {"a card changed to another",
         [&](QStringList &, QStringList &t2) { t2[group(1, Card)] = QStringLiteral("555"); },
         {},
         {"Frida|555", "Gerda|10122", "Hanna|10123", "Ida|10124", "Jana|10125"}},
        {"card and id left empty",
         [&](QStringList &, QStringList &t2) {
             t2[group(1, Card)].clear();
             t2[group(1, Id)].clear();
         },
         {{QStringLiteral("1: Frida Vor, Chip 10121, Id A-1"), same}},
         {"Frida|-1", "Gerda|10122", "Hanna|10123", "Ida|10124", "Jana|10125"}},
        {"legs 2 and 3 exchanged",
         [&](QStringList &, QStringList &t2) {
             for (int f = 0; f < 11; ++f)
                 t2.swapItemsAt(group(2, f), group(3, f));
         },
         {},
         {"Frida|10121", "Hanna|10123", "Gerda|10122", "Ida|10124", "Jana|10125"}},
        {"legs 2 and 3 exchanged, the card of the runner moved to leg 3 left empty",
         [&](QStringList &, QStringList &t2) {
             for (int f = 0; f < 11; ++f)
                 t2.swapItemsAt(group(2, f), group(3, f));
             t2[group(3, Card)].clear();
         },
         {{QStringLiteral("2: Gerda Vor -> Strecke 3, Chip 10122"), same}},
         {"Frida|10121", "Hanna|10123", "Gerda|-1", "Ida|10124", "Jana|10125"}},
        {"a runner without card on the leg without a runner",
         [&](QStringList &t1, QStringList &) {
             t1[group(5, Name)] = QStringLiteral("\"Erna\"");
             t1[group(5, Vorname)] = QStringLiteral("\"Vor\"");
             t1[group(5, Card)].clear();
         },
         {{QStringLiteral("5: N.N., Chip 777"), nobody}},
         {"Frida|10121", "Gerda|10122", "Hanna|10123", "Ida|10124", "Jana|10125"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        EnterThisYear(program);
        SetRow("TeilnSt", "IdNr", RunnerWithCard(10121), {{"DBIdNr", QStringLiteral("A-1")}});
        // Eva did not come: her leg is nobody's yet, with a card typed for it
        SetRow("TeilnSt", "Name", QStringLiteral("Eva"),
               {{"Name", Translate(QStringLiteral("N.N."))}, {"Vorname", QString()}, {"SIKartenNr", 777}});
        ExportedTeams exported;
        ASSERT_NO_FATAL_FAILURE(ExportTeams(program, exported));
        const QString &file = exported.file;
        QStringList &lines = exported.lines, &team1 = exported.team1, &team2 = exported.team2;
        ASSERT_GT(team2.size(), group(5, Id));
        ASSERT_EQ(team2.at(group(1, Card)), QStringLiteral("10121"));
        ASSERT_EQ(team2.at(group(1, Id)), QStringLiteral("\"A-1\""));
        c.change(team1, team2);
        lines[1] = team1.join(u';');
        lines[2] = team2.join(u';');
        ASSERT_TRUE(writeTextLines(file, lines));

        TRlyWKImportForm *w = RunEventImport(program, file, {});
        ASSERT_NE(w, nullptr);
        const QStringList rows = Protocol(*w);
        const std::string shown = rows.join(u'\n').toStdString();

        const QString leg = QStringLiteral(", ") + Translate(QStringLiteral("Strecke")) + u' ';
        int named = 0;
        for (const char *message : {same, nobody, replaced})
            named += int(rows.filter(Translate(QLatin1String(message))).size());
        EXPECT_EQ(named, c.expected.size()) << shown;
        for (const auto &[runner, message] : c.expected)
            EXPECT_TRUE(HasRow(rows, leg + runner, message)) << runner.toStdString() << '\n' << shown;
        QStringList team2After = Rows("TeilnSt", {"StIdNr", "Name", "SIKartenNr"}).filter(QRegularExpression(QStringLiteral("^2\\|")));
        team2After.replaceInStrings(QRegularExpression(QStringLiteral("^2\\|")), QString());
        EXPECT_EQ(team2After, c.team2) << shown;
        EXPECT_EQ(CountCells(rows, "Laeufers"), (QStringList{"0", "10", "0"})) << shown;
        w->close();
        QApplication::processEvents();
    }
}

// The file's runners the import places on no runner row are rows and
// counted: team 8 (of category H21, two legs, which it keeps: a category with
// teams keeps its legs) is given four runners, the new team 9 of the file's
// new category D21 (three legs) an empty second leg group (a first name
// only) and a runner after it. Under both category options.
TEST(EventImportRunners, EveryRunnerOfTheFileThatIsNotPlacedIsARow)
{
    for (const char *categories : {"rb_WKImportKatNeu", "rb_WKImportKatUse"}) {
        SCOPED_TRACE(categories);
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        SetUpTeam8(program, 2);
        const QString file = program.folder.file(QStringLiteral("teams.csv"));
        WriteTeamFile(file, {TeamLine(QStringLiteral("8;\"Bern\";;;;;;1;\"OLB\";\"Bern\";;1;\"H21\";\"Herren\";4;;;;;;;;;"),
                                      {"Anna", "Berta", "Cora", "Dora"}),
                             TeamLine(QStringLiteral("9;\"Biel\";;;;;;1;\"OLB\";\"Bern\";;3;\"D21\";\"Damen\";3;;;;;;;;;"),
                                      {"Erna", "", "Greta"})});
        TRlyWKImportForm *w = RunEventImport(program, file, {"rb_TeilnAddUpdate", "rb_WKImportClubUse", categories});
        ASSERT_NE(w, nullptr);
        const QStringList rows = Protocol(*w);
        const std::string shown = rows.join(u'\n').toStdString();

        EXPECT_EQ(Rows("Kat", {"KatNr", "AnzL"}), (QStringList{"1|2", "3|3"})) << shown;
        EXPECT_EQ(Rows("TeilnSt", {"StIdNr", "LNr", "Name"}),
                  (QStringList{"1|1|Anna", "1|2|Berta", "2|1|Erna", "2|2|" + Translate(QStringLiteral("N.N.")),
                               "2|3|" + Translate(QStringLiteral("N.N."))}))
            << shown;
        const QString leg = QStringLiteral(", ") + Translate(QStringLiteral("Strecke")) + u' ';
        for (const auto &[runner, message] :
             {std::pair{QStringLiteral("8 OLB Bern Bern") + leg + QStringLiteral("3: Cora Vor"),
                        "Strecke gibt es in der Kategorie nicht: Laeufer nicht importiert"},
              std::pair{QStringLiteral("8 OLB Bern Bern") + leg + QStringLiteral("4: Dora Vor"),
                        "Strecke gibt es in der Kategorie nicht: Laeufer nicht importiert"},
              std::pair{QStringLiteral("9 OLB Bern Biel") + leg + QStringLiteral("2: Vor"),
                        "Angaben ohne Namen, Jahrgang und Chip nicht importiert"},
              std::pair{QStringLiteral("9 OLB Bern Biel") + leg + QStringLiteral("3: Greta Vor"),
                        "Laeufer nach einer leeren Strecke nicht importiert"}})
            EXPECT_TRUE(HasRow(rows, runner, message)) << runner.toStdString() << '\n' << shown;
        EXPECT_EQ(CountCells(rows, "Laeufer der Datei nicht importiert"), (QStringList{"", "4", ""})) << shown;
        EXPECT_EQ(CountCells(rows, "Laeufers"), (QStringList{"1", "2", "0"})) << shown;
        EXPECT_EQ(CountCells(rows, "Laeufer entfernt"), (QStringList{"", "0", ""})) << shown;
        w->close();
        QApplication::processEvents();
    }
}

// A line whose category is new to the event and whose legs column is empty
// is refused with a row under every team option: no category without legs
// is made, and team 8 keeps its category and runners.
TEST(EventImportRunners, ALineWithoutLegsForANewCategoryIsRefused)
{
    for (const char *teams : {"rb_TeilnNeu", "rb_TeilnUpdate", "rb_TeilnAdd", "rb_TeilnAddUpdate"}) {
        SCOPED_TRACE(teams);
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        SetUpTeam8(program, 2);
        const QStringList before = Rows("TeilnSt", {"StIdNr", "LNr", "Name"});
        const QString file = program.folder.file(QStringLiteral("teams.csv"));
        const QString line =
            TeamLine(QStringLiteral("8;\"Bern\";;;;;;1;\"OLB\";\"Bern\";;5;\"H35\";\"Herren 35\";;;;;;;;;;"), {"Anna", "Berta"});
        WriteTeamFile(file, {line});
        TRlyWKImportForm *w = RunEventImport(program, file, {teams, "rb_WKImportClubUse", "rb_WKImportKatNeu"});
        ASSERT_NE(w, nullptr);
        const QStringList rows = Protocol(*w);
        const std::string shown = rows.join(u'\n').toStdString();

        EXPECT_TRUE(HasRow(rows, line.left(40), "Anzahl Strecken fehlt: neue Kategorie nicht angelegt")) << shown;
        EXPECT_EQ(Rows("Kat", {"KatNr", "AnzL"}), QStringList{"1|2"}) << shown;
        EXPECT_EQ(Rows("Teiln", {"StartNr", "KatNr"}), QStringList{"8|1"}) << shown;
        EXPECT_EQ(Rows("TeilnSt", {"StIdNr", "LNr", "Name"}), before) << shown;
        EXPECT_EQ(CountCells(rows, "Staffeln"), (QStringList{"0", "0", "1"})) << shown;
        EXPECT_EQ(CountCells(rows, "Kategorien").value(2), QStringLiteral("1")) << shown;
        w->close();
        QApplication::processEvents();
    }
}

// A person the file replaces on a leg takes what was typed for her with her:
// the runner the file gives there has only what the file gives him (no year
// of hers, no free fields, address, archive link, card, id or read-out), and
// she is named with all of it, also where the file gives the same year. A
// person the file gives again keeps what it leaves empty; two persons the
// file exchanges take their values to their new legs.
TEST(EventImportRunners, APersonTheFileReplacesTakesHerValuesWithHer)
{
    const char *replaced = "Laeufer nicht mehr in der Staffel: seine Angaben geloescht";
    const QString female = Translate(QStringLiteral("W_Female")).toUpper();
    const struct
    {
        const char *name;
        QList<std::pair<const char *, QVariant>> typed; // for the runner of leg 1 (Alt Anna) besides her name
        bool readOut;                                   // a read-out of her card 4711 linked to her row
        QString leg1, leg2;                             // the file's groups
        QStringList runners; // leg, name, year, Num1, Text1, archive link, card, id after the run
        QStringList named;   // what her row names (empty: no row)
        bool addressStays;
    } cases[] = {
        {"another person, no year in the file: the year of the person who left stays with her",
         {{"Jgg", 63}, {"Maennlich", false}},
         false,
         Group(QStringLiteral("Neu"), QStringLiteral("Nora"), {}, female),
         Group(QStringLiteral("Jo"), QStringLiteral("Vor")),
         {"1|Neu|-1|-1||-1|-1|", "2|Jo|-1|-1||-1|-1|"},
         {QStringLiteral("1: Alt Anna, Jg 63, weiblich")},
         false},
        {"another person of the same year: the person who left is named all the same",
         {{"Jgg", 63}, {"Maennlich", false}},
         false,
         Group(QStringLiteral("Neu"), QStringLiteral("Nora"), QStringLiteral("63"), female),
         Group(QStringLiteral("Jo"), QStringLiteral("Vor")),
         {"1|Neu|63|-1||-1|-1|", "2|Jo|-1|-1||-1|-1|"},
         {QStringLiteral("1: Alt Anna, Jg 63, weiblich")},
         false},
        {"another person: card, read-out, id, rented card, free fields, address and archive link go with her",
         {{"Jgg", 63}, {"SIKartenNr", 4711}, {"MietSIKarte", true}, {"DBIdNr", QStringLiteral("A-1")}, {"Num1", 5},
          {"Text1", QStringLiteral("Trainerin")}, {"ArchivIdNr", 77}},
         true,
         Group(QStringLiteral("Neu"), QStringLiteral("Nora"), {}, female),
         Group(QStringLiteral("Jo"), QStringLiteral("Vor")),
         {"1|Neu|-1|-1||-1|-1|", "2|Jo|-1|-1||-1|-1|"},
         {QStringLiteral("1: Alt Anna, Chip 4711, gemietet, Id A-1, Jg 63, Num1 5, Text1 Trainerin, Adresse Anna Alt Weg 3")},
         false},
        {"the same person, no year in the file: she keeps what the file leaves empty",
         {{"Jgg", 63}, {"Num1", 5}, {"Text1", QStringLiteral("Trainerin")}, {"ArchivIdNr", 77}},
         false,
         Group(QStringLiteral("Alt"), QStringLiteral("Anna")),
         Group(QStringLiteral("Jo"), QStringLiteral("Vor")),
         {"1|Alt|63|5|Trainerin|77|-1|", "2|Jo|-1|-1||-1|-1|"},
         {},
         true},
        {"two persons exchanged: each takes her values to her new leg",
         {{"Jgg", 63}, {"Num1", 5}, {"Text1", QStringLiteral("Trainerin")}, {"ArchivIdNr", 77}, {"SIKartenNr", 4711},
          {"DBIdNr", QStringLiteral("A-1")}},
         true,
         Group(QStringLiteral("Jo"), QStringLiteral("Vor")),
         Group(QStringLiteral("Alt"), QStringLiteral("Anna"), {}, {}, QStringLiteral("4711"), {}, QStringLiteral("A-1")),
         {"1|Jo|-1|-1||-1|-1|", "2|Alt|63|5|Trainerin|77|4711|A-1"},
         {},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        SetUpTeam8(program, 2);
        AddRow("Adress", {{"Name", QStringLiteral("Anna Alt")}, {"Strasse", QStringLiteral("Weg 3")}});
        const int address = Rows("Adress", {"IdNr"}).value(0).toInt();
        QList<std::pair<const char *, QVariant>> typed{{"Name", QStringLiteral("Alt")}, {"Vorname", QStringLiteral("Anna")},
                                                       {"AdressIdNr", address}};
        typed += c.typed;
        SetRow("TeilnSt", "LNr", 1, typed);
        const int anna = Rows("TeilnSt", {"LNr", "IdNr"}).filter(QRegularExpression(QStringLiteral("^1\\|"))).value(0).section(u'|', 1).toInt();
        const int jo = Rows("TeilnSt", {"LNr", "IdNr"}).filter(QRegularExpression(QStringLiteral("^2\\|"))).value(0).section(u'|', 1).toInt();
        if (c.readOut)
            AddRow("SITeiln", {{"IdNr", anna}, {"SIKartenNr", 4711}});
        const QString file = program.folder.file(QStringLiteral("vorjahr.csv"));
        WriteTeamFile(file, {QStringLiteral("8;\"Bern\";;;;;;1;\"OLB\";\"Bern\";;1;\"H21\";\"Herren\";2;;;;;;;;;") + c.leg1 + c.leg2});
        TRlyWKImportForm *w = RunEventImport(program, file, {"rb_TeilnUpdate", "rb_WKImportClubUse", "rb_WKImportKatUse"});
        ASSERT_NE(w, nullptr);
        const QStringList rows = Protocol(*w);
        const std::string shown = rows.join(u'\n').toStdString();

        QStringList runners = Rows("TeilnSt", {"LNr", "Name", "Jgg", "Num1", "Text1", "ArchivIdNr", "SIKartenNr", "DBIdNr"});
        runners.sort();
        EXPECT_EQ(runners, c.runners) << shown;
        QString named = c.named.value(0);
        named.replace(QStringLiteral("Jg"), Translate(QStringLiteral("Jg")))
            .replace(QStringLiteral("weiblich"), Translate(QStringLiteral("weiblich")))
            .replace(QStringLiteral("gemietet"), Translate(QStringLiteral("gemietet")))
            .replace(QStringLiteral("Adresse"), Translate(QStringLiteral("Adresse")))
            .replace(QStringLiteral("Chip "), Translate(QStringLiteral("Chip")) + u' ');
        const QStringList left = rows.filter(Translate(QLatin1String(replaced)));
        if (c.named.isEmpty()) {
            EXPECT_TRUE(left.isEmpty()) << shown;
        } else {
            ASSERT_EQ(left.size(), 1) << shown;
            EXPECT_TRUE(left.first().contains(QStringLiteral("8 OLB Bern Bern, ") + Translate(QStringLiteral("Strecke")) + u' '
                                              + named.section(u',', 0, 0)))
                << shown;
            EXPECT_TRUE(left.first().contains(named.mid(named.indexOf(u',')))) << named.toStdString() << '\n' << shown;
        }
        // her address goes with her; her read-out goes with her to her new
        // leg, or to no runner
        EXPECT_EQ(Rows("Adress", {"IdNr"}).size(), c.addressStays ? 1 : 0) << shown;
        EXPECT_EQ(Rows("TeilnSt", {"AdressIdNr"}).count(QString::number(address)), c.addressStays ? 1 : 0) << shown;
        if (c.readOut) {
            const QStringList readOuts = Rows("SITeiln", {"IdNr"});
            ASSERT_EQ(readOuts.size(), 1) << shown;
            if (c.named.isEmpty()) {
                EXPECT_EQ(readOuts.first().toInt(), jo) << shown; // Anna is on leg 2 now: Jo's row
            } else {
                EXPECT_LT(readOuts.first().toInt(), 0) << shown;
                EXPECT_TRUE(HasRow(rows, QStringLiteral("4711: 8 OLB Bern Bern, ") + Translate(QStringLiteral("Strecke"))
                                             + QStringLiteral(" 1: Alt Anna"),
                                   "Chip-Auslesung eines Laeufers, der seine Strecke verlassen hat: keinem Laeufer mehr zugeordnet"))
                    << shown;
                EXPECT_EQ(CountCells(rows, "Chip-Auslesungen keinem Laeufer mehr zugeordnet"), (QStringList{"", "1", ""})) << shown;
            }
        }
        EXPECT_EQ(CountCells(rows, "Laeufers"), (QStringList{"0", "2", "0"})) << shown;
        w->close();
        QApplication::processEvents();
    }
}

// A card the file gives while another runner of the event holds it stays
// his: Carla of team 2 holds rented card 500003 with her read-out, and last
// year's file gives it to Fritz of team 7. Where a later line of the file
// gives Carla another card, Fritz takes it and the read-out goes with the
// card. A read-out of a card the file gives a runner who has a read-out of
// his own is not moved to him: his own stays with him.
TEST(EventImportRunners, ACardAnotherRunnerHoldsIsNotGivenTwice)
{
    const char *kept = "Chipnummer hat schon ein anderer Laeufer: der erste behaelt sie, der Laeufer der Datei nicht";
    const char *notMoved = "Chip-Auslesung nicht zum Laeufer verschoben: er hat schon eine";
    const char *linked = "Chip-Auslesung ohne Laeufer dem Laeufer mit ihrer Chipnummer zugeordnet";
    const char *otherCard =
        "Chip-Auslesung eines Laeufers, dem die Datei eine andere Chipnummer gibt: keinem Laeufer mehr zugeordnet";
    const struct
    {
        const char *name;
        QStringList lines;
        bool fritzReadOut;        // a read-out of card 700007 for Fritz, who holds it
        QStringList cards;        // start number, name and card of each runner after the run
        QStringList readOuts;     // card and the start number of its runner ("-": none) after the run
        QList<std::pair<QString, const char *>> expected; // rows: text and message
    } cases[] = {
        {"the file gives Carla's card to Fritz",
         {TeamColumns(7, QStringLiteral("Thun"), 1) + Group(QStringLiteral("Fritz"), QStringLiteral("Vor"), {}, {}, QStringLiteral("500003"))},
         false,
         {"2|Carla|500003", "7|Fritz|-1"},
         {"500003|2", "500004|-"},
         {{QStringLiteral("500003: 2, Strecke 1: Carla Vor; 7 OLB Bern Thun, Strecke 1: Fritz Vor"), kept}}},
        {"the file gives Carla's card to Fritz and Carla another card later",
         {TeamColumns(7, QStringLiteral("Thun"), 1) + Group(QStringLiteral("Fritz"), QStringLiteral("Vor"), {}, {}, QStringLiteral("500003")),
          TeamColumns(2, QStringLiteral("Bern"), 1) + Group(QStringLiteral("Carla"), QStringLiteral("Vor"), {}, {}, QStringLiteral("600001"))},
         false,
         {"2|Carla|600001", "7|Fritz|500003"},
         {"500003|7", "500004|-"},
         {}},
        {"the file gives Carla's card to Fritz, and Carla's line gives it to her again",
         {TeamColumns(7, QStringLiteral("Thun"), 1) + Group(QStringLiteral("Fritz"), QStringLiteral("Vor"), {}, {}, QStringLiteral("500003")),
          TeamColumns(2, QStringLiteral("Bern"), 1) + Group(QStringLiteral("Carla"), QStringLiteral("Vor"), {}, {}, QStringLiteral("500003"), QStringLiteral("X"))},
         false,
         {"2|Carla|500003", "7|Fritz|-1"},
         {"500003|2", "500004|-"},
         {{QStringLiteral("500003: 2, Strecke 1: Carla Vor; 7 OLB Bern Thun, Strecke 1: Fritz Vor"), kept}}},
        {"the file gives Fritz a card read before, and he has a read-out of his own",
         {TeamColumns(7, QStringLiteral("Thun"), 1) + Group(QStringLiteral("Fritz"), QStringLiteral("Vor"), {}, {}, QStringLiteral("500004"))},
         true,
         {"2|Carla|500003", "7|Fritz|500004"},
         {"500003|2", "500004|-", "700007|7"},
         {{QStringLiteral("500004: 7 OLB Bern Thun, Strecke 1: Fritz Vor"), notMoved}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        const QList<int> ids = SetUpOneLegTeams(program, {{2, QStringLiteral("Bern"), QStringLiteral("Carla")},
                                                          {7, QStringLiteral("Thun"), QStringLiteral("Fritz")}});
        ASSERT_EQ(ids.size(), 2);
        SetRow("TeilnSt", "IdNr", ids.at(0), {{"SIKartenNr", 500003}, {"MietSIKarte", true}});
        AddRow("SITeiln", {{"IdNr", ids.at(0)}, {"SIKartenNr", 500003}});
        AddRow("SITeiln", {{"IdNr", -1}, {"SIKartenNr", 500004}});
        if (c.fritzReadOut) {
            SetRow("TeilnSt", "IdNr", ids.at(1), {{"SIKartenNr", 700007}});
            AddRow("SITeiln", {{"IdNr", ids.at(1)}, {"SIKartenNr", 700007}});
        }
        const QString file = program.folder.file(QStringLiteral("vorjahr.csv"));
        WriteTeamFile(file, c.lines);
        TRlyWKImportForm *w = RunEventImport(program, file, {"rb_TeilnAddUpdate", "rb_WKImportClubUse", "rb_WKImportKatUse"});
        ASSERT_NE(w, nullptr);
        const QStringList rows = Protocol(*w);
        const std::string shown = rows.join(u'\n').toStdString();

        QStringList cards;
        for (const QString &r : Rows("TeilnSt", {"StIdNr", "Name", "SIKartenNr"}))
            cards << QString::number(r.section(u'|', 0, 0) == QString::number(1) ? 2 : 7) + u'|' + r.section(u'|', 1);
        cards.sort();
        EXPECT_EQ(cards, c.cards) << shown;
        QStringList readOuts;
        for (const QString &r : Rows("SITeiln", {"SIKartenNr", "IdNr"})) {
            const int runner = r.section(u'|', 1).toInt();
            readOuts << r.section(u'|', 0, 0) + u'|'
                            + (runner == ids.at(0) ? QStringLiteral("2") : runner == ids.at(1) ? QStringLiteral("7") : QStringLiteral("-"));
        }
        readOuts.sort();
        EXPECT_EQ(readOuts, c.readOuts) << shown;
        int named = 0;
        for (const char *message : {kept, notMoved, linked, otherCard})
            named += int(rows.filter(Translate(QLatin1String(message))).size());
        EXPECT_EQ(named, c.expected.size()) << shown;
        for (auto [text, message] : c.expected) {
            text.replace(QStringLiteral("Strecke"), Translate(QStringLiteral("Strecke")));
            EXPECT_TRUE(HasRow(rows, text, message)) << text.toStdString() << '\n' << shown;
        }
        w->close();
        QApplication::processEvents();
    }
}

// "Staffeln: Loeschen und neu erzeugen" names what it removes in the
// question before the run and counts it in the protocol: the two teams of
// this year's entry list, their ten runners, and Jana's read-out, which
// stays, linked to no runner (the file gives her card to nobody), beside a
// read-out linked to no runner before.
TEST(EventImportRunners, DeleteAndRecreateNamesAndCountsWhatItRemoves)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    EnterThisYear(program);
    AddRow("SITeiln", {{"IdNr", RunnerWithCard(10125)}, {"SIKartenNr", 10125}});
    AddRow("SITeiln", {{"IdNr", -1}, {"SIKartenNr", 4711}});
    const QString file = program.folder.file(QStringLiteral("vorjahr.csv"));
    WriteTeamFile(file, {TeamLine(QStringLiteral("1;\"Jena\";;;;;;7;\"TVJ\";\"Jena\";;2;\"D21\";\"Damen\";3;;;;;;;30,00;;"),
                                  {"Fee", "Gabi", "Hilde"})});
    TRlyWKImportForm *w = RunEventImport(program, file, {"rb_TeilnNeu"});
    ASSERT_NE(w, nullptr);
    const QStringList rows = Protocol(*w);
    const std::string shown = rows.join(u'\n').toStdString();

    const QString question = program.messages.last().text;
    for (const QString &line : {Translate(QStringLiteral("Staffeln: Loeschen und neu erzeugen entfernt:")),
                                Translate(QStringLiteral("Staffeln entfernt")) + QStringLiteral(": 2"),
                                Translate(QStringLiteral("Laeufer entfernt")) + QStringLiteral(": 10"),
                                Translate(QStringLiteral("Chip-Auslesungen keinem Laeufer mehr zugeordnet")) + QStringLiteral(": 1")})
        EXPECT_TRUE(question.contains(line)) << line.toStdString() << '\n' << question.toStdString();
    EXPECT_EQ(CountCells(rows, "Staffeln entfernt"), (QStringList{"", "2", ""})) << shown;
    EXPECT_EQ(CountCells(rows, "Laeufer entfernt"), (QStringList{"", "10", ""})) << shown;
    EXPECT_EQ(CountCells(rows, "Chip-Auslesungen keinem Laeufer mehr zugeordnet"), (QStringList{"", "1", ""})) << shown;
    EXPECT_EQ(CountCells(rows, "Staffeln"), (QStringList{"1", "0", "0"})) << shown;
    EXPECT_EQ(Rows("Teiln", {"StartNr"}), QStringList{"1"}) << shown;
    QStringList readOuts = Rows("SITeiln", {"SIKartenNr", "IdNr"});
    readOuts.sort();
    ASSERT_EQ(readOuts.size(), 2) << shown;
    EXPECT_EQ(readOuts.at(0), QStringLiteral("10125|-2")) << shown;
    EXPECT_EQ(readOuts.at(1), QStringLiteral("4711|-1")) << shown;
    w->close();
    QApplication::processEvents();
}

// The issue of two runners of a team who exchange legs, through the
// event's own export: team 1 has Alt Anna (card 500001) on leg 1 and Berg
// Beat (500002) on leg 2, team 2 Cron Carla (500003) and Dorn Dora (500004),
// every card read. Each read-out goes with its runner to her new leg, also
// where the file gives her a new card, or to the runner the file gives its
// card where its runner left, whatever the order of the lines, under
// "Hinzufuegen und aendern" and "Nur vorhandene aendern"; each that ends on
// another runner is a row naming both runners.
TEST(EventImportRunners, ReadOutsFollowTheirRunnersThroughExchangesAndMoves)
{
    // a field of a leg group in a team's line: 23 team columns, then 11 a leg
    const auto group = [](int leg, int field) { return 23 + 11 * (leg - 1) + field; };
    enum { Card = 8 };
    const auto groupOf = [&](const QStringList &line, int leg) { return line.mid(group(leg, 0), 11); };
    const auto setGroup = [&](QStringList &line, int leg, const QStringList &fields) {
        for (int f = 0; f < 11; ++f)
            line[group(leg, f)] = fields.at(f);
    };
    const char *moved = "Chip-Auslesung einem anderen Laeufer zugeordnet";
    const char *otherCard =
        "Chip-Auslesung eines Laeufers, dem die Datei eine andere Chipnummer gibt: keinem Laeufer mehr zugeordnet";
    // the runners as the protocol names them, on a leg of a team
    const auto runner = [](const char *team, int leg, const char *name) {
        return QStringLiteral("%1, Strecke %2: %3").arg(QLatin1String(team)).arg(leg).arg(QLatin1String(name));
    };
    const QString anna1 = runner("1 OLB Bern Bern", 1, "Alt Anna"), anna2 = runner("1 OLB Bern Bern", 2, "Alt Anna");
    const QString beat1 = runner("1 OLB Bern Bern", 1, "Berg Beat"), beat2 = runner("1 OLB Bern Bern", 2, "Berg Beat");
    const QString beatThun = runner("2 OLB Bern Thun", 1, "Berg Beat");
    const QString carla1 = runner("1 OLB Bern Bern", 1, "Cron Carla"), carlaThun = runner("2 OLB Bern Thun", 1, "Cron Carla");
    const auto moves = [](int card, const QString &from, const QString &to) {
        return QStringLiteral("%1: %2 -> %3").arg(card).arg(from, to);
    };
    const struct
    {
        const char *name;
        std::function<void(QStringList &team1, QStringList &team2)> change;
        QStringList readOuts;                             // card|start number|leg|name, sorted
        QList<std::pair<QString, const char *>> expected; // rows: text and message
        int unlinked;
    } cases[] = {
        {"Anna and Beat exchanged",
         [&](QStringList &t1, QStringList &) {
             const QStringList anna = groupOf(t1, 1);
             setGroup(t1, 1, groupOf(t1, 2));
             setGroup(t1, 2, anna);
         },
         {"500001|1|2|Alt", "500002|1|1|Berg", "500003|2|1|Cron", "500004|2|2|Dorn"},
         {{moves(500001, anna1, anna2), moved}, {moves(500002, beat2, beat1), moved}},
         0},
        {"Anna and Beat exchanged, Anna with a new card",
         [&](QStringList &t1, QStringList &) {
             const QStringList anna = groupOf(t1, 1);
             setGroup(t1, 1, groupOf(t1, 2));
             setGroup(t1, 2, anna);
             t1[group(2, Card)] = QStringLiteral("600001");
         },
         {"500001|1|2|Alt", "500002|1|1|Berg", "500003|2|1|Cron", "500004|2|2|Dorn"},
         {{moves(500001, anna1, anna2), moved}, {moves(500002, beat2, beat1), moved}},
         0},
        {"Carla of team 2 onto leg 1, whose runner Anna moves on to leg 2, Beat to team 2",
         [&](QStringList &t1, QStringList &t2) {
             const QStringList anna = groupOf(t1, 1), beat = groupOf(t1, 2), carla = groupOf(t2, 1);
             setGroup(t1, 1, carla);
             setGroup(t1, 2, anna);
             setGroup(t2, 1, beat);
         },
         {"500001|1|2|Alt", "500002|2|1|Berg", "500003|1|1|Cron", "500004|2|2|Dorn"},
         {{moves(500001, anna1, anna2), moved}, {moves(500002, beat2, beatThun), moved}, {moves(500003, carlaThun, carla1), moved}},
         0},
    };
    for (const auto &c : cases) {
        for (const char *mode : {"rb_TeilnAddUpdate", "rb_TeilnUpdate"}) {
            for (const bool team2First : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + mode + (team2First ? ", team 2's line first" : ""));
                ScopedLocale locale("de_DE");
                EmptyProgram program;
                SetUpTwoTeamsRead(program);
                ExportedTeams exported;
                ASSERT_NO_FATAL_FAILURE(ExportTeams(program, exported));
                const QString &file = exported.file;
                QStringList &lines = exported.lines, &team1 = exported.team1, &team2 = exported.team2;
                ASSERT_EQ(lines.size(), 3);
                ASSERT_EQ(team1.at(group(1, Card)), QStringLiteral("500001"));
                ASSERT_EQ(team1.at(group(2, Card)), QStringLiteral("500002"));
                c.change(team1, team2);
                lines[1] = (team2First ? team2 : team1).join(u';');
                lines[2] = (team2First ? team1 : team2).join(u';');
                ASSERT_TRUE(writeTextLines(file, lines));

                TRlyWKImportForm *w = RunEventImport(program, file, {mode, "rb_WKImportClubUse", "rb_WKImportKatUse"});
                ASSERT_NE(w, nullptr);
                const QStringList rows = Protocol(*w);
                const std::string shown = rows.join(u'\n').toStdString();

                EXPECT_EQ(ReadOutsByRunner(), c.readOuts) << shown;
                int named = 0;
                for (const char *message : {moved, otherCard, "Chip-Auslesung nicht zum Laeufer verschoben: er hat schon eine",
                                            "Chip-Auslesung eines Laeufers, der seine Strecke verlassen hat: keinem Laeufer mehr zugeordnet"})
                    named += int(rows.filter(Translate(QLatin1String(message))).size());
                EXPECT_EQ(named, c.expected.size()) << shown;
                for (auto [text, message] : c.expected) {
                    text.replace(QStringLiteral("Strecke"), Translate(QStringLiteral("Strecke")));
                    EXPECT_TRUE(HasRow(rows, text, message)) << text.toStdString() << '\n' << shown;
                }
                EXPECT_EQ(CountCells(rows, "Chip-Auslesungen keinem Laeufer mehr zugeordnet"),
                          (QStringList{"", QString::number(c.unlinked), ""}))
                    << shown;
                w->close();
                QApplication::processEvents();
            }
        }
    }
}

} // namespace rdesk::test
