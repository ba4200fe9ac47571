// The data-aware grids, field editors, sort-order chooser and bindings.

#include "data/RlyTables.h"
#include "frame/BerAusw.h"
#include "frame/PmDBBinding.h"
#include "frame/PmGrid.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"
#include "support/KeyboardUser.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include "platform/MessageService.h"
#include <QScrollBar>

using namespace rdesk;

namespace {

// A memory table with an integer, a text of 10, a flag and a number.
struct Rows
{
    // Builds the table and ends on its first record. With n = 0 the loop adds nothing, which gives
    // the open but empty table that the selection test needs.
    explicit Rows(int n)
    {
        t.AddField(QStringLiteral("Nr"), db::FieldType::Integer);
        t.AddField(QStringLiteral("Name"), db::FieldType::String, 10);
        t.AddField(QStringLiteral("Flag"), db::FieldType::Boolean);
        t.AddField(QStringLiteral("KatNr"), db::FieldType::Integer);
        t.Open();
        // Nr counts from 1 while the grid model counts its rows from 0, so record 4 is model row 3
        // in the tests below.
        for (int i = 1; i <= n; ++i) {
            t.Append();
            t.FieldByName(QStringLiteral("Nr")).SetAsInteger(i);
            t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("N%1").arg(i));
            t.FieldByName(QStringLiteral("Flag")).SetAsBoolean(false);
            // The remainder gives 1, 2, 0, 1, ... for Nr 1, 2, 3, 4, so record 3 is the first with
            // KatNr 0. The sort-order test depends on this to see that the order has changed.
            t.FieldByName(QStringLiteral("KatNr")).SetAsInteger(i % 3);
            t.Post();
        }
        // The last Post leaves the table on record n. Tests that begin by reading the current
        // record, such as the binding test that expects N1, need it back on the first.
        t.First();
    }
    // The grids get a pointer to this table, so a test declares its Rows before its grid; locals
    // are destroyed in reverse order and the table outlives the grid.
    db::MemTable t;
};

} // namespace

// ColumnOfField answers with a zero-based index, 2 for the third name, and with -1 for a name the
// grid does not have.
TEST(DBGrid, ColumnsAreFoundWithoutRegardToCaseAndShowColumnRefreshesOnlyOnChange)
{
    Rows rows(3);
    TPmDBGrid grid;
    grid.SetFieldNames({QStringLiteral("Nr"), QStringLiteral("Name"), QStringLiteral("KatNr")});
    grid.SetDataSet(&rows.t);
    EXPECT_EQ(grid.ColumnOfField(QStringLiteral("katnr")), 2);
    EXPECT_EQ(grid.ColumnOfField(QStringLiteral("Nichts")), -1);
    int refreshes = 0;
    // Registered after SetDataSet, so that refreshes caused by attaching the grid are not counted
    // and the numbers below belong to ShowColumn alone.
    rows.t.AfterRefresh.add([&](db::DataSet &) { ++refreshes; });
    // The column is visible already, so this call changes nothing and must not cost a refresh.
    grid.ShowColumn(QStringLiteral("Name"), true);
    EXPECT_EQ(refreshes, 0);
    grid.ShowColumn(QStringLiteral("Name"), false);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(grid.isColumnHidden(1));
    // An unknown name is passed over silently: no exception, and the count stays at 1.
    grid.ShowColumn(QStringLiteral("Unbekannt"), false);
    EXPECT_EQ(refreshes, 1);
}

// FirstEditableColumn counts from 1, unlike ColumnOfField: with Nr read-only the answer is 2 for
// Name, whose index is 1. That leaves 0 free to say that no column can be edited.
TEST(DBGrid, FirstEditableColumnSkipsReadOnlyColumns)
{
    Rows rows(2);
    TPmDBGrid grid;
    grid.SetFieldNames({QStringLiteral("Nr"), QStringLiteral("Name")});
    grid.SetReadOnlyFields({QStringLiteral("Nr")});
    grid.SetDataSet(&rows.t);
    EXPECT_EQ(grid.FirstEditableColumn(), 2);
    grid.SetReadOnlyFields({QStringLiteral("Nr"), QStringLiteral("Name")});
    EXPECT_EQ(grid.FirstEditableColumn(), 0);
}

TEST(DBGrid, TextColumnRefusesCharactersBeyondItsSizeUnlessSelected)
{
    Rows rows(1);
    TPmDBGrid grid;
    grid.SetFieldNames({QStringLiteral("Name")});
    grid.SetDataSet(&rows.t);
    // The limit belongs to the field of the current cell, so a cell of Name has to be current
    // before the questions about keys are asked.
    grid.setCurrentIndex(grid.Model()->index(0, 0));
    QChar c = u'x';
    // The key is judged by the length the text would have afterwards: 9 + 1 = 10 still fits the
    // field of 10, 10 + 1 = 11 does not. In the third call the text is selected, so the key
    // replaces it and is accepted.
    EXPECT_TRUE(grid.CanEditAcceptKey(c, QStringLiteral("123456789"), false));
    EXPECT_FALSE(grid.CanEditAcceptKey(c, QStringLiteral("1234567890"), false));
    EXPECT_TRUE(grid.CanEditAcceptKey(c, QStringLiteral("1234567890"), true));
    EXPECT_EQ(grid.GetEditLimit(), 10);
}

