// Entry lists as other programs write them: clubs inside entries, club
// entries naming their club by number only, team names beginning with the
// club's name, what the reader skips; reading the same list again finds its
// teams; CSV files as spreadsheets write them.

#include "ImportFixture.h"

#include "data/Allgemein.h"
#include "support/TestFolder.h"

using namespace rdesk;

namespace {

class EntryListMatching : public test::ImportFixture
{
protected:
    EntryListMatching() { fillEvent(); }

    static QStringList fields(const QString &line)
    {
        QStringList out;
        int pos = 1;
        while (pos <= line.size())
            out << ReadCsvField(pos, line, u';', u'"');
        return out;
    }
    static QByteArray doc(const QString &body)
    {
        return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n<EntryList>")
                + body + QStringLiteral("</EntryList>"))
            .toUtf8();
    }
    static QString person(const QString &family)
    {
        return QStringLiteral("<Person><PersonName><Family>%1</Family><Given>V</Given></PersonName>"
                              "<PersonId>0</PersonId></Person>")
            .arg(family);
    }
    // A club with its contact person, as entry systems write it.
    static QString clubElement(const QString &id, const QString &name)
    {
        return QStringLiteral("<Club><ClubId>%1</ClubId><Name>%2</Name><ShortName>%2</ShortName>"
                              "<CountryId value=\"SUI\"/><Contact><Person><PersonName><Family>Kontakt</Family>"
                              "<Given>Karl</Given></PersonName><PersonId>99</PersonId></Person>"
                              "<ContactType value=\"entry\"/></Contact></Club>")
            .arg(id, name);
    }
    static QStringList teamLines(const QStringList &lines)
    {
        QStringList out;
        bool club = true;
        for (const QString &line : lines) {
            if (line == TXMLImportIOFEntryRelay::SeparatorLine) {
                club = true;
                continue;
            }
            if (!club)
                out << line;
            club = false;
        }
        return out;
    }
    // Reader and team import in one, as the window runs them.
    TMldImportCounts importList(const QByteArray &document, int action)
    {
        QStringList lines;
        EXPECT_TRUE(scan(document, lines));
        TMldImportOptions o;
        o.teilnAction = action;
        o.xml = true;
        o.format = TMldLineFormat::Xml();
        return importTeams(lines, o);
    }
    struct Skips
    {
        QStringList lines, rows;
    };
    Skips scanSkips(const QByteArray &document, bool runnerMode = false)
    {
        auto reader = CreateXmlImport<TXMLImportIOFEntryRelay>();
        reader->RunnerMode = runnerMode;
        TXmlScanner scanner;
        EXPECT_TRUE(scanner.Scan(document, *reader));
        reader->CloseLog();
        Skips s;
        s.lines = reader->Lines();
        for (const auto &row : reader->Skipped())
            s.rows << row.text + u'|' + row.reason;
        return s;
    }
    int teamCount() { return rows("Teiln"); }
    QString dump() const { return messages.join(u'\n'); }
};

// A club inside a team entry is the entry's club: its contact person is no
// runner and its name does not go into a runner's name.
TEST_F(EntryListMatching, AClubInsideAnEntryIsTheClubNeverARunner)
{
    const QString entry = QStringLiteral("<Entry><EntryId>31</EntryId><TeamName>Nordwald 1</TeamName>") + person("Erst")
                          + clubElement("44", "Nordwald") + person("Zweit") + QStringLiteral("<TeamSequence>2</TeamSequence>")
                          + QStringLiteral("<EntryClass><ClassShortName>H21</ClassShortName></EntryClass>"
                                           "<EntryDate><Date>2026-01-01</Date></EntryDate></Entry>");
    // the club entry describes the club itself, or names it by number only
    const QString cases[] = {
        QStringLiteral("<ClubEntry>") + clubElement("44", "Nordwald") + entry + QStringLiteral("</ClubEntry>"),
        QStringLiteral("<ClubEntry><ClubId>44</ClubId>") + entry + QStringLiteral("</ClubEntry>"),
    };
    for (const QString &c : cases) {
        SCOPED_TRACE(c.toStdString());
        const Skips s = scanSkips(doc(c));
        const QStringList teams = teamLines(s.lines);
        ASSERT_EQ(teams.size(), 1) << s.lines.join(u'\n').toStdString();
        const QStringList team = fields(teams[0]);
        EXPECT_EQ(team[0], "");       // no start number: the entry id is no start number
        EXPECT_EQ(team[20], "31");    // the entry id in the column of Text3
        EXPECT_EQ(team[1], "1");      // "Nordwald 1" of the club "Nordwald"
        EXPECT_EQ(team[9], "Nordwald");
        EXPECT_EQ(team[14], "2");     // two runners, not the contact
        EXPECT_EQ(team[23], "Erst");
        EXPECT_EQ(team[23 + 11], "Zweit");
        EXPECT_TRUE(s.rows.isEmpty()) << s.rows.join(u'\n').toStdString();
        EXPECT_EQ(fields(s.lines[0]).mid(0, 3), (QStringList{"44", "", "Nordwald"}));
    }
}

