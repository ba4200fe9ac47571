// Cursor behaviour of stored tables: order, ranges, filters, searches,
// bookmarks, second cursors.

#include "DbFixture.h"

#include <QSignalSpy>

#include <functional>

using namespace rdesk::db;
using rdesk::db::test::DbTest;
using rdesk::db::test::appendRow;

namespace {

class TableTest : public DbTest
{
};

TEST_F(TableTest, IndexOrderSortsUmlautsWithTheirBaseLetterAndIgnoresCase)
{
    auto t = openTable("TeilnSt", "Name");
    const QStringList names{"Zwahlen", "Müller", "muller", "Mueller", "Maier", "Öhler", "Ober", "Straub",
                            "Strauß", "Strauss", "ärni", "Arni", "Egli"};
    int id = 1;
    for (const QString &n : names)
        appendRow(*t, {{"IdNr", id}, {"StIdNr", id}, {"LNr", 1}, {"Name", n}}), ++id;
    const QStringList expected{"Arni", "ärni", "Egli", "Maier", "Mueller", "muller", "Müller",
                               "Ober", "Öhler", "Straub", "Strauss", "Strauß", "Zwahlen"};
    EXPECT_EQ(texts(*t, "Name"), expected);
    EXPECT_EQ(t->IndexFields(), QStringList({"Name", "Vorname"}));
}

TEST_F(TableTest, CompoundRangeAndRangeOnIndexPrefix)
{
    fillRunners(3, 7);
    auto t = openTable("TeilnSt", "StLNr");
    t->SetRange({2, 3}, {2, 5});
    EXPECT_EQ(column(*t, "IdNr"), QList<int>({23, 24, 25}));
    t->SetRange({2}, {2});
    EXPECT_EQ(t->RecordCount(), 7);
    t->SetRange({1, 6}, {2, 2});
    EXPECT_EQ(column(*t, "IdNr"), QList<int>({16, 17, 21, 22}));
    t->CancelRange();
    EXPECT_EQ(t->RecordCount(), 21);

    auto teams = openTable("Teiln", "KatNr");
    fillTeams(9);
    teams->Refresh();
    teams->SetRange({2}, {2});
    EXPECT_EQ(column(*teams, "StartNr"), QList<int>({101, 104, 107}));
}

TEST_F(TableTest, PostedRowThatLeavesRangeOrFilterLeavesTheCursor)
{
    fillTeams(9);
    auto t = openTable("Teiln", "KatNr");
    t->SetRange({2}, {2}); // teams 1, 4, 7
    ASSERT_TRUE(t->Locate("IdNr", 4));
    t->Edit();
    t->FieldByName("KatNr").SetAsInteger(3);
    t->Post();
    EXPECT_EQ(t->RecordCount(), 2);
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 7); // the neighbour
    EXPECT_EQ(column(*t, "IdNr"), QList<int>({1, 7}));

    t->CancelRange();
    t->SetFilter("ClubNr = 1"); // odd teams
    t->SetFiltered(true);
    EXPECT_EQ(column(*t, "IdNr"), QList<int>({3, 9, 1, 7, 5})); // by KatNr, StartNr
    t->Last();
    t->Edit();
    t->FieldByName("ClubNr").SetAsInteger(0);
    t->Post();
    EXPECT_EQ(t->RecordCount(), 4);
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 7); // last row left: cursor on the new last
    t->SetFiltered(false);
    EXPECT_EQ(t->Filter(), "ClubNr = 1"); // the text stays
    EXPECT_EQ(t->RecordCount(), 9);
}

TEST_F(TableTest, PostedRowMovesToItsKeyPlace)
{
    fillTeams(5);
    auto t = openTable("Teiln", "StartNr");
    ASSERT_TRUE(t->Locate("IdNr", 2));
    t->Edit();
    t->FieldByName("StartNr").SetAsInteger(999);
    t->Post();
    EXPECT_EQ(t->RecNo(), 5);
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 2);
    t->Insert();
    t->FieldByName("IdNr").SetAsInteger(6);
    t->FieldByName("StartNr").SetAsInteger(50);
    t->Post();
    EXPECT_EQ(t->RecNo(), 1);
    EXPECT_EQ(column(*t, "StartNr"), QList<int>({50, 101, 103, 104, 105, 999}));
}

