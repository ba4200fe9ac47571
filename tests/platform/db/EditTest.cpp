// Writing through a cursor: events, calculated fields, field conversions,
// numbering, key violations and rows changed by another cursor.

#include "DbFixture.h"

#include "platform/Errors.h"

#include <functional>

using namespace rdesk::db;
using rdesk::db::test::DbTest;
using rdesk::db::test::appendRow;

namespace {

class EditTest : public DbTest
{
};

TEST_F(EditTest, EventsRunInClassicOrderAndBeforePostHandlersChain)
{
    fillTeams(2);
    auto t = openTable("Teiln");
    QStringList log;
    auto note = [&log](const char *what) { return [&log, what](DataSet &) { log << what; }; };
    t->BeforeInsert.add(note("BeforeInsert"));
    t->OnNewRecord.add([&log](DataSet &ds) {
        log << "OnNewRecord";
        ds.FieldByName("StBez").SetAsString("neu");
    });
    t->AfterInsert.add(note("AfterInsert"));
    t->BeforePost.add(note("BeforePost1"));
    t->BeforePost.add([&log](DataSet &ds) {
        log << "BeforePost2";
        if (ds.FieldByName("IdNr").IsNull())
            ds.FieldByName("IdNr").SetAsInteger(77); // numbering chained after another handler
    });
    t->AfterPost.add(note("AfterPost"));
    t->BeforeEdit.add(note("BeforeEdit"));
    t->AfterCancel.add(note("AfterCancel"));
    t->BeforeDelete.add(note("BeforeDelete"));
    t->AfterScroll.add(note("AfterScroll"));

    t->Append();
    EXPECT_FALSE(t->Modified()); // defaults of OnNewRecord do not count as a change
    EXPECT_EQ(t->FieldByName("StBez").AsString(), "neu");
    t->Post();
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 77);
    t->Edit();
    t->Cancel();
    t->Delete();
    EXPECT_EQ(log, QStringList({"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforePost1", "BeforePost2",
                                "AfterPost", "BeforeEdit", "AfterCancel", "BeforeDelete", "AfterScroll"}));
    EXPECT_EQ(t->RecordCount(), 2);
}

// A handler may remove itself and add others while the event runs: the
// handlers of the moment run to the end, the new ones from the next time.
TEST_F(EditTest, AHandlerMayChangeTheHandlersOfItsEventWhileItRuns)
{
    fillTeams(1);
    auto t = openTable("Teiln");
    QStringList log;
    int first = 0;
    first = t->AfterScroll.add([&](DataSet &ds) {
        log << "first";
        ds.AfterScroll.remove(first);
        ds.AfterScroll.add([&log](DataSet &) { log << "added"; });
    });
    t->AfterScroll.add([&log](DataSet &) { log << "second"; });
    t->First();
    t->Last();
    EXPECT_EQ(log, QStringList({"first", "second", "second", "added"}));
    EXPECT_EQ(t->AfterScroll.size(), 2u);
    t->AfterScroll.clear();
    EXPECT_TRUE(t->AfterScroll.empty());
    t->First();
    EXPECT_EQ(log.size(), 4);
}

TEST_F(EditTest, SilentAbortInBeforePostKeepsTheEditOpenAndWritesNothing)
{
    fillTeams(1);
    auto t = openTable("Teiln");
    t->BeforePost.add([](DataSet &ds) {
        if (ds.FieldByName("StartNr").AsInteger() < 0)
            rdesk::silentAbort();
    });
    t->Edit();
    t->FieldByName("StartNr").SetAsInteger(-5);
    EXPECT_THROW(t->Post(), rdesk::ESilentAbort);
    EXPECT_EQ(t->State(), dsEdit);
    t->FieldByName("StartNr").SetAsInteger(5);
    t->Post();
    auto other = openTable("Teiln");
    EXPECT_EQ(other->FieldByName("StartNr").AsInteger(), 5);
}

