/*
 * Shows one number field and accepts the dialog once OkClicked has run the field's own check, the
 * test for an empty text and the test against Max, in that order.
 */
#include "frame/NumDlg.h"

#include "ui_NumDlg.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "frame/PmComp.h"
#include "platform/Errors.h"

#include <QPushButton>

namespace rdesk {

TNummernForm::TNummernForm(QWidget *owner, int value, const QString &labelText,
                           const QString &caption)
    : QDialog(owner), ui(std::make_unique<Ui::TNummernForm>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    setWindowTitle(Translate(caption));
    ui->fld_Label->setText(Translate(labelText));
    ui->fld_Nummer->SetValue(qMax(0, value));
    ui->fld_Nummer->setFocus();

    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TNummernForm::OkClicked);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TNummernForm::~TNummernForm() = default;

TPmIntegerEdit *TNummernForm::Nummer() const
{
    return ui->fld_Nummer;
}

int TNummernForm::Value() const
{
    return ui->fld_Nummer->Value();
}

void TNummernForm::OkClicked()
{
    // Clears a result left from before, so that a refusal below does not leave an old one
    // standing.
    setResult(mrNone);
    // Leaving the edit runs its check; a refused entry keeps the focus there.
    if (!MoveFocusTo(ui->btn_OK))
        silentAbort();
    // The text is tested, not Value: the edit accepts an empty text and keeps its old number, so a
    // start value of 12 would still read 12 after the field was cleared.
    if (ui->fld_Nummer->text().trimmed().isEmpty()) {
        RefuseField(ui->fld_Nummer, QStringLiteral("unvollstaendige Eingabe"));
    }
    if (Max > 0 && Value() > Max) {
        ShowError(Translate(QStringLiteral("Erlaubte Werte:")) + QStringLiteral(" 1 - ")
                  + QString::number(Max));
        ui->fld_Nummer->setFocus();
        silentAbort();
    }
    accept();
}

} // namespace rdesk
