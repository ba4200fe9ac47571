// Team and entry files read again through the import windows: a card, rented
// flag or database id typed by hand stays where the file gives none; a
// runner the leg sync removes is named; teams the entry list reader refused
// are counted; a card the file gives to several runners is named; a runner
// beyond the category's legs of a team line is named; a club entry naming
// its club by number alone takes the event's or the archive's club.

#include "ImportWindowFixture.h"

using namespace rdesk;

namespace {

class ReadAgain : public test::ImportWindowFixture
{
protected:
    // A file of a case: its name, kind and bytes.
    struct FileCase
    {
        const char *name;
        TInterfaceFormat kind;
        QByteArray file;
    };
    // A person without id on its leg, with a card when `card` is not empty.
    static QString legPerson(const QString &family, int leg, const QString &card = {})
    {
        return QStringLiteral("<Person sex=\"M\"><PersonName><Family>%1</Family><Given>Vor</Given></PersonName>"
                              "</Person>%2<TeamSequence>%3</TeamSequence>")
            .arg(family,
                 card.isEmpty() ? QString()
                                : QStringLiteral("<CCard><CCardId>%1</CCardId><PunchingUnitType value=\"SI\"/></CCard>").arg(card))
            .arg(leg);
    }
    // Team 5 ("alt", H21, club 7) as a team line with the legs given.
    static Columns teamFive(int katNr = 1)
    {
        return {{TcStnr, QStringLiteral("5")}, {TcBez, QStringLiteral("alt")}, {TcClubNr, QStringLiteral("7")},
                {TcAbk, QStringLiteral("OLZ")}, {TcOrt, QStringLiteral("Zürich")}, {TcNat, QStringLiteral("SUI")},
                {TcKatNr, QString::number(katNr)}};
    }
    static Columns leg(const QString &name, const QString &chip = {})
    {
        return {{LcName, name}, {LcVorname, QStringLiteral("Vor")}, {LcChip, chip}};
    }
    void setRunner(int startNr, int leg, const QVariantMap &values)
    {
        setRow("TeilnSt", QStringLiteral("IdNr"), runner(startNr, leg, "IdNr").toInt(), values);
    }
};

// A runner whom the file gives no card, rented flag or database id keeps
// those typed for him; a card the file gives replaces the typed one. Team
// file and entry list alike, with "Hinzufuegen und aendern".
TEST_F(ReadAgain, ARunnerKeepsTheCardTypedForHimWhenTheFileGivesNone)
{
    const FileCase cases[] = {
        {"teams.csv", ifCSV,
         teamFile({teamLine(teamFive(), {leg(QStringLiteral("Alt1")), leg(QStringLiteral("Alt2"), QStringLiteral("555")),
                                         leg(QStringLiteral("Alt3"))})})},
        {"list.xml", ifXML,
         doc(olz(entry({}, QStringLiteral("OLZ Zürich alt"),
                       legPerson(QStringLiteral("Alt1"), 1) + legPerson(QStringLiteral("Alt2"), 2, QStringLiteral("555"))
                           + legPerson(QStringLiteral("Alt3"), 3))))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshEvent();
        // typed in the program
        setRunner(5, 1, {{QStringLiteral("SIKartenNr"), 123456}, {QStringLiteral("MietSIKarte"), true},
                         {QStringLiteral("DBIdNr"), QStringLiteral("A-1")}});
        setRunner(5, 2, {{QStringLiteral("SIKartenNr"), 1}, {QStringLiteral("DBIdNr"), QStringLiteral("B-2")}});
        const Run run = importTeams(write(c.name, c.file), c.kind);
        EXPECT_EQ(runner(5, 1, "SIKartenNr"), "123456") << shown(run);
        EXPECT_EQ(runner(5, 1, "MietSIKarte"), "True");
        EXPECT_EQ(runner(5, 1, "DBIdNr"), "A-1");
        EXPECT_EQ(runner(5, 2, "SIKartenNr"), "555");
        EXPECT_EQ(runner(5, 2, "DBIdNr"), "B-2");
        // only the runner whose card the file changed counts as changed
        EXPECT_EQ(run.laeufers, (QStringList{"0", "1", "0"})) << shown(run);
    }
}

// A team that the file moves to a category with fewer legs loses the
// runners beyond them: each is a protocol row naming him and his card.
TEST_F(ReadAgain, ARunnerRemovedByTheLegSyncIsNamed)
{
    const FileCase cases[] = {
        {"teams.csv", ifCSV, teamFile({teamLine(teamFive(2), {leg(QStringLiteral("Alt1")), leg(QStringLiteral("Alt2"))})})},
        {"list.xml", ifXML,
         doc(olz(entry(QStringLiteral("E5"), QStringLiteral("OLZ Zürich alt"),
                       legPerson(QStringLiteral("Alt1"), 1) + legPerson(QStringLiteral("Alt2"), 2), QStringLiteral("D21"))))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshEvent();
        setRunner(5, 3, {{QStringLiteral("SIKartenNr"), 700003}});
        setRow("Teiln", QStringLiteral("StartNr"), 5, {{QStringLiteral("Text3"), QStringLiteral("E5")}});
        const Run run = importTeams(write(c.name, c.file), c.kind);
        EXPECT_EQ(field("Teiln", "StartNr", 5, "KatNr"), "2");
        EXPECT_EQ(runner(5, 3, "Name"), "<none>");
        EXPECT_TRUE(hasRow(run.rows,
                           Translate(QStringLiteral("Strecke")) + QStringLiteral(" 3: Alt3 Vor, ")
                               + Translate(QStringLiteral("Chip")) + QStringLiteral(" 700003"),
                           QStringLiteral("Laeufer entfernt: die Kategorie hat weniger Strecken")))
            << shown(run);
        EXPECT_FALSE(has(run.rows, QStringLiteral(" 2: Alt2 Vor"))) << shown(run);
    }
}

// An entry list of four teams, one in a club entry without club and one in
// a club entry naming an unknown club number: each refused team is a row
// and counts among the team errors; the runner import counts the refused
// entry's runner among its errors.
TEST_F(ReadAgain, TeamsTheReaderRefusedAreCounted)
{
    const QString file = write(
        "four.xml",
        doc(olz(entry(QStringLiteral("E1"), QStringLiteral("OLZ Zürich Eins"), legPerson(QStringLiteral("Anna"), 1))
                + entry(QStringLiteral("E2"), QStringLiteral("OLZ Zürich Zwei"), legPerson(QStringLiteral("Beat"), 1)))
            + QStringLiteral("<ClubEntry>")
            + entry(QStringLiteral("E3"), QStringLiteral("Ohne Verein"), legPerson(QStringLiteral("Cora"), 1))
            + QStringLiteral("</ClubEntry><ClubEntry><ClubId>99</ClubId>")
            + entry(QStringLiteral("E4"), QStringLiteral("Unbekannt"), legPerson(QStringLiteral("Dora"), 1))
            + QStringLiteral("</ClubEntry>")));
    Run run = importTeams(file);
    EXPECT_EQ(run.staffeln, (QStringList{"2", "0", "2"})) << shown(run);
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Ohne Verein Cora Vor"), QStringLiteral("Staffel wurde nicht importiert")))
        << shown(run);
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("\"Unbekannt\""), QStringLiteral("Staffel wurde nicht importiert")))
        << shown(run);
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("99"), QStringLiteral("Verein nur mit Nummer angegeben und nicht gefunden")))
        << shown(run);

    // the runners of the teams just imported, and the refused one
    const QString runners = write(
        "runners.xml",
        doc(olz(entry(QStringLiteral("E1"), QStringLiteral("OLZ Zürich Eins"), legPerson(QStringLiteral("Anna"), 1)))
            + QStringLiteral("<ClubEntry>")
            + entry(QStringLiteral("E3"), QStringLiteral("Ohne Verein"), legPerson(QStringLiteral("Cora"), 1))
            + QStringLiteral("</ClubEntry>")));
    run = importRunners(runners, ifXML);
    EXPECT_EQ(run.laeufers, (QStringList{"0", "1", ""})) << shown(run);
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Ohne Verein Cora Vor"), QStringLiteral("Staffel wurde nicht importiert")))
        << shown(run);
}