TEST_F(EditTest, CalculatedFieldsAreEditableAndWrittenElsewhereOnPost)
{
    fillTeams(1);
    fillRunners(1, 2);
    auto runners = openTable("TeilnSt", "StLNr");
    Table teams;
    teams.SetDatabaseName(folder());
    teams.SetTableName("Teiln");
    teams.AddCalcField("Name1", FieldType::String, 24);
    teams.OnCalcFields.add([&](DataSet &ds) {
        const bool found = runners->Locate("StIdNr;LNr", {ds.FieldByName("IdNr").AsInteger(), 1});
        ds.FieldByName("Name1").SetAsString(found ? runners->FieldByName("Name").AsString() : QString());
    });
    teams.BeforePost.add([&](DataSet &ds) {
        if (runners->Locate("StIdNr;LNr", {ds.FieldByName("IdNr").AsInteger(), 1})) {
            runners->Edit();
            runners->FieldByName("Name").SetAsString(ds.FieldByName("Name1").AsString());
            runners->Post();
        }
    });
    teams.Open();
    EXPECT_EQ(teams.FieldByName("Name1").AsString(), "N1-1");
    EXPECT_THROW(teams.FieldByName("Name1").SetAsString("x"), EDatabaseError); // browse mode
    teams.Edit();
    teams.FieldByName("Name1").SetAsString("Keller");
    teams.Post();
    EXPECT_EQ(teams.FieldByName("Name1").AsString(), "Keller"); // read back through OnCalcFields
    teams.Edit();
    teams.FieldByName("Name1").SetAsString("Wrong");
    teams.Cancel();
    EXPECT_EQ(teams.FieldByName("Name1").AsString(), "Keller");
}

TEST_F(EditTest, FieldValuesConvertAndRefuseWhatDoesNotFit)
{
    auto t = openTable("TeilnSt");
    t->Append();
    Field &name = t->FieldByName("name"); // names without regard to case
    name.SetAsString("A very long family name that does not fit");
    EXPECT_EQ(name.AsString().size(), 24);
    Field &leg = t->FieldByName("LNr");
    EXPECT_THROW(leg.SetAsInteger(40000), EConvertError); // Smallint
    leg.SetAsString(" 7 ");
    EXPECT_EQ(leg.AsInteger(), 7);
    EXPECT_THROW(leg.SetAsString("x"), EConvertError);
    leg.SetAsString("");
    EXPECT_TRUE(leg.IsNull());
    EXPECT_EQ(leg.AsInteger(), 0);
    name.SetAsString("12a");
    EXPECT_THROW(name.AsInteger(), EConvertError);
    EXPECT_THROW(t->FieldByName("Nope"), EDatabaseError);
    t->FieldByName("IdNr").OnValidate.add([](Field &f) {
        if (f.AsInteger() <= 0)
            throw EDatabaseError("positiv");
    });
    t->FieldByName("IdNr").SetAsInteger(5);
    EXPECT_THROW(t->FieldByName("IdNr").SetAsInteger(-1), EDatabaseError);
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 5);
    t->Post();
    EXPECT_THROW(t->FieldByName("IdNr").SetAsInteger(6), EDatabaseError); // not in edit mode
}

// A text longer than its field is cut before the first character that does
// not fit whole: no half of a character pair, no accent without its letter.
TEST_F(EditTest, ATextCutToItsFieldKeepsWholeCharacters)
{
    struct Case
    {
        QString given;
        QString stored; // StBez holds 10
    };
    const QString fox = QStringLiteral("\U0001F98A");
    const Case cases[] = {
        {QStringLiteral("ABCDEFGHIJKL"), QStringLiteral("ABCDEFGHIJ")},
        {QStringLiteral("Zürich-Süd"), QStringLiteral("Zürich-Süd")},
        {QStringLiteral("Team ") + fox + fox + fox, QStringLiteral("Team ") + fox + fox},
        {QStringLiteral("Team ") + fox + fox + QStringLiteral("x"), QStringLiteral("Team ") + fox + fox + QStringLiteral("x")},
        {QStringLiteral("123456789e\u0301"), QStringLiteral("123456789")},
        {QStringLiteral("12345678e\u0301x"), QStringLiteral("12345678e\u0301")},
    };
    auto t = openTable("Teiln");
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        appendRow(*t, {{"IdNr", ++id}, {"StBez", c.given}});
        EXPECT_EQ(t->FieldByName("StBez").AsString(), c.stored);
        auto check = openTable("Teiln");
        ASSERT_TRUE(check->Locate("IdNr", id));
        EXPECT_EQ(check->FieldByName("StBez").AsString(), c.stored);
        // the stored text is found again, whole and by its beginning
        EXPECT_TRUE(check->Locate("StBez", c.stored));
        EXPECT_EQ(check->FieldByName("IdNr").AsInteger(), id);
        EXPECT_TRUE(check->Locate("StBez", c.stored.left(7), loPartialKey));
    }
}