// A club entry naming its club by number finds it among the clubs of the
// file, wherever they are described; a number the file does not describe is
// written alone (the import takes the event's or the archive's club of that
// number), with the club's teams and no protocol row of the reader.
TEST_F(EntryListMatching, AClubGivenByNumberIsResolvedInTheFileElseWrittenByItsNumber)
{
    const QString byNumber = QStringLiteral("<ClubEntry><ClubId>%1</ClubId><Entry><TeamName>T</TeamName>")
                             + person("Läufer") + QStringLiteral("</Entry></ClubEntry>");
    const QString described = QStringLiteral("<ClubEntry>") + clubElement("5", "Seeland") + QStringLiteral("</ClubEntry>");
    {
        const Skips s = scanSkips(doc(byNumber.arg(5) + described));
        ASSERT_EQ(s.lines.size(), 5) << s.lines.join(u'\n').toStdString(); // described club alone, then the resolved one
        EXPECT_EQ(fields(s.lines[2]).mid(0, 3), (QStringList{"5", "", "Seeland"}));
        EXPECT_EQ(fields(s.lines[3])[23], QStringLiteral("Läufer"));
        EXPECT_TRUE(s.rows.isEmpty()) << s.rows.join(u'\n').toStdString();
    }
    {
        const Skips s = scanSkips(doc(byNumber.arg(6) + described));
        ASSERT_EQ(s.lines.size(), 5) << s.lines.join(u'\n').toStdString(); // described club, then club 6 by number
        EXPECT_EQ(fields(s.lines[2]).mid(0, 4), (QStringList{"6", "", "", ""}));
        EXPECT_EQ(fields(s.lines[3])[23], QStringLiteral("Läufer"));
        EXPECT_TRUE(s.rows.isEmpty()) << s.rows.join(u'\n').toStdString();
    }
}

