// Start lists: the rows of the five kinds of list against golden rows, and
// the IOF XML start list of a relay, validated against the standard's DTD.

#include "startlists/StlFixture.h"
#include "startlists/lists/StlListRows.h"

#include "data/AppCfgAllg.h"
#include "report/RptGrids.h"
#include "support/TestFolder.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// Runs the list reports, the XML writer and the label filler over one small event and compares
// what they produce with fixed texts. The fixture stores the event and sets up the grid columns; a
// report method then appends rows to that grid and leaves the team ids it printed in Listed. The
// list tests turn the grid into strings, while the XML tests pass Listed on to the writer and have
// the file validated by xmllint. The label tests need no grid rows and record the labels instead.
TRptLabel col(int fieldId)
{
    TRptLabel l;
    l.Name = QString::number(fieldId);
    l.FieldId = fieldId;
    l.Pos = 0;
    l.Width = 100;
    return l;
}

// Rows as text: kind and the cells joined by "|" (trailing empty cells cut).
QStringList rowsOf(const TReportGrid &g)
{
    QStringList out;
    for (int i = 0; i < g.Rows.Count(); ++i) {
        const int kind = g.Rows.Kind(i);
        QString cells = g.Rows.Text(i);
        cells.replace(QLatin1Char('\t'), QLatin1Char('|'));
        // Cuts empty cells at the end only. One in the middle stays, so a vacant team without a
        // nation reads "K1||0:00".
        while (cells.endsWith(QLatin1Char('|')))
            cells.chop(1);
        switch (kind) {
        case rkBlank: out << "B"; break;
        // The row's own text follows the K directly, as in "K6" or "K3".
        case rkKeepTogether: out << "K" + cells; break;
        case rkTitle: out << "T " + cells; break;
        default: out << QString::number(LineOfKind(kind)) + " " + cells;
        }
    }
    return out;
}

// An event in which ids, start numbers and categories deliberately disagree in order: team 2 has
// number 1, team 1 number 2, team 3 is vacant without a number, and team 9 sits in the reserve
// category. Changing a row here changes the expected texts and counts of many tests below.
class StartLists : public test::StlFixture
{
protected:
    StartLists()
    {
        // The separator is not part of the fixture and outlives it, so the old one is kept for the
        // destructor; the expected times are written with a colon.
        m_sep = TimeSeparator();
        SetTimeSeparator(QLatin1Char(':'));
        // The order of the columns is the order of the cells in the expected rows. Club number is
        // the fourth header column, so a club title starts with three empty cells: "T
        // |||6|Thun|GER".
        grid.Header.Add("", col(sfKatLang));
        grid.Header.Add("", col(sfKatKurz));
        grid.Header.Add("", col(sfStartZeit));
        grid.Header.Add("", col(sfClubNr));
        grid.Header.Add("", col(sfClubText));
        grid.Header.Add("", col(sfNat));
        grid.Header.Add("", col(sfBahnBez));
        for (int f : {sfStartNr, sfTeamName, sfKatLang, sfKatKurz, sfNat, sfStartZeit, sfAnz})
            grid.Line(1).Add("", col(f));
        for (int f : {sfLNr, sfName, sfJgg, sfSIKartenNr})
            grid.Line(2).Add("", col(f));

        clubRow(5, "Bern", "sui");
        clubRow(6, "Thun", "GER");
        clubRow(0, "Vakant");
        club.Locate("ClubNr", 5);
        club.Edit();
        club.FieldByName("Abk").SetAsString("OLG");
        club.Post();
        cat(1, 2, 0);
        cat(2, 3, 0);
        // Start times count tenths of a second: 600 is one minute and prints as 1:00.
        cat(3, 2, 600);
        cat(ReserveKatNr, 1, 0);
        kat.Locate("KatNr", 1);
        kat.Edit();
        set(kat, {{"BahnNr1", 1}, {"BahnNr2", 1}});
        kat.Post();
        kat.Locate("KatNr", 2);
        kat.Edit();
        // Course 1 on the first leg only, unlike category 1, which runs it on both legs. The
        // course list relies on this difference.
        kat.FieldByName("BahnNr1").SetAsInteger(1);
        kat.Post();
        bahnen.Append();
        // Defaults go in before the test's own values, which they could otherwise overwrite.
        daten().SetBahnenDefaults(bahnen);
        set(bahnen, {{"BahnNr", 1}, {"Bez", "Lang"}, {"AnzVar", 2}, {"AnzTb", 1}});
        bahnen.Post();
        for (auto [var, km] : {std::pair{"A", 2.1}, std::pair{"B", 3.45}}) {
            bahnTeil.Append();
            daten().SetBahnTeilDefaults(bahnTeil);
            set(bahnTeil, {{"IdNr", var[0] == 'A' ? 1 : 2}, {"BahnNr", 1}, {"TbNr", 1}, {"Var", var}, {"BahnKm", km}});
            bahnTeil.Post();
        }
        team(1, 1, 5, {{"StartNr", 2}, {"StBez", "1"}}, 2);
        team(2, 1, 6, {{"StartNr", 1}, {"AKKen", true}, {"Text1", "x"}, {"Num1", 0}}, 2);
        team(3, 1, 0, {{"StartNr", -1}}, 2);
        team(4, 2, 5, {{"StartNr", 10}, {"StBez", "2"}}, 3);
        team(5, 3, 6, {{"StartNr", 5}}, 2);
        team(9, ReserveKatNr, 5, {{"StartNr", 3}}, 1);
        // Runner 101 is leg 1 of team 1. The year 7 must print as 07, and the name holds
        // characters that XML has to escape.
        teilnSt.Locate("IdNr", 101);
        teilnSt.Edit();
        set(teilnSt, {{"Jgg", 7}, {"SIKartenNr", 4711}, {"Var", "A"}, {"Name", "M & <N>"}});
        teilnSt.Post();
        teilnSt.Locate("IdNr", 102);
        teilnSt.Edit();
        teilnSt.FieldByName("Var").SetAsString("B");
        teilnSt.Post();
    }
    ~StartLists() override { SetTimeSeparator(m_sep); }