TEST_F(EditTest, RequiredFieldsAndUniqueKeys)
{
    auto t = openTable("TeilnSt");
    t->Append();
    t->FieldByName("StIdNr").SetAsInteger(1);
    EXPECT_THROW(t->Post(), EDatabaseError); // IdNr is required
    t->FieldByName("IdNr").SetAsInteger(1);
    t->FieldByName("LNr").SetAsInteger(1);
    t->Post();
    t->Append();
    t->FieldByName("IdNr").SetAsInteger(1);
    try {
        t->Post();
        FAIL() << "duplicate primary key posted";
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.ErrorCode(), ErrKeyViolation);
        EXPECT_EQ(e.TableName(), "TeilnSt");
    }
    t->FieldByName("IdNr").SetAsInteger(2); // same team and leg: unique index StLNr
    t->FieldByName("StIdNr").SetAsInteger(1);
    t->FieldByName("LNr").SetAsInteger(1);
    EXPECT_THROW(t->Post(), EDBEngineError);
    t->Cancel();
    EXPECT_EQ(t->RecordCount(), 1);
}

TEST_F(EditTest, AutoIncNumbersNewRowsAndNeverReusesNumbers)
{
    TableDef d;
    d.name = "Adress";
    d.addField("IdNr", FieldType::AutoInc).addField("Name", FieldType::String, 24).setPrimaryKey("IdNr");
    db->createTable(d);
    auto t = openTable("Adress");
    appendRow(*t, {{"Name", "a"}});
    appendRow(*t, {{"Name", "b"}});
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 2);
    EXPECT_TRUE(t->FieldByName("IdNr").ReadOnly());
    t->Delete();
    appendRow(*t, {{"Name", "c"}});
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 3);
}

// The counter of an AutoInc field never hands out a number the field
// cannot hold: the highest integer is the last one, then a post is refused
// and stores nothing. (The counter also follows deleted primary keys.)
TEST_F(EditTest, AutoIncNumbersEndAtTheHighestInteger)
{
    struct Case
    {
        const char *name;
        std::function<void(Table &)> raiseCounter;
        int lastNumber; // -1: none fits any more
    };
    const Case cases[] = {
        {"counter below the highest integer",
         [&](Table &t) {
             db->execute(QStringLiteral("UPDATE %1 SET autoinc = 2147483646 WHERE name = ?").arg(Database::MetaTable),
                         {t.TableName()});
         },
         2147483647},
        {"a deleted primary key at the highest integer",
         [](Table &t) {
             appendRow(t, {{"Key", 2147483647}});
             t.Delete();
         },
         -1},
    };
    int key = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TableDef d;
        d.name = QStringLiteral("Counted%1").arg(key);
        d.addField("Key", FieldType::Integer, 0, true).addField("Nr", FieldType::AutoInc).setPrimaryKey("Key");
        db->createTable(d);
        auto t = openTable(d.name);
        c.raiseCounter(*t);
        if (c.lastNumber > 0) {
            appendRow(*t, {{"Key", ++key}});
            EXPECT_EQ(t->FieldByName("Nr").AsInteger(), c.lastNumber);
        }
        t->Append();
        t->FieldByName("Key").SetAsInteger(++key);
        EXPECT_THROW(t->Post(), EDatabaseError);
        EXPECT_EQ(t->State(), dsInsert);
        t->Cancel();
        t->Refresh();
        EXPECT_EQ(t->RecordCount(), c.lastNumber > 0 ? 1 : 0);
        EXPECT_FALSE(t->Locate("Key", key));
    }
}