TEST_F(TableTest, LocateOnCompoundCaseInsensitiveAndPartialKeys)
{
    fillRunners(4, 3);
    auto t = openTable("TeilnSt", "StLNr");
    ASSERT_TRUE(t->Locate("StIdNr;LNr", {3, 2}));
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 32);
    EXPECT_FALSE(t->Locate("StIdNr;LNr", {3, 9}));
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 32); // not found: the cursor stays
    // the same with another index (SQL search) and with the key in reverse order
    t->SetIndexName("Name");
    ASSERT_TRUE(t->Locate("LNr;StIdNr", {1, 4}));
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 41);

    t->Edit();
    t->FieldByName("Name").SetAsString("Müller");
    t->Post();
    EXPECT_FALSE(t->Locate("Name", QString("MÜLLER")));
    ASSERT_TRUE(t->Locate("Name", QString("MÜLLER"), loCaseInsensitive));
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 41);
    EXPECT_FALSE(t->Locate("Name", QString("muller"), loCaseInsensitive)); // ü is not u
    ASSERT_TRUE(t->Locate("Name", QString("mü"), LocateOptions{true, true}));
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 41);
    // non-key field, on a table ordered by primary index
    t->SetIndexName("");
    ASSERT_TRUE(t->Locate("SIKartenNr", 2003));
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 23);
    EXPECT_THROW(t->Locate("SIKartenNr", QString("abc")), EConvertError);
    EXPECT_THROW(t->Locate("StIdNr;LNr", {1}), EDatabaseError);
}

// A cursor reads the fields of a search once; opened on another table it
// finds them where that table has them, and a wrong search is refused every
// time it is asked.
TEST_F(TableTest, LocateFieldsFollowTheTableTheCursorIsOpenOn)
{
    fillTeams(5);
    TableDef other;
    other.name = QStringLiteral("Other");
    other.addField("IdNr", FieldType::Integer, 0, true).addField("Note", FieldType::String, 10).addField("StartNr", FieldType::Integer);
    other.setPrimaryKey("IdNr");
    db->createTable(other);
    {
        auto o = openTable("Other");
        appendRow(*o, {{"IdNr", 1}, {"Note", "x"}, {"StartNr", 103}});
        appendRow(*o, {{"IdNr", 2}, {"Note", "y"}, {"StartNr", 7}});
    }
    auto t = openTable("Teiln");
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(t->Locate("StartNr", 103));
        EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 3);
        ASSERT_TRUE(t->Locate("KatNr;ClubNr", {1, 1}));
        EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 3);
        EXPECT_THROW(t->Locate("StartNr", {1, 2}), EDatabaseError);
        EXPECT_THROW(t->Locate("Nope", 1), EDatabaseError);
    }
    t->Close();
    t->SetTableName("Other");
    t->Open();
    ASSERT_TRUE(t->Locate("StartNr", 7));
    EXPECT_EQ(t->FieldByName("Note").AsString(), "y");
    EXPECT_FALSE(t->Locate("StartNr", 2));
}

TEST_F(TableTest, FieldsAreFoundByANameWrittenInTheCodeInAnyLetterCase)
{
    fillTeams(1);
    auto t = openTable("Teiln");
    EXPECT_EQ(&t->FieldByName(QLatin1String("stbez")), &t->FieldByName(QStringLiteral("StBez")));
    EXPECT_EQ(t->FindField(QLatin1String("STARTNR")), &t->FieldByName(QStringLiteral("StartNr")));
    EXPECT_EQ(t->FindField(QLatin1String("Start")), nullptr);
    EXPECT_THROW(t->FieldByName(QLatin1String("Nope")), EDatabaseError);
}

TEST_F(TableTest, LocateFindsOnlyRowsInsideRangeAndFilterInIndexOrder)
{
    fillRunners(4, 3);
    auto t = openTable("TeilnSt", "StLNr");
    t->SetFilter("LNr <> 2");
    t->SetFiltered(true);
    EXPECT_FALSE(t->Locate("SIKartenNr", 3002));
    ASSERT_TRUE(t->Locate("LNr", 3));
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 13); // first in index order
    t->SetRange({3}, {4});
    ASSERT_TRUE(t->Locate("LNr", 3));
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 33);
}

