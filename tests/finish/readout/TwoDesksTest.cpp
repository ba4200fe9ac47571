// Two finish desks on one event folder: two processes read cards at the same
// time, each for another leg of the same teams; every card ends up stored
// once, with its team's times, and no card of either desk is lost.

#include "ArrivalFixture.h"
#include "support/PeerWaits.h"

#include <QProcess>

namespace rdesk::test {
namespace {

class TwoDesksTest : public ArrivalFixture
{
};

TEST_F(TwoDesksTest, CardsOfTwoDesksAreAllStoredWithTheirTeamTimes)
{
    constexpr int Teams = 40;
    addRow(QStringLiteral("Kat"), {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen"}, {"AnzL", 3},
                                   {"StartZ1", 10 * Minute}},
           true);
    for (int t = 1; t <= Teams; ++t)
        addTeam(t, {t * 100 + 1, t * 100 + 2, t * 100 + 3}, 2);
    QStringList legOne{folder.path(), QStringLiteral("60")}, legTwo{folder.path(), QStringLiteral("120")};
    for (int t = 1; t <= Teams; ++t) {
        legOne << QString::number(t * 100 + 1);
        legTwo << QString::number(t * 100 + 2);
    }
    QProcess a, b;
    a.start(QStringLiteral(RDESK_DESK_PEER), legOne);
    b.start(QStringLiteral(RDESK_DESK_PEER), legTwo);
    ASSERT_TRUE(WaitForPeerEnd(a));
    ASSERT_TRUE(WaitForPeerEnd(b));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardOutput().toStdString() << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardOutput().toStdString() << b.readAllStandardError().toStdString();
    for (int t = 1; t <= Teams; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(card(t * 10 + 1, QStringLiteral("SICnt")).toInt(), 1);
        EXPECT_EQ(card(t * 10 + 2, QStringLiteral("SICnt")).toInt(), 1);
        // Desk A's i-th card finished at 60 + i minutes after 9:00 (i from 3).
        EXPECT_EQ(team(t, QStringLiteral("Ziel1")).toInt(), (60 + t + 2) * Minute);
        EXPECT_EQ(team(t, QStringLiteral("Start2")).toInt(), (60 + t + 2) * Minute);
        EXPECT_EQ(team(t, QStringLiteral("Ziel2")).toInt(), (120 + t + 2) * Minute);
        EXPECT_EQ(team(t, QStringLiteral("Start3")).toInt(), (120 + t + 2) * Minute);
    }
    EXPECT_EQ(logRecords(), 2 * Teams);
}

} // namespace
} // namespace rdesk::test
