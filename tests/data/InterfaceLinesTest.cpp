/*
 * Checks the text lines that the event object writes for clubs, addresses, teams and runners, as
 * delimited CSV and as fixed-width SSD, together with their title lines. A test typically fills
 * the tables, picks the format with SetFormat, moves a table to a row with Go and calls a writer,
 * which works from that current row. Whole outputs are held against golden files, single columns
 * against an index or character position. The time separator and default locale are process-wide,
 * so SetUp fixes them and TearDown resets them.
 */
#include "InterfaceFixture.h"

#include "data/Allgemein.h"
#include "data/WKInterface.h"
#include "platform/Codec.h"
#include "support/QtTestHelpers.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// Compares `lines` (written as the windows write them: Windows-1252, each
// line followed by CR LF) with a golden file. RDESK_UPDATE_GOLDEN=1 writes it.
void expectGolden(const QString &name, const QStringList &lines)
{
    const QString path = QDir(QStringLiteral(RDESK_INTERFACE_GOLDEN_DIR)).filePath(name);
    // The last line gets its CR LF too, so splitting later yields one empty entry at the end on
    // both sides.
    const QByteArray bytes = encodeWin1252(lines.join("\r\n") + "\r\n");
    if (qEnvironmentVariableIntValue("RDESK_UPDATE_GOLDEN") == 1) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return;
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "golden file missing: " << path.toStdString();
    const QStringList golden = decodeWin1252(in.readAll()).split("\r\n");
    // Decoded from the encoded bytes instead of taken from `lines`, so a character that
    // Windows-1252 cannot hold is altered just as in the file, and an entry with inner line breaks
    // splits the same way.
    const QStringList actual = decodeWin1252(bytes).split("\r\n");
    // Must be fatal: the loop below indexes golden by the size of actual.
    ASSERT_EQ(actual.size(), golden.size()) << name.toStdString();
    for (int i = 0; i < actual.size(); ++i)
        EXPECT_EQ(actual.at(i), golden.at(i)) << name.toStdString() << " line " << i + 1;
}

// Fields of a CSV line read back with ReadCsvField.
QStringList csvFields(const QString &line, QChar sep, QChar delim)
{
    QStringList fields;
    // Positions count from 1. ReadCsvField moves pos past the field and its separator, so the
    // separator that ends a line adds no empty field: for "12;" pos goes from 1 to 4, beyond the
    // size of 3, and the result is one field.
    int pos = 1;
    while (pos <= line.size())
        fields << ReadCsvField(pos, line, sep, delim);
    return fields;
}

