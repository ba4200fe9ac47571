// Entry lists and team files of other programs through the import windows:
// clubs keep their names, entries find their own teams and get no start
// number from their ids, each person goes on its leg, a club's address is
// one person's, an unchanged list changes no address, and CSV files in UTF-8
// are read as UTF-8. Mixed teams stay with the club that entered them, a
// member given by its id alone changes no other runner, a team named like
// its club has no designation, a list read again after the draw keeps the
// start numbers, unchanged teams and runners count as unchanged, and an
// individual entry list says that it holds no teams.

#include "ImportWindowFixture.h"

using namespace rdesk;

namespace {

using EntryListWindow = test::ImportWindowFixture;

// Entry systems give a club's whole name and a short name that often does
// not fit the abbreviation field: the club keeps its whole name as place and
// no abbreviation. Two clubs whose places are cut to the same text are told
// apart by an abbreviation, never refused; reading the list again finds
// every club unchanged.
TEST_F(EntryListWindow, ClubNamesOfEntrySystemsAreKeptWhole)
{
    const QString oberes = QStringLiteral("Orientierungslaufverein Oberes");
    struct Club
    {
        int id;
        QString name, shortName;
        QString abk, ort;
    };
    const Club clubs[] = {
        {501, QStringLiteral("Pohjois-Hämeen Rasti ry"), QStringLiteral("Pohjois-Hämeen Rasti"), {},
         QStringLiteral("Pohjois-Hämeen Rasti ry")},
        // its short name cuts to the same ten characters
        {502, QStringLiteral("Pohjois-Hämeen Suunnistajat ry"), QStringLiteral("Pohjois-Hämeen Suunnistajat"), {},
         QStringLiteral("Pohjois-Hämeen Suunnistajat ry")},
        {503, oberes + QStringLiteral(" Emmental"), oberes + QStringLiteral(" Emmental"), {}, oberes},
        // its name cuts to the same place as the one before
        {504, oberes + QStringLiteral(" Entlebuch"), oberes + QStringLiteral(" Entlebuch"), QStringLiteral("2"), oberes},
        // a short name that fits: abbreviation and place
        {505, QStringLiteral("OK Pan, Århus"), QStringLiteral("OK Pan"), QStringLiteral("OK Pan"), QStringLiteral("Århus")},
    };
    QString body;
    for (const Club &c : clubs)
        body += QStringLiteral("<ClubEntry>") + club(c.id, c.name, c.shortName)
                + entry({}, c.shortName + QStringLiteral(" 1"), person(QStringLiteral("L%1").arg(c.id)))
                + QStringLiteral("</ClubEntry>");
    const QString file = write("clubs.xml", doc(body));
    for (const int pass : {1, 2}) {
        SCOPED_TRACE(pass);
        const Run run = importTeams(file);
        EXPECT_FALSE(run.messages.contains(Translate(QStringLiteral("Verein (Ort/Abk) doppelt")))) << shown(run);
        EXPECT_FALSE(run.messages.contains(Translate(QStringLiteral("Verein geaendert")))) << shown(run);
        // read again, every team is found and none is changed
        EXPECT_EQ(run.staffeln, pass == 1 ? (QStringList{"5", "0", "0"}) : (QStringList{"0", "0", "0"})) << shown(run);
        EXPECT_EQ(run.sameTeams, pass == 1 ? (QStringList{"", "0", ""}) : (QStringList{"", "5", ""})) << shown(run);
        for (const Club &c : clubs) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ(field("Club", "ClubNr", c.id, "Abk"), c.abk);
            EXPECT_EQ(field("Club", "ClubNr", c.id, "Ort"), c.ort);
            EXPECT_EQ(field("Teiln", "ClubNr", c.id, "StBez"), "1");
        }
        if (pass == 1) {
            // the cut names are listed in full, the abbreviation given is said
            EXPECT_TRUE(hasRow(run.rows, oberes + QStringLiteral(" Entlebuch"),
                               QStringLiteral("Text zu lang fuer das Feld: gekuerzt gespeichert")))
                << shown(run);
            EXPECT_TRUE(hasRow(run.rows, QStringLiteral("504 2 ") + oberes,
                               QStringLiteral("Name gekuerzt gleich wie bei einem anderen Verein: Abkuerzung vergeben")))
                << shown(run);
        }
    }
}

