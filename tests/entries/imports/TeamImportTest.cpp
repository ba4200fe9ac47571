// The team import's line rules: golden team and club files in CSV and SSD
// under every team action, the club rules, and IOF XML entry lists (the
// standard's example and what the program's own writer makes).

#include "ImportFixture.h"

#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/WKInterface.h"
#include "data/WKInterfaceXml.h"
#include "support/TestFolder.h"

#include <QProcess>
#include <QStandardPaths>

using namespace rdesk;

namespace {

class TeamImport : public test::ImportFixture
{
protected:
    TeamImport() { fillEvent(); }
    // each case its own event: a number above the first


    static TMldImportOptions options(int action, bool ssd = false)
    {
        TMldImportOptions o;
        o.teilnAction = action;
        o.format.ssd = ssd;
        return o;
    }
    bool hasMessage(const QString &message) const
    {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const QString &m) { return m.endsWith(u'|' + message); });
    }
};

// One case per team action, the same file in CSV and SSD: the counts of the
// result report and the message of each refused line.
TEST_F(TeamImport, GoldenTeamFilesFollowTheActionTable)
{
    struct Case
    {
        int action;
        int inserted, changedOrFound, errors;
        QStringList failures; // messages of the refused team lines
    };
    const Case cases[] = {
        {0, 3, 0, 2, {"Verein unbekannt", "Kategorie unbekannt"}},
        {1, 0, 1, 4, {"Startnummer unbekannt", "Verein unbekannt", "Kategorie unbekannt", "Startnummer unbekannt"}},
        {2, 1, 1, 3, {"Verein unbekannt", "Kategorie unbekannt", "Staffel wurde nicht importiert"}},
        {3, 1, 1, 3, {"Verein unbekannt", "Kategorie unbekannt", "Staffel wurde nicht importiert"}},
    };
    for (const bool ssd : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << (ssd ? "SSD" : "CSV") << " action " << c.action);
            // a fresh copy of the event for every case
            freshEvent();
            messages.clear();
            const TMldImportCounts counts = importTeams(goldenLines(ssd ? "teams.ssd" : "teams.csv"), options(c.action, ssd));
            EXPECT_EQ(counts.Lines, 5);
            EXPECT_EQ(counts.TeamsInserted, c.inserted);
            EXPECT_EQ(counts.TeamsChangedOrFound, c.changedOrFound);
            EXPECT_EQ(counts.TeamErrors, c.errors);
            QStringList failures;
            for (const QString &m : messages) {
                const QString text = m.section(u'|', 1);
                if (text.contains(QLatin1String("unbekannt")) || text.contains(QLatin1String("nicht importiert")))
                    failures << text;
            }
            EXPECT_EQ(failures, c.failures) << messages.join(u'\n').toStdString();
            EXPECT_TRUE(hasMessage(QStringLiteral("Verein (Ort/Abk) doppelt"))); // the vacant club's line
        }
    }
}