class InterfaceLines : public ::testing::Test, public test::InterfaceFixture
{
protected:
    void SetUp() override
    {
        m_savedSep = TimeSeparator();
        SetTimeSeparator(QLatin1Char(':'));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override
    {
        SetTimeSeparator(m_savedSep);
        QLocale::setDefault(QLocale::c());
    }

    // Club 5 with three addresses of which the second was deleted; club 6
    // without addresses.
    void AddClubs()
    {
        const int a1 = AddAdress({{"Name", "Anna Muster"}, {"Strasse", "Hauptgasse 1"}, {"Zus", "Postfach"},
                                  {"PLZ", "3000"}, {"Ort", "Bern"}, {"Tel", "031 111"}, {"Fax", ""},
                                  {"EMail", "anna@example.org"}});
        const int gone = AddAdress({{"Name", "Weg"}});
        const int a3 = AddAdress({{"Name", "Kurt Kasse"}, {"Ort", "Thun"}, {"EMail", "kasse@example.org"}});
        // The table stands on the row added last, Kurt Kasse, so it must move before Delete. The
        // club below still stores the deleted number in AdressIdNr2, a reference that finds no
        // row.
        Go(adress, "IdNr", gone);
        adress.Delete();
        AddClub({{"ClubNr", 5}, {"Abk", "OLG"}, {"Ort", "Bern"}, {"Nat", "SUI"}, {"Num1", 3}, {"Num2", 7},
                 {"Text1", "Gegr. 1970"}, {"AdressIdNr", a1}, {"AdressIdNr2", gone}, {"AdressIdNr3", a3}});
        AddClub({{"ClubNr", 6}, {"Ort", "Zug"}, {"Nat", "sui"}});
    }

    // Team 1 of club 5, category 1 (4 legs): three legs run, the fourth with
    // a mispunch; runners stored out of leg order.
    void AddRelay()
    {
        AddKat({{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren Elite"}, {"AnzL", 4}, {"StartZ1", 0}});
        // Times are tenths of a second: Ziel2 33030 is 55:03, and less Start2 18000 leaves 15030,
        // the 25:03 expected for leg 2. Each later leg starts at the finish of the one before.
        AddTeam({{"IdNr", 1}, {"StartNr", 101}, {"StBez", "Bern 1"}, {"ClubNr", 5}, {"KatNr", 1},
                 {"Num1", 1}, {"Num3", 0}, {"Text1", "erste"}, {"IstStartgeld", 120.5}, {"Bezahlt", true},
                 {"Ziel1", 18000}, {"Start2", 18000}, {"Ziel2", 33030}, {"Start3", 33030}, {"Ziel3", 52030},
                 {"Start4", 52030}, {"Ziel4", 70000}, {"NcKen4", 3}});
        // AddClubs must have run first: this row supplies the address number of the leg 1 runner.
        Go(adress, "Name", "Anna Muster");
        const int a1 = adress.FieldByName("IdNr").AsInteger();
        AddRunner({{"StIdNr", 1}, {"LNr", 3}, {"Name", "Keller"}, {"Vorname", "Eva"}, {"Jgg", 1990},
                   {"Maennlich", false}, {"SIKartenNr", 2003}});
        AddRunner({{"StIdNr", 1}, {"LNr", 1}, {"Name", "Muster"}, {"Vorname", "Anna"}, {"Jgg", 1985},
                   {"Maennlich", false}, {"SIKartenNr", 123456}, {"MietSIKarte", true}, {"DBIdNr", "A-1"},
                   {"AdressIdNr", a1}});
        AddRunner({{"StIdNr", 1}, {"LNr", 4}, {"Name", "Brunner"}, {"Vorname", "Urs"}, {"Jgg", 77},
                   {"SIKartenNr", 0}, {"DBIdNr", "B-4"}});
        AddRunner({{"StIdNr", 1}, {"LNr", 2}, {"Name", "Meier"}, {"Vorname", "Hans"}, {"Jgg", 5}});
        Go(teiln, "IdNr", 1);
    }

    // Writes the team that teiln stands on, so call Go first. The options are built anew at each
    // call, which lets a test change appCfg between two lines.
    QString teamLine(TWKZeitTyp format = SSMMSS)
    {
        return daten->WriteTeilnRecord(Options(), format, teiln, teilnSt, club, kat, nullptr);
    }

private:
    QChar m_savedSep;
};

} // namespace

// ---- Format lines -----------------------------------------------------------------

TEST_F(InterfaceLines, FormatLinesJoinTheTitlesWithTheSeparator)
{
    SetFormat(ifCSV, 1);
    EXPECT_EQ(daten->WriteSILostHeader(Options()), "Datum;Chip;Text");
    const QStringList club = daten->WriteClubHeader(Options()).split(';');
    // 32 columns: 8 for the club itself and 8 for each of three addresses.
    ASSERT_EQ(club.size(), 32);
    EXPECT_EQ(club.mid(0, 9), (QStringList{"Club-Nr.", "Abk", "Ort", "Nat", "Club_Num1", "Club_Num2",
                                            "Club_Text1", "Club_Text2", "Name1"}));
    EXPECT_EQ(club.mid(29), (QStringList{"Tel3", "Fax3", "EMail3"}));

    const QStringList team = daten->WriteTeilnHeader(Options()).split(';');
    // 23 team columns, three sample legs of 11 columns each, and the closing note that more may
    // follow.
    ASSERT_EQ(team.size(), 23 + 3 * 11 + 1);
    EXPECT_EQ(team.mid(14, 9), (QStringList{"Rly_NoLegs", "Num1", "Num2", "Num3", "Text1", "Text2", "Text3",
                                             "Startgeld", "Bezahlt"}));
    EXPECT_EQ(team.mid(23, 11), team.mid(45, 11));
    EXPECT_EQ(team.last(), "(und weitere)...");

    EXPECT_EQ(daten->WriteTeilnStHeader(Options()),
              "Stnr;Lnr;Nachname;Vorname;Jg;G_Sex;Chip;Gemietet;Datenbank Id;Adr. Name;Strasse;Zeile2;PLZ;Ort;"
              "Tel;Fax;EMail");

    SetFormat(ifSSD, 0); // the format lines use the separator in SSD too
    EXPECT_EQ(daten->WriteSILostHeader(Options()), "Datum\tChip\tText");
    EXPECT_EQ(CourseFileFormatLines(Options()),
              "Bahnnummer\tBahn\tStart\tZiel\tVar\tTeilb\r\n"
              "Bahnnummer\tTb.Nr.\tVar.\tkm_Kilometer\tHm_Climbmeter\tPosten1\tPosten2\tPosten3\tPosten4\t"
              "Posten5\tPosten6\tPosten7\tPosten8\tPosten9\tPosten10\t(und weitere)...");
}

// ---- Clubs and addresses --------------------------------------------------------

TEST_F(InterfaceLines, ClubLinesWithAndWithoutAddresses)
{
    AddClubs();
    QStringList lines;
    for (int format : {ifCSV, ifSSD}) {
        SetFormat(format);
        lines << daten->WriteClubHeader(Options());
        for (int nr : {5, 6}) {
            Go(club, "ClubNr", nr);
            lines << daten->WriteClubRecord(Options(), club, adress);
        }
    }
    expectGolden("interface_clubs.txt", lines);

    // Each format adds a header and two clubs, so the SSD lines of club 5 and club 6 are entries 4
    // and 5.
    const QString withAddresses = lines.at(4);
    const QString without = lines.at(5);
    // 98 characters for the club plus three address blocks of 182 make 644; missing addresses are
    // filled with blanks, not left out.
    EXPECT_EQ(withAddresses.size(), 644);
    EXPECT_EQ(without.size(), 644);
    EXPECT_EQ(without.mid(98), QString(546, ' '));
    EXPECT_EQ(withAddresses.mid(48, 5), "    3"); // Num1: positions 49-53
    EXPECT_EQ(withAddresses.mid(53, 5), "    7"); // Num2: positions 54-58
    EXPECT_EQ(withAddresses.mid(98, 24).trimmed(), "Anna Muster");
    EXPECT_EQ(withAddresses.mid(98 + 182, 182), QString(182, ' ')); // deleted second address
    EXPECT_EQ(withAddresses.mid(98 + 2 * 182, 24).trimmed(), "Kurt Kasse");

    // CSV: every column followed by the separator, 32 columns.
    EXPECT_TRUE(lines.at(1).endsWith(';'));
    EXPECT_EQ(csvFields(lines.at(1), ';', '"').size(), 32);
    // Empty text keeps its pair of quotes while the empty numbers Num1 and Num2 are written as
    // nothing; 24 empty texts stand for the three missing addresses.
    EXPECT_EQ(lines.at(2), "6;\"\";\"Zug\";\"sui\";;;\"\";\"\";" + QString("\"\";").repeated(24));
}

TEST_F(InterfaceLines, EmptyAddressBlockWithoutTextDelimiterIsEightSeparators)
{
    AddClubs();
    // Separator 2 is the comma, and text delimiter 2 leaves text bare. An empty text is then just
    // its separator, so the three address blocks shrink to 24 commas.
    SetFormat(ifCSV, 2, 2);
    Go(club, "ClubNr", 6);
    EXPECT_EQ(daten->WriteClubRecord(Options(), club, adress), "6,,Zug,sui,,,,," + QString(24, ','));
    Go(adress, "Name", "Kurt Kasse");
    EXPECT_EQ(daten->WriteAdressRecord(Options(), adress), "Kurt Kasse,,,,Thun,,,kasse@example.org,");
}

// ---- Teams and runners ----------------------------------------------------------

TEST_F(InterfaceLines, FourLegTeamAndItsRunners)
{
    AddClubs();
    AddRelay();
    QStringList lines;
    for (int format : {ifCSV, ifSSD}) {
        SetFormat(format);
        // WriteTeilnStRecord returns the team's four runner lines in one string, so each format
        // adds five entries: the team at 0 and 5, the runners at 1 to 4 and 6 to 9.
        lines << teamLine() << daten->WriteTeilnStRecord(Options(), SSMMSS, teiln, teilnSt, club, kat, adress).split("\r\n");
    }
    expectGolden("interface_team.txt", lines);

    const QString csv = lines.at(0);
    const QStringList fields = csvFields(csv, ';', '"');
    ASSERT_EQ(fields.size(), 23 + 4 * 11);
    EXPECT_EQ(fields.mid(0, 8), (QStringList{"101", "Bern 1", "", "0", "0:00", "", "3", "5"}));
    EXPECT_EQ(fields.mid(21, 2), (QStringList{"120,50", "X"}));
    // Leg groups in leg order whatever the order of the runner rows.
    EXPECT_EQ(fields.at(23), "Muster");
    EXPECT_EQ(fields.mid(34, 8), (QStringList{"Meier", "Hans", "5", "M_Male", "30:00", "55:03", "25:03", "0"}));
    // 70000 - 52030 = 17970 tenths, hence 29:57; the 3 after it is the leg's NcKen4. Card number 0
    // becomes an empty column.
    EXPECT_EQ(fields.mid(56, 11), (QStringList{"Brunner", "Urs", "77", "M_Male", "1:26:43", "1:56:40", "29:57",
                                                "3", "", "0", "B-4"}));

    const QString ssd = lines.at(5);
    // A leg takes 97 characters after the 217 of the team, so leg 2 begins at 217 + 97 and its
    // Zeit 67 further on.
    EXPECT_EQ(ssd.size(), 217 + 4 * 97);
    EXPECT_EQ(ssd.left(5), "  101");
    EXPECT_EQ(ssd.mid(204, 13), "      120,50X");          // Startgeld 205-216, Bezahlt 217
    EXPECT_EQ(ssd.mid(217 + 40, 2), "85");                 // four-digit Jgg keeps its last two digits
    EXPECT_EQ(ssd.mid(217 + 97 + 67, 11), "      25:03");  // Zeit of leg 2

    ASSERT_EQ(lines.size(), 10);
    for (int i = 6; i < 10; ++i)
        EXPECT_EQ(lines.at(i).size(), 254) << i;
    EXPECT_EQ(lines.at(6).mid(72, 24).trimmed(), "Anna Muster");  // runner 1 has an address
    EXPECT_EQ(lines.at(7).mid(72), QString(182, ' '));            // runner 2 has none
    EXPECT_EQ(lines.at(2), "101;2;\"Meier\";\"Hans\";5;M_Male;;0;\"\";" + QString("\"\";").repeated(8));
}

TEST_F(InterfaceLines, TeamWithoutRunnersBlockOrCategory)
{
    AddTeam({{"IdNr", 7}, {"StartNr", 12}, {"StBez", "Alpha"}, {"KatNr", 9}});
    Go(teiln, "IdNr", 7);
    SetFormat(ifCSV);
    const QString line = teamLine();
    EXPECT_TRUE(line.startsWith("12;\"Alpha\";;0;")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(";0;")) << line.toStdString();
    const QStringList fields = csvFields(line, ';', '"');
    ASSERT_EQ(fields.size(), 23);
    EXPECT_EQ(fields.mid(7, 8), (QStringList{"", "", "", "", "9", "???", "???", ""}));
    EXPECT_EQ(daten->WriteTeilnStRecord(Options(), SSMMSS, teiln, teilnSt, club, kat, adress), "");

    SetFormat(ifSSD);
    EXPECT_EQ(teamLine().size(), 217);
    EXPECT_EQ(teamLine().mid(15, 5), "     "); // no block
}

TEST_F(InterfaceLines, TimeFormatsFollowTheExcelSetting)
{
    AddClubs();
    AddRelay();
    SetFormat(ifCSV);
    // 23 + 11 + 6 is the Zeit of leg 2: past the team columns and leg 1, then the seventh column
    // of the group.
    EXPECT_EQ(csvFields(teamLine(SSMMSS), ';', '"').at(23 + 11 + 6), "25:03");
    appCfg->ExcelFormat = true;
    EXPECT_EQ(csvFields(teamLine(SSMMSS), ';', '"').at(23 + 11 + 6), "0:25:03");
    // With the setting on, SSMMSS gains its hour digit while MMMSS still gives minutes and
    // seconds.
    EXPECT_EQ(csvFields(teamLine(MMMSS), ';', '"').at(23 + 11 + 6), "25:03");
}

// Money and times are written alike whatever the machine's locale, as the
// program writes them in German: two decimals after a comma, ":" between
// hours, minutes and seconds (also where the locale separates them by a
// point).
TEST_F(InterfaceLines, MoneyAndTimesAreWrittenAlikeInEveryLocale)
{
    AddClubs();
    AddRelay();
    Go(teiln, "IdNr", 1);
    teiln.Edit();
    teiln.FieldByName("IstStartgeld").SetAsFloat(25);
    teiln.Post();
    struct Case
    {
        const char *locale;
        QChar timeSeparator;   // as the program reads it from the system's locale
    };
    for (const Case &c : {Case{"de_DE", u':'}, Case{"C", u':'}, Case{"en_US", u':'}, Case{"fi_FI", u'.'}}) {
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        SetTimeSeparator(c.timeSeparator);
        SetFormat(ifCSV);
        // The round before left the Excel setting on.
        appCfg->ExcelFormat = false;
        const QStringList fields = csvFields(teamLine(SSMMSS), ';', '"');
        EXPECT_EQ(fields.at(21), "25,00");
        EXPECT_EQ(fields.at(23 + 11 + 6), "25:03");
        appCfg->ExcelFormat = true;
        EXPECT_EQ(csvFields(teamLine(SSMMSS), ';', '"').at(23 + 11 + 6), "0:25:03");
        SetFormat(ifSSD);
        EXPECT_EQ(teamLine().mid(204, 12), "       25,00");
        // Rounded to two decimals, with no grouping of thousands.
        EXPECT_EQ(InterfaceMoney(1234567.891), "1234567,89");
        EXPECT_EQ(InterfaceMoney(0), "0,00");
    }
}

TEST_F(InterfaceLines, ValuesHoldingSeparatorAndDelimiterReadBack)
{
    // The value holds the separator and both quote characters. Just the delimiter in use is
    // doubled; the other one and the separator stand as they are inside the quotes.
    const QString name = "a;\"b\"'c";
    AddTeam({{"IdNr", 1}, {"StBez", name}});
    Go(teiln, "IdNr", 1);
    struct Case { int stringDelim; QChar delim; QString written; };
    const Case cases[] = {
        {0, '"', "\"a;\"\"b\"\"'c\";"},
        {1, '\'', "'a;\"b\"''c';"},
    };
    for (const Case &c : cases) {
        SetFormat(ifCSV, 1, c.stringDelim);
        const QString line = teamLine();
        // The team has no start number, so its line opens with a bare separator and StBez begins
        // at character 1.
        EXPECT_EQ(line.mid(1, c.written.size()), c.written);
        EXPECT_EQ(csvFields(line, ';', c.delim).at(1), name);
        EXPECT_EQ(csvFields(line, ';', c.delim).size(), 23);
    }
    // Without a delimiter in the value nothing changes.
    TInterfaceLine plain(TInterfaceOptions{});
    // The width of 10 has no effect in CSV: the text is neither padded nor cut.
    plain.Quoted("Bern 1", 10);
    EXPECT_EQ(plain.Line(), "\"Bern 1\";");
}

TEST(InterfaceLine, SsdColumnsPadAndCut)
{
    // SSD puts no separator between columns: 10 + 11 + 5 + 1 gives 27 characters, and the empty
    // value still fills its 5.
    TInterfaceLine line(TInterfaceOptions{ifSSD});
    line.Quoted("Fourteen chars", 10);          // left: keeps the first 10
    line.Bare("1:23:45:6789", 11, TColAlign::Right); // right: keeps the last 11
    line.Bare("", 5, TColAlign::Right);
    line.Bare("X", 1, TColAlign::Left);
    EXPECT_EQ(line.Line(), "Fourteen c:23:45:6789     X");
}
