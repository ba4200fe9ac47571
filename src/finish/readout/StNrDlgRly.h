#pragma once
// The chip owner dialog: the finish desk enters the start number and the
// leg of the runner who owns a read card. The dialog shows the card in
// question (chip, start and finish punch, number of punches) and is wide
// enough for its whole caption.

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TStnrLNrForm;
}

namespace rdesk {

class TPmIntegerEdit;

// The card in question as the dialog shows it.
struct TOwnerDialogCard
{
    QString Chip;
    QString Start;   // the start punch's time (empty: none)
    QString Finish;  // the finish punch's time (empty: none)
    int Punches = 0;
    bool StartNrNotFound = false; // the start number entered was not found
};

class TStnrLNrForm : public QDialog
{
    Q_OBJECT

public:
    // `title` is translated; a start number or leg of 0 or below shows an
    // empty field.
    TStnrLNrForm(QWidget *owner, const QString &title, int startNr, int leg, const TOwnerDialogCard &card = {});
    ~TStnrLNrForm() override;

    TPmIntegerEdit *StartNr() const;
    TPmIntegerEdit *Leg() const;
    Ui::TStnrLNrForm *Form() const { return ui.get(); }

    // The width a dialog needs to show `title` whole in its title bar.
    static int MinimumWidthFor(const QString &title);
    // Room of the title bar beside the caption: icon, buttons, margins.
    static constexpr int TitleBarExtra = 120;

    // OK: both fields given, the leg not above 10; then accepted. A refused
    // entry shows its message and keeps the dialog open (silent abort).
    void OkClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TStnrLNrForm> ui;
};

// Shows the dialog over `owner` with both values prefilled; the caption
// tells whether the start number entered was not found or the card's owner
// is asked for (no owner yet, a proposal, a stored card not to be
// overwritten). OK returns the values entered, cancel -1 and -1.
void AskStNrLNr(QWidget *owner, const TOwnerDialogCard &card, int &startNr, int &leg);

} // namespace rdesk
