/*
 * Shows the clubs of the archive in a combo box and has the chosen one copied into the event
 * together with its addresses. InsertClubFromArchive runs the dialog; OkClicked does the copy
 * through the dialog's own four table objects and leaves the new number in ClubNr for the caller.
 * An open table in the dialog is thus independent of the tables passed in, which only lend their
 * settings.
 */
#include "entries/master/NavMldDirClubArchiv.h"

#include "entries/master/AdressDlg.h"
#include "entries/master/MasterHelpers.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/Lookups.h"
#include "data/NavWKDaten.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "frame/ModalDialog.h"
#include "platform/Errors.h"

#include "ui_NavMldDirClubArchiv.h"

namespace rdesk {

TNavMldDirClubArchivForm::TNavMldDirClubArchivForm(QWidget *owner, db::Table &clubTable, db::Table &adressTable,
                                                   db::Table &arClubTable, db::Table &arAdressTable)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TNavMldDirClubArchivForm>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    CloneTableSettings(clubTable, ClubDB);
    CloneTableSettings(adressTable, AdressDB);
    CloneTableSettings(arClubTable, ArClubDB);
    CloneTableSettings(arAdressTable, ArAdressDB);
    // Set before the combo box is filled, so that the clubs are listed by this index and not by
    // number.
    ArClubDB.SetIndexName(QStringLiteral("OrtAbk"));
    for (db::Table *t : {&ClubDB, &AdressDB, &ArClubDB, &ArAdressDB}) {
        HookDialogTableErrors(*t);
        OpenTable(*t);
    }
    FillKeyCombo(*ui->fld_Club, ArClubDB, QStringLiteral("ClubNr"), [](db::DataSet &club) {
        // Trimming removes the blank left over when one part is empty: "Ulm" and no short name
        // gives "Ulm", not "Ulm ".
        return (club.FieldByName(QStringLiteral("Ort")).AsString() + QLatin1Char(' ')
                + club.FieldByName(QStringLiteral("Abk")).AsString())
            .trimmed();
    });
    ui->fld_Club->setMaxVisibleItems(15);
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TNavMldDirClubArchivForm::OkClicked);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    CenterOnActiveForm(this);
}

TNavMldDirClubArchivForm::~TNavMldDirClubArchivForm()
{
    for (db::Table *t : {&ClubDB, &AdressDB, &ArClubDB, &ArAdressDB}) {
        // One try block per table, so a failure in one does not keep the others open, and no
        // exception leaves the destructor. A record left in edit or insert state is cancelled
        // before its table closes.
        try {
            if (t->State() == db::dsEdit || t->State() == db::dsInsert)
                t->Cancel();
            t->Close();
        } catch (...) {
            logDiscardedError("TNavMldDirClubArchivForm");
        }
    }
}

void TNavMldDirClubArchivForm::OkClicked()
{
    const int chosen = ComboKey(*ui->fld_Club);
    if (chosen < 0) {
        RefuseField(ui->fld_Club, QStringLiteral("unvollstaendige Eingabe"));
    }
    const int nr = NavWKDaten->CopyClubFromArchive(chosen, ClubDB, AdressDB, ArClubDB, ArAdressDB);
    if (nr < 0) {
        reject(); // the copy has shown its message
        return;
    }
    // Has to be set before accept, because the caller reads it once the dialog reports Accepted.
    // In the branch above it stays at -1.
    ClubNr = nr;
    accept();
}

int InsertClubFromArchive(db::Table &clubTable, db::Table &adressTable, db::Table &arClubTable,
                          db::Table &arAdressTable)
{
    // Stays -1 when the dialog is cancelled or runGuarded catches an error, so a caller need only
    // test for a negative number.
    int result = -1;
    runGuarded([&] {
        ExecModal(new TNavMldDirClubArchivForm(MainForm(), clubTable, adressTable, arClubTable, arAdressTable),
                  [&](TNavMldDirClubArchivForm &form, int r) {
                      if (r == QDialog::Accepted)
                          result = form.ClubNr;
                  });
    });
    return result;
}

} // namespace rdesk
