// Clubs typed before the first entry list, read under the clubs' option of a
// new program folder, "Vereine: Loeschen und neu erzeugen", in the real main
// window: through "Meldungen importieren" and "Laeufer importieren" of the
// entries menu and through "Importieren" of the event menu. A club a team or
// an address still needs stays, a club the file names stays with its own
// values (addresses with e-mail, fee items, the amount paid, free fields,
// an empty abbreviation), so its invoice keeps its extra items and the amount
// paid; a club nothing needs goes, named with each value typed for it. A file
// read again counts no club as changed.

#include "ImportProtocol.h"

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "entries/fees/FeeAmounts.h"
#include "entries/imports/RlyMldImport.h"
#include "entries/imports/RlyMldImportLaeufer.h"

#include <QRegularExpression>

namespace rdesk::test {
namespace {

// A new address; its number.
int AddAddress(const QString &name, const QString &mail)
{
    db::Table t;
    UrWKDaten->AttachTable(t);
    t.SetTableName(QStringLiteral("Adress"));
    t.Open();
    t.Append();
    t.FieldByName(QStringLiteral("Name")).SetAsString(name);
    t.FieldByName(QStringLiteral("Ort")).SetAsString(QStringLiteral("Bern"));
    t.FieldByName(QStringLiteral("EMail")).SetAsString(mail);
    t.Post();
    return t.FieldByName(QStringLiteral("IdNr")).AsInteger();
}

// An entry list of club `club` "OLG Bern" (no short name, no country: the
// club line gives its place alone) with the two teams of H21, two runners
// each; Anna's card when `card` is given.
QByteArray EntryList(const QString &card = {}, int club = 1)
{
    const auto person = [&](const QString &family, int leg) {
        return QStringLiteral("<Person sex=\"F\"><PersonName><Family>%1</Family><Given>Vor</Given></PersonName>%2</Person>"
                              "<TeamSequence>%3</TeamSequence>")
            .arg(family,
                 family == QLatin1String("Anna") && !card.isEmpty()
                     ? QStringLiteral("<CCard><CCardId>%1</CCardId><PunchingUnitType value=\"SI\"/></CCard>").arg(card)
                     : QString())
            .arg(leg);
    };
    const auto entry = [&](const QString &id, const QString &name, const QString &first, const QString &second) {
        return QStringLiteral("<Entry><EntryId>%1</EntryId><TeamName>%2</TeamName>%3%4<EntryClass><ClassShortName>H21"
                              "</ClassShortName></EntryClass></Entry>")
            .arg(id, name, person(first, 1), person(second, 2));
    };
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n"
                           "<EntryList><ClubEntry><Club><ClubId>%1</ClubId><Name>OLG Bern</Name></Club>").arg(club)
            + entry(QStringLiteral("E1"), QStringLiteral("OLG Bern 1"), QStringLiteral("Anna"), QStringLiteral("Berta"))
            + entry(QStringLiteral("E2"), QStringLiteral("OLG Bern 2"), QStringLiteral("Cora"), QStringLiteral("Dora"))
            + QStringLiteral("</ClubEntry></EntryList>"))
        .toUtf8();
}

// Runs an open entry import window (back from its report first) over `file`
// as an IOF XML list and returns its protocol.
QStringList ImportList(TMldImportFormBase &w, const QString &file)
{
    if (w.IsReportMode())
        w.miReportEnde->trigger();
    QApplication::processEvents();
    w.findChild<QRadioButton *>(QStringLiteral("rb_XML"))->click();
    w.ImportFileEdit()->setText(file);
    w.miReport->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(w.IsReportMode());
    return Protocol(w);
}

// What is kept of a club: its row and its addresses' e-mails.
QStringList ClubAsStored(int nr)
{
    const QStringList fields{"ClubNr", "Ort", "Abk", "Nat", "SGAnz1", "SGAnz2", "SG1", "Num1", "Text1", "AdressIdNr", "AdressIdNr2"};
    QStringList rows = Rows("Club", fields).filter(QRegularExpression(QStringLiteral("^%1\\|").arg(nr)));
    for (const QString &mail : Rows("Adress", {"EMail"}))
        rows << mail;
    return rows;
}

// The open amount of club `nr`'s invoice.
double OpenAmount(int nr)
{
    db::Table club, teiln, teilnSt;
    for (auto [t, name] : {std::pair{&club, "Club"}, std::pair{&teiln, "Teiln"}, std::pair{&teilnSt, "TeilnSt"}}) {
        UrWKDaten->AttachTable(*t);
        t->SetTableName(QLatin1String(name));
        t->Open();
    }
    EXPECT_TRUE(club.Locate(QStringLiteral("ClubNr"), nr));
    return ClubFeeAmountsOf(*NavWKCfg, club, teiln, teilnSt).Open;
}

