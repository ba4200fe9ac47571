// Table operations, numbering, database messages and the error presenter.

#include "data/PmDBComp.h"

#include "HeldWriteLock.h"
#include "data/RlyTables.h"
#include "data/WKDefaults.h"
#include "platform/Errors.h"
#include "platform/db/Db.h"

#include "support/PeerWaits.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

using namespace rdesk;
using db::FieldType;

namespace {

// gtest builds a new fixture for each test, so each test starts from freshly created template
// tables in its own folder object. Tables and database handles all name that folder path, which
// lets a test post through one cursor and check the result through another cursor or plain SQL.
class DbCompTest : public ::testing::Test
{
protected:
    void SetUp() override { CreateTemplateDatabase(folder.path(), TableSet::Event); }

    // The table comes back closed, so a test can still add handlers, change settings or pass it to
    // OpenTable first. Without an index name the rows come in the table's default order.
    std::unique_ptr<db::Table> table(const QString &name, const QString &index = {})
    {
        auto t = std::make_unique<db::Table>();
        t->SetDatabaseName(folder.path());
        t->SetTableName(name);
        t->SetIndexName(index);
        return t;
    }
    // Leaving out startNr passes an invalid QVariant, which leaves the field null: a team without
    // a start number. The table must be open, and a numbering hooked to it takes part in this Post
    // like in any other.
    void addTeam(db::Table &t, int idNr, const QVariant &startNr = {})
    {
        t.Append();
        t.FieldByName(QStringLiteral("IdNr")).SetAsInteger(idNr);
        t.FieldByName(QStringLiteral("StartNr")).SetValue(startNr);
        t.Post();
    }
    // The inTransaction() checks below ask this handle about work done through the tables, so they
    // rely on open() giving the connection the tables use for the same path.
    std::shared_ptr<db::Database> database() const { return db::Database::open(folder.path()); }