// The same person with the same card in three teams: the protocol names
// the card with every runner the file gives it to, in the team file, the
// entry list and the runner import of that list alike.
TEST_F(ReadAgain, ACardTheFileGivesSeveralRunnersIsNamed)
{
    const QString twice = QStringLiteral("Chipnummer in der Datei mehreren Laeufern gegeben");
    const QString strecke = Translate(QStringLiteral("Strecke"));
    const auto team = [](int startNr, const char *bez) {
        return Columns{{TcStnr, QString::number(startNr)}, {TcBez, QLatin1String(bez)}, {TcClubNr, QStringLiteral("7")},
                       {TcAbk, QStringLiteral("OLZ")}, {TcOrt, QStringLiteral("Zürich")}, {TcKatNr, QStringLiteral("2")}};
    };
    const QString csv = write(
        "teams.csv", teamFile({teamLine(team(31, "A"), {leg(QStringLiteral("Anna"), QStringLiteral("4711")), leg(QStringLiteral("Beat"))}),
                              teamLine(team(32, "B"), {leg(QStringLiteral("Cora")), leg(QStringLiteral("Anna"), QStringLiteral("4711"))}),
                              teamLine(team(33, "C"), {leg(QStringLiteral("Dino"), QStringLiteral("4712"))})}));
    Run run = importTeams(csv, ifCSV);
    EXPECT_TRUE(hasRow(run.rows,
                       QStringLiteral("4711: 31 OLZ Zürich A, %1 1: Anna Vor; 32 OLZ Zürich B, %1 2: Anna Vor").arg(strecke),
                       twice))
        << shown(run);
    EXPECT_FALSE(has(run.rows, QStringLiteral("4712:"))) << shown(run);
    EXPECT_EQ(runner(32, 2, "SIKartenNr"), "4711");

    QString entries;
    for (const char *id : {"E1", "E2", "E3"})
        entries += entry(QLatin1String(id), QStringLiteral("OLZ Zürich ") + QLatin1String(id),
                         legPerson(QStringLiteral("Anna"), 1, QStringLiteral("4711")), QStringLiteral("D21"));
    const QString list = write("list.xml", doc(olz(entries)));
    for (const bool runners : {false, true}) {
        SCOPED_TRACE(runners);
        run = runners ? importRunners(list, ifXML) : importTeams(list);
        const auto row = std::find_if(run.rows.begin(), run.rows.end(), [&](const QString &r) {
            return r.startsWith(QStringLiteral("4711: ")) && r.contains(Translate(twice));
        });
        ASSERT_NE(row, run.rows.end()) << shown(run);
        EXPECT_EQ(row->count(QStringLiteral("Anna Vor")), 3) << row->toStdString();
    }
}

