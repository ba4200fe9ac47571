#pragma once
// A string grid with two flags per column: hidden (the column cannot be
// entered) and selected (a set of columns picked with Ctrl or Shift). The
// report layout editor shows its columns in it.

#include <QTableWidget>
#include <QVector>

namespace rdesk {

class TPmGrid : public QTableWidget
{
    Q_OBJECT
    Q_PROPERTY(bool PmAllowMultiColSelection READ PmAllowMultiColSelection WRITE SetPmAllowMultiColSelection)

public:
    explicit TPmGrid(QWidget *parent = nullptr);

    bool PmAllowMultiColSelection() const { return m_multi; }
    // Setting it clears every selected flag.
    void SetPmAllowMultiColSelection(bool on);

    // Both flag arrays as long as the column count (new entries 0).
    void ResizeColFlags();
    bool ColHidden(int col) const { return m_hidden.value(col) != 0; }
    void SetColHidden(int col, bool hidden);
    bool ColSelected(int col) const { return m_selected.value(col) != 0; }
    void SetColSelected(int col, bool selected);
    // Number of selected columns; 0 while multiple selection is off.
    int SelectedColCount() const;

    // What a mouse press on column `col` does after the current cell moved
    // there from `previous`.
    void ColumnPressed(int col, int previous, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // The background of a cell (current row of a selected or hidden column).
    QColor CellColor(int row, int col) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    QVector<unsigned char> m_hidden;
    QVector<unsigned char> m_selected;
    bool m_multi = false;
};

} // namespace rdesk