// The entry id is the entry's own: it is kept with the team (free field
// Text3) and never taken for a start number. An entry whose id equals the
// start number of another team is a new team, also with "Nur neue
// hinzufuegen"; after a draw has renumbered the teams, reading the list
// again changes each entry's own team, and the paid flag stays where it was.
TEST_F(EntryListWindow, EntriesFindTheirOwnTeamsNeverAnotherTeamsStartNumber)
{
    // team 5 of club 7 ("alt") is in the event; the entry with id 5 is another team
    const QString file = write("olz.xml", doc(olz(entry(QStringLiteral("5"), QStringLiteral("OLZ Zürich Neu"),
                                                        person(QStringLiteral("Anna")) + person(QStringLiteral("Beat")))
                                                  + entry(QStringLiteral("6"), QStringLiteral("OLZ Zürich Zwei"),
                                                          person(QStringLiteral("Cora")) + person(QStringLiteral("Dino"))))));
    Run run = importTeams(file, ifXML, "rb_TeilnAdd");
    EXPECT_EQ(run.staffeln, (QStringList{"2", "0", "0"})) << shown(run);
    EXPECT_EQ(field("Teiln", "StartNr", 5, "StBez"), "alt");
    EXPECT_EQ(runner(5, 1, "Name"), "Alt1");
    EXPECT_EQ(field("Teiln", "Text3", "5", "StBez"), "Neu");
    EXPECT_EQ(field("Teiln", "Text3", "6", "StBez"), "Zwei");
    // the next free start numbers, not the ids
    EXPECT_EQ(field("Teiln", "Text3", "5", "StartNr"), "6");
    EXPECT_EQ(field("Teiln", "Text3", "6", "StartNr"), "7");

    // the draw gives the two teams each other's numbers; "Neu" has paid
    {
        db::Table &teiln = table(QStringLiteral("Teiln"));
        for (const auto &[id, startNr, paid] : {std::tuple{"5", 99, true}, std::tuple{"6", 6, false}, std::tuple{"5", 7, true}}) {
            ASSERT_TRUE(teiln.Locate(QStringLiteral("Text3"), QString::fromLatin1(id)));
            teiln.Edit();
            teiln.FieldByName(QStringLiteral("StartNr")).SetAsInteger(startNr);
            teiln.FieldByName(QStringLiteral("Bezahlt")).SetAsBoolean(paid);
            teiln.Post();
        }
        teiln.Close();
    }
    run = importTeams(file);
    EXPECT_EQ(run.staffeln, (QStringList{"0", "0", "0"})) << shown(run);
    EXPECT_EQ(run.sameTeams, (QStringList{"", "2", ""})) << shown(run);
    EXPECT_EQ(field("Teiln", "StartNr", 5, "StBez"), "alt");
    EXPECT_EQ(runner(5, 1, "Name"), "Alt1");
    EXPECT_EQ(field("Teiln", "StartNr", 7, "StBez"), "Neu");
    EXPECT_EQ(runner(7, 1, "Name"), "Anna");
    EXPECT_EQ(field("Teiln", "StartNr", 7, "Bezahlt"), "True");
    EXPECT_EQ(field("Teiln", "StartNr", 6, "StBez"), "Zwei");
    EXPECT_EQ(runner(6, 2, "Name"), "Dino");
    EXPECT_EQ(field("Teiln", "StartNr", 6, "Bezahlt"), "False");
    EXPECT_EQ(rows("Teiln"), 3);
}

// Each person goes on the leg its TeamSequence gives, whatever its place in
// the file; a leg the file leaves out stays empty, a leg the category does
// not have is not imported, and the protocol says both.
TEST_F(EntryListWindow, EachPersonGoesOnTheLegItsTeamSequenceGives)
{
    const QString file =
        write("legs.xml", doc(olz(entry(QStringLiteral("21"), QStringLiteral("OLZ Zürich Folge"),
                                        person(QStringLiteral("Drei"), 3) + person(QStringLiteral("Zwei"), 2))
                                  + entry(QStringLiteral("22"), QStringLiteral("OLZ Zürich Damen"),
                                          person(QStringLiteral("Eins"), 1) + person(QStringLiteral("Zwo"), 2)
                                              + person(QStringLiteral("Dritte"), 3),
                                          QStringLiteral("D21")))));
    const Run run = importTeams(file);
    EXPECT_EQ(run.staffeln, (QStringList{"2", "0", "0"})) << shown(run);
    const int folge = field("Teiln", "Text3", "21", "StartNr").toInt();
    EXPECT_EQ(runner(folge, 1, "Name"), Translate(QStringLiteral("N.N.")));
    EXPECT_EQ(runner(folge, 2, "Name"), "Zwei");
    EXPECT_EQ(runner(folge, 3, "Name"), "Drei");
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("OLZ Zürich Folge, ") + Translate(QStringLiteral("Strecke")) + QStringLiteral(" 1"),
                       QStringLiteral("Kein Laeufer fuer diese Strecke in der Datei")))
        << shown(run);
    const int damen = field("Teiln", "Text3", "22", "StartNr").toInt();
    EXPECT_EQ(runner(damen, 1, "Name"), "Eins");
    EXPECT_EQ(runner(damen, 2, "Name"), "Zwo");
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Dritte V"),
                       QStringLiteral("Strecke gibt es in der Kategorie nicht: Laeufer nicht importiert")))
        << shown(run);
}

