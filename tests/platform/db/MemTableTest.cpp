// Memory tables and the text order.

#include "platform/db/Db.h"

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace rdesk::db;

namespace {

// Checks the ordering, filtering and text input of tables held in memory against literal results.
// makeList() fills a table with six rows in a fixed order, and the AutoInc field Nr gives them the
// numbers 1 to 6, so numbers() can describe an order of rows as a list of those numbers. The
// collation test does without that table: it sorts one list of words by SQLite and by
// compareText() and expects the two to agree. The last test puts typed decimals through fields
// under two default locales.
MemTable *makeList(MemTable &m)
{
    m.AddField("KatNr", FieldType::Integer);
    m.AddField("Name", FieldType::String, 20);
    m.AddField("LNr", FieldType::Smallint);
    m.AddField("Nr", FieldType::AutoInc);
    m.Open();
    const QList<QVariantList> rows{{2, "müller", 1}, {1, "Zbinden", 2}, {2, "Meier", 2},
                                   {1, "Aebi", 1},   {2, "MÜLLER", 2},  {1, "aebi", 3}};
    for (const auto &r : rows) {
        m.Append();
        m.FieldByName("KatNr").SetValue(r[0]);
        m.FieldByName("Name").SetValue(r[1]);
        m.FieldByName("LNr").SetValue(r[2]);
        m.Post();
    }
    return &m;
}

// Walks the dataset from First() to Eof, so rows hidden by a filter are missing from the list, and
// the cursor is left at the end. A test that cares about the position has to move again
// afterwards.
QList<int> numbers(DataSet &ds)
{
    QList<int> out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName("Nr").AsInteger();
    return out;
}

TEST(MemTable, MultiFieldSortIsCaseInsensitiveAndStable)
{
    MemTable m;
    makeList(m);
    EXPECT_EQ(numbers(m), QList<int>({1, 2, 3, 4, 5, 6}));
    m.SortOnFields("KatNr;Name");
    // equal names keep their order: Aebi (4) before aebi (6), müller (1) before MÜLLER (5)
    EXPECT_EQ(numbers(m), QList<int>({4, 6, 2, 3, 1, 5}));
    // With letter case counted, small letters come first: aebi (6) before Aebi (4). Were case
    // still ignored, the stable sort would have kept 4 before 6 from the sort above.
    m.SortOnFields("Name", false);
    EXPECT_EQ(numbers(m), QList<int>({6, 4, 3, 1, 5, 2}));
    // Descending by LNr, where ties keep the order of the previous sort and not that of insertion:
    // rows 3, 5 and 2 share LNr 2 and stood in that order before.
    m.SortOnFields("LNr", true, true);
    EXPECT_EQ(numbers(m), QList<int>({6, 3, 5, 2, 4, 1}));
}

TEST(MemTable, InsertAppendFilterBookmarksAndClose)
{
    MemTable m;
    makeList(m);
    m.SetRecNo(3);
    // Taken before the insert moves row 3 from record 3 to record 4, so going back to it later
    // shows that a bookmark follows its row and not the position.
    const Bookmark bm = m.GetBookmark();
    m.Insert();
    m.FieldByName("Name").SetAsString("Neu");
    m.Post();
    EXPECT_EQ(m.RecNo(), 3); // before the row it stood on
    EXPECT_EQ(m.FieldByName("Nr").AsInteger(), 7);
    // The inserted row 7 got no KatNr, so it fails this filter along with rows 2, 4 and 6.
    m.SetOnFilterRecord([](DataSet &ds) { return ds.FieldByName("KatNr").AsInteger() == 2; });
    m.SetFiltered(true);
    EXPECT_EQ(numbers(m), QList<int>({1, 3, 5}));
    // Rows 1 and 5 both match when case is ignored; the first in order is the one found.
    ASSERT_TRUE(m.Locate("Name", QString("mÜller"), loCaseInsensitive));
    EXPECT_EQ(m.FieldByName("Nr").AsInteger(), 1);
    m.GotoBookmark(bm);
    EXPECT_EQ(m.FieldByName("Nr").AsInteger(), 3);
    // The post changes KatNr from 2 to 1, so row 3 drops out of the filtered view but still counts
    // among the seven rows below.
    m.Edit();
    m.FieldByName("KatNr").SetAsInteger(1);
    m.Post();
    EXPECT_EQ(numbers(m), QList<int>({1, 5}));
    m.SetFiltered(false);
    EXPECT_EQ(m.RecordCount(), 7);
    m.Close();
    m.Open();
    EXPECT_TRUE(m.IsEmpty()); // closing forgets the rows
}

TEST(Collation, OrderOfTextsMatchesSqlite)
{
    const QStringList words{"Zürich", "zurich", "Zug", "Äbi", "abi", "Abi", "Strasse", "Straße", "STRASSE",
                            "Öl", "Ol", "oel", "é", "e", "E", "Bäch", "Bach", "bach", "", "1a", "a-b", "ab"};
    QTemporaryDir dir;
    auto db = Database::open(dir.path(), true);
    db->run("CREATE TABLE w (t TEXT)");
    for (const QString &w : words)
        db->run("INSERT INTO w VALUES (?)", {w});
    for (bool cs : {false, true}) {
        QStringList bySql;
        QSqlQuery q = db->run(QStringLiteral("SELECT t FROM w ORDER BY t COLLATE %1").arg(cs ? CollationCS : CollationCI));
        while (q.next())
            bySql << q.value(0).toString();
        q.finish();
        QStringList byCpp = words;
        std::stable_sort(byCpp.begin(), byCpp.end(),
                         [cs](const QString &a, const QString &b) { return compareText(a, b, cs) < 0; });
        // No word occurs twice in the list, so with case counted there are no ties and the two
        // orders must be identical.
        if (cs) {
            EXPECT_EQ(bySql, byCpp);
        } else { // equal texts may come in any order from SQL: compare by folding
            for (int i = 0; i < bySql.size(); ++i)
                EXPECT_EQ(compareText(bySql.at(i), byCpp.at(i), false), 0) << i;
        }
    }
    // The expected results are exactly -1, 0 or 1. Accents and ß decide only when the base letters
    // are equal: "Muller" comes before "Müller", yet "Öl" comes before "Om" because l precedes m,
    // and "Straße" before "Strasse1" because the latter is longer.
    struct Case
    {
        const char *a;
        const char *b;
        int ci;
        int cs;
    } cases[] = {
        {"Müller", "MÜLLER", 0, -1}, {"Muller", "Müller", -1, -1}, {"Mueller", "Muller", -1, -1},
        {"Strasse", "Straße", -1, -1}, {"Straße", "Strasse1", -1, -1}, {"a", "B", -1, -1},
        {"Öl", "Om", -1, -1},          {"abc", "ab", 1, 1},            {"x", "x", 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(compareText(QString::fromUtf8(c.a), QString::fromUtf8(c.b), false), c.ci) << c.a << " " << c.b;
        EXPECT_EQ(compareText(QString::fromUtf8(c.a), QString::fromUtf8(c.b), true), c.cs) << c.a << " " << c.b;
    }
    EXPECT_TRUE(startsWithText("Müller", "mü", false));
    EXPECT_FALSE(startsWithText("Müller", "mu", false));
    EXPECT_TRUE(startsWithText("Straße", "STRAß", false));
    EXPECT_FALSE(startsWithText("Straße", "STRASS", false)); // ß is not ss, as in equality
}

} // namespace

// A length or amount typed into a field without an editor of its own: a
// comma and a point both mark the decimals in every locale, and a text that
// is no number is refused, the field keeping its value.
TEST(FieldText, DecimalFieldsReadCommaAndPointInEveryLocale)
{
    // Holds the default locale of the process, which the loop replaces; without putting it back,
    // later tests would run under the German one.
    const QLocale before;
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        MemTable t;
        t.AddField(QStringLiteral("BahnKm"), FieldType::Float);
        t.AddField(QStringLiteral("Geld"), FieldType::Currency);
        t.Open();
        t.Append();
        Field &km = t.FieldByName(QStringLiteral("BahnKm"));
        Field &money = t.FieldByName(QStringLiteral("Geld"));
        // Each locale reads one of these marks as its group separator, the comma in the C locale
        // and the point in the German one, so plain locale parsing would not take both as
        // decimals.
        for (const char *typed : {"4,5", "4.5"}) {
            km.SetAsString(QString::fromLatin1(typed));
            EXPECT_DOUBLE_EQ(km.AsFloat(), 4.5) << typed << " " << locale.name().toStdString();
            money.SetAsString(QString::fromLatin1(typed) + QStringLiteral("0"));
            EXPECT_DOUBLE_EQ(money.AsFloat(), 4.5) << typed << " " << locale.name().toStdString();
        }
        EXPECT_THROW(km.SetAsString(QStringLiteral("4,5,0")), EConvertError);
        EXPECT_DOUBLE_EQ(km.AsFloat(), 4.5);
        t.Cancel();
    }
    QLocale::setDefault(before);
}