    // Each call gives a new row writer, but all of them append to the one grid. A test that runs a
    // second report must clear the rows first.
    std::unique_ptr<TStlListRows> rows()
    {
        auto r = std::make_unique<TStlListRows>(grid, teiln, teilnSt, kat, club, bahnen);
        r->Format.timeFormat = MMMSS;
        return r;
    }

    TReportGrid grid;

private:
    QChar m_sep;
};

} // namespace

TEST_F(StartLists, ByCategoryInStartNumberOrderWithoutReserveTeams)
{
    auto r = rows();
    // The reserve category is asked for on purpose; team 9 must appear neither in the rows nor in
    // Listed.
    r->ReportKategorien({1, 2, ReserveKatNr});
    EXPECT_EQ(rowsOf(grid), (QStringList{
                                "K6", "T Kategorie 1  (3)|K1  (3)|Startzeit: 0:00", "B",
                                "1 |Vakant|Kategorie 1|K1||0:00",
                                "1 1|AK_notclass Thun|Kategorie 1|K1|GER|0:00",
                                "1 2|OLG Bern 1|Kategorie 1|K1|sui|0:00", "B", "B", "B",
                                "K6", "T Kategorie 2  (1)|K2  (1)|Startzeit: 0:00", "B",
                                "1 10|OLG Bern 2|Kategorie 2|K2|sui|0:00", "B", "B", "B"}));
    // Ids in printed order: team 3 without a number comes first, then numbers 1 and 2 of category
    // 1, then category 2.
    EXPECT_EQ(r->Listed, (std::vector<int>{3, 2, 1, 4}));
}

TEST_F(StartLists, SingleTeamsWithRunnersAndClockTimes)
{
    auto r = rows();
    r->WithRunners = true;
    // Clock times count from nine o'clock, so category 3 with its 600 tenths starts at 9:01:00.
    r->Format = {SSMMSS, true, 9 * TenthsPerHour, 1};
    // Single teams keep the order in which they are passed: team 5 with number 5 stays ahead of
    // team 1 with number 2. Reserve team 9 is dropped.
    r->ReportStaffeln({5, 9, 1});
    EXPECT_EQ(rowsOf(grid), (QStringList{
                                "K3", "1 5|Thun|Kategorie 3|K3|GER|9:01:00", "2 1|Name5 V1", "2 2|Name5 V2", "B",
                                "K3", "1 2|OLG Bern 1|Kategorie 1|K1|sui|9:00:00", "2 1|M & <N> V1|07|4711",
                                "2 2|Name1 V2", "B"}));
    EXPECT_EQ(r->Listed, (std::vector<int>{5, 1}));
}

