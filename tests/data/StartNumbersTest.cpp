// Start numbers stay unique when several desks enter teams at once: the
// number is claimed inside the post's write transaction, and the database's
// unique index refuses a duplicate that gets past it.

#include "WKDatenFixture.h"

#include "data/PmDBComp.h"
#include "data/StartNumbers.h"
#include "platform/db/DbError.h"
#include "support/PeerWaits.h"
#include "support/QtTestHelpers.h"

#include <QProcess>

using namespace rdesk;
using test::WKDatenFixture;

namespace {

class StartNumbers : public WKDatenFixture
{
protected:
    StartNumbers()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
    }
    std::shared_ptr<db::Database> database() { return db::Database::open(eventFolder(1)); }
    void team(int id, const QVariant &startNr, const QVariant &clubNr)
    {
        addRow(eventFolder(1), QStringLiteral("Teiln"), {{"IdNr", id}, {"StartNr", startNr}, {"ClubNr", clubNr}, {"KatNr", 1}});
    }
    int teams() { return database()->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln")).toInt(); }
};

} // namespace

// Opening the event puts the unique index in place; it refuses a second
// team of a club with a number above 0 and lets vacant places (club 0) and
// unnumbered teams (0, negative, none) share their numbers.
TEST_F(StartNumbers, TheDatabaseRefusesADuplicateButNotVacantOrUnnumberedTeams)
{
    EXPECT_TRUE(HasUniqueStartNumbers(*database()));
    team(1, 101, 1);
    struct Case
    {
        const char *what;
        QVariant startNr, clubNr;
        bool refused;
    };
    const Case cases[] = {
        {"same number, other club", 101, 2, true},
        {"same number, same club", 101, 1, true},
        {"same number, vacant place", 101, 0, false},
        {"second vacant place", 101, 0, false},
        {"other number", 102, 2, false},
        {"number 0", 0, 1, false},
        {"number 0 again", 0, 2, false},
        {"negative number", -1, 1, false},
        {"no number", QVariant(), 1, false},
    };
    int id = 10;
    for (const Case &c : cases) {
        const int before = teams();
        try {
            team(++id, c.startNr, c.clubNr);
            EXPECT_FALSE(c.refused) << c.what;
        } catch (const db::EDBEngineError &e) {
            EXPECT_TRUE(c.refused) << c.what << ": " << e.what();
            EXPECT_EQ(e.ErrorCode(), db::ErrKeyViolation) << c.what;
            EXPECT_EQ(DbErrorMessage(e.ErrorCode(), e.Detail()), QStringLiteral("Startnummer schon vorhanden")) << c.what;
        }
        EXPECT_EQ(teams(), before + (c.refused ? 0 : 1)) << c.what;
    }
    // a vacant place that becomes a club's team takes its number along
    db::Table t;
    t.SetDatabaseName(eventFolder(1));
    t.SetTableName(QStringLiteral("Teiln"));
    t.Open();
    ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), 13));
    t.Edit();
    t.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(3);
    EXPECT_THROW(t.Post(), db::EDBEngineError);
    t.Cancel();
}

// An event whose teams already share numbers (made before the index) still
// opens, without the index; once the numbers are unique again the next
// opening puts it in place. A restructure of the team table keeps it too.
TEST_F(StartNumbers, AnEventWithSharedNumbersOpensAndGetsTheIndexOnceTheyAreUnique)
{
    database()->run(QStringLiteral("DROP INDEX %1").arg(db::quoteIdent(StartNrUniqueIndex)));
    team(1, 101, 1);
    team(2, 101, 2);
    EXPECT_EQ(CountDuplicateStartNumbers(*database()), 1);
    ASSERT_EQ(open(1), 0);
    EXPECT_FALSE(HasUniqueStartNumbers(*database()));
    EXPECT_EQ(teams(), 2);

    database()->run(QStringLiteral("UPDATE Teiln SET StartNr = 102 WHERE IdNr = 2"));
    ASSERT_EQ(open(1), 0);
    EXPECT_TRUE(HasUniqueStartNumbers(*database()));

    // a team table made anew (here with an older structure) loses the index;
    // the next opening puts it back
    makeOlder(eventFolder(1), QStringLiteral("Teiln"), {QStringLiteral("Text3")});
    EXPECT_FALSE(HasUniqueStartNumbers(*database()));
    ASSERT_EQ(open(1), 0);
    EXPECT_TRUE(HasUniqueStartNumbers(*database()));
}

