/*
 * Paints the fixed rows of a report grid and, below them, its stored rows from the one the
 * vertical scroll bar selects. That bar counts rows while the horizontal one counts pixels, and
 * TopRow is derived from its value, so no separate position has to be kept in step. TextsOfRow
 * works out the texts of a row and paintEvent draws them. A resize writes the new widths to the
 * grid, and the grid's signals bring the scroll ranges up to date.
 */
#include "report/RptPreview.h"

#include "report/RptMetrics.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace rdesk {

namespace {

constexpr QRgb kFixedRowColor = 0xFFFFFFC0; // light yellow

int alignFlag(int align)
{
    if (align == 1)
        return Qt::AlignHCenter;
    if (align == 2)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

} // namespace

TReportPreview::TReportPreview(TReportGrid *grid, QWidget *parent)
    : QAbstractScrollArea(parent), m_grid(grid)
{
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(true);
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(p);
    setFont(grid->DefaultFont.font);
    connect(grid, &TReportGrid::layoutChanged, this, [this] {
        updateScrollBars();
        viewport()->update();
    });
    connect(grid, &TReportGrid::rowsAppended, this, [this](bool) { scrollToEnd(); });
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    updateScrollBars();
}

int TReportPreview::TopRow() const
{
    return m_grid->FixedRows + verticalScrollBar()->value();
}

void TReportPreview::SetTopRow(int row)
{
    // The scroll bar clamps the value, so a row outside its range ends at the nearest end of it.
    verticalScrollBar()->setValue(row - m_grid->FixedRows);
}

int TReportPreview::VisibleRows() const
{
    const int available = viewport()->height() - m_grid->RowTop(m_grid->FixedRows);
    int n = 0;
    int y = 0;
    for (int r = TopRow(); r < m_grid->RowCount; ++r) {
        const int h = std::max(0, m_grid->RowHeights().value(r, m_grid->DefaultRowHeight));
        // A row that is cut off at the bottom does not count, although it is painted: with 100
        // pixels available and rows of 30, the result is 3.
        if (y + h > available)
            break;
        y += h;
        ++n;
    }
    return n;
}

QRect TReportPreview::RowsRect(int first, int last) const
{
    QRect rows;
    int y = m_grid->RowTop(m_grid->FixedRows);
    for (int r = TopRow(); r < m_grid->RowCount && y < viewport()->height(); ++r) {
        const int h = std::max(0, m_grid->RowHeights().value(r, m_grid->DefaultRowHeight));
        // Rows of height 0 are left out. The width is that of the viewport, whatever the
        // horizontal scroll position.
        if (r >= first && r <= last && h > 0)
            rows |= QRect(0, y, viewport()->width(), h);
        y += h;
    }
    return rows & viewport()->rect();
}

void TReportPreview::updateScrollBars()
{
    if (!m_grid)
        return;
    const int stored = std::max(0, m_grid->RowCount - m_grid->FixedRows);
    // The range lets even the last stored row stand at the top: 40 rows with 3 of them fixed give
    // 0 to 36, and 3 + 36 is row 39.
    verticalScrollBar()->setRange(0, std::max(0, stored - 1));
    verticalScrollBar()->setPageStep(std::max(1, VisibleRows()));
    const int width = m_grid->DefaultColWidth;
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void TReportPreview::scrollToEnd()
{
    // The range has to grow first, or the scroll bar would clamp the new top row to the old end.
    updateScrollBars();
    // The first row from which the last rows fill the view.
    const int available = viewport()->height() - m_grid->RowTop(m_grid->FixedRows);
    int top = m_grid->RowCount;
    int used = 0;
    // Counts upwards from the end while whole rows fit: with 10 rows of 20 pixels and 50
    // available, top stops at 8 and rows 8 and 9 are shown.
    while (top > m_grid->FixedRows) {
        const int h = std::max(0, m_grid->RowHeights().value(top - 1, m_grid->DefaultRowHeight));
        if (used + h > available)
            break;
        used += h;
        --top;
    }
    // When not even the last row fits, top is still RowCount, and the last row is taken instead.
    SetTopRow(std::min(top, m_grid->RowCount - 1));
    // Needed when the top row stays the same, as the scroll bar then sends no valueChanged.
    viewport()->update();
}

void TReportPreview::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int client = viewport()->width();
    m_grid->GridWidth = client;
    const int needed = 4 * m_grid->AvgCharWidth + m_grid->ContentWidth;
    // The column fills the view unless the content needs more. With AvgCharWidth 7 and
    // ContentWidth 600, needed is 628, so a view of 500 pixels gets a horizontal range of 128.
    m_grid->DefaultColWidth = client < needed ? needed : client;
    updateScrollBars();
}

void TReportPreview::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // clicks neither select nor focus
}

void TReportPreview::wheelEvent(QWheelEvent *event)
{
    const int top = TopRow();
    if (event->angleDelta().y() < 0) {
        // The wheel stops with three rows left, earlier than the scroll bar itself: of 20 rows,
        // the last top row it reaches is 17.
        if (top < m_grid->RowCount - 3)
            SetTopRow(top + 1);
    } else if (event->angleDelta().y() > 0) {
        if (top > m_grid->FixedRows)
            SetTopRow(top - 1);
    }
    event->accept();
}

QFont TReportPreview::zoomed(const QFont &font, TRptStyles styles) const
{
    QFont f = font;
    AddStyles(f, styles);
    f.setPointSize(std::max(1, m_grid->ScaleByZoom(font.pointSize())));
    return f;
}

