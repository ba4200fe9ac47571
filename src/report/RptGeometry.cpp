// Screen geometry of a report: column positions and widths in pixels at the
// zoom, line heights, the fixed title rows and the height of every row.
// Computed once per layout, zoom or row rebuild; painting only reads it.

#include "report/RptGrids.h"
#include "report/RptMetrics.h"

#include <cmath>

namespace rdesk {

int TReportGrid::ScaleByZoom(double v) const
{
    // Zoom is a percentage: 40 at Zoom 150 gives 60.
    return RoundHalfEven(v * Zoom / 100.0);
}

int TReportGrid::TenthMmToScreenPixels(double v) const
{
    // An inch has 254 tenths of a millimetre, so 508 at 96 dpi gives 192 pixels.
    return RoundHalfEven(v * ScreenDpi / 254.0);
}

// Height and descent are maxima taken separately, so they may come from different columns. A line
// without visible columns gets 0 for both. The results are not zoomed yet; CalcLayout does that
// afterwards.
void TReportGrid::CalcScreenHeights(TRptLabelListe &line, int defaultHeight, int defaultDescent) const
{
    int height = 0;
    int descent = 0;
    for (const auto &c : line.Columns()) {
        if (!c.label.Visible)
            continue;
        int h = defaultHeight;
        int d = defaultDescent;
        if (c.label.Font) {
            const TTextMetricRec m = GetTextMetricsRec(c.label.Font->font, ScreenDevice(ScreenDpi));
            h = std::abs(m.height);
            d = m.descent;
        }
        height = std::max(height, h);
        descent = std::max(descent, d);
    }
    line.ScreenHeight = height;
    line.ScreenDescent = descent;
}

// Needs PixelWidth and AvgCharWidth from CalcLayout. A column 80 pixels wide with an average of 8
// holds 10 characters; an average of 0 gives 0 instead of a division by zero.
void TReportGrid::CalcCharWidth(TRptLabel &column) const
{
    const int a = column.Font
                      ? GetTextMetricsRec(column.Font->font, ScreenDevice(ScreenDpi)).avgWidth
                      : AvgCharWidth;
    column.CharWidth = a > 0 ? RoundHalfEven(double(column.PixelWidth) / a) : 0;
}

// The width only grows here, and CalcLayout sets it back to 0. The column keeps four characters of
// room: w = 500 with AvgCharWidth 7 asks for at least 528.
void TReportGrid::WidenContent(int w)
{
    if (w <= ContentWidth)
        return;
    ContentWidth = w;
    DefaultColWidth = std::max(DefaultColWidth, 4 * AvgCharWidth + ContentWidth);
}

// Must run before RebuildRows, which reads FixedRows, DefaultRowHeight and the lines'
// ScreenHeight. AvgCharWidth is set ahead of the WidenContent calls because they use it.
void TReportGrid::CalcLayout()
{
    const TTextMetricRec m = GetTextMetricsRec(DefaultFont.font, ScreenDevice(ScreenDpi));
    const int h = std::abs(m.height);
    ContentWidth = 0;
    DefaultColWidth = GridWidth;
    AvgCharWidth = ScaleByZoom(m.avgWidth);
    DefaultRowHeight = h;

    const auto place = [&](TRptLabelListe &line) {
        CalcScreenHeights(line, h, m.descent);
        line.ScreenHeight = ScaleByZoom(line.ScreenHeight);
        line.ScreenDescent = ScaleByZoom(line.ScreenDescent);
        for (int i = 0; i < line.Count(); ++i) {
            TRptLabel &l = line.Label(i);
            l.PixelX = ScaleByZoom(TenthMmToScreenPixels(l.Pos));
            l.PixelWidth = ScaleByZoom(TenthMmToScreenPixels(l.Width));
        }
    };
    place(Header);
    for (TRptLabelListe &line : m_lines)
        place(line);

    WidenContent(Header.PixelRight());
    int used = 0;
    for (const TRptLabelListe &line : m_lines) {
        WidenContent(line.PixelRight());
        if (line.Used)
            ++used;
    }
    // The fixed rows are one per used line plus a separator, and one more row follows for data:
    // two used lines give FixedRows 3 and RowCount 4.
    RowCount = used + 2;
    FixedRows = used + 1;
    DefaultRowHeight = ScaleByZoom(h);
    emit layoutChanged();
}

void TReportGrid::RebuildRows()
{
    // An empty report gets a blank row, so there is always a row below the fixed ones.
    if (Rows.Count() == 0)
        AddBlankRow();
    const int f = FixedRows;
    RowCount = Rows.Count() + f;
    m_rowHeights.resize(RowCount);
    for (int r = 0; r < f; ++r)
        m_rowHeights[r] = DefaultRowHeight;
    // The last title row is a quarter taller, and the separator below it is one pixel high.
    if (f >= 2)
        m_rowHeights[f - 2] = RoundHalfEven(1.25 * DefaultRowHeight);
    if (f >= 1)
        m_rowHeights[f - 1] = 1;
    for (int i = 0; i < Rows.Count(); ++i) {
        const int kind = Rows.Kind(i);
        // Kinds not handled below keep the default height. The -1 of page breaks and keep-together
        // rows marks them as taking no space; the sum below counts it as 0.
        int height = DefaultRowHeight;
        if (kind == rkPageBreak || kind == rkKeepTogether)
            height = -1;
        else if (kind == rkBlank)
            height = Line(1).ScreenHeight / 2;
        else if (kind > rkLine && kind <= rkLine + kLayoutLines)
            height = Line(kind - rkLine).ScreenHeight;
        else if (kind == rkTitle)
            height = Header.ScreenHeight;
        m_rowHeights[f + i] = height;
    }
    // One entry more than there are rows, the last being the total height: heights 20, 1, -1, 16
    // give tops 0, 20, 21, 21, 37.
    m_rowTops.resize(RowCount + 1);
    int top = 0;
    for (int r = 0; r < RowCount; ++r) {
        m_rowTops[r] = top;
        top += std::max(0, m_rowHeights[r]);
    }
    m_rowTops[RowCount] = top;
    emit layoutChanged();
}

int TReportGrid::RowTop(int r) const
{
    if (m_rowTops.isEmpty())
        return 0;
    return m_rowTops[std::clamp(r, 0, int(m_rowTops.size()) - 1)];
}

int TReportGrid::UsedLineOfTitleRow(int r) const
{
    int seen = 0;
    for (int n = 1; n <= kLayoutLines; ++n)
        if (Line(n).Used && seen++ == r)
            return n;
    return 0;
}

} // namespace rdesk
