/*
 * Moves the caller's category table to a number or short name. The table's current index selects
 * the input field, and the visible field later tells OkClicked what kind of key to search. The
 * list of short names is read through TempDB, a table of its own, so that the caller's position
 * changes only on OK. The caller's table is held by reference and must outlive the dialog.
 */
#include "entries/dialogs/SuchKat.h"

#include "ui_SuchKat.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "entries/dialogs/BerDialog.h"
#include "entries/dialogs/SearchHelpers.h"
#include "platform/Errors.h"

#include <QLineEdit>
#include <QPushButton>

namespace rdesk {

TSuchKatForm::TSuchKatForm(QWidget *owner, db::Table &catTable)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TSuchKatForm>())
    , m_catTable(catTable)
{
    ui->setupUi(this);
    SetSearchDialogLook(this);
    TranslateComponent(this);
    CenterOnActiveForm(this);
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TSuchKatForm::OkClicked);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    // The table's name decides the database: "ArKat", in any letter case, is read from the
    // archive, any other name from the event.
    const bool archive = catTable.TableName().compare(QStringLiteral("ArKat"), Qt::CaseInsensitive) == 0;
    AttachDialogTable(TempDB, catTable.TableName(), archive);
    ui->fld_KatNr->SetMaxInputLength(4);
    ui->fld_KatNr->SetShowNull(true);
    // lineEdit() returns null for a combo box that is not editable, so the form must keep this one
    // editable.
    ui->fld_KatKurz->lineEdit()->setMaxLength(6);
    ui->fld_KatNr->hide();
    ui->fld_KatKurz->hide();
    if (catTable.IndexName().compare(QStringLiteral("KatKurz"), Qt::CaseInsensitive) == 0) {
        // The index is set before opening, so the list comes out sorted by short name.
        TempDB.SetIndexName(QStringLiteral("KatKurz"));
        OpenTable(TempDB);
        TempDB.First();
        while (!TempDB.Eof()) {
            ui->fld_KatKurz->addItem(TempDB.FieldByName(QStringLiteral("KatKurz")).AsString());
            TempDB.Next();
        }
        // The texts are copied into the list by now, and the table is not needed again.
        CloseTable(TempDB);
        // Set after the filling, because the first item added to an empty combo box becomes the
        // current one and would replace the preset.
        ui->fld_KatKurz->setEditText(catTable.FieldByName(QStringLiteral("KatKurz")).AsString());
        ui->fld_KatKurz->show();
        ui->fld_KatKurz->setFocus();
    } else {
        ui->fld_KatNr->SetValue(catTable.FieldByName(QStringLiteral("KatNr")).AsInteger());
        ui->fld_KatNr->show();
        ui->fld_KatNr->setFocus();
    }
}

TSuchKatForm::~TSuchKatForm()
{
    // Also reached when the number field was used and TempDB was never opened, or when the
    // constructor has closed it already.
    CloseTable(TempDB);
}

void TSuchKatForm::OkClicked()
{
    setResult(mrNone);
    // The constructor shows the number field only when the table is not sorted by KatKurz, so its
    // hidden state tells the kind of key.
    const bool byNumber = !ui->fld_KatNr->isHidden();
    if (byNumber && !ui->fld_KatNr->CheckValue())
        silentAbort();
    // Takes the text as it stands in the edit line, so a beginning such as "H2" that is not in the
    // list can be searched too.
    const QVariant key = byNumber ? QVariant(ui->fld_KatNr->Value()) : QVariant(ui->fld_KatKurz->currentText());
    SearchNearest(m_catTable, key);
    done(mrOk);
}

} // namespace rdesk
