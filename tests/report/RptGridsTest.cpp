/*
 * Checks how report rows are built, stored and remapped while they are in memory. A row is one
 * string whose cells each end in a TAB, so a cell is addressed by counting TABs, and the columns
 * of a line decide which cell a field id means. The grid tests add columns with column(), take an
 * empty row from NewLineRow, fill it with SetLineCell and store it with AddLineRow. The
 * ReloadLayout tests also write a layout file to a temporary folder, change it through a second
 * grid and let the first grid fit its stored rows to the result.
 */
#include "report/RptGrids.h"

#include "support/QtTestHelpers.h"
#include "support/TestFolder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// Leaves name, title and text as they are in a fresh label; align comes in as an int so that
// callers can pass plain literals.
TRptLabel column(int fieldId, int pos, int width, bool visible = true, int align = 0)
{
    TRptLabel l;
    l.FieldId = fieldId;
    l.Pos = pos;
    l.Width = width;
    l.Visible = visible;
    l.Align = std::uint8_t(align);
    return l;
}

} // namespace

TEST(RptRows, SetRowCellReplacesOnlyExistingCells)
{
    struct Case
    {
        const char *row;
        int k;
        bool ok;
        const char *result;
    };
    // k counts cells from 1, so k = 2 turns "a\tb\t" into "a\tx\t", while 0 and a number past the
    // last TAB are refused and leave the row as it was.
    const Case cases[] = {
        {"a\tb\t", 2, true, "a\tx\t"},
        {"a\tb\t", 3, false, "a\tb\t"},
        {"\tb\t", 1, true, "x\tb\t"},
        {"a\tb", 2, false, "a\tb"}, // a last cell without its TAB cannot be set
        {"a\tb\t", 0, false, "a\tb\t"},
    };
    for (const Case &c : cases) {
        QString row = QString::fromLatin1(c.row);
        EXPECT_EQ(SetRowCell(row, QStringLiteral("x"), c.k), c.ok) << c.row << " k=" << c.k;
        EXPECT_EQ(row, QString::fromLatin1(c.result)) << c.row << " k=" << c.k;
    }
}

TEST(RptRows, StripStyleCodesReturnsStylesAndLeavesText)
{
    // The literal is split because a hex escape takes as many hex digits as follow: in one piece,
    // "abc" would become part of the \x02 escape.
    QString cell = QStringLiteral("\x01\x02" "abc");
    EXPECT_EQ(StripStyleCodes(cell), TRptStyles(fsBold | fsItalic));
    EXPECT_EQ(cell, QStringLiteral("abc"));
    // \x05 is removed like the other leading codes but adds no style.
    cell = QStringLiteral("\x05x");
    EXPECT_EQ(StripStyleCodes(cell), TRptStyles(0));
    EXPECT_EQ(cell, QStringLiteral("x"));
    cell = QStringLiteral("\x03\x04y\x01");
    EXPECT_EQ(StripStyleCodes(cell), TRptStyles(fsUnderline | fsStrikeOut));
    EXPECT_EQ(cell, QStringLiteral("y\x01")); // only leading codes
}

TEST(RptRows, JoinAndSplitCells)
{
    // The second argument of JoinCells is the last index to take, so 1 joins two texts with no TAB
    // at the end. RowCells takes a cell count instead and fills up with empty strings.
    const QStringList texts = {"a", "b", "c"};
    EXPECT_EQ(JoinCells(texts, 1), QStringLiteral("a\tb"));
    EXPECT_EQ(JoinCells(texts, -1), QString());
    EXPECT_EQ(RowCells(QStringLiteral("a\tb"), 4), (QStringList{"a", "b", "", ""}));
    EXPECT_EQ(RowCells(QStringLiteral("a\t\tc\t"), 3), (QStringList{"a", "", "c"}));
}

