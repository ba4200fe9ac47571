#pragma once
// "Bericht drucken": chooses printer, orientation, copies, margins and the
// page separation of a report layout. OK ("Drucken", or "OK" where a caller
// shows btn_OK2 instead) writes the values into the grid; the caller saves
// the layout and prints. Help context 10120.

#include <QDialog>

#include <memory>

namespace Ui {
class TPmPrintDialog;
}
class QLineEdit;
class QPushButton;

namespace rdesk {

class TReportGrid;

class TPmPrintDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 10120;

    TPmPrintDialog(QWidget *owner, TReportGrid *grid);
    ~TPmPrintDialog() override;

    // Selects the grid's printer and shows its name, size and orientation.
    void ShowPrinter();
    void LoadValues();
    // Checks the fields; shows the first error, focuses its field and
    // returns false.
    bool ValidateValues();
    // OK: validates and stores the values in the grid, then accepts; an
    // invalid value keeps the dialog open (silent abort after the message).
    void OkClicked();
    // The printer set-up dialog of the platform; on OK the grid takes the
    // chosen printer and orientation.
    void DruckereinstellenClicked();

private:
    QLineEdit *firstMarginAbove255() const;

    std::unique_ptr<Ui::TPmPrintDialog> ui;
    TReportGrid *m_grid;
};

} // namespace rdesk
