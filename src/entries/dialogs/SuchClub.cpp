/*
 * Moves the caller's club table to a number or place typed by the user. The table's current index
 * decides which of two input fields is shown, and OkClicked reads that choice back from the
 * fields' visibility. The dialog works on the caller's table by reference, so the table must
 * outlive it, and Cancel leaves its position alone.
 */
#include "entries/dialogs/SuchClub.h"

#include "ui_SuchClub.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "entries/dialogs/SearchHelpers.h"
#include "platform/Errors.h"

#include <QPushButton>

namespace rdesk {

TSuchClubForm::TSuchClubForm(QWidget *owner, db::Table &clubTable)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TSuchClubForm>())
    , m_clubTable(clubTable)
{
    ui->setupUi(this);
    SetSearchDialogLook(this);
    TranslateComponent(this);
    CenterOnActiveForm(this);
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TSuchClubForm::OkClicked);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    ui->fld_ClubNr->SetMaxInputLength(4);
    ui->fld_ClubNr->SetShowNull(true);
    ui->fld_Club->SetMaxInputLength(30);
    // Both fields start hidden and exactly one is shown below; OkClicked depends on this.
    ui->fld_ClubNr->hide();
    ui->fld_Club->hide();
    // Only the index OrtAbk, in any letter case, leads to the search by place; every other index
    // takes a number.
    if (clubTable.IndexName().compare(QStringLiteral("OrtAbk"), Qt::CaseInsensitive) == 0) {
        ui->fld_Club->setText(clubTable.FieldByName(QStringLiteral("Ort")).AsString());
        ui->fld_Club->show();
        ui->fld_Club->setFocus();
    } else {
        ui->fld_ClubNr->SetValue(clubTable.FieldByName(QStringLiteral("ClubNr")).AsInteger());
        ui->fld_ClubNr->show();
        ui->fld_ClubNr->setFocus();
    }
}

TSuchClubForm::~TSuchClubForm() = default;

void TSuchClubForm::OkClicked()
{
    // Clears the result first, so an aborted attempt does not count as OK.
    setResult(mrNone);
    const bool byNumber = !ui->fld_ClubNr->isHidden();
    if (byNumber && !ui->fld_ClubNr->CheckValue())
        silentAbort();
    // An input of -3 is searched as 0, and 12 stays 12. The key's type has to suit the index: a
    // number for ClubNr, text for the place.
    const QVariant key = byNumber ? QVariant(qMax(0, ui->fld_ClubNr->Value())) : QVariant(ui->fld_Club->text());
    SearchNearest(m_clubTable, key);
    done(mrOk);
}

} // namespace rdesk
