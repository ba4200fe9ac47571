/*
 * Checks the on-screen report grid and its preview widget at a pinned resolution of 96 dots per
 * inch, so that expected pixel values can be written down as numbers. The tests give a grid its
 * columns, call CalcLayout for widths and heights and RebuildRows for the row table, then read the
 * result from the grid or through a TReportPreview on top of it. Later tests send mouse and wheel
 * events to the widget and compare pixels of a grabbed image.
 */
#include "report/RptPreview.h"

#include "report/RptMetrics.h"

#include "SampleReport.h"
#include "support/QtTestHelpers.h"

#include <QDir>
#include <QFontDatabase>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// Pos and Width are tenths of a millimetre, so 254 is one inch or 96 pixels here. Align 1 is
// centred and 2 is right.
TRptLabel column(int fieldId, int pos, int width, int align = 0)
{
    TRptLabel l;
    l.FieldId = fieldId;
    l.Pos = pos;
    l.Width = width;
    l.Align = std::uint8_t(align);
    return l;
}

// A grid pinned to 96 pixels per inch with a column at 25.4 mm in line 1
// and line 2.
void pinnedGrid(TReportGrid &grid)
{
    grid.ScreenDpi = 96;
    grid.Line(1).Add("Name", column(1, 0, 254));
    grid.Line(1).Add("Zeit", column(2, 254, 508, 2));
    grid.Line(2).Add("Lauf", column(3, 254, 254, 1));
    grid.UseLine(1);
    grid.UseLine(2);
}

} // namespace

TEST(RptPreview, GeometryFollowsDpiAndZoom)
{
    TReportGrid grid;
    pinnedGrid(grid);
    grid.CalcLayout();
    const TTextMetricRec m = GetTextMetricsRec(grid.DefaultFont.font, ScreenDevice(96));
    EXPECT_EQ(grid.Line(1).Label(1).PixelX, 96);
    EXPECT_EQ(grid.Line(1).Label(1).PixelWidth, 192);
    EXPECT_EQ(grid.AvgCharWidth, m.avgWidth);
    EXPECT_EQ(grid.Line(1).ScreenHeight, m.height);
    EXPECT_EQ(grid.ContentWidth, 96 + 192);
    // One title row for each of the two used lines plus the rule. With no data stored, RowCount
    // still includes one row below them: 3 + 1 = 4.
    EXPECT_EQ(grid.FixedRows, 3);
    EXPECT_EQ(grid.RowCount, 4);

    grid.Zoom = 50;
    grid.CalcLayout();
    EXPECT_EQ(grid.Line(1).Label(1).PixelX, 48);
    // A half goes to the even neighbour: an average width of 5 gives 2.5 and so 2, while 7 gives
    // 3.5 and so 4.
    EXPECT_EQ(grid.AvgCharWidth, RoundHalfEven(m.avgWidth / 2.0));
    EXPECT_EQ(grid.DefaultRowHeight, RoundHalfEven(m.height / 2.0));

    // The character width of a column is its pixel width in average characters.
    grid.Zoom = 100;
    grid.CalcLayout();
    // Each column is rounded before adding, which can differ from rounding the sum: with an
    // average width of 5 this is 19 + 38 = 57, whereas 288 / 5 rounds to 58.
    EXPECT_EQ(grid.Line(1).TextWidth(grid),
              RoundHalfEven(96.0 / m.avgWidth) + RoundHalfEven(192.0 / m.avgWidth));
}

TEST(RptPreview, RowHeightsByKind)
{
    TReportGrid grid;
    pinnedGrid(grid);
    grid.CalcLayout();
    grid.RebuildRows(); // an empty store gets one blank row
    ASSERT_EQ(grid.Rows.Count(), 1);
    EXPECT_EQ(grid.Rows.Kind(0), rkBlank);

    grid.ClearRows();
    grid.Rows.Clear();
    grid.AddTitleRow("T\t");
    grid.AddBlankRow();
    grid.AddPageBreak();
    grid.AddKeepTogether(3);
    grid.AddLineRow(2, "x\t");
    grid.AddRow("d");
    grid.RebuildRows();
    const int h = grid.DefaultRowHeight;
    // Two used lines: two title rows (the second 1.25 times as high) and the rule.
    const QList<int> expected = {h, RoundHalfEven(1.25 * h), 1, grid.Header.ScreenHeight,
                                 grid.Line(1).ScreenHeight / 2, -1, -1, grid.Line(2).ScreenHeight, h};
    EXPECT_EQ(grid.RowHeights(), expected);
    EXPECT_EQ(grid.RowCount, 9);
    EXPECT_EQ(grid.RowTop(5), grid.RowTop(4) + grid.Line(1).ScreenHeight / 2); // hidden rows take no space
    EXPECT_EQ(grid.RowTop(7), grid.RowTop(5));
}

