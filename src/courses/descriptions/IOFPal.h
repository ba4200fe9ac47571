#pragma once
// The symbol palette of the control network: a small window on top that
// offers the symbols of the description column the user is in; a click
// writes the chosen symbol into the control's field (the four size kinds
// of column F ask for their numbers first).

#include <QDialog>
#include <QList>
#include <QRect>

#include <functional>

class QTableWidget;

namespace rdesk {

namespace db {
class Field;
}
class TIOFSymFDlg;

// The cells of the palette of column `letter` ("C".."H"), row by row: a
// code, 0 for the no-symbol cell, 25 for a filler cell.
QList<QList<int>> IOFPaletteCells(const QString &letter);
constexpr int kIOFPaletteFiller = 25;

// Where a palette of `size` (its frame) goes on `screen` so that it leaves
// the edited `row` to be seen: beside the `owner` window, right or left of
// it, where the screen has room; else below the row, else above it; kept on
// the screen. All rectangles in screen coordinates.
QPoint IOFPalettePlace(const QSize &size, const QRect &owner, const QRect &row, const QRect &screen);

class TIOFSymPalette : public QDialog
{
    Q_OBJECT

public:
    explicit TIOFSymPalette(QWidget *owner);
    ~TIOFSymPalette() override;

    // Fills the palette for the column and shows it; the current value of
    // `target` is selected; the focus goes back to the owner. With the
    // edited `row` (screen coordinates) the palette opens beside the owner
    // window (IOFPalettePlace); where the user has put it stays as long as
    // it leaves the row to be seen.
    void ShowForColumn(db::Field *target, const QString &letter, db::Field *dimension, const QRect &row = {});
    // A click on the selected cell: the target takes its symbol.
    void fld_PalClick();
    // Runs the size dialog (tests replace it): false when it is cancelled,
    // else `dim` holds the new text.
    std::function<bool(int kind, QString &dim)> AskDimension;

    QTableWidget *fld_Pal = nullptr;
    TIOFSymFDlg *FDlg = nullptr;

private:
    int codeAt(int row, int column) const;
    void placeClearOf(const QRect &row);
    db::Field *m_target = nullptr;
    db::Field *m_dimension = nullptr;
    QWidget *m_owner = nullptr;
    bool m_busy = false;
    QList<QList<int>> m_cells;
};

} // namespace rdesk