// The ways an empty abbreviation of a club is stored.
struct EmptyAbbreviation
{
    const char *what;
    QVariant abk; // invalid: as the clubs window stored it
};
QList<EmptyAbbreviation> EmptyAbbreviations()
{
    return {{"typed in the clubs window", QVariant()},
            {"stored as an empty text", QStringLiteral("")},
            {"stored as no value", QVariant(QMetaType::fromType<QString>())}};
}

// A new event with category H21 (2 legs, fee 40) and the fee item "Karte"
// at 15; club 1 "OLG Bern" typed in the clubs window (the abbreviation left
// empty), then given two addresses with e-mail, two "Karte", 50 paid and its
// free fields; club 2 "Thun" with values but nothing that needs it; club 3
// "Biel" with an address only.
void TypeClubs(EmptyProgram &program, const QVariant &emptyAbk)
{
    NewEvent(program);
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 2}, {"Startgeld", 40.0}});
    NavWKCfg->EFName[1] = QStringLiteral("Karte");
    NavWKCfg->EFAmount[1] = 15.0;
    NavWKCfg->Save();

    TChildForm *clubs = program.open("miMldClub");
    ASSERT_NE(clubs, nullptr);
    auto *grid = clubs->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid"));
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    pressKey(Qt::Key_Insert);
    ASSERT_EQ(clubs->ChildDB.State(), db::dsInsert);
    grid->SelectField(QStringLiteral("Ort"));
    typeText(QStringLiteral("OLG Bern"));
    pressKey(Qt::Key_Tab);
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return Rows("Club", {"ClubNr"}).contains(QStringLiteral("1")); }));
    pressKey(Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return clubs->ChildDB.State() == db::dsBrowse; }));
    clubs->close();
    QApplication::processEvents();

    QList<std::pair<const char *, QVariant>> values{
        {"AdressIdNr", AddAddress(QStringLiteral("Kassier"), QStringLiteral("kasse@olg-bern.ch"))},
        {"AdressIdNr2", AddAddress(QStringLiteral("Trainer"), QStringLiteral("training@olg-bern.ch"))},
        {"SGAnz1", 2}, {"SG1", 50.0}, {"Num1", 5}, {"Text1", QStringLiteral("Rechnung an Kassier")}};
    if (emptyAbk.isValid())
        values.append({"Abk", emptyAbk}); // as another window may store it
    SetRow("Club", "ClubNr", 1, values);
    AddRow("Club", {{"ClubNr", 2}, {"Ort", QStringLiteral("Thun")}, {"Abk", "OLT"}, {"Num1", 9}, {"SG1", 20.0}, {"SGAnz1", 0},
                    {"SGAnz2", 0}, {"AdressIdNr", -1}, {"AdressIdNr2", -1}, {"AdressIdNr3", -1}});
    AddRow("Club", {{"ClubNr", 3}, {"Ort", QStringLiteral("Biel")}, {"Abk", "OLBi"},
                    {"AdressIdNr", AddAddress(QStringLiteral("Präsident"), QStringLiteral("info@olbi.ch"))}});
    UrAppCfg->CSVDelim = 1;
    UrAppCfg->CSVStringDelim = 0;
}

} // namespace