TEST_F(TeamImport, AddAndUpdateWritesTeamsRunnersClubsAndCards)
{
    // the fee of team 5, typed in the program
    {
        db::Table &teiln = table(QStringLiteral("Teiln"));
        ASSERT_TRUE(teiln.Locate(QStringLiteral("StartNr"), 5));
        teiln.Edit();
        teiln.FieldByName(QStringLiteral("IstStartgeld")).SetAsCurrency(55);
        teiln.Post();
        teiln.Close();
    }
    const TMldImportCounts counts = importTeams(goldenLines("teams.csv"), options(3));
    EXPECT_EQ(counts.RunnersOfExistingTeams, 3);
    EXPECT_EQ(counts.RunnersOfNewTeams, 2);
    EXPECT_EQ(counts.CategoryErrors, 1);
    // team 5: the runners of the line; "ab" keeps the year, an empty sex the sex
    EXPECT_EQ(field("Teiln", "StartNr", 5, "StBez"), "OLZ 1");
    // the line gives no fee: the team keeps its own
    EXPECT_DOUBLE_EQ(field("Teiln", "StartNr", 5, "IstStartgeld").toDouble(), 55);
    EXPECT_EQ(runner(5, 1, "Name"), "Meier");
    EXPECT_EQ(runner(5, 1, "Jgg"), "85");
    EXPECT_EQ(runner(5, 1, "Maennlich"), "False");
    EXPECT_EQ(runner(5, 1, "SIKartenNr"), "700001");
    EXPECT_EQ(runner(5, 1, "MietSIKarte"), "True");
    EXPECT_EQ(runner(5, 1, "DBIdNr"), "DB1");
    EXPECT_EQ(field("SITeiln", "SIKartenNr", 700001, "IdNr"), runner(5, 1, "IdNr"));
    EXPECT_EQ(runner(5, 2, "Jgg"), "-1"); // unchanged
    EXPECT_EQ(runner(5, 2, "Maennlich"), "True");
    EXPECT_EQ(runner(5, 3, "Name"), QStringLiteral("Kälin"));
    EXPECT_EQ(runner(5, 3, "Jgg"), "75");
    // team 6: a new club whose name holds the separator, the line's fee
    const QString club = field("Teiln", "StartNr", 6, "ClubNr");
    EXPECT_EQ(field("Club", "ClubNr", club.toInt(), "Ort"), "Bern; Stadt");
    EXPECT_EQ(field("Teiln", "StartNr", 6, "KatNr"), "2");
    EXPECT_DOUBLE_EQ(field("Teiln", "StartNr", 6, "IstStartgeld").toDouble(), 45.5);
    EXPECT_EQ(field("Teiln", "StartNr", 6, "Bezahlt"), "True");
    EXPECT_EQ(runner(6, 1, "Name"), "O\"Brien");
    EXPECT_EQ(runner(6, 2, "Maennlich"), "False");
    // the club named by a team line keeps its free fields
    EXPECT_EQ(field("Club", "ClubNr", 7, "Text1"), "frei");
    EXPECT_EQ(field("Club", "ClubNr", 7, "Num1"), "42");
}

TEST_F(TeamImport, ASecondRunAddsNothing)
{
    for (const int action : {2, 3}) {
        SCOPED_TRACE(action);
        freshEvent();
        importTeams(goldenLines("teams.csv"), options(action));
        const int teams = rows("Teiln"), runners = rows("TeilnSt"), clubs = rows("Club");
        const TMldImportCounts again = importTeams(goldenLines("teams.csv"), options(action));
        EXPECT_EQ(again.TeamsInserted, 0);
        EXPECT_EQ(again.ClubsInserted, 0);
        EXPECT_EQ(again.ClubsChanged, 0); // every line names its club as it stands
        EXPECT_GT(again.ClubReferences, 0);
        EXPECT_EQ(again.TeamsChangedOrFound, 2);
        EXPECT_EQ(rows("Teiln"), teams);
        EXPECT_EQ(rows("TeilnSt"), runners);
        EXPECT_EQ(rows("Club"), clubs);
    }
}

TEST_F(TeamImport, DeleteAndRecreateNumbersNewTeamsAboveTheOldOnes)
{
    addTeam(40, 9, 1, 7);
    const TMldImportCounts counts = importTeams(goldenLines("teams.csv"), options(0));
    EXPECT_EQ(counts.TeamsInserted, 3);
    EXPECT_EQ(rows("Teiln"), 3);
    EXPECT_EQ(rows("SITeiln"), 0); // read cards go with the teams
    EXPECT_GE(field("Teiln", "StartNr", 5, "IdNr").toInt(), 41);
}

