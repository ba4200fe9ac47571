// The batch checks of the card evaluation over a small event whose cards
// came in through the real card arrival: the listed runners and their punch
// rows, the control counted as punched, the repeated code check, the check
// punch window, and the runners whose hand-set status stays.

#include "finish/reports/CardBatchChecks.h"
#include "finish/reports/BatchProgressBox.h"

#include "finish/readout/ArrivalFixture.h"
#include "support/ScriptedMessageService.h"

#include "data/NavWKDatenArchiv.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace rdesk::test {
namespace {

// Builds a small event by reading cards through the arrival, then runs the batch checks on its
// tables and compares the report rows, the counts returned and the stored data. The constructor
// sets up four teams, five cards and one hand-set status; checks() makes an evaluator over the
// fixture's tables and grid, and rows() turns the grid into text for comparing. A run adds its
// rows to the shared grid without emptying it, so a test that runs twice clears the rows in
// between. Runner ids are team times ten plus leg: 21 is team 2, leg 1.
class BatchChecksTest : public ArrivalFixture
{
protected:
    BatchChecksTest()
    {
        addTeam(1, {101, 102, 103});
        addTeam(2, {201, 202, 203});
        addTeam(3, {301, 302, 303});
        addTeam(4, {401, 402, 403});
        club.SetTableName(QStringLiteral("Club"));
        RlyWKDaten->AttachTable(club);
        club.Open();
        start();
        read(withCheck(siCard(101, {31, 32, 33}), 5 * Minute));           // clean, check 9:05:00
        read(withCheck(siCard(201, {31, 99, 33}), 4 * Minute)); // mispunched (no 32), check 9:04:00
        read(siCard(301, {31, 33}));                                       // mispunched
        read(siCard(102, {41, 42, 43}));                                   // clean, leg 2
        read(siCard(401, {}));                                             // no punches
        // Team 3's runner on leg 1 was disqualified by hand.
        setStatus(3, 1, 4);
        // The status was written through a table object of its own, so the fixture's tables are
        // read anew before a check walks over them.
        for (auto *t : {&teiln, &teilnSt, &siTeiln})
            t->Refresh();
        layout(4);
    }
    ~BatchChecksTest() override { club.Close(); }

