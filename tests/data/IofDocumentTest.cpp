// IOF XML 2.0.3 documents of a three-team, four-leg relay built from the
// fragments of the event database object as the list windows build them,
// validated against the standard's DTD and read back.

#include "InterfaceFixture.h"

#include "data/WKInterface.h"
#include "data/WKInterfaceXml.h"
#include "data/XMLAllg.h"
#include "platform/Clock.h"
#include "platform/Codec.h"
#include "support/QtTestHelpers.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// Ł and ź lie outside Latin-1, while the ampersand and the less-than sign are XML markup, so this
// name needs both numeric references and entity escapes to survive the 8-bit file.
const QString SpecialTeam = QString::fromUtf8("Łódź <&€");
const QString SpecialClub = QString::fromUtf8("Łódź & Söhne <1>");

// Collects the content texts of a document.
class ContentImport : public TXMLImport
{
public:
    QStringList contents;
    // One entry per empty element, in document order, so a test can count repeats as well as look
    // for presence.
    QStringList emptyTags;
    void Content(const QString &text) override { contents << text; }
    void EmptyTag(const QString &name, const TXmlAttributes &a) override
    {
        // Only the value of the first attribute is kept: a CountryId element with the value SUI is
        // stored as "CountryId=SUI", and an element without attributes as its bare name.
        emptyTags << name + (a.Count() ? "=" + a.At(0).value : QString());
    }
};

// Holds one relay event whose three teams each show a different state: complete, over time, and
// still running. GoogleTest constructs a new fixture object for each test and SetUp adds the event
// again, so tests may edit records freely. The helpers build whole documents, write and validate
// them, and scan them back.
class IofDocuments : public ::testing::Test, public test::InterfaceFixture
{
protected:
    void SetUp() override
    {
        // Must be read before the next line replaces it, because TearDown restores this value for
        // the tests that follow.
        m_savedSep = TimeSeparator();
        SetTimeSeparator(QLatin1Char('.')); // the documents use ":" whatever the locale
        SetFormat(ifXML);
        AddEvent();
    }
    void TearDown() override { SetTimeSeparator(m_savedSep); }

