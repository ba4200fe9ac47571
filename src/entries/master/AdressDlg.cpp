/*
 * Edits one address record in a table of the dialog's own, set up from the caller's. The
 * constructor finds the record or appends a new one and leaves the table in edit or insert state,
 * so the bound controls always work on an open record. OK posts it, while Delete and Cancel first
 * drop the pending changes. EditAddress runs the dialog modally and takes the number from it only
 * when it was accepted.
 */
#include "entries/master/AdressDlg.h"

#include "data/Allgemein.h"
#include "data/NavWKDaten.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "frame/ModalDialog.h"
#include "frame/PmComp.h"
#include "frame/RowConflict.h"
#include "platform/Errors.h"
#include "platform/db/DbError.h"

#include "ui_AdressDlg.h"

namespace rdesk {

QString DialogChangedRowText()
{
    return QStringLiteral("Daten wurden im Netzwerk geaendert.\\\\nBitte Abbrechen druecken und die "
                          "Daten nochmals bearbeiten.");
}

void HookDialogTableErrors(db::Table &table)
{
    // A dialog has no "Aktualisieren": the box says what can be done in it.
    auto handler = [retries = 0](db::DataSet &ds, const db::EDatabaseError &error) mutable {
        const db::DataAction action =
            AnswerEditError(ds, error, retries, 1, DialogChangedRowText());
        // The count carries over only from one Retry to the next; any other answer lets the next
        // error start at 0 again.
        if (action != db::DataAction::Retry)
            retries = 0;
        return action;
    };
    table.OnEditError = handler;
    table.OnPostError = handler;
}

TAdressForm::TAdressForm(QWidget *owner, int idNr, const QString &caption, db::Table &adressTable)
    : QDialog(owner)
    , IdNr(idNr)
    , ui(std::make_unique<Ui::TAdressForm>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    CloneTableSettings(adressTable, AdressDB);
    AdressDB.SetIndexName(QString());
    HookDialogTableErrors(AdressDB);
    OpenTable(AdressDB);
    // A negative number skips the search. When Locate succeeds, it leaves the table on the record
    // that Edit opens below.
    m_new = idNr < 0 || !AdressDB.Locate(QStringLiteral("IdNr"), idNr);
    setWindowTitle(Translate(QStringLiteral("Adresse")) + QLatin1Char(' ') + caption + QLatin1Char(' ')
                   + Translate(m_new ? QStringLiteral(" [Neueingabe]") : QStringLiteral("[Bearbeiten]")).trimmed());
    ui->btn_Delete->setEnabled(!m_new);
    if (m_new) {
        AdressDB.Append();
        NavWKDaten->SetAdressDefaults(AdressDB);
    } else {
        AdressDB.Edit();
    }
    Binding.Bind(this, AdressDB);
    Binding.LoadControls();
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TAdressForm::OkClicked);
    connectGuarded(ui->btn_Delete, &QPushButton::clicked, this, &TAdressForm::DeleteClicked);
    connectGuarded(ui->btn_Cancel, &QPushButton::clicked, this, &TAdressForm::CancelClicked);
    CenterOnActiveForm(this);
}

// Unbinds before the table is cancelled and closed. An error from either is only logged, because a
// destructor must not throw.
TAdressForm::~TAdressForm()
{
    Binding.Unbind();
    try {
        if (AdressDB.State() == db::dsEdit || AdressDB.State() == db::dsInsert)
            AdressDB.Cancel();
        AdressDB.Close();
    } catch (...) {
        logDiscardedError("TAdressForm");
    }
}

void TAdressForm::OkClicked()
{
    if (!MoveFocusTo(ui->btn_OK))
        silentAbort();
    Binding.UpdateRecord();
    try {
        AdressDB.Post();
    } catch (const db::EDBEngineError &) {
        silentAbort(); // shown by the table's error handler
    }
    AdressDB.FlushBuffers();
    // Read after Post, since a new address still has the caller's number here, for example -1.
    IdNr = AdressDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    accept();
}

void TAdressForm::DeleteClicked()
{
    // Ends the edit begun in the constructor, so that Delete acts on the stored record. The button
    // is disabled for a new address, which has none.
    AdressDB.Cancel();
    AdressDB.Delete();
    AdressDB.FlushBuffers();
    IdNr = -1;
    accept();
}

void TAdressForm::CancelClicked()
{
    AdressDB.Cancel();
    reject();
}

int EditAddress(int idNr, const QString &caption, db::Table &adressTable)
{
    int result = idNr;
    runGuarded([&] {
        ExecModal(new TAdressForm(MainForm(), idNr, caption, adressTable), [&](TAdressForm &form, int r) {
            if (r == QDialog::Accepted)
                result = form.IdNr;
        });
    });
    return result;
}

} // namespace rdesk
