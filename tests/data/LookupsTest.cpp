// Club, category and address texts, team names and person-name splits.

#include "data/Lookups.h"

#include "platform/db/MemTable.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace rdesk;

namespace {

// A memory table with text fields `names` (integer fields for names that
// end in "Nr") and one row per entry of `rows`.
class Rows
{
public:
    // Fields are added before Open and rows after it. The suffix alone picks the type: "ClubNr" or
    // "IdNr" becomes an integer field, while "PLZ" or "Ort" becomes a string of 30. The values of
    // a row go in by position, so they must follow the order of `names`.
    Rows(std::initializer_list<const char *> names, std::initializer_list<std::initializer_list<QVariant>> rows)
    {
        for (const char *n : names) {
            const QString name = QLatin1String(n);
            if (name.endsWith(QLatin1String("Nr")))
                t.AddField(name, db::FieldType::Integer);
            else
                t.AddField(name, db::FieldType::String, 30);
        }
        t.Open();
        for (const auto &row : rows) {
            t.Append();
            int i = 0;
            for (const QVariant &v : row)
                t.Fields(i++).SetValue(v);
            t.Post();
        }
        // Appending leaves the table on the last row. ClubText and AdressLine take no number and
        // read the current row, so the tests count on starting at the first entry.
        t.First();
    }
    db::MemTable t;
};

} // namespace

TEST(Lookups, ClubTexts)
{
    Rows clubs({"ClubNr", "Ort", "Abk"}, {{3, "Bern", "KTV"}, {0, "Vakant", ""}, {4, "Thun", ""}});
    EXPECT_EQ(ClubText(clubs.t), "KTV Bern");
    EXPECT_EQ(ClubTextOrtFirst(clubs.t), "Bern KTV");
    // The last row has an empty Abk: neither order may leave a stray blank beside "Thun".
    clubs.t.Last();
    EXPECT_EQ(ClubText(clubs.t), "Thun");
    EXPECT_EQ(ClubTextOrtFirst(clubs.t), "Thun");

    struct Case
    {
        int nr;
        QString expected;
    };
    for (const Case &c : {Case{3, "KTV Bern"}, Case{0, "Vakant"}, Case{-1, ""}, Case{9, "???"}})
        EXPECT_EQ(ClubNameById(c.nr, clubs.t), c.expected) << c.nr;
    // Called only for its side effect: the lookup moves the caller's table, so a position held
    // before the call is lost.
    ClubNameById(4, clubs.t);
    EXPECT_EQ(clubs.t.FieldByName("Ort").AsString(), "Thun") << "the table stands on the club";

    Rows noAbk({"ClubNr", "Ort"}, {{3, "Bern"}});
    EXPECT_EQ(ClubText(noAbk.t), "???");
    EXPECT_EQ(ClubTextOrtFirst(noAbk.t), "???");
    EXPECT_EQ(ClubNameById(3, noAbk.t), "???");
}

TEST(Lookups, CategoryTexts)
{
    Rows kats({"KatNr", "KatKurz", "KatLang"}, {{1, "H21", "Herren 21"}, {2, "D21", "Damen 21"}});
    struct Case
    {
        int nr;
        QString kurz, lang;
    };
    for (const Case &c : {Case{2, "D21", "Damen 21"}, Case{1, "H21", "Herren 21"}, Case{-1, "", ""},
                          Case{7, "???", "???"}}) {
        EXPECT_EQ(KatKurzById(c.nr, kats.t), c.kurz) << c.nr;
        EXPECT_EQ(KatLangById(c.nr, kats.t), c.lang) << c.nr;
    }
    Rows noLang({"KatNr", "KatKurz"}, {{1, "H21"}});
    EXPECT_EQ(KatLangById(1, noLang.t), "???");
}

