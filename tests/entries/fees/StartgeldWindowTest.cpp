// The entry fee window: clubs above 0 with their special fee counts, what
// they paid as a whole and what their teams paid one by one.

#include "../EntriesFixture.h"

#include "data/WKCfg.h"
#include "entries/fees/RlyMldStartgeld.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "support/ScriptedMessageService.h"

#include "ui_RlyMldStartgeld.h"

#include <QDir>
#include <QPointer>
#include <QTest>

using namespace rdesk;

namespace {

// Starts from an event without clubs, so each test adds just what it needs. Message boxes are
// answered from a script instead of waiting for a user.
class StartgeldWindow : public test::EntriesFixture
{
protected:
    // The names are saved before any window is created, as the window takes its column titles from
    // the configuration.
    StartgeldWindow()
    {
        for (int i = 1; i <= 5; ++i)
            cfg->EFName[i] = QStringLiteral("Extra ") + QString::number(i);
        cfg->Save();
    }
    // Deletes the window in the destructor body, before the members are destroyed, so the scripted
    // message service still exists while the form closes.
    ~StartgeldWindow() override
    {
        if (window)
            delete window.data();
    }
    // Does not check whether the window could be created; the test for a refused opening calls
    // EnsureCreated itself.
    TRlyMldStartgeldForm &openWindow()
    {
        window = new TRlyMldStartgeldForm(nullptr, nullptr);
        window->EnsureCreated();
        return *window;
    }
    // Writes straight to the team table, past the window, the way a change made elsewhere would
    // arrive.
    void setTeam(int id, double fee, bool paid)
    {
        db::Table &teiln = table(QStringLiteral("Teiln"));
        ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), id));
        teiln.Edit();
        teiln.FieldByName(QStringLiteral("IstStartgeld")).SetAsCurrency(fee);
        teiln.FieldByName(QStringLiteral("Bezahlt")).SetAsBoolean(paid);
        teiln.Post();
    }
    // Needs an open window and moves its current record to the club. Null comes back as -1, so an
    // expected 0 proves that a real zero is stored.
    double paidTeams(int clubNr)
    {
        EXPECT_TRUE(window->ChildDB.Locate(QStringLiteral("ClubNr"), clubNr));
        const db::Field &f = window->ChildDB.FieldByName(QStringLiteral("Bezahlt"));
        return f.IsNull() ? -1 : f.AsCurrency();
    }
    test::ScriptedMessageService messages;
    QPointer<TRlyMldStartgeldForm> window;
};

TEST_F(StartgeldWindow, DoesNotOpenWithoutAClubAboveZero)
{
    addClub(0, QStringLiteral("Vakant"), QString());
    // The window's own box is the only one.
    messages.answer(mrOk, QStringLiteral("Kein Verein eingegeben"));
    // Created directly because the result of EnsureCreated is what is tested. The vacant club 0
    // alone does not count as a club.
    window = new TRlyMldStartgeldForm(nullptr, nullptr);
    EXPECT_FALSE(window->EnsureCreated());
    // No answer left means the expected box did appear; the next check makes sure that no second
    // one followed.
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown().first().caption, QStringLiteral("Fehler"));
}

// "Bez.-Einzeln" sums the fees of the teams that paid themselves; it follows
// a change in the team table after "Aktualisieren" only.
TEST_F(StartgeldWindow, ListsClubsAboveZeroWithTheFeesTheirTeamsPaid)
{
    addKat(1, QStringLiteral("H21"), 3);
    addClub(0, QStringLiteral("Vakant"), QString());
    addClub(7, QStringLiteral("Zürich"), QStringLiteral("OLZ"));
    addClub(8, QStringLiteral("Bern"), QStringLiteral("OLB"));
    addClub(9, QStringLiteral("Thun"), QStringLiteral("OLV"));
    addTeam(1, 101, 1, 7);
    addTeam(2, 102, 1, 7);
    addTeam(3, 103, 1, 8);
    addTeam(4, 104, 1, 0);
    setTeam(1, 90, true);
    setTeam(2, 80, true);
    setTeam(3, 70, false);
    setTeam(4, 60, true);

    TRlyMldStartgeldForm &w = openWindow();
    EXPECT_EQ(w.ChildDB.RecordCount(), 3); // not the vacant club
    EXPECT_DOUBLE_EQ(paidTeams(7), 170);
    EXPECT_DOUBLE_EQ(paidTeams(8), 0);
    EXPECT_DOUBLE_EQ(paidTeams(9), 0); // no team at all
    EXPECT_TRUE(w.ChildDB.Locate(QStringLiteral("ClubNr"), 7));
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("Club")).AsString(), QStringLiteral("OLZ Zürich"));
    TPmDBGrid &grid = *w.ui->ChildDBGrid;
    EXPECT_EQ(grid.Column(grid.ColumnOfField(QStringLiteral("SGAnz3"))).Title, QStringLiteral("Extra 3"));
    EXPECT_FALSE(w.miInsert->isVisible());
    EXPECT_FALSE(w.miDelete->isVisible());

    // The table changes at once, but the window keeps its sum of 0 until RefreshData computes it
    // again as 70.
    setTeam(3, 70, true);
    EXPECT_DOUBLE_EQ(paidTeams(8), 0);
    w.RefreshData();
    EXPECT_DOUBLE_EQ(paidTeams(8), 70);

    w.resize(860, 300);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/fee_window.png")));
}

TEST_F(StartgeldWindow, AnEmptyOrNegativeCountIsRefused)
{
    addClub(7, QStringLiteral("Zürich"), QStringLiteral("OLZ"));
    TRlyMldStartgeldForm &w = openWindow();
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("ClubNr"), 7));
    w.ChildDB.Edit();
    // Gives every count a valid value first, so that SGAnz2 is the only possible reason for a
    // refusal below.
    for (int i = 1; i <= 5; ++i)
        w.ChildDB.FieldByName(QStringLiteral("SGAnz") + QString::number(i)).SetAsInteger(0);
    w.ChildDB.Post();
    // An invalid QVariant stands for an emptied cell and becomes null in the field.
    for (const QVariant &bad : {QVariant(), QVariant(-2)}) {
        ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("ClubNr"), 7));
        w.ChildDB.Edit();
        w.ChildDB.FieldByName(QStringLiteral("SGAnz2")).SetValue(bad);
        // The answer has to be queued before the check runs, because the box appears during it.
        messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
        EXPECT_FALSE(runGuarded([&] { w.BeforePostCheck(); }));
        EXPECT_EQ(messages.pendingAnswers(), 0);
        // Drops the bad value, so the next pass starts again from the posted zeros.
        w.ChildDB.Cancel();
    }
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("ClubNr"), 7));
    w.ChildDB.Edit();
    w.ChildDB.FieldByName(QStringLiteral("SGAnz2")).SetAsInteger(3);
    // The same steps with a valid count pass, which shows that the refusals came from the value
    // and not from the way the check is called.
    EXPECT_TRUE(runGuarded([&] { w.BeforePostCheck(); }));
    w.ChildDB.Post();
}

} // namespace