TEST_F(TableTest, FindNearestGivesFirstKeyNotBelow)
{
    auto t = openTable("Teiln", "StBez");
    int id = 1;
    for (const char *n : {"Bern", "Basel", "Zürich", "Aarau", "Luzern"})
        appendRow(*t, {{"IdNr", id++}, {"StBez", QString::fromUtf8(n)}});
    struct Case
    {
        const char *key;
        const char *expected;
    } cases[] = {{"b", "Basel"}, {"Bas", "Basel"}, {"BERN", "Bern"}, {"c", "Luzern"}, {"zz", "Zürich"}, {"", "Aarau"}};
    for (const Case &c : cases) {
        t->FindNearest({QString::fromUtf8(c.key)});
        EXPECT_EQ(t->FieldByName("StBez").AsString(), QString::fromUtf8(c.expected)) << c.key;
    }
    EXPECT_TRUE(t->FindKey({QString("zürich")}));
    EXPECT_EQ(t->RecNo(), 5);
    EXPECT_FALSE(t->FindKey({QString("Zurich")}));
}

TEST_F(TableTest, RecNoAndBookmarksSurviveRefreshAndSecondCursorSeesPosts)
{
    fillTeams(5);
    auto a = openTable("Teiln", "StartNr");
    auto b = openTable("Teiln", "StartNr");
    a->SetRecNo(3);
    const Bookmark bm = a->GetBookmark();
    EXPECT_EQ(a->FieldByName("IdNr").AsInteger(), 3);

    appendRow(*b, {{"IdNr", 6}, {"StartNr", 1}}); // sorts first
    EXPECT_EQ(a->RecordCount(), 5);
    a->Refresh();
    EXPECT_EQ(a->RecordCount(), 6);
    EXPECT_EQ(a->FieldByName("IdNr").AsInteger(), 3); // still on its row
    EXPECT_EQ(a->RecNo(), 4);
    a->First();
    a->GotoBookmark(bm);
    EXPECT_EQ(a->FieldByName("IdNr").AsInteger(), 3);

    ASSERT_TRUE(b->Locate("IdNr", 3));
    b->Delete();
    a->Refresh();
    EXPECT_FALSE(a->BookmarkValid(bm));
    EXPECT_THROW(a->GotoBookmark(bm), EDatabaseError);
    EXPECT_EQ(a->RecNo(), 4); // the row that took the place
    EXPECT_EQ(a->FieldByName("IdNr").AsInteger(), 4);
}

// A cursor that another cursor of the program wrote past reads its rows
// again before it looks a row up; the cursor that writes stays current, and
// a rolled-back write makes every cursor read again.
TEST_F(TableTest, ALookupFindsTheRowsAnotherCursorWrote)
{
    fillTeams(2);
    auto lookup = openTable("Teiln", "StartNr");
    auto writer = openTable("Teiln");
    EXPECT_FALSE(lookup->Stale());
    appendRow(*writer, {{"IdNr", 3}, {"StartNr", 103}});
    EXPECT_TRUE(lookup->Stale());
    EXPECT_FALSE(writer->Stale());
    EXPECT_TRUE(lookup->Locate("IdNr", 3));
    EXPECT_EQ(lookup->RecordCount(), 3);
    appendRow(*writer, {{"IdNr", 4}, {"StartNr", 104}});
    EXPECT_TRUE(lookup->FindKey({104}));
    EXPECT_FALSE(lookup->Stale());
    {
        Transaction tx(*db);
        appendRow(*lookup, {{"IdNr", 5}, {"StartNr", 105}});
    }
    EXPECT_TRUE(lookup->Stale());
    EXPECT_FALSE(lookup->Locate("IdNr", 5));
    EXPECT_EQ(lookup->RecordCount(), 4);
}

