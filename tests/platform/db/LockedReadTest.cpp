// A cursor whose read meets another program's write lock beyond the busy
// wait (another desk in the middle of a long write):
// - a move that cannot read its record leaves the cursor on the record it
//   shows, position and values alike;
// - an order read again (filter, range, index, refresh) that cannot be read
//   leaves the filter, range and index as they were, with the rows of before;
// - a delete or post that went through but whose cursor cannot read the
//   record it comes to stands on that record unread: it shows no values of
//   another record, and an edit or delete reads it first.

#include "DbFixture.h"

#include "../../data/HeldWriteLock.h"

#include <functional>
#include <optional>

using namespace rdesk::db;
using rdesk::db::test::DbTest;
using rdesk::test::HeldWriteLock;
using rdesk::test::ShortBusyWait;

namespace {

constexpr int kWaitMs = 30;

// The error code `step` raised, 0 when it raised none.
int raisedCode(const std::function<void()> &step)
{
    try {
        step();
    } catch (const EDBEngineError &e) {
        return e.ErrorCode();
    }
    return 0;
}

// A cursor after whose writes another desk takes the file's write lock at
// once, before the cursor reads anything more.
class LockAfterWrite : public Table
{
public:
    std::function<void()> afterWrite;

protected:
    qint64 doUpdate(qint64 id, qint64 version, const QVector<QVariant> &values, const std::vector<bool> &changed) override
    {
        const qint64 v = Table::doUpdate(id, version, values, changed);
        if (afterWrite)
            afterWrite();
        return v;
    }
    void doDelete(qint64 id, qint64 version) override
    {
        Table::doDelete(id, version);
        if (afterWrite)
            afterWrite();
    }
};

class LockedReadTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        fillTeams(40);
    }
    void TearDown() override
    {
        ForgetLockedFiles();
        DbTest::TearDown();
    }

    // Puts `t` on team `team` with only that row read.
    static void standOn(Table &t, int team)
    {
        ASSERT_TRUE(t.Locate("IdNr", team));
        t.Refresh();
        ASSERT_EQ(t.FieldByName("IdNr").AsInteger(), team);
    }

    // The cursor stands on the record whose values it holds.
    static void expectConsistent(Table &t, int recNo, int team)
    {
        EXPECT_EQ(t.RecNo(), recNo);
        EXPECT_EQ(t.BookmarkAt(recNo - 1), t.GetBookmark());
        EXPECT_EQ(t.FieldByName("IdNr").AsInteger(), team);
    }

    QString stored(int team, const char *field)
    {
        return db->scalar(QStringLiteral("SELECT %1 FROM Teiln WHERE IdNr = ?").arg(QLatin1String(field)), {team})
            .toString();
    }
};

TEST_F(LockedReadTest, AMoveThatCannotReadItsRecordLeavesTheCursorOnTheRecordItShows)
{
    struct Move
    {
        const char *name;
        std::function<void(Table &)> run;
        int target; // the team the move goes to once the file is free
    };
    const Move moves[] = {
        {"First", [](Table &t) { t.First(); }, 1},
        {"Last", [](Table &t) { t.Last(); }, 40},
        {"Next", [](Table &t) { t.Next(); }, 6},
        {"Prior", [](Table &t) { t.Prior(); }, 4},
        {"MoveBy", [](Table &t) { t.MoveBy(7); }, 12},
        {"SetRecNo", [](Table &t) { t.SetRecNo(20); }, 20},
        {"GotoBookmark", [](Table &t) { t.GotoBookmark(t.BookmarkAt(19)); }, 20},
        {"FindKey", [](Table &t) { t.FindKey({20}); }, 20},
        {"FindNearest", [](Table &t) { t.FindNearest({20}); }, 20},
        {"Locate on the index", [](Table &t) { t.Locate("IdNr", 20); }, 20},
        {"Locate", [](Table &t) { t.Locate("StBez", QStringLiteral("Team 20")); }, 20},
    };
    for (const Move &m : moves) {
        SCOPED_TRACE(m.name);
        auto t = openTable("Teiln");
        standOn(*t, 5);
        {
            ShortBusyWait briefly(kWaitMs);
            HeldWriteLock desk(db->filePath());
            ASSERT_TRUE(desk.held());
            EXPECT_EQ(raisedCode([&] { m.run(*t); }), ErrLocked);
            expectConsistent(*t, 5, 5);
            EXPECT_FALSE(t->Eof() || t->Bof());
        }
        ForgetLockedFiles();
        // an edit changes the record shown
        t->Edit();
        t->FieldByName("StBez").SetAsString(QStringLiteral("Fuenf"));
        t->Post();
        EXPECT_EQ(stored(5, "StBez"), QStringLiteral("Fuenf"));
        EXPECT_EQ(stored(m.target, "StBez"), QStringLiteral("Team %1").arg(m.target));
        m.run(*t);
        expectConsistent(*t, m.target, m.target);
    }
}

