/*
 * Paints and steers a table whose columns carry a hidden and a selected flag. A mouse press first
 * moves the current cell through the base class; ColumnPressed then changes the selected flags or
 * moves the cell off a hidden column. CellColor turns the flags into a background for the current
 * row, and the delegate asks it for each cell it paints. The flag arrays follow the column count
 * when ResizeColFlags runs; until then a missing entry reads as 0.
 */
#include "frame/PmGrid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace rdesk {

namespace {

const QColor SelectedGreen(0xC0, 0xFF, 0xC0); // $C0FFC0
const QColor HiddenCyan(0x00, 0xFF, 0xFF);    // $FFFF00 in blue-green-red order

class TPmGridDelegate : public QStyledItemDelegate
{
public:
    explicit TPmGridDelegate(TPmGrid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QColor c = m_grid->CellColor(index.row(), index.column());
        QStyleOptionViewItem o(option);
        if (c.isValid()) {
            // Filled before the base class paints, so the text lands on top; with State_Selected
            // left on, the style could draw its highlight over the colour.
            painter->fillRect(option.rect, c);
            o.state &= ~QStyle::State_Selected;
        }
        QStyledItemDelegate::paint(painter, o, index);
    }

private:
    TPmGrid *m_grid;
};

} // namespace

TPmGrid::TPmGrid(QWidget *parent)
    : QTableWidget(parent)
{
    setItemDelegate(new TPmGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow, int) {
                // The colours can lie anywhere along the current row, so the old and the new row
                // are repainted at full width.
                viewport()->update(visualRect(model()->index(previousRow, 0)).adjusted(-10000, 0, 10000, 0));
                viewport()->update(visualRect(model()->index(row, 0)).adjusted(-10000, 0, 10000, 0));
            });
}

void TPmGrid::SetPmAllowMultiColSelection(bool on)
{
    m_multi = on;
    m_selected.fill(0);
    viewport()->update();
}

void TPmGrid::ResizeColFlags()
{
    m_hidden.resize(columnCount());
    m_selected.resize(columnCount());
}

void TPmGrid::SetColHidden(int col, bool hidden)
{
    ResizeColFlags();
    if (col >= 0 && col < m_hidden.size())
        m_hidden[col] = hidden ? 1 : 0;
}

void TPmGrid::SetColSelected(int col, bool selected)
{
    ResizeColFlags();
    if (col >= 0 && col < m_selected.size())
        m_selected[col] = selected ? 1 : 0;
}

int TPmGrid::SelectedColCount() const
{
    if (!m_multi)
        return 0;
    int n = 0;
    for (unsigned char s : m_selected)
        n += s ? 1 : 0;
    return n;
}

QColor TPmGrid::CellColor(int row, int col) const
{
    if (row != currentRow())
        return {};
    if (ColSelected(col))
        return SelectedGreen;
    if (ColHidden(col))
        return HiddenCyan;
    return {};
}

void TPmGrid::ColumnPressed(int col, int previous, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    ResizeColFlags();
    if (!ColHidden(col)) {
        if (m_multi) {
            // With columns 1 and 2 selected, Ctrl on 3 gives 1, 2, 3 and again on 3 gives 1, 2. A
            // plain left press clears all flags, a right press only when made outside the
            // selection.
            if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier))
                m_selected[col] = m_selected[col] ? 0 : 1;
            else if ((button == Qt::RightButton && !ColSelected(col)) || button == Qt::LeftButton)
                m_selected.fill(0);
        }
    } else if (previous >= 0 && !ColHidden(previous)) {
        setCurrentCell(currentRow(), previous);
    } else {
        // The previous column is no way back either: the first one that is not hidden and has a
        // width takes the cell, and without such a column it stays.
        for (int c = 0; c < columnCount(); ++c) {
            if (!ColHidden(c) && columnWidth(c) > 0) {
                setCurrentCell(currentRow(), c);
                break;
            }
        }
    }
    viewport()->update();
}

void TPmGrid::mousePressEvent(QMouseEvent *event)
{
    // Must be read before the base class handles the press, which moves the current cell.
    const int previous = currentColumn();
    QTableWidget::mousePressEvent(event);
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (idx.isValid())
        ColumnPressed(idx.column(), previous, event->button(), event->modifiers());
}

bool TPmGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (index.isValid() && ColHidden(index.column()))
        return false;
    return QTableWidget::edit(index, trigger, event);
}

} // namespace rdesk
