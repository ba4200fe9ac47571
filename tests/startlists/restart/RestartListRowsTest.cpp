// Restart lists: the runner of the restart leg with its restart start, by
// category with the start choice, by club, by a range of times and for
// chosen teams.

#include "startlists/StlFixture.h"
#include "startlists/restart/RestartListRows.h"

#include "report/RptGrids.h"
#include "support/TestFolder.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

constexpr WKZeit Min = TenthsPerMinute;

TRptLabel col(int fieldId)
{
    TRptLabel l;
    l.FieldId = fieldId;
    l.Pos = 0;
    l.Width = 100;
    return l;
}

// Makes whole reports comparable as text: a mark for the row kind, then the cells joined by bars.
// Trailing empty cells are dropped, so a row without a start time ends at the name, and a blank
// row is just "B".
QStringList rowsOf(const TReportGrid &g)
{
    QStringList out;
    for (int i = 0; i < g.Rows.Count(); ++i) {
        QString cells = g.Rows.Text(i);
        cells.replace(QLatin1Char('\t'), QLatin1Char('|'));
        while (cells.endsWith(QLatin1Char('|')))
            cells.chop(1);
        const int kind = g.Rows.Kind(i);
        out << (kind == rkBlank ? QStringLiteral("B")
                : kind == rkKeepTogether ? "K" + cells
                : kind == rkTitle ? "T " + cells
                                  : "1 " + cells);
    }
    return out;
}

// Team 5 starts at 90 minutes, teams 1 and 3 share 91, team 2 has the mass start at 100 and team 4
// has no restart start. Team 6 belongs to the category without a restart.
class RestartLists : public test::StlFixture
{
protected:
    RestartLists()
    {
        // The separator is shared by the whole program, so the old one is kept for the destructor
        // to put back; expected texts such as 91:00 need the colon.
        m_sep = TimeSeparator();
        SetTimeSeparator(QLatin1Char(':'));
        grid.Header.Add("", col(sfKatLang));
        grid.Header.Add("", col(sfStartZeit));
        // The order of these columns is the order of the cells in the expected rows, as in
        // 2|Bern|3|Name3 V3|91:00.
        for (int f : {sfStartNr, sfTeamName, sfLNr, sfName, sfStartZeit})
            grid.Line(1).Add("", col(f));
        clubRow(5, "Bern");
        cat(1, 3, 0);
        cat(2, 2, 0);   // no restart
        kat.Locate("KatNr", 1);
        kat.Edit();
        set(kat, {{"RestartStr", 3}, {"RestartZ", 90 * Min}, {"RestartL", 5 * Min}, {"RestartZM", 100 * Min}});
        kat.Post();
        team(1, 1, 5, {{"StartNr", 3}, {"Start3", 91 * Min}}, 3);
        team(2, 1, 5, {{"StartNr", 1}, {"Start3", 100 * Min}}, 3);
        team(3, 1, 5, {{"StartNr", 2}, {"Start3", 91 * Min}}, 3);
        team(4, 1, 5, {{"StartNr", 4}}, 3);         // no restart start
        team(5, 1, 5, {{"StartNr", 5}, {"Start3", 90 * Min}}, 2);   // no runner of leg 3
        team(6, 2, 5, {{"StartNr", 6}}, 2);
    }
    ~RestartLists() override { SetTimeSeparator(m_sep); }

    // The reports write into the one shared grid, so a test clears its rows before the next
    // report. MMMSS lets the minutes run past 59, hence 100:00 for the mass start.
    std::unique_ptr<TRestartListRows> rows()
    {
        auto r = std::make_unique<TRestartListRows>(grid, teiln, teilnSt, kat, club);
        r->Format.timeFormat = MMMSS;
        r->Format.nameLayout = 1;
        return r;
    }

    TReportGrid grid;

private:
    QChar m_sep;
};

} // namespace

TEST_F(RestartLists, ByCategoryWithTheStartChoice)
{
    struct Case
    {
        int choice;
        QStringList rows;
        std::vector<int> listed;
    };
    // The number in brackets counts the listed teams: 4 for all, 3 for the pursuit, 1 for the mass
    // start. The time stays at RestartZ, 90:00, under each choice.
    const QString head = "T Kategorie 1  Strecke 3  (%1)|Startzeit: 90:00";
    const Case cases[] = {
        {rcAll,
         {"K7", head.arg(4), "B", "1 |???", "1 2|Bern|3|Name3 V3|91:00", "1 3|Bern|3|Name1 V3|91:00",
          "1 1|Bern|3|Name2 V3|100:00", "B", "B", "B"},
         {5, 3, 1, 2}},
        {rcPursuit,
         {"K7", head.arg(3), "B", "1 |???", "1 2|Bern|3|Name3 V3|91:00", "1 3|Bern|3|Name1 V3|91:00", "B", "B", "B"},
         {5, 3, 1}},
        {rcMassStart, {"K7", head.arg(1), "B", "1 1|Bern|3|Name2 V3|100:00", "B", "B", "B"}, {2}},
    };
    for (const Case &c : cases) {
        grid.Rows.Clear();
        auto r = rows();
        r->ReportKategorien({1, 2}, c.choice);
        EXPECT_EQ(rowsOf(grid), c.rows) << c.choice;
        EXPECT_EQ(r->Listed, c.listed) << c.choice;
    }
}

