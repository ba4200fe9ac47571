#pragma once
// The symbol palette of the control network: a small window on top that
// offers the symbols of the description column the user is in; a click
// writes the chosen symbol into the control's field (the four size kinds
// of column F ask for their numbers first).

#include <QDialog>
#include <QList>

#include <functional>
#include <QList>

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

class TIOFSymPalette : public QDialog
{
    Q_OBJECT

public:
    explicit TIOFSymPalette(QWidget *owner);
    ~TIOFSymPalette() override;

    // Fills the palette for the column and shows it; the current value of
    // `target` is selected; the focus goes back to the owner.
    void ShowForColumn(db::Field *target, const QString &letter, db::Field *dimension);
    // A click on the selected cell: the target takes its symbol.
    void fld_PalClick();
    // Runs the size dialog (tests replace it): false when it is cancelled,
    // else `dim` holds the new text.
    std::function<bool(int kind, QString &dim)> AskDimension;

    QTableWidget *fld_Pal = nullptr;
    TIOFSymFDlg *FDlg = nullptr;

private:
    int codeAt(int row, int column) const;
    db::Field *m_target = nullptr;
    db::Field *m_dimension = nullptr;
    QWidget *m_owner = nullptr;
    bool m_busy = false;
    QList<QList<int>> m_cells;
};

} // namespace rdesk
