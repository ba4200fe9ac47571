#pragma once
// The fee choice of a category with two entry fees: the team entry window
// asks which of `Startgeld` and `Startgeld2` a team pays.

#include <QDialog>

#include <memory>

namespace Ui {
class TNavStartgeld2Form;
}

namespace rdesk {

namespace db {
class DataSet;
} // namespace db

class TNavStartgeld2Form : public QDialog
{
    Q_OBJECT

public:
    // Shows the category on which `kat` stands: its long name and both fees
    // as report money text; "Startgeld" is chosen.
    TNavStartgeld2Form(QWidget *owner, db::DataSet &kat);
    ~TNavStartgeld2Form() override;

    // The chosen fee (an empty field is 0).
    double ChosenFee() const;
    Ui::TNavStartgeld2Form *Controls() const { return ui.get(); }

private:
    std::unique_ptr<Ui::TNavStartgeld2Form> ui;
    double m_fee1 = 0;
    double m_fee2 = 0;
};

// Asks for the fee of the category on which `kat` stands, over the main
// window; the chosen fee, or -1 when the dialog is cancelled.
double AskStartgeld(db::DataSet &kat);

} // namespace rdesk