    test::TestFolder folder;
};

// ---- NextAutoId ----------------------------------------------------------------

TEST_F(DbCompTest, NextAutoIdFollowsTheHighestKeyAndTheFirstId)
{
    auto teiln = table(QStringLiteral("Teiln"));
    teiln->Open();
    EXPECT_EQ(NextAutoId(*teiln, QString(), 1), 1);       // empty table
    EXPECT_EQ(NextAutoId(*teiln, QString(), 9001), 9001);
    addTeam(*teiln, 12);
    addTeam(*teiln, 41);
    addTeam(*teiln, 3);
    // The ids were posted as 12, 41, 3, so the result 41 + 1 = 42 shows that the highest key
    // counts and not the row posted last.
    EXPECT_EQ(NextAutoId(*teiln, QString(), 1), 42);
    EXPECT_EQ(NextAutoId(*teiln, QString(), 9001), 9001); // highest below the first id
    addTeam(*teiln, 9001);
    // Now the highest key has reached the first id, so the count goes on from there: 9001 + 1 =
    // 9002.
    EXPECT_EQ(NextAutoId(*teiln, QString(), 9001), 9002);
}

TEST_F(DbCompTest, NextAutoIdByNamedIndexLeavesTheCallersCursorAlone)
{
    auto teiln = table(QStringLiteral("Teiln"));
    teiln->Open();
    addTeam(*teiln, 1, 5);
    addTeam(*teiln, 2, 17);
    addTeam(*teiln, 3); // no start number yet
    // The cursor is put on the second of three rows on purpose: neither the first nor the last row
    // would show as clearly that the lookup moved it.
    teiln->First();
    teiln->Next();
    // The highest start number is 17, so 18 comes next. The row with a null start number neither
    // counts as a value nor stops the search.
    EXPECT_EQ(NextAutoId(*teiln, QStringLiteral("StartNr"), 1), 18);
    EXPECT_EQ(teiln->RecNo(), 2);
    EXPECT_EQ(teiln->FieldByName(QStringLiteral("IdNr")).AsInteger(), 2);
    // The lookup runs in StartNr order, yet the caller's table must still have no index name set.
    // Otherwise the rows on screen would change their order whenever a number is drawn.
    EXPECT_EQ(teiln->IndexName(), QString());
}

TEST_F(DbCompTest, NextAutoIdReadsTheLastRowOfACompoundIndex)
{
    // The value comes from the last row in the index's order, which is not
    // the highest value when the field is not the index's first field.
    db::TableDef def;
    def.name = QStringLiteral("Pairs");
    def.addField("Id", FieldType::Integer).addField("A", FieldType::Integer).addField("B", FieldType::Integer);
    // The index is called B, like the field to be numbered, but it sorts by A first. The one name
    // passed to NextAutoId therefore selects both the order and the field that is read.
    def.setPrimaryKey("Id").addIndex("B", "A;B");
    database()->createTable(def);
    auto pairs = table(QStringLiteral("Pairs"));
    pairs->Open();
    // In A;B order the rows are (1, 50) and (2, 7), so the highest B stands in the first row and
    // not in the last.
    for (const auto &row : {QList<int>{1, 1, 50}, QList<int>{2, 2, 7}}) {
        pairs->Append();
        pairs->FieldByName("Id").SetAsInteger(row[0]);
        pairs->FieldByName("A").SetAsInteger(row[1]);
        pairs->FieldByName("B").SetAsInteger(row[2]);
        pairs->Post();
    }
    // The last row holds B = 7, which gives 8. A search for the highest B would find 50 and give
    // 51.
    EXPECT_EQ(NextAutoId(*pairs, QStringLiteral("B"), 1), 8);
}

TEST_F(DbCompTest, PostNumberedPostsTheNextNumberAndEndsItsTransaction)
{
    auto teiln = table(QStringLiteral("Teiln"));
    teiln->Open();
    addTeam(*teiln, 1, 30);
    teiln->Append();
    teiln->FieldByName("IdNr").SetAsInteger(2);
    // The record has to be in insert state with its other fields filled, because this call both
    // sets the number and posts. The highest start number is 30, so it returns 31, the same value
    // the posted row holds.
    EXPECT_EQ(PostNumbered(*teiln, QStringLiteral("StartNr"), QStringLiteral("StartNr"), 1), 31);
    EXPECT_EQ(teiln->State(), db::dsBrowse);
    EXPECT_EQ(teiln->FieldByName("StartNr").AsInteger(), 31);
    // A transaction left open here would keep the write lock and block the other programs on the
    // event folder.
    EXPECT_FALSE(database()->inTransaction());
}

// ---- TPmDBAutoInc ----------------------------------------------------------------

TEST_F(DbCompTest, AutoIncNumbersInTheOrderOfPosting)
{
    // Two cursors on one table, each with its own numbering, stand for two windows that add teams
    // at the same time.
    auto first = table(QStringLiteral("Teiln"));
    auto second = table(QStringLiteral("Teiln"));
    first->Open();
    second->Open();
    TPmDBAutoInc incFirst, incSecond;
    incFirst.SetDataSet(first.get());
    incSecond.SetDataSet(second.get());

    // The records are begun in one order and posted in the other. The number is drawn at the post,
    // so second gets 1 and first gets 2, although first was inserted earlier.
    first->Insert();
    second->Insert();
    EXPECT_TRUE(first->FieldByName("IdNr").IsNull()); // uaBeforePost: no number yet
    second->Post();
    first->Post();
    EXPECT_EQ(second->FieldByName("IdNr").AsInteger(), 1);
    EXPECT_EQ(first->FieldByName("IdNr").AsInteger(), 2);
    EXPECT_FALSE(database()->inTransaction());

    // Editing keeps the number; disabled numbering gives none.
    first->Edit();
    first->FieldByName("StBez").SetAsString(QStringLiteral("x"));
    first->Post();
    EXPECT_EQ(first->FieldByName("IdNr").AsInteger(), 2);
    // Once disabled, the numbering stays hooked to the table but leaves the record alone, so the
    // 77 set by hand is stored as it is.
    incFirst.SetEnabled(false);
    first->Append();
    first->FieldByName("IdNr").SetAsInteger(77);
    first->Post();
    EXPECT_EQ(first->FieldByName("IdNr").AsInteger(), 77);
}

TEST_F(DbCompTest, AutoIncAfterInsertRenumbersWhenTheNumberWasTakenMeanwhile)
{
    auto mine = table(QStringLiteral("Kat"));
    auto other = table(QStringLiteral("Kat"));
    mine->Open();
    other->Open();
    TPmDBAutoInc inc;
    // The category table starts without numbers from 9001 on, so the first insert shows 9001
    // itself and not a number after it.
    inc.SetFirstId(9001);
    inc.SetUpdateAction(uaAfterInsert);
    inc.SetDataSet(mine.get());

    mine->Insert();
    EXPECT_EQ(mine->FieldByName("KatNr").AsInteger(), 9001); // shown at once
    other->Append();                                         // another computer takes it
    other->FieldByName("KatNr").SetAsInteger(9001);
    other->Post();
    mine->Post();
    // 9001 was free at the insert but is stored by now. The post has to draw again and finds 9001
    // as the highest, so the record becomes 9002 and does not fail on a duplicate key.
    EXPECT_EQ(mine->FieldByName("KatNr").AsInteger(), 9002);

    mine->Insert();
    // Nobody takes 9003 between this insert and its post, so the number already shown to the user
    // must not change.
    EXPECT_EQ(mine->FieldByName("KatNr").AsInteger(), 9003);
    mine->Post();
    EXPECT_EQ(mine->FieldByName("KatNr").AsInteger(), 9003);
}

TEST_F(DbCompTest, AutoIncGivesTheWriteLockBackWhenThePostFails)
{
    db::TableDef def;
    def.name = QStringLiteral("Codes");
    // The table offers two ways to fail: Name is a required field, refused before anything is
    // written, and the index on Code is unique, refused by the engine during the write. The
    // numbering has to clean up after both.
    def.addField("IdNr", FieldType::Integer).addField("Code", FieldType::Integer).addField("Name", FieldType::String, 10, true);
    def.setPrimaryKey("IdNr").addIndex("Code", "Code", true);
    database()->createTable(def);
    auto codes = table(QStringLiteral("Codes"));
    codes->Open();
    TPmDBAutoInc inc;
    inc.SetDataSet(codes.get());
    codes->Append();
    codes->FieldByName("Code").SetAsInteger(5);
    codes->FieldByName("Name").SetAsString(QStringLiteral("a"));
    codes->Post();

    // The write fails (duplicate code): rolled back at once.
    codes->Append();
    codes->FieldByName("Code").SetAsInteger(5);
    codes->FieldByName("Name").SetAsString(QStringLiteral("b"));
    try {
        codes->Post();
        ADD_FAILURE() << "post of a duplicate code succeeded";
    } catch (const db::EDBEngineError &e) {
        EXPECT_EQ(e.ErrorCode(), db::ErrKeyViolation);
    }
    // The failed post has to end both the numbering's own state and its transaction. If either
    // stayed, the next post would start from a half-finished one, and other programs would wait
    // for the lock.
    EXPECT_FALSE(inc.Numbering());
    EXPECT_FALSE(database()->inTransaction());
    // The record stays in insert state with its values, so the user can correct the code and post
    // again without typing everything anew. The steps below do just that.
    EXPECT_EQ(codes->State(), db::dsInsert);

    // Refused before the write (a required field is empty): given back at once.
    codes->FieldByName("Code").SetAsInteger(6);
    codes->FieldByName("Name").Clear();
    EXPECT_THROW(codes->Post(), db::EDatabaseError);
    EXPECT_FALSE(inc.Numbering());
    EXPECT_FALSE(database()->inTransaction());
    codes->FieldByName("Name").SetAsString(QStringLiteral("c"));
    codes->Post();
    // The first record has 1. The two failed posts stored nothing, so their number is free again
    // and the corrected record gets 2 without a gap.
    EXPECT_EQ(codes->FieldByName("IdNr").AsInteger(), 2);
    EXPECT_FALSE(database()->inTransaction());
}

// Windows register their AfterPost handlers before the numbering: one that
// shows a box runs the event loop, one that fails raises. Neither may undo
// the record the cursor has shown as posted.
TEST_F(DbCompTest, AutoIncPostedRecordStaysWhatEverAfterPostHandlersDo)
{
    // The count is read with SQL and not from the cursor, because the cursor could still show a
    // record that was rolled back.
    const auto storedTeams = [this] {
        return database()->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln")).toInt();
    };
    struct Case
    {
        const char *name;
        std::function<void()> handler;
        bool raises;
    };
    const Case cases[] = {
        {"runs the event loop", [] { QCoreApplication::processEvents(); QTest::qWait(20); }, false},
        {"raises a database error", [] { throw db::EDatabaseError(QStringLiteral("handler failed")); }, true},
        {"raises a silent abort", [] { silentAbort(); }, true},
    };
    int expected = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto teiln = table(QStringLiteral("Teiln"));
        teiln->Open();
        // This handler is added before SetDataSet hooks the numbering. With the two steps swapped,
        // the numbering could finish its transaction before the handler runs, and the cases would
        // no longer test anything.
        teiln->AfterPost.add([&c](db::DataSet &) { c.handler(); });
        TPmDBAutoInc inc;
        inc.SetDataSet(teiln.get());
        teiln->Append();
        teiln->FieldByName("StBez").SetAsString(QString::fromLatin1(c.name));
        // An exception from the handler still reaches the caller of Post, but the checks below
        // expect the record to be stored all the same.
        if (c.raises)
            EXPECT_ANY_THROW(teiln->Post());
        else
            teiln->Post();
        ++expected;
        EXPECT_EQ(teiln->State(), db::dsBrowse);
        EXPECT_FALSE(database()->inTransaction());
        QTest::qWait(20); // a queued rollback would run now
        // The table starts empty and each case adds one record, so the row count and the new id
        // are both 1, 2 and 3 in turn. A record lost in one case would also show up in the next.
        EXPECT_EQ(storedTeams(), expected);
        EXPECT_EQ(teiln->FieldByName("IdNr").AsInteger(), expected);
    }
}