TEST_F(StartLists, ByClubWithCategoryCountsAndTheVacantClub)
{
    auto r = rows();
    r->Mode = smVereine;
    // Supplies the last cell of the team rows, the number of teams in the category. Category 1
    // gives 3, the vacant team included.
    r->CountKatTeams();
    // Clubs follow the passed order, not their numbers. In these rows the category cell also
    // carries the team's own mark, as in "Kategorie 2 2" for team 4.
    r->ReportVereine({0, 6, 5}, "StartNr");
    EXPECT_EQ(rowsOf(grid), (QStringList{
                                "K7", "T |||0|Vakant", "B", "1 |Vakant|Kategorie 1|K1||0:00|3", "B", "B", "B",
                                "K7", "T |||6|Thun|GER", "B",
                                "1 1|AK_notclass Thun|AK_notclass Kategorie 1|K1|GER|0:00|3",
                                "1 5|Thun|Kategorie 3|K3|GER|1:00|1", "B", "B", "B",
                                "K7", "T |||5|OLG Bern|sui", "B",
                                "1 2|OLG Bern 1|Kategorie 1 1|K1|sui|0:00|3",
                                "1 10|OLG Bern 2|Kategorie 2 2|K2|sui|0:00|1", "B", "B", "B"}));
}

TEST_F(StartLists, ByStartTimeAndByCourse)
{
    auto r = rows();
    // Teams of categories 1 and 2 share the first start time and are mixed by start number: none,
    // 1, 2, 10.
    r->ReportStartzeiten({0, 600});
    QStringList expected{"K7", "T ||Startzeit: 0:00", "B", "1 |Vakant|Kategorie 1|K1||0:00",
                         "1 1|AK_notclass Thun|Kategorie 1|K1|GER|0:00", "1 2|OLG Bern 1|Kategorie 1|K1|sui|0:00",
                         "1 10|OLG Bern 2|Kategorie 2|K2|sui|0:00", "B", "B", "B",
                         "K7", "T ||Startzeit: 1:00", "B", "1 5|Thun|Kategorie 3|K3|GER|1:00", "B", "B", "B"};
    EXPECT_EQ(rowsOf(grid), expected);

    grid.Rows.Clear();
    auto c = rows();
    c->ReportBahnen({1});
    // Category 2 runs course 1 on leg 1 but has 3 legs for 2 variants: left out.
    EXPECT_EQ(rowsOf(grid), (QStringList{"K7", "T ||Startzeit: 0:00||||Lang  (3)", "B",
                                         "1 |Vakant|Kategorie 1|K1||0:00",
                                         "1 1|AK_notclass Thun|Kategorie 1|K1|GER|0:00",
                                         "1 2|OLG Bern 1|Kategorie 1|K1|sui|0:00", "B", "B", "B"}));
}

class StartListXml : public StartLists
{
protected:
    // Writes the list, validates the file and returns its text. The checks are EXPECTs, so the
    // text still comes back after a failed validation; a missing DTD or xmllint fails the test
    // instead of skipping it.
    QString write(int mode, std::vector<int> listed)
    {
        const QString path = folder.file(QStringLiteral("start%1.xml").arg(mode));
        EXPECT_TRUE(WriteStartListXml(path, mode, listed, daten(), MMMSS, teiln, teilnSt, club, kat, bahnen, bahnTeil));
        const QString dtd = test::refFile("iof/IOFdata.dtd");
        const QString xmllint = QStandardPaths::findExecutable("xmllint");
        EXPECT_FALSE(dtd.isEmpty()) << "reference DTD iof/IOFdata.dtd is missing (shared/ref/iof)";
        EXPECT_FALSE(xmllint.isEmpty()) << "xmllint is missing (libxml2-utils)";
        QProcess p;
        p.start(xmllint, {"--noout", "--dtdvalid", dtd, path});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromLatin1(f.readAll());
    }
};

TEST_F(StartListXml, CategoryListValidatesAndHoldsEveryTeamAndLeg)
{
    auto r = rows();
    r->ReportKategorien({1, 2, 3});
    const QString x = write(smKategorien, r->Listed);
    EXPECT_EQ(x.count("<ClassStart>"), 3);
    EXPECT_EQ(x.count("<TeamStart>"), 5);
    // Legs per team: three teams of two in category 1, three legs for team 4, two for team 5,
    // together 11.
    EXPECT_EQ(x.count("<PersonStart>"), 2 + 2 + 2 + 3 + 2);
    EXPECT_TRUE(x.contains("<ClassShortName>Kategorie 1</ClassShortName>"));
    EXPECT_TRUE(x.contains("<Family>M &amp; <N></Family>") || x.contains("<Family>M &amp; &lt;N&gt;</Family>"));
    // The club row holds "sui"; the file needs capitals.
    EXPECT_TRUE(x.contains("<CountryId value=\"SUI\"/>"));
    // Course lengths are stored in kilometres and written in metres: 2.1 becomes 2100.
    EXPECT_TRUE(x.contains("<CourseLength>2100</CourseLength>"));
    EXPECT_TRUE(x.contains("<CourseLength>3450</CourseLength>"));
    EXPECT_TRUE(x.endsWith("</StartList>\r\n"));
    // Runners carry their team's start number and their leg; the team
    // without a start number has no bib; a year of birth is no date.
    EXPECT_EQ(x.count("<BibNumber>10</BibNumber>"), 3);
    // The 11 runners less the two of team 3, which has no start number.
    EXPECT_EQ(x.count("<BibNumber>"), 2 + 2 + 3 + 2);
    EXPECT_EQ(x.count("<TeamSequence>3</TeamSequence>"), 1);
    EXPECT_EQ(x.count("<TeamSequence>1</TeamSequence>"), 5);
    EXPECT_FALSE(x.contains("BirthDate"));
}