    // The card is held by a shared pointer, so the check punch goes into a copy and the card
    // passed in stays as it was.
    static TWaitingCard withCheck(TWaitingCard w, WKZeit afterZero)
    {
        auto c = std::make_shared<TControlCard>(*w.SI);
        c->CheckRecord = {3, 1, ZeroTime + afterZero};
        w.SI = c;
        return w;
    }
    // Status 0 is OK, 2 "Aufg", 3 "Fehlst" and 4 "Disqu". The value goes straight into the team's
    // row, as a change by hand would, without any card being judged.
    void setStatus(int team, int leg, int status)
    {
        db::Table t;
        RlyWKDaten->AttachTable(t);
        t.SetTableName(QStringLiteral("Teiln"));
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), team));
        t.Edit();
        t.FieldByName(QStringLiteral("NcKen%1").arg(leg)).SetAsInteger(status);
        t.Post();
    }
    // The stored check punch of a runner's 24-hour card (card time).
    void setCheck(int runner, WKZeit clock)
    {
        db::Table t;
        RlyWKDaten->AttachTable(t);
        t.SetTableName(QStringLiteral("SITeiln"));
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), runner));
        t.Edit();
        t.FieldByName(QStringLiteral("SICheck")).SetAsInteger(clock);
        t.FieldByName(QStringLiteral("SICheckP")).SetAsInteger(3);
        t.FieldByName(QStringLiteral("SICheckTag")).SetAsInteger(1);
        t.Post();
    }
    // The parameter hides the fixture's function of the same name, hence the this->.
    int status(int team, int leg) { return this->team(team, QStringLiteral("NcKen%1").arg(leg)).toInt(); }

    // Line 1: name, start number, leg, chip; line 2: `punches` punch columns.
    void layout(int punches)
    {
        // Both lines are emptied first, so that a test can call this again with another number of
        // columns. With 0 the second line stays without columns, which the punch lists refuse.
        grid.Line(1).Clear();
        grid.Line(2).Clear();
        for (int id : {1, 5, 30, 25, 77}) {
            TRptLabel l;
            l.FieldId = id;
            grid.Line(1).Add(QString::number(id), l);
        }
        for (int k = 0; k < punches; ++k) {
            TRptLabel l;
            l.FieldId = PunchFieldId;
            grid.Line(2).Add(QStringLiteral("P"), l);
        }
    }

    // The evaluator writes into the fixture's grid, not into one of its own. Settings can still be
    // changed through Settings() before Run, and the questions are set as hooks on the object
    // returned.
    TCardBatchChecks checks()
    {
        TBatchSettings s;
        s.TimeFormat = 1;
        s.ZeroTime = ZeroTime;
        s.Options = TCardOptions{};
        return TCardBatchChecks(TBatchTables{teiln, teilnSt, siTeiln, kat, club, posReserv, bahnTeil}, s, grid);
    }

    // Rows as "kind|cells" with the trailing TAB of each cell cut.
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < grid.Rows.Count(); ++i) {
            QString text = grid.Rows.Text(i);
            // Only one TAB is cut, so empty columns stay visible: three punches in four columns
            // end in two TABs and give "1(31);2(99);3(33);".
            if (text.endsWith(QLatin1Char('\t')))
                text.chop(1);
            out << QStringLiteral("%1|%2").arg(grid.Rows.Kind(i)).arg(text.replace(QLatin1Char('\t'), QLatin1Char(';')));
        }
        return out;
    }

    // Opened by the constructor and closed by the destructor; the evaluator needs it along with
    // the tables the base fixture supplies.
    db::Table club;
    TReportGrid grid;
    ScriptedMessageService msgs;
};

// The order of the ids given decides the order of the report, so runner 21 comes before 11. Ids
// that bring no punches or no runner are passed over without a row.
TEST_F(BatchChecksTest, ChipsListsTheChosenRunnersWithTheirPunchesInTheDialogsOrder)
{
    auto c = checks();
    const TBatchOutcome out = c.Run(BatchChips, {21, 41, 11, 99});
    EXPECT_EQ(out.Listed, 2); // runner 41 has no punches, 99 does not exist
    const QStringList r = rows();
    // Four rows for each of the two runners: a kind 6 row, the runner, the codes and the times.
    // The number in the kind 6 row counts the rows that follow for the runner, here 3.
    ASSERT_EQ(r.size(), 8) << r.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r[0], QStringLiteral("6|3"));
    EXPECT_TRUE(r[1].startsWith(QStringLiteral("101|Laeufer21;2;1;201;"))) << r[1].toStdString();
    // This list shows the punches as read, so the foreign 99 keeps its place as the second one.
    // The mispunch list sorts it out instead.
    EXPECT_EQ(r[2], QStringLiteral("102|1(31);2(99);3(33);"));
    EXPECT_TRUE(r[3].startsWith(QStringLiteral("102|11:00;12:00;13:00;"))) << r[3].toStdString();
    EXPECT_TRUE(r[5].startsWith(QStringLiteral("101|Laeufer11;1;1;101;5:00"))) << r[5].toStdString();
}