TEST_F(LockedReadTest, AnOrderThatCannotBeReadKeepsTheFilterRangeAndIndexWithTheRowsOfBefore)
{
    struct Reload
    {
        const char *name;
        std::function<void(Table &)> before;
        std::function<void(Table &)> run;
        bool toFirst; // goes to the first row (BeforeScroll runs once the order is read)
    };
    const Reload reloads[] = {
        {"SetFilter",
         [](Table &t) {
             t.SetFilter(QStringLiteral("ClubNr=1"));
             t.SetFiltered(true);
         },
         [](Table &t) { t.SetFilter(QStringLiteral("KatNr=3")); }, true},
        {"SetFiltered", [](Table &t) { t.SetFilter(QStringLiteral("KatNr=3")); }, [](Table &t) { t.SetFiltered(true); },
         true},
        {"SetRange", [](Table &t) { t.SetIndexName("StartNr"); }, [](Table &t) { t.SetRange({110}, {130}); }, true},
        {"CancelRange",
         [](Table &t) {
             t.SetIndexName("StartNr");
             t.SetRange({103}, {130});
         },
         [](Table &t) { t.CancelRange(); }, false},
        {"SetIndexName", [](Table &) {}, [](Table &t) { t.SetIndexName("KatNr"); }, false},
        {"Refresh", [](Table &) {}, [](Table &t) { t.Refresh(); }, false},
    };
    auto other = openTable("Teiln");
    const auto check = [&](const Reload &r, bool lockOnScroll) {
        auto t = openTable("Teiln");
        r.before(*t);
        standOn(*t, 5);
        const QString filter = t->Filter(), index = t->IndexName();
        const bool filtered = t->Filtered(), range = t->HasRange();
        const int recNo = t->RecNo();
        std::vector<qint64> rows;
        for (int i = 0; i < t->RecordCount(); ++i)
            rows.push_back(t->BookmarkAt(i).id);
        // another window writes: the cursor is to read its order again
        ASSERT_TRUE(other->Locate("IdNr", 30));
        other->Edit();
        other->FieldByName("ClubNr").SetAsInteger(7);
        other->Post();
        ASSERT_TRUE(t->Stale());

        ShortBusyWait briefly(kWaitMs);
        std::optional<HeldWriteLock> desk;
        if (lockOnScroll)
            t->BeforeScroll.add([&](DataSet &) { desk.emplace(db->filePath()); });
        else
            desk.emplace(db->filePath());
        EXPECT_EQ(raisedCode([&] { r.run(*t); }), ErrLocked);
        ASSERT_TRUE(desk && desk->held());
        EXPECT_EQ(t->Filter(), filter);
        EXPECT_EQ(t->Filtered(), filtered);
        EXPECT_EQ(t->HasRange(), range);
        EXPECT_EQ(t->IndexName(), index);
        ASSERT_EQ(t->RecordCount(), int(rows.size()));
        for (int i = 0; i < t->RecordCount(); ++i)
            EXPECT_EQ(t->BookmarkAt(i).id, rows[std::size_t(i)]) << i;
        expectConsistent(*t, recNo, 5);
        EXPECT_TRUE(t->Stale()); // what the other window wrote is still to be read
        desk.reset();
        t->BeforeScroll.clear();
        ForgetLockedFiles();
        r.run(*t);
        EXPECT_FALSE(t->Stale());
    };
    for (const Reload &r : reloads) {
        for (const bool lockOnScroll : {false, true}) {
            if (lockOnScroll && !r.toFirst)
                continue;
            SCOPED_TRACE(std::string(r.name) + (lockOnScroll ? " (lock after the order)" : ""));
            check(r, lockOnScroll);
            other->Edit();
            other->FieldByName("ClubNr").SetAsInteger(0);
            other->Post();
        }
    }
}