TEST(Lookups, AddressLines)
{
    // Empty parts keep their separators, so the second row with its name gives four commas around
    // "Postfach".
    Rows adr({"IdNr", "Name", "Strasse", "Zus", "PLZ", "Ort"},
             {{1, "Anna", "Hauptgasse 1", "", "3000", "Bern"}, {2, "", "", "Postfach", "", ""}});
    EXPECT_EQ(AdressLine(adr.t, false), "Hauptgasse 1, , 3000, Bern");
    EXPECT_EQ(AdressLine(adr.t, true), "Anna, Hauptgasse 1, , 3000, Bern");
    EXPECT_EQ(AdressById(2, adr.t, true), ", , Postfach, , ");
    EXPECT_EQ(AdressById(3, adr.t, false), "");
    EXPECT_EQ(AdressById(-1, adr.t, false), "");
    Rows noZus({"IdNr", "Strasse"}, {{1, "Weg"}});
    EXPECT_EQ(AdressLine(noZus.t, false), "???");
    EXPECT_EQ(AdressById(1, noZus.t, false), "???");
}

TEST(Lookups, TeamDisplayName)
{
    Rows clubs({"ClubNr", "Ort", "Abk"}, {{3, "Bern", "KTV"}});
    struct Case
    {
        QVariant clubNr;
        QString stBez;
        QString expected;
    };
    const Case cases[] = {
        {3, "1", "KTV Bern 1"},
        {3, "", "KTV Bern"},
        {9, "", "???"},
        {9, "2", "??? 2"},
        {-1, "Reserve", "Reserve"},
        {QVariant(), "Reserve", "Reserve"},
    };
    for (const Case &c : cases) {
        Rows team({"ClubNr", "StBez"}, {{c.clubNr, c.stBez}});
        QString text;
        TeamDisplayName(team.t, clubs.t, text);
        EXPECT_EQ(text, c.expected) << c.clubNr.toInt() << " " << c.stBez.toStdString();
    }
}

TEST(SplitNameText, ByLayout)
{
    struct Case
    {
        QString text;
        int layout;
        QString family, given;
    };
    // Layout 0 splits at the first blank with the given name in front, layout 1 at the last blank
    // with the family name in front, layout 2 at the comma only. Layout 3 leaves the text
    // untouched, blanks included, and layout 4 just trims it.
    const Case cases[] = {
        {"Anna Maria Muster", 0, "Maria Muster", "Anna"},
        {"Anna Maria Muster", 1, "Anna Maria", "Muster"},
        {"Anna Maria Muster", 2, "Anna Maria Muster", ""},
        {"Muster, Anna", 2, "Muster", "Anna"},
        {"Muster", 0, "Muster", ""},
        {"Muster", 1, "Muster", ""},
        {"Muster", 2, "Muster", ""},
        {" Muster", 1, "Muster", ""},          // a blank only in front splits nothing
        {"  Anna  Muster ", 3, "  Anna  Muster ", ""},
        {" Anna Muster ", 4, "Anna Muster", ""},
        {"", 0, "", ""},
    };
    for (const Case &c : cases) {
        // `family` carries the whole text in and the family name out. `given` starts as "old", so
        // an expected "" proves that it is cleared when nothing splits.
        QString family = c.text;
        QString given = QStringLiteral("old");
        SplitNameText(family, given, c.layout);
        EXPECT_EQ(family, c.family) << c.text.toStdString() << " / " << c.layout;
        EXPECT_EQ(given, c.given) << c.text.toStdString() << " / " << c.layout;
    }
}

TEST(SplitNameText, RunnerRow)
{
    Rows runner({"Name", "Vorname"}, {{"Brenck, Halvar", "x"}});
    // The split writes both fields of the current row, so the row has to be in edit state first.
    // The results are read back before any Post.
    runner.t.Edit();
    SplitRunnerName(runner.t, 2);
    EXPECT_EQ(runner.t.FieldByName("Name").AsString(), "Brenck");
    EXPECT_EQ(runner.t.FieldByName("Vorname").AsString(), "Halvar");
}
