// Filter texts: grammar errors, and the same rows whether evaluated in SQL
// (stored table) or in C++ (memory table).

#include "DbFixture.h"

using namespace rdesk::db;
using rdesk::db::test::DbTest;
using rdesk::db::test::appendRow;

namespace {

// Positions in the messages count from 1, and a text that ends too early is reported one past its
// end: "KatNr =" has 7 characters, hence "Stelle 8". In "KatNr == 3" the same place is the second
// equals sign.
TEST(Filter, BadTextsRaiseAClearErrorWithThePosition)
{
    struct Case
    {
        const char *text;
        const char *part;
    } cases[] = {
        {"KatNr =", "Stelle 8"},
        {"(KatNr = 3", "')' erwartet"},
        {"KatNr = 'abc", "Hochkomma"},
        {"KatNr == 3", "Stelle 8"},
        {"KatNr 3", "Vergleichsoperator"},
        {"3 = 4", "ohne Feld"},
        {"KatNr = 3 and", "Stelle 14"},
        {"KatNr = 3x", "Zahl"},
        {"KatNr < NULL", "NULL nur"},
        {"KatNr = 3; drop table Teiln", "Zeichen ';'"},
    };
    for (const Case &c : cases) {
        try {
            FilterExpr::parse(QString::fromUtf8(c.text));
            // Records the failure and goes on, so one text that wrongly parses does not hide the
            // results of the others.
            ADD_FAILURE() << c.text << " parsed";
        } catch (const EFilterError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.part))) << c.text << ": " << e.what();
        }
    }
    // A blank text is no error; it parses to an empty expression.
    EXPECT_TRUE(FilterExpr::parse("  ").isEmpty());
}

// Holds the same six runners twice, in a stored table and in a memory table, so that one filter
// text can be checked against both ways of evaluating it.
class FilterTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        auto t = openTable("TeilnSt");
        // Rows 1 and 2 differ in the name only by case, and rows 2, 4 and 6 each have a null in
        // another field, so comparisons with unknown values come up in card, first name and name.
        const QList<QList<QVariant>> rows{
            {1, 1, 1, "Müller", "Anna", 100},  {2, 1, 2, "MÜLLER", "Ben", QVariant()},
            {3, 2, 1, "Meier", "O'Neil", 300}, {4, 2, 2, "Zürcher", QVariant(), -1},
            {5, 3, 1, "abt", "Eva", 500},      {6, 3, 2, QVariant(), "Udo", 600},
        };
        for (const auto &r : rows)
            appendRow(*t, {{"IdNr", r[0]}, {"StIdNr", r[1]}, {"LNr", r[2]}, {"Name", r[3]}, {"Vorname", r[4]},
                           {"SIKartenNr", r[5]}});
        // Opened afresh after the appends; the memory table is then filled from what this cursor
        // reads. Values are copied by field index, so both tables need the same field order.
        stored = openTable("TeilnSt");
        mem.SetFieldDefs(runnerDef().fields);
        mem.Open();
        stored->First();
        while (!stored->Eof()) {
            mem.Append();
            for (int i = 0; i < stored->FieldCount(); ++i)
                mem.Fields(i).SetValue(stored->Fields(i).Value());
            mem.Post();
            stored->Next();
        }
    }
    // Filtering is off while text and option change, so a new text is not run with the case option
    // of the previous one. The ids come back in cursor order, and the order counts in the
    // comparison.
    static QList<int> ids(DataSet &ds, const QString &filter, bool ci)
    {
        ds.SetFiltered(false);
        ds.SetFilter(filter);
        ds.SetFilterOptions(FilterOptions{ci});
        ds.SetFiltered(true);
        return column(ds, "IdNr");
    }
    static TableDef runnerDef() { return rdesk::db::test::runnerDef(); }

    std::unique_ptr<Table> stored;
    MemTable mem;
};

TEST_F(FilterTest, SqlAndMemoryEvaluationAgree)
{
    // AND binds tighter than OR: in the third case lnr >= 2 gives rows 2, 4 and 6, the card
    // condition leaves 6, and stidnr = 1 adds 1 and 2. Grouped the other way, row 2 would drop out
    // for its null card.
    struct Case
    {
        const char *text;
        bool ci;
        // Rows with a null in a compared field are missing here unless the text asks for null.
        // "[Name] > 'Z'" expects only row 4, not "abt" in row 5, although a small a has a higher
        // character code than Z: names are not ordered by code.
        QList<int> expected;
    } cases[] = {
        {"StIdNr=2", false, {3, 4}},
        {"(StIdNr = 1) and (LNr = 2)", false, {2}},
        {"stidnr = 1 OR lnr >= 2 AND SIKartenNr > 0", false, {1, 2, 6}},
        {"not (SIKartenNr = 100)", false, {3, 4, 5, 6}}, // null card: unknown, not passed
        {"SIKartenNr = NULL", false, {2}},
        {"SIKartenNr is not null and SIKartenNr <> -1", false, {1, 3, 5, 6}},
        {"Name = 'müller'", false, {}},
        {"Name = 'müller'", true, {1, 2}},
        {"Name = 'Muller'", true, {}},
        {"Name < 'n'", true, {1, 2, 3, 5}},
        {"Vorname = 'O''Neil'", false, {3}},
        {"[Name] > 'Z'", false, {4}},
        {"LNr = '2'", false, {2, 4, 6}},
        {"SIKartenNr > 1e2", false, {3, 5, 6}},
        // a number literal keeps its value against an integer field: no rounding, no range error
        {"LNr > 1.5", false, {2, 4, 6}},
        {"LNr = 1.5", false, {}},
        {"SIKartenNr >= 100.5", false, {3, 5, 6}},
        {"LNr < 100000", false, {1, 2, 3, 4, 5, 6}},
        {"LNr > -40000", false, {1, 2, 3, 4, 5, 6}},
        {"Vorname > Name", true, {3, 5}},
    };
    for (const Case &c : cases) {
        // Both evaluations are held to the same written list, not just to each other, so an error
        // common to both still shows.
        EXPECT_EQ(ids(*stored, QString::fromUtf8(c.text), c.ci), c.expected) << "table: " << c.text;
        EXPECT_EQ(ids(mem, QString::fromUtf8(c.text), c.ci), c.expected) << "memory: " << c.text;
    }
}