// Every reload of a stale cursor's order reads its rows again: after it
// the cursor shows what another window wrote, and it may change that row.
TEST_F(TableTest, AStaleCursorReadsItsRowsAgainWhenItsOrderIsReloaded)
{
    struct Case
    {
        const char *name;
        std::function<void(Table &)> reload;
    };
    const Case cases[] = {
        {"SetRange", [](Table &t) { t.SetRange({1}, {2}); }},
        {"CancelRange", [](Table &t) { t.CancelRange(); }},
        {"SetIndexName", [](Table &t) { t.SetIndexName("Name"); }},
        {"SetIndexFieldNames", [](Table &t) { t.SetIndexFieldNames("StIdNr;LNr"); }},
        {"SetFilter", [](Table &t) {
             t.SetFiltered(true);
             t.SetFilter("LNr=1");
         }},
        {"SetFiltered", [](Table &t) {
             t.SetFilter("LNr=1");
             t.SetFiltered(true);
         }},
    };
    fillRunners(2, 2);
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto list = openTable("TeilnSt", "StLNr");
        list->SetRange({1}, {1});
        ASSERT_TRUE(list->Locate("IdNr", 11));
        const QString renamed = QStringLiteral("Renamed%1").arg(++round);
        auto other = openTable("TeilnSt");
        ASSERT_TRUE(other->Locate("IdNr", 11));
        other->Edit();
        other->FieldByName("Name").SetAsString(renamed);
        other->Post();
        ASSERT_TRUE(list->Stale());

        c.reload(*list);
        EXPECT_FALSE(list->Stale());
        ASSERT_EQ(list->FieldByName("IdNr").AsInteger(), 11); // the first row, or the row kept
        EXPECT_EQ(list->FieldByName("Name").AsString(), renamed);
        EXPECT_NO_THROW({ // not refused as changed by another user
            list->Edit();
            list->FieldByName("Vorname").SetAsString("Anna");
            list->Post();
        });
        list->Cancel();
        other->Refresh();
        ASSERT_TRUE(other->Locate("IdNr", 11));
        EXPECT_EQ(other->FieldByName("Name").AsString(), renamed);
        EXPECT_EQ(other->FieldByName("Vorname").AsString(), "Anna");
    }
}

TEST_F(TableTest, NavigationFlagsFollowTheClassicRules)
{
    auto t = openTable("Teiln");
    EXPECT_TRUE(t->Eof() && t->Bof());
    EXPECT_EQ(t->RecNo(), -1);
    fillTeams(2);
    t->Refresh();
    t->First();
    EXPECT_TRUE(t->Bof());
    EXPECT_FALSE(t->Eof());
    t->Next();
    EXPECT_FALSE(t->Bof() || t->Eof());
    t->Next();
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 2);
    t->Prior();
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 1);
    t->Prior();
    EXPECT_TRUE(t->Bof());
    EXPECT_EQ(t->MoveBy(5), 1);
    EXPECT_TRUE(t->Eof());
}

TEST_F(TableTest, IndexFieldNamesOrderAndUnknownIndex)
{
    fillTeams(6);
    auto t = openTable("Teiln");
    t->SetIndexFieldNames("ClubNr;StartNr"); // no such index: sorted all the same
    EXPECT_EQ(column(*t, "IdNr"), QList<int>({2, 4, 6, 1, 3, 5}));
    t->SetIndexFieldNames("KatNr");
    EXPECT_EQ(t->IndexFields(), QStringList({"KatNr", "StartNr"})); // the index that starts with it
    EXPECT_THROW(t->SetIndexName("Nope"), EDatabaseError);
    EXPECT_EQ(t->IndexFields(), QStringList({"KatNr", "StartNr"}));
}

TEST_F(TableTest, DisabledControlsSendOneResetWhenEnabled)
{
    fillTeams(3);
    auto t = openTable("Teiln");
    QSignalSpy resets(t.get(), &DataSet::dataReset);
    QSignalSpy moves(t.get(), &DataSet::currentRowChanged);
    t->DisableControls();
    t->Next();
    t->Refresh();
    t->Edit();
    t->FieldByName("StBez").SetAsString("x");
    t->Post();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(moves.count(), 0);
    t->EnableControls();
    EXPECT_EQ(resets.count(), 1);
    t->Next();
    EXPECT_EQ(moves.count(), 2);
}