// A block is one row of codes and one of times. With two columns, three punches take two blocks,
// so the leading row says 1 + 2 x 2 = 5 and the report has six rows.
TEST_F(BatchChecksTest, PunchRowsWrapAtTheLayoutsColumnsAndStopAfterFiveBlocks)
{
    // Two columns: 3 punches need two blocks; one column: 3 blocks.
    layout(2);
    auto c = checks();
    c.Run(BatchChips, {11});
    QStringList r = rows();
    ASSERT_EQ(r.size(), 6);
    EXPECT_EQ(r[0], QStringLiteral("6|5"));
    EXPECT_EQ(r[2], QStringLiteral("102|1(31);2(32)"));
    EXPECT_EQ(r[4], QStringLiteral("102|3(33);"));

    // A card of 12 punches with two columns shows only the first 10.
    read(siCard(202, {41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52}));
    grid.Rows.Clear();
    auto c2 = checks();
    c2.Run(BatchChips, {22});
    r = rows();
    ASSERT_EQ(r.size(), 12);
    // Five blocks of two columns hold ten punches, and 1 + 5 x 2 = 11 rows follow. Punches 11 and
    // 12 of the card are left out.
    EXPECT_EQ(r[0], QStringLiteral("6|11"));
    EXPECT_EQ(r[10], QStringLiteral("102|9(49);10(50)"));
}

TEST_F(BatchChecksTest, EditedOnlyListsCardsWithAManualEditStamp)
{
    {
        db::Table t;
        RlyWKDaten->AttachTable(t);
        t.SetTableName(QStringLiteral("SITeiln"));
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), 21));
        t.Edit();
        t.FieldByName(QStringLiteral("SIManzeit")).SetAsFloat(46000.5);
        t.Post();
    }
    auto c = checks();
    // Of the three runners asked for, only 21 carries a stamp in SIManzeit. Runners 11 and 31 have
    // cards too, but are filtered out.
    c.Settings().EditedOnly = true;
    EXPECT_EQ(c.Run(BatchChips, {11, 21, 31}).Listed, 1);
    EXPECT_TRUE(rows()[1].startsWith(QStringLiteral("101|Laeufer21"))) << rows()[1].toStdString();
}

// Both lists that print punches must refuse before writing anything: one message, then
// ESilentAbort, and the grid stays empty.
TEST_F(BatchChecksTest, ALayoutWithoutPunchColumnsIsRefusedWithAMessage)
{
    layout(0);
    for (int mode : {int(BatchChips), int(BatchFehlstempel)}) {
        msgs.answer(mrOk, QStringLiteral("keine Spalte fuer Stempel"));
        auto c = checks();
        EXPECT_THROW(c.Run(mode, {11, 21}), ESilentAbort);
        EXPECT_EQ(grid.Rows.Count(), 0);
    }
}

// Runners 11 and 12 have complete cards and are skipped. Runner 31 is listed although the status
// was set by hand, so the list goes by the card and not only by status 3.
TEST_F(BatchChecksTest, MispunchesListTheFailedCardsWithTheirExtraPunchesAndTheReserveWarning)
{
    auto c = checks();
    const TBatchOutcome out = c.Run(BatchFehlstempel, {11, 21, 31, 12});
    EXPECT_EQ(out.Listed, 2);
    QStringList r = rows();
    ASSERT_EQ(r.size(), 12) << r.join(QLatin1Char('\n')).toStdString();
    // Runner 21: the course with the missing 32 and running times, 99 extra
    // (italic, starred).
    EXPECT_EQ(r[0], QStringLiteral("6|5"));
    EXPECT_TRUE(r[1].startsWith(QStringLiteral("101|Laeufer21"))) << r[1].toStdString();
    // The columns follow the course here, not the card: 32 has its place and shows dashes for the
    // time. Times count from the leg's start, so the 11:00 of the chip list becomes 1:00.
    EXPECT_EQ(r[2], QStringLiteral("102|1(31);2(32);3(33);"));
    EXPECT_EQ(r[3], QStringLiteral("102|1:00;-----;3:00;"));
    // The extra punch gets a block of its own after the course. That makes 1 + 2 + 2 = 5 rows for
    // runner 21, the number in the leading row.
    EXPECT_EQ(r[4], QStringLiteral("102|%1*99;;;").arg(QChar(2)));
    EXPECT_EQ(r[5], QStringLiteral("102|") + QChar(2) + QStringLiteral("2:00;;;"));
    EXPECT_EQ(r[6], QStringLiteral("6|3"));
    EXPECT_TRUE(r[7].startsWith(QStringLiteral("101|Laeufer31"))) << r[7].toStdString();
    // Two empty rows of kind 3 close the list, after the four rows of runner 31.
    EXPECT_EQ(r[10], QStringLiteral("3|"));
    EXPECT_EQ(r[11], QStringLiteral("3|"));
    EXPECT_FALSE(r.last().contains(QStringLiteral("#####")));

    // A team on a reserve place brings the warning, listed or not.
    addRow(QStringLiteral("Teiln"), {{"IdNr", 90}, {"StartNr", 900}, {"KatNr", ReserveKatNr}, {"ClubNr", 0}}, true);
    grid.Rows.Clear();
    auto c2 = checks();
    c2.Run(BatchFehlstempel, {11});
    r = rows();
    // Runner 11 is clean and not listed, so the warning is already the third row.
    ASSERT_EQ(r.size(), 3);
    EXPECT_TRUE(r[2].startsWith(QStringLiteral("2|##### Es sind noch Reserveplaetze"))) << r[2].toStdString();
}

