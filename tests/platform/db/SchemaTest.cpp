// Whole-table operations: structure read back, copy, empty, delete, rename,
// restructure (also interrupted), integrity, properties and engine errors.

#include "DbFixture.h"

#include <QFile>
#include <QLocale>

#include <algorithm>

using namespace rdesk::db;
using rdesk::db::test::DbTest;
using rdesk::db::test::appendRow;
using rdesk::db::test::teamDef;

namespace {

// Describes tables with TableDef, hands them to whole-table calls of the database, then checks
// what is left. Structure is read back through tableDef and sameStructure, rows through Table
// cursors, and refusals through the error code that codeOf extracts. Cursors share the tables with
// these calls, so their lifetime matters: a table with an open cursor can be emptied but not
// dropped. Tests of field lists, collations and engine codes stand beside them and need no rows.
class SchemaTest : public DbTest
{
protected:
    // Gives 0 when nothing is raised, so comparing with an expected code also fails when the call
    // wrongly succeeds. Exceptions that are not an EDBEngineError pass through to the test.
    static int codeOf(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const EDBEngineError &e) {
            return e.ErrorCode();
        }
        return 0;
    }
};

TEST(FieldListTest, SplitsOnSemicolonsAndCommasAndTrims)
{
    // Both separators may be mixed in one list, and a trailing or doubled one adds no empty entry:
    // " BahnNr , TbNr;Var ;" gives three names, ";;" gives none.
    const std::pair<QString, QStringList> cases[] = {
        {QStringLiteral("IdNr"), {QStringLiteral("IdNr")}},
        {QStringLiteral("StIdNr;LNr"), {QStringLiteral("StIdNr"), QStringLiteral("LNr")}},
        {QStringLiteral(" BahnNr , TbNr;Var ;"), {QStringLiteral("BahnNr"), QStringLiteral("TbNr"), QStringLiteral("Var")}},
        {QStringLiteral(";;"), {}},
        {QString(), {}},
    };
    for (const auto &[list, expected] : cases)
        EXPECT_EQ(splitFieldList(list).join(QLatin1Char('|')).toStdString(),
                  expected.join(QLatin1Char('|')).toStdString())
            << list.toStdString();
}

TEST_F(SchemaTest, StructureIsReadBackFromTheFile)
{
    TableDef def = teamDef();
    // Neither unique nor case-insensitive, and descending in StartNr alone, so the flags checked
    // below differ from one another after the read back.
    def.addIndex("Desc", "StBez;StartNr", false, false, "StartNr");
    // createTable refuses a name already taken, as the last check of this test shows, so the old
    // table has to go first.
    db->dropTable("Teiln");
    db->createTable(def);
    // Asked for in lower case on purpose: the lookup ignores case, while back.name must still give
    // the spelling used at creation.
    const TableDef back = Database::open(folder())->tableDef("teiln");
    EXPECT_TRUE(sameStructure(back, def));
    EXPECT_EQ(back.name, "Teiln");
    EXPECT_EQ(back.field("StBez")->size, 10);
    EXPECT_TRUE(back.field("IdNr")->required);
    EXPECT_FALSE(back.index("Desc")->caseInsensitive);
    EXPECT_TRUE(back.index("Desc")->isDescending("StartNr"));
    EXPECT_TRUE(back.primaryIndex()->isUnique());
    // The list is not alphabetical: Teiln was created again just now and therefore stands behind
    // TeilnSt.
    EXPECT_EQ(db->tableNames(), QStringList({"TeilnSt", "Teiln"}));

    TableDef wider = def;
    wider.addField("Extra", FieldType::Integer);
    // Covering works in one direction: the definition with the additional field covers the smaller
    // one, not the reverse.
    EXPECT_TRUE(coversFields(wider, def));
    EXPECT_FALSE(coversFields(def, wider));
    TableDef renamedField = def;
    renamedField.fields[1].name = "startnr"; // letter case counts for fields
    EXPECT_FALSE(sameFieldDef(renamedField.fields[1], def.fields[1]));
    EXPECT_THROW(db->createTable(def), EDatabaseError);
}