TEST_F(RestartLists, ByTimeRangeByClubAndSingleTeams)
{
    auto r = rows();
    // The lower limit is part of the range: team 5 at exactly 90 minutes is in, team 2 at 100 is
    // out.
    r->ReportStartzeiten(90 * Min, 92 * Min);
    EXPECT_EQ(rowsOf(grid), (QStringList{"K7", "1 |???", "1 2|Bern|3|Name3 V3|91:00", "1 3|Bern|3|Name1 V3|91:00", "B"}));
    grid.Rows.Clear();
    auto all = rows();
    all->ReportStartzeiten(NoTime, NoTime);
    EXPECT_EQ(all->Listed, (std::vector<int>{5, 3, 1, 2, 4}));   // no start last, within the range too

    grid.Rows.Clear();
    auto clubs = rows();
    clubs->Mode = smVereine;
    clubs->ReportVereine({5}, "StartNr");
    const QStringList c = rowsOf(grid);
    ASSERT_GE(c.size(), 2);
    EXPECT_EQ(c[0], "K7");   // five teams of restart categories
    EXPECT_EQ(clubs->Listed, (std::vector<int>{2, 3, 1, 4, 5}));
    EXPECT_TRUE(c.contains("1 4|Bern|3|Name4 V3"));   // no restart start: empty time

    grid.Rows.Clear();
    auto single = rows();
    // Team 6 is asked for first but gives no row, as its category has no restart.
    single->ReportStaffeln({6, 1});
    EXPECT_EQ(rowsOf(grid), (QStringList{"1 3|Bern|3|Name1 V3|91:00"}));
}

// The IOF XML of a restart list gives each restart runner the start the
// restart computed for the team, not the category's earlier emergency start.
TEST_F(RestartLists, XmlCarriesEachRunnersRestartTime)
{
    struct Published
    {
        // Initialised before the constructor body publishes the new configuration, so it holds the
        // earlier one. The destructor puts that back even when a failed ASSERT leaves the test
        // early.
        TRlyWKCfg *saved = RlyWKCfg;
        explicit Published(TRlyWKCfg &cfg) { PublishWKCfg(&cfg); }
        ~Published() { PublishWKCfg(saved); }
    } published(wkCfg);
    // Clock times are this zero time plus the start: 91 minutes give 10:31, 100 give 10:40, and
    // the emergency start at 80 would give 10:20.
    wkCfg.ZT = 9 * 60 * Min;   // 9:00
    kat.Locate("KatNr", 1);
    kat.Edit();
    kat.FieldByName("NotStartZ1").SetAsInteger(80 * Min);   // emergency start of the legs before
    kat.Post();
    auto r = rows();
    r->ReportKategorien({1}, rcAll);
    ASSERT_EQ(r->Listed, (std::vector<int>{5, 3, 1, 2}));

    const QString path = folder.file("restart.xml");
    ASSERT_TRUE(WriteStartListXml(path, smKategorien, r->Listed, daten(), MMMSS, teiln, teilnSt, club, kat, bahnen,
                                  bahnTeil));
    const QString dtd = test::refFile("iof/IOFdata.dtd");
    ASSERT_FALSE(dtd.isEmpty()) << "reference DTD iof/IOFdata.dtd is missing (shared/ref/iof)";
    const QString xmllint = QStandardPaths::findExecutable("xmllint");
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint is missing (Debian package libxml2-utils)";
    QProcess p;
    p.start(xmllint, {"--noout", "--dtdvalid", dtd, path});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const QString x = QString::fromLatin1(folder.read("restart.xml"));
    // Ties the clock to leg 3 through the exact line ends, so the same clock on another leg is not
    // counted.
    const auto leg3 = [](const char *clock) {
        return QString("<StartTime>\r\n<Clock>%1</Clock>\r\n</StartTime>\r\n<TeamSequence>3</TeamSequence>").arg(clock);
    };
    EXPECT_EQ(x.count(leg3("10:31:00")), 2) << x.toStdString();   // pursuit starts of teams 3 and 1
    EXPECT_EQ(x.count(leg3("10:40:00")), 1);                      // the restart's mass start, team 2
    EXPECT_EQ(x.count(leg3("10:20:00")), 0);                      // never the emergency start
}
