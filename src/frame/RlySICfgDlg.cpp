#include "frame/RlySICfgDlg.h"

#include "ui_RlySICfgDlg.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "frame/Help.h"
#include "frame/PmComp.h"
#include "frame/ShortDate.h"
#include "platform/Errors.h"

#include <QPushButton>

namespace rdesk {

TRlySICfgForm::TRlySICfgForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TRlySICfgForm>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    TranslateComponent(this);
    CenterOnActiveForm(this);

    // The zero time is typed and shown as a time of day.
    ui->fld_Nullzeit->SetWKZeitTyp(SSMMSS);
    ui->fld_Nullzeit->SetZeroTime(0);
    ui->fld_Nullzeit->SetAbsoluteTime(true);
    // Until the settings were confirmed once they must be stored; a network
    // client can store nothing, so it may always leave.
    ui->btn_Abbruch->setEnabled(UrWKCfg->SIOptionsOK || (UrAppCfg && UrAppCfg->IsRemote));
    if (UrWKCfg->WKNr != 0)
        UrWKCfg->Load();
    ShowSettings();

    connect(ui->btn_OK, &QPushButton::clicked, this, [this] { runGuarded([this] { OkClicked(); }); });
    connect(ui->btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btn_Hilfe, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    connect(ui->fld_SIMitZielzeit, &QCheckBox::clicked, this, [this] { MitZielzeitClicked(); });
}

TRlySICfgForm::~TRlySICfgForm() = default;

TPmWKZeitEdit *TRlySICfgForm::NullzeitEdit() const
{
    return ui->fld_Nullzeit;
}

TPmEdit *TRlySICfgForm::NzDatumEdit() const
{
    return ui->fld_NzDatum;
}

void TRlySICfgForm::ShowSettings()
{
    const TUrWKCfg &cfg = *UrWKCfg;
    ui->fld_NzDatum->setText(ShortDateText(cfg.ZTDate));
    ui->fld_Nullzeit->SetValue(cfg.ZT);
    if (cfg.SC6UseWeekday)
        ui->rb_SISC6UseWeekday->setChecked(true);
    else if (cfg.SC5Use12H)
        ui->rb_SISC5Use12H->setChecked(true);
    else
        ui->rb_SINormal->setChecked(true);
    ui->fld_SIMitZielzeit->setChecked(cfg.UseFinish);
    ui->fld_SIZielPostenTyp->clear();
    for (const char *item : {"Zeitnahme", "Einlauf-Reihenfolge", "Staffel-Modus"})
        ui->fld_SIZielPostenTyp->addItem(Translate(QString::fromLatin1(item)));
    ui->fld_SIZielPostenTyp->setCurrentIndex(cfg.FinishType < 3 ? cfg.FinishType : 0);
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
    if (UrAppCfg && UrAppCfg->IsRemote) {
        ShowError(QStringLiteral("Diese Einstellungen duerfen nur direkt auf dem Server geaendert werden."));
        return false;
    }
    ui->fld_NzDatum->CheckNotEmpty();
    ui->fld_Nullzeit->CheckNotEmpty();
    double date = 0;
    if (!ParseShortDate(ui->fld_NzDatum->text(), date)) {
        ui->fld_NzDatum->setFocus();
        ShowError(QStringLiteral("Datum/Uhrzeit fehlerhaft"));
        return false;
    }
    return true;
}

bool TRlySICfgForm::SettingsChanged()
{
    const TUrWKCfg &cfg = *UrWKCfg;
    const bool weekday = ui->rb_SISC6UseWeekday->isChecked();
    const bool use12h = ui->rb_SISC5Use12H->isChecked() || weekday;
    return ui->fld_Nullzeit->Value() != cfg.ZT
        || ShortDateOrZero(ui->fld_NzDatum->text()) != cfg.ZTDate
        || weekday != cfg.SC6UseWeekday || use12h != cfg.SC5Use12H
        || ui->fld_SIMitZielzeit->isChecked() != cfg.UseFinish
        || ui->fld_SIZielPostenTyp->currentIndex() != int(cfg.FinishType);
}

void TRlySICfgForm::RecheckCards()
{
    if (UrWKDaten)
        UrWKDaten->CheckEventData();
}

void TRlySICfgForm::OkClicked()
{
    if (!MoveFocusTo(ui->btn_OK))
        silentAbort();
    if (!CheckInput())
        silentAbort();
    const bool changed = SettingsChanged();

    TUrWKCfg &cfg = *UrWKCfg;
    cfg.ZTDate = ShortDateOrZero(ui->fld_NzDatum->text());
    cfg.ZT = ui->fld_Nullzeit->Value();
    cfg.SIOptionsOK = true;
    cfg.UseStno = false;
    cfg.UseStart = false;
    cfg.UseFinish = ui->fld_SIMitZielzeit->isChecked();
    cfg.FinishType = std::uint8_t(qMax(0, ui->fld_SIZielPostenTyp->currentIndex()));
    cfg.SC6UseWeekday = ui->rb_SISC6UseWeekday->isChecked();
    cfg.SC5Use12H = ui->rb_SISC5Use12H->isChecked() || ui->rb_SISC6UseWeekday->isChecked();
    cfg.Save();

    if (changed)
        RecheckCards();
    accept();
}

} // namespace rdesk