TEST_F(SchemaTest, CopyEmptyRenameAndDelete)
{
    fillTeams(4);
    QTemporaryDir other;
    auto target = Database::open(other.path(), true);
    db->copyTable("Teiln", *target, "Teiln");
    db->copyTable("Teiln", *db, "TTT");
    Table copy;
    copy.SetDatabaseName(other.path());
    copy.SetTableName("TEILN");
    // Opening by a secondary index proves that the copy took over the indexes along with the rows.
    copy.SetIndexName("StartNr");
    copy.Open();
    EXPECT_EQ(copy.RecordCount(), 4);
    EXPECT_TRUE(sameStructure(copy.GetTableDef(), teamDef()));
    copy.Close();
    EXPECT_EQ(openTable("TTT")->RecordCount(), 4);

    // emptying works while this program has the table open
    auto t = openTable("Teiln");
    t->EmptyTable();
    EXPECT_EQ(t->RecordCount(), 0);
    // The cursor t is what blocks the drop. Emptying keeps the table in place, dropping would take
    // it away from under the cursor.
    EXPECT_EQ(codeOf([&] { db->dropTable("Teiln"); }), ErrNeedExclusive); // still open here
    t->Close();
    db->renameTable("TTT", "Alt");
    EXPECT_TRUE(db->tableExists("alt"));
    // The cursor is a temporary that ends with this statement. Held in a variable, it would make
    // the dropTable below fail with ErrNeedExclusive.
    EXPECT_EQ(openTable("Alt", "StartNr")->RecordCount(), 4);
    db->dropTable("Alt");
    EXPECT_FALSE(db->tableExists("Alt"));
    EXPECT_EQ(codeOf([&] { openTable("Alt"); }), ErrFileNotFound);
}

TEST_F(SchemaTest, RestructureMapsFieldsAndFillsNewOnes)
{
    TableDef oldDef;
    oldDef.name = "Kat";
    // BahnNr has no field of its own name in the new definition, only BahnNr1, and Gone has no
    // counterpart at all, so its values are dropped.
    oldDef.addField("KatNr", FieldType::Integer)
        .addField("BahnNr", FieldType::Smallint)
        .addField("KatKurz", FieldType::String, 6)
        .addField("Gone", FieldType::String, 5)
        .setPrimaryKey("KatNr");
    db->createTable(oldDef);
    {
        auto t = openTable("Kat");
        appendRow(*t, {{"KatNr", 1}, {"BahnNr", 7}, {"KatKurz", "H21"}});
        // The nulls are the point of this row: a null carried over from an old field is treated
        // differently from a field that is new.
        appendRow(*t, {{"KatNr", 2}, {"BahnNr", QVariant()}, {"KatKurz", QVariant()}});
    }
    TableDef newDef;
    newDef.name = "Kat";
    newDef.addField("KatNr", FieldType::Integer)
        .addField("KatKurz", FieldType::String, 6)
        .addField("BahnNr1", FieldType::Smallint)
        .addField("BahnNr2", FieldType::Smallint)
        .addField("Aktiv", FieldType::Boolean)
        .addField("Geld", FieldType::Currency)
        .addField("Datum", FieldType::Date)
        .addField("Text1", FieldType::String, 20)
        .setPrimaryKey("KatNr")
        .addIndex("KatKurz", "KatKurz");
    int progress = 0;
    RestructureOptions opts;
    opts.locale = 1031;
    // Keeps just the last number reported, which must be the row count, here 2.
    opts.progress = [&](int n) { progress = n; };
    db->restructureTable("Kat", newDef, opts);
    EXPECT_EQ(progress, 2);
    EXPECT_TRUE(sameStructure(db->tableDef("Kat"), newDef));
    EXPECT_EQ(db->tableProperties("Kat").locale, 1031);
    auto t = openTable("Kat");
    ASSERT_EQ(t->RecordCount(), 2);
    EXPECT_EQ(t->FieldByName("BahnNr1").AsInteger(), 7);  // BahnNr became BahnNr1
    EXPECT_EQ(t->FieldByName("BahnNr2").AsInteger(), -1); // new number
    EXPECT_TRUE(t->FieldByName("Aktiv").AsBoolean());
    EXPECT_DOUBLE_EQ(t->FieldByName("Geld").AsFloat(), 0.0);
    // New dates get day number -10000, counted from 30.12.1899. That is 27 years and 139 days
    // earlier, hence the 13.08.1872 expected below.
    EXPECT_DOUBLE_EQ(t->FieldByName("Datum").AsFloat(), -10000.0);
    {
        // Shown with digits, also where the locale names the month.
        const QLocale previous;
        // The default locale belongs to the whole process, so it is put back afterwards. Otherwise
        // later tests would format under the C locale.
        QLocale::setDefault(QLocale::c());
        EXPECT_EQ(t->FieldByName("Datum").AsString(), "13.08.1872");
        QLocale::setDefault(previous);
    }
    EXPECT_TRUE(t->FieldByName("Text1").IsNull()); // new text stays null
    t->Next();
    EXPECT_EQ(t->FieldByName("BahnNr1").AsInteger(), -1); // mapped null number
    EXPECT_FALSE(t->FieldByName("KatKurz").IsNull());     // mapped null text becomes empty
    EXPECT_EQ(t->FieldByName("KatKurz").AsString(), "");
}

