// Stored places, the provisional selection, the statistics, the printed marks
// and the automatic list over the tables of a small event, through the event
// database object.

#include "finish/results/ErgAutoList.h"
#include "finish/results/ErgTables.h"

#include "data/EventFixture.h"
#include "platform/Clock.h"

#include <QStringList>

#include <map>

using namespace rdesk;

namespace {

constexpr WKZeit Start = 36000;   // 1:00:00

// Writes what the lists append, one text per call, so that a test sees the
// rows and their order.
class RecordingOutput : public IErgListOutput
{
public:
    // The four values land in the text, so a test can check the listed count against the total and
    // the leg that the list was built for.
    QString KatHeader(const QString &printTime, int listed, int total, int leg) override
    {
        return QStringLiteral("head %1 %2/%3 leg %4").arg(printTime).arg(listed).arg(total).arg(leg);
    }
    QString KatTx() override { return katTx; }
    QString ErgZeile(std::int32_t teamId, int place, int leg, int line) override
    {
        return QStringLiteral("team %1 place %2 leg %3 line %4").arg(teamId).arg(place).arg(leg).arg(line);
    }
    QString StatistikZeile(const QString &label, int count) override
    {
        return label + QLatin1Char('=') + QString::number(count);
    }
    // Kept apart from rows, because these records carry the time behind and are no printed lines.
    void ReportMemRow(std::int32_t teamId, int place, int leg, WKZeit behind) override
    {
        memRows.push_back(QStringLiteral("%1 %2 %3 %4").arg(teamId).arg(place).arg(leg).arg(behind));
    }
    bool LineHasColumns(int line) const override { return line != 4 || withLine4; }
    void AddKeepTogether(int n) override { rows << QStringLiteral("keep %1").arg(n); }
    void AddTitleRow(const QString &row) override { rows << QStringLiteral("title: ") + row; }
    void AddLineRow(int line, const QString &row) override { rows << QStringLiteral("L%1: ").arg(line) + row; }
    // A blank row is recorded as an empty string, so its position among the other rows can be
    // compared.
    void AddBlankRow() override { rows << QString(); }
    void AddRow(const QString &text) override { rows << QStringLiteral("row: ") + text; }

    // The team rows of line 1 only.
    QStringList teamRows() const { return rows.filter(QStringLiteral("L1: team")); }

    QStringList rows;
    QStringList memRows;
    QString katTx;
    bool withLine4 = false;
};

// Binds the two tables once and hands the same objects to the code under test. Functions such as
// ReadErgDr work on the current row, so the helpers locate a row before they read or write it.
class ErgTablesTest : public test::EventFixture
{
protected:
    ErgTablesTest() : kat(table(QStringLiteral("Kat"))), teiln(table(QStringLiteral("Teiln"))) {}

    // A team of category `katNr` and club `clubNr` whose runners changed over
    // at the finishes of the legs before.
    void team(int id, int katNr, std::initializer_list<WKZeit> finishes,
              std::initializer_list<std::pair<int, int>> statuses = {}, bool ak = false, int clubNr = 1)
    {
        addTeam(teiln, id, katNr, finishes, statuses, ak);
        // Edit changes the current row, so the new team must be located first. A failed ASSERT
        // leaves this helper only; the calling test goes on.
        ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), id));
        teiln.Edit();
        // The club is written in a second step because addTeam takes no club number. Club 0 is the
        // vacant one, which the statistics leave out.
        teiln.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(clubNr);
        teiln.Post();
    }

    // Sets a field of a team, whatever filter a list left on the table.
    void setTeam(int id, const QString &field, const QVariant &value)
    {
        teiln.SetFilter(QString());
        teiln.Refresh();
        ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), id));
        teiln.Edit();
        teiln.FieldByName(field).SetValue(value);
        teiln.Post();
    }

    // Reads the stored place by table name and id, without using the cursor of teiln; -1 stands
    // for no place.
    int place(int id) { return valueOf(QStringLiteral("Teiln"), QStringLiteral("IdNr"), id, QStringLiteral("Pl")).toInt(); }

    // Uses EXPECT because ASSERT needs a function that returns void.
    TErgDrMarks marks(int katNr, int leg)
    {
        EXPECT_TRUE(kat.Locate(QStringLiteral("KatNr"), katNr));
        kat.Refresh();
        // Located again after the Refresh, so that the read below is sure to hit this category
        // whatever row is current by then.
        EXPECT_TRUE(kat.Locate(QStringLiteral("KatNr"), katNr));
        return ReadErgDr(kat, leg);
    }

    // A selected leg of 0 asks for the whole relay. The fixed print time makes the header text
    // predictable.
    TErgAutoResult automatic(RecordingOutput &out, const std::vector<int> &categories, int selectedLeg = 0)
    {
        TErgAutoOptions options;
        options.printTime = QStringLiteral("12:34");
        options.selectedLeg = selectedLeg;
        return BuildAutomaticList(daten(), kat, teiln, categories, options, out);
    }

    db::Table &kat;
    db::Table &teiln;
};

