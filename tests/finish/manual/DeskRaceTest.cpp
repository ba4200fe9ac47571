// Two desks on one event folder at the same moment: one reads the cards of
// leg 1 of every team, the other types leg 1's finish time of the same
// teams, each a process of its own. Every team ends in one consistent state:
// the finish of the desk that wrote last, the next runner's start equal to
// it, the card stored; and the typing desk's protocol shows the card's time
// as the old finish exactly when its own time won.

#include "ManualFixture.h"

#include <QProcess>

#include <map>

namespace rdesk::test {
namespace {

class DeskRaceTest : public ManualFixture
{
};

TEST_F(DeskRaceTest, TypedFinishAndCardOfOneLegEndConsistent)
{
    constexpr int Teams = 30;
    for (int t = 1; t <= Teams; ++t)
        addTeam(t, {t * 100 + 1, t * 100 + 2, t * 100 + 3});
    QStringList cards{folder.path(), QStringLiteral("60")}, typed{folder.path(), QStringLiteral("1"), QStringLiteral("200")};
    for (int t = 1; t <= Teams; ++t) {
        cards << QString::number(t * 100 + 1);
        typed << QString::number(t);
    }
    QProcess reader, typist;
    reader.start(QStringLiteral(RDESK_DESK_PEER), cards);
    typist.start(QStringLiteral(RDESK_MANUAL_PEER), typed);
    ASSERT_TRUE(reader.waitForFinished(120000));
    ASSERT_TRUE(typist.waitForFinished(120000));
    const QString typistOut = QString::fromLocal8Bit(typist.readAllStandardOutput());
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    EXPECT_EQ(typist.exitCode(), 0) << typist.readAllStandardError().toStdString();

    // The typing desk's protocol: start number -> old finish it replaced.
    std::map<int, int> oldFinish;
    for (const QString &line : typistOut.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u' ');
        ASSERT_EQ(f.size(), 3) << line.toStdString();
        oldFinish[f[0].toInt()] = f[1].toInt();
    }
    ASSERT_EQ(int(oldFinish.size()), Teams);
    int typedWon = 0;
    for (int t = 1; t <= Teams; ++t) {
        SCOPED_TRACE(t);
        const WKZeit cardFinish = (60 + t + 2) * Minute;   // the reader's t-th card
        const WKZeit typedFinish = 200 * Minute + t + 3;  // the typist's t-th entry
        const int ziel = team(t, QStringLiteral("Ziel1")).toInt();
        EXPECT_EQ(card(t * 10 + 1, QStringLiteral("SICnt")).toInt(), 1);
        EXPECT_EQ(team(t, QStringLiteral("Start2")).toInt(), ziel);
        if (ziel == typedFinish) {
            // Typed last: its protocol names the card's time as the old one.
            EXPECT_EQ(oldFinish[t], cardFinish);
            ++typedWon;
        } else {
            // Read last: the card's time stands, the typist had seen none.
            EXPECT_EQ(ziel, cardFinish);
            EXPECT_EQ(oldFinish[t], NoTime);
        }
    }
    std::printf("typed finish won for %d of %d teams\n", typedWon, Teams);
}

} // namespace
} // namespace rdesk::test