// Control 32 is to count as punched for cards that lack it. Runner 21 becomes OK by it; runner 31
// lacks it too, but keeps status and card because the status was set by hand.
TEST_F(BatchChecksTest, CountingAControlChangesMispunchedCardsButLeavesAHandSetDisqualification)
{
    ASSERT_EQ(status(2, 1), 3);
    ASSERT_EQ(status(3, 1), 4);
    auto c = checks();
    c.AskInsertCode = [] { return 32; };
    const TBatchOutcome out = c.Run(BatchPostenWerten);
    EXPECT_EQ(out.Changed, 1);
    EXPECT_EQ(out.LeftAlone, 1);
    EXPECT_EQ(status(2, 1), 0);
    EXPECT_EQ(status(3, 1), 4); // "Disqu" stays
    EXPECT_EQ(card(21, QStringLiteral("SICnt")).toInt(), 2); // stored a second time
    // The punches were 31, 99, 33. The 32 goes in directly before 33, the next control of the
    // course, and not before the foreign 99, which gives 31, 99, 32, 33.
    EXPECT_EQ(card(21, QStringLiteral("SIP3")).toInt(), 32);
    EXPECT_EQ(card(21, QStringLiteral("SIP4")).toInt(), 33);
    EXPECT_EQ(card(21, QStringLiteral("SIZeit3")).toInt(), 36000100);
    EXPECT_EQ(card(31, QStringLiteral("SICnt")).toInt(), 1); // untouched
    EXPECT_EQ(card(31, QStringLiteral("SIP2")).toInt(), 33);
    const QStringList r = rows();
    ASSERT_EQ(r.size(), 6) << r.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r[0].startsWith(QStringLiteral("101|Laeufer21"))) << r[0].toStdString();
    // First the changed runners and their number, then the number of those left alone, followed by
    // their rows, so that the user can look at them by hand.
    EXPECT_EQ(r[2], QStringLiteral("2|+++ Anzahl Chips: 1"));
    EXPECT_EQ(r[4], QStringLiteral("2|+++ Von Hand gesetzter Status nicht geaendert: 1"));
    EXPECT_TRUE(r[5].startsWith(QStringLiteral("101|Laeufer31"))) << r[5].toStdString();

    // Run again: the control is matched now, nothing changes.
    grid.Rows.Clear();
    auto c2 = checks();
    c2.AskInsertCode = [] { return 32; };
    // The card of runner 21 now holds a 32, so it is not stored a third time. A repeated run must
    // not insert the control twice.
    EXPECT_EQ(c2.Run(BatchPostenWerten).Changed, 0);
    EXPECT_EQ(card(21, QStringLiteral("SICnt")).toInt(), 2);
}