// "Loeschen und neu erzeugen" of the clubs takes away the clubs nothing
// needs once the lines are read: club 8 goes; club 7, which team 5 and the
// file name, and the vacant club stay.
TEST_F(TeamImport, NewClubsDeleteOnlyClubsNothingNeeds)
{
    addClub(8, QStringLiteral("Basel"), QStringLiteral("OLB"));
    TMldImportOptions o = options(3);
    o.clubNew = true;
    const TMldImportCounts counts = importTeams(goldenLines("teams.csv"), o);
    EXPECT_EQ(field("Club", "ClubNr", 7, "Ort"), QStringLiteral("Zürich"));
    EXPECT_EQ(field("Club", "ClubNr", 8, "Ort"), "<none>");
    EXPECT_EQ(field("Club", "ClubNr", 0, "Ort"), "Vakant");
    EXPECT_EQ(counts.ClubsDeleted, 1);
}

TEST_F(TeamImport, GoldenClubFilesFollowTheClubRules)
{
    for (const bool ssd : {false, true}) {
        SCOPED_TRACE(ssd ? "SSD" : "CSV");
        freshEvent();
        messages.clear();
        TMldImport run(*daten, options(3, ssd));
        run.OnMessage = [this](const QString &text, const QString &m) { messages << text + u'|' + m; };
        ASSERT_TRUE(run.OpenTables());
        QList<bool> results;
        for (const QString &line : goldenLines(ssd ? "clubs.ssd" : "clubs.csv"))
            results << run.ImportClubLine(line);
        EXPECT_EQ(results, (QList<bool>{true, true, true, false, false, false}));
        const TMldImportCounts &c = run.Counts();
        EXPECT_EQ(c.ClubsInserted, 2);
        EXPECT_EQ(c.ClubsFound, 1);
        EXPECT_EQ(c.ClubErrors, 3);
        EXPECT_EQ(c.AddressesInserted, 1);
        run.CloseTables();
        // a club line writes the free fields it gives; those it leaves empty
        // keep the club's own, and a club the line gives as it is stays
        // unchanged
        EXPECT_EQ(field("Club", "ClubNr", 7, "Text1"), "frei");
        EXPECT_EQ(field("Club", "ClubNr", 7, "Num1"), "42");
        EXPECT_FALSE(messages.contains(QStringLiteral("7 OLZ Zürich|Verein geaendert")));
        const QString bern = field("Club", "Ort", QStringLiteral("Bern"), "ClubNr");
        EXPECT_EQ(field("Club", "ClubNr", bern.toInt(), "Text1"), "eins");
        EXPECT_EQ(field("Club", "ClubNr", bern.toInt(), "Num2"), "2");
        EXPECT_EQ(field("Club", "ClubNr", bern.toInt(), "Text2"), "zwei");
        const QString adr = field("Club", "ClubNr", bern.toInt(), "AdressIdNr");
        EXPECT_EQ(field("Adress", "IdNr", adr.toInt(), "Strasse"), "Gasse 2");
        EXPECT_EQ(field("Club", "ClubNr", 12, "Ort"), "Thun");
        EXPECT_TRUE(hasMessage(QStringLiteral("Verein (Ort/Abk) doppelt")));
    }
}

TEST_F(TeamImport, AnArchiveClubWhoseNumberIsTakenGetsTheNextFree)
{
    add(QStringLiteral("ArClub"), {{QStringLiteral("ClubNr"), 7}, {QStringLiteral("Ort"), QStringLiteral("Luzern")},
                                   {QStringLiteral("Abk"), QStringLiteral("OLL")}},
        true);
    TMldImportOptions o = options(3);
    o.archive = true;
    o.archiveCopyClubNo = true;
    TMldImport run(*daten, o);
    run.OnMessage = [this](const QString &text, const QString &m) { messages << text + u'|' + m; };
    ASSERT_TRUE(run.OpenTables());
    EXPECT_TRUE(run.ImportClubLine(QStringLiteral(";\"OLL\";\"Luzern\";;;;;;;;;;;;;;")));
    EXPECT_EQ(run.CurrentClubNr(), 8);
    EXPECT_EQ(run.Counts().ClubNumbersChanged, 1);
    EXPECT_EQ(run.Counts().ClubsFromArchive, 1);
    run.CloseTables();
    EXPECT_TRUE(messages.contains(QStringLiteral("$$ OLL Luzern|Club-Nr. geaendert"))) << messages.join(u'\n').toStdString();
    EXPECT_EQ(field("Club", "ClubNr", 8, "Ort"), "Luzern");
    EXPECT_EQ(field("Club", "ClubNr", 7, "Ort"), QStringLiteral("Zürich"));
}