TEST(DBGrid, DoubleClickFlipsAWritableFlagOnly)
{
    Rows rows(2);
    TPmDBGrid grid;
    grid.SetFieldNames({QStringLiteral("Nr"), QStringLiteral("Flag")});
    grid.SetDataSet(&rows.t);
    grid.resize(300, 200);
    grid.show();
    // The cell rectangle and the simulated mouse need a window that is laid out and on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QRect cell = grid.visualRect(grid.Model()->index(0, 1));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    // The double click puts the record into edit state and changes the flag there, but does not
    // post it. The change is still open and can be cancelled.
    EXPECT_EQ(rows.t.State(), db::dsEdit);
    EXPECT_TRUE(rows.t.FieldByName(QStringLiteral("Flag")).AsBoolean());
    // Takes back the flip, so that the second half starts again from a false flag in browse state.
    rows.t.Cancel();
    grid.SetReadOnlyFields({QStringLiteral("Flag")});
    grid.SetDataSet(&rows.t);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.Model()->index(0, 1)).center());
    // Browse state shows more than the unchanged flag does: the click on a read-only field did not
    // even begin an edit.
    EXPECT_EQ(rows.t.State(), db::dsBrowse);
    EXPECT_FALSE(rows.t.FieldByName(QStringLiteral("Flag")).AsBoolean());
}

