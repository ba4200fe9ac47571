/*
 * Edits a club and its address as one unit, in two tables of the dialog's own. The constructor
 * opens a record in each, appending an address when the club is new or its link leads nowhere. OK
 * checks the club's number and its place with abbreviation, then posts the address before the club
 * inside one transaction. If that fails, the address record is opened again with the typed values
 * so that OK can be repeated.
 */
#include "entries/master/ClubDlg.h"

#include "entries/master/AdressDlg.h"
#include "entries/master/NavMldClub.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/NavWKDaten.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "frame/ModalDialog.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "platform/Errors.h"
#include "platform/db/DbError.h"

#include "ui_ClubDlg.h"

namespace rdesk {

namespace {
const QString ClubNrField = QStringLiteral("ClubNr");
const QString AdressIdNr = QStringLiteral("AdressIdNr");
} // namespace

TClubForm::TClubForm(QWidget *owner, int clubNr, db::Table &clubTable, db::Table &adressTable)
    : QDialog(owner)
    , ClubNr(clubNr)
    , ui(std::make_unique<Ui::TClubForm>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    CloneTableSettings(clubTable, ClubDB);
    ClubDB.SetIndexName(QString());
    CloneTableSettings(adressTable, AdressDB);
    AdressDB.SetIndexName(QString());
    HookDialogTableErrors(ClubDB);
    HookDialogTableErrors(AdressDB);
    OpenTable(ClubDB);
    OpenTable(AdressDB);
    m_new = clubNr < 0 || !ClubDB.Locate(ClubNrField, clubNr);
    setWindowTitle(Translate(QStringLiteral("Verein")) + QLatin1Char(' ')
                   + Translate(m_new ? QStringLiteral(" [Neueingabe]") : QStringLiteral("[Bearbeiten]")).trimmed());
    if (m_new) {
        // The number is a proposal: the field stays writable for a new club and is checked on OK.
        // With ArchiveCopyClubno set, a number below FirstOwnClubNr is raised to it.
        int nr = NextAutoId(ClubDB, QString(), 1);
        if (NavAppCfg && NavAppCfg->ArchiveCopyClubno && nr < FirstOwnClubNr)
            nr = FirstOwnClubNr;
        ClubDB.Append();
        NavWKDaten->SetClubDefaults(ClubDB);
        ClubDB.FieldByName(ClubNrField).SetAsInteger(nr);
        // Number 12 gives "Verein 12" (in the user's language), so the required place is filled
        // from the start.
        ClubDB.FieldByName(QStringLiteral("Ort")).SetAsString(Translate(QStringLiteral("Verein")) + QLatin1Char(' ')
                                                              + QString::number(nr));
        newAdress();
    } else {
        ClubDB.Edit();
        // A link that is zero, negative or names no stored address gets a new address. The club's
        // own field keeps the old link until OK.
        const int id = FieldAsIntDef(ClubDB.FieldByName(AdressIdNr));
        if (id <= 0 || !AdressDB.Locate(QStringLiteral("IdNr"), id))
            newAdress();
        else
            AdressDB.Edit();
    }
    ClubDB.FieldByName(ClubNrField).SetReadOnly(!m_new);
    Binding.Bind(this, ClubDB, {{QStringLiteral("Adress"), &AdressDB}});
    Binding.LoadControls();
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TClubForm::OkClicked);
    connectGuarded(ui->btn_Cancel, &QPushButton::clicked, this, &TClubForm::CancelClicked);
    CenterOnActiveForm(this);
}

TClubForm::~TClubForm()
{
    Binding.Unbind();
    // Each table has its own try, so an error with the address still lets the club table be
    // closed.
    for (db::Table *t : {&AdressDB, &ClubDB}) {
        try {
            if (t->State() == db::dsEdit || t->State() == db::dsInsert)
                t->Cancel();
            t->Close();
        } catch (...) {
            logDiscardedError("TClubForm");
        }
    }
}

void TClubForm::newAdress()
{
    AdressDB.Append();
    NavWKDaten->SetAdressDefaults(AdressDB);
    // Tells OkClicked that the club's link has to be set once the address has its number.
    m_newAdress = true;
}