TEST_F(DbCompTest, AutoIncLeavesAnEngineNumberedFieldToTheEngine)
{
    auto adress = table(QStringLiteral("Adress"));
    adress->Open();
    TPmDBAutoInc inc;
    inc.SetDataSet(adress.get());
    for (int i = 0; i < 2; ++i) {
        adress->Append();
        // The defaults are applied by hand before the post, since a bare Append here does not go
        // through a window that would fill them in.
        ApplyNewRecordDefaults(QStringLiteral("Adress"), *adress);
        adress->Post();
    }
    // Two rows were posted and the second has id 2, so the numbers come in a row even though the
    // numbering is hooked to the table. It must also leave no transaction open for a field it does
    // not number.
    EXPECT_EQ(adress->FieldByName("IdNr").AsInteger(), 2);
    EXPECT_FALSE(database()->inTransaction());
}

TEST_F(DbCompTest, AutoIncUnhooksItself)
{
    auto teiln = table(QStringLiteral("Teiln"));
    teiln->Open();
    {
        // The block ends the numbering's life before the table's. Its handlers have to leave the
        // table with it, or the Append and Post below would call into a destroyed object.
        TPmDBAutoInc inc;
        inc.SetDataSet(teiln.get());
    }
    teiln->Append();
    teiln->FieldByName("IdNr").SetAsInteger(5);
    teiln->Post();
    EXPECT_EQ(teiln->FieldByName("IdNr").AsInteger(), 5);
}

