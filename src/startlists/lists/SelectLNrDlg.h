#pragma once
// "Welche Laeufer?": before the labels of a start list are printed, asks
// whether the runners of all legs or of one leg get a label. The choice is
// the setting SelLeg (0 all legs, 1 to 10 one leg).

#include <QDialog>

#include <memory>

namespace Ui {
class TSelectLNrForm;
}

namespace rdesk {

class TSelectLNrForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSelectLNrForm(QWidget *owner);
    ~TSelectLNrForm() override;

    // The edit is open only for "Nur Laeufer Nr.".
    void rb_RlyLNrAlleClick();
    // OK: a chosen leg must be given and at most 10; then SelLeg is set.
    void btn_OKClick();
    bool CheckInput();

    std::unique_ptr<Ui::TSelectLNrForm> ui;
};

// Shows the dialog over the main window; true when it was closed with OK
// (the chosen leg is then in SelLeg).
bool SelectLNr(QWidget *owner = nullptr);

} // namespace rdesk
