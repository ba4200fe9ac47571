// Lost cards: list rows, interface lines, the event check and the import.

#include "devices/lostcards/NavSILost.h"
#include "devices/lostcards/NavSILostImport.h"

#include "data/Allgemein.h"
#include "data/EventFixture.h"
#include "data/Lookups.h"
#include "frame/ShortDate.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "support/KeyboardUser.h"
#include "support/QtTestHelpers.h"

namespace rdesk {
namespace {

// Gives the day number of midnight, so it has no fraction and compares equal to an imported date.
double days(int y, int m, int d) { return DateTimeToDays(QDateTime(QDate(y, m, d), QTime(0, 0))); }

// Tests the functions behind the lost-card windows without opening a window. The import tests
// write a file, run it into one SILost table and then look at the counts and at the table itself.
class LostCardsTest : public test::EventFixture
{
protected:
    // Opens the table at the first call and returns the same object afterwards. Since the cursor
    // is shared as well, a field can be read directly after textOf or Locate has moved to a row.
    db::Table &lost() { return m_lost ? *m_lost : *(m_lost = &table(QStringLiteral("SILost"), {}, true)); }
    void addLost(int card, double date, const QString &text)
    {
        addRow(lost(), {{"SIKartenNr", card}, {"Datum", date}, {"Text", text}});
    }
    // The name is the same at every call, so a test that imports several times keeps reusing one
    // file.
    QString writeFile(const QStringList &lines)
    {
        const QString name = folder.file(QStringLiteral("lost.csv"));
        EXPECT_TRUE(writeTextLines(name, lines));
        return name;
    }
    // Runs an import in the order it requires: CheckInput first, then Run. CheckInput throws
    // ESilentAbort for a missing file or a wrong format line, and Run is then not reached, so the
    // list stays untouched.
    TLostCardImportResult import(const QStringList &lines, bool replace, QChar sep = QLatin1Char(';'),
                                 const QString &quote = QStringLiteral("\""), bool csv = true)
    {
        TLostCardImportOptions o;
        o.FileName = writeFile(lines);
        o.Csv = csv;
        o.Separator = sep;
        o.StringDelimiter = quote;
        o.Replace = replace;
        TSILostImport imp(o);
        // The expected format line has to use the separator of the file: with a comma it becomes
        // "Datum,Chip,Text,".
        imp.CheckInput(QString(header).replace(QLatin1Char(';'), sep));
        return imp.Run(lost());
    }
    QString textOf(int card)
    {
        return lost().Locate(QStringLiteral("SIKartenNr"), card) ? lost().FieldByName(QStringLiteral("Text")).AsString()
                                                                 : QStringLiteral("<none>");
    }

