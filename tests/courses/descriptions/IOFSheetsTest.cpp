/*
 * Checks how control description sheets are measured, split, drawn, arranged and printed, starting
 * from the geometry. IOFGeometry turns a scale into pixel sizes; a TIOFAusgabe uses them to place
 * its rows, to cut itself into segments and to render an image whose pixels are read back here.
 * Lists of sheets then go through BuildSheets for the screen, PlanIOFPrint for a page plan, or
 * PrintIOFSheets for PDF files whose pages are counted. Many tests share one geometry, so pixel
 * figures worked out in one hold in the next. Rows and header texts must be set before a sheet is
 * measured, since both change its height.
 */
#include "courses/descriptions/IOFSheets.h"
#include "courses/descriptions/IOFSymbols.h"

#include "report/RptGrids.h"
#include "report/RptPrinter.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QWidget>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// 10 pixels per millimetre: t = 2, T = 5, c = 67.
const TIOFGeometry &g10()
{
    // Built on the first call and kept until the program ends, so a test may hold on to the
    // returned reference.
    static const TIOFGeometry g = IOFGeometry(10.0, 254);
    return g;
}

// The six symbols stand for the columns C to H in that order, and 0 leaves a cell empty. The
// dimension text holds two numbers with a tab between them, as in "12\t8". Number 0 means the row
// carries no control number.
TIOFRptZeile row(int number, int code, std::array<std::uint8_t, 6> sym = {}, const QString &dim = {})
{
    TIOFRptZeile r;
    r.Number = std::uint16_t(number);
    r.Code = std::uint16_t(code);
    r.Sym = sym;
    r.Dim = dim;
    return r;
}

// Appends n rows without symbols, with codes counting up from 31 on each call. Because C to H stay
// empty, a test can measure ruled lines through those columns without hitting a symbol.
void fill(TIOFAusgabe &sheet, int n, int firstNumber = 1)
{
    for (int i = 0; i < n; ++i)
        sheet.AddRow(row(firstNumber + i, 31 + i));
}

// Dark pixels in the column x over [y0, y1).
int darkRun(const QImage &img, int x, int y0, int y1)
{
    // The pixels are counted, not checked for being adjacent. The range must therefore hold a
    // single line and nothing else; then the count is that line's thickness.
    int n = 0;
    for (int y = y0; y < y1; ++y)
        n += qGray(img.pixel(x, y)) < 100;
    return n;
}

// One pixel is enough. The limit of 160 is looser than the 100 in darkRun, so grey, smoothed edges
// of a thin stroke count as ink too. QRect's right() and bottom() are the last pixels inside,
// hence the <= in both loops.
bool inkIn(const QImage &img, const QRect &r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 160)
                return true;
    return false;
}