TEST_F(SchemaTest, RestructureAssignsOldFieldsInTheirOrderSoTheLaterOneWins)
{
    TableDef oldDef;
    oldDef.name = "Bahn";
    // Code and Code1 both end in the new Code1, the first through the rule that appends a 1. The
    // old field order decides: 31 is written, then 32 replaces it. With the two declared the other
    // way round, 31 would remain.
    oldDef.addField("Nr", FieldType::Integer)
        .addField("Code", FieldType::Integer)
        .addField("Code1", FieldType::Integer)
        .setPrimaryKey("Nr");
    db->createTable(oldDef);
    appendRow(*openTable("Bahn"), {{"Nr", 1}, {"Code", 31}, {"Code1", 32}});
    TableDef newDef;
    newDef.name = "Bahn";
    newDef.addField("Nr", FieldType::Integer).addField("Code1", FieldType::Integer).setPrimaryKey("Nr");
    db->restructureTable("Bahn", newDef);
    auto t = openTable("Bahn");
    EXPECT_EQ(t->FieldByName("Code1").AsInteger(), 32); // Code goes to Code1 first, Code1 then overwrites it
}

TEST_F(SchemaTest, RowIdsAreNotHandedOutAgainAfterRestructureAndCopy)
{
    fillTeams(3);
    TableDef newDef = teamDef();
    newDef.addField("Neu", FieldType::Integer);
    db->restructureTable("Teiln", newDef);
    QTemporaryDir other;
    auto target = Database::open(other.path(), true);
    db->copyTable("Teiln", *target, "Teiln");
    for (const QString &where : {folder(), other.path()}) {
        Table t;
        t.SetDatabaseName(where);
        t.SetTableName("Teiln");
        t.Open();
        t.Last();
        // Read before Delete, because afterwards the cursor no longer stands on this row.
        const qint64 last = t.RecordId();
        t.Delete();
        appendRow(t, {{"IdNr", 9}});
        // appendRow leaves the cursor on the new row. Numbering by highest remaining id plus one
        // could hand out the deleted id here and fail.
        EXPECT_GT(t.RecordId(), last) << where.toStdString();
    }
}

// The row deleted last before a restructure or copy had the highest id: the
// rebuilt table must not hand that id (and the row's bookmark) out again.
TEST_F(SchemaTest, RestructureAndCopyKeepTheRowIdCounterOfDeletedRows)
{
    fillTeams(3);
    Table t;
    t.SetDatabaseName(folder());
    t.SetTableName("Teiln");
    t.Open();
    t.Last();
    const qint64 deleted = t.RecordId();
    const Bookmark mark = t.GetBookmark();
    // Deleted before the rebuild, so the remaining rows no longer show how high the ids had gone.
    // The counter itself must be carried over.
    t.Delete();
    t.Close();

    TableDef newDef = teamDef();
    newDef.addField("Neu", FieldType::Integer);
    db->restructureTable("Teiln", newDef);
    QTemporaryDir other;
    auto target = Database::open(other.path(), true);
    // Copies the table already restructured, so the counter has to survive both operations in a
    // row to reach the second folder.
    db->copyTable("Teiln", *target, "Teiln");
    for (const QString &where : {folder(), other.path()}) {
        SCOPED_TRACE(where.toStdString());
        Table u;
        u.SetDatabaseName(where);
        u.SetTableName("Teiln");
        u.Open();
        appendRow(u, {{"IdNr", 9}});
        EXPECT_GT(u.RecordId(), deleted);
        EXPECT_FALSE(u.BookmarkValid(mark));
    }
}

// A collation offered for choice must sort its own way: two offered choices
// that sort a sample alike are one order under two names. Ids of such names
// stored by earlier versions stay valid.
TEST_F(SchemaTest, EveryOfferedCollationIsAnOrderOfItsOwn)
{
    const QList<LocaleInfo> offered = availableLocales();
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(offered.first().id, 0);
    const QStringList sample = {"Zürich", "Zug", "Aare", "Äsch", "Ober", "Öhringen", "Strasse", "Straße", "co", "cz", "ch"};
    // the order each choice gives (the tables take the choice as their locale)
    QList<QStringList> orders;
    for (const LocaleInfo &l : offered) {
        QStringList sorted = sample;
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return compareText(a, b, false) < 0; });
        EXPECT_FALSE(orders.contains(sorted)) << l.name.toStdString();
        orders << sorted;
    }
    // These ids are still accepted, but the way back through the name does not return them: id
    // 1031 gives a name, and that name gives id 0.
    for (int legacy : {1031, 2055, 3079}) {
        EXPECT_TRUE(localeAvailable(legacy));
        EXPECT_EQ(localeId(localeName(legacy)), 0);
    }
}

