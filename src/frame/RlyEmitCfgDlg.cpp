/*
 * Shows and stores the Emit timing settings of the open event and the choice of reading device.
 * The common part, such as zero time and date, is left to the base class; this dialog adds the
 * finish code number and the device buttons. Event settings go to UrWKCfg's data and the device to
 * UrAppCfg, so a network client can store the latter without touching the former. The function
 * that opens the MTR window is shared by all instances.
 */
#include "frame/RlyEmitCfgDlg.h"

#include "ui_RlyEmitCfgDlg.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "platform/Errors.h"
#include "data/FieldCaption.h"

#include <QPalette>

namespace rdesk {

TRlyEmitCfgForm::MtrWindowOpener &TRlyEmitCfgForm::mtrOpener()
{
    // Created on first use, so the function can be installed before a dialog exists.
    static MtrWindowOpener opener;
    return opener;
}

void TRlyEmitCfgForm::SetMtrWindowOpener(MtrWindowOpener opener)
{
    mtrOpener() = std::move(opener);
}

TRlyEmitCfgForm::TRlyEmitCfgForm(QWidget *owner)
    : TTimingCfgFormBase(owner), ui(std::make_unique<Ui::TRlyEmitCfgForm>())
{
    ui->setupUi(this);
    InitTimingForm({ui->fld_Nullzeit, ui->fld_NzDatum, ui->fld_SIMitZielzeit, ui->fld_SIZielPostenTyp, ui->btn_OK,
                    ui->btn_Abbruch, ui->btn_Hilfe},
                   HelpContext);

    connectGuarded(ui->fld_SIMitZielzeit, &QCheckBox::clicked, this, &TRlyEmitCfgForm::MitZielzeitClicked);
    for (QRadioButton *rb : {ui->rb_emTyp250, ui->rb_emTypMTR, ui->rb_emTypETR, ui->rb_emTypRTR})
        connectGuarded(rb, &QRadioButton::toggled, this, &TRlyEmitCfgForm::EmTypClicked);
    connectGuarded(ui->btn_SetMTR, &QToolButton::clicked, this, &TRlyEmitCfgForm::SetMtrClicked);
}

TRlyEmitCfgForm::~TRlyEmitCfgForm() = default;

void TRlyEmitCfgForm::ShowSettings()
{
    ShowTimingSettings();
    ui->fld_ZielCodeNr->SetValue(UrWKCfg->EmitFinishCode);

    const int device = UrAppCfg ? UrAppCfg->EmitReadDevice : 0;
    QRadioButton *const buttons[] = {ui->rb_emTyp250, ui->rb_emTypMTR, ui->rb_emTypETR, ui->rb_emTypRTR};
    // The array order must match the numbers of ChosenDevice: a stored 2 checks ETR and is read
    // back as 2. A value outside 0 to 3 falls back to the first button.
    buttons[device >= 0 && device <= 3 ? device : 0]->setChecked(true);
    // Both handlers are called by hand: setChecked emits no toggled signal for a button already
    // checked, and never emits clicked.
    EmTypClicked();
    MitZielzeitClicked();

    if (IsNetworkClient()) {
        ui->fld_NzDatum->setEnabled(false);
        ui->fld_Nullzeit->setEnabled(false);
        ui->gb_SITimeTaking->setEnabled(false);
        QPalette grey = ui->gb_SITimeTaking->palette();
        // Gives the group title the disabled text colour in all states.
        grey.setColor(QPalette::WindowText, grey.color(QPalette::Disabled, QPalette::WindowText));
        ui->gb_SITimeTaking->setPalette(grey);
    }
}

void TRlyEmitCfgForm::MitZielzeitClicked()
{
    const bool on = ui->fld_SIMitZielzeit->isChecked();
    ui->lbl_SIZielPostenTyp->setEnabled(on);
    ui->fld_SIZielPostenTyp->setEnabled(on);
    ui->lbl_ZielCodeNr->setEnabled(on);
    ui->fld_ZielCodeNr->setEnabled(on);
}

void TRlyEmitCfgForm::EmTypClicked()
{
    ui->btn_SetMTR->setEnabled(ui->rb_emTypMTR->isChecked() && bool(mtrOpener()));
}

void TRlyEmitCfgForm::SetMtrClicked()
{
    if (mtrOpener())
        mtrOpener()(this);
}

int TRlyEmitCfgForm::ChosenDevice() const
{
    if (ui->rb_emTypMTR->isChecked())
        return 1;
    if (ui->rb_emTypETR->isChecked())
        return 2;
    if (ui->rb_emTypRTR->isChecked())
        return 3;
    return 0;
}

bool TRlyEmitCfgForm::CheckInput()
{
    CheckZeroTimeFilled();
    if (ui->fld_SIMitZielzeit->isChecked()) {
        // Checked only while the finish unit is in use. Both limits are allowed: 31 and 249 pass,
        // 30 and 250 are refused.
        const int code = ui->fld_ZielCodeNr->Value();
        if (ui->fld_ZielCodeNr->text().trimmed().isEmpty() || code < MinFinishCode || code > MaxFinishCode) {
            // The message names the field: the dialog has more than one number.
            QString field = FieldCaption(ui->fld_ZielCodeNr);
            if (!field.isEmpty())
                field += QStringLiteral(": ");
            // The range in this text repeats MinFinishCode and MaxFinishCode and must be changed
            // along with them.
            ShowError(field + Translate(QStringLiteral("Erlaubte Werte:")) + QStringLiteral(" 31 - 249"));
            ui->fld_ZielCodeNr->setFocus();
            silentAbort();
        }
    }
    return CheckZeroDate();
}

bool TRlyEmitCfgForm::SettingsChanged()
{
    return TimingSettingsChanged() || ui->fld_ZielCodeNr->Value() != UrWKCfg->EmitFinishCode;
}

bool TRlyEmitCfgForm::SaveSettings()
{
    // On a client the && stops before SaveEventSettings. The result speaks for the event settings
    // alone; a new device does not make it true.
    const bool changed = !IsNetworkClient() && SaveEventSettings();
    if (UrAppCfg) {
        UrAppCfg->EmitReadDevice = std::uint8_t(ChosenDevice());
        UrAppCfg->SaveEmitReadDevice();
    }
    return changed;
}

void TRlyEmitCfgForm::StoreOwnSettings(TUrWKCfg &cfg)
{
    cfg.EmitFinishCode = ui->fld_ZielCodeNr->Value();
}

} // namespace rdesk
