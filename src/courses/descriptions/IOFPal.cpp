/*
 * Shows the IOF symbols of one description column as a grid and writes the clicked one into a
 * database field. IOFPaletteCells supplies the codes; ShowForColumn keeps them in m_cells, fills
 * the table from them, selects the present value and places the window. A later click runs
 * fld_PalClick, which looks the code up in m_cells again. Between the two the target and dimension
 * fields are held as plain pointers, so they must stay alive as long as the palette can be
 * clicked.
 */
#include "courses/descriptions/IOFPal.h"

#include "courses/descriptions/IOFSymDlgs.h"
#include "courses/descriptions/IOFSymbols.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "courses/descriptions/IOFSheets.h"
#include "platform/db/DataSet.h"

#include <QHeaderView>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace rdesk {

namespace {

constexpr int kCell = 29;

// Both ends are included: range(48, 62) gives 15 codes. With first above last the list is empty.
QList<int> range(int first, int last)
{
    QList<int> r;
    for (int c = first; c <= last; ++c)
        r << c;
    return r;
}

// A row already as wide as asked comes back unchanged; range(63, 75) has 13 codes and gets three
// fillers to reach 16.
QList<int> filled(QList<int> row, int width)
{
    while (row.size() < width)
        row << kIOFPaletteFiller;
    return row;
}

// Draws a palette cell: filler cells silver, the focused cell aqua, the size
// kinds as small pictures, every other code as its symbol.
class TPaletteDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int code = index.data(Qt::UserRole).toInt();
        const QRect r = option.rect;
        const bool focused = option.state & QStyle::State_Selected;
        p->fillRect(r, code == kIOFPaletteFiller ? QColor(192, 192, 192)
                       : focused                 ? QColor(0, 255, 255)
                                                 : option.palette.base().color());
        if (code >= kIOFDimHeight && code <= kIOFDimTwoObjects) {
            // Indexed by the distance from kIOFDimHeight, so the size kinds must stay at most four
            // consecutive codes in this order. The texts are fixed samples, not the control's own
            // dimension.
            static const QString dims[] = {QStringLiteral("5\t"), QStringLiteral("3\t4"), QStringLiteral("5\t3"),
                                           QStringLiteral("2\t4")};
            p->setPen(Qt::black);
            DrawIOFSymCell(*p, r.adjusted(1, 1, -1, -1), code, dims[code - kIOFDimHeight], 96);
        } else if (code != 0 && code != kIOFPaletteFiller) {
            DrawIOFSymbol(*p, QRectF(r).adjusted(2, 2, -2, -2), code);
        }
        if (focused) {
            p->setPen(QPen(Qt::black, 1, Qt::DotLine));
            p->drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
};

} // namespace

QList<QList<int>> IOFPaletteCells(const QString &letter)
{
    // Rows of one palette must be equally wide, because ShowForColumn takes the column count from
    // the first: 0 plus 48 to 62 makes 16 cells, and the 12 codes from 76 to 87 need four fillers.
    const QList<QList<int>> d{QList<int>{0} + range(48, 62), filled(range(63, 75), 16), filled(range(76, 87), 16),
                              range(88, 103), range(104, 119), filled(range(120, 130), 16)};
    if (letter == QLatin1String("C"))
        return {filled({0, 41, 42, 43}, 8), range(33, 40)};
    if (letter == QLatin1String("D"))
        return d;
    if (letter == QLatin1String("E"))
        return d + QList<QList<int>>{filled(range(131, 141), 16)};
    if (letter == QLatin1String("F"))
        return {filled({0, 142, 143}, 4), range(251, 254)};
    if (letter == QLatin1String("G"))
        return {filled(QList<int>{0} + range(208, 215), 16), range(144, 159), range(160, 175), range(176, 191),
                range(192, 207)};
    if (letter == QLatin1String("H"))
        return {QList<int>{0} + range(216, 220)};
    return {};
}

QPoint IOFPalettePlace(const QSize &size, const QRect &owner, const QRect &row, const QRect &screen)
{
    const auto onScreen = [&](QPoint at) {
        // QRect::right() is the last column inside, hence the + 1: on a screen from 0 to 1919 a
        // palette 500 wide gets an x of at most 1420. The inner max covers a palette larger than
        // the screen, where the upper limit would fall below the lower one, which std::clamp does
        // not allow.
        at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
        return at;
    };
    const auto fits = [&](const QPoint &at) { return screen.contains(QRect(at, size)); };
    // Beside the window: at the height of its top, the rows all free.
    for (const QPoint at : {QPoint(owner.right() + 1, owner.top()), QPoint(owner.left() - size.width(), owner.top())}) {
        const QPoint placed = onScreen(at);
        // A shift up or down is accepted, a sideways one is not, since it would push the palette
        // over the owner. With the owner's right edge at 1499 the palette would start at 1500; if
        // 500 wide on a 1920 screen it is clamped to 1420, so the left side is tried next.
        if (fits(at) || (placed.x() == at.x() && !QRect(placed, size).intersects(owner)))
            return placed;
    }
    // Over the window: below the edited row, else above it.
    const QPoint below = onScreen(QPoint(owner.left(), row.bottom() + 1));
    if (!QRect(below, size).intersects(row))
        return below;
    const QPoint above = onScreen(QPoint(owner.left(), row.top() - size.height()));
    if (!QRect(above, size).intersects(row))
        return above;
    // Neither place clears the row, so staying on the screen wins and the row is partly covered.
    return below;
}