// Places are stored for all teams in one run, including -1 for those that get none, so every id
// can be checked afterwards.
TEST_F(ErgTablesTest, CalcPlacesStoresPlacesWithTiesAndNoPlace)
{
    // The mass start at Start + 9000 comes after the latest changeover, Start + 3000, so it
    // touches no team and each total is the last finish less Start.
    addKat(kat, 1, 2, Start, Start + 9000);
    team(1, 1, {Start + 3000, Start + 6000});                       // 6000
    team(2, 1, {Start + 2000, Start + 5000});                       // 5000
    team(3, 1, {Start + 2500, Start + 6000});                       // 6000: tie with team 1
    team(4, 1, {Start + 2000, Start + 7000});                       // 7000
    team(5, 1, {Start + 1000, Start + 4000}, {}, true);             // out of competition
    team(6, 1, {Start + 1000, Start + 4000}, {{2, 3}});             // mispunch
    team(7, 1, {Start + 1000, NoTime});                             // still out
    CalcPlaces(daten(), kat, teiln, false);
    // Teams 5, 6 and 7 would lead or are still out: the first two have 4000, faster than the
    // winner's 5000, but one is out of competition and the other mispunched. The tie on place 2
    // leaves place 3 empty.
    const std::map<int, int> expected = {{2, 1}, {1, 2}, {3, 2}, {4, 4}, {5, -1}, {6, -1}, {7, -1}};
    for (const auto &[id, pl] : expected)
        EXPECT_EQ(place(id), pl) << "team " << id;
}

// Team 2 wins on time, 40000 + 9000 = 49000 against 50000, so its place shows directly whether
// mass-start teams are ranked by time or put last.
TEST_F(ErgTablesTest, CalcPlacesPutsMassStartTeamsLastOnlyWhenAsked)
{
    // Emergency start at 2:00:00: team 2's second runner went off in it.
    addKat(kat, 1, 2, Start, Start + 36000);
    team(1, 1, {Start + 20000, Start + 50000});                     // 50000
    team(2, 1, {Start + 40000, Start + 45000});                     // leg 2 from 2:00:00: 40000 + 9000
    // Replaces the changeover at the first finish, Start + 40000, which addTeam wrote as the start
    // of leg 2.
    setTeam(2, QStringLiteral("Start2"), Start + 36000 + 1);
    CalcPlaces(daten(), kat, teiln, false);
    EXPECT_EQ(place(2), 1);
    EXPECT_EQ(place(1), 2);
    // Runs on the same tables again, so this also shows that places from the earlier run are
    // overwritten.
    CalcPlaces(daten(), kat, teiln, true);
    EXPECT_EQ(place(1), 1);
    EXPECT_EQ(place(2), 2);
}

// The selection works on the rows the table shows, so the category is chosen by the filter and not
// by an argument.
TEST_F(ErgTablesTest, ProvisionalSelectionOfOneCategory)
{
    addKat(kat, 1, 3, Start);
    addKat(kat, 2, 3, Start);
    team(1, 1, {Start + 3000, Start + 6000, Start + 9000});
    team(2, 1, {Start + 2000, Start + 5000, NoTime});
    team(3, 1, {Start + 2500, NoTime, NoTime}, {{1, 3}});
    team(4, 1, {NoTime, NoTime, NoTime}, {{1, 1}, {2, 1}});
    team(5, 2, {Start + 1000, Start + 2000, Start + 3000});   // another category
    teiln.SetFiltered(true);
    // Without the filter team 5 would head the list after leg 2 with 2000.
    teiln.SetFilter(QStringLiteral("KatNr=1"));
    teiln.Refresh();

    // Team 2 has 5000 and team 1 has 6000. Team 4 has a status on leg 2 itself and is listed
    // behind them, whereas the mispunched team 3 has neither time nor status there.
    TErgSelection afterTwo;
    SelectProvisional(daten(), teiln, kat, 2, {}, afterTwo);
    ASSERT_EQ(afterTwo.Listed(), 3);   // team 3 waits for its second runner
    EXPECT_EQ(afterTwo.list.Items(0)->IdNr, 2);
    EXPECT_EQ(afterTwo.list.Items(1)->IdNr, 1);
    EXPECT_EQ(afterTwo.list.Items(2)->IdNr, 4);
    EXPECT_EQ(afterTwo.list.Items(2)->Time, 36000006);
    EXPECT_EQ(afterTwo.statusCount, 1);

    // After leg 1 team 3 has a finish and is listed with its mispunch key. Team 4 did not start
    // and falls to the option, so three teams remain: 2, 1 and 3.
    TErgSelection withoutNAng;
    SelectProvisional(daten(), teiln, kat, 1, {true, false}, withoutNAng);
    ASSERT_EQ(withoutNAng.Listed(), 3);
    EXPECT_EQ(withoutNAng.list.Items(2)->IdNr, 3);
    EXPECT_EQ(withoutNAng.list.Items(2)->Time, 36000002);
}