TEST_F(EditTest, RowChangedByAnotherCursorRaisesRecordChangedAndKeepsTheirValue)
{
    fillTeams(3);
    auto a = openTable("Teiln");
    auto b = openTable("Teiln");
    ASSERT_TRUE(a->Locate("IdNr", 2));
    ASSERT_TRUE(b->Locate("IdNr", 2));
    a->Edit();
    a->FieldByName("StartNr").SetAsInteger(500);
    b->Edit();
    b->FieldByName("StartNr").SetAsInteger(600);
    b->Post();
    try {
        a->Post();
        FAIL() << "stale post went through";
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.ErrorCode(), ErrRecordChanged);
    }
    EXPECT_EQ(a->State(), dsEdit);
    a->Cancel();
    // a stale row refuses Edit at once; refresh and retry through the handler
    int retries = 0;
    a->OnEditError = [&](DataSet &ds, const EDatabaseError &e) {
        auto *engine = dynamic_cast<const EDBEngineError *>(&e);
        if (!engine || engine->ErrorCode() != ErrRecordChanged || retries++ > 0)
            return DataAction::Fail;
        ds.Refresh();
        return DataAction::Retry;
    };
    a->Edit();
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(a->FieldByName("StartNr").AsInteger(), 600);
    a->Cancel();

    ASSERT_TRUE(b->Locate("IdNr", 3));
    ASSERT_TRUE(a->Locate("IdNr", 3));
    b->Delete();
    try {
        a->Delete();
        FAIL() << "deleting a deleted row reported success";
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.ErrorCode(), ErrRecordChanged);
    }
    a->Refresh();
    EXPECT_EQ(a->RecordCount(), 2);
}

TEST_F(EditTest, ARowDeletedAndReplacedElsewhereIsNeverTakenForTheOldOne)
{
    fillTeams(3);
    auto a = openTable("Teiln");
    auto b = openTable("Teiln");
    b->Last();
    const Bookmark old = b->GetBookmark();
    a->Last();
    a->Delete(); // the last row, then a new one
    appendRow(*a, {{"IdNr", 4}, {"StartNr", 104}});
    try {
        b->Edit();
        b->FieldByName("StartNr").SetAsInteger(999);
        b->Post();
        FAIL() << "a stale edit of a deleted row was written to another row";
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.ErrorCode(), ErrRecordChanged);
    }
    b->Cancel();
    b->Refresh();
    EXPECT_FALSE(b->BookmarkValid(old));
    ASSERT_TRUE(b->Locate("IdNr", 4));
    EXPECT_EQ(b->FieldByName("StartNr").AsInteger(), 104);
}

// Writes undone by a rollback leave a cursor on what it wrote: neither the
// id of a row it added nor the version of a row it changed may pass to a
// row written afterwards, or the cursor's next edit or delete would
// overwrite that row unseen. The cursor is never refreshed here, as a
// caller may forget to.
TEST_F(EditTest, AWriteUndoneByARollbackNeverPassesForALaterOne)
{
    enum class Undone { Append, Change };
    enum class Then { Edit, Delete };
    struct Case
    {
        const char *name;
        Undone undone;
        bool nested;    // undone inside a transaction that goes on and commits
        Then then;
    };
    const Case cases[] = {
        {"appended, then edited", Undone::Append, false, Then::Edit},
        {"appended, then deleted", Undone::Append, false, Then::Delete},
        {"appended in a nested transaction, then edited", Undone::Append, true, Then::Edit},
        {"changed, then edited", Undone::Change, false, Then::Edit},
        {"changed in a nested transaction, then deleted", Undone::Change, true, Then::Delete},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db->emptyTable("Teiln");
        fillTeams(2);
        auto mine = openTable("Teiln");
        auto other = openTable("Teiln");
        auto undo = [&] {
            Transaction tx(*db);
            if (c.undone == Undone::Append) {
                appendRow(*mine, {{"IdNr", 3}, {"StBez", "Rolled"}});
            } else {
                ASSERT_TRUE(mine->Locate("IdNr", 2));
                mine->Edit();
                mine->FieldByName("StBez").SetAsString("Rolled");
                mine->Post();
            }
        }; // not committed
        // Another window writes the row that would come next.
        auto newcomer = [&] {
            if (c.undone == Undone::Append) {
                appendRow(*other, {{"IdNr", 4}, {"StBez", "Newcomer"}});
            } else {
                other->Refresh();
                ASSERT_TRUE(other->Locate("IdNr", 2));
                other->Edit();
                other->FieldByName("StBez").SetAsString("Newcomer");
                other->Post();
            }
        };
        if (c.nested) {
            Transaction outer(*db);
            undo();
            newcomer();
            outer.commit();
        } else {
            undo();
            newcomer();
        }
        ASSERT_EQ(mine->FieldByName("StBez").AsString(), "Rolled");
        try {
            if (c.then == Then::Edit) {
                mine->Edit();
                mine->FieldByName("StartNr").SetAsInteger(999);
                mine->Post();
            } else {
                mine->Delete();
            }
            ADD_FAILURE() << "a row written after the rollback was overwritten";
        } catch (const EDBEngineError &e) {
            EXPECT_EQ(e.ErrorCode(), ErrRecordChanged);
        }
        mine->Cancel();
        auto check = openTable("Teiln");
        EXPECT_TRUE(check->Locate("StBez", "Newcomer"));
        EXPECT_EQ(check->FieldByName("StartNr").AsInteger(), c.undone == Undone::Append ? 0 : 102);
        EXPECT_FALSE(check->Locate("StBez", "Rolled"));
        EXPECT_EQ(check->RecordCount(), c.undone == Undone::Append ? 3 : 2);
    }
}