// The control asked for is the last of the course, so no later one is there to insert it before,
// and 41, 42 becomes 41, 42, 43.
TEST_F(BatchChecksTest, CountingAControlInsertsBeforeTheNextCoursePositionOrAtTheEnd)
{
    // Runner 42's punches 41, 42 lie before control 43: it goes at the end.
    read(siCard(402, {41, 42}));
    auto c = checks();
    c.AskInsertCode = [] { return 43; };
    EXPECT_EQ(c.Run(BatchPostenWerten).Changed, 1);
    EXPECT_EQ(card(42, QStringLiteral("SIP3")).toInt(), 43);
    EXPECT_EQ(status(4, 2), 0);
}

TEST_F(BatchChecksTest, CancellingTheQuestionsLeavesOneRowAndChangesNothing)
{
    auto c = checks();
    // -1 as the code means cancelled; the check punch question reports the same by returning
    // false.
    c.AskInsertCode = [] { return -1; };
    EXPECT_TRUE(c.Run(BatchPostenWerten).Cancelled);
    auto c5 = checks();
    c5.AskCheckstempel = [](WKZeit &, WKZeit &) { return false; };
    EXPECT_TRUE(c5.Run(BatchCheckStempel).Cancelled);
    // Both runs write into the same grid, so each has left exactly one row.
    EXPECT_EQ(rows(), QStringList({QStringLiteral("2|+++ Aktion abgebrochen"), QStringLiteral("2|+++ Aktion abgebrochen")}));
    EXPECT_EQ(status(2, 1), 3);
}

// The check moves a status only between OK and "Fehlst", to what the card says. Differing cards
// under another status are counted and listed, but not changed.
TEST_F(BatchChecksTest, CodeCheckCorrectsOkAndMispunchOnlyAndListsTheHandSetOnes)
{
    // Runner 11 wrongly "Fehlst", runner 21 wrongly "OK"; runner 31 "Disqu"
    // and runner 12 "Aufg" by hand.
    setStatus(1, 1, 3);
    setStatus(2, 1, 0);
    setStatus(1, 2, 2);
    auto c = checks();
    const TBatchOutcome out = c.Run(BatchCodeKontrolle);
    EXPECT_EQ(out.Changed, 2);
    // Runner 12 has a clean card under "Aufg" and runner 31 an incomplete one under "Disqu".
    // Neither status is what the card alone would give, so both are reported.
    EXPECT_EQ(out.LeftAlone, 2);
    EXPECT_EQ(status(1, 1), 0);
    EXPECT_EQ(status(2, 1), 3);
    EXPECT_EQ(status(3, 1), 4);
    EXPECT_EQ(status(1, 2), 2);
    const QStringList r = rows();
    ASSERT_EQ(r.size(), 8) << r.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r[0].startsWith(QStringLiteral("101|Laeufer11"))) << r[0].toStdString();
    EXPECT_TRUE(r[1].startsWith(QStringLiteral("101|Laeufer21"))) << r[1].toStdString();
    EXPECT_EQ(r[3], QStringLiteral("2|+++ Anzahl korrigierte Laeufer: 2"));
    EXPECT_EQ(r[5], QStringLiteral("2|+++ Von Hand gesetzter Status nicht geaendert: 2"));
    EXPECT_TRUE(r[6].startsWith(QStringLiteral("101|Laeufer12"))) << r[6].toStdString();
    EXPECT_TRUE(r[7].startsWith(QStringLiteral("101|Laeufer31"))) << r[7].toStdString();
    EXPECT_FALSE(grid.ColumnsEditable);

    // A spare control for 32 makes runner 31's card clean, still not changed.
    addRow(QStringLiteral("PosReserv"), {{"CodeNr", 32}, {"ReserveCodeNr", 99}});
    grid.Rows.Clear();
    auto c2 = checks();
    // Only runner 21 changes, from "Fehlst" back to OK, because the 99 on the card now counts for
    // 32.
    EXPECT_EQ(c2.Run(BatchCodeKontrolle).Changed, 1);
    EXPECT_EQ(status(2, 1), 0); // 31 99 33 passes with 99 for 32
}