// A cell editor whose text is written while a box is up (a text the field
// refuses, another desk's lock) may see its rows read anew meanwhile (the
// lock found gone): the view releases the editor and opens it again on its
// row with the text typed. So may an editor whose Enter the program has not
// taken yet. The released editor lives until its commit has returned, a
// commit that Enter left for later finds nothing to write once its editor is
// gone, and what was typed stays on screen on its row: no editor is used
// after it was deleted (which Qt would say, or the program end).
TEST(DBGrid, AnEditorReleasedWhileItsTextIsWrittenIsNeverUsedAfterItIsGone)
{
    // One moment at which the rows are read anew, with the field and the text that lead to it. The
    // name goes into the failure trace.
    struct Case
    {
        const char *name;
        const char *field;
        const char *typed;
        bool whileWriting; // read anew while the box of the refused text is up
    };
    // "abc" is no number, so the integer field Nr refuses it and a box comes up during the write.
    // "Neu" fits into Name, so no box appears and the rows are read anew between the key press and
    // the next run of the event loop.
    const Case cases[] = {
        {"gelesen, waehrend die Box des Textes steht", "Nr", "abc", true},
        {"gelesen, bevor Enter genommen ist", "Name", "Neu", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows(3);
        test::ScriptedMessageService messages;
        // The text of the box is not what is tested here, so no answer is scripted for it. Shown
        // as a window, the box stays up long enough for the callback below to run.
        messages.allowUnexpected(true);
        messages.showAsWindows(true);
        TPmDBGrid grid;
        grid.SetFieldNames({QStringLiteral("Nr"), QStringLiteral("Name")});
        grid.SetDataSet(&rows.t);
        grid.resize(300, 200);
        ASSERT_TRUE(test::showActive(grid));
        // Record 2 is neither the first nor the last, so a grid that fell back to the first row
        // after the reset would be noticed by the row checks at the end.
        rows.t.SetRecNo(2);
        grid.setFocus();
        grid.SelectField(QLatin1String(c.field));
        test::typeText(QLatin1String(c.typed));
        // The QPointer turns null when the editor is deleted. It can therefore be tested
        // afterwards, where a plain pointer would dangle.
        QPointer<QWidget> typedInto = grid.OpenEditor();
        ASSERT_TRUE(typedInto && typedInto->hasFocus());
        // Resetting the model makes the view release its editors, which Qt deletes later. Sending
        // the pending deletes at once makes the editor disappear at this very point and not at
        // some later turn of the event loop.
        const auto readAnew = [&grid] {
            grid.Model()->Reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // This has to be set before Enter is pressed, because the box comes up and goes away again
        // while the text is being written.
        if (c.whileWriting)
            messages.whileShown([&](const test::ShownMessage &) { readAnew(); });
        QTest::keyClick(typedInto, Qt::Key_Return);
        // The key press has returned, but the event loop has not run since. A commit that was
        // queued for later still waits and will find its editor gone.
        if (!c.whileWriting)
            readAnew();
        // Lets queued commits and the reopening of the editor run; the deletes sent afterwards
        // clear away what was released in that time.
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(typedInto);
        // This is the new editor, since the old one has just been shown to be gone. It must hold
        // the typed text even for "abc", which the field did not take.
        auto *edit = qobject_cast<QLineEdit *>(grid.OpenEditor());
        ASSERT_TRUE(edit && edit->isVisible());
        EXPECT_EQ(edit->text(), QLatin1String(c.typed));
        // Model row 1 is record 2: the editor came back on the row where the typing began.
        EXPECT_EQ(grid.currentIndex(), grid.Model()->index(1, grid.ColumnOfField(QLatin1String(c.field))));
        EXPECT_EQ(rows.t.RecNo(), 2);
    }
}

// A click on the read-only cell in row 3 moves the table to record 4 but leaves the cursor in
// column 1, where it was before. MouseRow reports the clicked row, counted from 0.
TEST(DBGrid, ClickIntoReadOnlyColumnSelectsTheRowAndKeepsTheColumn)
{
    Rows rows(5);
    TPmDBGrid grid;
    grid.SetFieldNames({QStringLiteral("Nr"), QStringLiteral("Name")});
    grid.SetReadOnlyFields({QStringLiteral("Nr")});
    grid.SetDataSet(&rows.t);
    grid.resize(300, 250);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.setCurrentIndex(grid.Model()->index(0, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.Model()->index(3, 0)).center());
    EXPECT_EQ(rows.t.RecNo(), 4);
    EXPECT_EQ(grid.currentIndex().column(), 1);
    EXPECT_EQ(grid.MouseRow(), 3);
}

// Two conditions must meet: the row is that of the current record and the field is read-only. The
// other two cells each meet just one of them and return no brush, which leaves their background to
// the view.
TEST(DBGrid, CellInCurrentRowOfReadOnlyFieldIsCyan)
{
    Rows rows(3);
    TPmDBGrid grid;
    grid.SetFieldNames({QStringLiteral("Nr"), QStringLiteral("Name")});
    grid.SetReadOnlyFields({QStringLiteral("Nr")});
    grid.SetDataSet(&rows.t);
    rows.t.SetRecNo(2);
    EXPECT_EQ(grid.Model()->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 255));
    EXPECT_FALSE(grid.Model()->index(0, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(grid.Model()->index(1, 1).data(Qt::BackgroundRole).isValid());
}

TEST(DBGrid, ScrollingToTheEndReadsOnlyTheRowsOnTheScreen)
{
    Rows rows(5000);
    TPmDBGrid grid;
    grid.SetFieldNames({QStringLiteral("Nr"), QStringLiteral("Name")});
    grid.SetDataSet(&rows.t);
    grid.resize(300, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.scrollToBottom();
    // repaint paints at once, so the cells of the last screen have been requested before the
    // counter is read.
    grid.repaint();
    QCoreApplication::processEvents();
    // The model reports its full length although few records are read, which lets the scroll bar
    // cover the whole table.
    EXPECT_EQ(grid.Model()->rowCount(), 5000);
    EXPECT_EQ(grid.Model()->index(4999, 1).data().toString(), QStringLiteral("N5000"));
    // two screens of about fifteen rows, two columns
    EXPECT_LT(grid.Model()->CellRequests(), 400);
    // Reading the whole table would take at least 5000 x 2 = 10000 requests, far above the limit.
    // That the count is above 0 shows that the counter works, without which the limit would prove
    // nothing.
    EXPECT_GT(grid.Model()->CellRequests(), 0);
}

// Each column has an entry named after the grid's object name and the field, with its position on
// the screen and its width as the value. Both grids must therefore have the same object name to
// find the same entries.
TEST(DBGrid, ColumnLayoutIsStoredAsIndexAndWidth)
{
    test::TestFolder folder;
    Rows rows(2);
    IniFile ini(folder.file(QStringLiteral("layout.ini")));
    {
        TPmDBGrid grid;
        grid.setObjectName(QStringLiteral("grd_X"));
        grid.SetFieldNames({QStringLiteral("Nr"), QStringLiteral("Name"), QStringLiteral("KatNr")});
        grid.SetDataSet(&rows.t);
        grid.setColumnWidth(1, 123);
        // Moves KatNr to the front, so that the screen shows KatNr, Nr, Name. Name is stored with
        // position 2 and KatNr with 0, although their indices in the model remain 1 and 2.
        grid.horizontalHeader()->moveSection(2, 0);
        grid.SaveLayout(ini, QStringLiteral("TWin"));
    }
    EXPECT_EQ(ini.readString(QStringLiteral("TWin"), QStringLiteral("grd_X.Name")), QStringLiteral("2,123"));
    EXPECT_EQ(ini.readString(QStringLiteral("TWin"), QStringLiteral("grd_X.KatNr")), QStringLiteral("0,64"));
    TPmDBGrid grid;
    grid.setObjectName(QStringLiteral("grd_X"));
    grid.SetFieldNames({QStringLiteral("Nr"), QStringLiteral("Name"), QStringLiteral("KatNr")});
    grid.SetDataSet(&rows.t);
    grid.LoadLayout(ini, QStringLiteral("TWin"));
    EXPECT_EQ(grid.columnWidth(1), 123);
    // logicalIndex translates a position on the screen into a model column: KatNr (2) stands first
    // and Name (1) last, as it was saved.
    EXPECT_EQ(grid.horizontalHeader()->logicalIndex(0), 2);
    EXPECT_EQ(grid.horizontalHeader()->logicalIndex(2), 1);
}

TEST(DBAuswahlGrid, ClickTogglesShiftClickFillsTheGapAndEmptyTableDoesNothing)
{
    Rows rows(6);
    TPmDBAuswahlGrid grid;
    grid.SetFieldNames({QStringLiteral("Nr"), QStringLiteral("Name")});
    grid.SetDataSet(&rows.t);
    // AllSelected is set from the start, yet no row is picked until SelectAll runs. The first
    // click therefore adds its row and does not take one away from a full selection.
    EXPECT_TRUE(grid.AllSelected);
    grid.GridMouseDown(1, {});
    EXPECT_FALSE(grid.AllSelected);
    EXPECT_EQ(grid.SelectedCount(), 1);
    // Shift fills the range from the last clicked row to this one: rows 1 to 4 counted from 0,
    // four in all.
    grid.GridMouseDown(4, Qt::ShiftModifier);
    EXPECT_EQ(grid.SelectedCount(), 4); // rows 2..5
    // Row 4 is picked already, so a plain click takes it out and leaves three. The other picks
    // stay.
    grid.GridMouseDown(4, {});
    EXPECT_EQ(grid.SelectedCount(), 3);
    Rows empty(0);
    TPmDBAuswahlGrid none;
    // With no records there is nothing to toggle. The click must leave AllSelected alone as well,
    // not just the count.
    none.SetDataSet(&empty.t);
    none.GridMouseDown(0, {});
    EXPECT_TRUE(none.AllSelected);
    EXPECT_EQ(none.SelectedCount(), 0);
}

// SelectAll has two modes. While AllSelected is set it picks every record, new ones included; when
// it is not set it keeps the user's picks and drops those whose record no longer exists.
TEST(DBAuswahlGrid, SelectAllTakesNewRowsWhileAllSelectedAndDropsGoneRows)
{
    Rows rows(3);
    TPmDBAuswahlGrid grid;
    grid.SetDataSet(&rows.t);
    grid.SelectAll();
    EXPECT_EQ(grid.SelectedCount(), 3);
    rows.t.Append();
    rows.t.FieldByName(QStringLiteral("Nr")).SetAsInteger(4);
    rows.t.Post();
    grid.SelectAll();
    EXPECT_EQ(grid.SelectedCount(), 4);
    // From here on SelectAll works in its second mode, in which it checks picks and adds none.
    grid.AllSelected = false;
    grid.ClearSelection();
    grid.SelectRow(0, true);
    grid.SelectRow(1, true);
    rows.t.First();
    rows.t.Delete();
    grid.SelectAll();
    EXPECT_EQ(grid.SelectedCount(), 1); // the pick of the deleted row is gone
    // Three records are left (3 + 1 - 1) and all are picked. After two more deletions three picks
    // face a single record, and the selection is emptied as a whole, so even the remaining record
    // loses its pick.
    grid.SelectAllRows();
    rows.t.Delete();
    rows.t.Delete();
    grid.SelectAll();
    EXPECT_EQ(grid.SelectedCount(), 0); // more picks than records: cleared
}

// ---- Field editors -------------------------------------------------------------------------
class FieldEditors : public ::testing::Test
{
protected:
    // The appended record is not posted, so the table stays in insert state and the tests can
    // write its fields without calling Edit first.
    FieldEditors()
    {
        t.AddField(QStringLiteral("Nr"), db::FieldType::Integer);
        t.AddField(QStringLiteral("Zeit"), db::FieldType::Integer);
        t.AddField(QStringLiteral("Flag"), db::FieldType::Boolean);
        t.AddField(QStringLiteral("Geld"), db::FieldType::Currency);
        t.AddField(QStringLiteral("KatNr"), db::FieldType::Integer);
        t.Open();
        t.Append();
    }
    // Gives the field of the one open record. Once an editor is attached with SetField,
    // DisplayText and SetText of this field go through that editor.
    db::Field &f(const char *name) { return t.FieldByName(QLatin1String(name)); }

    // Stands in for the message boxes. A test that expects a box gives the reply and the text with
    // answer() before the call that raises it.
    test::ScriptedMessageService messages;
    db::MemTable t;
};

// The value -1 means that there is none. It shows as an empty text, and an empty text is stored as
// -1. Zero is a real value and is shown unless ShowNull is off.
TEST_F(FieldEditors, IntegerShowsNothingForNoValueAndRefusesLetters)
{
    TPmFieldEXInteger ed;
    ed.SetField(t, QStringLiteral("Nr"));
    f("Nr").SetAsInteger(-1);
    EXPECT_EQ(f("Nr").DisplayText(), QString());
    f("Nr").SetAsInteger(0);
    EXPECT_EQ(f("Nr").DisplayText(), QStringLiteral("0"));
    ed.ShowNull = false;
    EXPECT_EQ(f("Nr").DisplayText(), QString());
    f("Nr").SetText(QStringLiteral("42"));
    EXPECT_EQ(f("Nr").AsInteger(), 42);
    QChar a = u'a';
    EXPECT_FALSE(ed.IsValidKey(a));
    messages.answer(mrOk, QStringLiteral("Format fuer ganze Zahlen: XXXX"));
    // The user has seen the box by then, so the exception only ends the action without a second
    // message. The field keeps 42.
    EXPECT_THROW(f("Nr").SetText(QStringLiteral("abc")), ESilentAbort);
    EXPECT_EQ(f("Nr").AsInteger(), 42);
    f("Nr").SetText(QString());
    EXPECT_EQ(f("Nr").AsInteger(), -1);
    EXPECT_EQ(TPmFieldEX::EditorOf(f("Nr")), &ed);
}

// Times are stored in tenths of a second: a minute is 600 and an hour 36000. A number alone counts
// as minutes in the first format, so "45" becomes 27000.
TEST_F(FieldEditors, TimeTakesShorterFormatsAndAbsoluteClockTimes)
{
    TPmFieldEXWKZeit ed;
    ed.SetField(t, QStringLiteral("Zeit"));
    EXPECT_EQ(ed.ValidLength, 8);
    f("Zeit").SetText(QStringLiteral("45"));
    EXPECT_EQ(f("Zeit").AsInteger(), 45 * 600);
    EXPECT_EQ(f("Zeit").DisplayText(), QStringLiteral("45:00"));
    ed.SetWKZeitTyp(SSMMSSZ);
    f("Zeit").SetText(QStringLiteral("1:15:30"));
    // One hour, 15 minutes and 30 seconds: 36000 + 9000 + 300 = 45300.
    EXPECT_EQ(f("Zeit").AsInteger(), 36000 + 15 * 600 + 300);
    EXPECT_EQ(f("Zeit").DisplayText(), QStringLiteral("1:15:30,0"));
    ed.SetWKZeitTyp(SSMMSS);
    ed.ZeitAbsolut = true;
    // With absolute times the field holds the distance from this zero time, here 10:00:00 or
    // 360000, while the user types and sees the time of day.
    ed.Nullzeit = 10 * 36000;
    f("Zeit").SetText(QStringLiteral("09:30:00"));
    // 9:30:00 is 342000 and lies before the zero time, so it counts as the next day: 342000 -
    // 360000 + 864000 = 846000, which is 235 x 3600 or 23.5 hours. The display adds the zero time
    // again and drops the full day.
    EXPECT_EQ(f("Zeit").AsInteger(), 235 * 3600);
    EXPECT_EQ(f("Zeit").DisplayText(), QStringLiteral("9:30:00"));
    f("Zeit").SetText(QString());
    EXPECT_EQ(f("Zeit").AsInteger(), NoTime);
    messages.answer(mrOk, QStringLiteral("Unzulaessiges Zeitformat. Siehe Kontext-Hilfe."));
    EXPECT_THROW(f("Zeit").SetText(QStringLiteral("1:2:3:4")), ESilentAbort);
}

// Of each text just the first letter is kept, and keys are compared without regard to case. The
// two texts must therefore begin with different letters, or one key would stand for both values.
TEST_F(FieldEditors, BooleanKeepsFirstLettersOfItsTexts)
{
    TPmFieldEXBoolean ed;
    ed.SetTxTrue(QStringLiteral("Ja"));
    ed.SetTxFalse(QStringLiteral("Nein"));
    ed.SetField(t, QStringLiteral("Flag"));
    EXPECT_EQ(ed.TxTrue(), QStringLiteral("J"));
    for (QChar c : {u'j', u'J', u'n', u'N'})
        EXPECT_TRUE(ed.IsValidKey(c));
    QChar x = u'x';
    EXPECT_FALSE(ed.IsValidKey(x));
    f("Flag").SetText(QStringLiteral("j"));
    EXPECT_TRUE(f("Flag").AsBoolean());
    EXPECT_EQ(f("Flag").DisplayText(), QStringLiteral("J"));
    f("Flag").SetText(QStringLiteral("N"));
    EXPECT_FALSE(f("Flag").AsBoolean());
    EXPECT_EQ(f("Flag").DisplayText(), QStringLiteral("N"));
}

// An empty text is stored as 0 here, not as -1 as in the integer editor. The edit text has two
// decimals and a point, so 12.5 comes back as 12.50.
TEST_F(FieldEditors, CurrencyRefusesBadNumbers)
{
    TPmFieldEXCurrency ed;
    ed.SetField(t, QStringLiteral("Geld"));
    f("Geld").SetText(QStringLiteral("12.5"));
    EXPECT_DOUBLE_EQ(f("Geld").AsFloat(), 12.5);
    EXPECT_EQ(f("Geld").Text(), QStringLiteral("12.50"));
    f("Geld").SetText(QString());
    EXPECT_DOUBLE_EQ(f("Geld").AsFloat(), 0);
    messages.answer(mrOk, QStringLiteral("Falsches Zahlen-Format"));
    EXPECT_THROW(f("Geld").SetText(QStringLiteral("1.2.3")), ESilentAbort);
}

TEST_F(FieldEditors, CategoryLookupPicksUniquePrefixesAndOpensTheListOtherwise)
{
    db::MemTable kat;
    kat.AddField(QStringLiteral("KatNr"), db::FieldType::Integer);
    kat.AddField(QStringLiteral("KatKurz"), db::FieldType::String, 6);
    kat.AddField(QStringLiteral("KatLang"), db::FieldType::String, 30);
    kat.Open();
    // The entries are added out of order so that the sorting shows: the list must read D10, D12,
    // H21, whatever the order of their numbers.
    for (auto [nr, kurz] : {std::pair{1, "H21"}, std::pair{2, "D12"}, std::pair{3, "D10"}}) {
        kat.Append();
        kat.FieldByName(QStringLiteral("KatNr")).SetAsInteger(nr);
        kat.FieldByName(QStringLiteral("KatKurz")).SetAsString(QLatin1String(kurz));
        kat.Post();
    }
    TPmDBGrid grid;
    grid.SetFieldNames({QStringLiteral("KatNr")});
    TPmFieldEXKatKurz ed;
    ed.SetRefTable(&kat);
    ed.SetField(t, QStringLiteral("KatNr"));
    // Binding hands the sorted short names to the grid column as its pick list, so the grid offers
    // the same choices as the editor.
    ed.BindColumn(&grid, QStringLiteral("KatNr"));
    ASSERT_EQ(ed.ListCount(), 3);
    EXPECT_EQ(ed.ListText(0), QStringLiteral("D10"));
    EXPECT_EQ(grid.Column(0).PickList, (QStringList{QStringLiteral("D10"), QStringLiteral("D12"), QStringLiteral("H21")}));
    // H21 is the sole entry that begins with H, so one letter is enough and the number 1 is
    // stored.
    f("KatNr").SetText(QStringLiteral("H"));
    EXPECT_EQ(f("KatNr").AsInteger(), 1);
    EXPECT_EQ(f("KatNr").DisplayText(), QStringLiteral("H21"));
    // Several entries begin with the text, or none does: the field keeps its
    // value until the user picks an entry from the list.
    EXPECT_THROW(f("KatNr").SetText(QStringLiteral("D1")), ESilentAbort);
    EXPECT_EQ(f("KatNr").AsInteger(), 1);
    EXPECT_THROW(f("KatNr").SetText(QStringLiteral("A")), ESilentAbort);
    EXPECT_EQ(f("KatNr").AsInteger(), 1);
    f("KatNr").SetText(QStringLiteral("d12"));
    EXPECT_EQ(f("KatNr").AsInteger(), 2);
    EXPECT_THROW(f("KatNr").SetText(QStringLiteral("X")), ESilentAbort);
    EXPECT_EQ(f("KatNr").AsInteger(), 2);
    f("KatNr").SetText(QString());
    EXPECT_EQ(f("KatNr").AsInteger(), -1);
    EXPECT_EQ(f("KatNr").DisplayText(), QString());
    // Number 9 has no entry in the reference table. The display marks it with question marks,
    // unlike -1, which means no value and stays empty.
    f("KatNr").SetAsInteger(9);
    EXPECT_EQ(f("KatNr").DisplayText(), QStringLiteral("???"));
}

// Club number 0 is an ordinary key and is looked up; -1 is the value for no club. The course
// lookup below differs in this, as 0 already means none there.
TEST_F(FieldEditors, ClubLookupShowsAbbreviationFirstAndEditsPlaceFirst)
{
    db::MemTable club;
    club.AddField(QStringLiteral("ClubNr"), db::FieldType::Integer);
    club.AddField(QStringLiteral("Ort"), db::FieldType::String, 30);
    club.AddField(QStringLiteral("Abk"), db::FieldType::String, 10);
    club.Open();
    club.Append();
    club.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(0);
    club.FieldByName(QStringLiteral("Ort")).SetAsString(QStringLiteral("Bern"));
    club.FieldByName(QStringLiteral("Abk")).SetAsString(QStringLiteral("KTV"));
    club.Post();
    TPmFieldEXClub ed;
    ed.SetRefTable(&club);
    // KatNr serves merely as an integer field that holds the club number. The editor finds the key
    // in its reference table by itself.
    ed.SetField(t, QStringLiteral("KatNr"));
    f("KatNr").SetAsInteger(0);
    EXPECT_EQ(f("KatNr").DisplayText(), QStringLiteral("KTV Bern"));
    EXPECT_EQ(f("KatNr").Text(), QStringLiteral("Bern KTV"));
    f("KatNr").SetAsInteger(-1);
    EXPECT_EQ(f("KatNr").DisplayText(), QString());
}

TEST_F(FieldEditors, CourseLookupShowsNothingForZero)
{
    db::MemTable bahnen;
    bahnen.AddField(QStringLiteral("BahnNr"), db::FieldType::Integer);
    bahnen.AddField(QStringLiteral("Bez"), db::FieldType::String, 30);
    bahnen.Open();
    bahnen.Append();
    bahnen.FieldByName(QStringLiteral("BahnNr")).SetAsInteger(4);
    bahnen.FieldByName(QStringLiteral("Bez")).SetAsString(QStringLiteral("Lang"));
    bahnen.Post();
    TPmFieldEXBahn ed;
    ed.SetRefTable(&bahnen);
    ed.SetField(t, QStringLiteral("KatNr"));
    f("KatNr").SetAsInteger(0);
    EXPECT_EQ(f("KatNr").DisplayText(), QString());
    f("KatNr").SetAsInteger(4);
    EXPECT_EQ(f("KatNr").DisplayText(), QStringLiteral("Lang"));
    // A number without a course shows question marks, so a broken reference can be told from the
    // empty display of 0.
    f("KatNr").SetAsInteger(5);
    EXPECT_EQ(f("KatNr").DisplayText(), QStringLiteral("???"));
}

// The edit control has no rules of its own here but asks the editor attached to the field, which
// checks both the kind of character and the length.
TEST_F(FieldEditors, DataAwareEditRefusesKeysItsFieldEditorRefuses)
{
    TPmFieldEXInteger ed;
    ed.SetField(t, QStringLiteral("Nr"));
    TPmDBEdit edit;
    edit.SetDataField(&f("Nr"));
    QChar a = u'a';
    QChar one = u'1';
    EXPECT_FALSE(edit.AcceptKey(a));
    EXPECT_TRUE(edit.AcceptKey(one));
    // The digit that was accepted in the empty control is refused now, because five characters are
    // already there.
    edit.setText(QStringLiteral("12345"));
    EXPECT_FALSE(edit.AcceptKey(one)); // ValidLength 5
}

// ---- Sort-order chooser ------------------------------------------------------------------
TEST(DBIndexCombobox, RemembersTheChoiceAndFallsBackToTheFirstItem)
{
    test::TestFolder folder;
    Rows rows(3);
    IniFile ini(folder.file(QStringLiteral("x.ini")));
    const QStringList captions{QStringLiteral("Nummer"), QStringLiteral("Name"), QStringLiteral("Kategorie")};
    // These run parallel to the captions: item 2 shows "Kategorie" and sorts by KatNr, then by Nr
    // within the same KatNr.
    const QStringList keys{QStringLiteral("Nr"), QStringLiteral("Name"), QStringLiteral("KatNr;Nr")};
    {
        TPmDBIndexCombobox combo;
        combo.SetDataSet(&rows.t);
        // The stored key is read before the list is filled, because filling is what looks for it
        // among the items and selects it. Nothing is stored yet, so item 0 is taken.
        combo.ReadLastIndex(ini, QStringLiteral("TWin"));
        combo.FillIndexList(captions, keys);
        EXPECT_EQ(combo.currentIndex(), 0);
        combo.Click(2);
        rows.t.First();
        // Sorted by KatNr, the table now begins with record 3, the one whose KatNr is 3 % 3 = 0.
        EXPECT_EQ(rows.t.FieldByName(QStringLiteral("KatNr")).AsInteger(), 0);
        combo.WriteLastIndex(ini, QStringLiteral("TWin"));
    }
    // The sort key is stored, not the position in the list, so the choice is found again even if
    // items are added or moved.
    EXPECT_EQ(ini.readString(QStringLiteral("TWin"), QStringLiteral("LastIndex")), QStringLiteral("KatNr;Nr"));
    TPmDBIndexCombobox again;
    again.SetDataSet(&rows.t);
    again.ReadLastIndex(ini, QStringLiteral("TWin"));
    again.FillIndexList(captions, keys);
    EXPECT_EQ(again.currentIndex(), 2);
    // A key that no longer occurs in the list must not leave the box without a choice.
    ini.writeString(QStringLiteral("TWin"), QStringLiteral("LastIndex"), QStringLiteral("Weg"));
    again.ReadLastIndex(ini, QStringLiteral("TWin"));
    again.FillIndexList(captions, keys);
    EXPECT_EQ(again.currentIndex(), 0);
}

// ---- Bindings of the .ui files --------------------------------------------------------------
TEST(UiBindings, EveryFormOfTheProgramNamesFieldsItsTableHas)
{
    int forms = 0;
    for (const char *root : {RDESK_SOURCE_DIR "/src", RDESK_SOURCE_DIR "/tests"}) {
        QDirIterator it(QString::fromUtf8(root), {QStringLiteral("*.ui")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            ++forms;
            // Each problem is reported as a failure of its own and the loop goes on, so one run
            // lists the wrong names of all forms.
            for (const TUiBindingProblem &p : CheckUiBindings(file, TableDefByName))
                ADD_FAILURE() << p.uiFile.toStdString() << ": " << p.control.toStdString() << " names "
                              << p.table.toStdString() << "." << p.field.toStdString();
        }
    }
    // A wrong source path would find no files and pass without a single check. The minimum guards
    // against that.
    EXPECT_GT(forms, 10);
}

TEST(UiBindings, AFieldTheTableDoesNotHaveIsReported)
{
    test::TestFolder folder;
    // fld_A and fld_B name no table and are checked against MainTable, while fld_C brings its own
    // with DataTable. In the grid each entry of FieldNames is checked by itself, so Nix is
    // reported and KatNr is not.
    const QString file = folder.write(QStringLiteral("Bad.ui"), R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>TBad</class>
 <widget class="QWidget" name="TBad">
  <property name="MainTable" stdset="0"><string>Kat</string></property>
  <widget class="QLineEdit" name="fld_A"><property name="Field" stdset="0"><string>KatKurz</string></property></widget>
  <widget class="QLineEdit" name="fld_B"><property name="Field" stdset="0"><string>Katkurzz</string></property></widget>
  <widget class="QLineEdit" name="fld_C">
   <property name="Field" stdset="0"><string>Ort</string></property>
   <property name="DataTable" stdset="0"><string>Club</string></property>
  </widget>
  <widget class="rdesk::TPmDBGrid" name="grd_X">
   <property name="FieldNames" stdset="0"><stringlist><string>KatNr</string><string>Nix</string></stringlist></property>
  </widget>
 </widget>
</ui>)");
    const QList<TUiBindingProblem> problems = CheckUiBindings(file, TableDefByName);
    ASSERT_EQ(problems.size(), 2);
    EXPECT_EQ(problems.at(0).control, QStringLiteral("fld_B"));
    EXPECT_EQ(problems.at(0).field, QStringLiteral("Katkurzz"));
    EXPECT_EQ(problems.at(1).control, QStringLiteral("grd_X"));
    EXPECT_EQ(problems.at(1).field, QStringLiteral("Nix"));
}

TEST(UiBindings, CalculatedFieldsOfTheFormPassAndMisspeltOnesAreReported)
{
    test::TestFolder folder;
    // CalcFields adds Summe to what the main table is known to have. The grid's Summe passes for
    // that reason, and the misspelt Sume next to it is still caught.
    const QString file = folder.write(QStringLiteral("Calc.ui"), R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>TCalc</class>
 <widget class="QWidget" name="TCalc">
  <property name="MainTable" stdset="0"><string>Kat</string></property>
  <property name="CalcFields" stdset="0"><stringlist><string>Summe</string></stringlist></property>
  <widget class="rdesk::TPmDBGrid" name="grd_X">
   <property name="FieldNames" stdset="0"><stringlist><string>KatNr</string><string>Summe</string><string>Sume</string></stringlist></property>
  </widget>
  <widget class="QLineEdit" name="fld_C">
   <property name="Field" stdset="0"><string>Summe</string></property>
   <property name="DataTable" stdset="0"><string>Club</string></property>
  </widget>
 </widget>
</ui>)");
    const QList<TUiBindingProblem> problems = CheckUiBindings(file, TableDefByName);
    ASSERT_EQ(problems.size(), 2);
    EXPECT_EQ(problems.at(0).field, QStringLiteral("Sume"));
    // A calculated field of the main table is none of another table.
    EXPECT_EQ(problems.at(1).control, QStringLiteral("fld_C"));
}

TEST(UiBindings, BindingRaisesForAMissingFieldAndLoadsAndStoresControls)
{
    test::ScriptedMessageService messages;
    Rows rows(2);
    QWidget form;
    auto *name = new QLineEdit(&form);
    name->setObjectName(QStringLiteral("fld_Name"));
    // The binding is found through this dynamic property, the same one that the .ui files set with
    // stdset="0".
    name->setProperty("Field", QStringLiteral("Name"));
    TPmDBBinding binding;
    binding.Bind(&form, rows.t);
    EXPECT_EQ(name->text(), QStringLiteral("N1"));
    rows.t.Next();
    EXPECT_EQ(name->text(), QStringLiteral("N2"));
    // Typing into the control does not touch the record. UpdateRecord carries the text over and
    // puts the table into edit state, and posting is left to the caller.
    name->setText(QStringLiteral("Neu"));
    binding.UpdateRecord();
    EXPECT_EQ(rows.t.State(), db::dsEdit);
    rows.t.Post();
    EXPECT_EQ(rows.t.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Neu"));
    // Added after the first Bind, so the second call is the first to see this control. It must
    // raise an error and not skip the field that the table lacks.
    auto *bad = new QLineEdit(&form);
    bad->setObjectName(QStringLiteral("fld_Bad"));
    bad->setProperty("Field", QStringLiteral("Nix"));
    EXPECT_THROW(binding.Bind(&form, rows.t), db::EDatabaseError);
}

// ---- Record selection frame and column-flag grid --------------------------------------------
TEST(BerAuswFrame, SelectAllTwiceClearsAndTheCounterFollows)
{
    Rows rows(4);
    TBerAuswFrame frame;
    EXPECT_EQ(frame.CounterText(), QString());
    frame.SetDataSet(&rows.t);
    // With true the counter first selects all records again; with false it just counts what is
    // picked, as after the click below.
    frame.UpdateCounter(true);
    EXPECT_EQ(frame.CounterText(), QStringLiteral("4/4"));
    frame.Grid()->GridMouseDown(1, {});
    frame.UpdateCounter(false);
    EXPECT_EQ(frame.CounterText(), QStringLiteral("3/4"));
    // With 3 of 4 picked the button completes the selection. When it finds all of them picked, as
    // on the second click, it clears them.
    frame.btn_AllesClick();
    EXPECT_EQ(frame.CounterText(), QStringLiteral("4/4"));
    EXPECT_TRUE(frame.HasSelection);
    frame.btn_AllesClick();
    EXPECT_EQ(frame.CounterText(), QStringLiteral("0/4"));
    EXPECT_FALSE(frame.HasSelection);
    frame.IndexCombo()->FillIndexList({QStringLiteral("Nummer"), QStringLiteral("Name")},
                                      {QStringLiteral("Nr"), QStringLiteral("Name")});
    // Choosing another sort order selects everything anew, so the counter goes from 0/4 to 4/4.
    frame.IndexCombo()->Click(1);
    EXPECT_EQ(frame.CounterText(), QStringLiteral("4/4"));
    frame.Grid()->GridMouseDown(2, {});
    frame.UpdateCounter(false);
    frame.resize(320, 260);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // Saving the picture fails if its folder does not exist; mkpath succeeds as well when it is
    // already there.
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(frame.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/berausw.png")));
}

TEST(PmGrid, ColumnFlagsFollowClicksAndHiddenColumnsCannotBeEntered)
{
    TPmGrid grid;
    grid.setColumnCount(4);
    grid.setRowCount(2);
    // The flags are kept per column and have to follow the column count before any column is
    // hidden or picked.
    grid.ResizeColFlags();
    grid.SetPmAllowMultiColSelection(true);
    grid.SetColHidden(3, true);
    grid.setCurrentCell(0, 0);
    grid.setCurrentCell(0, 1);
    // The second argument is the column that was current before the press. Ctrl picks column 1,
    // then Shift extends the pick from there to column 2, which makes two; column 0 stays out.
    grid.ColumnPressed(1, 0, Qt::LeftButton, Qt::ControlModifier);
    grid.setCurrentCell(0, 2);
    grid.ColumnPressed(2, 1, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(grid.SelectedColCount(), 2);
    // Picked columns are coloured in row 0; the same column has no colour of its own in row 1.
    EXPECT_EQ(grid.CellColor(0, 1), QColor(0xC0, 0xFF, 0xC0));
    EXPECT_FALSE(grid.CellColor(1, 1).isValid());
    // a right click on a selected column keeps the selection
    grid.ColumnPressed(2, 2, Qt::RightButton, {});
    EXPECT_EQ(grid.SelectedColCount(), 2);
    // a hidden column sends the focus back to the previous one
    grid.setCurrentCell(0, 3);
    // Column 3 is hidden, so the press puts the current cell back to column 2, given as the
    // previous one.
    grid.ColumnPressed(3, 2, Qt::LeftButton, {});
    EXPECT_EQ(grid.currentColumn(), 2);
    grid.ColumnPressed(2, 2, Qt::LeftButton, {});
    EXPECT_EQ(grid.SelectedColCount(), 0);
    grid.SetColSelected(0, true);
    // Switching multiple selection off also clears the flags already set, so no pick is left
    // behind that the user could not remove.
    grid.SetPmAllowMultiColSelection(false);
    EXPECT_EQ(grid.SelectedColCount(), 0);
    EXPECT_FALSE(grid.ColSelected(0));
}
