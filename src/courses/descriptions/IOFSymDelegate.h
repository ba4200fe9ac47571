#pragma once
// The symbol columns of a grid of controls: each cell shows its IOF symbol
// as a picture (the size kinds of column F with their numbers), the focused
// cell on aqua. The cells are not typed into: the symbol palette and the
// marked-route dialog write them.

#include <QSet>
#include <QStyledItemDelegate>

#include <functional>

namespace rdesk {

class TIOFSymDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // `symbolAt(row, column)`: the stored symbol text of a cell;
    // `dimensionAt(row)`: the row's dimension text (IOFSymWert).
    TIOFSymDelegate(QObject *parent, std::function<QString(int row, int column)> symbolAt,
                    std::function<QString(int row)> dimensionAt);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

    // Columns drawn with the thick rule of a description sheet at their
    // left or right edge (before C, after C, after F, after H).
    QSet<int> ThickLeft, ThickRight;

    // Draws the cell of symbol text `stored` with dimension text `dim` into
    // `box` (what paint draws after the background).
    static void DrawCell(QPainter &painter, const QRect &box, const QString &stored, const QString &dim);

private:
    std::function<QString(int, int)> m_symbolAt;
    std::function<QString(int)> m_dimensionAt;
};

} // namespace rdesk
