// The mass start: which runners the lists show, setting and resetting one
// runner with its questions, and the reset of every marked runner, which
// never overwrites a start that is not a marker.

#include "data/HeldWriteLock.h"
#include "platform/db/Database.h"
#include "startlists/StlFixture.h"
#include "startlists/massstart/StlNotstart.h"

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

constexpr WKZeit Min = TenthsPerMinute;

TeamTimes times(std::initializer_list<std::pair<int, WKZeit>> starts, std::initializer_list<std::pair<int, WKZeit>> finishes,
                std::initializer_list<std::pair<int, int>> statuses = {})
{
    TeamTimes t;
    for (auto [leg, v] : starts)
        t.start[std::size_t(leg - 1)] = v;
    for (auto [leg, v] : finishes)
        t.finish[std::size_t(leg - 1)] = v;
    for (auto [leg, v] : statuses)
        t.status[std::size_t(leg - 1)] = v;
    return t;
}

} // namespace

TEST(MassStart, ListsTheRunnersStillWaitingAtTheMassStart)
{
    CategoryStart cat;
    cat.legs = 3;
    cat.startZ1 = 0;
    cat.notStartZ1 = 60 * Min;
    struct Case
    {
        const char *what;
        TeamTimes team;
        int clubNr;
        std::vector<int> legs;
    };
    const Case cases[] = {
        {"leg 2 started 3 minutes before", times({{2, 57 * Min}, {3, 59 * Min}}, {{1, 57 * Min}, {2, 59 * Min}}), 5, {}},
        {"leg 3 changed over after the mass start", times({{2, 57 * Min}, {3, 80 * Min}}, {{1, 57 * Min}, {2, 80 * Min}}), 5, {3}},
        {"leg 2 started 3 minutes after", times({{2, 63 * Min}}, {{1, 63 * Min}}), 5, {2, 3}},
        {"leg 2 started at the mass start", times({{2, 60 * Min}, {3, 50 * Min}}, {{1, 60 * Min}}), 5, {2}},
        {"nobody arrived", times({}, {}), 5, {2, 3}},
        {"marked leg 1 and leg 3", times({{1, NotStartTime}, {2, 20 * Min}, {3, NotStartTime}}, {{1, 20 * Min}}), 5,
         {1, 3}},
        {"first runner did not start", times({}, {}, {{1, 1}}), 5, {}},
        {"first runner gave up", times({}, {}, {{1, 2}}), 5, {2, 3}},
        {"vacant team without any finish", times({}, {}), 0, {}},
        {"vacant team with a finish", times({{2, 20 * Min}}, {{1, 20 * Min}}), 0, {3}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MassStartLegs(c.team, c.clubNr, cat), c.legs) << c.what;
}

class MassStartTable : public test::StlFixture
{
protected:
    MassStartTable()
    {
        cat(1, 3, 0, 0, 60 * Min);
        team(1, 1, 5, {{"StartNr", 17}, {"Ziel1", 30 * Min}, {"Start2", 30 * Min}, {"Ziel2", 62 * Min}});
        team(2, 1, 5, {{"StartNr", 18}, {"Ziel1", 31 * Min}, {"NcKen1", 0}});
    }
    bool post(const QString &nr, const QString &leg, bool set, int &focus)
    {
        return PostNotstart(teiln, {nr, leg, set}, "Notstart", focus);
    }
};

TEST_F(MassStartTable, SetAndResetOneRunner)
{
    int focus = -1;
    struct Refused
    {
        QString nr, leg, message;
        int focus;
    };
    const Refused refused[] = {
        {"", "3", "unvollstaendige Eingabe", 1},
        {"17", "", "unvollstaendige Eingabe", 2},
        {"x", "3", "Startnummer unbekannt", 1},
        {"-1", "3", "Startnummer unbekannt", 1},
        {"99", "3", "Startnummer unbekannt", 1},
        {"17", "11", "Erlaubte Werte: 1 - 10", 2},
    };
    for (const Refused &r : refused) {
        messages.answer(mrOk, r.message);
        EXPECT_FALSE(post(r.nr, r.leg, true, focus)) << r.message.toStdString();
        EXPECT_EQ(focus, r.focus) << r.nr.toStdString();
    }
    EXPECT_TRUE(post("17", "3", true, focus));
    EXPECT_EQ(teamInt(1, "Start3"), NotStartTime);
    EXPECT_TRUE(post("17", "3", false, focus));
    EXPECT_EQ(teamInt(1, "Start3"), 62 * Min);   // the finish of leg 2
    // A start that is no marker is never taken back.
    messages.answer(mrOk, "Dieser Laeufer ist nicht in den Notstart gesetzt.");
    EXPECT_FALSE(post("17", "2", false, focus));
    EXPECT_EQ(teamInt(1, "Start2"), 30 * Min);
    // Leg 1 asks first, and a runner with a finish asks again.
    messages.answer(mrYes, "Startlaeufer gehoeren normalerweise nicht in den Notstart.");
    messages.answer(mrNo, "Dieser Laeufer hat bereits eine Zielzeit.");
    EXPECT_FALSE(post("17", "1", true, focus));
    EXPECT_EQ(focus, 1);
    EXPECT_EQ(teamInt(1, "Start1"), NoTime);
    messages.answer(mrYes);
    messages.answer(mrYes);
    EXPECT_TRUE(post("17", "1", true, focus));
    EXPECT_EQ(teamInt(1, "Start1"), NotStartTime);
    EXPECT_TRUE(post("17", "1", false, focus));
    EXPECT_EQ(teamInt(1, "Start1"), NoTime);
}

TEST_F(MassStartTable, ResetAllTakesBackOnlyTheMarkers)
{
    teiln.Locate("IdNr", 2);
    teiln.Edit();
    set(teiln, {{"Start2", NotStartTime}, {"Start3", NotStartTime}});
    teiln.Post();
    teiln.Locate("IdNr", 1);
    teiln.Edit();
    set(teiln, {{"Start1", NullTime}, {"Start3", 95 * Min}});   // a hand-corrected start on leg 3
    teiln.Post();
    const std::vector<TMarkedRunner> marked = MarkedRunners(teiln, kat);
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[0].IdNr, 2);
    EXPECT_EQ(marked[0].leg, 2);
    EXPECT_EQ(marked[1].leg, 3);
    EXPECT_EQ(ResetMarkedRunners(teiln, marked), 2);
    EXPECT_EQ(teamInt(2, "Start2"), 31 * Min);
    EXPECT_EQ(teamInt(2, "Start3"), NoTime);
    EXPECT_EQ(teamInt(1, "Start1"), NullTime);
    EXPECT_EQ(teamInt(1, "Start3"), 95 * Min);
    // A second reset of the same list finds nothing left to take back.
    EXPECT_EQ(ResetMarkedRunners(teiln, marked), 0);
}