// The claim inside the post's transaction: a proposed number another desk
// took meanwhile moves on to the next free one; a typed number that is taken
// is refused; a team keeps its own number when it is edited; vacant places
// and unnumbered teams are left alone.
TEST_F(StartNumbers, TheClaimMovesAProposedNumberAndRefusesATypedOne)
{
    team(1, 101, 1);
    team(2, 105, 1);
    team(3, 0, 1);
    db::Table t;
    t.SetDatabaseName(eventFolder(1));
    t.SetTableName(QStringLiteral("Teiln"));
    t.Open();
    struct Case
    {
        const char *what;
        int editId;  // 0: a new team
        int number, clubNr, proposed;
        int result;
    };
    const Case cases[] = {
        {"free number", 0, 102, 1, 102, 102},
        {"proposed, taken meanwhile", 0, 101, 1, 101, 106},
        {"typed, taken", 0, 101, 1, 103, -1},
        {"vacant place on a taken number", 0, 101, 0, -1, 101},
        {"unnumbered", 0, 0, 1, -1, 0},
        {"negative number (the default)", 0, -1, 1, -1, 0},
        {"edit keeps its own number", 1, 101, 1, -1, 101},
        {"edit to a taken number", 1, 105, 2, -1, -1},
    };
    for (const Case &c : cases) {
        if (c.editId > 0) {
            ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), c.editId));
            t.Edit();
        } else {
            t.Append();
            t.FieldByName(QStringLiteral("IdNr")).SetAsInteger(99);
        }
        t.FieldByName(QStringLiteral("StartNr")).SetAsInteger(c.number);
        t.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(c.clubNr);
        db::Transaction tx(*t.GetDatabase());
        EXPECT_EQ(ClaimStartNr(t, c.proposed), c.result) << c.what;
        if (c.result > 0) {
            EXPECT_EQ(t.FieldByName(QStringLiteral("StartNr")).AsInteger(), c.result) << c.what;
        }
        t.Cancel();
    }
}

// Two desks (two processes) enter 300 teams each at the same time, as the
// team window does: every team is stored, and no two share a number.
TEST_F(StartNumbers, TwoDesksEnteringTeamsAtOnceGiveNoDuplicateStartNumbers)
{
    constexpr int perDesk = 300;
    QProcess desks[2];
    for (int i = 0; i < 2; ++i) {
        desks[i].start(QStringLiteral(RDESK_EVENT_PEER),
                       {QStringLiteral("teams"), folder.path(), QStringLiteral("1"), QString::number(perDesk),
                        QString::number(1 + i * 100000)});
        ASSERT_TRUE(desks[i].waitForStarted(test::kPeerHangMs));
    }
    for (QProcess &desk : desks)
        desk.write("go\n");
    for (QProcess &desk : desks) {
        ASSERT_TRUE(test::WaitForPeerEnd(desk)) << desk.readAllStandardError().toStdString();
        EXPECT_EQ(desk.exitCode(), 0) << desk.readAllStandardError().toStdString();
        EXPECT_EQ(desk.readAllStandardOutput().trimmed(), "0"); // failed posts
    }
    EXPECT_EQ(teams(), 2 * perDesk);
    EXPECT_EQ(database()->scalar(QStringLiteral("SELECT COUNT(DISTINCT StartNr) FROM Teiln")).toInt(), 2 * perDesk);
    EXPECT_EQ(CountDuplicateStartNumbers(*database()), 0);
}
