/*
 * Prompts for one whole number: the constructor preloads the field, btn_OKClick turns an empty one
 * down, and the caller reads Value() after acceptance.
 */
#include "courses/forking/KombiAutoDlg.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/PmMLComp.h"

#include "frame/PmComp.h"
#include "platform/Errors.h"

#include "ui_KombiAutoDlg.h"

#include <QPushButton>

namespace rdesk {

TKombiAutoForm::TKombiAutoForm(QWidget *owner, int value)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TKombiAutoForm>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    // With nulls hidden, a 0 shows as an empty field, so a caller passing -1 gets a blank field
    // that OK refuses until something is typed.
    ui->fld_Nummer->SetShowNull(false);
    ui->fld_Nummer->SetValue(value < 0 ? 0 : value);
    ui->fld_Nummer->setFocus();
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TKombiAutoForm::btn_OKClick);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TKombiAutoForm::~TKombiAutoForm() = default;

int TKombiAutoForm::Value() const
{
    return ui->fld_Nummer->Value();
}

void TKombiAutoForm::SetText(const QString &text)
{
    ui->fld_Nummer->setText(text);
}

void TKombiAutoForm::btn_OKClick()
{
    setResult(mrNone);
    if (!MoveFocusTo(ui->btn_OK))
        silentAbort();
    // RefuseField has to leave this method by an exception, since accept() follows without a
    // return.
    if (ui->fld_Nummer->text().trimmed().isEmpty())
        RefuseField(ui->fld_Nummer, QStringLiteral("unvollstaendige Eingabe"));
    accept();
}

} // namespace rdesk