// Every person, card or club the reader does not take is a protocol row.
TEST_F(EntryListMatching, WhatTheReaderSkipsIsAProtocolRow)
{
    struct Case
    {
        QString entry;
        QString row;
    };
    QString eleven;
    for (int i = 1; i <= 11; ++i)
        eleven += person(QStringLiteral("P%1").arg(i));
    const Case cases[] = {
        {eleven, QStringLiteral("P10 V|Mehr als 10 Laeufer: Laeufer nicht importiert")},
        {person("A") + QStringLiteral("<CCard><CCardId>12ab</CCardId></CCard>"),
         QStringLiteral("A V: 12ab|Chipnummer ist keine Zahl: nicht importiert")},
        {person("A") + QStringLiteral("<CCard><CCardId>111</CCardId><PunchingUnitType value=\"SI\"/></CCard>"
                                      "<CCard><CCardId>222</CCardId></CCard>"),
         QStringLiteral("A V: 222|Weitere Chipnummer nach der SI-Karte: nicht importiert")},
        {person("A") + QStringLiteral("<CCard><CCardId>111</CCardId></CCard><CCard><CCardId>222</CCardId></CCard>"),
         QStringLiteral("A V: 111|Chipnummer durch eine spaetere ersetzt: nicht importiert")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        const Skips s = scanSkips(doc(QStringLiteral("<ClubEntry>") + clubElement("5", "Seeland") + QStringLiteral("<Entry>")
                                      + c.entry + QStringLiteral("</Entry></ClubEntry>")));
        EXPECT_EQ(s.rows, QStringList{c.row});
    }
    // a list without skips has no rows
    EXPECT_TRUE(scanSkips(doc(QStringLiteral("<ClubEntry>") + clubElement("5", "Seeland") + QStringLiteral("<Entry>")
                              + person("A") + QStringLiteral("</Entry></ClubEntry>")))
                    .rows.isEmpty());
}

TEST_F(EntryListMatching, ATeamNameBeginningWithItsClubKeepsTheRest)
{
    const struct
    {
        const char *team;
        QStringList club;
        const char *designation;
    } cases[] = {
        {"OL Nordwald 2", {"OL Nordwald"}, "2"},
        {"OL Nordwald 2", {"OL Nordwald", "OL"}, "2"},       // the longer name first
        {"ol nordwald Damen", {"OL Nordwald"}, "Damen"},     // letter case
        {"OL Nordwalden 2", {"OL Nordwald"}, "OL Nordwalden 2"}, // not at a word's end
        {"OL Nordwald", {"OL Nordwald"}, "OL Nordwald"},     // nothing after it
        {"Team Süd", {"OL Nordwald"}, "Team Süd"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TXMLImportIOFEntryRelay::Designation(QString::fromUtf8(c.team), c.club), QString::fromUtf8(c.designation))
            << c.team;
}

// The standard's list carries no start numbers: read a second time, its
// teams are found by club, class and designation, so adding adds nothing
// and updating changes the teams it found.
TEST_F(EntryListMatching, ReadingTheSameListAgainFindsItsTeams)
{
    add(QStringLiteral("Kat"), {{QStringLiteral("KatNr"), 3}, {QStringLiteral("KatKurz"), QStringLiteral("OH")},
                                {QStringLiteral("KatLang"), QStringLiteral("Öppen Herr")}, {QStringLiteral("AnzL"), 3}});
    add(QStringLiteral("Kat"), {{QStringLiteral("KatNr"), 4}, {QStringLiteral("KatKurz"), QStringLiteral("T5")},
                                {QStringLiteral("KatLang"), QStringLiteral("Turist 5km")}, {QStringLiteral("AnzL"), 1}});
    const QByteArray list = readFile(test::requireRefFile(QStringLiteral("iof/EntryList_example2.xml")));
    TMldImportCounts first = importList(list, 3);
    ASSERT_EQ(first.TeamsInserted, 2) << dump().toStdString();
    EXPECT_EQ(field("Teiln", "StartNr", 6, "StBez"), "1"); // "OK Pan 1" of the club "OK Pan"
    const int teams = teamCount();
    struct Case
    {
        int action;
        int inserted, found;
    };
    for (const Case &c : {Case{2, 0, 2}, Case{3, 0, 2}, Case{1, 0, 2}}) {
        SCOPED_TRACE(c.action);
        messages.clear();
        const TMldImportCounts again = importList(list, c.action);
        EXPECT_EQ(again.TeamsInserted, c.inserted) << dump().toStdString();
        EXPECT_EQ(again.TeamsChangedOrFound, c.found);
        EXPECT_EQ(again.TeamErrors, 0) << dump().toStdString();
        EXPECT_EQ(teamCount(), teams);
        EXPECT_EQ(field("Teiln", "StartNr", 6, "StBez"), "1");
        EXPECT_EQ(runner(6, 1, "Name"), QStringLiteral("Fenger-Grøn"));
    }
}

// A team that keeps the id of an entry of the list belongs to that entry:
// another entry of the same club, class and designation does not take it by
// its name, wherever it stands in the file.
TEST_F(EntryListMatching, ATeamKeepingTheIdOfAnotherEntryIsNotTakenByName)
{
    for (const auto &[id, startNr, kept] : {std::tuple{2, 8, "A"}, std::tuple{3, 9, "B"}}) {
        add(QStringLiteral("Teiln"), {{QStringLiteral("IdNr"), id}, {QStringLiteral("StartNr"), startNr},
                                      {QStringLiteral("KatNr"), 1}, {QStringLiteral("ClubNr"), 7},
                                      {QStringLiteral("StBez"), QStringLiteral("X")}, {QStringLiteral("Text3"), QLatin1String(kept)}});
    }
    const auto entry = [](const char *id, const char *family) {
        return QStringLiteral("<Entry><EntryId>%1</EntryId><TeamName>OLZ Zürich X</TeamName>%2"
                              "<EntryClass><ClassShortName>H21</ClassShortName></EntryClass></Entry>")
            .arg(QLatin1String(id), person(QLatin1String(family)));
    };
    const QByteArray list = doc(QStringLiteral("<ClubEntry><Club><ClubId>7</ClubId><Name>OLZ Zürich</Name>"
                                               "<ShortName>OLZ</ShortName><CountryId value=\"SUI\"/></Club>")
                                + entry("C", "Cem") + entry("B", "Bea") + entry("A", "Ada") + QStringLiteral("</ClubEntry>"));
    const TMldImportCounts c = importList(list, 3);
    EXPECT_EQ(c.TeamsChangedOrFound, 2) << dump().toStdString();
    EXPECT_EQ(c.TeamsInserted, 1);
    EXPECT_EQ(runner(8, 1, "Name"), "Ada");
    EXPECT_EQ(runner(9, 1, "Name"), "Bea");
    EXPECT_EQ(field("Teiln", "Text3", "C", "StartNr"), "10"); // the next free number
    EXPECT_EQ(runner(10, 1, "Name"), "Cem");
}

// The runner lines of an entry list give each person the leg of its
// TeamSequence; a leg the entry leaves out has no line.
TEST_F(EntryListMatching, RunnerLinesGiveEachPersonItsTeamSequence)
{
    const QByteArray list = doc(QStringLiteral("<ClubEntry>") + clubElement("5", "Seeland")
                                + QStringLiteral("<Entry><EntryId>E1</EntryId><TeamName>Seeland 1</TeamName>")
                                + person("Drei") + QStringLiteral("<TeamSequence>3</TeamSequence>") + person("Zwei")
                                + QStringLiteral("<TeamSequence>2</TeamSequence></Entry></ClubEntry>"));
    QStringList lines;
    ASSERT_TRUE(scan(list, lines, true));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(fields(lines[0]).mid(1, 2), (QStringList{"2", "Zwei"}));
    EXPECT_EQ(fields(lines[1]).mid(1, 2), (QStringList{"3", "Drei"}));
    EXPECT_EQ(fields(lines[1]).mid(23, 2), (QStringList{"E1", "1"})); // the entry's id and number
}

// A designation or place longer than its field is listed with its full text.
TEST_F(EntryListMatching, TextsLongerThanTheirFieldsAreListed)
{
    const QString place = QStringLiteral("Orientierungslaufgemeinschaft Nordwald");
    const QByteArray list = doc(QStringLiteral("<ClubEntry>") + clubElement("8", place)
                                + QStringLiteral("<Entry><EntryId>20</EntryId><TeamName>Damen Senioren</TeamName>")
                                + person("A")
                                + QStringLiteral("<EntryClass><ClassShortName>H21</ClassShortName></EntryClass></Entry>"
                                                 "</ClubEntry>"));
    importList(list, 3);
    EXPECT_TRUE(messages.contains(place + QStringLiteral("|Text zu lang fuer das Feld: gekuerzt gespeichert"))) << dump().toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("Damen Senioren|Text zu lang fuer das Feld: gekuerzt gespeichert")))
        << dump().toStdString();
    EXPECT_EQ(field("Teiln", "Text3", "20", "StBez"), "Damen Seni");

    // a runner's name, by the team import and by the runner import
    const QString family = QStringLiteral("Müller-Lüdenscheidt-Oberwinterthur");
    const QByteArray named = doc(QStringLiteral("<ClubEntry>") + clubElement("8", place)
                                 + QStringLiteral("<Entry><EntryId>20</EntryId><TeamName>Damen Senioren</TeamName>")
                                 + person(family)
                                 + QStringLiteral("<EntryClass><ClassShortName>H21</ClassShortName></EntryClass></Entry>"
                                                  "</ClubEntry>"));
    messages.clear();
    importList(named, 3);
    EXPECT_TRUE(messages.contains(family + QStringLiteral("|Text zu lang fuer das Feld: gekuerzt gespeichert"))) << dump().toStdString();
    QStringList lines;
    ASSERT_TRUE(scan(named, lines, true));
    messages.clear();
    TMldLaeuferImport run(*daten, TMldLineFormat::Xml());
    run.OnMessage = [this](const QString &text, const QString &m) { messages << text + u'|' + m; };
    ASSERT_TRUE(run.OpenTables());
    run.Run(lines, 0, nullptr);
    EXPECT_EQ(run.Counts().RunnersChanged, 1) << dump().toStdString();
    EXPECT_TRUE(messages.contains(family + QStringLiteral("|Text zu lang fuer das Feld: gekuerzt gespeichert"))) << dump().toStdString();
}