TEST_F(SchemaTest, InterruptedRestructureLosesNothing)
{
    fillTeams(5);
    TableDef newDef = teamDef();
    newDef.addField("Neu", FieldType::Integer);
    RestructureOptions opts;
    // The hook runs when the new table is built but not yet committed. Its exception must reach
    // the caller unchanged and undo the whole restructure.
    opts.beforeCommit = [] { throw std::runtime_error("power cut"); };
    EXPECT_THROW(db->restructureTable("Teiln", newDef, opts), std::runtime_error);
    EXPECT_TRUE(sameStructure(db->tableDef("Teiln"), teamDef()));
    // Teiln$new is the name a half-built table would be left under.
    EXPECT_FALSE(db->tableExists("Teiln$new"));
    auto t = openTable("Teiln", "StartNr");
    // Reading in StartNr order shows that the old index still works too, not just the rows.
    EXPECT_EQ(column(*t, "IdNr"), QList<int>({1, 2, 3, 4, 5}));
    t->Close();

    // a new unique index that the rows violate: refused, old table intact
    TableDef unique = teamDef();
    unique.addIndex("Club", "ClubNr", true);
    EXPECT_EQ(codeOf([&] { db->restructureTable("Teiln", unique); }), ErrKeyViolation);
    EXPECT_EQ(openTable("Teiln")->RecordCount(), 5);
}

TEST_F(SchemaTest, IntegrityRepairPropertiesAndLocales)
{
    fillTeams(3);
    EXPECT_TRUE(db->integrityCheck().isEmpty());
    db->repairTable("Teiln");
    EXPECT_EQ(openTable("Teiln")->RecordCount(), 3);
    TableProperties p = db->tableProperties("Teiln");
    EXPECT_EQ(p.locale, 0);
    EXPECT_EQ(p.engineVersion, Database::EngineVersion);
    // The properties are read, changed in two places and written back as a whole, so the values
    // not touched here go back as they were read.
    p.locale = 2055;
    p.userMajor = 4;
    db->setTableProperties("Teiln", p);
    EXPECT_EQ(db->tableProperties("teiln").locale, 2055);
    EXPECT_EQ(db->tableProperties("Teiln").userMajor, 4);
    EXPECT_TRUE(localeAvailable(0));
    EXPECT_TRUE(localeAvailable(2055));
    EXPECT_FALSE(localeAvailable(9999));
    // Names are matched without regard to case.
    EXPECT_EQ(localeId(localeName(0).toUpper()), 0);
}

TEST_F(SchemaTest, EngineErrorsCarryTheirCodes)
{
    QTemporaryDir dir;
    EXPECT_EQ(codeOf([&] { Database::open(dir.filePath("missing")); }), ErrFileNotFound);
    EXPECT_EQ(codeOf([&] { Database::open(dir.path()); }), ErrFileNotFound); // folder without database
    QFile junk(Database::filePathFor(dir.path()));
    // Must stop the test on failure: without the file, the open below would report ErrFileNotFound
    // instead of the corruption meant here.
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The content must not be empty, since SQLite takes a file of zero length for a new, empty
    // database. These bytes lack its header.
    junk.write(QByteArray(4096, 'x'));
    // Closing writes out the buffer, so the bytes are in the file before the engine reads it.
    junk.close();
    EXPECT_EQ(codeOf([&] { Database::open(dir.path()); }), ErrFileCorrupt);
    EXPECT_EQ(engineCodeFor(13 /* SQLITE_FULL */), ErrDiskFull);
    EXPECT_EQ(engineCodeFor(5 /* SQLITE_BUSY */), ErrLocked);
    EXPECT_EQ(engineCodeFor(8 /* SQLITE_READONLY */), ErrAccessDenied);
    // An extended code: the low byte is 19, the general constraint error, and 8 * 256 is added for
    // the unique case, giving 2067.
    EXPECT_EQ(engineCodeFor(2067 /* SQLITE_CONSTRAINT_UNIQUE */), ErrKeyViolation);
    // A code without a counterpart of its own is kept recognisable by adding it to ErrOtherBase.
    EXPECT_EQ(engineCodeFor(20 /* SQLITE_MISMATCH */), ErrOtherBase + 20);
}

} // namespace