// A runner is listed when the time from check punch to start lies outside the window; a difference
// equal to a bound still passes.
TEST_F(BatchChecksTest, CheckPunchWindowIncludesBothBounds)
{
    // Start of leg 1: 10:00 after zero (StartZ1). Window 0:30 .. 5:00 before.
    struct Case
    {
        WKZeit check; // after zero
        bool listed;
    };
    // Times are in tenths of a second, so 10 is one second. With the start at 10:00, a check at
    // 5:00 is 5:00 before it and passes, 4:59 is 5:01 before and is listed. 9:30 gives 0:30 and
    // passes, 9:31 gives 0:29 and is listed. 11:00 lies after the start and is listed.
    const Case cases[] = {{5 * Minute, false},       {5 * Minute - 10, true},  {9 * Minute + 300, false},
                          {9 * Minute + 310, true}, {11 * Minute, true}};
    for (const Case &k : cases) {
        setCheck(11, ZeroTime + k.check);
        grid.Rows.Clear();
        auto c = checks();
        c.AskCheckstempel = [](WKZeit &minimum, WKZeit &maximum) {
            minimum = 300;
            maximum = 3000;
            return true;
        };
        c.Run(BatchCheckStempel);
        const QStringList r = rows();
        bool listed = false;
        // The whole report is searched, since other runners may be listed as well: runner 21's
        // check at 4:00 is 6:00 before the start.
        for (const QString &row : r)
            listed = listed || row.startsWith(QStringLiteral("101|Laeufer11"));
        EXPECT_EQ(listed, k.listed) << k.check << "\n" << r.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(r[0], QStringLiteral("2|Minimale Differenz: 0:30")) << r.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(r[1], QStringLiteral("2|Maximale Differenz: 5:00"));
    }
}

// The progress function is asked with the number done, beginning at 0. It agrees for 0 and 1 and
// refuses at 2, which makes three calls and ends the run.
TEST_F(BatchChecksTest, AProgressThatCancelsStopsTheWalk)
{
    auto c = checks();
    c.AskCheckstempel = [](WKZeit &minimum, WKZeit &maximum) {
        minimum = 0;
        maximum = 0;
        return true;
    };
    int calls = 0;
    c.Progress = [&](int done, int) {
        ++calls;
        return done < 2;
    };
    EXPECT_TRUE(c.Run(BatchCheckStempel).Cancelled);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(rows().last(), QStringLiteral("2|+++ Aktion abgebrochen"));
}

// The button is pressed from inside the progress call, as a user would do during the run, and the
// same call must already report it.
TEST_F(BatchChecksTest, TheProgressBoxsButtonCancelsTheRun)
{
    TBatchProgressBox box(nullptr, QStringLiteral("Pruefstempel ueberpruefen"));
    auto c = checks();
    c.AskCheckstempel = [](WKZeit &minimum, WKZeit &maximum) {
        minimum = 0;
        maximum = 0;
        return true;
    };
    int steps = 0;
    c.Progress = [&](int done, int total) {
        ++steps;
        if (done == 1) {
            QPushButton *cancel = box.Dialog().findChild<QPushButton *>();
            EXPECT_NE(cancel, nullptr);
            // EXPECT_NE does not end the function, so the pointer is tested again before the
            // click.
            if (cancel)
                QTest::mouseClick(cancel, Qt::LeftButton);
        }
        // Step is asked after the click and returns false for done == 1, so the run ends after the
        // calls for 0 and 1, two steps in all.
        return box.Step(done, total);
    };
    const TBatchOutcome out = c.Run(BatchCheckStempel);
    EXPECT_TRUE(out.Cancelled);
    EXPECT_TRUE(box.Cancelled());
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(rows().last(), QStringLiteral("2|+++ Aktion abgebrochen"));
}

} // namespace
} // namespace rdesk::test