// The runner import takes a list without start numbers by finding the teams
// as the team import does.
TEST_F(EntryListMatching, TheRunnerImportFindsTeamsOfAListWithoutStartNumbers)
{
    addTeam(2, 8, 1, 7, QStringLiteral("2"));
    addTeam(3, 9, 1, 7, QStringLiteral("2"));
    for (int leg = 1; leg <= 3; ++leg) {
        addRunner(20 + leg, 2, leg, QStringLiteral("Alt"));
        addRunner(30 + leg, 3, leg, QStringLiteral("Alt"));
    }
    const QString entry = QStringLiteral("<Entry><TeamName>OLZ Zürich 2</TeamName>%1%2"
                                         "<EntryClass><ClassShortName>H21</ClassShortName></EntryClass></Entry>");
    // club 7 is "OLZ Zürich" (abbreviation and place)
    const QByteArray list =
        doc(QStringLiteral("<ClubEntry><Club><ClubId>7</ClubId><Name>OLZ Zürich</Name><ShortName>OLZ</ShortName>"
                           "<CountryId value=\"SUI\"/></Club>")
            + entry.arg(person("Ana"), person("Bea")) + entry.arg(person("Cem"), person("Dan"))
            + QStringLiteral("</ClubEntry>"));
    QStringList lines;
    ASSERT_TRUE(scan(list, lines, true));
    TMldLaeuferImport run(*daten, TMldLineFormat::Xml());
    run.OnMessage = [this](const QString &text, const QString &m) { messages << text + u'|' + m; };
    ASSERT_TRUE(run.OpenTables());
    run.Run(lines, 0, nullptr);
    EXPECT_EQ(run.Counts().RunnersChanged, 4) << dump().toStdString();
    EXPECT_EQ(run.Counts().RunnerErrors, 0);
    run.CloseTables();
    EXPECT_EQ(runner(8, 1, "Name"), "Ana");
    EXPECT_EQ(runner(8, 2, "Name"), "Bea");
    EXPECT_EQ(runner(9, 1, "Name"), "Cem");
    EXPECT_EQ(runner(9, 2, "Name"), "Dan");
}