// Returns -1 when the file can't be opened, so a missing PDF can't pass for one with no pages.
int pdfPages(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromLatin1(f.readAll());
    // Counts the page objects in the raw file text. The [^s] keeps out "/Type /Pages", the node of
    // the page tree, which would otherwise add to the count.
    return int(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

} // namespace

TEST(IOFSheetGeometry, LinesCellsAndColumnEdgesFollowTheScale)
{
    const TIOFGeometry &g = g10();
    EXPECT_EQ(g.t, 2);
    EXPECT_EQ(g.T, 5);
    EXPECT_EQ(g.c, 67);
    EXPECT_EQ(g.m, 7);
    // Thick lines after C, after F and at the right border.
    const std::array<int, 9> x{5, 74, 143, 215, 284, 353, 425, 494, 566};
    // Each edge is the one before plus a cell and the line between them: 5 + 67 + 2 = 74, but 143
    // + 67 + 5 = 215 where the line is thick. The right border falls on 494 + 67 + 5 = 566, and
    // counting from 0 that makes the width 567.
    EXPECT_EQ(g.X, x);
    EXPECT_EQ(g.W, 567);
    EXPECT_EQ(g.SymPx, 60);

    // The same layout at screen scale, about 3.78 pixels per millimetre. The thin line must still
    // be one whole pixel here and the thick one clearly wider.
    const TIOFGeometry screen = IOFGeometry(96 / 25.4, 96);
    EXPECT_EQ(screen.t, 1);
    EXPECT_EQ(screen.T, 3);
    EXPECT_EQ(screen.c, 25);
    EXPECT_EQ(screen.m, 3);
    EXPECT_GT(screen.TextPt, 0);
    EXPECT_EQ(screen.SmallPt, int(std::lround(0.7 * screen.TextPt)));
}

// Checks the row edges against a closed formula, for one to five rows, with and without the extra
// header line that the last header text brings (e = 1).
TEST(IOFSheetGeometry, RowEdgesAndSheetHeight)
{
    const TIOFGeometry &g = g10();
    const int c = g.c, t = g.t, T = g.T;
    for (int e = 0; e <= 1; ++e)
        for (int n = 1; n <= 5; ++n) {
            TIOFAusgabe sheet(nullptr, nullptr);
            sheet.SetHeaderTexts(QStringLiteral("1"), QStringLiteral("4.5"), QStringLiteral("120"), QStringLiteral("H21"),
                                 e ? QStringLiteral("AB   Bahn 1") : QString());
            fill(sheet, n);
            for (int r = 0; r <= n + 1; ++r) {
                // Rows before the last advance by c + t = 69; the last row and the finish advance
                // by c + T = 72, as a thick line closes each. With e = 0 and n = 5 the edges are
                // 220, 289, 358, 427, 496, 568 and 640. With n = 1 min() gives 0, and only the
                // thick steps remain.
                const int expected = (c + T) * (3 + e) + T - 1 + std::min(r, n - 1) * (c + t) + (r >= n ? c + T : 0)
                                     + (r > n ? c + T : 0);
                EXPECT_EQ(sheet.Y(g, r), expected) << "e " << e << " N " << n << " r " << r;
            }
            // Y gives the last pixel of an edge, counted from 0, so the height is one more: 641
            // for five rows without the extra line.
            EXPECT_EQ(sheet.SheetSize(g), QSize(g.W, sheet.Y(g, n + 1) + 1));
            EXPECT_EQ(sheet.SegmentHeight(g, sheet.Whole()), sheet.SheetSize(g).height());
        }
}

TEST(IOFSheetGeometry, TallSheetsSplitAndTheLastControlStaysWithTheFinish)
{
    const TIOFGeometry &g = g10();
    TIOFAusgabe sheet(nullptr, nullptr);
    fill(sheet, 10);
    // header 221, rows 1..9 69 each, row 10 72, finish 72: 986 in all.
    ASSERT_EQ(sheet.SheetSize(g).height(), 986);
    // A segment is written as first row, last row, whether it has the header and whether it has
    // the finish. For height 500 the header and four rows take 221 + 4 * 69 = 497, so row 5 opens
    // the next segment. For 900, all ten rows would need 221 + 621 + 72 = 914.
    struct Case { int height; QList<TIOFSegment> segs; };
    const Case cases[] = {
        {986, {{1, 10, true, true}}},
        {900, {{1, 9, true, false}, {10, 10, false, true}}},
        // Row 10 would still fit, the finish not: row 10 goes with the finish.
        {950, {{1, 9, true, false}, {10, 10, false, true}}},
        {500, {{1, 4, true, false}, {5, 10, false, true}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sheet.Split(g, c.height), c.segs) << c.height;
    // The expected segments alone don't prove that the later one fits, since it has no header but
    // does carry the finish; its height is measured too.
    for (const TIOFSegment &s : sheet.Split(g, 500))
        EXPECT_LE(sheet.SegmentHeight(g, s), 500);

    // Far too small a page: one row per segment, every row once, the finish last.
    const QList<TIOFSegment> tiny = sheet.Split(g, 50);
    // The next row that must open a segment. Ending at 11 shows that none of the ten rows was lost
    // or doubled, though 50 pixels are less than a single row.
    int next = 1;
    for (const TIOFSegment &s : tiny) {
        EXPECT_EQ(s.First, next);
        EXPECT_EQ(s.Last, s.First);
        EXPECT_EQ(s.Finish, s.Last == 10);
        next = s.Last + 1;
    }
    EXPECT_EQ(next, 11);
}

// Draws a sheet with a start row, a row without number and two runs of numbers, then measures line
// thickness and looks for ink in single cells. A thick line is expected after number 3 and again
// after 1002, so the grouping follows the control number and not the position in the list.
TEST(IOFSheetDrawing, NumbersLinesAndStartRows)
{
    EXPECT_EQ(IOFNumberText(3), QStringLiteral("3"));
    EXPECT_EQ(IOFNumberText(999), QStringLiteral("999"));
    EXPECT_EQ(IOFNumberText(1000), QStringLiteral("A"));
    EXPECT_EQ(IOFNumberText(1002), QStringLiteral("C"));
    EXPECT_EQ(IOFNumberText(0), QString());

    const TIOFGeometry &g = g10();
    TIOFAusgabe sheet(nullptr, nullptr);
    sheet.AddRow(row(0, 1));       // start row
    fill(sheet, 4);                // 1..4
    sheet.AddRow(row(0, 45));      // no number
    fill(sheet, 4, 1000);          // 1000..1003
    const QImage img = sheet.Render(g);
    // The image is one cell larger than the sheet both ways. The pixels below are read at plain
    // sheet coordinates, so that surplus has to lie on the right and at the bottom.
    ASSERT_EQ(img.size(), QSize(g.W + g.c, sheet.SheetSize(g).height() + g.c));
    const int hdr = sheet.Y(g, 0) + 1;
    // Row i counts from 1 in list order: 1 is the start row, 2 to 5 are the numbers 1 to 4, 6 has
    // no number, and 7 to 10 are 1000 to 1003. Row 5 begins at 221 + 4 * 69 = 497.
    auto rowTop = [&](int i) { return hdr + (i - 1) * (g.c + g.t); };
    const int xE = g.ColumnLeft(5) + g.c / 2; // an empty column
    // The distance between rows stays c + t even where the line is thick, so the window reaches 8
    // pixels above the row and 4 into it. Either thickness fits inside it.
    auto lineAbove = [&](int i) { return darkRun(img, xE, rowTop(i) - 8, rowTop(i) + 4); };
    EXPECT_EQ(lineAbove(3), g.t) << "between 1 and 2";
    EXPECT_EQ(lineAbove(5), g.T) << "between 3 and 4";
    EXPECT_EQ(lineAbove(8), g.t) << "above 1000";
    EXPECT_EQ(lineAbove(10), g.T) << "above 1003";

    // Inset by 2 pixels on each side, so that the ruled lines around a cell aren't taken for its
    // content.
    auto cell = [&](int j, int i) { return QRect(g.ColumnLeft(j) + 2, rowTop(i) + 2, g.c - 4, g.c - 4); };
    EXPECT_TRUE(inkIn(img, cell(1, 1))) << "start symbol";
    EXPECT_FALSE(inkIn(img, cell(2, 1))) << "no code on a start row";
    EXPECT_FALSE(inkIn(img, cell(1, 6))) << "number 0 shows nothing";
    EXPECT_TRUE(inkIn(img, cell(2, 6)));
    EXPECT_TRUE(inkIn(img, cell(1, 2)));
}

// Covers the cells whose content is put together from parts: dimension texts, the taped route row
// and the finish row. The parts are lists of symbol codes left and right of a text.
TEST(IOFSheetDrawing, DimensionCellsRouteRowsAndFinish)
{
    const TIOFGeometry &g = g10();
    EXPECT_EQ(IOFDimPart(QStringLiteral("12\t8"), 1), QStringLiteral("12"));
    EXPECT_EQ(IOFDimPart(QStringLiteral("12\t8"), 2), QStringLiteral("8"));
    EXPECT_EQ(IOFDimPart(QStringLiteral("15\t"), 1), QStringLiteral("15"));
    // Without a tab there is no first part at all, not even for "15"; a single number has to be
    // stored as "15\t".
    EXPECT_EQ(IOFDimPart(QStringLiteral("15"), 1), QString());

    // Slope: numbers top left and bottom right, and the diagonal.
    QImage cellImg(g.c, g.c, QImage::Format_RGB32);
    cellImg.fill(Qt::white);
    {
        // The painter lives in its own block because it must have ended before the image is read.
        QPainter p(&cellImg);
        DrawIOFSymCell(p, QRect(0, 0, g.c, g.c), kIOFDimSlope, QStringLiteral("5\t3"), g.Dpi);
    }
    EXPECT_TRUE(inkIn(cellImg, QRect(0, 0, g.c / 2, g.c / 3)));
    EXPECT_TRUE(inkIn(cellImg, QRect(g.c / 2, 2 * g.c / 3, g.c / 2, g.c / 3)));
    EXPECT_TRUE(inkIn(cellImg, QRect(g.c / 2 - 2, g.c / 2 - 2, 4, 4))) << "diagonal through the middle";

    TIOFAusgabe sheet(nullptr, nullptr);
    // A taped route with no length still shows its unit, so the text is " m". The left side opens
    // with the route end and the rest is tape; the right side closes with the taped end and the
    // route end.
    TIOFRptZeile taped = row(3, 40, {0, kIOFTapedEnd, kIOFRouteEnd, kIOFDimHeight, 0, 0}, QString());
    const TIOFTapedParts parts = sheet.RouteParts(g, taped);
    EXPECT_EQ(parts.Text, QStringLiteral(" m"));
    ASSERT_GE(parts.Right.size(), 2);
    EXPECT_EQ(parts.Right.mid(parts.Right.size() - 2), (QList<int>{kIOFTapedEnd, kIOFRouteEnd}));
    EXPECT_EQ(parts.Left.first(), kIOFRouteEnd);
    EXPECT_GT(parts.Left.size(), 1) << "tape up to the text";
    for (int k = 1; k < parts.Left.size(); ++k)
        EXPECT_EQ(parts.Left.at(k), kIOFTapeFill);

    // Finish marking 2 fills with blanks; no run-in: no text and no fill.
    sheet.SetHeaderValues(2, 150);
    TIOFTapedParts fin = sheet.FinishParts(g);
    EXPECT_EQ(fin.Text, QStringLiteral("150 m"));
    EXPECT_TRUE(fin.Left.contains(32));
    EXPECT_FALSE(fin.Left.contains(kIOFTapeFill));
    // Marking 0 and length 0 leave only the fixed symbols at both ends. TextShown tells this case
    // apart from a text that happens to be short.
    sheet.SetHeaderValues(0, 0);
    fin = sheet.FinishParts(g);
    EXPECT_FALSE(fin.TextShown);
    EXPECT_EQ(fin.Left, QList<int>{kIOFRouteEnd});
    EXPECT_EQ(fin.Right, (QList<int>{kIOFTapedEnd, kIOFFinish}));
}

// A climb of four digits loses the blank before the unit, "1500m" against "150 m". A long class
// list gives up bold type and gets a smaller font than a short one.
TEST(IOFSheetDrawing, CourseLineAndHeaderTexts)
{
    const TIOFGeometry &g = g10();
    TIOFAusgabe sheet(nullptr, nullptr);
    sheet.SetHeaderTexts(QStringLiteral("1"), QStringLiteral("4.5"), QStringLiteral("150"), {}, {});
    EXPECT_EQ(sheet.ClimbText(), QStringLiteral("150 m"));
    sheet.SetHeaderTexts(QStringLiteral("1"), QStringLiteral("4.5"), QStringLiteral("1500"), {}, {});
    EXPECT_EQ(sheet.ClimbText(), QStringLiteral("1500m"));

    const QFont shortFont = sheet.HeaderFont(g, QStringLiteral("H21"));
    EXPECT_TRUE(shortFont.bold());
    const QString wide = QStringLiteral("H21, D21, H35, D35, H40, D40, H45, D45, H50, D50, H55, D55, H60");
    const QFont wideFont = sheet.HeaderFont(g, wide);
    EXPECT_FALSE(wideFont.bold());
    EXPECT_LT(wideFont.pixelSize(), shortFont.pixelSize());
}

// Writes two pictures to be looked at; the only things checked are that both files can be saved.
// The rows mix plain symbols, the kinds of dimension, taped routes, a crossing and a passage.
TEST(IOFSheetDrawing, SampleSheetWithEverySymbolKind)
{
    TIOFAusgabe sheet(nullptr, nullptr);
    sheet.EventName = QStringLiteral("Staffel-OL Beispiel");
    sheet.SetHeaderTexts(QStringLiteral("3"), QStringLiteral("6.2"), QStringLiteral("180"), QStringLiteral("H21, D21"),
                         QStringLiteral("AB   Bahn 3"));
    sheet.SetHeaderValues(1, 120);
    sheet.AddRow(row(0, 1));
    sheet.AddRow(row(1, 31, {33, 48, 0, 0, 144, 0}));                  // C, D, bold G
    sheet.AddRow(row(2, 32, {41, 60, 131, 142, 180, 216}));            // E only, F, G, H
    sheet.AddRow(row(3, 33, {0, 70, 0, kIOFDimHeight, 208, 217}, QStringLiteral("3\t")));
    sheet.AddRow(row(4, 34, {0, 90, 100, kIOFDimSize, 200, 218}, QStringLiteral("12\t8")));
    sheet.AddRow(row(5, 35, {36, 110, 0, kIOFDimSlope, 150, 219}, QStringLiteral("5\t3")));
    sheet.AddRow(row(6, 36, {0, 120, 0, kIOFDimTwoObjects, 212, 220}, QStringLiteral("2\t4")));
    sheet.AddRow(row(7, 12, {0, kIOFTapedEnd, kIOFRouteEnd, kIOFDimHeight, 0, 0}, QStringLiteral("250\t")));
    sheet.AddRow(row(8, 37, {0, 130, 141, 143, 207, 0}));
    sheet.AddRow(row(9, 13, {0, kIOFCrossing, 0, 0, 0, 0}));
    sheet.AddRow(row(10, 38, {40, 77, 0, 0, 165, 0}));
    sheet.AddRow(row(11, 14, {0, kIOFPassage, 0, 0, 0, 0}));
    const QImage img = sheet.Render(IOFGeometry(8.0, 203));
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(img.save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_iof_sheet.png")));

    // Every picture of the table, sixteen to a line.
    const int cell = 40;
    QImage all(16 * cell, 16 * cell, QImage::Format_RGB32);
    all.fill(Qt::white);
    {
        QPainter p(&all);
        for (int code = 0; code < 256; ++code)
            DrawIOFSymbol(p, QRectF((code % 16) * cell + 4, (code / 16) * cell + 4, cell - 8, cell - 8), code);
    }
    EXPECT_TRUE(all.save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_iof_symbols.png")));
}

TEST(IOFSheetList, BuildSheetsArrangesTheImages)
{
    QWidget box;
    // A full list stacks its sheets below each other, while the other kind sets three side by side
    // before starting a new line. Each list ends with its pass of the loop, before the box, which
    // is what lets the last check find the box empty.
    for (bool full : {false, true}) {
        TIOFAusgabeliste list(full);
        for (int i = 0; i < 4; ++i)
            fill(list.Add(&box, nullptr), 3);
        ASSERT_TRUE(list.BuildSheets(96 / 25.4));
        const QSize s = list.Sheet(0).Image()->size();
        ASSERT_FALSE(s.isEmpty());
        if (full) {
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(list.Sheet(i).Image()->pos(), QPoint(24, 24 + i * s.height()));
        } else {
            EXPECT_EQ(list.Sheet(0).Image()->pos(), QPoint(24, 24));
            EXPECT_EQ(list.Sheet(2).Image()->pos(), QPoint(24 + 2 * s.width(), 24));
            EXPECT_EQ(list.Sheet(3).Image()->pos(), QPoint(24, 24 + s.height()));
        }
    }
    EXPECT_TRUE(box.findChildren<QLabel *>().isEmpty()) << "the lists freed their images";
}

// A list made with true gives every sheet and copy its own job: a small sheet is repeated to fill
// the page, a tall one is split into segments side by side.
TEST(IOFSheetPrint, FullPagesRepeatASheetAndSplitATallOne)
{
    const TIOFGeometry &g = g10();
    TIOFAusgabeliste list(true);
    fill(list.Add(nullptr, nullptr), 5);
    fill(list.Add(nullptr, nullptr), 40);
    const QSize small = list.Sheet(0).SheetSize(g);
    const int width = 1900, height = 2700; // about A4 at 10 px/mm less margins
    const QList<TIOFPrintJob> jobs = PlanIOFPrint(list, g, width, height, 2);
    ASSERT_EQ(jobs.size(), 4) << "one job per sheet and copy";
    // A gap of one cell stands between sheets but not after the last, so one gap is added to the
    // page before dividing. Here that gives 1967 / 634 = 3 columns and 2767 / 708 = 3 lines, nine
    // sheets a page.
    const int cols = (width + g.c) / (small.width() + g.c), rows = (height + g.c) / (small.height() + g.c);
    ASSERT_EQ(jobs.at(0).Pages.size(), 1);
    EXPECT_EQ(jobs.at(0).Pages.at(0).size(), cols * rows);
    EXPECT_EQ(jobs.at(1).Copy, 2);
    // Jobs run by sheet and then by copy, so 0 and 1 are the two copies of the small sheet, and 2
    // is the first copy of the tall one.
    const TIOFPage &tall = jobs.at(2).Pages.at(0);
    ASSERT_EQ(tall.size(), 2) << "40 rows on two segments side by side";
    EXPECT_EQ(tall.at(1).Pos, QPoint(g.W + g.c, 0));
    EXPECT_TRUE(tall.at(1).Seg.Finish);
    EXPECT_FALSE(tall.at(0).Footer);
    EXPECT_TRUE(tall.at(1).Footer);
    for (const TIOFPlacement &p : tall)
        EXPECT_LE(list.Sheet(1).SegmentHeight(g, p.Seg), height);
}

TEST(IOFSheetPrint, SegmentsBeyondThePageWidthContinueOnTheNextPage)
{
    const TIOFGeometry &g = g10();
    for (bool full : {true, false}) {
        TIOFAusgabeliste list(full);
        fill(list.Add(nullptr, nullptr), 60);
        // Exactly two segments and the gap between them, with 10 pixels to spare: 2 * 567 + 67 +
        // 10 = 1211.
        const int height = 1200, width = 2 * g.W + g.c + 10; // two segments a page
        const QList<TIOFSegment> segs = list.Sheet(0).Split(g, height);
        ASSERT_GE(segs.size(), 3) << "more segments than one page holds";
        const QList<TIOFPrintJob> jobs = PlanIOFPrint(list, g, width, height, 1);
        ASSERT_EQ(jobs.size(), 1);
        QList<TIOFSegment> printed;
        for (const TIOFPage &page : jobs.at(0).Pages) {
            EXPECT_LE(page.size(), 2);
            for (const TIOFPlacement &p : page) {
                EXPECT_LE(p.Pos.x() + g.W, width);
                printed << p.Seg;
            }
        }
        EXPECT_EQ(printed, segs) << "every segment printed once, in order";
        // Rounds up, as an odd last segment still needs a page: three segments take two pages,
        // five take three.
        EXPECT_EQ(jobs.at(0).Pages.size(), (segs.size() + 1) / 2);
    }
}

// A list made with false puts all sheets into one job, filling lines and then pages. A sheet too
// tall for the page ends that flow: it gets a page to itself, and the sheet after it starts
// afresh.
TEST(IOFSheetPrint, PackedSheetsFillLinesAndPages)
{
    const TIOFGeometry &g = g10();
    TIOFAusgabeliste list(false);
    for (int i = 0; i < 7; ++i)
        fill(list.Add(nullptr, nullptr), 6);
    fill(list.Add(nullptr, nullptr), 40); // taller than the page
    fill(list.Add(nullptr, nullptr), 6);
    const QSize s = list.Sheet(0).SheetSize(g);
    // Room for three sheets across and two down, with the gaps between them. A sheet of six rows
    // is 710 high, so the page is 1845 by 1497, and the 40-row sheet can't fit in one piece.
    const int width = 3 * s.width() + 2 * g.c + 10;
    const int height = 2 * s.height() + g.c + 10;
    const QList<TIOFPrintJob> jobs = PlanIOFPrint(list, g, width, height, 1);
    ASSERT_EQ(jobs.size(), 1);
    const QList<TIOFPage> &pages = jobs.at(0).Pages;
    ASSERT_EQ(pages.size(), 4);
    EXPECT_EQ(pages.at(0).size(), 6) << "three side by side, two lines";
    EXPECT_EQ(pages.at(0).at(3).Pos, QPoint(0, s.height() + g.c));
    EXPECT_EQ(pages.at(1).size(), 1) << "sheet 7 starts the second page";
    // Sheet is an index from 0, so 7 is the eighth sheet added, the tall one. Index 6 stands alone
    // on the page before.
    EXPECT_EQ(pages.at(2).first().Sheet, 7) << "the tall sheet on a page of its own";
    EXPECT_GT(pages.at(2).size(), 1);
    EXPECT_EQ(pages.at(3).first().Sheet, 8) << "and the next sheet on a new page";
    EXPECT_EQ(pages.at(3).first().Pos, QPoint(0, 0));
}

// Prints for real into PDF files, once for each kind of list, and compares the number of jobs and
// pages with what the planning tests lead one to expect.
TEST(IOFSheetPrint, PdfOutputPaginatesAsPlanned)
{
    test::ScriptedMessageService messages;
    test::TestFolder folder;
    TReportGrid grid;
    grid.LR = grid.RR = grid.OR = grid.UR = 100; // 10 mm
    grid.Copies = 1;
    for (bool full : {true, false}) {
        const QString pdf = folder.file(full ? QStringLiteral("iof_full.pdf") : QStringLiteral("iof_packed.pdf"));
        grid.PrinterName = pdf;
        TIOFAusgabeliste list(full);
        for (int i = 0; i < 10; ++i)
            fill(list.Add(nullptr, &grid), 8 + i);
        fill(list.Add(nullptr, &grid), 70);
        const int jobs = PrintIOFSheets(list, QStringLiteral("Postenbeschreibungen"), false);
        if (full) {
            EXPECT_EQ(jobs, 11) << "one job per sheet";
            EXPECT_EQ(pdfPages(pdf), 1);
            // Job 11 has a file of its own with the number added to the name. It holds the 70-row
            // sheet, whose segments still share a single page.
            EXPECT_EQ(pdfPages(folder.file(QStringLiteral("iof_full_11.pdf"))), 1);
        } else {
            EXPECT_EQ(jobs, 1);
            const int pages = pdfPages(pdf);
            EXPECT_GE(pages, 3) << "the 70-row sheet takes a page of its own";
            // A second file would mean that the packed list had been broken into more than one
            // job.
            EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("iof_packed_2.pdf"))));
        }
    }
    SelectPrinter(QString(), 0);
}
