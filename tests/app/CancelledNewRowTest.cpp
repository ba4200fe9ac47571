// A new row begun and dropped (Insert, then Escape, or a click on another
// row) in the list windows of the real program leaves the cursor on the row
// that was current before: the click edits the row clicked, the next Down
// goes to the row below.

#include "OrganiserProgram.h"

namespace rdesk::test {
namespace {

TPmDBGrid *ChildGridOf(QWidget *window)
{
    return window ? window->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid")) : nullptr;
}

// Four rows in each table the windows below show, in the same order by their
// number as by the key the grid shows.
void AddFourOfEach()
{
    for (int n = 1; n <= 4; ++n) {
        AddRow("Kat", {{"KatNr", n}, {"KatKurz", QStringLiteral("K%1").arg(n)},
                       {"KatLang", QStringLiteral("Kategorie %1").arg(n)}, {"AnzL", 1}, {"Startgeld", 10.0}});
        AddRow("Club", {{"ClubNr", n}, {"Abk", QStringLiteral("C%1").arg(n)}, {"Ort", QStringLiteral("Ort %1").arg(n)}});
        AddRow("Bahnen", {{"BahnNr", n}, {"Bez", QStringLiteral("Bahn %1").arg(n)}, {"AnzTb", 1}, {"AnzVar", 1}});
        AddRow("PosBes", {{"CodeNr", 30 + n}, {"PTyp", 0}, {"PBes", QStringLiteral("Posten %1").arg(30 + n)}});
        AddRow("Teiln", {{"IdNr", n}, {"KatNr", 1}, {"ClubNr", 1}, {"StBez", QStringLiteral("T%1").arg(n)},
                         {"StartNr", -1}, {"StBlock", -1}, {"IstStartgeld", 10.0}});
        AddRow("TeilnSt", {{"IdNr", n}, {"StIdNr", n}, {"LNr", 1}, {"Name", "Meier"}, {"Vorname", "Hans"}});
    }
}

} // namespace

TEST(CancelledNewRow, TheNextClickEditsTheRowClickedAndDownGoesToTheRowBelow)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    AddFourOfEach();
    program.messages.allowUnexpected(true); // the font notice of the control descriptions

    struct Window
    {
        const char *menu;
        const char *table;
        const char *number;  // the stored number of a row
        const char *key;     // the column the rows are told apart by
        const char *typedIn; // the column typed into
    };
    const Window windows[] = {
        {"miMldKategorien", "Kat", "KatNr", "KatKurz", "KatLang"},
        {"miMldClub", "Club", "ClubNr", "Abk", "Ort"},
        {"miBahnBahnen", "Bahnen", "BahnNr", "BahnNr", "Bez"},
        {"miBahnPostennetz", "PosBes", "CodeNr", "CodeNr", "PBes"},
        {"miMldTeilnehmer", "Teiln", "IdNr", "StBez", "StBez"},
    };
    for (const Window &w : windows) {
        SCOPED_TRACE(w.menu);
        TChildForm *window = program.open(w.menu);
        ASSERT_NE(window, nullptr);
        TPmDBGrid *grid = ChildGridOf(window);
        ASSERT_NE(grid, nullptr);
        const QString key = QLatin1String(w.key);
        const QString typedIn = QLatin1String(w.typedIn);
        const QStringList keys = ColumnTexts(grid, key);
        ASSERT_EQ(keys.size(), 4);
        const QStringList before = Rows(w.table, {w.number, w.typedIn});
        ASSERT_EQ(before.size(), 4);
        auto current = [&] { return window->ChildDB.FieldByName(key).DisplayText().trimmed(); };
        auto insertAndEscape = [&] { BeginAndDropNewRow(*window, grid); };

        // On the second row: Insert, Escape and Down go to the third.
        ASSERT_TRUE(activate(*window));
        ClickCell(grid, CellOf(grid, key, keys[1].trimmed(), typedIn));
        ASSERT_EQ(current(), keys[1].trimmed());
        insertAndEscape();
        EXPECT_EQ(current(), keys[1].trimmed());
        pressKey(Qt::Key_Down);
        EXPECT_TRUE(eventually([&] { return grid->currentIndex().row() == 2; }));
        EXPECT_EQ(current(), keys[2].trimmed());

        // A click on a row and typing there changes the row clicked.
        QStringList expected = before;
        auto clickAndType = [&](int row) {
            const QModelIndex cell = CellOf(grid, key, keys[row].trimmed(), typedIn);
            ASSERT_TRUE(cell.isValid());
            ClickCell(grid, cell);
            EXPECT_EQ(grid->currentIndex(), cell);
            EXPECT_EQ(current(), keys[row].trimmed());
            const QString text = QStringLiteral("Neu") + QString::number(row + 1);
            typeText(text);
            pressKey(Qt::Key_Tab);
            pressKey(Qt::Key_Return);
            EXPECT_TRUE(eventually([&] { return window->ChildDB.State() == db::dsBrowse; }));
            expected[row] = before[row].section(u'|', 0, 0) + u'|' + text;
            EXPECT_EQ(Rows(w.table, {w.number, w.typedIn}), expected);
        };
        // On the third row: Insert, Escape, then the first row clicked.
        insertAndEscape();
        clickAndType(0);
        // On the first row: Insert, then the third row clicked (the click
        // drops the new row left as it was).
        ASSERT_TRUE(activate(*window));
        grid->setFocus();
        pressKey(Qt::Key_Insert);
        ASSERT_TRUE(eventually([&] { return window->ChildDB.State() == db::dsInsert; }));
        clickAndType(2);
        window->close();
        QCoreApplication::processEvents();
    }
    for (const ShownMessage &m : program.messages.shown())
        EXPECT_TRUE(m.text.contains(QStringLiteral("ARIAL Narrow"))) << m.text.toStdString();
}

} // namespace rdesk::test