void TClubForm::OkClicked()
{
    if (!MoveFocusTo(ui->btn_OK))
        silentAbort();
    Binding.UpdateRecord();
    db::Field &nr = ClubDB.FieldByName(ClubNrField);
    db::Field &ort = ClubDB.FieldByName(QStringLiteral("Ort"));
    CheckRequiredField(nr);
    CheckRequiredField(ort);
    CheckUniqueField(nr, QString(), {}, QStringLiteral("Club-Nr. schon vorhanden"), DialogChangedRowText());
    // The pair must be unique, not the place alone: two clubs may share a place if their
    // abbreviations differ. The values stand in the order of the field names.
    CheckUniqueField(ort, QStringLiteral("Ort;Abk"), {ort.AsString(), ClubDB.FieldByName(QStringLiteral("Abk")).AsString()},
                     QStringLiteral("Verein schon vorhanden"), DialogChangedRowText());
    // Address and club are stored together or not at all.
    const bool adressWasNew = m_newAdress;
    // Number, values and link are saved before anything is posted, because the recovery below
    // can't read the typed values back from a posted record.
    const int adressId = FieldAsIntDef(AdressDB.FieldByName(QStringLiteral("IdNr")));
    QVariantList adressValues;
    for (int i = 0; i < AdressDB.FieldCount(); ++i)
        adressValues << AdressDB.Fields(i).Value();
    const QVariant oldLink = ClubDB.FieldByName(AdressIdNr).Value();
    try {
        db::Transaction tx(*ClubDB.GetDatabase());
        // The address goes first, as the club's link needs the number that a new address has after
        // its Post.
        AdressDB.Post();
        if (adressWasNew)
            ClubDB.FieldByName(AdressIdNr).SetAsInteger(AdressDB.FieldByName(QStringLiteral("IdNr")).AsInteger());
        ClubDB.Post();
        tx.commit();
    } catch (...) {
        // Shown by the table's error handler (a refused write ends silently).
        // The transaction is rolled back: the dialog goes on with the address
        // as it was typed, a new one still new, so that the next OK stores
        // it with the club and links no address that was taken back.
        try {
            // Browse state means the address was posted and the failure came later. If its own
            // Post failed, the record is still open with the typed values and needs no rebuilding.
            if (AdressDB.State() == db::dsBrowse) {
                if (adressWasNew) {
                    AdressDB.Append();
                } else {
                    AdressDB.Refresh();
                    if (AdressDB.Locate(QStringLiteral("IdNr"), adressId))
                        AdressDB.Edit();
                }
                // If the address could not be found again, the table is still in browse state and
                // the loop writes nothing. IdNr is left out, so a new address doesn't take over
                // the number that was rolled back.
                for (int i = 0; i < AdressDB.FieldCount() && AdressDB.State() != db::dsBrowse; ++i) {
                    if (!AdressDB.Fields(i).ReadOnly() && AdressDB.Fields(i).FieldName() != QLatin1String("IdNr"))
                        AdressDB.Fields(i).SetValue(adressValues.at(i));
                }
            }
        } catch (...) {
            // another desk's lock: the next OK writes the address from its fields
            logDiscardedError("TClubForm: the address after a refused OK");
        }
        // Example: link 12 names no address, the new address is posted as 57 and the club is
        // refused. The link returns to 12, and the next OK sets the number of the address stored
        // then.
        if (ClubDB.State() != db::dsBrowse)
            ClubDB.FieldByName(AdressIdNr).SetValue(oldLink);
        // Passing the error on skips the lines below, so m_newAdress keeps its value and the
        // dialog is not accepted.
        throw;
    }
    m_newAdress = false;
    ClubNr = nr.AsInteger();
    accept();
}

void TClubForm::CancelClicked()
{
    AdressDB.Cancel();
    ClubDB.Cancel();
    reject();
}

// Returns the club's number after OK and -1 after Cancel, unlike EditAddress, which then returns
// the number it was given. If runGuarded reports failure, clubNr comes back unchanged: for club 7,
// OK gives 7, Cancel -1 and a failure 7.
int EditClub(int clubNr, db::Table &clubTable, db::Table &adressTable)
{
    int result = -1;
    const bool created = runGuarded([&] {
        ExecModal(new TClubForm(MainForm(), clubNr, clubTable, adressTable), [&](TClubForm &form, int r) {
            if (r == QDialog::Accepted)
                result = form.ClubNr;
        });
    });
    return created ? result : clubNr;
}

} // namespace rdesk
