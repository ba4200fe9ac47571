#pragma once
// The chip owner dialog: the finish desk enters the start number and the
// leg of the runner who owns a read card.

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TStnrLNrForm;
}

namespace rdesk {

class TPmIntegerEdit;

class TStnrLNrForm : public QDialog
{
    Q_OBJECT

public:
    // `title` is translated; a start number or leg of 0 or below shows an
    // empty field.
    TStnrLNrForm(QWidget *owner, const QString &title, int startNr, int leg);
    ~TStnrLNrForm() override;

    TPmIntegerEdit *StartNr() const;
    TPmIntegerEdit *Leg() const;

    // OK: both fields given, the leg not above 10; then accepted. A refused
    // entry shows its message and keeps the dialog open (silent abort).
    void OkClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TStnrLNrForm> ui;
};

// Shows the dialog with both values prefilled; the caption tells whether the
// card had no owner yet (start number 0 or below) or whether the start
// number was not found. OK returns the values entered, cancel -1 and -1.
void AskStNrLNr(int &startNr, int &leg);

} // namespace rdesk