// Two programs append teams at the same time, as two computers on one event
// folder do: ids and start numbers must all differ, and no post fails. Each
// program waits for the other's write lock a shorter time than the busy
// wait: however fast the other one numbers, a program that waits gets its
// turn after the other's current post.
TEST_F(DbCompTest, TwoProgramsNeverPostTheSameNumber)
{
    constexpr int kPerPeer = 150;
    const QString busyWaitMs = QStringLiteral("1500");
    QProcess peers[2];
    for (QProcess &p : peers) {
        p.start(QStringLiteral(RDESK_TABLES_PEER), {folder.path(), QString::number(kPerPeer), busyWaitMs});
        ASSERT_TRUE(p.waitForStarted());
    }
    // Each peer reports ready and then waits for go. Without this handshake the first process
    // could finish its 150 posts before the second has even started, and the two would never
    // compete.
    for (QProcess &p : peers) {
        ASSERT_TRUE(test::WaitForPeerLine(p));
        EXPECT_EQ(p.readLine().trimmed().toStdString(), "ready");
    }
    for (QProcess &p : peers)
        p.write("go\n");
    for (QProcess &p : peers) // both start now, not one after the other
        ASSERT_TRUE(p.waitForBytesWritten(test::kPeerHangMs));
    for (QProcess &p : peers) {
        ASSERT_TRUE(test::WaitForPeerEnd(p));
        // what a peer raised comes before its count
        EXPECT_EQ(p.readAllStandardOutput().trimmed().toStdString(), "done 0");
    }

    auto teiln = table(QStringLiteral("Teiln"));
    teiln->Open();
    // Two peers with 150 teams each make 300 rows. The count is asserted first because the set
    // sizes below are compared with the same figure.
    ASSERT_EQ(teiln->RecordCount(), 2 * kPerPeer);
    QSet<int> ids, startNrs;
    for (teiln->First(); !teiln->Eof(); teiln->Next()) {
        ids.insert(teiln->FieldByName("IdNr").AsInteger());
        startNrs.insert(teiln->FieldByName("StartNr").AsInteger());
    }
    // A set drops duplicates, so 300 different ids from 300 rows means that no id was given twice.
    // The start numbers are checked the same way.
    EXPECT_EQ(ids.size(), 2 * kPerPeer);
    EXPECT_EQ(startNrs.size(), 2 * kPerPeer);
    // The next start number is 301, so the highest is 300. With 300 different numbers counted from
    // 1, this also means that none was skipped.
    EXPECT_EQ(NextAutoId(*teiln, QStringLiteral("StartNr"), 1), 2 * kPerPeer + 1);
}

