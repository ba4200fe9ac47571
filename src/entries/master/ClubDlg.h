#pragma once
// "Verein": edits one club together with its first address and hands the
// club's number back (`EditClub`).
//
// A new club and a new address are written only when the user confirms
// them, both in one transaction; until then they exist only in the dialog.

#include "platform/db/Table.h"

#include "frame/PmDBBinding.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TClubForm;
}

namespace rdesk {

class TClubForm : public QDialog
{
    Q_OBJECT

public:
    // `clubNr` -1 (or a number no club has): a new club.
    TClubForm(QWidget *owner, int clubNr, db::Table &clubTable, db::Table &adressTable);
    ~TClubForm() override;

    // Checks number and place, then stores address and club; the dialog
    // keeps the club's number and closes with OK. A failed check or a
    // database error is shown and the dialog stays open.
    void OkClicked();
    void CancelClicked();

    bool IsNew() const { return m_new; }
    int ClubNr = -1;
    db::Table ClubDB;
    db::Table AdressDB;
    TPmDBBinding Binding;
    std::unique_ptr<Ui::TClubForm> ui;

private:
    void newAdress();
    bool m_new = false;
    bool m_newAdress = false;
};

// Runs the club dialog for club `clubNr` (-1: a new one). The club's number
// after OK; -1 after Cancel or an error while the dialog was shown.
int EditClub(int clubNr, db::Table &clubTable, db::Table &adressTable);

} // namespace rdesk
