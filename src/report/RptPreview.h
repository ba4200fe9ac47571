#pragma once
// The on-screen page preview of a report: one grid column as wide as the
// content, the column titles of the used layout lines in fixed rows at the
// top, then one grid row per stored row, painted with the layout's columns,
// fonts, style codes and alignment. The geometry comes from the report
// (TReportGrid::CalcLayout and RebuildRows); the preview only reads it.
//
// Clicks neither select nor focus; the mouse wheel scrolls one row a step.

#include "report/RptGrids.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRect>

namespace rdesk {

// One text that the preview paints.
struct TPreviewText
{
    QRect rect;       // viewport pixels
    int flags = 0;    // Qt alignment flags (Qt::TextDontClip for unclipped texts)
    QFont font;
    QColor color;
    QString text;
};

class TReportPreview : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Shows `grid` (not owned).
    explicit TReportPreview(TReportGrid *grid, QWidget *parent = nullptr);

    TReportGrid *Grid() const { return m_grid; }
    // Index of the first grid row shown below the fixed rows (>= FixedRows).
    int TopRow() const;
    void SetTopRow(int row);
    // Number of grid rows that fit below the fixed rows.
    int VisibleRows() const;
    // The part of the viewport (viewport pixels) that grid rows `first` to
    // `last` take where they are shown; empty when none of them is.
    QRect RowsRect(int first, int last) const;

    // What grid row r paints inside the rectangle `cell` (viewport pixels):
    // titles for fixed rows, cells for stored rows; empty for the separator.
    QList<TPreviewText> TextsOfRow(int r, const QRect &cell) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void updateScrollBars();
    void scrollToEnd();
    QFont zoomed(const QFont &font, TRptStyles styles) const;
    void addLabelText(QList<TPreviewText> &out, const TRptLabel &column, int descent, const QRect &cell,
                      int x0, TRptStyles styles, const QString &text) const;

    QPointer<TReportGrid> m_grid;
};

} // namespace rdesk