// ---- Table operations -------------------------------------------------------------

TEST_F(DbCompTest, OpenTableOpensAndCloseTableCloses)
{
    auto teiln = table(QStringLiteral("Teiln"));
    // StartNr exists in Teiln, so the check of required fields passes. Success is reported as 0;
    // failures come as exceptions, as the next test shows.
    EXPECT_EQ(OpenTable(*teiln, {QStringLiteral("StartNr")}), 0);
    EXPECT_TRUE(teiln->Active());
    EXPECT_EQ(CloseTable(*teiln), 0);
    EXPECT_FALSE(teiln->Active());
}

TEST_F(DbCompTest, OpenTableShowsTheMessageAndAbortsSilently)
{
    struct Case
    {
        const char *table;
        QStringList required;
        const char *message;
    };
    // The first case fails because there is no such table. In the second the table exists but
    // lacks a required field, which is reported as an unreadable database.
    const Case cases[] = {
        {"Missing", {}, "Datei nicht gefunden"},
        {"Teiln", {QStringLiteral("NoSuchField")}, "Datenbank ist nicht lesbar."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        auto t = table(QLatin1String(c.table));
        test::ScriptedMessageService messages;
        // The answer has to be queued before the call that shows the box. It also names the text
        // the box is expected to contain.
        messages.answer(mrOk, QLatin1String(c.message));
        EXPECT_THROW(OpenTable(*t, c.required), ESilentAbort);
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.last().caption, QStringLiteral("Datenbank-Fehler"));
        EXPECT_TRUE(messages.last().text.endsWith(QStringLiteral(": ") + QLatin1String(c.table)));
        // This matters most for the missing field: the table itself can be opened there, so it has
        // to be closed again before the abort.
        EXPECT_FALSE(t->Active());
    }
}