TIOFSymPalette::TIOFSymPalette(QWidget *owner) : QDialog(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("TIOFSymPalette"));
    setWindowTitle(Translate(QStringLiteral("Waehlen Sie das IOF-Symbol")));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    fld_Pal = new QTableWidget(this);
    fld_Pal->setObjectName(QStringLiteral("fld_Pal"));
    fld_Pal->horizontalHeader()->hide();
    fld_Pal->verticalHeader()->hide();
    fld_Pal->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fld_Pal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fld_Pal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fld_Pal->setSelectionMode(QAbstractItemView::SingleSelection);
    fld_Pal->setTabKeyNavigation(false);
    fld_Pal->setItemDelegate(new TPaletteDelegate(fld_Pal));
    v->addWidget(fld_Pal);
    connect(fld_Pal, &QTableWidget::cellClicked, this, [this] { runGuarded([this] { fld_PalClick(); }); });
    FDlg = new TIOFSymFDlg(this);
    AskDimension = [this](int kind, QString &dim) {
        FDlg->Prepare(kind, dim, this);
        const bool ok = FDlg->exec() == QDialog::Accepted;
        if (ok)
            dim = FDlg->Result();
        return ok;
    };
}

TIOFSymPalette::~TIOFSymPalette() = default;

int TIOFSymPalette::codeAt(int row, int column) const
{
    // Positions outside the grid count as filler, so a current row of -1 in an empty table makes
    // fld_PalClick do nothing.
    if (row < 0 || row >= m_cells.size() || column < 0 || column >= m_cells.at(row).size())
        return kIOFPaletteFiller;
    return m_cells.at(row).at(column);
}

void TIOFSymPalette::placeClearOf(const QRect &row)
{
    if (!row.isValid() || !m_owner)
        return;
    QScreen *screen = m_owner->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame of the palette: known once it was shown, else about a title bar.
    QSize frame = size();
    if (testAttribute(Qt::WA_WState_Created) && frameGeometry().size() != geometry().size())
        frame = frameGeometry().size();
    else
        frame += QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QRect now(frameGeometry().topLeft(), frame);
    if (isVisible() && !now.intersects(row) && area.contains(now))
        return; // where it is (or where the user put it) it hides nothing of the row
    move(IOFPalettePlace(frame, m_owner->window()->frameGeometry(), row, area));
}

void TIOFSymPalette::ShowForColumn(db::Field *target, const QString &letter, db::Field *dimension, const QRect &row)
{
    // While this is set fld_PalClick returns at once, so nothing is written to the new target from
    // a half-filled grid.
    m_busy = true;
    m_target = target;
    m_dimension = dimension;
    m_cells = IOFPaletteCells(letter);
    const int rows = int(m_cells.size());
    const int columns = rows > 0 ? int(m_cells.first().size()) : 0;
    fld_Pal->clear();
    fld_Pal->setRowCount(rows);
    fld_Pal->setColumnCount(columns);
    for (int r = 0; r < rows; ++r) {
        fld_Pal->setRowHeight(r, kCell);
        for (int c = 0; c < columns; ++c) {
            auto *item = new QTableWidgetItem;
            const int code = codeAt(r, c);
            item->setData(Qt::UserRole, code);
            if (code == kIOFPaletteFiller)
                item->setFlags(Qt::ItemIsEnabled); // a filler cell cannot be chosen
            fld_Pal->setItem(r, c, item);
        }
    }
    for (int c = 0; c < columns; ++c)
        fld_Pal->setColumnWidth(c, kCell);
    const int line = fld_Pal->showGrid() ? 1 : 0;
    // With the grid shown, the 16 by 6 cells of column D give 30 * 16 + 2 = 482 by 30 * 6 + 2 =
    // 182 pixels.
    fld_Pal->setFixedSize((kCell + line) * columns + 2, (kCell + line) * rows + 2);
    // Must come before placeClearOf, which reads the dialog's size.
    adjustSize();
    // The current value: the last row holding it wins, in each row the first cell.
    const int current = target && !target->IsNull() ? IOFSymCode(target->AsString()) : 0;
    // A value that is not in this palette leaves the selection at the top left, the no-symbol cell
    // in each layout.
    int selRow = 0, selCol = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (codeAt(r, c) == current) {
                selRow = r;
                selCol = c;
                break;
            }
    fld_Pal->setCurrentCell(selRow, selCol);
    placeClearOf(row);
    m_busy = false;
    show();
    fld_Pal->setFocus();
    if (m_owner)
        m_owner->activateWindow();
}

void TIOFSymPalette::fld_PalClick()
{
    if (m_busy || !m_target)
        return;
    const int code = codeAt(fld_Pal->currentRow(), fld_Pal->currentColumn());
    if (code == kIOFPaletteFiller)
        return;
    db::DataSet &table = m_target->Dataset();
    // A record already being edited or inserted is left in that state. Nothing is posted here, so
    // the change stays pending in the dataset.
    if (table.State() != db::dsEdit && table.State() != db::dsInsert)
        table.Edit();
    m_target->SetAsString(code == 0 ? QString() : IOFSymText(code));
    // The symbol is already written at this point, so cancelling the size dialog keeps it and
    // leaves the old dimension text. Only the target's dataset was put into edit state, so the
    // dimension field has to belong to the same one.
    if (code >= kIOFDimHeight && code <= kIOFDimTwoObjects && m_dimension) {
        QString dim = m_dimension->IsNull() ? QString() : m_dimension->AsString();
        if (AskDimension && AskDimension(code, dim))
            m_dimension->SetAsString(dim);
    }
    if (m_owner)
        m_owner->activateWindow();
}

} // namespace rdesk
