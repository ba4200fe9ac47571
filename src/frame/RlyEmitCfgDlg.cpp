#include "frame/RlyEmitCfgDlg.h"

#include "ui_RlyEmitCfgDlg.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "frame/Help.h"
#include "frame/PmComp.h"
#include "frame/ShortDate.h"
#include "platform/Errors.h"

#include <QPalette>
#include <QPushButton>

namespace rdesk {

namespace {

bool isNetworkClient()
{
    return UrAppCfg && UrAppCfg->IsRemote;
}

} // namespace

TRlyEmitCfgForm::MtrWindowOpener &TRlyEmitCfgForm::mtrOpener()
{
    static MtrWindowOpener opener;
    return opener;
}

void TRlyEmitCfgForm::SetMtrWindowOpener(MtrWindowOpener opener)
{
    mtrOpener() = std::move(opener);
}

TRlyEmitCfgForm::TRlyEmitCfgForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TRlyEmitCfgForm>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    CenterOnActiveForm(this);

    ui->fld_Nullzeit->SetWKZeitTyp(SSMMSS);
    ui->fld_Nullzeit->SetZeroTime(0);
    ui->fld_Nullzeit->SetAbsoluteTime(true);
    ui->btn_Abbruch->setEnabled(UrWKCfg->SIOptionsOK || isNetworkClient());
    if (UrWKCfg->WKNr != 0)
        UrWKCfg->Load();
    ShowSettings();

    connect(ui->btn_OK, &QPushButton::clicked, this, [this] { runGuarded([this] { OkClicked(); }); });
    connect(ui->btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btn_Hilfe, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    connect(ui->fld_SIMitZielzeit, &QCheckBox::clicked, this, [this] { MitZielzeitClicked(); });
    for (QRadioButton *rb : {ui->rb_emTyp250, ui->rb_emTypMTR, ui->rb_emTypETR, ui->rb_emTypRTR})
        connect(rb, &QRadioButton::toggled, this, [this] { EmTypClicked(); });
    connect(ui->btn_SetMTR, &QToolButton::clicked, this, [this] { runGuarded([this] { SetMtrClicked(); }); });
}

TRlyEmitCfgForm::~TRlyEmitCfgForm() = default;

TPmWKZeitEdit *TRlyEmitCfgForm::NullzeitEdit() const
{
    return ui->fld_Nullzeit;
}

TPmEdit *TRlyEmitCfgForm::NzDatumEdit() const
{
    return ui->fld_NzDatum;
}

void TRlyEmitCfgForm::ShowSettings()
{
    const TUrWKCfg &cfg = *UrWKCfg;
    ui->fld_NzDatum->setText(ShortDateText(cfg.ZTDate));
    ui->fld_Nullzeit->SetValue(cfg.ZT);
    ui->fld_SIMitZielzeit->setChecked(cfg.UseFinish);
    ui->fld_SIZielPostenTyp->clear();
    for (const char *item : {"Zeitnahme", "Einlauf-Reihenfolge", "Staffel-Modus"})
        ui->fld_SIZielPostenTyp->addItem(Translate(QString::fromLatin1(item)));
    ui->fld_SIZielPostenTyp->setCurrentIndex(cfg.FinishType < 3 ? cfg.FinishType : 0);
    ui->fld_ZielCodeNr->SetValue(cfg.EmitFinishCode);

    const int device = UrAppCfg ? UrAppCfg->EmitReadDevice : 0;
    QRadioButton *const buttons[] = {ui->rb_emTyp250, ui->rb_emTypMTR, ui->rb_emTypETR, ui->rb_emTypRTR};
    buttons[device >= 0 && device <= 3 ? device : 0]->setChecked(true);
    EmTypClicked();
    MitZielzeitClicked();

    if (isNetworkClient()) {
        ui->fld_NzDatum->setEnabled(false);
        ui->fld_Nullzeit->setEnabled(false);
        ui->gb_SITimeTaking->setEnabled(false);
        QPalette grey = ui->gb_SITimeTaking->palette();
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
    ui->fld_NzDatum->CheckNotEmpty();
    ui->fld_Nullzeit->CheckNotEmpty();
    if (ui->fld_SIMitZielzeit->isChecked()) {
        const int code = ui->fld_ZielCodeNr->Value();
        if (ui->fld_ZielCodeNr->text().trimmed().isEmpty() || code < MinFinishCode || code > MaxFinishCode) {
            ShowError(Translate(QStringLiteral("Erlaubte Werte:")) + QStringLiteral(" 31 - 249"));
            ui->fld_ZielCodeNr->setFocus();
            silentAbort();
        }
    }
    double date = 0;
    if (!ParseShortDate(ui->fld_NzDatum->text(), date)) {
        ui->fld_NzDatum->setFocus();
        ShowError(QStringLiteral("Datum/Uhrzeit fehlerhaft"));
        return false;
    }
    return true;
}

bool TRlyEmitCfgForm::SettingsChanged()
{
    const TUrWKCfg &cfg = *UrWKCfg;
    return ui->fld_Nullzeit->Value() != cfg.ZT
        || ShortDateOrZero(ui->fld_NzDatum->text()) != cfg.ZTDate
        || ui->fld_SIMitZielzeit->isChecked() != cfg.UseFinish
        || ui->fld_SIZielPostenTyp->currentIndex() != int(cfg.FinishType)
        || ui->fld_ZielCodeNr->Value() != cfg.EmitFinishCode;
}

void TRlyEmitCfgForm::RecheckCards()
{
    if (UrWKDaten)
        UrWKDaten->CheckEventData();
}

void TRlyEmitCfgForm::OkClicked()
{
    if (!MoveFocusTo(ui->btn_OK))
        silentAbort();
    const bool client = isNetworkClient();
    bool changed = false;
    if (!client) {
        if (!CheckInput())
            silentAbort();
        changed = SettingsChanged();
        TUrWKCfg &cfg = *UrWKCfg;
        cfg.ZTDate = ShortDateOrZero(ui->fld_NzDatum->text());
        cfg.ZT = ui->fld_Nullzeit->Value();
        cfg.SIOptionsOK = true;
        cfg.UseStno = false;
        cfg.UseStart = false;
        cfg.UseFinish = ui->fld_SIMitZielzeit->isChecked();
        cfg.FinishType = std::uint8_t(qMax(0, ui->fld_SIZielPostenTyp->currentIndex()));
        cfg.EmitFinishCode = ui->fld_ZielCodeNr->Value();
        cfg.Save();
    }
    if (UrAppCfg) {
        UrAppCfg->EmitReadDevice = std::uint8_t(ChosenDevice());
        UrAppCfg->SaveEmitReadDevice();
    }
    if (changed)
        RecheckCards();
    accept();
}

} // namespace rdesk