// The team window and then the runner window read the club's entry list: club
// 1 stays with all that was typed for it, whether its empty abbreviation is
// stored as the clubs window stores it, as an empty text or as no value; its
// invoice keeps the fee items and the amount paid. Club 2, which nothing
// needs, goes, named with each value typed for it; club 3 stays for its
// address. The same list again changes no club and counts none as changed.
TEST(ClubImport, TheTeamAndRunnerWindowsKeepTheClubsTypedBeforeTheFirstEntryList)
{
    for (const EmptyAbbreviation &c : EmptyAbbreviations()) {
        SCOPED_TRACE(c.what);
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        TypeClubs(program, c.abk);
        const QStringList club1 = ClubAsStored(1);
        ASSERT_EQ(club1.size(), 1 + 3) << club1.join(u'\n').toStdString();

        auto *teams = qobject_cast<TRlyMldImportForm *>(program.openAny("miMldImportAlles"));
        ASSERT_NE(teams, nullptr);
        // a new program folder: the clubs' option is "Loeschen und neu erzeugen"
        EXPECT_TRUE(teams->findChild<QRadioButton *>(QStringLiteral("rb_WKImportClubNeu"))->isChecked());
        EXPECT_TRUE(teams->findChild<QRadioButton *>(QStringLiteral("rb_TeilnAddUpdate"))->isChecked());
        const QString file = program.folder.file(QStringLiteral("meldungen.xml"));
        WriteImportFile(file, EntryList());
        QStringList rows = ImportList(*teams, file);
        const std::string shown = rows.join(u'\n').toStdString();
        EXPECT_EQ(Rows("Teiln", {"ClubNr", "StBez"}), (QStringList{"1|1", "1|2"})) << shown;
        EXPECT_EQ(ClubAsStored(1), club1) << shown;
        EXPECT_FALSE(HasRow(rows, QStringLiteral("1 OLG Bern"), "Verein neu eingefuegt")) << shown;
        // two teams at 40, two "Karte" at 15, 50 paid by the club
        EXPECT_DOUBLE_EQ(OpenAmount(1), 2 * 40.0 + 2 * 15.0 - 50.0);
        EXPECT_EQ(Rows("Club", {"ClubNr"}), (QStringList{"0", "1", "3"})) << shown;
        EXPECT_TRUE(HasRow(rows, QStringLiteral("2 OLT Thun"), "Verein geloescht: keine Staffel nennt ihn")) << shown;
        EXPECT_TRUE(HasRow(rows, QStringLiteral("2 ") + Translate(QStringLiteral("Club_Num1")) + QStringLiteral(": 9"),
                           "Angabe nicht uebernommen: Verein geloescht"))
            << shown;
        EXPECT_TRUE(HasRow(rows, QStringLiteral("2 ") + Translate(QStringLiteral("Bezahlt")) + QStringLiteral(": 20"),
                           "Angabe nicht uebernommen: Verein geloescht"))
            << shown;
        EXPECT_TRUE(HasRow(rows, QStringLiteral("3 OLBi Biel"), "Verein hat eine Adresse: nicht geloescht")) << shown;
        EXPECT_EQ(teams->CountRow(QStringLiteral("Vereine geloescht")), (QStringList{"", "1", ""}));

        // the same list again: nothing of the clubs changes or is counted
        rows = ImportList(*teams, file);
        EXPECT_EQ(ClubAsStored(1), club1) << rows.join(u'\n').toStdString();
        EXPECT_EQ(teams->CountRow(QStringLiteral("Vereine")), (QStringList{"0", "0", "0"})) << rows.join(u'\n').toStdString();
        EXPECT_EQ(teams->CountRow(QStringLiteral("Staffeln")), (QStringList{"0", "0", "0"}));
        EXPECT_EQ(teams->CountRow(QStringLiteral("Vereine geloescht")), (QStringList{"", "0", ""}));
        teams->close();
        QApplication::processEvents();

        // the runner window reads the list with Anna's card: her row alone
        // changes, the clubs stay as they are
        auto *runners = qobject_cast<TRlyMldImportLaeuferForm *>(program.openAny("miMldImportLaeufer"));
        ASSERT_NE(runners, nullptr);
        WriteImportFile(file, EntryList(QStringLiteral("4711")));
        rows = ImportList(*runners, file);
        EXPECT_EQ(Rows("TeilnSt", {"Name", "SIKartenNr"}).filter(QStringLiteral("|4711")), QStringList{"Anna|4711"})
            << rows.join(u'\n').toStdString();
        EXPECT_EQ(runners->CountRow(QStringLiteral("Laeufers")).value(0), QStringLiteral("1")) << rows.join(u'\n').toStdString();
        EXPECT_EQ(ClubAsStored(1), club1);
        EXPECT_EQ(Rows("Club", {"ClubNr"}), (QStringList{"0", "1", "3"}));
        runners->close();
    }
}