// CSV as spreadsheets write it: blanks after a closing delimiter, a line
// break inside a quoted field.
TEST_F(EntryListMatching, CsvFieldsAsSpreadsheetsWriteThem)
{
    const struct
    {
        QString line;
        QStringList fields;
    } cases[] = {
        {QStringLiteral("\"a\"  ;b"), {"a", "b"}},
        {QStringLiteral("\"a\" \t;\"b\" "), {"a", "b"}},
        {QStringLiteral("\"a\"\" \";c"), {"a\" ", "c"}},
    };
    for (const auto &c : cases) {
        QStringList out;
        int pos = 1;
        while (pos <= c.line.size())
            out << ReadCsvField(pos, c.line, u';', u'"');
        EXPECT_EQ(out, c.fields) << c.line.toStdString();
    }
    TMldLineFormat csv;
    const QStringList file{QStringLiteral("head;x"), QStringLiteral("1;\"zwei"), QStringLiteral("Zeilen\";3"),
                           QStringLiteral("\"a;\"\"\";\"b"), QStringLiteral(""), QStringLiteral("c\""), QStringLiteral("x \"y\";z")};
    EXPECT_EQ(JoinQuotedLineBreaks(file, csv),
              (QStringList{"head;x", "1;\"zwei\nZeilen\";3", "\"a;\"\"\";\"b\n\nc\"", "x \"y\";z"}));
    TMldLineFormat ssd;
    ssd.ssd = true;
    EXPECT_EQ(JoinQuotedLineBreaks(file, ssd), file);
}

