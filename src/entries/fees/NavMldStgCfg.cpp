/*
 * Copies the fee settings from the shared NavWKCfg and NavAppCfg into the input fields and, on OK,
 * back again. The constructor reads the event settings anew, sets the input limits, fills the
 * fields and connects the signals last. OkClicked writes to neither settings object until the
 * focus change and CheckValues have passed, so a refused entry leaves the values in memory as they
 * were.
 */
#include "entries/fees/NavMldStgCfg.h"

#include "ui_NavMldStgCfg.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "data/Help.h"
#include "frame/PmComp.h"
#include "platform/Errors.h"

#include <QPushButton>

namespace rdesk {

namespace {

// Without leading and trailing blanks and control characters, at most 24
// characters.
QString cleanName(const QString &text)
{
    // Trimming comes before the cut to length, so leading blanks use up none of the permitted
    // characters. " Zelt " gives from = 1 and to = 5, hence "Zelt"; a text of blanks alone moves
    // `from` up to `to` and gives an empty name.
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from).unicode() <= 32)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 32)
        --to;
    return text.mid(from, to - from).left(TNavWKCfg::EFNameMaxLength);
}

} // namespace

TNavMldStgCfgForm::TNavMldStgCfgForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TNavMldStgCfgForm>())
{
    ui->setupUi(this);
    // The order matters: entry i - 1 of both arrays belongs to special fee i, as NameEdit and
    // PriceEdit count from 1.
    m_names = {ui->fld_SGName1, ui->fld_SGName2, ui->fld_SGName3, ui->fld_SGName4, ui->fld_SGName5};
    m_prices = {ui->fld_SGPreis1, ui->fld_SGPreis2, ui->fld_SGPreis3, ui->fld_SGPreis4, ui->fld_SGPreis5};
    TranslateComponent(this);
    setResult(mrNone);
    if (NavWKCfg && NavWKCfg->WKNr != 0) {
        try {
            NavWKCfg->Load();
        } catch (const std::exception &) {
            // The values in memory are shown.
        }
    }
    InitControls();
    LoadValues();

    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TNavMldStgCfgForm::OkClicked);
    connect(ui->btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ui->btn_Hilfe, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    connectGuarded(ui->fld_StartzeitFormat, &QComboBox::activated, this,
                   &TNavMldStgCfgForm::StartzeitFormatChanged);
    connectGuarded(ui->fld_StartZeitAbs, &QComboBox::activated, this,
                   &TNavMldStgCfgForm::StartzeitFormatChanged);
}

TNavMldStgCfgForm::~TNavMldStgCfgForm() = default;

void TNavMldStgCfgForm::InitControls()
{
    for (TPmCurrencyEdit *price : m_prices) {
        // A special fee may be negative, while the rental price below may not.
        price->SetNegativErlaubt(true);
        price->SetMaxInputLength(9);
    }
    ui->fld_MietSIKartePreis->SetMaxInputLength(9);
    for (TPmEdit *name : m_names)
        name->SetMaxInputLength(TNavWKCfg::EFNameMaxLength);
    ui->fld_MietSIKartePreis->SetNegativErlaubt(false);
}

void TNavMldStgCfgForm::LoadValues()
{
    const TNavWKCfg &cfg = *NavWKCfg;
    ui->lbl_MietSIKarte->setText(Translate(QStringLiteral("Leihgebuehr fuer Chips")));
    ui->fld_MietSIKartePreis->SetValue(cfg.RentSIPrice);
    for (int i = 1; i <= 5; ++i) {
        NameEdit(i)->setText(cfg.EFName[i]);
        PriceEdit(i)->SetValue(cfg.EFAmount[i]);
    }
    ui->fld_StartZeitAbs->SetZeitAbsolut(NavAppCfg->StZAbs);
    ui->fld_StartzeitFormat->SetWKZeitTyp(NavAppCfg->StZFormat);
    ui->fld_NameLayout->SetNameLayout(NavAppCfg->NameLayout);
    // The combo boxes emit `activated` just for a choice made by the user, so the rule for
    // absolute times is applied here by hand to the loaded values.
    StartzeitFormatChanged();
}

void TNavMldStgCfgForm::StartzeitFormatChanged()
{
    if (ui->fld_StartZeitAbs->ZeitAbsolut())
        ui->fld_StartzeitFormat->ForceClockFormat();
}

bool TNavMldStgCfgForm::CheckValues()
{
    // Tested before the fields, so a client gets this refusal even when an input is empty as well.
    if (UrAppCfg->IsRemote) {
        ShowError(QStringLiteral("Diese Einstellungen duerfen nur direkt auf dem Server geaendert werden."));
        return false;
    }
    ui->fld_MietSIKartePreis->CheckNotEmpty();
    for (int i = 1; i <= 5; ++i) {
        NameEdit(i)->CheckNotEmpty();
        PriceEdit(i)->CheckNotEmpty();
    }
    return true;
}

void TNavMldStgCfgForm::OkClicked()
{
    // Leaving the field being edited runs its check first.
    if (!MoveFocusTo(ui->btn_OK))
        return;
    if (!CheckValues())
        return;
    TNavWKCfg &cfg = *NavWKCfg;
    cfg.RentSIPrice = ui->fld_MietSIKartePreis->Value();
    for (int i = 1; i <= 5; ++i) {
        cfg.EFName[i] = cleanName(NameEdit(i)->text());
        cfg.EFAmount[i] = PriceEdit(i)->Value();
    }
    cfg.Save();
    NavAppCfg->StZAbs = ui->fld_StartZeitAbs->ZeitAbsolut();
    NavAppCfg->StZFormat = TWKZeitTyp(ui->fld_StartzeitFormat->WKZeitTyp());
    NavAppCfg->NameLayout = ui->fld_NameLayout->NameLayout();
    UrAppCfg->Save();
    // Reached when both Save calls have returned; an exception from either one skips it and the
    // dialog stays open.
    accept();
}

} // namespace rdesk