// Another desk holds the file locked beyond the busy wait: the one word of
// the lock (no table named) and a silent abort, or, for a caller that
// reports it itself, the lock error and nothing shown. Either way the table
// is closed again.
TEST_F(DbCompTest, OpenTableGivesALockToACallerThatReportsItItself)
{
    auto t = table(QStringLiteral("Teiln"));
    // The short wait of 30 ms lets the lock error come quickly. With the normal busy wait each of
    // the two blocked opens would hold up the test.
    test::ShortBusyWait briefly(30);
    test::HeldWriteLock desk(database()->filePath());
    ASSERT_TRUE(desk.held());
    {
        test::ScriptedMessageService messages;
        messages.answer(mrOk, AnotherDeskWritesText());
        EXPECT_THROW(OpenTable(*t), ESilentAbort);
        ASSERT_EQ(messages.shown().size(), 1);
        // The whole text is compared, not just a part of it, so a table name added at the end
        // would fail here.
        EXPECT_EQ(messages.last().text, AnotherDeskWritesText());
        EXPECT_FALSE(t->Active());
    }
    {
        test::ScriptedMessageService messages;
        // The request holds for the lifetime of this object. Inside the block OpenTable raises the
        // lock error itself where it showed a box and aborted silently before.
        TLocksToCaller locksToCaller;
        try {
            OpenTable(*t);
            ADD_FAILURE() << "opened under the lock";
        } catch (const db::EDBEngineError &e) {
            EXPECT_EQ(e.ErrorCode(), db::ErrLocked);
        }
        // gtest evaluates the streamed text only when the check fails, so last() is not called on
        // an empty list.
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().text.toStdString();
        EXPECT_FALSE(t->Active());
    }
    desk.release();
    // The same table object is used after two failed attempts, which shows that they left nothing
    // behind that would prevent a later open.
    EXPECT_EQ(OpenTable(*t), 0);
    EXPECT_TRUE(t->Active());
}

TEST_F(DbCompTest, ClearTableEmptiesAndKeepsAHeldTableLock)
{
    auto teiln = table(QStringLiteral("Teiln"));
    teiln->Open();
    addTeam(*teiln, 1);
    addTeam(*teiln, 2);
    // The caller holds the table lock while the table is emptied. It must still hold it
    // afterwards, or another program could write between the clearing and the caller's next step.
    teiln->LockTable();
    EXPECT_EQ(ClearTable(*teiln, true), 0);
    EXPECT_TRUE(teiln->Active());
    EXPECT_TRUE(teiln->IsEmpty());
    EXPECT_TRUE(teiln->TableLocked());

    // A closed table is emptied and left open.
    addTeam(*teiln, 3);
    teiln->UnlockTable();
    teiln->Close();
    EXPECT_EQ(ClearTable(*teiln, false), 0);
    EXPECT_TRUE(teiln->Active());
    EXPECT_TRUE(teiln->IsEmpty());
}

TEST_F(DbCompTest, ClearTableWhileAnotherProgramHasTheTableOpen)
{
    auto teiln = table(QStringLiteral("Teiln"));
    teiln->Open();
    addTeam(*teiln, 1);
    QProcess peer; // opens Teiln and waits
    // With a count of 0 the peer appends nothing. It only keeps the table open until it is told to
    // go on.
    peer.start(QStringLiteral(RDESK_TABLES_PEER), {folder.path(), QStringLiteral("0")});
    ASSERT_TRUE(peer.waitForStarted());
    // The peer's line has to arrive before ClearTable runs. Otherwise the table might not be open
    // there yet and the clearing would succeed.
    ASSERT_TRUE(test::WaitForPeerLine(peer));

    test::ScriptedMessageService messages;
    messages.answer(mrOk, QStringLiteral("exclusiver Zugriff"));
    EXPECT_THROW(ClearTable(*teiln, true), ESilentAbort);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.last().text.endsWith(QStringLiteral(": Teiln")));
    // The refused clearing must put things back as they were: the table is open for the caller and
    // its one row is still there.
    EXPECT_TRUE(teiln->Active());
    EXPECT_EQ(teiln->RecordCount(), 1);

    peer.write("go\n");
    EXPECT_TRUE(test::WaitForPeerEnd(peer));
}