TEST_F(TeamImport, TheStandardsEntryListImportsTeamsClassesAndRunners)
{
    // the list's class names are longer than a short name: they match the long names
    add(QStringLiteral("Kat"), {{QStringLiteral("KatNr"), 3}, {QStringLiteral("KatKurz"), QStringLiteral("OH")},
                                {QStringLiteral("KatLang"), QStringLiteral("Öppen Herr")}, {QStringLiteral("AnzL"), 3}});
    add(QStringLiteral("Kat"), {{QStringLiteral("KatNr"), 4}, {QStringLiteral("KatKurz"), QStringLiteral("T5")},
                                {QStringLiteral("KatLang"), QStringLiteral("Turist 5km")}, {QStringLiteral("AnzL"), 1}});
    QStringList lines;
    ASSERT_TRUE(scan(readFile(test::requireRefFile(QStringLiteral("iof/EntryList_example2.xml"))), lines));
    TMldImportOptions o = options(3);
    o.xml = true;
    o.format = TMldLineFormat::Xml();
    const TMldImportCounts counts = importTeams(lines, o);
    EXPECT_EQ(counts.Lines, 2);
    EXPECT_EQ(counts.TeamsInserted, 2);
    EXPECT_EQ(counts.StartNumbersGiven, 2);
    EXPECT_EQ(counts.RunnersOfNewTeams, 4);
    EXPECT_EQ(counts.TeamErrors + counts.RunnerErrors + counts.ClubErrors, 0) << messages.join(u'\n').toStdString();
    // the next free start numbers after team 5
    EXPECT_EQ(field("Teiln", "StartNr", 6, "StBez"), "1"); // "OK Pan 1" of the club "OK Pan"
    EXPECT_EQ(field("Teiln", "StartNr", 6, "KatNr"), "3");
    EXPECT_EQ(field("Teiln", "StartNr", 6, "ClubNr"), "3390");
    EXPECT_EQ(field("Teiln", "StartNr", 7, "KatNr"), "4");
    EXPECT_EQ(runner(6, 1, "Name"), QStringLiteral("Fenger-Grøn"));
    EXPECT_EQ(runner(6, 1, "SIKartenNr"), "287130");
    EXPECT_EQ(runner(6, 3, "Vorname"), "Michael K.");
    EXPECT_EQ(runner(7, 1, "Name"), "Arildsen");
    // "OK Pan, Århus" with the short name "OK Pan"
    EXPECT_EQ(field("Club", "ClubNr", 3390, "Abk"), "OK Pan");
    EXPECT_EQ(field("Club", "ClubNr", 3390, "Ort"), QStringLiteral("Århus"));
    const QString adr = field("Club", "ClubNr", 3390, "AdressIdNr");
    EXPECT_EQ(field("Adress", "IdNr", adr.toInt(), "Name"), "Ejsing Sten");
}