TEST_F(FilterTest, BooleanAndMoneyFieldsAgreeToo)
{
    auto teams = openTable("Teiln");
    // Team 3 has neither flag nor fee, so it may appear only under "is null"; even "not (Bezahlt =
    // true)" leaves it out and gives team 2 alone.
    const QList<QVariantList> rows{{1, true, 12.5}, {2, false, 0.0}, {3, QVariant(), QVariant()}, {4, true, 30.0}};
    for (const QVariantList &r : rows)
        appendRow(*teams, {{"IdNr", r[0]}, {"Bezahlt", r[1]}, {"Startgeld", r[2]}});
    teams = openTable("Teiln"); // values as read back from the file
    MemTable copy;
    copy.SetFieldDefs(rdesk::db::test::teamDef().fields);
    copy.Open();
    for (teams->First(); !teams->Eof(); teams->Next()) {
        copy.Append();
        for (int i = 0; i < teams->FieldCount(); ++i)
            copy.Fields(i).SetValue(teams->Fields(i).Value());
        copy.Post();
    }
    struct Case
    {
        // A flag may be compared with TRUE, 1 or 'T' alike, and a quoted amount may use a decimal
        // comma: '12,5' matches the 12.5 of team 1.
        const char *text;
        QList<int> expected;
    } cases[] = {
        {"Bezahlt = TRUE", {1, 4}},           {"Bezahlt = false", {2}},
        {"Bezahlt <> True", {2}},             {"Bezahlt = 1", {1, 4}},
        {"Bezahlt = 'T'", {1, 4}},            {"not (Bezahlt = true)", {2}},
        {"Bezahlt is null", {3}},             {"Startgeld > 12", {1, 4}},
        {"Startgeld = 30", {4}},              {"Startgeld <= 12.5 and Bezahlt = true", {1}},
        {"Startgeld >= '12,5'", {1, 4}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ids(*teams, QString::fromUtf8(c.text), false), c.expected) << "table: " << c.text;
        EXPECT_EQ(ids(copy, QString::fromUtf8(c.text), false), c.expected) << "memory: " << c.text;
    }
}

TEST_F(FilterTest, BadFilterChangesNothingAndUnknownFieldsAreRefused)
{
    // A valid filter is active first, so that each refused text below has something it could have
    // damaged.
    stored->SetFilter("StIdNr = 1");
    stored->SetFiltered(true);
    // The error comes from SetFilter itself, for bad grammar as well as for unknown fields and for
    // a value that does not fit the field's type.
    EXPECT_THROW(stored->SetFilter("StIdNr = "), EFilterError);
    EXPECT_THROW(stored->SetFilter("Nope = 1"), EFilterError);
    EXPECT_THROW(stored->SetFilter("LNr = 'x'"), EFilterError);
    // text against number would compare by different rules in SQL and in memory
    EXPECT_THROW(stored->SetFilter("Name = LNr"), EFilterError);
    EXPECT_THROW(stored->SetFilter("SIKartenNr < Vorname"), EFilterError);
    EXPECT_EQ(stored->Filter(), "StIdNr = 1");
    // Reading the rows again shows that the old filter still works, beyond its text being kept.
    EXPECT_EQ(column(*stored, "IdNr"), QList<int>({1, 2}));
    auto t = openTable("TeilnSt");
    EXPECT_EQ(t->RecordCount(), 6); // nothing was executed against the table
}

TEST_F(FilterTest, RecordCallbackFiltersAndSeesEachRow)
{
    // Text and callback must both pass: LNr = 1 gives rows 1, 3 and 5, and the callback drops row
    // 1, whose card is 100.
    stored->SetOnFilterRecord([](DataSet &ds) { return ds.FieldByName("SIKartenNr").AsInteger() > 200; });
    stored->SetFilter("LNr = 1");
    stored->SetFiltered(true);
    EXPECT_EQ(column(*stored, "IdNr"), QList<int>({3, 5}));
    ASSERT_TRUE(stored->Locate("IdNr", 5));
    stored->Edit();
    // 7 is not above 200, so the row fails the callback once posted while it still meets the text
    // filter.
    stored->FieldByName("SIKartenNr").SetAsInteger(7);
    stored->Post(); // leaves through the callback
    EXPECT_EQ(column(*stored, "IdNr"), QList<int>({3}));
    // Locate searches only rows that pass the filter: row 5 is still in the table but is not
    // found.
    EXPECT_FALSE(stored->Locate("IdNr", 5));
}

} // namespace