TEST_F(DbCompTest, SetTableDatabaseAndCloneTableSettings)
{
    auto source = table(QStringLiteral("Teiln"), QStringLiteral("StartNr"));
    source->SetExclusive(true);
    db::Table target;
    // The target starts with a different folder, so the check below proves that cloning replaces a
    // setting and does not just fill an empty one.
    target.SetDatabaseName(QStringLiteral("/elsewhere"));
    CloneTableSettings(*source, target);
    EXPECT_EQ(target.DatabaseName(), folder.path());
    EXPECT_EQ(target.TableName(), QStringLiteral("Teiln"));
    EXPECT_EQ(target.IndexName(), QStringLiteral("StartNr"));
    EXPECT_TRUE(target.Exclusive());

    target.Open();
    // Changing the folder closes an open table and resets its index name and exclusive mode, while
    // the table name stays. Nothing is opened in the new folder, so it need not contain any
    // tables.
    SetTableDatabase(target, folder.file(QStringLiteral("other")));
    EXPECT_FALSE(target.Active());
    EXPECT_EQ(target.DatabaseName(), folder.file(QStringLiteral("other")));
    EXPECT_EQ(target.IndexName(), QString());
    EXPECT_FALSE(target.Exclusive());
    EXPECT_EQ(target.TableName(), QStringLiteral("Teiln"));
}

TEST_F(DbCompTest, RepairTableKeepsRowsAndReopens)
{
    auto teiln = table(QStringLiteral("Teiln"), QStringLiteral("StartNr"));
    teiln->Open();
    // The start numbers run against the ids, so the first row tells which order is in use: 3 in
    // StartNr order, 4 in id order. After the repair it must be 3, so the index is still there and
    // still selected.
    addTeam(*teiln, 1, 4);
    addTeam(*teiln, 2, 3);
    RepairTable(*teiln);
    EXPECT_TRUE(teiln->Active());
    EXPECT_EQ(teiln->RecordCount(), 2);
    teiln->First();
    EXPECT_EQ(teiln->FieldByName("StartNr").AsInteger(), 3);
}

// ---- Messages ---------------------------------------------------------------------