// A club with several contact persons: one person becomes the club's
// address, with that person's own address and telephone (the club's own
// where the person has none); the file's entry contact goes first, else the
// club's contact for entries, else its first one. Every other person is
// listed, and a name cut to its field is said.
TEST_F(EntryListWindow, TheClubsAddressIsOnePersonsTheOtherContactsAreListed)
{
    const QString example = test::requireRefFile(QStringLiteral("iof/EntryList_example3.xml"));
    ASSERT_TRUE(QFile::exists(example)) << "the IOF reference examples are missing: " << example.toStdString();
    Run run = importTeams(example);
    EXPECT_EQ(address(3390, "Name"), "Ejsing Sten");
    EXPECT_EQ(address(3390, "Strasse"), "Elsdyrvej 5");
    EXPECT_EQ(address(3390, "PLZ"), "8270");
    EXPECT_EQ(address(3390, "Ort"), QStringLiteral("Højbjerg"));
    EXPECT_EQ(address(3390, "Tel"), "+45 26172819");
    EXPECT_EQ(address(3390, "EMail"), "sten.ejsing@mail.dk");
    const QString listed = QStringLiteral("Weitere Kontaktperson des Vereins: nicht als Adresse uebernommen");
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Fenger-Grøn Morten, +45 2671880, mfg@mi.au.dk"), listed)) << shown(run);
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Arildsen Finn"), listed)) << shown(run);
    EXPECT_FALSE(hasRow(run.rows, QStringLiteral("Ejsing Sten"), listed)) << shown(run);

    // no contact of the club entry: the club's contact for entries, whose
    // name is longer than the field, with the club's own address
    const QString contacts =
        QStringLiteral("<Address street=\"Clubweg 1\" city=\"Bern\" zipCode=\"3000\"/><Tele phoneNumber=\"031 000\"/>"
                       "<Contact><Person><PersonName><Family>Meier</Family><Given>Max</Given></PersonName>"
                       "<PersonId>1</PersonId><Tele mailAddress=\"max@example.org\"/></Person>"
                       "<ContactType value=\"official\"/></Contact>"
                       "<Contact><Person><PersonName><Family>Schneider-Lüdenscheidt</Family><Given>Annemarie</Given>"
                       "</PersonName><PersonId>2</PersonId></Person><ContactType value=\"entry\"/></Contact>");
    run = importTeams(write("contacts.xml", doc(QStringLiteral("<ClubEntry>")
                                                + club(8, QStringLiteral("OL Bern"), QStringLiteral("OLB"), contacts)
                                                + QStringLiteral("</ClubEntry>"))));
    EXPECT_EQ(address(8, "Name"), QStringLiteral("Schneider-Lüdenscheidt A"));
    EXPECT_EQ(address(8, "Strasse"), "Clubweg 1");
    EXPECT_EQ(address(8, "Tel"), "031 000");
    EXPECT_EQ(address(8, "EMail"), "");
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Schneider-Lüdenscheidt Annemarie"),
                       QStringLiteral("Text zu lang fuer das Feld: gekuerzt gespeichert")))
        << shown(run);
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Meier Max, max@example.org"), listed)) << shown(run);
}

