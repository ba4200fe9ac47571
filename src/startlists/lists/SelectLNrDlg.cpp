/*
 * Asks for the runners that get a label and stores the answer in RlyAppCfg->SelLeg, which also
 * preselects the dialog the next time. The OK handler takes over the typed value, checks it and
 * only then writes the setting, so a refused or cancelled dialog leaves SelLeg unchanged.
 */
#include "startlists/lists/SelectLNrDlg.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "frame/ModalDialog.h"
#include "frame/PmComp.h"
#include "frame/mainAllg.h"
#include "platform/Errors.h"

#include "ui_SelectLNrDlg.h"

#include <QPushButton>

#include <cstdint>

namespace rdesk {

namespace {
// The error text in CheckInput spells out the same 10, so both have to change together.
constexpr int MaxLegs = 10;
}

TSelectLNrForm::TSelectLNrForm(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TSelectLNrForm>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    const int leg = RlyAppCfg ? RlyAppCfg->SelLeg : 0;
    (leg == 0 ? ui->rb_RlyLNrAlle : ui->rb_RlyLNrAusw)->setChecked(true);
    ui->fld_RlyLnrAusw->SetValue(leg);
    // Called by hand because the toggled signals are connected only below; the edit would
    // otherwise not match the preselected button.
    rb_RlyLNrAlleClick();
    for (QRadioButton *rb : {ui->rb_RlyLNrAlle, ui->rb_RlyLNrAusw})
        connectGuarded(rb, &QRadioButton::toggled, this, &TSelectLNrForm::rb_RlyLNrAlleClick);
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TSelectLNrForm::btn_OKClick);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    CenterOnActiveForm(this);
}

TSelectLNrForm::~TSelectLNrForm() = default;

void TSelectLNrForm::rb_RlyLNrAlleClick()
{
    ui->fld_RlyLnrAusw->setEnabled(ui->rb_RlyLNrAusw->isChecked());
}

bool TSelectLNrForm::CheckInput()
{
    if (!ui->rb_RlyLNrAusw->isChecked())
        return true;
    const QString text = ui->fld_RlyLnrAusw->text().trimmed();
    // The value is tested as well as the text, so 0 is refused: in SelLeg it would mean all legs.
    if (text.isEmpty() || ui->fld_RlyLnrAusw->Value() <= 0) {
        return ShowFieldError(ui->fld_RlyLnrAusw, QStringLiteral("unvollstaendige Eingabe"));
    }
    if (ui->fld_RlyLnrAusw->Value() > MaxLegs) {
        ShowError(QStringLiteral("Maximal 10 Laeufer pro Staffel erlaubt"));
        ui->fld_RlyLnrAusw->setFocus();
        return false;
    }
    return true;
}

void TSelectLNrForm::btn_OKClick()
{
    setResult(mrNone);
    // Leaving the edit takes its typed value; a refused entry keeps the focus.
    if (!MoveFocusTo(ui->btn_OK))
        return;
    if (!CheckInput())
        return;
    // CheckInput has limited a chosen leg to 1 to 10, so the narrowing to a byte loses nothing.
    // With "all" selected, 0 is stored whatever number the edit still shows.
    if (RlyAppCfg)
        RlyAppCfg->SelLeg = std::uint8_t(ui->rb_RlyLNrAusw->isChecked() ? ui->fld_RlyLnrAusw->Value() : 0);
    accept();
}

bool SelectLNr(QWidget *owner)
{
    QWidget *parent = owner ? owner : static_cast<QWidget *>(MainWindow());
    return ExecModal(new TSelectLNrForm(parent)) == QDialog::Accepted;
}

} // namespace rdesk