// "Loeschen und neu erzeugen" with a list of which no team can be taken
// (its classes are unknown) deletes nothing: the run is rolled back,
// although its club is found.
TEST_F(EntryListMatching, DeleteAndRecreateWithoutATeamKeepsTheOldTeams)
{
    const QByteArray list = doc(QStringLiteral("<ClubEntry><Club><ClubId>7</ClubId><Name>OLZ Zürich</Name>"
                                               "<ShortName>OLZ</ShortName><CountryId value=\"SUI\"/></Club>"
                                               "<Entry><TeamName>X</TeamName>")
                                + person("A")
                                + QStringLiteral("<EntryClass><ClassShortName>Unbekannt</ClassShortName></EntryClass></Entry>"
                                                 "</ClubEntry>"));
    QStringList lines;
    ASSERT_TRUE(scan(list, lines));
    TMldImportOptions o;
    o.teilnAction = 0;
    o.xml = true;
    o.format = TMldLineFormat::Xml();
    TMldImport run(*daten, o);
    run.OnMessage = [this](const QString &text, const QString &message) { messages << text + u'|' + message; };
    ASSERT_TRUE(run.OpenTables());
    run.Run(lines, nullptr);
    EXPECT_TRUE(run.RolledBack());
    EXPECT_EQ(run.Counts().CategoryErrors, 1);
    run.CloseTables();
    EXPECT_EQ(teamCount(), 1);
    EXPECT_EQ(runner(5, 1, "Name"), "Alt1");
    EXPECT_EQ(rows("SITeiln"), 1);
}

// A team file as a spreadsheet writes it: a runner's name with a line
// break inside its quotes, blanks after closing quotes; the record is one
// team line.
TEST_F(EntryListMatching, ATeamFileWithALineBreakInsideQuotesImportsItsTeam)
{
    const QStringList file{
        QStringLiteral("Stnr;Bez;Block;AK;Start;Zeit;Wertung;Club-Nr.;Abk;Ort;Nat;Katnr;Kurz;Lang;Strecken;Num1;Num2;Num3;"
                       "Text1;Text2;Text3;Startgeld;Bezahlt;Nachname;Vorname;Jg;Geschlecht;Start;Ziel;Zeit;Wertung;Chip;"
                       "Gemietet;Datenbank Id"),
        QStringLiteral("21;\"Team\" ;;\"\";\"\";\"\";\"\";7;\"OLZ\";\"Zürich\";\"SUI\";1;\"\";\"\";3;;;;\"\";\"\";\"\";;\"\";"
                       "\"Meier-"),
        QStringLiteral("Muster\"  ;\"Anna\";1985;\"W\";\"\";\"\";\"\";\"\";700002;\"\";\"DB9\";")};
    TMldImportOptions o;
    o.teilnAction = 3;
    const TMldImportCounts c = importTeams(file, o);
    EXPECT_EQ(c.Lines, 1);
    EXPECT_EQ(c.TeamsInserted, 1) << dump().toStdString();
    EXPECT_EQ(field("Teiln", "StartNr", 21, "StBez"), "Team");
    EXPECT_EQ(runner(21, 1, "Name"), "Meier- Muster"); // one line in the table
    EXPECT_EQ(runner(21, 1, "Vorname"), "Anna");
    EXPECT_EQ(runner(21, 1, "SIKartenNr"), "700002");
}

} // namespace