void TReportPreview::addLabelText(QList<TPreviewText> &out, const TRptLabel &column, int descent,
                                  const QRect &cell, int x0, TRptStyles styles,
                                  const QString &text) const
{
    if (!column.Visible)
        return;
    const TRptFont &base = column.Font ? *column.Font : m_grid->DefaultFont;
    const QFont font = zoomed(base.font, styles);
    const int d = GetTextMetricsRec(font, ScreenDevice(m_grid->ScreenDpi)).descent;
    const int left = x0 + column.PixelX;
    const int right = left + column.PixelWidth - m_grid->AvgCharWidth;
    // The text is aligned to the bottom of this rectangle, so shifting the bottom by the
    // difference of the descents puts all columns of a row on one baseline. With 5 for the row and
    // 3 for this font, the text ends 2 pixels higher. The corner point is inclusive, hence right -
    // 1.
    const QRect rect(QPoint(left, cell.top()), QPoint(right - 1, cell.bottom() - descent + d));
    out.append({rect, alignFlag(column.Align) | Qt::AlignBottom | Qt::TextSingleLine, font,
                PaintColor(base.color), text});
}

QList<TPreviewText> TReportPreview::TextsOfRow(int r, const QRect &cell) const
{
    QList<TPreviewText> out;
    const int f = m_grid->FixedRows;
    const int x0 = cell.left() + m_grid->AvgCharWidth;
    if (r >= f) {
        const int i = r - f;
        if (i >= m_grid->Rows.Count())
            return out;
        const int kind = m_grid->Rows.Kind(i);
        if (kind == rkBlank || kind == rkPageBreak || kind == rkKeepTogether)
            return out;
        const TRptLabelListe &layout = m_grid->LayoutOfKind(kind);
        const QStringList cells = RowCells(m_grid->Rows.Text(i), layout.Count());
        for (int c = 0; c < layout.Count(); ++c) {
            QString text = cells[c];
            const TRptStyles styles = StripStyleCodes(text);
            const TRptLabel &column = layout.Label(c);
            if (kind == rkData) {
                if (!column.Visible)
                    continue;
                const TRptFont &base = column.Font ? *column.Font : m_grid->DefaultFont;
                // Data texts may run past their column: the rectangle is as wide as the whole grid
                // column and clipping is off, unlike in the other row kinds.
                const QRect rect(x0 + column.PixelX, cell.top(), m_grid->DefaultColWidth, cell.height());
                out.append({rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine,
                            zoomed(base.font, styles), PaintColor(base.color), text});
            } else {
                addLabelText(out, column, layout.ScreenDescent, cell, x0, styles, text);
            }
        }
        return out;
    }
    // The last fixed row is the separator, which paintEvent fills without any text.
    if (r == f - 1)
        return out;
    const int n = m_grid->UsedLineOfTitleRow(r);
    if (n == 0)
        return out;
    const TRptLabelListe &line = m_grid->Line(n);
    const QFont font = zoomed(m_grid->DefaultFont.font, 0);
    for (int c = 0; c < line.Count(); ++c) {
        const TRptLabel &column = line.Label(c);
        if (!column.Visible)
            continue;
        const int left = x0 + column.PixelX;
        const QRect rect(left, cell.top(), column.PixelWidth - m_grid->AvgCharWidth, cell.height());
        out.append({rect, alignFlag(column.Align) | Qt::AlignVCenter | Qt::TextSingleLine, font,
                    QColor(Qt::blue), line.Caption(c)});
    }
    return out;
}

void TReportPreview::paintEvent(QPaintEvent *)
{
    if (!m_grid)
        return;
    QPainter painter(viewport());
    // The shift applies to the fixed rows too, so the titles stay above their columns when the
    // view scrolls sideways.
    const int dx = -horizontalScrollBar()->value();
    const int width = std::max(m_grid->DefaultColWidth, viewport()->width());
    const QList<int> &heights = m_grid->RowHeights();
    const auto heightOf = [&](int r) { return std::max(0, heights.value(r, m_grid->DefaultRowHeight)); };
    const auto paintRow = [&](int r, int y) {
        const QRect cell(dx, y, width, heightOf(r));
        for (const TPreviewText &t : TextsOfRow(r, cell)) {
            painter.setFont(t.font);
            painter.setPen(t.color);
            painter.drawText(t.rect, t.flags, t.text);
        }
    };

    const int f = m_grid->FixedRows;
    int y = 0;
    for (int r = 0; r < f && r < m_grid->RowCount; ++r) {
        const int h = heightOf(r);
        // The separator is drawn at least one pixel high, but y moves on by its real height.
        if (r == f - 1)
            painter.fillRect(QRect(0, y, viewport()->width(), std::max(1, h)), Qt::black);
        else
            painter.fillRect(QRect(0, y, viewport()->width(), h), QColor::fromRgb(kFixedRowColor));
        paintRow(r, y);
        y += h;
    }
    // Set only after the fixed rows are painted: from here on no text of a scrolled row can reach
    // up into the titles, not even one drawn with Qt::TextDontClip.
    painter.setClipRect(QRect(0, y, viewport()->width(), viewport()->height() - y));
    for (int r = TopRow(); r < m_grid->RowCount && y < viewport()->height(); ++r) {
        paintRow(r, y);
        y += heightOf(r);
    }
}

} // namespace rdesk