TEST_F(TableTest, GridReadsRowsWithoutMovingTheCursor)
{
    fillTeams(3);
    Table t0;
    Table *t = &t0;
    t->SetDatabaseName(folder());
    t->SetTableName("Teiln");
    t->AddCalcField("Label", FieldType::String, 20);
    t->OnCalcFields.add([](DataSet &ds) {
        ds.FieldByName("Label").SetAsString(QStringLiteral("#") + ds.FieldByName("StartNr").AsString());
    });
    EXPECT_EQ(t->FindField("IdNr"), nullptr); // fields exist once opened
    t->Open();
    t->FieldByName("StartNr").OnGetText = [](Field &f, QString &text, bool display) {
        text = (display ? QStringLiteral("S") : QString()) + f.AsString();
    };
    EXPECT_EQ(t->ValueAt(2, t->FieldByName("StartNr").Index()).toInt(), 103);
    EXPECT_EQ(t->ValueAt(1, t->FieldByName("Label").Index()).toString(), "#102");
    EXPECT_EQ(t->DisplayTextAt(2, t->FieldByName("StartNr").Index()), "S103");
    EXPECT_EQ(t->RecNo(), 1);
    EXPECT_EQ(t->FieldByName("Label").AsString(), "#101");
}


// Locate runs three ways: on the index keys in memory (a prefix of the current
// index), as SQL (any other fields, partial keys), and over a memory table.
// The same data must give the same answers on every way.
TEST_F(TableTest, LocateGivesTheSameRowOnKeysInMemoryInSqlAndInMemoryTables)
{
    TableDef d;
    d.name = "Pers";
    d.addField("IdNr", FieldType::Integer, 0, true)
        .addField("Name", FieldType::String, 20)
        .addField("Vorname", FieldType::String, 20)
        .setPrimaryKey("IdNr")
        .addIndex("Name", "Name;Vorname")
        .addIndex("NameCS", "Name;Vorname", false, false);
    db->createTable(d);
    const QList<QVariantList> rows{
        {1, "Müller", "Anna"}, {2, "MÜLLER", "ben"},  {3, "Muller", "Carl"},  {4, "Straße", "Dora"},
        {5, "Strasse", "Emil"}, {6, "abc", "y"},      {7, "Abc", "x"},        {8, QVariant(), "Fritz"},
        {9, "Öhler", QVariant()}, {10, "Mueller", "Anna"},
    };
    MemTable mem;
    mem.SetFieldDefs(d.fields);
    mem.Open();
    {
        auto t = openTable("Pers");
        for (const QVariantList &r : rows) {
            appendRow(*t, {{"IdNr", r[0]}, {"Name", r[1]}, {"Vorname", r[2]}});
            appendRow(mem, {{"IdNr", r[0]}, {"Name", r[1]}, {"Vorname", r[2]}});
        }
    }
    auto byName = openTable("Pers", "Name");     // keys in memory, letter case ignored by the index
    auto byNameCs = openTable("Pers", "NameCS"); // keys in memory, letter case counts in the index
    auto byId = openTable("Pers");               // SQL
    const LocateOptions cs{}, ci{true, false}, csPart{false, true}, ciPart{true, true};
    struct Case
    {
        const char *fields;
        QVariantList values;
        LocateOptions options;
        int expected; // IdNr, 0: not found
    } cases[] = {
        {"Name", {"Müller"}, cs, 1},
        {"Name", {"müller"}, cs, 0},
        {"Name", {"müller"}, ci, 1},
        {"Name", {"MÜLLER"}, cs, 2},
        {"Name", {"muller"}, ci, 3},  // ü is not u
        {"Name", {"MUELLER"}, ci, 10}, // nor ue
        {"Name", {"strasse"}, ci, 5},  // ß is not ss
        {"Name", {"STRASSE"}, cs, 0},
        {"Name", {"straße"}, ci, 4},
        {"Name", {QVariant()}, cs, 8},
        {"Name", {"Mül"}, csPart, 1},
        {"Name", {"mül"}, csPart, 0},
        {"Name", {"MüL"}, ciPart, 1},
        {"Name", {"Mul"}, csPart, 3},
        {"Name", {"STRAß"}, ciPart, 4},
        {"Name", {"stras"}, ciPart, 5},
        {"Name", {"öh"}, ciPart, 9},
        {"Name", {"oh"}, ciPart, 0},
        {"Name;Vorname", {"ABC", "X"}, ci, 7},
        {"Name;Vorname", {"abc", "x"}, cs, 0},
        {"Name;Vorname", {"abc", "Y"}, ci, 6},
        {"Name;Vorname", {"Öhler", QVariant()}, cs, 9},
        {"Name;Vorname", {"STRAßE", "dora"}, ci, 4},
        {"Name;Vorname", {"mü", "a"}, ciPart, 1},
        {"Vorname", {"BEN"}, ci, 2},
        {"Vorname;Name", {"ben", "müller"}, ci, 2},
    };
    for (const Case &c : cases) {
        for (DataSet *ds : std::initializer_list<DataSet *>{byName.get(), byNameCs.get(), byId.get(), &mem}) {
            ds->First();
            const bool found = ds->Locate(QString::fromUtf8(c.fields), c.values, c.options);
            const int id = found ? ds->FieldByName("IdNr").AsInteger() : 0;
            const QString path = ds == &mem ? QStringLiteral("memory table") : static_cast<Table *>(ds)->IndexName();
            EXPECT_EQ(id, c.expected) << c.fields << " " << c.values.value(0).toString().toStdString() << " ci "
                                      << c.options.caseInsensitive << " partial " << c.options.partialKey << " on '"
                                      << path.toStdString() << "'";
        }
    }
}