// The runners are listed before the question; another desk writes two of
// the teams before the reset: one team's runner is taken out of the mass
// start there, the other's later leg gets its finish typed. The reset takes
// back the marker still standing and keeps what the other desk wrote; none
// of it is refused as changed by another user.
TEST_F(MassStartTable, ResetAllTakesTheTeamsAsAnotherDeskLeftThem)
{
    teiln.Locate("IdNr", 1);
    teiln.Edit();
    set(teiln, {{"Start3", NotStartTime}});
    teiln.Post();
    teiln.Locate("IdNr", 2);
    teiln.Edit();
    set(teiln, {{"Start2", NotStartTime}});
    teiln.Post();
    const std::vector<TMarkedRunner> marked = MarkedRunners(teiln, kat);
    ASSERT_EQ(marked.size(), 2u);
    {
        // Another program on the file: this desk's cursors know nothing of it.
        test::HeldWriteLock other(db::Database::filePathFor(eventFolder));
        ASSERT_TRUE(other.held());
        ASSERT_TRUE(other.exec(QStringLiteral("UPDATE Teiln SET Start3 = %1, \"_ver\" = \"_ver\" + 1 WHERE IdNr = 1; "
                                              "UPDATE Teiln SET Ziel3 = %2, \"_ver\" = \"_ver\" + 1 WHERE IdNr = 2")
                                   .arg(70 * Min)
                                   .arg(99 * Min)
                                   .toUtf8()
                                   .constData()));
        other.commit();
    }
    EXPECT_EQ(ResetMarkedRunners(teiln, marked), 1);
    EXPECT_EQ(teamInt(1, "Start3"), 70 * Min);
    EXPECT_EQ(teamInt(2, "Start2"), 31 * Min);
    EXPECT_EQ(teamInt(2, "Ziel3"), 99 * Min);
}

// ---- Mass-start lists ----------------------------------------------------------------

#include "report/RptGrids.h"
#include "startlists/lists/StlListRows.h"

namespace {

TRptLabel col(int fieldId)
{
    TRptLabel l;
    l.FieldId = fieldId;
    l.Pos = 0;
    l.Width = 100;
    return l;
}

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

} // namespace

TEST_F(MassStartTable, ListsByCategoryAndByMassStartTime)
{
    const QChar sep = TimeSeparator();
    SetTimeSeparator(QLatin1Char(':'));
    cat(2, 2, 0, 0, 60 * Min);
    team(3, 2, 5, {{"StartNr", 16}}, 2);    // nobody arrived
    team(4, 1, 0, {{"StartNr", 19}});       // vacant without finish: not listed
    teiln.Locate("IdNr", 2);
    teiln.Edit();
    teiln.FieldByName("Start1").SetAsInteger(NotStartTime);
    teiln.Post();
    TReportGrid grid;
    grid.Header.Add("", col(sfKatLang));
    grid.Header.Add("", col(sfNotStartZeit));
    for (int f : {sfStartNr, sfLNr, sfName})
        grid.Line(1).Add("", col(f));
    TStlFormat format;
    format.timeFormat = MMMSS;
    TNotstartListRows rows(grid, teiln, teilnSt, kat, club);
    rows.Format = &format;
    rows.ReportKategorien({1, 2});
    // Team 17: leg 2 went at 30 min (before the mass start), leg 3 after its
    // changeover at 62 min; team 18: leg 1 marked, legs 2 and 3 waiting.
    EXPECT_EQ(rowsOf(grid), (QStringList{"K6", "T Kategorie 1|Notstart-Zeit:  60:00", "B", "1 17|3|???",
                                         "1 18|***1#|???", "1 18|2|???", "1 18|3|???", "B", "B",
                                         "K6", "T Kategorie 2|Notstart-Zeit:  60:00", "B", "1 16|2|V2 Name3", "B", "B"}));
    grid.Rows.Clear();
    TNotstartListRows byTime(grid, teiln, teilnSt, kat, club);
    byTime.Format = &format;
    byTime.ReportStartzeiten({60 * Min});
    const QStringList t = rowsOf(grid);
    EXPECT_EQ(t.mid(0, 3), (QStringList{"K7", "T |Notstart-Zeit: 60:00", "B"}));
    EXPECT_EQ(t.mid(3, 5), (QStringList{"1 16|2|V2 Name3", "1 17|3|???", "1 18|***1#|???", "1 18|2|???", "1 18|3|???"}));
    SetTimeSeparator(sep);
}