TEST(DbErrorTextTest, MessagesByCode)
{
    // In these texts the line break is written as backslashes followed by an n and is not a real
    // line break. The box text in the next test has a carriage return and line feed in that place.
    const QString exclusive = QStringLiteral(
        "Fuer diese Aufgabe wird exclusiver Zugriff auf die Daten benoetigt.\\\\n"
        "Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen.");
    // Several codes share one text. A code without a text of its own gives its number and the
    // engine's text, so 13000 + 19 becomes "Fehlercode 13019" followed by "disk I/O error".
    const QPair<int, QString> cases[] = {
        {8708, QStringLiteral("Daten wurden im Netzwerk geaendert.\\\\nBitte Aktualisieren druecken und nochmal versuchen.")},
        {8961, QStringLiteral("Datei korrupt, bitte reparieren")},
        {8962, QStringLiteral("Datei korrupt, bitte reparieren")},
        {8965, QStringLiteral("Datei korrupt, bitte reparieren")},
        {9218, QStringLiteral("Platten-Speicher zu klein")},
        {9729, QStringLiteral("Indexfehler")},
        {10031, exclusive},
        {10253, exclusive},
        {10241, QStringLiteral("Datei von anderem Benutzer gesperrt")},
        {11013, QStringLiteral("Datei von anderem Benutzer gesperrt")},
        {10258, QStringLiteral("Zugriffskonflikt")},
        {11010, QStringLiteral("Datei nicht gefunden")},
        {11016, QStringLiteral("Zuwenig RAM-Speicher")},
        {11023, QStringLiteral("Laufwerk nicht bereit")},
        {12035, QStringLiteral("Alte DBIsam-Version.\\\\nVersuchen Sie die Reparatur-Funktion.")},
        {9999, QStringLiteral("Fehlercode 9999\\\\ndisk I/O error")},
        {13000 + 19, QStringLiteral("Fehlercode 13019\\\\ndisk I/O error")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DbErrorMessage(c.first, QStringLiteral("disk I/O error")), c.second) << c.first;
}

TEST(DbErrorTextTest, ShowsTheErrorsTableOrTheCallersName)
{
    struct Case
    {
        int code;
        const char *errorTable;
        const char *shownFile;
    };
    // Lack of memory and a drive that is not ready do not belong to a single table, so the
    // caller's name is shown even though the error names Teiln. Other errors show their own table
    // if they have one.
    const Case cases[] = {
        {db::ErrRecordChanged, "Teiln", "Teiln"},
        {db::ErrOutOfMemory, "Teiln", "Caller"},
        {db::ErrDriveNotReady, "Teiln", "Caller"},
        {9999, "Kat", "Kat"},
        {db::ErrFileNotFound, "", "Caller"}, // no table reported: the caller's name
    };
    for (const Case &c : cases) {
        test::ScriptedMessageService messages;
        messages.answer(mrOk);
        DbErrorText(db::EDBEngineError(c.code, QLatin1String(c.errorTable), QStringLiteral("engine text")),
                    QStringLiteral("Caller"));
        ASSERT_EQ(messages.shown().size(), 1);
        const QString text = messages.last().text;
        EXPECT_EQ(messages.last().caption, QStringLiteral("Datenbank-Fehler"));
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\nDatei: ") + QLatin1String(c.shownFile))) << text.toStdString();
        if (c.code == 9999) {
            EXPECT_TRUE(text.startsWith(QStringLiteral("Fehlercode 9999\r\nengine text\r\n"))) << text.toStdString();
        }
    }
}

TEST(DbErrorTextTest, GuardPresenterShowsEngineErrorsInGerman)
{
    // The presenter is global to the process. It has to be taken out again at the end of the test,
    // or it would go on handling errors in the tests that follow.
    InstallDbErrorPresenter();
    test::ScriptedMessageService messages;
    messages.answer(mrOk, QStringLiteral("Daten wurden im Netzwerk geaendert."));
    EXPECT_FALSE(runGuarded([] { throw db::EDBEngineError(db::ErrRecordChanged, QStringLiteral("Teiln"), {}); }));
    messages.answer(mrOk, QStringLiteral("something else"));
    EXPECT_FALSE(runGuarded([] { throw std::runtime_error("something else"); }));
    // No answer is queued for this call. The silent abort counts as a failure but must not show a
    // box, which is why only two messages are expected below.
    EXPECT_TRUE(runGuarded([] { silentAbort(); }) == false);
    setErrorPresenter({});
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(messages.shown().at(0).caption, QStringLiteral("Datenbank-Fehler"));
    EXPECT_EQ(messages.shown().at(1).caption, QStringLiteral("Fehler"));
}

TEST(FieldAsIntDefTest, NullAndUnconvertibleGiveMinusOne)
{
    db::MemTable mem;
    mem.AddField(QStringLiteral("N"), FieldType::Integer);
    mem.AddField(QStringLiteral("T"), FieldType::String, 10);
    mem.Open();
    mem.Append();
    // Both references are taken once and read again after each change, so they have to follow the
    // current record and must not hold a copy of its first value.
    const db::Field &n = mem.FieldByName(QStringLiteral("N"));
    db::Field &t = mem.FieldByName(QStringLiteral("T"));
    // Append leaves both fields null, and null gives -1 for the number field as well as for the
    // text field.
    EXPECT_EQ(FieldAsIntDef(n), -1);
    EXPECT_EQ(FieldAsIntDef(t), -1);
    mem.FieldByName(QStringLiteral("N")).SetAsInteger(42);
    EXPECT_EQ(FieldAsIntDef(n), 42);
    t.SetAsString(QStringLiteral("abc"));
    EXPECT_EQ(FieldAsIntDef(t), -1);
    t.SetAsString(QStringLiteral("17"));
    // A text field is converted when its text is a number: "17" gives 17, while "abc" above fell
    // back to -1.
    EXPECT_EQ(FieldAsIntDef(t), 17);
}

} // namespace
