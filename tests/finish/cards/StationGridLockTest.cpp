// "SI-Stationen auswerten" while another desk holds the event's write lock:
// a station read-out stored then fails with its message; the punch grid
// paints without reading (no error leaves the paint), keeps the rows it
// showed, says why in the status line, and shows the other desk's punch once
// the lock is gone.

#include "finish/cards/RlyZielSIPostenAuswerten.h"

#include "../readout/ArrivalFixture.h"
#include "../../data/HeldWriteLock.h"

#include "devices/stations/NavZielSIStationenAuslesen.h"
#include "frame/GridReads.h"
#include "frame/PmDBGrid.h"
#include "support/QtTestHelpers.h"

#include <QApplication>
#include <QPointer>
#include <QStatusBar>

namespace rdesk::test {
namespace {

class StationGridLockTest : public ArrivalFixture
{
protected:
    ~StationGridLockTest() override
    {
        delete readOut.data();
        delete window.data();
    }
    void punch(int id, int chip)
    {
        addRow(QStringLiteral("SIPunch"), {{"IdNr", id}, {"BoardNumber", 4711}, {"SIP", 100},
                                           {"WKZeit", 20 * Minute + id}, {"ModeId", 2}, {"SIKartenNr", chip}});
    }
    // Every cell as the grid shows it, row by row.
    QStringList cells() const { return ShownRows(*grid->model()); }
    QString statusLine() const { return window->statusBar()->currentMessage(); }

    QPointer<TRlyZielSIPostenAuswertenForm> window;
    QPointer<TNavZielSIStationenAuslesenForm> readOut;
    TPmDBGrid *grid = nullptr;
};

TEST_F(StationGridLockTest, TheGridKeepsItsRowsWhileAnotherDeskWritesAndShowsTheirsAfterwards)
{
    ShortBusyWait shortWait(200);
    addTeam(1, {1001, 1002, 1003});
    punch(1, 1001);
    punch(2, 1002);
    window = new TRlyZielSIPostenAuswertenForm(nullptr, nullptr);
    ASSERT_TRUE(window->EnsureCreated());
    window->resize(1000, 420);
    window->show();
    QApplication::processEvents();
    grid = window->Grid;
    ASSERT_NE(grid, nullptr);
    const QStringList before = cells();
    ASSERT_EQ(before.size(), 2);
    EXPECT_TRUE(before.first().contains(QStringLiteral("Laeufer11"))) << before.first().toStdString();

    // Another desk writes a punch of its own and holds the lock.
    HeldWriteLock desk(eventFolder(1) + QStringLiteral("/rdesk.db"));
    ASSERT_TRUE(desk.held());
    ASSERT_TRUE(desk.exec("INSERT INTO SIPunch (IdNr, BoardNumber, SIP, SITag, SIZeit, WKZeit, ModeId, SIKartenNr) "
                          "VALUES (3, 4712, 101, 0, 0, 12300, 2, 1003)"));

    // A station read now cannot be stored: said so, nothing stored.
    readOut = window->CreateReadOutWindow();
    ASSERT_TRUE(readOut->EnsureCreated());
    readOut->StationData.BoardNumber = 4713;
    readOut->StationData.Modes[1].CodeNr = 45;
    readOut->StationData.Modes[1].ModeId = 2;
    readOut->AllPunches.AddStempel(false, 0, 1002, 0, 10 * Hour);
    messages.answer(mrOk);
    readOut->btn_SaveToDBClick();
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.last().text, TLockWatch::TryAgainText());
    EXPECT_EQ(readOut->StatusPanel(1), QStringLiteral("Fehler"));

    // The grid paints without reading: the rows as they were, the reason in
    // the status line.
    EXPECT_NO_THROW(window->grab());
    EXPECT_TRUE(eventually([&] { return statusLine() == TLockWatch::WaitingText(); }));
    EXPECT_EQ(cells(), before);

    // The other desk is done: the grid reads again and shows its punch (and
    // nothing of the store that failed).
    desk.commit();
    EXPECT_TRUE(eventually([&] { return cells().size() == 3; })) << cells().join(u'/').toStdString();
    EXPECT_TRUE(statusLine().isEmpty()) << statusLine().toStdString();
    EXPECT_EQ(cells().mid(0, 2), before);
    EXPECT_TRUE(cells().last().contains(QStringLiteral("Laeufer13"))) << cells().last().toStdString();
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

} // namespace
} // namespace rdesk::test