TEST_F(StartListXml, CourseListAndEmptyListValidate)
{
    auto r = rows();
    r->ReportBahnen({1});
    const QString x = write(smBahnen, r->Listed);
    // In course mode a class stands for a course, so its short name is the course name and the
    // three teams of category 1 share it.
    EXPECT_EQ(x.count("<ClassStart>"), 1);
    EXPECT_TRUE(x.contains("<ClassShortName>Lang</ClassShortName>"));
    EXPECT_EQ(x.count("<TeamStart>"), 3);
    const QString empty = write(smKategorien, {});
    // An empty list is still a complete document that must validate, five lines with no class in
    // it.
    EXPECT_EQ(empty.count("\r\n"), 5);
    // A team whose category is gone still stands in a named class.
    kat.Locate("KatNr", 3);
    kat.Delete();
    const QString lost = write(smKategorien, {5});
    EXPECT_TRUE(lost.contains("<ClassShortName>?\?\?</ClassShortName>"));
}

// ---- Labels ------------------------------------------------------------------------------

#include "startlists/RecordingLabelJob.h"
#include "startlists/lists/StlLabels.h"

using test::TRecordingLabelJob;

// One label per runner: all legs or one leg; a team without a runner of the
// chosen leg leaves its label blank; the restart label carries the runner of
// the restart leg only.
TEST_F(StartLists, LabelsOfOneRunnerEach)
{
    // Category 2 gets leg 2 as its restart leg; category 1 keeps none, which the cases below need.
    kat.Locate("KatNr", 2);
    kat.Edit();
    kat.FieldByName("RestartStr").SetAsInteger(2);
    kat.Post();
    const struct
    {
        const char *what;
        int team;
        int leg;   // -1: restart label
        // Expected leg cell of each label in turn. A null string stands for one label left blank,
        // so the length of the list also fixes the number of labels.
        QStringList legs;
    } cases[] = {
        {"all legs", 1, 0, {"1", "2"}},
        {"leg 2", 1, 2, {"2"}},
        {"no runner of leg 3", 1, 3, {QString()}},
        {"restart leg", 4, -1, {"2"}},
        {"category without restart", 1, -1, {QString()}},
        {"team gone", 77, 0, {QString()}},
    };
    for (const auto &c : cases) {
        TRecordingLabelJob job;
        TStlLabelFill fill(job, daten(), teiln, teilnSt, kat, club, bahnen);
        fill.EventName = "Staffel 2026";
        fill.Format.timeFormat = MMMSS;
        job.NextLabel();   // the caller begins each team's first label
        if (c.leg < 0)
            fill.FillRestartTeam(c.team);
        else
            fill.FillTeam(c.team, c.leg);
        EXPECT_EQ(job.column(lfLNr), c.legs) << c.what;
    }

    TRecordingLabelJob job;
    TStlLabelFill fill(job, daten(), teiln, teilnSt, kat, club, bahnen);
    fill.EventName = "Staffel 2026";
    fill.Format.timeFormat = MMMSS;
    fill.FillTeam(1, 0);
    // Stops here on a wrong count, since both labels are indexed below.
    ASSERT_EQ(job.labels.size(), 2);
    const QMap<int, QString> &first = job.labels[0];
    EXPECT_EQ(first.value(slfEventName), "Staffel 2026");
    EXPECT_EQ(first.value(lfStartNr), "2");
    EXPECT_EQ(first.value(lfClub), "OLG Bern 1");
    EXPECT_EQ(first.value(lfNat), "sui");
    EXPECT_EQ(first.value(lfKatLang), "Kategorie 1");
    EXPECT_EQ(first.value(lfKatKurz), "K1");
    EXPECT_EQ(first.value(slfStartZeit), "0:00");
    EXPECT_EQ(first.value(lfBahnBez), "Lang");
    EXPECT_EQ(first.value(lfNachname), "M & <N>");
    EXPECT_EQ(first.value(lfSIKartenNr), "4711");
    EXPECT_EQ(job.labels[1].value(lfNachname), "Name1");
}