TEST(RptGrid, SetLineCellFindsColumnsByFieldIdAndVisibleIndex)
{
    TReportGrid grid;
    // All three columns share field id 7, so only k and the visibility can tell them apart.
    grid.Line(1).Add("hidden", column(7, 0, 100, false));
    grid.Line(1).Add("first", column(7, 100, 100));
    grid.Line(1).Add("second", column(7, 200, 100));
    QString row;
    // The new row has one TAB per column, the hidden one included; without its cell the texts of
    // later columns would land one place too far left.
    grid.NewLineRow(1, row);
    EXPECT_EQ(row, QStringLiteral("\t\t\t"));
    EXPECT_TRUE(grid.SetLineCell(1, row, "h", 7, 0)); // k = 0: the first, hidden or not
    EXPECT_TRUE(grid.SetLineCell(1, row, "v1", 7, 1)); // k = 1: first visible
    EXPECT_TRUE(grid.SetLineCell(1, row, "v2", 7, 2));
    EXPECT_FALSE(grid.SetLineCell(1, row, "none", 7, 3));
    EXPECT_FALSE(grid.SetLineCell(1, row, "none", 8, 0));
    EXPECT_EQ(row, QStringLiteral("h\tv1\tv2\t"));
    // Only visible columns are counted, hence 2 and not 3.
    EXPECT_EQ(grid.CountLineFields(1, 7), 2);
    EXPECT_TRUE(grid.LineHasColumns(1));
    EXPECT_FALSE(grid.LineHasColumns(2));

    grid.SetLineColumnTitle(1, "Zweite", 7, 2);
    EXPECT_EQ(grid.Line(1).Caption(2), QStringLiteral("Zweite"));

    // The second visible column is the third cell, but this row holds just one; the call must fail
    // and must not lengthen the row.
    QString shortRow = QStringLiteral("x\t");
    EXPECT_FALSE(grid.SetLineCell(1, shortRow, "v2", 7, 2));
    EXPECT_EQ(shortRow, QStringLiteral("x\t"));
}

// A row built by TRptRowBuilder is the row SetLineCell gives value by value.
TEST(RptGrid, RowBuilderGivesTheRowOfSettingEachCellInTurn)
{
    TReportGrid grid;
    grid.Line(1).Add("hidden", column(7, 0, 100, false));
    grid.Line(1).Add("name", column(8, 100, 100));
    grid.Line(1).Add("again", column(7, 200, 100));
    grid.Line(1).Add("time", column(9, 300, 100));
    using Cells = std::vector<std::pair<int, QString>>;
    // The order of the calls matters once a value holds a TAB. In the last case field 8 turns the
    // empty row into "\ta\tb\t\t\t"; field 9 still means the fourth cell, so "x" lands there and
    // gives "\ta\tb\tx\t\t". The builder has to reproduce this shift too.
    const Cells cases[] = {
        {},
        {{8, "Muster"}, {9, "1:00"}},
        {{7, "first"}, {8, "n"}},                   // the first column of an id, hidden or not
        {{8, "a"}, {8, "bb"}, {5, "none"}},         // set twice: the last; no column: nothing
        {{9, "x"}, {8, "a\tb"}, {7, "y"}},          // a TAB in a value moves the later cells
        {{8, "a\tb"}, {9, "x"}, {7, QString()}},
    };
    for (const Cells &cells : cases) {
        QString expected;
        grid.NewLineRow(1, expected);
        TRptRowBuilder builder(grid.Line(1));
        for (const auto &[fieldId, value] : cells) {
            grid.SetLineCell(1, expected, value, fieldId, 0);
            builder.Set(fieldId, value);
        }
        EXPECT_EQ(builder.Row(), expected) << expected.toStdString();
    }
}

