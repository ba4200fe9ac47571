/*
 * Checks that the part rows of a course in BahnTeil follow its record in Bahnen, that a failed
 * change leaves both tables as they were, and how courses are found in categories and duplicated.
 * Posts on bahnen drive a TCoursePartsKeeper, which adds, drops and renumbers the rows; the
 * fixture's helpers make the edits and rowsOf reads the outcome back as text. The keeper has to
 * exist before addCourse, because the rows setFirstCode looks for come from that post.
 */
#include "courses/model/BahnDb.h"

#include "data/EventFixture.h"

#include "platform/db/DbError.h"

#include <stdexcept>

using namespace rdesk;

namespace {

class BahnDbTest : public test::EventFixture
{
protected:
    db::Table &bahnen = table(QStringLiteral("Bahnen"));
    db::Table &parts = table(QStringLiteral("BahnTeil"), QStringLiteral("TbNrVar"));

    void addCourse(int nr, int anzTb, int anzVar)
    {
        bahnen.Append();
        // The defaults go in first, so that the values set below replace them.
        daten().SetBahnenDefaults(bahnen);
        bahnen.FieldByName(QStringLiteral("BahnNr")).SetAsInteger(nr);
        bahnen.FieldByName(QStringLiteral("Bez")).SetAsString(QStringLiteral("Bahn %1").arg(nr));
        bahnen.FieldByName(QStringLiteral("AnzTb")).SetAsInteger(anzTb);
        bahnen.FieldByName(QStringLiteral("AnzVar")).SetAsInteger(anzVar);
        bahnen.Post();
    }

    void edit(int nr, const char *field, int value)
    {
        ASSERT_TRUE(bahnen.Locate(QStringLiteral("BahnNr"), nr));
        bahnen.Edit();
        bahnen.FieldByName(QLatin1String(field)).SetAsInteger(value);
        bahnen.Post();
    }

    // "1A 1B ..." of a course, in index order, with the first code of each row.
    QString rowsOf(int nr)
    {
        // A table of its own, so that the range and the moves below leave the cursor of parts
        // alone.
        db::Table t;
        t.SetDatabaseName(eventFolder);
        t.SetTableName(QStringLiteral("BahnTeil"));
        t.SetIndexName(QStringLiteral("TbNrVar"));
        t.Open();
        t.SetRange({nr}, {nr});
        QStringList rows;
        for (t.First(); !t.Eof(); t.Next()) {
            QString row = t.FieldByName(QStringLiteral("TbNr")).AsString() + t.FieldByName(QStringLiteral("Var")).AsString();
            const int code = t.FieldByName(QStringLiteral("CodeNr1")).AsInteger();
            if (code > 0)
                row += QStringLiteral(":%1").arg(code);
            rows << row;
        }
        return rows.join(u' ');
    }

    void setFirstCode(int nr, const QString &partVar, int code)
    {
        // The first character is the part and the rest the variant: "2B" looks for part 2, variant
        // B, so parts from 10 up cannot be named. A failed ASSERT leaves only this helper; the
        // test itself goes on.
        ASSERT_TRUE(parts.Locate(QStringLiteral("BahnNr;TbNr;Var"),
                                 QVariantList{nr, partVar.left(1).toInt(), partVar.mid(1)}));
        parts.Edit();
        parts.FieldByName(QStringLiteral("CodeNr1")).SetAsInteger(code);
        parts.Post();
    }
};

} // namespace

TEST_F(BahnDbTest, SavingACourseMakesItsPartRowsMatchPartsAndVariants)
{
    TCoursePartsKeeper keeper(daten(), bahnen, parts);
    addCourse(1, 3, 2);
    EXPECT_EQ(rowsOf(1), QStringLiteral("1A 1B 2A 2B 3A 3B"));
    setFirstCode(1, QStringLiteral("1B"), 45);
    // From 3 x 2 to 2 x 3: the first post drops 3A and 3B, the second adds 1C and 2C. Row 1B must
    // come through both with its code 45.
    edit(1, "AnzTb", 2);
    edit(1, "AnzVar", 3);
    EXPECT_EQ(rowsOf(1), QStringLiteral("1A 1B:45 1C 2A 2B 2C"));
}