// What the program writes as an entry list comes back unchanged.
TEST_F(TeamImport, AnEntryListOfTheProgramImportsBackUnchanged)
{
    addClub(9, QStringLiteral("Säntis & Co; \"Ost\""), QString());
    addTeam(2, 6, 1, 9, QStringLiteral("A;\"B\"&Ö"));
    const QStringList names[] = {{QStringLiteral("Müller; Meier"), QStringLiteral("Jörg")},
                                 {QStringLiteral("O\"Neil & Sohn"), QStringLiteral("Zoë")},
                                 {QStringLiteral("<Groß>"), QStringLiteral("Ærø")}};
    for (int leg = 1; leg <= 3; ++leg)
        add(QStringLiteral("TeilnSt"), {{QStringLiteral("IdNr"), 10 + leg}, {QStringLiteral("StIdNr"), 2},
                                        {QStringLiteral("LNr"), leg}, {QStringLiteral("Name"), names[leg - 1][0]},
                                        {QStringLiteral("Vorname"), names[leg - 1][1]},
                                        {QStringLiteral("Jgg"), 80 + leg}, {QStringLiteral("Maennlich"), leg != 2},
                                        {QStringLiteral("SIKartenNr"), 5000 + leg},
                                        {QStringLiteral("DBIdNr"), QStringLiteral("ID%1").arg(leg)}});
    // the list as the entry report writes it: one club entry per club
    TInterfaceOptions xml = InterfaceOptions(*UrAppCfg, ifXML, QStringLiteral("EntryList"));
    db::Table &teiln = table(QStringLiteral("Teiln"));
    db::Table &teilnSt = table(QStringLiteral("TeilnSt"), QStringLiteral("StLNr"));
    db::Table &club = table(QStringLiteral("Club"));
    db::Table &kat = table(QStringLiteral("Kat"));
    db::Table &adress = table(QStringLiteral("Adress"));
    QString document = XmlDocHead(QStringLiteral("EntryList")) + QStringLiteral("\r\n");
    ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 2));
    ASSERT_TRUE(club.Locate(QStringLiteral("ClubNr"), 9));
    document += XmlOpenTag(QStringLiteral("ClubEntry")) + QStringLiteral("\r\n") + XmlClubElement(club, QString())
                + QStringLiteral("\r\n");
    document += XmlTeilnRecord(xml, *daten, SSMMSS, teiln, teilnSt, club, kat, nullptr);
    document += XmlTeilnStRecord(xml, teiln, teilnSt, kat, adress) + QStringLiteral("\r\n");
    document += XmlCloseTag(QStringLiteral("ClubEntry")) + QStringLiteral("\r\n") + XmlDocEnd(QStringLiteral("EntryList"));
    const QByteArray bytes = document.toLatin1();
    const QString file = folder.file(QStringLiteral("entries.xml"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (!xmllint.isEmpty()) {
        QProcess lint;
        lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--dtdvalid"),
                             test::requireRefFile(QStringLiteral("iof/IOFdata.dtd")), file});
        ASSERT_TRUE(lint.waitForFinished(20000));
        EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    }

    for (db::Table *t : {&teiln, &teilnSt, &club, &kat, &adress})
        t->Close();
    // into a new event with the same category
    ASSERT_EQ(createEvent(9), 0);
    ASSERT_EQ(open(9), 0);
    addKat(1, QStringLiteral("H21"), 3);
    QStringList lines;
    ASSERT_TRUE(scan(bytes, lines));
    TMldImportOptions o = options(3);
    o.xml = true;
    o.format = TMldLineFormat::Xml();
    const TMldImportCounts counts = importTeams(lines, o);
    EXPECT_EQ(counts.TeamsInserted, 1) << messages.join(u'\n').toStdString();
    // the entry id (the start number the program wrote) is kept with the
    // team; the new event gives its own first start number
    EXPECT_EQ(field("Teiln", "StartNr", 1, "StBez"), QStringLiteral("A;\"B\"&Ö"));
    EXPECT_EQ(field("Teiln", "StartNr", 1, "Text3"), "6");
    EXPECT_EQ(field("Club", "ClubNr", 9, "Ort"), QStringLiteral("Säntis & Co; \"Ost\""));
    for (int leg = 1; leg <= 3; ++leg) {
        SCOPED_TRACE(leg);
        EXPECT_EQ(runner(1, leg, "Name"), names[leg - 1][0]);
        EXPECT_EQ(runner(1, leg, "Vorname"), names[leg - 1][1]);
        EXPECT_EQ(runner(1, leg, "Jgg"), QString::number(80 + leg));
        EXPECT_EQ(runner(1, leg, "Maennlich"), leg != 2 ? "True" : "False");
        EXPECT_EQ(runner(1, leg, "SIKartenNr"), QString::number(5000 + leg));
        EXPECT_EQ(runner(1, leg, "DBIdNr"), QStringLiteral("ID%1").arg(leg));
    }
}

} // namespace