TEST_F(TableTest, FindNearestAndRangesOnCompoundKeysWithADescendingField)
{
    TableDef d = rdesk::db::test::teamDef();
    d.addIndex("KatDesc", "KatNr;StartNr", false, true, "StartNr");
    db->dropTable("Teiln");
    db->createTable(d);
    auto t = openTable("Teiln", "KatDesc");
    const QList<QPair<int, int>> teams{{1, 10}, {1, 20}, {1, 30}, {2, 15}, {2, 25}};
    int id = 1;
    for (const auto &k : teams)
        appendRow(*t, {{"IdNr", id++}, {"KatNr", k.first}, {"StartNr", k.second}});
    EXPECT_EQ(column(*t, "StartNr"), QList<int>({30, 20, 10, 25, 15}));
    struct Case
    {
        QVariantList key;
        int expected; // StartNr of the row found
    } cases[] = {{{1, 25}, 20}, {{1, 30}, 30}, {{1, 99}, 30}, {{1, 5}, 25}, {{2}, 25}, {{0}, 30}, {{3}, 15}};
    for (const Case &c : cases) {
        t->FindNearest(c.key);
        EXPECT_EQ(t->FieldByName("StartNr").AsInteger(), c.expected) << c.key.value(0).toInt() << "/"
                                                                     << c.key.value(1).toInt();
    }
    t->SetRange({1, 25}, {1, 10});
    EXPECT_EQ(column(*t, "StartNr"), QList<int>({20, 10}));
    appendRow(*t, {{"IdNr", 9}, {"KatNr", 1}, {"StartNr", 12}}); // inside: takes its key place
    EXPECT_EQ(t->RecNo(), 2);
    t->Refresh();
    EXPECT_EQ(column(*t, "StartNr"), QList<int>({20, 12, 10}));
}