TEST_F(BahnDbTest, ARenumberedCourseTakesItsPartRowsWith)
{
    TCoursePartsKeeper keeper(daten(), bahnen, parts);
    addCourse(1, 1, 2);
    setFirstCode(1, QStringLiteral("1A"), 31);
    edit(1, "BahnNr", 4);
    EXPECT_EQ(rowsOf(1), QString());
    EXPECT_EQ(rowsOf(4), QStringLiteral("1A:31 1B"));
}

TEST_F(BahnDbTest, AFailureWhileAdjustingLeavesCourseAndPartsAsTheyWere)
{
    TCoursePartsKeeper keeper(daten(), bahnen, parts);
    addCourse(2, 2, 2);
    setFirstCode(2, QStringLiteral("2B"), 77);
    // The hook makes the post fail. The edit changes the number (2 to 3) and the part count (2 to
    // 1) together, so a partial undo would show as a course 3 or as missing rows 2A and 2B.
    keeper.BeforeCommit = [] { throw db::EDBEngineError(db::ErrDiskFull, QStringLiteral("BahnTeil"), QString()); };
    ASSERT_TRUE(bahnen.Locate(QStringLiteral("BahnNr"), 2));
    bahnen.Edit();
    bahnen.FieldByName(QStringLiteral("BahnNr")).SetAsInteger(3);
    bahnen.FieldByName(QStringLiteral("AnzTb")).SetAsInteger(1);
    EXPECT_THROW(bahnen.Post(), db::EDatabaseError);
    EXPECT_EQ(bahnen.State(), db::dsEdit); // the user's entry is kept
    bahnen.Cancel();
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 2, QStringLiteral("AnzTb")).toInt(), 2);
    EXPECT_FALSE(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 3, QStringLiteral("AnzTb")).isValid());
    EXPECT_EQ(rowsOf(2), QStringLiteral("1A 1B 2A 2B:77"));
    EXPECT_EQ(rowsOf(3), QString());
}

TEST_F(BahnDbTest, CourseInUseLooksAtEveryLegOfEveryCategory)
{
    db::Table &kat = table(QStringLiteral("Kat"));
    addKat(kat, 1, 3, 0);
    ASSERT_TRUE(kat.Locate(QStringLiteral("KatNr"), 1));
    kat.Edit();
    // Leg 10 is the last leg field, so a search that stopped earlier would miss course 6.
    kat.FieldByName(QStringLiteral("BahnNr10")).SetAsInteger(6);
    kat.Post();
    EXPECT_TRUE(CourseInUse(kat, 6));
    EXPECT_FALSE(CourseInUse(kat, 5));
}

TEST_F(BahnDbTest, DuplicateCopiesTheCourseAndEveryPartRowToTheNextNumber)
{
    TCoursePartsKeeper keeper(daten(), bahnen, parts);
    addCourse(4, 2, 1);
    addCourse(9, 1, 1);
    setFirstCode(4, QStringLiteral("2A"), 55);
    db::Table &bahnen2 = table(QStringLiteral("Bahnen"));
    db::Table &parts2 = table(QStringLiteral("BahnTeil"), QStringLiteral("TbNrVar"));
    // The new number is one above the highest, 9, and not the first gap after 4. The reads below
    // need no Locate, as bahnen2 is left on the new course.
    EXPECT_EQ(DuplicateCourse(daten(), bahnen2, parts2, 4), 10);
    EXPECT_EQ(bahnen2.FieldByName(QStringLiteral("Bez")).AsString(), QStringLiteral("Bahn 10"));
    EXPECT_EQ(bahnen2.FieldByName(QStringLiteral("AnzTb")).AsInteger(), 2);
    EXPECT_EQ(rowsOf(10), QStringLiteral("1A 2A:55"));
    EXPECT_EQ(rowsOf(4), QStringLiteral("1A 2A:55"));
}