// Eight teams are stored and seven counted. Teams with a time keep counting as finished despite a
// status, so mispunch, disqualification and over time all stay in Im Ziel.
TEST_F(ErgTablesTest, StatistikCountsEveryTeamButTheVacantClub)
{
    addKat(kat, 1, 3, Start);
    team(1, 1, {Start + 3000, Start + 6000, Start + 9000});            // in
    team(2, 1, {Start + 2000, Start + 5000, NoTime});                  // not entered
    team(3, 1, {Start + 2500, NoTime, NoTime}, {{2, 2}});              // gave up on leg 2
    team(4, 1, {NoTime, NoTime, NoTime}, {{1, 1}});                    // did not start
    team(5, 1, {Start + 2500, Start + 3000, Start + 4000}, {{3, 3}});  // mispunch
    team(6, 1, {Start + 2500, Start + 3000, Start + 4000}, {{1, 4}});  // disqualified
    team(7, 1, {Start + 2500, Start + 3000, Start + 4000}, {{1, 5}});  // over time
    team(8, 1, {Start + 2500, Start + 3000, Start + 4000}, {}, false, 0);   // vacant club
    RecordingOutput out;
    const TErgStatistik s = BuildStatistikList(daten(), teiln, kat, out);
    EXPECT_EQ(s.entered, 7);
    // Two blank rows lead, then every line is followed by one. Am Start is 7 - 1 - 1 = 5, and Im
    // Ziel is 5 - 1 = 4, made up of teams 1, 5, 6 and 7.
    const QStringList expected = {
        QString(), QString(),
        "L1: Gemeldet=7", QString(), "L1: Nicht erfasst=1", QString(), "L1: Nicht angetreten=1", QString(),
        "L1: Am Start=5", QString(), "L1: Aufgegeben=1", QString(), "L1: Im Ziel=4", QString(),
        "L1: Fehlstempel=1", QString(), "L1: Disqualifiziert=1", QString(),
    };
    EXPECT_EQ(out.rows, expected);
}

// Marks are kept per category and leg. Reading and writing use the current category row, while the
// reset goes over all of them.
TEST_F(ErgTablesTest, PrintedMarksAreReadWrittenAndReset)
{
    addKat(kat, 1, 3, Start);
    addKat(kat, 2, 3, Start);
    EXPECT_EQ(marks(1, 2), (TErgDrMarks{-1, -1}));   // the new-record default
    // WriteErgDr takes no category number, so the row must be current before the call.
    ASSERT_TRUE(kat.Locate(QStringLiteral("KatNr"), 1));
    WriteErgDr(kat, 2, {5, 1});
    WriteErgDr(kat, 11, {7, 7});   // out of range: nothing
    EXPECT_EQ(marks(1, 2), (TErgDrMarks{5, 1}));
    // The neighbouring leg keeps its default, so a write touches the fields of its own leg only.
    EXPECT_EQ(marks(1, 3), (TErgDrMarks{-1, -1}));
    // A read outside the legs answers like a leg that was never printed.
    EXPECT_EQ(ReadErgDr(kat, 0), (TErgDrMarks{-1, -1}));
    ASSERT_TRUE(kat.Locate(QStringLiteral("KatNr"), 2));
    // Leg 10 is the last one accepted, in contrast to leg 11 above.
    WriteErgDr(kat, 10, {3, 0});
    // Category 2 is current here; the check on category 1 below proves that the reset does not
    // stop at the current row.
    ResetErgDr(kat);
    EXPECT_EQ(marks(1, 2), (TErgDrMarks{-1, -1}));
    EXPECT_EQ(marks(2, 10), (TErgDrMarks{-1, -1}));
}