TEST_F(TableTest, RangeTreatsNullKeysAsLowestInSqlAsInMemory)
{
    TableDef d = rdesk::db::test::runnerDef();
    d.addIndex("LegDesc", "LNr;IdNr", false, true, "LNr");
    db->dropTable("TeilnSt");
    db->createTable(d);
    fillRunners(2, 3);
    auto t = openTable("TeilnSt", "StLNr");
    t->SetRange({1}, {1, 2});
    EXPECT_EQ(column(*t, "IdNr"), QList<int>({11, 12}));
    appendRow(*t, {{"IdNr", 99}, {"StIdNr", 1}, {"LNr", QVariant()}}); // leg unknown: sorts first
    EXPECT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(t->RecNo(), 1);
    t->Refresh(); // read again through SQL: the same rows
    EXPECT_EQ(column(*t, "IdNr"), QList<int>({99, 11, 12}));
    t->SetRange({}, {1});
    EXPECT_EQ(column(*t, "IdNr"), QList<int>({99, 11, 12, 13}));
    t->SetRange({1, QVariant()}, {1, QVariant()});
    EXPECT_EQ(column(*t, "IdNr"), QList<int>({99}));

    t->SetIndexName("LegDesc"); // NULL comes last in a descending order
    t->SetRange({2}, {});
    EXPECT_EQ(column(*t, "IdNr"), QList<int>({12, 22, 11, 21, 99}));
    t->SetRange({3}, {1});
    EXPECT_EQ(column(*t, "IdNr"), QList<int>({13, 23, 12, 22, 11, 21}));
    appendRow(*t, {{"IdNr", 98}, {"StIdNr", 2}, {"LNr", QVariant()}});
    EXPECT_EQ(t->RecordCount(), 6); // outside
    t->Refresh();
    EXPECT_EQ(t->RecordCount(), 6);
}

TEST_F(TableTest, CancelRangeKeepsTheCurrentRow)
{
    fillRunners(3, 3);
    auto t = openTable("TeilnSt", "StLNr");
    t->SetRange({2}, {2});
    t->Last();
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 23);
    t->Edit();
    t->FieldByName("Name").SetAsString("X");
    t->CancelRange(); // posts the pending edit first, under the range it was made in
    EXPECT_FALSE(t->HasRange());
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->RecordCount(), 9);
    EXPECT_EQ(t->FieldByName("IdNr").AsInteger(), 23);
    EXPECT_EQ(t->RecNo(), 6);
    EXPECT_EQ(t->FieldByName("Name").AsString(), "X");
}

// Rows read ahead come from the row cache afterwards: a change another desk
// made since then is not seen until Refresh, while a row not read ahead is
// read when it is reached.
TEST_F(TableTest, PrefetchReadsScatteredRowsAheadOnTheStartOfTheOrderOnly)
{
    {
        Transaction tx(*db);
        fillRunners(60, 5); // 300 runners, id = team * 10 + leg
        tx.commit();
    }
    auto a = openTable("TeilnSt", "StLNr");
    // The record number of each key's first row (team s, leg l is (s - 1) * 5 + l), 0 for none.
    EXPECT_EQ(a->Prefetch("StIdNr;LNr", {{17, 3}, {48, 5}, {33, 1}, {99, 1}}), (std::vector<int>{83, 240, 161, 0}));
    EXPECT_EQ(a->Prefetch("StIdNr", {{52}}), std::vector<int>{256}); // a prefix of the order: all legs of team 52
    EXPECT_TRUE(a->Prefetch("Name", {{QStringLiteral("N40-2")}}).empty()); // not the order: nothing
    EXPECT_TRUE(a->Prefetch("LNr", {{4}}).empty());                        // not its start: nothing
    a->SetRecNo(240);
    EXPECT_EQ(a->FieldByName("IdNr").AsInteger(), 485);
    // a write behind the cursors' backs (another desk's): the rows read
    // ahead keep what they read
    db->run(QStringLiteral("UPDATE \"TeilnSt\" SET \"Name\" = 'neu' WHERE \"IdNr\" IN (173, 485, 331, 522, 525, 402, 234)"));
    const struct
    {
        int team, leg;
        const char *name;
    } cases[] = {{17, 3, "N17-3"}, {48, 5, "N48-5"}, {33, 1, "N33-1"}, {52, 2, "N52-2"},
                 {52, 5, "N52-5"}, {40, 2, "neu"},   {23, 4, "neu"}};
    for (const auto &c : cases) {
        ASSERT_TRUE(a->Locate("StIdNr;LNr", QVariantList{c.team, c.leg})) << c.team;
        EXPECT_EQ(a->FieldByName("Name").AsString(), QLatin1String(c.name)) << c.team << "/" << c.leg;
    }
    a->Refresh();
    ASSERT_TRUE(a->Locate("StIdNr;LNr", QVariantList{17, 3}));
    EXPECT_EQ(a->FieldByName("Name").AsString(), QStringLiteral("neu"));
}

