// The IOF XML entry list reader: what lines it makes of an entry list, and
// which documents it refuses.

#include "ImportFixture.h"

#include "data/Allgemein.h"
#include "support/TestFolder.h"

using namespace rdesk;

namespace {

class EntryListReader : public test::ImportFixture
{
protected:
    // The fields of a line as the import reads them.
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
    static QString club(const QString &entries)
    {
        return QStringLiteral("<ClubEntry><Club><ClubId>12</ClubId><ShortName>OLG</ShortName>"
                              "<CountryId value=\"SUI\"/></Club>")
               + entries + QStringLiteral("</ClubEntry>");
    }
};

TEST_F(EntryListReader, TheStandardsExampleGivesClubTeamsAndSeparator)
{
    QStringList lines, ignored;
    ASSERT_TRUE(scan(readFile(test::requireRefFile(QStringLiteral("iof/EntryList_example2.xml"))), lines, false, &ignored));
    ASSERT_EQ(lines.size(), 4); // club, two teams, separator
    const QStringList clubLine = fields(lines[0]);
    // "OK Pan, Århus" with the short name "OK Pan": abbreviation and place
    EXPECT_EQ(clubLine.mid(0, 4), (QStringList{"3390", "OK Pan", QStringLiteral("Århus"), "DEN"}));
    EXPECT_EQ(clubLine[8], "Ejsing Sten");
    EXPECT_EQ(clubLine[9], "Elsdyrvej 5");
    EXPECT_EQ(clubLine[11], "8270");
    EXPECT_EQ(clubLine[12], QStringLiteral("Højbjerg"));
    EXPECT_EQ(clubLine[13], "+45 26172819");
    EXPECT_EQ(clubLine[15], "sten.ejsing@mail.dk");

    const QStringList team = fields(lines[1]);
    EXPECT_EQ(team[0], ""); // no bib number in the standard's lists
    EXPECT_EQ(team[1], "1"); // "OK Pan 1" of the club "OK Pan"
    EXPECT_EQ(team[7], "3390");
    EXPECT_EQ(team[11], "");
    EXPECT_EQ(team[12], QStringLiteral("Öppen Herr")); // the class by its short name
    EXPECT_EQ(team[14], "3");
    // person 1: the SI card before the Emit card is taken; the list gives
    // no sex
    EXPECT_EQ(team.mid(23, 4), (QStringList{QStringLiteral("Fenger-Grøn"), "Morten", "", ""}));
    EXPECT_EQ(team[23 + 8], "287130");
    EXPECT_EQ(team[23 + 10], "11468");
    // person 3: two given names
    EXPECT_EQ(team[23 + 22 + 1], "Michael K.");
    EXPECT_EQ(lines[3], TXMLImportIOFEntryRelay::SeparatorLine);
    EXPECT_TRUE(ignored.contains(QStringLiteral("EntryList")));
    EXPECT_TRUE(ignored.contains(QStringLiteral("Club")));
}

// The club's name and short name give its abbreviation and place where the
// name begins with the short name (as the program writes its own lists),
// else the name is the place.
TEST_F(EntryListReader, ClubNameAndShortNameGiveAbbreviationAndPlace)
{
    const struct
    {
        const char *club;
        QStringList expected; // number, abbreviation, place
    } cases[] = {
        {"<Name>OLG Bern</Name><ShortName>OLG</ShortName>", {"7", "OLG", "Bern"}},
        {"<Name>Bern</Name><ShortName>Bern</ShortName>", {"7", "", "Bern"}},
        {"<Name>Orienteering Club Bern</Name><ShortName>OCB</ShortName>", {"7", "", "Orienteering Club Bern"}},
        {"<ShortName>OLG Bern</ShortName>", {"7", "", "OLG Bern"}},
        {"<Name>OLGA Bern</Name><ShortName>OLG</ShortName>", {"7", "", "OLGA Bern"}},
    };
    for (const auto &c : cases) {
        QStringList lines;
        ASSERT_TRUE(scan(doc(QStringLiteral("<ClubEntry><Club><ClubId>7</ClubId>") + QString::fromUtf8(c.club)
                             + QStringLiteral("</Club></ClubEntry>")),
                         lines, false, nullptr))
            << c.club;
        ASSERT_FALSE(lines.isEmpty()) << c.club;
        EXPECT_EQ(fields(lines[0]).mid(0, 3), c.expected) << c.club;
    }
}

TEST_F(EntryListReader, PersonRules)
{
    struct Case
    {
        const char *person;
        int field; // within the person's group
        QString expected;
    };
    const QString female = Translate(QStringLiteral("W_Female"));
    const QString male = Translate(QStringLiteral("M_Male"));
    const Case cases[] = {
        // no sex attribute: no value
        {"<Person><PersonName><Family>A</Family></PersonName></Person>", 3, ""},
        {"<Person sex=\"M\"><PersonName><Family>A</Family></PersonName></Person>", 3, male},
        {"<Person sex=\"K\"><PersonName><Family>A</Family></PersonName></Person>", 3, female},
        {"<Person sex=\"F\"><PersonName><Family>A</Family></PersonName></Person>", 3, female},
        {"<Person><BirthDate><Date>1975-04-03</Date></BirthDate></Person>", 2, "1975"},
        {"<Person><PersonName><Given>Eva</Given><Given>Maria</Given></PersonName></Person>", 1, "Eva Maria"},
        // an SI card stays when a second card follows
        {"<Person></Person><CCard><CCardId>111</CCardId><PunchingUnitType value=\"SI\"/></CCard>"
         "<CCard><CCardId>222</CCardId></CCard>",
         8, "111"},
        // without SI the last card wins
        {"<Person></Person><CCard><CCardId>111</CCardId></CCard><CCard><CCardId>222</CCardId></CCard>", 8, "222"},
        // markup characters and a separator in a name
        {"<Person><PersonName><Family>M&amp;M; \"Q\"</Family></PersonName></Person>", 0, "M&M; \"Q\""},
        {"<Person><PersonName><Family><![CDATA[Cdata]]></Family></PersonName></Person>", 0, "Cdata"},
    };
    for (const Case &c : cases) {
        QStringList lines;
        ASSERT_TRUE(scan(doc(club(QStringLiteral("<Entry><BibNumber>3</BibNumber>") + QLatin1String(c.person)
                                  + QStringLiteral("</Entry>"))),
                         lines))
            << c.person;
        ASSERT_EQ(lines.size(), 3) << c.person;
        const QStringList team = fields(lines[1]);
        EXPECT_EQ(team[0], "3");
        EXPECT_EQ(team[23 + c.field], c.expected) << c.person;
    }
}

TEST_F(EntryListReader, TwelvePersonsFillTenSlots)
{
    QString persons;
    for (int i = 1; i <= 12; ++i)
        persons += QStringLiteral("<Person><PersonName><Family>P%1</Family></PersonName></Person>").arg(i);
    QStringList lines;
    ASSERT_TRUE(scan(doc(club(QStringLiteral("<Entry>") + persons + QStringLiteral("</Entry>"))), lines));
    const QStringList team = fields(lines[1]);
    EXPECT_EQ(team[14], "10");
    EXPECT_EQ(team[23 + 9 * 11], "P12");
}

TEST_F(EntryListReader, RunnerModeWritesOneLinePerPersonWithAddress)
{
    QStringList lines;
    ASSERT_TRUE(scan(doc(club(QStringLiteral("<Entry><BibNumber>4</BibNumber>"
                                             "<Person><PersonName><Family>Erst</Family><Given>Anna</Given></PersonName>"
                                             "<Address street=\"Weg 1\" city=\"Bern\" zipCode=\"3000\"/></Person>"
                                             "<Person sex=\"F\"><PersonName><Family>Zweit</Family></PersonName></Person>"
                                             "</Entry>"))),
                     lines, true));
    ASSERT_EQ(lines.size(), 2); // no club line, no separator
    const QStringList first = fields(lines[0]);
    EXPECT_EQ(first.mid(0, 4), (QStringList{"4", "1", "Erst", "Anna"}));
    EXPECT_EQ(first.mid(9, 5), (QStringList{"Erst Anna", "Weg 1", "", "3000", "Bern"}));
    const QStringList second = fields(lines[1]);
    EXPECT_EQ(second.mid(0, 3), (QStringList{"4", "2", "Zweit"}));
    EXPECT_EQ(second[5], Translate(QStringLiteral("W_Female")));
    EXPECT_EQ(second[9], "");
}

// The program's own start list: each team of a class is an entry of that
// class, its first bib number the start number, the club its runners carry
// (the first one) its club; a team name that is only the club's name is a
// team without designation; the standard's "other" is no nation.
TEST_F(EntryListReader, AStartListIsReadAsAnEntryList)
{
    const auto club = [](const char *id, const char *name, const char *shortName, const char *country) {
        return QStringLiteral("<Club><ClubId>%1</ClubId><Name>%2</Name><ShortName>%3</ShortName>"
                              "<CountryId value=\"%4\"/></Club>")
            .arg(QLatin1String(id), QLatin1String(name), QLatin1String(shortName), QLatin1String(country));
    };
    const auto runner = [](const char *family, const QString &club, const char *bib, const char *start) {
        return QStringLiteral("<PersonStart><Person sex=\"F\"><PersonName><Family>%1</Family><Given>G</Given></PersonName>"
                              "<PersonId>9</PersonId></Person>%2<Start><BibNumber>%3</BibNumber>%4"
                              "<TeamSequence>1</TeamSequence><CourseLength>5000</CourseLength></Start></PersonStart>")
            .arg(QLatin1String(family), club, QLatin1String(bib), QLatin1String(start));
    };
    const QString bern = club("12", "OLG Bern", "OLG", "SUI");
    const QString list =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE StartList SYSTEM \"IOFdata.dtd\">\n"
                       "<StartList><IOFVersion version=\"2.0.3\" /><ClassStart><ClassShortName>Kategorie H21</ClassShortName>"
                       "<TeamStart><TeamName>OLG Bern 2</TeamName><CountryId value=\"SUI\"/>")
        + runner("Erst", bern, "31",
                 "<CCard><CCardId>4711</CCardId><PunchingUnitType value=\"SI\"/></CCard>"
                 "<StartTime><Clock>10:00:00</Clock></StartTime>")
        + runner("Zweit", club("13", "Thun", "Thun", "other"), "31", "")
        + QStringLiteral("</TeamStart><TeamStart><TeamName>OLG Bern</TeamName><CountryId value=\"SUI\"/>")
        + runner("Dritt", bern, "32", "")
        + QStringLiteral("</TeamStart></ClassStart><ClassStart><ClassShortName>Kategorie D21</ClassShortName>"
                         "<TeamStart><TeamName>Thun</TeamName><CountryId value=\"other\"/>")
        + runner("Viert", club("13", "Thun", "Thun", "other"), "", "")
        + QStringLiteral("</TeamStart></ClassStart></StartList>");
    QStringList lines;
    ASSERT_TRUE(scan(list.toUtf8(), lines));
    ASSERT_EQ(lines.size(), 9); // club, team and separator per team
    const QStringList first = fields(lines[1]);
    EXPECT_EQ(first.mid(0, 2), (QStringList{"31", "2"}));
    EXPECT_EQ(first.mid(7, 4), (QStringList{"12", "OLG", "Bern", "SUI"}));
    EXPECT_EQ(first[12], QStringLiteral("Kategorie H21"));
    EXPECT_EQ(first[14], "2");
    EXPECT_EQ(first.mid(23, 2), (QStringList{"Erst", "G"}));
    EXPECT_EQ(first[23 + 8], "4711");
    EXPECT_EQ(first[23 + 11], "Zweit");
    const QStringList second = fields(lines[4]);
    EXPECT_EQ(second.mid(0, 2), (QStringList{"32", ""})); // "OLG Bern" of the club "OLG Bern"
    EXPECT_EQ(second[12], QStringLiteral("Kategorie H21"));
    EXPECT_EQ(fields(lines[6]).mid(0, 4), (QStringList{"13", "", "Thun", ""})); // "other" is no nation
    const QStringList third = fields(lines[7]);
    EXPECT_EQ(third.mid(0, 2), (QStringList{"", ""}));
    EXPECT_EQ(third[12], QStringLiteral("Kategorie D21"));

