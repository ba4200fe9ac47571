#pragma once
// "Adresse": edits one address of a club or a runner and hands its number
// back (`EditAddress`).
//
// A new address is written only when the user confirms it; until then it
// exists only in the dialog, so a dialog that never ends (the program goes
// down) leaves no address behind.

#include "platform/db/Table.h"

#include "frame/PmDBBinding.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TAdressForm;
}

namespace rdesk {

class TAdressForm : public QDialog
{
    Q_OBJECT

public:
    // `adressTable`: the caller's address table, whose settings the dialog's
    // own table takes. `idNr` -1 (or a number no address has): a new address.
    TAdressForm(QWidget *owner, int idNr, const QString &caption, db::Table &adressTable);
    ~TAdressForm() override;

    // Stores the address; the dialog keeps its number and closes with OK.
    // A database error is shown and the dialog stays open.
    void OkClicked();
    // Deletes the address without a question: number -1, closes with OK.
    void DeleteClicked();
    void CancelClicked();

    bool IsNew() const { return m_new; }
    int IdNr = -1;
    db::Table AdressDB;
    TPmDBBinding Binding;
    std::unique_ptr<Ui::TAdressForm> ui;

private:
    bool m_new = false;
};

// Runs the address dialog for address `idNr` (-1: a new one) with `caption`
// added to the dialog's caption. The address number after OK, -1 after the
// address was deleted, `idNr` after Cancel or an error.
int EditAddress(int idNr, const QString &caption, db::Table &adressTable);

// Shared by the dialogs: a record changed by another computer since it was
// read is read again and the write tried once more; when it cannot be, the
// box says to cancel the dialog and edit the data again; other engine
// errors are shown.
void HookDialogTableErrors(db::Table &table);
// What such a box says: a dialog has no "Aktualisieren".
QString DialogChangedRowText();

} // namespace rdesk