// Keys that are all integers are searched as integers: the searches give
// the rows the variant comparison gives, also after posts and deletes of
// this cursor, and once a key is null.
TEST_F(TableTest, IntegerKeysAreFoundAfterPostsDeletesAndANullKey)
{
    fillRunners(20, 3); // id = team * 10 + leg
    auto t = openTable("TeilnSt", "StLNr");
    auto found = [&](const QVariantList &key) { return t->FindKey(key) ? t->FieldByName("IdNr").AsInteger() : 0; };
    auto located = [&](const QVariantList &key) {
        return t->Locate("StIdNr;LNr", key) ? t->FieldByName("IdNr").AsInteger() : 0;
    };
    auto nearest = [&](const QVariantList &key) {
        t->FindNearest(key);
        return t->FieldByName("IdNr").AsInteger();
    };
    EXPECT_EQ(found({7, 2}), 72);
    EXPECT_EQ(located({20, 3}), 203);
    EXPECT_EQ(found({21, 1}), 0);
    EXPECT_EQ(found({qint64(7), true}), 71); // a boolean key part counts as 1
    appendRow(*t, {{"IdNr", 999}, {"StIdNr", 7}, {"LNr", 4}});
    EXPECT_EQ(found({7, 4}), 999);
    EXPECT_EQ(nearest({7, 5}), 81);
    ASSERT_EQ(located({5, 2}), 52);
    t->Delete();
    EXPECT_EQ(found({5, 2}), 0);
    EXPECT_EQ(found({5, 3}), 53);
    EXPECT_EQ(nearest({5, 2}), 53);
    appendRow(*t, {{"IdNr", 998}, {"StIdNr", QVariant()}, {"LNr", 1}}); // sorts first
    EXPECT_EQ(found({5, 3}), 53);
    EXPECT_EQ(nearest({0}), 11);
    EXPECT_EQ(located({QVariant(), 1}), 998);
    EXPECT_EQ(found({5.0, 3}), 53); // a number of another type
    t->Refresh();
    EXPECT_EQ(located({7, 4}), 999);
    EXPECT_EQ(nearest({}), 998);
}

} // namespace

// A window holds its tables as members and adds handlers that reach into it:
// when it is destroyed with a table still open, the table goes after the
// window's own parts. Closing it then runs none of its handlers and sends no
// signal; closed while its owner lives, it runs them as ever.
TEST_F(TableTest, ATableDestroyedWhileOpenRunsNoHandlerAndSendsNoSignal)
{
    fillTeams(2);
    const auto storedTable = [this]() -> std::unique_ptr<DataSet> { return openTable("Teiln"); };
    const auto memoryTable = []() -> std::unique_ptr<DataSet> {
        auto m = std::make_unique<MemTable>();
        m->AddField("IdNr", FieldType::Integer);
        m->Open();
        m->Append();
        m->FieldByName("IdNr").SetAsInteger(1);
        m->Post();
        return m;
    };
    const std::pair<const char *, std::function<std::unique_ptr<DataSet>()>> kinds[] = {
        {"stored table", storedTable}, {"memory table", memoryTable}};
    for (const auto &[name, make] : kinds) {
        SCOPED_TRACE(name);
        int handlers = 0, sent = 0;
        const auto watch = [&](DataSet &t) {
            for (Event<DataSet &> *e : {&t.BeforeClose, &t.AfterClose, &t.BeforeCancel, &t.AfterCancel})
                e->add([&handlers](DataSet &) { ++handlers; });
            for (auto signal : {&DataSet::dataReset, &DataSet::stateChanged})
                QObject::connect(&t, signal, [&sent] { ++sent; });
        };
        std::unique_ptr<DataSet> t = make();
        watch(*t);
        t->Close();
        EXPECT_EQ(handlers, 2);
        EXPECT_GT(sent, 0);

        t = make();
        watch(*t);
        t->Edit();
        handlers = sent = 0;
        bool destroyed = false;
        QObject::connect(t.get(), &QObject::destroyed, [&destroyed] { destroyed = true; });
        t.reset();
        EXPECT_EQ(handlers, 0);
        EXPECT_EQ(sent, 0);
        EXPECT_TRUE(destroyed); // a grid over it still hears that it is gone
    }
}