// A team line with more runner groups than its category has legs: the
// runner beyond them is named, in delimited and fixed-width files.
TEST_F(ReadAgain, RunnersBeyondTheCategorysLegsAreNamed)
{
    const Columns team{{TcStnr, QStringLiteral("31")}, {TcBez, QStringLiteral("Damen")}, {TcClubNr, QStringLiteral("7")},
                       {TcKatNr, QStringLiteral("2")}};
    const QList<Columns> legs{leg(QStringLiteral("Eins")), leg(QStringLiteral("Zwei")), leg(QStringLiteral("Drei"), QStringLiteral("123"))};
    const struct
    {
        const char *name;
        TInterfaceFormat kind;
        QString line;
    } cases[] = {{"teams.csv", ifCSV, teamLine(team, legs)}, {"teams.ssd", ifSSD, ssdTeamLine(team, legs)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshEvent();
        const Run run = importTeams(write(c.name, teamFile({c.line})), c.kind);
        EXPECT_EQ(runner(31, 2, "Name"), "Zwei") << shown(run);
        EXPECT_TRUE(hasRow(run.rows, Translate(QStringLiteral("Strecke")) + QStringLiteral(" 3: Drei Vor"),
                           QStringLiteral("Strecke gibt es in der Kategorie nicht: Laeufer nicht importiert")))
            << shown(run);
    }
}

// A club entry naming its club by number alone, with no club element: the
// event's club of that number, else the archive's (the import window's
// archive option on, with or without the archive's club numbers); a number
// nobody knows refuses the club's team with its rows.
TEST_F(ReadAgain, AClubGivenByItsNumberAloneIsTheEventsOrTheArchives)
{
    add(QStringLiteral("ArClub"), {{QStringLiteral("ClubNr"), 8}, {QStringLiteral("Ort"), QStringLiteral("Bern")},
                                   {QStringLiteral("Abk"), QStringLiteral("OLB")}},
        true);
    const struct
    {
        int id;
        bool archive, copyNumbers;
        QStringList staffeln;
        const char *ort; // of the team's club ("" when refused)
    } cases[] = {
        {7, false, false, {"1", "0", "0"}, "Zürich"},
        {8, true, false, {"1", "0", "0"}, "Bern"},
        {8, true, true, {"1", "0", "0"}, "Bern"},
        {99, true, false, {"0", "0", "1"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        SCOPED_TRACE(c.copyNumbers);
        freshEvent();
        NavAppCfg->Archive = c.archive;
        NavAppCfg->ArchiveCopyClubno = c.copyNumbers;
        const Run run = importTeams(write("byid.xml", doc(QStringLiteral("<ClubEntry><ClubId>%1</ClubId>").arg(c.id)
                                                        + entry(QStringLiteral("E9"), QStringLiteral("Neun"),
                                                                legPerson(QStringLiteral("Nina"), 1))
                                                        + QStringLiteral("</ClubEntry>"))));
        EXPECT_EQ(run.staffeln, c.staffeln) << shown(run);
        const QString clubNr = field("Teiln", "Text3", "E9", "ClubNr");
        if (*c.ort) {
            EXPECT_EQ(clubNr, QString::number(c.id));
            EXPECT_EQ(field("Club", "ClubNr", c.id, "Ort"), QString::fromUtf8(c.ort));
        } else {
            EXPECT_EQ(clubNr, "<none>");
            EXPECT_TRUE(hasRow(run.rows, QStringLiteral("99"),
                               QStringLiteral("Verein nur mit Nummer angegeben und nicht gefunden")))
                << shown(run);
        }
    }
    NavAppCfg->Archive = false;
    NavAppCfg->ArchiveCopyClubno = false;
}

} // namespace