TEST(RptPreview, DataRowsAreLeftAlignedAtLineOnePositions)
{
    TReportGrid grid;
    pinnedGrid(grid);
    grid.CalcLayout();
    grid.AddRow("a\tb");
    // The leading \x01 does not reach the text; it makes the cell bold.
    grid.AddLineRow(2, QStringLiteral("\x01" "x\t"));
    grid.RebuildRows();
    TReportPreview preview(&grid);
    const QRect cell(0, 0, 800, 20);
    // Texts are inset by one average character, and the width of the centred text is reduced by
    // the same amount.
    const int x0 = grid.AvgCharWidth;

    const QList<TPreviewText> data = preview.TextsOfRow(grid.FixedRows, cell);
    ASSERT_EQ(data.size(), 2);
    EXPECT_EQ(data[1].text, QStringLiteral("b"));
    EXPECT_EQ(data[1].rect.left(), x0 + 96);
    EXPECT_TRUE(data[1].flags & Qt::AlignLeft); // the column is right-aligned
    EXPECT_TRUE(data[1].flags & Qt::TextDontClip);

    const QList<TPreviewText> line = preview.TextsOfRow(grid.FixedRows + 1, cell);
    ASSERT_EQ(line.size(), 1);
    EXPECT_EQ(line[0].text, QStringLiteral("x"));
    EXPECT_TRUE(line[0].font.bold());
    EXPECT_TRUE(line[0].flags & Qt::AlignHCenter);
    EXPECT_EQ(line[0].rect.left(), x0 + 96);
    EXPECT_EQ(line[0].rect.width(), 96 - grid.AvgCharWidth);

    const QList<TPreviewText> titles = preview.TextsOfRow(1, cell); // second used line
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles[0].text, QStringLiteral("Lauf"));
    EXPECT_EQ(titles[0].color, QColor(Qt::blue));
    EXPECT_TRUE(preview.TextsOfRow(2, cell).isEmpty()); // the rule
}

TEST(RptPreview, ClicksDoNothingAndTheWheelScrollsOneRow)
{
    TReportGrid grid;
    test::SampleLayout(grid);
    grid.ScreenDpi = 96;
    grid.CalcLayout();
    // This adds 204 rows, far more than a height of 300 pixels can show, which leaves room to
    // scroll.
    test::SampleRows(grid, 2, 20, 3);
    grid.RebuildRows();
    QWidget window;
    QPushButton other("x", &window);
    TReportPreview preview(&grid, &window);
    preview.setGeometry(0, 30, 600, 300);
    window.resize(600, 330);
    window.show();
    // The button gets the focus first, so a click that moved it to the preview would be noticed.
    other.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(preview.viewport(), Qt::LeftButton, {}, QPoint(50, 80));
    EXPECT_TRUE(other.hasFocus());
    const int top = preview.TopRow();
    EXPECT_EQ(top, grid.FixedRows);
    // An angle delta of 120 is one notch of a common wheel; the negative sign scrolls down.
    QWheelEvent down(QPointF(50, 80), preview.mapToGlobal(QPointF(50, 80)), {}, QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(preview.viewport(), &down);
    EXPECT_EQ(preview.TopRow(), top + 1);
    QWheelEvent up(QPointF(50, 80), preview.mapToGlobal(QPointF(50, 80)), {}, QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(preview.viewport(), &up);
    QApplication::sendEvent(preview.viewport(), &up); // not above the first row
    EXPECT_EQ(preview.TopRow(), top);

    // Appending with refresh scrolls to the end.
    grid.AddRow("neu", true);
    EXPECT_EQ(preview.TopRow() + preview.VisibleRows(), grid.RowCount);
    EXPECT_GT(preview.TopRow(), top + 100);
}

TEST(RptPreview, ScreenshotOfASampleReport)
{
    TReportGrid grid;
    test::SampleLayout(grid);
    grid.ScreenDpi = 96;
    grid.CalcLayout();
    test::SampleRows(grid, 2, 4, 3);
    grid.RebuildRows();
    TReportPreview preview(&grid);
    preview.resize(760, 520);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    const QString dir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    const QImage shot = preview.grab().toImage();
    ASSERT_TRUE(shot.save(dir + QStringLiteral("/report_preview.png")));
    // The rule under the column titles is black across the width.
    const int ruleY = grid.RowTop(grid.FixedRows - 1);
    EXPECT_EQ(shot.pixelColor(10, ruleY), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(10, 2), QColor::fromRgb(0xFF, 0xFF, 0xC0));
}

TEST(RptPreview, ARealFontIsInstalled)
{
    // QFontInfo reports the font the system really matched, which may differ from the family asked
    // for.
    const QFontInfo info(DefaultRptFont().font);
    EXPECT_TRUE(QFontDatabase::families().contains(info.family())) << info.family().toStdString();
    EXPECT_FALSE(info.family().isEmpty());
}