// Reading an unchanged list again leaves every club address as it is and
// says nothing about it.
TEST_F(EntryListWindow, AnUnchangedListChangesNoAddress)
{
    const QString example = test::requireRefFile(QStringLiteral("iof/EntryList_example3.xml"));
    ASSERT_TRUE(QFile::exists(example)) << "the IOF reference examples are missing: " << example.toStdString();
    Run run = importTeams(example);
    EXPECT_TRUE(run.messages.contains(Translate(QStringLiteral("Adresse neu eingefuegt")))) << shown(run);
    run = importTeams(example);
    EXPECT_FALSE(run.messages.contains(Translate(QStringLiteral("Adresse geaendert")))) << shown(run);
    EXPECT_FALSE(run.messages.contains(Translate(QStringLiteral("Adresse neu eingefuegt")))) << shown(run);
    EXPECT_FALSE(run.messages.contains(Translate(QStringLiteral("Verein geaendert")))) << shown(run);
}

// A team or runner file in UTF-8 without a byte-order mark is read as
// UTF-8; the first row of the protocol says which character set was read.
TEST_F(EntryListWindow, FilesInUtf8WithoutAMarkAreReadAsUtf8)
{
    const QString team = QStringLiteral("Stnr;Bez;Block;AK;Start;Zeit;Wertung;Club-Nr.;Abk;Ort;Nat;Katnr;Kurz;Lang;"
                                        "Strecken;Num1;Num2;Num3;Text1;Text2;Text3;Startgeld;Bezahlt;Nachname;Vorname\r\n"
                                        "5;\"OLZ 1\";;;;;;7;\"OLZ\";\"Zürich\";\"SUI\";1;;;3;;;;;;;;;\"Bärtschi\";\"Zoë\"\r\n");
    const QString runners = QStringLiteral("Stnr;Lnr;Nachname;Vorname\r\n5;2;\"Müller\";\"Jürg\"\r\n");
    const struct
    {
        const char *name;
        QByteArray teams, runners;
        const char *encoding;
    } cases[] = {
        {"utf8", team.toUtf8(), runners.toUtf8(), "UTF-8"},
        {"bom", "\xEF\xBB\xBF" + team.toUtf8(), "\xEF\xBB\xBF" + runners.toUtf8(), "UTF-8 (BOM)"},
        {"win1252", team.toLatin1(), runners.toLatin1(), "Windows-1252"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString row = Translate(QStringLiteral("Zeichensatz der Datei")) + QStringLiteral(": ")
                            + QLatin1String(c.encoding);
        Run run = importTeams(write("teams.csv", c.teams), ifCSV);
        ASSERT_FALSE(run.rows.isEmpty());
        EXPECT_TRUE(run.rows.first().startsWith(row)) << shown(run);
        EXPECT_EQ(runner(5, 1, "Name"), QStringLiteral("Bärtschi"));
        EXPECT_EQ(runner(5, 1, "Vorname"), QStringLiteral("Zoë"));
        run = importRunners(write("runners.csv", c.runners), ifCSV);
        ASSERT_FALSE(run.rows.isEmpty());
        EXPECT_TRUE(run.rows.first().startsWith(row)) << shown(run);
        EXPECT_EQ(runner(5, 2, "Name"), QStringLiteral("Müller"));
        EXPECT_EQ(runner(5, 2, "Vorname"), QStringLiteral("Jürg"));
    }
    EXPECT_EQ(service.pendingAnswers(), 0);
}

// A mixed team: a club's entry with runners of other clubs. The team stays
// with the club that entered it and keeps its designation; a runner's own
// club has no place in the runner's row: it is listed, and it is not added
// to the event's clubs.
TEST_F(EntryListWindow, AMixedTeamBelongsToTheClubThatEnteredIt)
{
    const QString file = write(
        "mixed.xml",
        doc(olz(entry(QStringLiteral("41"), QStringLiteral("OLZ Zürich Mix"),
                      member(QStringLiteral("Anna"), 1, club(8, QStringLiteral("OL Bern"), QStringLiteral("OLB")))
                          + member(QStringLiteral("Beat"), 2, club(7, QStringLiteral("OLZ Zürich"), QStringLiteral("OLZ")))
                          + member(QStringLiteral("Cora"), 3, QStringLiteral("<ClubId>9</ClubId>"))))));
    const Run run = importTeams(file);
    EXPECT_EQ(run.staffeln, (QStringList{"1", "0", "0"})) << shown(run);
    EXPECT_EQ(field("Teiln", "Text3", "41", "ClubNr"), QStringLiteral("7"));
    EXPECT_EQ(field("Teiln", "Text3", "41", "StBez"), QStringLiteral("Mix"));
    const int team = field("Teiln", "Text3", "41", "StartNr").toInt();
    const char *names[] = {"Anna", "Beat", "Cora"};
    for (int leg = 1; leg <= 3; ++leg)
        EXPECT_EQ(runner(team, leg, "Name"), QString::fromLatin1(names[leg - 1])) << leg;
    EXPECT_EQ(field("Club", "ClubNr", 8, "Ort"), QStringLiteral("<none>"));
    const QString own = QStringLiteral("Eigener Verein des Laeufers: nicht gespeichert, die Staffel gehoert dem meldenden Verein");
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("OLZ Zürich Mix, Anna V: OL Bern"), own)) << shown(run);
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("OLZ Zürich Mix, Cora V: ClubId 9"), own)) << shown(run);
    EXPECT_FALSE(hasRow(run.rows, QStringLiteral("Beat V"), own)) << shown(run);
}

