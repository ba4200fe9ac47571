#pragma once
// "Neuen Verein aus dem Archiv einfuegen": the user picks a club of the
// archive; it is taken over into the event with its addresses
// (`InsertClubFromArchive`).

#include "platform/db/Table.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TNavMldDirClubArchivForm;
}

namespace rdesk {

class TNavMldDirClubArchivForm : public QDialog
{
    Q_OBJECT

public:
    TNavMldDirClubArchivForm(QWidget *owner, db::Table &clubTable, db::Table &adressTable, db::Table &arClubTable,
                             db::Table &arAdressTable);
    ~TNavMldDirClubArchivForm() override;

    // Takes the chosen archive club over and closes with OK; without a
    // choice "unvollstaendige Eingabe" and the dialog stays open.
    void OkClicked();

    int ClubNr = -1;
    db::Table ClubDB, AdressDB, ArClubDB, ArAdressDB;
    std::unique_ptr<Ui::TNavMldDirClubArchivForm> ui;
};

// The number under which the chosen archive club is now in the event; -1
// after Cancel or an error.
int InsertClubFromArchive(db::Table &clubTable, db::Table &adressTable, db::Table &arClubTable,
                          db::Table &arAdressTable);

} // namespace rdesk