// The cursor comes to the record after the one it deleted, or after the one
// that left its filter when posted, and another desk holds the file by then.
TEST_F(LockedReadTest, AWriteWhoseCursorCannotReadTheNextRecordStandsThereUnread)
{
    struct Write
    {
        const char *name;
        std::function<void(Table &)> before;
        std::function<void(Table &)> run;
        int next; // the team the cursor comes to
        int recNo;
        int teamsAfter;
    };
    const Write writes[] = {
        {"Delete", [](Table &) {}, [](Table &t) { t.Delete(); }, 6, 5, 39},
        {"Post out of the filter",
         [](Table &t) {
             t.SetFilter(QStringLiteral("ClubNr=1"));
             t.SetFiltered(true);
         },
         [](Table &t) {
             t.Edit();
             t.FieldByName("ClubNr").SetAsInteger(0);
             t.Post();
         },
         7, 3, 40},
    };
    for (const Write &w : writes) {
        SCOPED_TRACE(w.name);
        LockAfterWrite t;
        t.SetDatabaseName(folder());
        t.SetTableName("Teiln");
        t.Open();
        w.before(t);
        standOn(t, 5);
        ShortBusyWait briefly(kWaitMs);
        std::optional<HeldWriteLock> desk;
        t.afterWrite = [&] { desk.emplace(db->filePath()); };
        EXPECT_EQ(raisedCode([&] { w.run(t); }), 0); // the write went through
        t.afterWrite = nullptr;
        ASSERT_TRUE(desk && desk->held());
        EXPECT_EQ(t.RecNo(), w.recNo);
        EXPECT_EQ(t.BookmarkAt(w.recNo - 1), t.GetBookmark());
        EXPECT_EQ(t.State(), dsBrowse);
        EXPECT_TRUE(t.FieldByName("IdNr").IsNull()) << t.FieldByName("IdNr").AsInteger();
        const int idNr = t.FieldByName("IdNr").Index();
        EXPECT_EQ(raisedCode([&] { t.ValueAt(w.recNo - 1, idNr); }), ErrLocked); // a grid reads it
        // nothing is changed or deleted before the record is read
        EXPECT_EQ(raisedCode([&] { t.Edit(); }), ErrLocked);
        EXPECT_EQ(t.State(), dsBrowse);
        EXPECT_EQ(raisedCode([&] { t.Delete(); }), ErrLocked);
        desk.reset();
        ForgetLockedFiles();
        EXPECT_EQ(t.ValueAt(w.recNo - 1, idNr).toInt(), w.next);
        t.Edit();
        EXPECT_EQ(t.FieldByName("IdNr").AsInteger(), w.next);
        t.FieldByName("StBez").SetAsString(QStringLiteral("Danach"));
        t.Post();
        EXPECT_EQ(stored(w.next, "StBez"), QStringLiteral("Danach"));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Teiln")).toInt(), w.teamsAfter);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Teiln WHERE StBez = 'Danach'")).toInt(), 1);
        t.Close();
        db->execute(QStringLiteral("DELETE FROM Teiln"));
        fillTeams(40);
    }
}

} // namespace