// A member given by its PersonId alone is a runner of its own: its leg gets
// the id and no name, and the runner before it keeps its own leg and id.
// Read again (teams or runners), a leg whose runner has that id keeps the
// name the organiser gave; a leg that holds another runner keeps that
// runner, and the protocol says so.
TEST_F(EntryListWindow, AMemberGivenByItsIdAloneIsARunnerOfItsOwn)
{
    const QString file =
        write("ids.xml", doc(olz(entry(QStringLiteral("51"), QStringLiteral("OLZ Zürich Ids"),
                                       person(QStringLiteral("Anna"), 1)
                                           + QStringLiteral("<PersonId>4711</PersonId><TeamSequence>2</TeamSequence>")
                                           + person(QStringLiteral("Cora"), 3)))));
    const QString entered = QStringLiteral("Laeufer nur mit Id in der Datei: ohne Namen eingetragen");
    const QString stays = QStringLiteral("Laeufer nur mit Id in der Datei: bisheriger Laeufer bleibt");
    Run run = importTeams(file);
    const int team = field("Teiln", "Text3", "51", "StartNr").toInt();
    EXPECT_EQ(runner(team, 1, "Name"), QStringLiteral("Anna"));
    EXPECT_EQ(runner(team, 1, "DBIdNr"), QStringLiteral("0"));
    EXPECT_EQ(runner(team, 2, "Name"), Translate(QStringLiteral("N.N.")));
    EXPECT_EQ(runner(team, 2, "DBIdNr"), QStringLiteral("4711"));
    EXPECT_EQ(runner(team, 3, "Name"), QStringLiteral("Cora"));
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral(": 4711"), entered)) << shown(run);

    const struct
    {
        const char *name, *dbId; // the runner of leg 2 before the list is read again
        bool stays;
    } cases[] = {
        {"Dora", "4711", false}, // the organiser named the runner of that id
        {"Emil", "", true},      // the organiser put another runner there
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setRow("TeilnSt", QStringLiteral("IdNr"), runner(team, 2, "IdNr").toInt(),
               {{QStringLiteral("Name"), QString::fromLatin1(c.name)}, {QStringLiteral("DBIdNr"), QString::fromLatin1(c.dbId)}});
        run = importTeams(file);
        EXPECT_EQ(runner(team, 1, "Name"), QStringLiteral("Anna"));
        EXPECT_EQ(runner(team, 2, "Name"), QString::fromLatin1(c.name));
        EXPECT_EQ(runner(team, 2, "DBIdNr"), QString::fromLatin1(c.dbId));
        EXPECT_EQ(hasRow(run.rows, QStringLiteral(": 4711"), stays), c.stays) << shown(run);
        EXPECT_FALSE(hasRow(run.rows, QStringLiteral(": 4711"), entered)) << shown(run);
    }
    // the runner import of the list changes no other runner either
    run = importRunners(file, ifXML);
    EXPECT_EQ(runner(team, 1, "DBIdNr"), QStringLiteral("0"));
    EXPECT_EQ(runner(team, 2, "Name"), QStringLiteral("Emil"));
    EXPECT_EQ(runner(team, 2, "DBIdNr"), QString());
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("4711"), stays)) << shown(run);
}

