// Two desks on one event folder at the same moment: one reads the cards of
// leg 1 of every team, the other types leg 1's finish time of the same
// teams, each a process of its own. Both start together and work towards
// each other, the card desk from the first team up, the typing desk from the
// last team down, writing the same teams at once. They meet at one
// team, which the typing desk has checked when the card desk stores its card:
// the typing desk finds the team changed, reads it again and writes onto
// what the card desk wrote. Every team ends in one consistent state: the
// finish of the desk that wrote last, the next runner's start equal to it,
// the card stored; and the typing desk's protocol shows the card's time as
// the old finish exactly when its own time won.

#include "ManualFixture.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <functional>
#include <map>
#include <set>

namespace rdesk::test {
namespace {

class DeskRaceTest : public ManualFixture
{
};

// Calls `line` for every line a desk prints, as it comes.
void onLines(QProcess &desk, const std::function<void(const QString &)> &line)
{
    QObject::connect(&desk, &QProcess::readyReadStandardOutput, &desk, [&desk, line] {
        while (desk.canReadLine())
            line(QString::fromLocal8Bit(desk.readLine()).trimmed());
    });
}

// Lets a desk waiting for a line go on.
void release(QProcess &desk)
{
    desk.write("go\n");
}

TEST_F(DeskRaceTest, TypedFinishAndCardOfOneLegEndConsistent)
{
    constexpr int Teams = 30;
    constexpr int Meet = 12;   // the team both desks write at the same moment
    for (int t = 1; t <= Teams; ++t)
        addTeam(t, {t * 100 + 1, t * 100 + 2, t * 100 + 3});
    // Both desks wait for the start; the card desk waits again before the
    // card of the meeting team until the typing desk has checked that team,
    // and the typing desk writes it once the card is stored.
    QStringList cards{folder.path(), QStringLiteral("60"), QStringLiteral("wait")};
    QStringList typed{folder.path(), QStringLiteral("1"), QStringLiteral("200"), QStringLiteral("wait")};
    for (int t = 1; t <= Teams; ++t) {
        if (t == Meet)
            cards << QStringLiteral("wait");
        cards << QString::number(t * 100 + 1);
    }
    for (int t = Teams; t >= 1; --t) {
        if (t == Meet)
            typed << QStringLiteral("hold");
        typed << QString::number(t);
    }

    QProcess reader, typist;
    QEventLoop loop;
    int waiting = 0, finished = 0;
    bool readerWaits = false, typistWaits = false;
    // The typing desk's protocol: start number -> old finish it replaced.
    std::map<int, int> oldFinish;
    std::set<int> reread;
    QStringList unknown;
    const auto ready = [&](bool &desk) {
        if (desk)
            return;
        desk = true;
        if (++waiting == 2) {
            release(reader);
            release(typist);
        }
    };
    onLines(reader, [&](const QString &line) {
        if (line == QLatin1String("wait"))
            ready(readerWaits);
        else if (line == QStringLiteral("stored %1").arg(Meet * 100 + 1))
            release(typist);
    });
    onLines(typist, [&](const QString &line) {
        const QStringList f = line.split(u' ');
        if (line == QLatin1String("wait"))
            ready(typistWaits);
        else if (line == QStringLiteral("held %1").arg(Meet))
            release(reader);
        else if (f.size() == 3 || (f.size() == 4 && f[3] == QLatin1String("reread"))) {
            oldFinish[f[0].toInt()] = f[1].toInt();
            if (f.size() == 4)
                reread.insert(f[0].toInt());
        } else
            unknown << line;
    });
    for (QProcess *desk : {&reader, &typist})
        QObject::connect(desk, &QProcess::finished, &loop, [&] {
            if (++finished == 2)
                loop.quit();
        });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    reader.start(QStringLiteral(RDESK_DESK_PEER), cards);
    typist.start(QStringLiteral(RDESK_MANUAL_PEER), typed);
    loop.exec();
    if (finished < 2) {
        reader.kill();
        typist.kill();
        reader.waitForFinished();
        typist.waitForFinished();
        FAIL() << "the desks did not finish: " << reader.readAllStandardError().toStdString()
               << typist.readAllStandardError().toStdString();
    }
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    EXPECT_EQ(typist.exitCode(), 0) << typist.readAllStandardError().toStdString();
    EXPECT_TRUE(unknown.isEmpty()) << unknown.join(u'\n').toStdString();
    ASSERT_EQ(int(oldFinish.size()), Teams);
    // Only the meeting team was changed under the typing desk.
    EXPECT_EQ(reread, std::set<int>{Meet});

    int typedWon = 0;
    for (int t = 1; t <= Teams; ++t) {
        SCOPED_TRACE(t);
        const WKZeit cardFinish = (60 + t + 2) * Minute;     // the reader's t-th card
        const WKZeit typedFinish = 200 * Minute + Teams + 1 - t; // the typist's entry of team t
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
        // The card desk stored the teams below the meeting team before the
        // typing desk came to them, the typing desk typed those above before
        // the card desk came to them.
        EXPECT_EQ(ziel, t <= Meet ? typedFinish : cardFinish);
    }
    EXPECT_EQ(typedWon, Meet);
}

} // namespace
} // namespace rdesk::test