// Three runs in a row share the stored marks. The first prints and stores them, the second finds
// equal counts, and the third finds one more team.
TEST_F(ErgTablesTest, AutomaticListPrintsOnlyChangedCategories)
{
    addKat(kat, 1, 2, Start);
    addKat(kat, 2, 2, Start);
    addKat(kat, 3, 2, Start);
    team(1, 1, {Start + 3000, Start + 6000});
    team(2, 1, {Start + 2000, Start + 5000});
    team(3, 1, {Start + 2000, Start + 5000});
    team(4, 1, {Start + 2000, NoTime});
    team(5, 2, {Start + 1000, Start + 4000});
    team(6, 3, {Start + 1000, NoTime});   // nothing to list yet

    RecordingOutput first;
    // The printed categories come back in the order they were asked for, not by number, and
    // category 3 is missing because nobody has finished.
    EXPECT_EQ(automatic(first, {2, 1, 3}).printed, (std::vector<int>{2, 1}));
    // The header of category 1 shows 3/4: team 4 belongs to the category but has no second finish,
    // so it is in the total and not in the list.
    const QStringList expected = {
        "keep 5", "title: head 12:34 1/1 leg 2", QString(), "L1: team 5 place 1 leg 2 line 1",
        QString(), QString(), QString(),
        "keep 5", "title: head 12:34 3/4 leg 2", QString(), "L1: team 2 place 1 leg 2 line 1",
        "L1: team 3 place 1 leg 2 line 1", "L1: team 1 place 3 leg 2 line 1", QString(), QString(), QString(),
    };
    EXPECT_EQ(first.rows, expected);
    // The last number is the time behind the winner: team 1 has 6000 against 5000, hence 1000.
    EXPECT_EQ(first.memRows, (QStringList{"5 1 2 0", "2 1 2 0", "3 1 2 0", "1 3 2 1000"}));
    EXPECT_EQ(marks(1, 2), (TErgDrMarks{3, 0}));
    EXPECT_EQ(marks(3, 2), (TErgDrMarks{-1, -1}));   // skipped, marks untouched

    // Nothing changed; a changed time of a listed team prints nothing either.
    setTeam(1, QStringLiteral("Ziel2"), Start + 5500);
    RecordingOutput second;
    EXPECT_TRUE(automatic(second, {1, 2, 3}).printed.empty());
    // With no category to print, the output still gets a heading with the print time and a notice.
    EXPECT_EQ(second.rows, (QStringList{QString(), QStringLiteral("row: \x01Vorlaeufiges Ergebnis  12:34"),
                                        QStringLiteral("row: \x01+++ keine neuen Ergebnisse")}));

    // A team arrives: its category prints again.
    setTeam(4, QStringLiteral("Ziel2"), Start + 4000);
    RecordingOutput third;
    EXPECT_EQ(automatic(third, {1, 2, 3}).printed, (std::vector<int>{1}));
    // The whole category is printed again, not just the team that came in.
    EXPECT_EQ(third.teamRows().size(), 4);
}

// Each leg has its own marks, so printing the overall list does not make the list after leg 2 look
// printed, and the other way round.
TEST_F(ErgTablesTest, AutomaticListComparesTheMarksOfTheSelectedLeg)
{
    addKat(kat, 1, 3, Start);
    team(1, 1, {Start + 3000, Start + 6000, Start + 9000});
    team(2, 1, {Start + 2000, Start + 5000, NoTime});
    RecordingOutput overall;
    EXPECT_EQ(automatic(overall, {1}).printed.size(), 1u);
    // A selected leg of 0 stores under the last leg of the category, here 3. Only team 1 has
    // finished it.
    EXPECT_EQ(marks(1, 3), (TErgDrMarks{1, 0}));

    RecordingOutput afterTwo;
    EXPECT_EQ(automatic(afterTwo, {1}, 2).printed.size(), 1u);   // ErgDr2 was never printed
    EXPECT_EQ(marks(1, 2), (TErgDrMarks{2, 0}));
    EXPECT_EQ(marks(1, 3), (TErgDrMarks{1, 0}));

    RecordingOutput again;
    EXPECT_TRUE(automatic(again, {1}, 2).printed.empty());
    // The notice also names the leg, since the lists of different legs would otherwise look alike.
    EXPECT_TRUE(again.rows.join(QLatin1Char('|')).contains(QStringLiteral("nach Laeufer 2")));
}