    void AddEvent()
    {
        const int a1 = AddAdress({{"Name", "Anna Muster"}, {"Strasse", "Hauptgasse 1"}, {"PLZ", "3000"},
                                  {"Ort", "Bern"}, {"Tel", "031 111"}, {"EMail", "anna@example.org"}});
        // The street carries double quotes, apostrophes and angle brackets because the address is
        // written as XML attributes, where quotes must be escaped too.
        const int a3 = AddAdress({{"Name", QString::fromUtf8("Jan Wąs")}, {"Strasse", "Rue \"Neuve\" 'x' <1>"},
                                  {"PLZ", "90-001"}, {"Ort", QString::fromUtf8("Łódź")}});
        AddClub({{"ClubNr", 5}, {"Abk", "OLG"}, {"Ort", "Bern"}, {"Nat", "SUI"}, {"AdressIdNr", a1}});
        // Differs from club 5 on purpose: no abbreviation, so the place also serves as short name;
        // a lower-case nation, which is written as POL; and an address linked through AdressIdNr2
        // instead of AdressIdNr.
        AddClub({{"ClubNr", 8}, {"Ort", SpecialClub}, {"Nat", "pol"}, {"AdressIdNr2", a3}});
        // Legs 1 and 3 run course 1, legs 2 and 4 course 2. StartZ1 is 0, so leg 1 starts at the
        // event's zero time, which the documents show as 09:00:00.
        AddKat({{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren Elite"}, {"AnzL", 4}, {"StartZ1", 0},
                {"BahnNr1", 1}, {"BahnNr2", 2}, {"BahnNr3", 1}, {"BahnNr4", 2}});
        AddBahn({{"BahnNr", 1}, {"Bez", "Lang"}});
        AddBahn({{"BahnNr", 2}, {"Bez", "Kurz"}});
        // The n-th letter of a runner's Var picks the variant of course part n. On course 1, "AA"
        // gives 2.5 + 1.25 km = 3750 m and "AB" gives 2.5 + 1.5 km = 4000 m.
        AddBahnTeil({{"BahnNr", 1}, {"TbNr", 1}, {"Var", "A"}, {"BahnKm", 2.5}});
        AddBahnTeil({{"BahnNr", 1}, {"TbNr", 2}, {"Var", "A"}, {"BahnKm", 1.25}});
        AddBahnTeil({{"BahnNr", 1}, {"TbNr", 2}, {"Var", "B"}, {"BahnKm", 1.5}});
        AddBahnTeil({{"BahnNr", 2}, {"TbNr", 1}, {"Var", "A"}, {"BahnKm", 5.2}});

        // Times are tenths of a second counted from the zero time, and each leg starts when the
        // one before finishes. Leg 2 takes 33030 - 18000 = 15030 tenths, or 25:03; the team total
        // of 70000 tenths is 1:56:40.
        AddTeam({{"IdNr", 1}, {"StartNr", 1}, {"StBez", "1"}, {"ClubNr", 5}, {"KatNr", 1}, {"Ziel1", 18000},
                 {"Start2", 18000}, {"Ziel2", 33030}, {"Start3", 33030}, {"Ziel3", 52030}, {"Start4", 52030},
                 {"Ziel4", 70000}});
        // Code 5 on leg 2 is the over-time status, which the result list then reports for the
        // whole team.
        AddTeam({{"IdNr", 2}, {"StartNr", 2}, {"StBez", "2"}, {"ClubNr", 5}, {"KatNr", 1}, {"Ziel1", 19000},
                 {"Start2", 19000}, {"Ziel2", 60000}, {"NcKen2", 5}});
        // Has a changeover into leg 2 but no finish there, so the team counts as inactive and legs
        // 3 and 4 have no start time.
        AddTeam({{"IdNr", 3}, {"StartNr", 3}, {"StBez", SpecialTeam}, {"ClubNr", 8}, {"KatNr", 1},
                 {"Ziel1", 20000}, {"Start2", 20000}});
        // Indexed by leg - 1. Two letters belong to the two-part course 1, one letter to the
        // single part of course 2.
        const char *vars[4] = {"AA", "A", "AB", "A"};
        for (int team = 1; team <= 3; ++team) {
            for (int leg = 1; leg <= 4; ++leg) {
                const bool special = team == 3 && leg == 1;
                // Runners are added team by team, so the IdNr values the tests look up follow
                // (team - 1) * 4 + leg; team 3, leg 3 is 11. Card numbers follow the same pattern:
                // team 1, leg 1 has 1001.
                AddRunner({{"StIdNr", team}, {"LNr", leg},
                           {"Name", special ? QString::fromUtf8("Wąs & <Söhne>") : QString("Name%1%2").arg(team).arg(leg)},
                           {"Vorname", special ? QString::fromUtf8("Zoë \"Q\"") : QString("Vorname%1").arg(leg)},
                           {"Jgg", 1980 + leg}, {"Maennlich", leg % 2 == 1}, {"SIKartenNr", team * 1000 + leg},
                           {"DBIdNr", QString("%1-%2").arg(team).arg(leg)}, {"Var", vars[leg - 1]},
                           {"AdressIdNr", special ? a3 : -1}});
            }
        }
    }

    // Positions the team table and returns the team's XML, including its runners. Set xmlList
    // beforehand: it decides whether start or result elements are written.
    QString fragment(int team, TWKZeitTyp format = SSMMSS)
    {
        Go(teiln, "IdNr", team);
        return daten->WriteTeilnRecord(Options(), format, teiln, teilnSt, club, kat, &bahnTeil);
    }

    // Builds the complete entry list, with the teams grouped under their clubs. The club table has
    // to stand on the right club before its record is written, and the team table on the right
    // team before the two entry writers run.
    QStringList entryList()
    {
        xmlList = "EntryList";
        QStringList lines{XmlDocHead("EntryList")};
        for (auto [clubNr, teams] : {std::pair{5, QList<int>{1, 2}}, std::pair{8, QList<int>{3}}}) {
            lines << XmlOpenTag("ClubEntry");
            Go(club, "ClubNr", clubNr);
            lines << daten->WriteClubRecord(Options(), club, adress);
            for (int team : teams) {
                Go(teiln, "IdNr", team);
                // The team part and the runner part are joined into one list item, so no extra
                // line break is put between them. Entries carry no course length, hence the null
                // course-part table.
                lines << daten->WriteTeilnRecord(Options(), SSMMSS, teiln, teilnSt, club, kat, nullptr)
                        + daten->WriteTeilnStRecord(Options(), SSMMSS, teiln, teilnSt, club, kat, adress);
            }
            lines << XmlCloseTag("ClubEntry");
        }
        return lines << XmlDocEnd("EntryList");
    }

    // Builds a start or result list with one class holding all three teams. It sets xmlList before
    // the first fragment is requested, since the fragments depend on it.
    QStringList classList(const QString &list, const QString &classTag)
    {
        xmlList = list;
        QStringList lines{XmlDocHead(list), XmlOpenTag(classTag), XmlTextElement("ClassShortName", "Herren Elite")};
        for (int team = 1; team <= 3; ++team) {
            QString x = fragment(team);
            // A result fragment comes with a placeholder for the rank and with its TeamResult
            // element still open, because the rank is known only to the caller. Team 1 gets rank
            // 1, the others an empty position. Start fragments are already closed.
            if (list == "ResultList")
                x = x.replace(XmlPlacePlaceholder, team == 1 ? "1" : "") + XmlCloseTag("TeamResult");
            lines << x;
        }
        return lines << XmlCloseTag(classTag) << XmlDocEnd(list);
    }

    // Writes the lines as the windows do (8-bit text, CR LF) and validates
    // the file against the DTD with xmllint.
    void expectValid(const QStringList &lines, const QString &name)
    {
        const QString dtd = test::refFile("iof/IOFdata.dtd");
        // A fatal assertion leaves only this helper, not the calling test, which still goes on to
        // read the file back.
        ASSERT_FALSE(dtd.isEmpty()) << "reference DTD iof/IOFdata.dtd is missing (shared/ref/iof)";
        const QString xmllint = QStandardPaths::findExecutable("xmllint");
        ASSERT_FALSE(xmllint.isEmpty()) << "xmllint is missing (Debian package libxml2-utils)";
        const QString path = folder.file(name);
        qsizetype unmappable = 0;
        ASSERT_TRUE(writeTextLines(path, lines, &unmappable));
        // Characters that the 8-bit encoding lacks must already be numeric references by now; any
        // that are left would be counted here.
        EXPECT_EQ(unmappable, 0);
        QProcess p;
        // The --dtdvalid option checks against the local DTD given here, and --noout suppresses
        // the echoed document, so the exit code and the error output carry the result.
        p.start(xmllint, {"--noout", "--dtdvalid", dtd, path});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << name.toStdString() << ":\n" << p.readAllStandardError().toStdString();
    }

    // Scans a file written earlier by expectValid. A scan error is a non-fatal failure, so the
    // caller still receives whatever was collected up to that point.
    std::unique_ptr<ContentImport> readBack(const QString &name)
    {
        auto import = CreateXmlImport<ContentImport>();
        TXmlScanner scanner;
        EXPECT_TRUE(scanner.ScanFile(folder.file(name), *import)) << scanner.ErrorText().toStdString();
        return import;
    }

private:
    QChar m_savedSep;
};

} // namespace