// A savepoint rolled back inside a transaction that goes on (a line of a
// file refused): the cursor that wrote, and one that read the table inside
// it (in another order, filtered), show once they are put right
// (RefreshUndone) what cursors opened afresh show, and edit the rows as
// stored; a cursor that shows a version the savepoint handed out is refused
// its edit, also where a savepoint before (committed) wrote the row first; a
// statement of the savepoint's own is undone in what the cursors show too.
TEST_F(EditTest, ASavepointRolledBackLeavesTheCursorsRightAndItsVersionsRefused)
{
    const struct
    {
        const char *what;
        const char *index;  // of the cursor that writes
        const char *filter; // of the one that reads, in the order of the start numbers
        bool statement;     // the savepoint also writes a row with a statement of its own
    } cases[] = {
        {"primary order", "", "ClubNr = 1", false},
        {"order of the start numbers, a row moving in it", "StartNr", "ClubNr = 0", false},
        {"order of two fields", "KatNr", "KatNr = 1", false},
        {"a statement of its own", "StartNr", "ClubNr = 1", true},
        {"a statement of its own, order of two fields", "KatNr", "ClubNr = 0", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db->emptyTable("Teiln");
        fillTeams(6);
        const auto open = [&](const char *index, const char *filter) {
            auto t = openTable("Teiln", QString::fromLatin1(index));
            if (*filter) {
                t->SetFilter(QString::fromLatin1(filter));
                t->SetFiltered(true);
            }
            return t;
        };
        auto mine = open(c.index, "");
        auto reader = open("StartNr", c.filter);
        auto seen = openTable("Teiln");
        const auto shown = [](DataSet &t) {
            QStringList rows;
            for (t.First(); !t.Eof(); t.Next())
                rows << t.FieldByName("IdNr").AsString() + u':' + t.FieldByName("StartNr").AsString() + u':'
                            + t.FieldByName("ClubNr").AsString() + u':' + t.FieldByName("StBez").AsString();
            return rows;
        };
        const auto edit = [](DataSet &t, int id, const char *field, const QVariant &value) {
            ASSERT_TRUE(t.Locate("IdNr", id));
            t.Edit();
            t.FieldByName(QLatin1String(field)).SetValue(value);
            t.Post();
        };
        Transaction run(*db);
        {
            Transaction line(*db); // taken
            edit(*mine, 2, "StBez", QStringLiteral("Line 1"));
            appendRow(*mine, {{"IdNr", 10}, {"StartNr", 110}, {"KatNr", 1}, {"ClubNr", 1}, {"StBez", "Line 1"}});
            line.commit();
        }
        {
            Transaction line(*db); // refused
            edit(*mine, 2, "StBez", QStringLiteral("Line 2"));
            edit(*mine, 3, "StartNr", 99); // to the front of the start numbers
            edit(*mine, 5, "ClubNr", 0);   // out of a filter, or into it
            edit(*mine, 10, "KatNr", 3);
            ASSERT_TRUE(mine->Locate("IdNr", 4));
            mine->Delete();
            appendRow(*mine, {{"IdNr", 11}, {"StartNr", 111}, {"KatNr", 2}, {"ClubNr", 1}});
            appendRow(*mine, {{"IdNr", 12}, {"StartNr", 100}, {"KatNr", 1}, {"ClubNr", 0}});
            if (c.statement) {
                db->execute(QStringLiteral("UPDATE Teiln SET StBez = 'Statement' WHERE IdNr = 6"));
                mine->Refresh();
                ASSERT_TRUE(shown(*mine).contains(QStringLiteral("6:106:0:Statement"))); // (read, so kept)
            }
            reader->Refresh();
            // the reader stands on a row added inside
            ASSERT_TRUE(reader->Locate("IdNr", c.filter == std::string("ClubNr = 1") ? 11 : 12));
            seen->Refresh();
            ASSERT_TRUE(seen->Locate("IdNr", 2));
            ASSERT_EQ(seen->FieldByName("StBez").AsString(), "Line 2");
        } // rolled back
        mine->RefreshUndone();
        reader->RefreshUndone();
        EXPECT_EQ(shown(*mine), shown(*open(c.index, "")));
        EXPECT_EQ(shown(*reader), shown(*open("StartNr", c.filter)));
        EXPECT_FALSE(mine->Stale());
        EXPECT_FALSE(reader->Stale());
        // the cursor put right edits the rows as they are stored
        for (int id : {2, 3, 4, 5, 10}) {
            ASSERT_TRUE(mine->Locate("IdNr", id)) << id;
            mine->Edit();
            mine->FieldByName("Startgeld").SetAsCurrency(id);
            EXPECT_NO_THROW(mine->Post()) << id;
        }
        // the version the savepoint gave row 2 passes for none written since
        try {
            seen->Edit();
            seen->FieldByName("StartNr").SetAsInteger(999);
            seen->Post();
            ADD_FAILURE() << "an edit of an undone version was written";
        } catch (const EDBEngineError &e) {
            EXPECT_EQ(e.ErrorCode(), ErrRecordChanged);
        }
        seen->Cancel();
        run.commit();
        EXPECT_EQ(shown(*open("", "")),
                  (QStringList{"1:101:1:Team 1", "2:102:0:Line 1", "3:103:1:Team 3", "4:104:0:Team 4",
                               "5:105:1:Team 5", "6:106:0:Team 6", "10:110:1:Line 1"}));
    }
}

TEST_F(EditTest, AnErrorInsideANestedTransactionUndoesOnlyItsOwnPosts)
{
    fillTeams(2);
    auto t = openTable("Teiln");
    {
        Transaction outer(*db);
        appendRow(*t, {{"IdNr", 3}});
        try {
            Transaction inner(*db);
            appendRow(*t, {{"IdNr", 4}});
            appendRow(*t, {{"IdNr", 1}}); // duplicate key: the inner work is given up
            inner.commit();
            FAIL() << "duplicate key posted";
        } catch (const EDBEngineError &e) {
            EXPECT_EQ(e.ErrorCode(), ErrKeyViolation);
            t->Cancel();
        }
        EXPECT_TRUE(db->inTransaction());
        appendRow(*t, {{"IdNr", 5}});
        outer.commit();
    }
    EXPECT_FALSE(db->inTransaction());
    auto check = openTable("Teiln");
    EXPECT_EQ(column(*check, "IdNr"), QList<int>({1, 2, 3, 5}));
    {
        Transaction tx(*db);
        appendRow(*t, {{"IdNr", 6}});
        // an exception before the commit: the guard rolls back
    }
    check->Refresh();
    EXPECT_EQ(check->RecordCount(), 4);
}

TEST_F(EditTest, PostsInsideATransactionCommitTogetherOrNotAtAll)
{
    fillTeams(3);
    auto t = openTable("Teiln");
    {
        Transaction tx(*db);
        t->First();
        while (!t->Eof()) {
            t->Edit();
            t->FieldByName("Bezahlt").SetAsBoolean(true);
            t->Post();
            t->Next();
        }
    } // not committed
    auto check = openTable("Teiln");
    EXPECT_EQ(check->Locate("Bezahlt", true), false);
    t->Refresh(); // the cursor still holds the values it wrote; Edit finds the versions changed back
    {
        Transaction tx(*db);
        t->First();
        t->Edit();
        t->FieldByName("Startgeld").SetAsCurrency(12.34567);
        t->Post();
        tx.commit();
    }
    check->Refresh();
    EXPECT_DOUBLE_EQ(check->FieldByName("Startgeld").AsCurrency(), 12.3457);
}

TEST_F(EditTest, InsertAndCancelLeaveTheCursorWhereItWas)
{
    fillTeams(3);
    auto t = openTable("Teiln");
    t->SetRecNo(2);
    t->Insert();
    EXPECT_EQ(t->RecNo(), -1);
    EXPECT_TRUE(t->FieldByName("IdNr").IsNull());
    t->Cancel();
    EXPECT_EQ(t->RecNo(), 2);
    t->Insert();
    t->FieldByName("IdNr").SetAsInteger(9);
    t->Next(); // moving posts the modified record
    EXPECT_EQ(t->RecordCount(), 4);
    t->Append();
    t->Next(); // an unmodified new record is dropped
    EXPECT_EQ(t->RecordCount(), 4);
}

// A new row dropped (Cancel, or a move that drops it unmodified) leaves the
// cursor on the row it stood on before the insert, in every sort order, under
// a range and a filter, at the first, a middle and the last row: the next
// move goes on from that row. A new row posted and the next one dropped
// leave it on the row posted.
TEST_F(EditTest, ADroppedNewRowLeavesTheCursorOnTheRowCurrentBefore)
{
    fillTeams(9);
    struct Case
    {
        const char *name;
        const char *index;
        std::function<void(Table &)> limit;
    };
    const Case cases[] = {
        {"primary key", "", [](Table &) {}},
        {"category order", "KatNr", [](Table &) {}},
        {"name order", "StBez", [](Table &) {}},
        {"category range", "KatNr", [](Table &t) { t.SetRange({2}, {2}); }},
        {"club filter", "StartNr",
         [](Table &t) {
             t.SetFilter("ClubNr = 1");
             t.SetFiltered(true);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto t = openTable("Teiln", QLatin1String(c.index));
        c.limit(*t);
        const int count = t->RecordCount();
        ASSERT_GE(count, 3);
        for (const int recNo : {1, count / 2 + 1, count}) {
            for (const bool append : {false, true}) {
                SCOPED_TRACE(QStringLiteral("row %1, %2").arg(recNo).arg(append ? "Append" : "Insert").toStdString());
                auto begin = [&] {
                    t->SetRecNo(recNo);
                    append ? t->Append() : t->Insert();
                };
                t->SetRecNo(qMin(recNo + 1, count));
                const int below = t->FieldByName("IdNr").AsInteger();
                t->SetRecNo(recNo);
                const int id = t->FieldByName("IdNr").AsInteger();
                begin();
                t->Cancel();
                EXPECT_EQ(t->RecNo(), recNo);
                EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), id);
                t->Next();
                EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), below);
                begin();
                t->Next(); // drops the unmodified new row first
                EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), below);
            }
        }
    }
    // continuous entry: the row just posted is the one current before the next
    auto t = openTable("Teiln", QStringLiteral("StBez"));
    t->SetRecNo(4);
    t->Append();
    t->FieldByName("IdNr").SetAsInteger(20);
    t->FieldByName("StBez").SetAsString("Team 0");
    t->Post();
    t->Append();
    t->Cancel();
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 20);
    EXPECT_EQ(t->RecNo(), 1);
}

TEST_F(EditTest, DateTimeFieldsHoldDayNumbers)
{
    EXPECT_EQ(dateFromDays(0), QDate(1899, 12, 30));
    EXPECT_DOUBLE_EQ(daysFromDate(QDate(2024, 1, 31)), 45322.0);
    EXPECT_EQ(dateTimeFromDays(45322.25), QDateTime(QDate(2024, 1, 31), QTime(6, 0)));
    EXPECT_DOUBLE_EQ(daysFromDateTime(QDateTime(QDate(2024, 1, 31), QTime(18, 0))), 45322.75);
    EXPECT_EQ(dateFromDays(-10000), QDate(1872, 8, 13));
}

} // namespace