// A team named just like its club (its name, short name or place) has no
// designation of its own: lists show the club alone, not the club's name
// twice or cut.
TEST_F(EntryListWindow, ATeamNamedLikeItsClubHasNoDesignation)
{
    const struct
    {
        int id;
        const char *name, *shortName, *team, *designation;
    } cases[] = {
        {61, "OLG Bäretswil", "OLG", "OLG Bäretswil", ""},
        {62, "Kalevan Rasti", "Kalevan Rasti", "Kalevan Rasti", ""},
        {63, "OK Pan, Århus", "OK Pan", "ok pan", ""},
        {64, "OLG Bern", "OLG", "OLG Bern 2", "2"},
    };
    QString body;
    for (const auto &c : cases)
        body += QStringLiteral("<ClubEntry>")
                + club(c.id, QString::fromUtf8(c.name), QString::fromUtf8(c.shortName))
                + entry(QStringLiteral("E%1").arg(c.id), QString::fromUtf8(c.team), person(QStringLiteral("L%1").arg(c.id)))
                + QStringLiteral("</ClubEntry>");
    const QString file = write("named.xml", doc(body));
    const Run run = importTeams(file);
    EXPECT_EQ(run.staffeln, (QStringList{"4", "0", "0"})) << shown(run);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.team);
        EXPECT_EQ(field("Teiln", "Text3", QStringLiteral("E%1").arg(c.id), "StBez"), QString::fromUtf8(c.designation));
        EXPECT_EQ(field("Teiln", "Text3", QStringLiteral("E%1").arg(c.id), "ClubNr"), QString::number(c.id));
    }
}

// Read again after the draw, an entry list keeps the start numbers of the
// event (printed and handed out); each number of the file that differs is a
// protocol row.
TEST_F(EntryListWindow, ReadingAgainAfterTheDrawKeepsTheStartNumbers)
{
    const auto numbered = [](const char *id, int bib, const char *team, const char *family) {
        return QStringLiteral("<Entry><EntryId>%1</EntryId><BibNumber>%2</BibNumber><TeamName>%3</TeamName>%4"
                              "<EntryClass><ClassShortName>H21</ClassShortName></EntryClass>"
                              "<EntryDate><Date>2026-05-01</Date></EntryDate></Entry>")
            .arg(QLatin1String(id))
            .arg(bib)
            .arg(QString::fromUtf8(team), person(QLatin1String(family)));
    };
    const QString file = write("bibs.xml", doc(olz(numbered("71", 1, "OLZ Zürich Eins", "Anna")
                                                   + numbered("72", 2, "OLZ Zürich Zwei", "Beat"))));
    Run run = importTeams(file);
    ASSERT_EQ(field("Teiln", "Text3", "71", "StartNr"), "1");
    ASSERT_EQ(field("Teiln", "Text3", "72", "StartNr"), "2");
    const QString differs = QStringLiteral("Startnummer in der Datei weicht ab: Startnummer des Wettkampfs bleibt");
    const struct
    {
        int eins, zwei; // drawn
    } draws[] = {{12, 11}, {2, 1}};
    for (const auto &d : draws) {
        SCOPED_TRACE(d.eins);
        for (const auto &[id, startNr] : {std::pair{"71", 99}, std::pair{"72", d.zwei}, std::pair{"71", d.eins}})
            setRow("Teiln", QStringLiteral("Text3"), QString::fromLatin1(id), {{QStringLiteral("StartNr"), startNr}});
        run = importTeams(file);
        EXPECT_EQ(field("Teiln", "Text3", "71", "StartNr"), QString::number(d.eins));
        EXPECT_EQ(field("Teiln", "Text3", "72", "StartNr"), QString::number(d.zwei));
        EXPECT_TRUE(hasRow(run.rows, QStringLiteral("%1 OLZ Zürich Eins: 1").arg(d.eins), differs)) << shown(run);
        EXPECT_TRUE(hasRow(run.rows, QStringLiteral("%1 OLZ Zürich Zwei: 2").arg(d.zwei), differs)) << shown(run);
    }
}

