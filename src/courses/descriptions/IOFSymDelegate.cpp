/*
 * Paints grid cells that hold a symbol code, asking two callbacks for the cell's text and the
 * row's dimension text. paint lays down the background, lets DrawCell turn the text into a code
 * and a picture, then adds the focus frame and the thick column rules on top. ThickLeft and
 * ThickRight are looked up on each paint, so a change to them shows at the next repaint.
 */
#include "courses/descriptions/IOFSymDelegate.h"

#include "courses/descriptions/IOFSheets.h"
#include "courses/descriptions/IOFSymbols.h"

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>

namespace rdesk {

TIOFSymDelegate::TIOFSymDelegate(QObject *parent, std::function<QString(int, int)> symbolAt,
                                 std::function<QString(int)> dimensionAt)
    : QStyledItemDelegate(parent)
    , m_symbolAt(std::move(symbolAt))
    , m_dimensionAt(std::move(dimensionAt))
{
}

void TIOFSymDelegate::DrawCell(QPainter &painter, const QRect &box, const QString &stored, const QString &dim)
{
    const int code = IOFSymCode(stored);
    if (code >= kIOFDimHeight && code <= kIOFDimTwoObjects) {
        painter.setPen(Qt::black);
        DrawIOFSymCell(painter, box.adjusted(1, 1, -1, -1), code, dim, painter.device() ? painter.device()->logicalDpiY() : 96);
        return;
    }
    if (!HasIOFSymbol(code))
        return;
    // The picture is 4 pixels smaller than the shorter side, but at least 4, and is narrowed by
    // the code's advance: a 30 by 20 box gives size 16, and an advance of 0.5 makes it 8 wide.
    const double size = std::max(4, std::min(box.width(), box.height()) - 4);
    const double width = size * IOFSymAdvance(code);
    DrawIOFSymbol(painter, QRectF(box.center().x() + 0.5 - width / 2, box.center().y() + 0.5 - size / 2, width, size),
                  code);
}

void TIOFSymDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const bool focused = view && view->currentIndex() == index;
    painter->save();
    painter->fillRect(option.rect, focused ? QColor(0, 255, 255) : option.palette.base().color());
    const QString stored = m_symbolAt ? m_symbolAt(index.row(), index.column()) : index.data().toString();
    DrawCell(*painter, option.rect, stored, m_dimensionAt ? m_dimensionAt(index.row()) : QString());
    if (focused) {
        painter->setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    const QRect r = option.rect;
    if (ThickLeft.contains(index.column()))
        painter->fillRect(QRect(r.left(), r.top(), 2, r.height()), Qt::black);
    // QRect::right() is the last column inside the rectangle, so starting one before it keeps both
    // pixels of the rule in the cell.
    if (ThickRight.contains(index.column()))
        painter->fillRect(QRect(r.right() - 1, r.top(), 2, r.height()), Qt::black);
    painter->restore();
}

QWidget *TIOFSymDelegate::createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return nullptr;
}

} // namespace rdesk
