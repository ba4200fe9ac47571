// An edit whose row another cursor changed meanwhile: taking over the stored
// row keeps the fields of the edit and refuses a conflict on the same field.

#include "DbFixture.h"

#include "platform/db/DbError.h"

using namespace rdesk::db;
using rdesk::db::test::DbTest;

namespace {

class RefreshEditedTest : public DbTest
{
protected:
    void changeElsewhere(const char *field, const QVariant &value)
    {
        auto other = openTable("Teiln");
        ASSERT_TRUE(other->Locate("IdNr", 1));
        other->Edit();
        other->FieldByName(QLatin1String(field)).SetValue(value);
        other->Post();
    }
};

TEST_F(RefreshEditedTest, OtherFieldsAreTakenOverAndThePostGoesThrough)
{
    fillTeams(2);
    auto t = openTable("Teiln");
    t->Edit();
    t->FieldByName("StBez").SetAsString("meins");
    changeElsewhere("StartNr", 555);
    EXPECT_THROW(t->Post(), EDBEngineError);
    ASSERT_TRUE(t->RefreshEditedRecord());
    EXPECT_EQ(t->FieldByName("StartNr").AsInteger(), 555);
    EXPECT_EQ(t->FieldByName("StBez").AsString(), "meins");
    t->Post();
    auto check = openTable("Teiln");
    ASSERT_TRUE(check->Locate("IdNr", 1));
    EXPECT_EQ(check->FieldByName("StBez").AsString(), "meins");
    EXPECT_EQ(check->FieldByName("StartNr").AsInteger(), 555);
}

TEST_F(RefreshEditedTest, TheSameFieldChangedElsewhereOrADeletedRowIsRefused)
{
    fillTeams(2);
    auto t = openTable("Teiln");
    t->Edit();
    t->FieldByName("StBez").SetAsString("meins");
    changeElsewhere("StBez", "deins");
    EXPECT_FALSE(t->RefreshEditedRecord());
    EXPECT_EQ(t->FieldByName("StBez").AsString(), "meins");
    EXPECT_THROW(t->Post(), EDBEngineError);
    t->Cancel();
    t->Edit();
    t->FieldByName("StBez").SetAsString("wieder");
    {
        auto other = openTable("Teiln");
        ASSERT_TRUE(other->Locate("IdNr", 1));
        other->Delete();
    }
    EXPECT_FALSE(t->RefreshEditedRecord());
    t->Cancel();
    EXPECT_FALSE(t->RefreshEditedRecord()); // not editing
}

} // namespace

// The program's own batch over rows it read before (EditAsStored): a row
// another cursor changed since is read again and edited as stored now,
// every field another user wrote kept; a row that is gone gives false and
// leaves the cursor in browse state.
TEST_F(RefreshEditedTest, AnEditAsStoredReadsARowChangedElsewhereAgain)
{
    fillTeams(2);
    auto t = openTable("Teiln");
    ASSERT_TRUE(t->Locate("IdNr", 1));
    changeElsewhere("StartNr", 555);
    ASSERT_TRUE(t->EditAsStored());
    EXPECT_EQ(t->FieldByName("StartNr").AsInteger(), 555);
    t->FieldByName("StBez").SetAsString("meins");
    t->Post();
    auto check = openTable("Teiln");
    ASSERT_TRUE(check->Locate("IdNr", 1));
    EXPECT_EQ(check->FieldByName("StBez").AsString(), "meins");
    EXPECT_EQ(check->FieldByName("StartNr").AsInteger(), 555);

    // Unchanged: a plain edit.
    ASSERT_TRUE(t->Locate("IdNr", 2));
    ASSERT_TRUE(t->EditAsStored());
    t->Cancel();

    {
        auto other = openTable("Teiln");
        ASSERT_TRUE(other->Locate("IdNr", 2));
        other->Delete();
    }
    EXPECT_FALSE(t->EditAsStored());
    EXPECT_EQ(t->State(), dsBrowse);
}