// "Importieren" of the event menu with the clubs anew: under "Hinzufuegen und
// aendern" a typed team of club 1 that the file does not give keeps its club,
// and under "Loeschen und neu erzeugen" club 1 stays for its addresses; in
// both the club keeps what was typed for it and its addresses stay linked.
// Club 2, which nothing needs, goes, named with its values; the file's club
// 8 comes.
TEST(ClubImport, TheEventImportKeepsTheClubsATeamOrAnAddressNeeds)
{
    const struct
    {
        const char *action;
        QStringList teams; // start number and club
        bool teamNamesClub1;
    } cases[] = {{"rb_TeilnAddUpdate", {"7|1", "8|8"}, true}, {"rb_TeilnNeu", {"8|8"}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        TypeClubs(program, QVariant());
        AddRow("Teiln", {{"IdNr", 1}, {"StartNr", 7}, {"KatNr", 1}, {"ClubNr", 1}, {"StBez", "1"}, {"StBlock", -1}});
        const QStringList club1 = ClubAsStored(1);

        const QString file = program.folder.file(QStringLiteral("wettkampf.csv"));
        WriteTeamFile(file, {TeamLine(QStringLiteral("8;\"1\";;;;;;8;\"OLS\";\"Solothurn\";;1;\"H21\";\"Herren\";2;;;;;;;40,00;;"),
                                      {"Ernst", "Fritz"})});

        // a new program folder's option: "Vereine: Loeschen und neu erzeugen"
        TRlyWKImportForm *w = RunEventImport(program, file, {c.action, "rb_WKImportKatUse"});
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->Option("rb_WKImportClubNeu")->isChecked());
        const QStringList rows = Protocol(*w);
        const std::string shown = rows.join(u'\n').toStdString();
        EXPECT_EQ(Rows("Teiln", {"StartNr", "ClubNr"}), c.teams) << shown;
        EXPECT_EQ(ClubAsStored(1), club1) << shown;
        EXPECT_EQ(Rows("Club", {"ClubNr"}), (QStringList{"0", "1", "3", "8"})) << shown;
        EXPECT_TRUE(HasRow(rows, QStringLiteral("1 OLG Bern"),
                           c.teamNamesClub1 ? "Verein wird noch von einer Staffel genannt: nicht geloescht"
                                            : "Verein hat eine Adresse: nicht geloescht"))
            << shown;
        EXPECT_TRUE(HasRow(rows, QStringLiteral("2 OLT Thun"), "Verein geloescht: keine Staffel nennt ihn")) << shown;
        EXPECT_TRUE(HasRow(rows, QStringLiteral("2 ") + Translate(QStringLiteral("Club_Num1")) + QStringLiteral(": 9"),
                           "Angabe nicht uebernommen: Verein geloescht"))
            << shown;
        EXPECT_EQ(CountCells(rows, "Vereine geloescht"), (QStringList{"", "1", ""})) << shown;
        w->close();
    }
}

// A club of the file with the place of club 1 and no abbreviation, under
// another number, is no second club of that name, however club 1's empty
// abbreviation is stored: club 1 stays for its addresses, the event import
// gives the file's club an abbreviation of its own ("IMP001"), the team
// window refuses the club of the entry list.
TEST(ClubImport, AClubOfTheFileWithTheNameOfAClubThatStaysIsNoSecondClubOfThatName)
{
    for (const EmptyAbbreviation &s : EmptyAbbreviations()) {
        for (const bool eventImport : {true, false}) {
            SCOPED_TRACE(std::string(s.what) + (eventImport ? ", event import" : ", team window"));
            ScopedLocale locale("de_DE");
            EmptyProgram program;
            TypeClubs(program, s.abk);
            QStringList rows;
            if (eventImport) {
                const QString file = program.folder.file(QStringLiteral("wettkampf.csv"));
                WriteTeamFile(file, {TeamLine(QStringLiteral("9;\"1\";;;;;;9;\"\";\"OLG Bern\";;1;\"H21\";\"Herren\";2;;;;;;;40,00;;"),
                                              {"Ernst", "Fritz"})});
                TRlyWKImportForm *w = RunEventImport(program, file, {"rb_TeilnAddUpdate", "rb_WKImportKatUse"});
                ASSERT_NE(w, nullptr);
                rows = Protocol(*w);
                w->close();
            } else {
                auto *teams = qobject_cast<TRlyMldImportForm *>(program.openAny("miMldImportAlles"));
                ASSERT_NE(teams, nullptr);
                const QString file = program.folder.file(QStringLiteral("meldungen.xml"));
                WriteImportFile(file, EntryList({}, 9));
                rows = ImportList(*teams, file);
                EXPECT_TRUE(HasRow(rows, QStringLiteral("9 OLG Bern"), "Verein (Ort/Abk) doppelt")) << rows.join(u'\n').toStdString();
                teams->close();
            }
            QApplication::processEvents();
            const QStringList expected = eventImport ? QStringList{"1|OLG Bern|", "9|OLG Bern|IMP001"} : QStringList{"1|OLG Bern|"};
            EXPECT_EQ(Rows("Club", {"ClubNr", "Ort", "Abk"}).filter(QStringLiteral("OLG Bern")), expected)
                << rows.join(u'\n').toStdString();
        }
    }
}

} // namespace rdesk::test
