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
protected:
    // A desk as a process of its own with the arguments given (DeskPeer.cpp);
    // true when it said `line` first.
    bool startDesk(QProcess &desk, const QStringList &arguments, const QByteArray &line)
    {
        desk.start(QStringLiteral(RDESK_DESK_PEER), arguments);
        EXPECT_TRUE(desk.waitForStarted(kPeerHangMs));
        const bool said = WaitForPeerLine(desk) && desk.readLine().trimmed() == line;
        EXPECT_TRUE(said) << line.toStdString() << ": " << desk.readAllStandardError().toStdString();
        return said;
    }
};

// A desk (a process of its own) keeps a card while a third holds the
// event's write lock, and lives on. Another desk opening the log meanwhile
// takes none of its cards over, however often it looks; once the first desk
// is killed, the next look takes the card over and stores it once.
TEST_F(TwoDesksTest, ALivingDesksKeptCardsAreNeverTakenOver)
{
    addTeam(1, {1001, 1002, 1003});
    writeCfg(1, QStringLiteral("ZT"), QString::number(ZeroTime)); // the keeping desk counts from it
    objects.appCfg->SetWKI(1); // both desks log into event 1's chip log
    QProcess holder, keeper;
    ASSERT_TRUE(startDesk(holder, {QStringLiteral("--hold"), folder.path(), QStringLiteral("write")}, "held"));
    ASSERT_TRUE(startDesk(keeper, {folder.path(), QStringLiteral("77"), QStringLiteral("keep"), QStringLiteral("1003")},
                          "kept 1003"));
    holder.write("\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(WaitForPeerEnd(holder));
    ASSERT_EQ(logRecords(), 1);
    for (int look = 0; look < 3; ++look) {
        start();
        EXPECT_EQ(arrival->TakeOverKept(), 0);
        EXPECT_TRUE(arrival->RefusedKeptChips().isEmpty());
        arrival->Run();
        arrival.reset();
    }
    EXPECT_EQ(card(13, QStringLiteral("SICnt")).toInt(), 0);
    EXPECT_EQ(keeper.state(), QProcess::Running);

    keeper.kill();
    ASSERT_TRUE(WaitForPeerEnd(keeper));
    start();
    EXPECT_EQ(arrival->TakeOverKept(), 1);
    arrival->Run();
    EXPECT_EQ(card(13, QStringLiteral("SICnt")).toInt(), 1);
    EXPECT_EQ(team(1, QStringLiteral("Ziel3")).toInt(), 77 * Minute);
    EXPECT_EQ(logRecords(), 1);
    ASSERT_EQ(tookOver.size(), 1u);
    EXPECT_EQ(tookOver[0].size(), 1);
}

// Another desk writes in one transaction after the other without pause (a
// batch over a large event). A card read meanwhile waits for the lock and
// claims its turn: the other desk lets it pass at its next transaction, and
// the card is stored while that desk goes on writing.
TEST_F(TwoDesksTest, ACardGetsInBetweenTheTransactionsOfADeskWritingWithoutPause)
{
    addTeam(1, {101, 102, 103});
    start();
    QProcess busy;
    ASSERT_TRUE(startDesk(busy, {QStringLiteral("--busy"), folder.path(), QStringLiteral("50")}, "busy"));
    read(legCard(CardClock::Si5, 101, 1, 30 * Minute));
    EXPECT_TRUE(eventually(
        [&] {
            arrival->Run();
            return card(11, QStringLiteral("SICnt")).toInt() == 1;
        },
        10000));
    EXPECT_EQ(busy.state(), QProcess::Running);
    busy.write("\n");
    busy.closeWriteChannel();
    ASSERT_TRUE(WaitForPeerEnd(busy));
    EXPECT_TRUE(busy.readAllStandardOutput().contains("stopped "));
    EXPECT_EQ(team(1, QStringLiteral("Ziel1")).toInt(), 30 * Minute);
}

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

// Leg 2's SI-card 5 of a team is read a second time here; while the
// question whether to overwrite the first read is open, another finish desk
// reads leg 1's card of the team (its finish and leg 2's start 10:20). The
// card taken then is judged against the start the other desk wrote, read
// inside the card's transaction, not against the team as this desk read it
// before the question: its finish at 10:05 on the card's 12-hour clock lies
// in the first half day after that start, as a read places it; 10:05 never
// becomes leg 3's start.
TEST_F(TwoDesksTest, CardIsJudgedAgainstTheStartAnotherDeskWroteWhileAQuestionWasOpen)
{
    constexpr WKZeit LegOneFinish = 80 * Minute; // the other desk's card: 77 + 3 minutes
    constexpr WKZeit CardFinish = 65 * Minute;
    addTeam(1, {101, 102, 103});
    start();
    // The first read: the card before its finish punch.
    const TWaitingCard card2 = legCard(CardClock::Si5, 102, 2, CardFinish);
    auto unfinished = std::make_shared<TControlCard>(*card2.SI);
    unfinished->FinishRecord = {0, -1, NoTime};
    TWaitingCard first;
    first.SI = unfinished;
    read(first);
    ASSERT_EQ(card(12, QStringLiteral("SICnt")).toInt(), 1);
    ASSERT_EQ(team(1, QStringLiteral("Ziel2")).toInt(), NoTime);
    arrival->SetLastChip(-1);
    messages.showAsWindows(true);
    messages.whileShown([this](const ShownMessage &) {
        QProcess other;
        other.start(QStringLiteral(RDESK_DESK_PEER), {folder.path(), QStringLiteral("77"), QStringLiteral("101")});
        EXPECT_TRUE(WaitForPeerEnd(other));
        EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    });
    messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
    read(card2);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(card(12, QStringLiteral("SICnt")).toInt(), 2);
    EXPECT_EQ(team(1, QStringLiteral("NcKen2")).toInt(), 0);
    EXPECT_EQ(team(1, QStringLiteral("Ziel1")).toInt(), LegOneFinish);
    EXPECT_EQ(team(1, QStringLiteral("Start2")).toInt(), LegOneFinish);
    EXPECT_EQ(team(1, QStringLiteral("Ziel2")).toInt(), CardFinish + HalfDay);
    EXPECT_EQ(team(1, QStringLiteral("Start3")).toInt(), CardFinish + HalfDay);
}

} // namespace
} // namespace rdesk::test
