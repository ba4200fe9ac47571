/*
 * Shows and stores the SportIdent timing settings of the open event, adding a three-way clock
 * choice to the fields that TTimingCfgFormBase handles. ShowSettings fills the controls from
 * UrWKCfg, SettingsChanged compares them with it, and StoreOwnSettings writes the clock choice
 * into the configuration it is given.
 */
#include "frame/RlySICfgDlg.h"

#include "ui_RlySICfgDlg.h"

#include "data/Allgemein.h"
#include "data/WKCfg.h"
#include "platform/Errors.h"

namespace rdesk {

TRlySICfgForm::TRlySICfgForm(QWidget *owner)
    : TTimingCfgFormBase(owner), ui(std::make_unique<Ui::TRlySICfgForm>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    InitTimingForm({ui->fld_Nullzeit, ui->fld_NzDatum, ui->fld_SIMitZielzeit, ui->fld_SIZielPostenTyp, ui->btn_OK,
                    ui->btn_Abbruch, ui->btn_Hilfe},
                   HelpContext);

    connectGuarded(ui->fld_SIMitZielzeit, &QCheckBox::clicked, this, &TRlySICfgForm::MitZielzeitClicked);
}

TRlySICfgForm::~TRlySICfgForm() = default;

void TRlySICfgForm::ShowSettings()
{
    const TUrWKCfg &cfg = *UrWKCfg;
    ShowTimingSettings();
    // Weekday is tested first because StoreOwnSettings sets both flags for it; with SC5Use12H
    // first, a stored weekday choice would come back as the 12-hour one.
    if (cfg.SC6UseWeekday)
        ui->rb_SISC6UseWeekday->setChecked(true);
    else if (cfg.SC5Use12H)
        ui->rb_SISC5Use12H->setChecked(true);
    else
        ui->rb_SINormal->setChecked(true);
    // setChecked does not emit clicked, so the dependent fields are brought into line here.
    MitZielzeitClicked();
}

void TRlySICfgForm::MitZielzeitClicked()
{
    const bool on = ui->fld_SIMitZielzeit->isChecked();
    ui->lbl_SIZielPostenTyp->setEnabled(on);
    ui->fld_SIZielPostenTyp->setEnabled(on);
}

bool TRlySICfgForm::CheckInput()
{
    if (IsNetworkClient()) {
        ShowError(QStringLiteral("Diese Einstellungen duerfen nur direkt auf dem Server geaendert werden."));
        return false;
    }
    CheckZeroTimeFilled();
    return CheckZeroDate();
}

bool TRlySICfgForm::SettingsChanged()
{
    const TUrWKCfg &cfg = *UrWKCfg;
    const bool weekday = ui->rb_SISC6UseWeekday->isChecked();
    // Weekday implies 12-hour, as in StoreOwnSettings; otherwise an untouched weekday choice would
    // count as changed.
    const bool use12h = ui->rb_SISC5Use12H->isChecked() || weekday;
    return TimingSettingsChanged() || weekday != cfg.SC6UseWeekday || use12h != cfg.SC5Use12H;
}

void TRlySICfgForm::StoreOwnSettings(TUrWKCfg &cfg)
{
    cfg.SC6UseWeekday = ui->rb_SISC6UseWeekday->isChecked();
    cfg.SC5Use12H = ui->rb_SISC5Use12H->isChecked() || ui->rb_SISC6UseWeekday->isChecked();
}

} // namespace rdesk