TEST(RptGrid, AppendOperationsStoreKinds)
{
    TReportGrid grid;
    QSignalSpy appended(&grid, &TReportGrid::rowsAppended);
    grid.AddRow(QString(), true); // nothing stored, but the view follows
    EXPECT_EQ(grid.Rows.Count(), 0);
    EXPECT_EQ(appended.count(), 1);
    EXPECT_EQ(grid.RowCount, grid.FixedRows);

    grid.AddRow("a\tb", false);
    grid.AddTitleRow("T\t");
    grid.AddLineRow(3, "x\t");
    grid.AddBlankRow();
    grid.AddPageBreak();
    grid.AddKeepTogether(12);
    grid.AddLogLine(QString(), false);
    const std::uint8_t kinds[] = {rkData, rkTitle, 103, rkBlank, rkPageBreak, rkKeepTogether, 101};
    ASSERT_EQ(grid.Rows.Count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(grid.Rows.Kind(i), kinds[i]) << i;
    EXPECT_EQ(grid.Rows.Text(5), QStringLiteral("12"));
    // None of these calls emitted the signal, so the count is still the one from the first AddRow.
    EXPECT_EQ(appended.count(), 1);
}

TEST(RptGrid, RollingLogDropsAFifthOfTheLimitAtOnce)
{
    TReportGrid grid;
    grid.RollingLog = true;
    for (int i = 0; i < 500; ++i)
        grid.AddLogLine(QString::number(i));
    EXPECT_EQ(grid.Rows.Count(), 500);
    // Exactly 500 rows are still kept. This one makes 501, and dropping a fifth of 500 leaves 401,
    // with the texts "0" to "99" gone. Dropping in blocks means that not every further row has to
    // trim.
    grid.AddLineRow(1, QStringLiteral("500"));
    EXPECT_EQ(grid.Rows.Count(), 401);
    EXPECT_EQ(grid.Rows.Text(0), QStringLiteral("100"));

    grid.LogLimit = 10;
    grid.Rows.Clear();
    grid.TrimLog(); // never more than the store holds
    EXPECT_EQ(grid.Rows.Count(), 0);
}

TEST(RptGrid, InterfaceFileNameFollowsCsvType)
{
    TReportGrid grid;
    grid.CSV = "a.csv";
    grid.SSD = "a.ssd";
    grid.XML = "a.xml";
    // Type 7 has no file name of its own and falls back to the CSV name.
    const std::pair<int, const char *> cases[] = {{0, "a.csv"}, {1, "a.ssd"}, {2, "a.xml"}, {7, "a.csv"}};
    for (const auto &[type, name] : cases) {
        grid.CSVType = std::uint8_t(type);
        EXPECT_EQ(grid.InterfaceFileName(), QString::fromLatin1(name)) << type;
    }
}

TEST(RptGrid, ClearReportResetsLayoutAndSettings)
{
    TReportGrid grid;
    grid.Line(2).Add("c", column(1, 0, 100));
    grid.Line(2).Used = true;
    grid.Header.Add("h", column(1, 0, 100));
    grid.AddRow("x");
    grid.Copies = 3;
    grid.SP = true;
    grid.Zoom = 50;
    grid.LR = 100;
    grid.Orientation = 1;
    grid.ClearReport();
    EXPECT_EQ(grid.Line(2).Count(), 0);
    EXPECT_FALSE(grid.Line(2).Used);
    EXPECT_EQ(grid.Header.Count(), 0);
    EXPECT_EQ(grid.Rows.Count(), 0);
    EXPECT_EQ(grid.Copies, 1);
    EXPECT_FALSE(grid.SP);
    EXPECT_EQ(grid.Zoom, 100);
    EXPECT_EQ(grid.LR, 0);
    EXPECT_EQ(grid.Orientation, 0);
    // A cleared grid has one row below its fixed rows although nothing is stored, whereas AddRow
    // with notification sets RowCount to FixedRows when the store is empty.
    EXPECT_EQ(grid.RowCount, 3);
    EXPECT_EQ(grid.FixedRows, 2);
}

TEST(RptGrid, ReloadLayoutMapsRowsOntoTheNewColumns)
{
    test::TestFolder dir;
    TReportGrid grid;
    grid.Header.Add("Kat", column(3, 0, 300));
    grid.Line(2).Add("Name", column(1, 0, 400));
    grid.Line(2).Add("Zeit", column(2, 400, 200, true, 2));
    grid.UseLine(2);
    // Saving also fixes the grid's layout file name, which ReloadLayout later uses without being
    // given one.
    ASSERT_TRUE(grid.SaveLayout(dir.file("r.rpf")));

    QString title;
    grid.NewHeaderRow(title);
    grid.SetHeaderCell(title, QStringLiteral("\x01H21"), 3, 0);
    grid.AddTitleRow(title);
    grid.AddBlankRow();
    QString row;
    grid.NewLineRow(2, row);
    grid.SetLineCell(2, row, "Meier", 1, 0);
    grid.SetLineCell(2, row, "12:03", 2, 0);
    grid.AddLineRow(2, row);

    // The editor puts a new empty column in front of the others of line 2.
    TReportGrid edited;
    ASSERT_TRUE(edited.LoadLayout(dir.file("r.rpf")));
    // Name and Zeit move right by 300, the width of the new column. Columns are written by
    // position, so the new one becomes the first cell of the remapped row.
    edited.Line(2).Label(0).Pos = 300;
    edited.Line(2).Label(1).Pos = 700;
    edited.Line(2).Add("", column(kEmptyFieldId, 0, 300));
    ASSERT_TRUE(edited.SaveLayout());

    EXPECT_EQ(grid.ReloadLayout(), 0);
    // The edited grid never called UseLine, so the mark has to survive the reload in the grid
    // itself.
    EXPECT_TRUE(grid.Line(2).Used);
    ASSERT_EQ(grid.Rows.Count(), 3);
    EXPECT_EQ(grid.Rows.Text(0), QStringLiteral("\x01H21\t")); // style codes stay
    EXPECT_EQ(grid.Rows.Kind(1), rkBlank);
    EXPECT_EQ(grid.Rows.Text(2), QStringLiteral("\tMeier\t12:03\t")); // written order: empty, Name, Zeit


    // A second visible column with an existing field id: rows cannot be mapped.
    edited.Line(2).Add("Zeit 2", column(2, 900, 200));
    ASSERT_TRUE(edited.SaveLayout());
    const QString before = grid.Rows.Text(2);
    EXPECT_EQ(grid.ReloadLayout(), -1);
    EXPECT_EQ(grid.Rows.Text(2), before);
}

// A column of a field the rows never held (added, or hidden and shown
// again) has no text in them: the rows must be built again.
TEST(RptGrid, ReloadLayoutAsksForNewRowsWhenAFieldIsShownAnew)
{
    test::TestFolder dir;
    TReportGrid grid;
    grid.Line(2).Add("Name", column(1, 0, 400));
    // The hidden column has a cell in the row, but no text is ever set for it: the stored row is
    // "Meier\t\t".
    grid.Line(2).Add("Club", column(5, 400, 300, false));
    grid.UseLine(2);
    ASSERT_TRUE(grid.SaveLayout(dir.file("r.rpf")));
    QString row;
    grid.NewLineRow(2, row);
    grid.SetLineCell(2, row, "Meier", 1, 0);
    grid.AddLineRow(2, row);
    const QString before = grid.Rows.Text(0);

    TReportGrid edited;
    ASSERT_TRUE(edited.LoadLayout(dir.file("r.rpf")));
    // Order, positions and ids stay the same, so the changed visibility alone must lead to -1, and
    // the rows must stay untouched.
    edited.Line(2).Label(1).Visible = true;
    ASSERT_TRUE(edited.SaveLayout());
    EXPECT_EQ(grid.ReloadLayout(), -1);
    EXPECT_EQ(grid.Rows.Text(0), before);
}

TEST(RptGrid, DisplayNameOfColumns)
{
    // The label is filled from the weakest source to the strongest and nothing is cleared in
    // between, so each step shows that the new source wins: field id, then Text, Title and Name.
    TRptLabel l;
    l.FieldId = 0;
    EXPECT_EQ(l.DisplayName(), QStringLiteral("Text"));
    l.FieldId = 56;
    EXPECT_EQ(l.DisplayName(), QStringLiteral("Leere Spalte"));
    l.FieldId = 9;
    EXPECT_EQ(l.DisplayName(), QStringLiteral("9"));
    l.Text = "Eigener";
    EXPECT_EQ(l.DisplayName(), QStringLiteral("Eigener"));
    l.Title = "Titel";
    EXPECT_EQ(l.DisplayName(), QStringLiteral("Titel"));
    l.Name = "Feld";
    EXPECT_EQ(l.DisplayName(), QStringLiteral("Feld"));
}