    // Members are initialised in the order they are declared, so the two day numbers must stand
    // before d1 and d2, which are made from them.
    const double March1 = days(2026, 3, 1);
    const double May2 = days(2026, 5, 2);
    const QString header = QStringLiteral("Datum;Chip;Text;");
    const QString d1 = ShortDateText(March1);
    const QString d2 = ShortDateText(May2);

private:
    // Null until lost() is first called. The table belongs to the base fixture, so it is not
    // deleted here.
    db::Table *m_lost = nullptr;
};

TEST_F(LostCardsTest, ListRowsAndInterfaceLines)
{
    addLost(123456, March1, QStringLiteral("im Wald"));
    // LostCardListRow takes no card number but reads the current row, so the cursor has to be
    // placed first.
    ASSERT_TRUE(lost().Locate(QStringLiteral("SIKartenNr"), 123456));
    const TLostCardRow row = LostCardListRow(lost());
    EXPECT_EQ(row.Fields.value(lfDate), d1);
    EXPECT_EQ(row.Fields.value(lfCard), QStringLiteral("123456"));
    EXPECT_EQ(row.Fields.value(lfText), QStringLiteral("im Wald"));
    // In the CSV form the text alone is enclosed in the string delimiter, and a separator also
    // follows the last field.
    EXPECT_EQ(LostCardInterfaceLine(lost(), 123456, lkCsv, QLatin1Char(';'), QStringLiteral("\"")),
              d1 + QStringLiteral(";123456;\"im Wald\";"));
    const QString ssd = LostCardInterfaceLine(lost(), 123456, lkSsd, QLatin1Char(';'), QString());
    // The fixed-width line has 10 characters for the date, 8 for the card and the remaining 60 for
    // the text. The six digits of the card are right-aligned, hence the two blanks in front. The
    // text is filled up with blanks, which is why it is trimmed before comparing.
    EXPECT_EQ(ssd.size(), 78);
    EXPECT_EQ(ssd.mid(10, 8), QStringLiteral("  123456"));
    EXPECT_EQ(ssd.mid(18).trimmed(), QStringLiteral("im Wald"));
    // A card that is not in the list gives this marker instead of an empty line.
    EXPECT_EQ(LostCardInterfaceLine(lost(), 999, lkCsv, QLatin1Char(';'), QString()), QStringLiteral("???"));
}

// The file is the same whatever the machine's locale: its dates are written
// as the program writes them in German, and read back so in every locale (an
// American locale read 02.05.2026 as the 5th of February).
TEST_F(LostCardsTest, TheFileDateIsTheSameInEveryLocale)
{
    addLost(123456, March1, QStringLiteral("im Wald"));
    for (const char *locale : {"C", "de_DE", "en_US", "fr_FR"}) {
        SCOPED_TRACE(locale);
        // The locale holds for one pass of the loop, so the next one does not start from it.
        const test::ScopedLocale scoped(locale);
        EXPECT_EQ(LostCardInterfaceLine(lost(), 123456, lkCsv, QLatin1Char(';'), QStringLiteral("\"")),
                  QStringLiteral("01.03.2026;123456;\"im Wald\";"));
        EXPECT_EQ(LostCardInterfaceLine(lost(), 123456, lkSsd, QLatin1Char(';'), QString()).left(10),
                  QStringLiteral("01.03.2026"));
        // Day and month are both at most 12, so reading them in the wrong order would still give a
        // valid date and count as inserted. Hence the stored date is compared too, not just the
        // count.
        const TLostCardImportResult r = import({header, QStringLiteral("02.05.2026;8;am Bach;")}, false);
        EXPECT_EQ(r.Inserted, 1);
        ASSERT_TRUE(lost().Locate(QStringLiteral("SIKartenNr"), 8));
        EXPECT_DOUBLE_EQ(lost().FieldByName(QStringLiteral("Datum")).AsDateTime(), May2);
        // Deletes the row that Locate has just found. If card 8 stayed, the next pass would change
        // it instead of inserting it, and Inserted would be 0.
        lost().Delete();
    }
}

TEST_F(LostCardsTest, EventCheckFindsTheRunnerWithALostCard)
{
    db::Table &kat = table(QStringLiteral("Kat"));
    db::Table &club = table(QStringLiteral("Club"));
    db::Table &teiln = table(QStringLiteral("Teiln"));
    db::Table &teilnSt = table(QStringLiteral("TeilnSt"));
    addKat(kat, 4, 3, 30 * TenthsPerMinute);
    addRow(club, {{"ClubNr", 9}, {"Ort", QStringLiteral("Bern")}, {"Abk", QStringLiteral("OLG")}});
    // The runner row below leads by StIdNr 1 to this team, and the team by KatNr 4 and ClubNr 9 to
    // its category and club. The check has to follow this chain to fill the cells.
    addRow(teiln, {{"IdNr", 1}, {"KatNr", 4}, {"ClubNr", 9}, {"StartNr", 17}, {"StBez", QStringLiteral("1")}});
    addRow(teilnSt, {{"IdNr", 3}, {"StIdNr", 1}, {"LNr", 3}, {"Name", QStringLiteral("Muster")},
                     {"Vorname", QStringLiteral("Anna")}, {"SIKartenNr", 445566}});
    TLostCardCheckSettings s;
    // Without clock times the start is the category's own 30 minutes, not a time of day, as the
    // last expectation shows.
    s.ClockTimes = false;
    s.TimeFormat = SSMMSS;
    const QList<TLostCardRow> none = LostCardCheckRows(lost(), teilnSt, teiln, kat, club, s);
    // A check without a hit does not give an empty list but three rows, the first blank and the
    // second with the message, so the report still says something.
    ASSERT_EQ(none.size(), 3);
    EXPECT_EQ(none[0].RowKind, TLostCardRow::Blank);
    EXPECT_EQ(none[1].RowText, QStringLiteral("+++ Im Wettkampf werden keine verlorenen Chips verwendet."));
    // Nobody in the event carries card 111, so it must give no row. Card 445566 is carried, which
    // leaves exactly one.
    addLost(111, March1, QStringLiteral("nicht im Wettkampf"));
    addLost(445566, May2, QStringLiteral("gemeldet"));
    const QList<TLostCardRow> rows = LostCardCheckRows(lost(), teilnSt, teiln, kat, club, s);
    ASSERT_EQ(rows.size(), 1);
    const auto &f = rows[0].Fields;
    EXPECT_EQ(f.value(lfCard), QStringLiteral("445566"));
    // The date comes from the list of lost cards, while the runner, team and leg come from the
    // event's tables.
    EXPECT_EQ(f.value(lfDate), d2);
    EXPECT_EQ(f.value(lfLeg), QStringLiteral("3"));
    EXPECT_EQ(f.value(lfStartNo), QStringLiteral("17"));
    EXPECT_EQ(f.value(lfCategory), QStringLiteral("Kategorie 4"));
    EXPECT_EQ(f.value(lfRunner), QStringLiteral("Anna Muster"));
    EXPECT_EQ(f.value(lfTeam), TeamDisplayName(teiln, club));
    EXPECT_EQ(f.value(lfStartTime), FormatWKZeit(30 * TenthsPerMinute, SSMMSS));
}

TEST(LostCardFormat, FormatLineChecks)
{
    const QString header = QStringLiteral("Datum;Chip;Text;");
    const QChar sep = QLatin1Char(';');
    // The separator at the end of the expected line may be missing, but the order of the columns
    // counts.
    EXPECT_TRUE(LostCardFormatLineOk(QStringLiteral("Datum;Chip;Text"), header, sep));
    EXPECT_FALSE(LostCardFormatLineOk(QStringLiteral("Chip;Datum;Text"), header, sep));
    // A single column in lower case passes: upper and lower case are not distinguished, and a line
    // may stop before the expected one does.
    EXPECT_TRUE(LostCardFormatLineOk(QStringLiteral("datum"), header, sep));
}

TEST_F(LostCardsTest, ImportRejectsBadLinesAndGoesOn)
{
    // Four lines fail for different reasons: card number 0, a card that is no number, a date that
    // is none, and an empty text. The fifth is good and must still be imported after them.
    const TLostCardImportResult r = import({header, d1 + QStringLiteral(";0;Null;"), d1 + QStringLiteral(";abc;X;"),
                                            QStringLiteral("kein Datum;5;X;"), d1 + QStringLiteral(";6;;"),
                                            d1 + QStringLiteral(";7;\"im Wald; am Bach\";")},
                                           false);
    // The format line is not counted: four faulty lines and one inserted make 5.
    EXPECT_EQ(r.Lines, 5);
    EXPECT_EQ(r.Inserted, 1);
    EXPECT_EQ(r.Faulty, 4);
    // Stops the test if an entry is missing, because the next line reads the first one.
    ASSERT_EQ(r.Errors.size(), 4);
    EXPECT_EQ(r.Errors[0].second, QString()); // bad values carry no reason
    EXPECT_EQ(textOf(7), QStringLiteral("im Wald; am Bach"));
}

TEST_F(LostCardsTest, AddAndChange)
{
    addLost(7, March1, QStringLiteral("alt"));
    // Card 7 is already listed and gets the new date and text; card 8 is unknown and is inserted.
    // Without replacing, a known card is thus no fault.
    const TLostCardImportResult r =
        import({header, d2 + QStringLiteral(";7;neu;"), d2 + QStringLiteral(";8;dazu;")}, false);
    EXPECT_EQ(r.Changed, 1);
    EXPECT_EQ(r.Inserted, 1);
    // This call also moves the cursor to card 7, and the next line reads the date from that row.
    // The two must stay in this order.
    EXPECT_EQ(textOf(7), QStringLiteral("neu"));
    EXPECT_DOUBLE_EQ(lost().FieldByName(QStringLiteral("Datum")).AsDateTime(), May2);
}

TEST_F(LostCardsTest, ReplaceRejectsTheSecondLineOfACard)
{
    addLost(1, March1, QStringLiteral("weg"));
    // When replacing, a second line for card 7 is faulty and the first one stays, unlike the
    // change made in the test above. Card 1 is in the old list only and goes.
    const TLostCardImportResult r =
        import({header, d1 + QStringLiteral(";7;erste;"), d1 + QStringLiteral(";7;zweite;")}, true);
    EXPECT_EQ(r.Inserted, 1);
    EXPECT_EQ(r.Faulty, 1);
    EXPECT_EQ(r.Errors[0].second, QStringLiteral("Dieser Chip wurde bereits einem anderen Laeufer zugeordnet."));
    EXPECT_EQ(textOf(7), QStringLiteral("erste"));
    EXPECT_EQ(textOf(1), QStringLiteral("<none>"));
}

TEST_F(LostCardsTest, ReplaceWithAFileOfNoGoodLineKeepsTheList)
{
    addLost(1, March1, QStringLiteral("bleibt"));
    // The file has a line after the format line, so it is not refused at the start. Its values are
    // bad, nothing is inserted, and the deletion of the old list is rolled back.
    const TLostCardImportResult r = import({header, QStringLiteral("x;y;z;")}, true);
    EXPECT_TRUE(r.RolledBack);
    EXPECT_EQ(textOf(1), QStringLiteral("bleibt"));
}

// Replacing the list by a file that holds no card after its format line
// would only delete the list: it is refused before anything changes.
TEST_F(LostCardsTest, ReplaceWithAFileOfNoCardIsRefusedAndKeepsTheList)
{
    addLost(1, March1, QStringLiteral("bleibt"));
    addLost(2, May2, QStringLiteral("auch"));
    // A file that ends after the format line and one that goes on with an empty line and a line of
    // blanks are treated alike: neither holds a card.
    const QList<QStringList> files{{header}, {header, QString(), QStringLiteral("   ")}};
    for (const QStringList &file : files) {
        SCOPED_TRACE(file.join(u'|').toStdString());
        // One answer is queued per pass, since each of the two files brings up the message once.
        messages.answer(1, QStringLiteral("keine Chips"));
        EXPECT_THROW(import(file, true), ESilentAbort);
        EXPECT_EQ(textOf(1), QStringLiteral("bleibt"));
        EXPECT_EQ(textOf(2), QStringLiteral("auch"));
    }
    // adding from such a file is harmless: it reports no line
    const TLostCardImportResult r = import({header}, false);
    EXPECT_EQ(r.Lines, 0);
    EXPECT_EQ(lost().RecordCount(), 2);
}

TEST_F(LostCardsTest, NoStringDelimiterStillQuotesWithTheDoubleQuote)
{
    // The text contains the separator of this file, the comma. It stays one field because of the
    // double quotes around it, although no string delimiter was passed.
    const TLostCardImportResult r =
        import({QStringLiteral("Datum,Chip,Text,"), d1 + QStringLiteral(",7,\"a, b\",")}, false, QLatin1Char(','), QString());
    EXPECT_EQ(r.Inserted, 1);
    EXPECT_EQ(textOf(7), QStringLiteral("a, b"));
}

TEST_F(LostCardsTest, EmptyFileAndWrongFormat)
{
    // An import that adds accepts a file without any card and reports zeros.
    const TLostCardImportResult r = import({header}, false);
    EXPECT_EQ(r.Lines, 0);
    EXPECT_EQ(r.Inserted + r.Changed + r.Faulty, 0);
    messages.answer(1, QStringLiteral("Formatzeile"));
    EXPECT_THROW(import({QStringLiteral("Chip;Datum;Text;")}, false), ESilentAbort);
    // The message shows the format line the file must begin with.
    EXPECT_TRUE(messages.last().text.contains(header)) << messages.last().text.toStdString();
    messages.answer(1, QStringLiteral("Datei nicht gefunden"));
    // This import is built by hand because the helper import() would write the file first, and the
    // case of a missing file could not arise.
    TLostCardImportOptions o;
    o.FileName = folder.file(QStringLiteral("missing.csv"));
    EXPECT_THROW(TSILostImport(o).CheckInput(header), ESilentAbort);
}

TEST_F(LostCardsTest, FixedWidthLines)
{
    // The card is brought to 8 characters after the 10 of the date, so the text starts at position
    // 18 and needs no separator.
    const QString line = PadString(d1, 10, 2) + PadString(QStringLiteral("654321"), 8, 2) + QStringLiteral("Bahnhof");
    // The format line stays the one with semicolons even when the lines below it have fixed
    // widths.
    const TLostCardImportResult r = import({header, line}, false, QLatin1Char(';'), QString(), false);
    EXPECT_EQ(r.Inserted, 1);
    EXPECT_EQ(textOf(654321), QStringLiteral("Bahnhof"));
}

} // namespace
} // namespace rdesk