TEST_F(IofDocuments, EntryListValidatesAndKeepsEveryCharacter)
{
    // The clock has to be in place before entryList() runs, as the document contains the current
    // date. It is declared before the ScopedClock that points to it and so is destroyed after it.
    FixedClock clock(QDateTime(QDate(2024, 3, 9), QTime(12, 0)));
    ScopedClock useClock(&clock);
    expectValid(entryList(), "entries.xml");
    auto doc = readBack("entries.xml");
    EXPECT_EQ(doc->DocumentName(), "EntryList");
    EXPECT_TRUE(doc->contents.contains(SpecialTeam));
    EXPECT_TRUE(doc->contents.contains(SpecialClub));
    EXPECT_TRUE(doc->contents.contains(QString::fromUtf8("Wąs & <Söhne>")));
    EXPECT_TRUE(doc->contents.contains(QString::fromUtf8("Zoë \"Q\"")));
    EXPECT_TRUE(doc->contents.contains("2024-03-09"));
    EXPECT_TRUE(doc->contents.contains("H21"));
    // One country per club: club 5 enters two teams, yet SUI appears once, so the entries
    // themselves do not repeat it.
    EXPECT_EQ(doc->emptyTags.count("CountryId=SUI"), 1);
    EXPECT_EQ(doc->emptyTags.count("CountryId=POL"), 1);

    // Start numbers go into the entry id (the entry has no start-number
    // element); the year of birth declares its format.
    const QString text = QString::fromLatin1(folder.read("entries.xml"));
    // Team 3 shows that the id comes from the start number and not from the team label, which is
    // full of special characters.
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(text.contains(QString("<Entry>\r\n<EntryId>%1</EntryId>\r\n<TeamName>").arg(n))) << n;
    // Leg 1 of each of the three teams was born in 1980 + 1 = 1981.
    EXPECT_EQ(text.count("<BirthDate>\r\n<Date dateFormat=\"YYYY\">1981</Date>\r\n</BirthDate>\r\n"), 3);
    // A two-digit year says so.
    xmlList = "EntryList";
    Go(teiln, "IdNr", 1);
    // The writers leave the runner table filtered, and the lookup of runner 1 needs the filter off
    // to reach every record.
    teilnSt.SetFiltered(false);
    Go(teilnSt, "IdNr", 1);
    teilnSt.Edit();
    // A year of 7 has to come out padded as "07" and with the format YY.
    teilnSt.FieldByName("Jgg").SetAsInteger(7);
    teilnSt.Post();
    EXPECT_TRUE(daten->WriteTeilnStRecord(Options(), SSMMSS, teiln, teilnSt, club, kat, adress)
                    .contains("<BirthDate>\r\n<Date dateFormat=\"YY\">07</Date>\r\n</BirthDate>\r\n"));
    // Checks the text read before the edit above; the club name is written once although the club
    // has two teams.
    EXPECT_EQ(text.count("<Name>OLG Bern</Name>\r\n<ShortName>OLG</ShortName>"), 1);
}