// Marks count status teams without telling the statuses apart, so only a move between ranked and
// unranked shows up.
TEST_F(ErgTablesTest, AutomaticListIgnoresOneStatusTurningIntoAnother)
{
    addKat(kat, 1, 1, Start);
    team(1, 1, {Start + 3000});
    team(2, 1, {Start + 2000}, {{1, 3}});
    RecordingOutput first;
    EXPECT_EQ(automatic(first, {1}).printed.size(), 1u);
    EXPECT_EQ(marks(1, 1), (TErgDrMarks{1, 1}));
    // The counts stay at 1 and 1, although the sort key of team 2 changes from 36000002 to
    // 36000003.
    setTeam(2, QStringLiteral("NcKen1"), 4);   // "Fehlst" becomes "Disqu"
    RecordingOutput second;
    EXPECT_TRUE(automatic(second, {1}).printed.empty());
    // Moves one team from the first count to the second: 1 and 1 become 0 and 2. The category
    // prints even though no ranked team is left.
    setTeam(1, QStringLiteral("NcKen1"), 4);   // a ranked team is disqualified
    RecordingOutput third;
    EXPECT_EQ(automatic(third, {1}).printed.size(), 1u);
    EXPECT_EQ(marks(1, 1), (TErgDrMarks{0, 2}));
}

TEST_F(ErgTablesTest, AutomaticListRowsOfTheLargePrintAndTheCategoryText)
{
    addKat(kat, 1, 1, Start);
    team(1, 1, {Start + 3000});
    team(2, 1, {Start + 2000}, {{1, 3}});
    RecordingOutput out;
    out.withLine4 = true;
    out.katTx = QStringLiteral("L4 text");
    TErgAutoOptions options;
    options.printTime = QStringLiteral("08:00");
    options.largeFont = true;
    options.veryLargeFont = true;
    BuildAutomaticList(daten(), kat, teiln, {1}, options, out);
    // The title block is kept together with 6 rows instead of 5, because the category text adds
    // one. Each team takes two lines, and its own keep of 2 stops a page break between them. The
    // mispunched team is shown with place -1.
    const QStringList expected = {
        "keep 6", "title: head 08:00 2/2 leg 1", "L4: L4 text", QString(),
        "keep 2", "L1: team 1 place 1 leg 1 line 1", "L2: team 1 place 1 leg 1 line 2",
        QString(), "keep 2", "L1: team 2 place -1 leg 1 line 1", "L2: team 2 place -1 leg 1 line 2",
        QString(), QString(), QString(),
    };
    EXPECT_EQ(out.rows, expected);
}

TEST_F(ErgTablesTest, IsKatBahnOnTheCurrentRows)
{
    addKat(kat, 1, 3, Start);
    ASSERT_TRUE(kat.Locate(QStringLiteral("KatNr"), 1));
    kat.Edit();
    kat.FieldByName(QStringLiteral("BahnNr1")).SetAsInteger(4);
    kat.Post();
    db::Table &bahnen = table(QStringLiteral("Bahnen"));
    // Asked before any course exists, so this must stay ahead of the two addRow calls.
    EXPECT_FALSE(IsKatBahn(kat, bahnen));   // no course row
    addRow(bahnen, {{"BahnNr", 4}, {"AnzVar", 3}, {"AnzTb", 1}});
    // Has the same three variants as course 4, so the course number alone decides the last check.
    addRow(bahnen, {{"BahnNr", 5}, {"AnzVar", 3}, {"AnzTb", 1}});
    ASSERT_TRUE(bahnen.Locate(QStringLiteral("BahnNr"), 4));
    EXPECT_TRUE(IsKatBahn(kat, bahnen));
    // Moves the cursor only; the answer changes because the function compares the two current
    // rows.
    ASSERT_TRUE(bahnen.Locate(QStringLiteral("BahnNr"), 5));
    EXPECT_FALSE(IsKatBahn(kat, bahnen));
}

} // namespace

// The print time of the provisional lists is the time of day in hours and
// minutes, whatever the short time of the system's locale looks like (with
// seconds, with AM/PM).
TEST(ErgPrintTime, HoursAndMinutesInEveryLocale)
{
    // An afternoon time with seconds: a locale format could give 5:05 PM or add the 42, and both
    // would differ from 17:05.
    FixedClock clock(QDateTime(QDate(2025, 6, 14), QTime(17, 5, 42)));
    // Declared after the clock it is given, so it is destroyed first and never refers to a dead
    // clock.
    ScopedClock installed(&clock);
    // A default-constructed QLocale is a copy of the current default, kept here because setDefault
    // acts on the whole process.
    const QLocale previous;
    for (const QLocale &locale : {QLocale(QLocale::German, QLocale::Germany), QLocale::c(),
                                  QLocale(QLocale::English, QLocale::UnitedStates)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        // EXPECT instead of ASSERT, so that a failure still reaches the line that restores the
        // locale.
        EXPECT_EQ(ErgPrintTime(), QStringLiteral("17:05"));
    }
    // Without this the tests that run later in the same process would use the last locale of the
    // loop.
    QLocale::setDefault(previous);
}