    // The standard's example names no club of its teams: nothing is taken.
    ASSERT_TRUE(scan(readFile(test::requireRefFile(QStringLiteral("iof/StartList_example2.xml"))), lines));
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(EntryListReader, DocumentsThatAreNoEntryListAreRefused)
{
    struct Case
    {
        QByteArray document;
        QString refusal; // empty: not well-formed
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><EntryList><ClubEntry/></EntryList>",
         QStringLiteral("Die XML-Datei hat keine DOCTYPE-Angabe")},
        {"<?xml version=\"1.0\"?><!DOCTYPE ResultList SYSTEM \"IOFdata.dtd\"><ResultList></ResultList>",
         QStringLiteral("Die XML-Datei ist keine IOF-Entrylist")},
        {"<?xml version=\"1.0\"?><!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\"><EntryList><ClubEntry>", QString()},
    };
    for (const Case &c : cases) {
        QStringList lines;
        QString refusal;
        EXPECT_FALSE(scan(c.document, lines, false, nullptr, &refusal)) << c.document.toStdString();
        EXPECT_EQ(refusal, c.refusal);
    }
}

// A field of a line is quoted, a quote inside doubled, a line break a
// blank: the import reads every value back as it was (but the breaks).
TEST_F(EntryListReader, FieldsOfALineReadBackAsTheyWere)
{
    const QStringList values = {"", "plain", "\"", "Club \"Adler\" Bern", "a;b", "x\r\ny\n",
                                "\"\"", "Öberg", "ends\""};
    QString line;
    for (const QString &v : values)
        TXMLImportIOFEntryRelay::AppendField(line, v);
    EXPECT_TRUE(line.startsWith(QStringLiteral("\"\";\"plain\";\"\"\"\";\"Club \"\"Adler\"\" Bern\";"))) << line.toStdString();
    QStringList expected = values;
    expected[5] = QStringLiteral("x  y ");
    EXPECT_EQ(fields(line), expected);
}

} // namespace