// Clock times are HH:MM:SS of the time of day, whatever the list's format.
TEST(IofClock, HoursMinutesSeconds)
{
    struct Case { WKZeit zero; WKZeit t; const char *clock; };
    // Each clock is zero time plus t, both in tenths: 18005 is 30 minutes and half a second, so
    // 09:00 becomes 09:30:00. 23 h + 2 h wraps to 01:00:00. A missing time on either side gives an
    // empty text, not midnight.
    const Case cases[] = {
        {9 * TenthsPerHour, 0, "09:00:00"},
        {9 * TenthsPerHour, 18005, "09:30:00"}, // tenths dropped
        {0, 5 * TenthsPerMinute + 70, "00:05:07"},
        {23 * TenthsPerHour, 2 * TenthsPerHour, "01:00:00"}, // past midnight
        {0, NoTime, ""},
        {0, NullTime, ""},
        {NoTime, 10, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XmlClock(c.zero, c.t), QString::fromLatin1(c.clock)) << c.zero << " " << c.t;
}

TEST_F(IofDocuments, StartListValidates)
{
    expectValid(classList("StartList", "ClassStart"), "starts.xml");
    auto doc = readBack("starts.xml");
    EXPECT_TRUE(doc->contents.contains(QString::fromUtf8("OLG Bern 1")));
    // Without an abbreviation the team name is the club's place followed by the team label.
    EXPECT_TRUE(doc->contents.contains(SpecialClub + " " + SpecialTeam));
    EXPECT_EQ(doc->contents.count("09:00:00"), 3); // leg 1 of every team, as HH:MM:SS
    // Every runner carries the team's start number and the leg; no element
    // holds a bare year.
    const QString text = QString::fromLatin1(folder.read("starts.xml"));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(text.count(QString("<BibNumber>%1</BibNumber>").arg(n)), 4) << n;
    for (int leg = 1; leg <= 4; ++leg)
        EXPECT_EQ(text.count(QString("<TeamSequence>%1</TeamSequence>").arg(leg)), 3) << leg;
    EXPECT_FALSE(text.contains("BirthDate"));
    // Three teams of four runners.
    EXPECT_EQ(text.count("<PersonId>"), 12);
    EXPECT_EQ(doc->contents.count("3750"), 3);     // course 1, variants A + A
    EXPECT_EQ(doc->contents.count("4000"), 3);     // course 1, variants A + B
    // Legs 2 and 4 of all three teams run the 5.2 km course.
    EXPECT_EQ(doc->contents.count("5200"), 6);
}

TEST_F(IofDocuments, ResultListValidates)
{
    expectValid(classList("ResultList", "ClassResult"), "results.xml");
    auto doc = readBack("results.xml");
    // The three statuses belong to teams 1, 2 and 3 in that order.
    EXPECT_TRUE(doc->emptyTags.contains("TeamStatus=OK"));
    EXPECT_TRUE(doc->emptyTags.contains("TeamStatus=OverTime"));
    EXPECT_TRUE(doc->emptyTags.contains("TeamStatus=Inactive"));
    EXPECT_TRUE(doc->contents.contains("1:56:40"));   // team 1
    EXPECT_TRUE(doc->contents.contains("10:56:40"));  // its finish clock time
}

TEST_F(IofDocuments, StartFragmentShape)
{
    xmlList = "StartList";
    // Asks for a minutes format on purpose; the start times below must still show hours.
    const QString x = fragment(1, MMMSS);
    EXPECT_TRUE(x.startsWith("<TeamStart>\r\n<TeamName>OLG Bern 1</TeamName>\r\n<CountryId value=\"SUI\"/>\r\n"
                             "<PersonStart>\r\n<Person sex=\"M\">\r\n<PersonName>\r\n<Family>Name11</Family>\r\n"))
        << x.toStdString();
    EXPECT_TRUE(x.endsWith("</PersonStart>\r\n</TeamStart>"));
    // Minute formats become hour formats for clock times.
    EXPECT_TRUE(x.contains("<StartTime>\r\n<Clock>09:30:00</Clock>\r\n</StartTime>\r\n<TeamSequence>2</TeamSequence>\r\n"
                           "<CourseLength>5200</CourseLength>"))
        << x.toStdString();
    EXPECT_TRUE(x.contains("<Start>\r\n<BibNumber>1</BibNumber>\r\n<CCard>\r\n"));
    EXPECT_TRUE(x.contains("<CCard>\r\n<CCardId>1001</CCardId>\r\n<PunchingUnitType value=\"SI\"/>\r\n</CCard>\r\n"));
    // Only the year of birth is known: no birth date rather than a year.
    EXPECT_FALSE(x.contains("BirthDate"));
    EXPECT_TRUE(x.contains("</PersonName>\r\n<PersonId>1-1</PersonId>\r\n</Person>\r\n"));

    // No start time without a changeover; no course length without variant
    // letters; a team without club is "other".
    teilnSt.SetFiltered(false); // the writers leave the runner filter set
    Go(teilnSt, "IdNr", 11);    // team 3, leg 3
    teilnSt.Edit();
    teilnSt.FieldByName("Var").SetAsString("");
    teilnSt.Post();
    Go(teiln, "IdNr", 3);
    teiln.Edit();
    // With -1 the team has no club at all, in contrast to a number that matches no club.
    teiln.FieldByName("ClubNr").SetAsInteger(-1);
    teiln.Post();
    const QString t3 = fragment(3);
    EXPECT_TRUE(t3.contains("<CountryId value=\"other\"/>"));
    EXPECT_EQ(t3.count("<StartTime>"), 2);   // legs 1 and 2 only
    EXPECT_EQ(t3.count("<CourseLength>"), 4);
    EXPECT_EQ(t3.count("<CourseLength></CourseLength>"), 1); // required by the start element
    EXPECT_EQ(t3.count("<BibNumber>3</BibNumber>"), 4);
    // A team without start number has no bib.
    teiln.Edit();
    // The field is set to null here, not to 0.
    teiln.FieldByName("StartNr").Clear();
    teiln.Post();
    EXPECT_FALSE(fragment(3).contains("BibNumber"));
}

TEST_F(IofDocuments, ResultFragmentShape)
{
    xmlList = "ResultList";
    const QString x = fragment(1);
    // The rank is still the placeholder at this stage; classList() replaces it when it assembles a
    // whole document.
    EXPECT_TRUE(x.contains("<StartNumber>1</StartNumber>\r\n<StartTime>\r\n<Clock>09:00:00</Clock>\r\n</StartTime>\r\n"
                           "<FinishTime>\r\n<Clock>10:56:40</Clock>\r\n</FinishTime>\r\n<Time>1:56:40</Time>\r\n"
                           "<ResultPosition>$$$$$</ResultPosition>\r\n<TeamStatus value=\"OK\"/>\r\n"));
    EXPECT_TRUE(x.contains("<Time>25:03</Time>\r\n<CompetitorStatus value=\"OK\"/>\r\n<TeamSequence>2</TeamSequence>\r\n"));
    // TeamResult is left open for the caller to close.
    EXPECT_TRUE(x.endsWith("</Result>\r\n</PersonResult>\r\n"));

    // A user status code is written as "no valid result"; a team without
    // club has no country.
    Go(teiln, "IdNr", 1);
    teiln.Edit();
    teiln.FieldByName("NcKen3").SetAsInteger(7);
    teiln.FieldByName("ClubNr").SetAsInteger(99);
    teiln.Post();
    const QString y = fragment(1);
    EXPECT_TRUE(y.contains("<TeamStatus value=\"DidNotFinish\"/>"));
    EXPECT_TRUE(y.contains("<CompetitorStatus value=\"DidNotFinish\"/>"));
    EXPECT_FALSE(y.contains("CountryId"));
    EXPECT_TRUE(y.contains("<TeamName>??? 1</TeamName>"));
}

TEST(IofStatus, Words)
{
    struct Case { int status; QString time; QString word; };
    // Status 0 depends on the time text: with a time it is OK, without one Inactive. Codes without
    // a word of their own, such as 6 and 9, fall back to DidNotFinish.
    const Case cases[] = {
        {0, "1:00", "OK"}, {0, "", "Inactive"}, {1, "", "DidNotStart"}, {2, "", "DidNotFinish"},
        {3, "", "MisPunch"}, {4, "", "Disqualified"}, {5, "", "OverTime"}, {10, "", "NotCompeting"},
        {6, "", "DidNotFinish"}, {9, "", "DidNotFinish"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XmlStatusWord(c.status, c.time), c.word) << c.status;
    // Minute formats map to the hour format of the same precision, tenths included; an hour format
    // stays as it is.
    EXPECT_EQ(XmlHourFormat(MMMSS), SSMMSS);
    EXPECT_EQ(XmlHourFormat(MMM), SSMM);
    EXPECT_EQ(XmlHourFormat(MMMSSZ), SSMMSSZ);
    EXPECT_EQ(XmlHourFormat(SSMMSS), SSMMSS);
}

TEST_F(IofDocuments, ClubAndContactElements)
{
    xmlList = "EntryList";
    Go(club, "ClubNr", 8);
    const QString x = daten->WriteClubRecord(Options(), club, adress);
    EXPECT_TRUE(x.startsWith("<Club>\r\n<ClubId>8</ClubId>\r\n<Name>" + XmlEscape(SpecialClub) + "</Name>\r\n<ShortName>"
                             + XmlEscape(SpecialClub) + "</ShortName>\r\n<CountryId value=\"POL\"/>\r\n<Contact>\r\n"));
    // Ł and ź become numeric references while ó stays a plain character, since the 8-bit encoding
    // has it.
    EXPECT_TRUE(x.contains(QString::fromUtf8("<Address street=\"Rue &quot;Neuve&quot; &apos;x&apos; &lt;1&gt;\" "
                                             "city=\"&#321;ód&#378;\" zipCode=\"90-001\">")))
        << x.toStdString();
    EXPECT_TRUE(x.endsWith("<ContactType value=\"entry\"/>\r\n</Contact>\r\n</Club>"));
    // A club with an abbreviation: the name as the program shows it, the
    // abbreviation as the short name.
    Go(club, "ClubNr", 5);
    EXPECT_TRUE(daten->WriteClubRecord(Options(), club, adress)
                    .startsWith("<Club>\r\n<ClubId>5</ClubId>\r\n<Name>OLG Bern</Name>\r\n<ShortName>OLG</ShortName>\r\n"));
    // Back to the club that did produce a Contact above, so its absence below is due to the list
    // type and not to the data.
    Go(club, "ClubNr", 8);
    // Contacts only in entry lists.
    xmlList = "StartList";
    EXPECT_FALSE(daten->WriteClubRecord(Options(), club, adress).contains("Contact"));
}