// Teams and runners read again unchanged count as unchanged, not as
// changed; a runner whose name the file changes is the one changed runner.
// The same for a team file (CSV) and an entry list.
TEST_F(EntryListWindow, AnUnchangedReadCountsNothingAsChanged)
{
    const QString list = QString::fromUtf8(doc(olz(entry(QStringLiteral("91"), QStringLiteral("OLZ Zürich A"),
                                       person(QStringLiteral("Anna"), 1) + person(QStringLiteral("Beat"), 2)
                                           + person(QStringLiteral("%1"), 3))
                                 + entry(QStringLiteral("92"), QStringLiteral("OLZ Zürich B"),
                                         person(QStringLiteral("Dora"), 1) + person(QStringLiteral("Emil"), 2)
                                             + person(QStringLiteral("Finn"), 3)))));
    const QString csv = QStringLiteral("Stnr;Bez;Block;AK;Start;Zeit;Wertung;Club-Nr.;Abk;Ort;Nat;Katnr;Kurz;Lang;"
                                       "Strecken;Num1;Num2;Num3;Text1;Text2;Text3;Startgeld;Bezahlt;Nachname;Vorname\r\n"
                                       "31;\"A\";;;;;;7;\"OLZ\";\"Zürich\";\"SUI\";1;;;3;;;;;;;;;\"Anna\";\"V\";;;;;;;;;;"
                                       "\"Beat\";\"V\";;;;;;;;;;\"%1\";\"V\"\r\n"
                                       "32;\"B\";;;;;;7;\"OLZ\";\"Zürich\";\"SUI\";1;;;3;;;;;;;;;\"Dora\";\"V\";;;;;;;;;;"
                                       "\"Emil\";\"V\";;;;;;;;;;\"Finn\";\"V\"\r\n");
    const struct
    {
        const char *name;
        TInterfaceFormat kind;
        QString text; // "%1": the name of the third runner of the first team
    } cases[] = {{"list.xml", ifXML, list}, {"teams.csv", ifCSV, csv}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshEvent();
        const auto read = [&](const char *third) {
            return importTeams(write(c.name, QString(c.text).replace(QStringLiteral("%1"), QLatin1String(third)).toUtf8()),
                               c.kind);
        };
        Run run = read("Cora");
        EXPECT_EQ(run.staffeln, (QStringList{"2", "0", "0"})) << shown(run);
        EXPECT_EQ(run.laeufers, (QStringList{"6", "0", "0"})) << shown(run);
        run = read("Cora");
        EXPECT_EQ(run.staffeln, (QStringList{"0", "0", "0"})) << shown(run);
        EXPECT_EQ(run.laeufers, (QStringList{"0", "0", "0"})) << shown(run);
        EXPECT_EQ(run.sameTeams, (QStringList{"", "2", ""})) << shown(run);
        EXPECT_EQ(run.sameRunners, (QStringList{"", "6", ""})) << shown(run);
        run = read("Carla");
        EXPECT_EQ(run.staffeln, (QStringList{"0", "0", "0"})) << shown(run);
        EXPECT_EQ(run.laeufers, (QStringList{"0", "1", "0"})) << shown(run);
        EXPECT_EQ(run.sameRunners, (QStringList{"", "5", ""})) << shown(run);
    }
}

// An individual entry list (entries of one person, no team name) holds no
// teams: each entry becomes a team of one runner, as one-leg categories of
// a relay are entered, and the protocol says that the file holds no teams.
// A relay list with an individual entry among its teams does not say so.
TEST_F(EntryListWindow, AnIndividualEntryListSaysItHoldsNoTeams)
{
    const auto single = [](const char *id, const char *family) {
        return QStringLiteral("<Entry><EntryId>%1</EntryId>%2<EntryClass><ClassShortName>D21</ClassShortName>"
                              "</EntryClass><EntryDate><Date>2026-05-01</Date></EntryDate></Entry>")
            .arg(QLatin1String(id), person(QLatin1String(family)));
    };
    const QString noTeams = Translate(
        QStringLiteral("Die Datei enthaelt keine Staffeln, nur Einzelmeldungen: jede Meldung als Staffel mit einem Laeufer importiert"));
    const struct
    {
        const char *name;
        QString entries;
        int teams;
        bool said;
    } cases[] = {
        {"single.xml", single("81", "Anna") + single("82", "Beat"), 2, true},
        {"relay.xml", entry(QStringLiteral("83"), QStringLiteral("OLZ Zürich R"), person(QStringLiteral("Cora"), 1))
                          + single("84", "Dora"),
         2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshEvent();
        const Run run = importTeams(write(c.name, doc(olz(c.entries))));
        EXPECT_EQ(run.staffeln, (QStringList{QString::number(c.teams), "0", "0"})) << shown(run);
        EXPECT_EQ(has(run.rows, noTeams), c.said) << shown(run);
    }
    // the runner of an individual entry is the team's first
    EXPECT_EQ(runner(field("Teiln", "Text3", "84", "StartNr").toInt(), 1, "Name"), QStringLiteral("Dora"));
}

} // namespace
