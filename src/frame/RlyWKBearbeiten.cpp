/*
 * Creates an event or edits the open one, and lets the user reach the timing settings before the
 * dialog is closed. The fields are filled from UrWKCfg, checked by CheckInput and written back by
 * StoreSettings, which both OkClicked and SICfgClicked use. Because SICfgClicked stores early, it
 * first keeps the old values in m_before, and reject puts them back. When the zero time of an
 * event with confirmed timing settings changes, in either direction, the stored cards are checked
 * again after the configuration has been saved.
 */
#include "frame/CfgWidgets.h"
#include "frame/RlyWKBearbeiten.h"

#include "ui_RlyWKBearbeiten.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "data/Help.h"
#include "frame/PmComp.h"
#include "frame/RlyEmitCfgDlg.h"
#include "frame/RlySICfgDlg.h"
#include "frame/ShortDate.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "frame/ModalDialog.h"
#include "data/FieldCaption.h"

#include <QPointer>
#include <QPushButton>

namespace rdesk {

namespace {

bool isNetworkClient()
{
    return UrAppCfg && UrAppCfg->IsRemote;
}

// Disables the zero time and date fields of a timing dialog.
template <typename Form>
void disableZeroTime(Form &form)
{
    form.NullzeitEdit()->setEnabled(false);
    form.NzDatumEdit()->setEnabled(false);
}

} // namespace

// Tests one QChar at a time and keeps the order of first appearance: "Lauf Ωα Ω" gives "Ωα".
// Control characters such as a tab are reported too, whether or not the code page has them.
QString CharactersNotStorable(const QString &text)
{
    QString foreign;
    for (QChar c : text) {
        const bool control = c.category() == QChar::Other_Control;
        if ((control || !isWin1252(QString(c))) && !foreign.contains(c))
            foreign += c;
    }
    return foreign;
}

TRlyWKBearbeitenForm::TRlyWKBearbeitenForm(QWidget *owner, bool newEvent)
    : QDialog(owner), ui(std::make_unique<Ui::TRlyWKBearbeitenForm>()), m_newEvent(newEvent)
{
    ui->setupUi(this);
    TranslateComponent(this);
    setResult(mrNone);
    if (m_newEvent) {
        setWindowTitle(Translate(QStringLiteral("Neuen Wettkampf anlegen")));
        m_helpContext = 1090;
    } else {
        setWindowTitle(Translate(QStringLiteral("Wettkampf-Einstellungen bearbeiten")));
        m_helpContext = 1030;
    }
    // Number 0 means that no event is open, so there is nothing to reload.
    if (UrWKCfg->WKNr != 0)
        UrWKCfg->Load();
    // The chip-system list must be filled before ShowSettings selects an entry in it. Both calls
    // are virtual but run from the constructor, so an override in a derived class is not reached
    // here.
    PrepareControls();
    ShowSettings();

    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TRlyWKBearbeitenForm::OkClicked);
    connectGuarded(ui->btn_SICfg, &QPushButton::clicked, this, &TRlyWKBearbeitenForm::SICfgClicked);
    connect(ui->btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ui->btn_Hilfe, &QPushButton::clicked, this, [this] { ShowHelpContext(m_helpContext); });
}

TRlyWKBearbeitenForm::~TRlyWKBearbeitenForm() = default;

TPmIntegerEdit *TRlyWKBearbeitenForm::WKNrEdit() const { return ui->fld_WKNr; }
TPmEdit *TRlyWKBearbeitenForm::BezEdit() const { return ui->fld_Bez; }
TPmWKZeitEdit *TRlyWKBearbeitenForm::NullzeitEdit() const { return ui->fld_NZ1; }
TPmEdit *TRlyWKBearbeitenForm::DatumEdit() const { return ui->fld_NzD1; }
QComboBox *TRlyWKBearbeitenForm::ChipSystemCombo() const { return ui->fld_ChipSystem; }

void TRlyWKBearbeitenForm::PrepareControls()
{
    ui->fld_Bez->SetMaxInputLength(56);
    // The field holds the zero time itself, so it is shown as a clock time with no further offset.
    ui->fld_NZ1->SetWKZeitTyp(SSMMSS);
    ui->fld_NZ1->SetZeroTime(0);
    ui->fld_NZ1->SetAbsoluteTime(true);
    // The list index is stored directly as ChipSystem, so the order of the entries must match
    // those values.
    FillChipSystemCombo(*UrWKCfg, *ui->fld_ChipSystem);
}

void TRlyWKBearbeitenForm::ShowSettings()
{
    const TUrWKCfg &cfg = *UrWKCfg;
    if (m_newEvent) {
        // With 12 as the highest number in use, the new event is offered 13; gaps below it are not
        // filled.
        ui->fld_WKNr->SetValue(UrWKDaten->HighestEventNumber() + 1);
        ui->fld_Bez->setText(Translate(QStringLiteral("Neuer Wettkampf")));
        // Date and zero time start empty, so CheckInput makes the user enter both.
        ui->fld_NzD1->clear();
        ui->fld_NZ1->SetValue(NoTime);
        ui->fld_ChipSystem->setCurrentIndex(1);
    } else {
        ui->fld_WKNr->SetValue(cfg.WKNr);
        ui->fld_Bez->setText(cfg.Name);
        ui->fld_NzD1->setText(ShortDateText(cfg.ZTDate));
        ui->fld_NZ1->SetValue(cfg.ZT);
        ui->fld_ChipSystem->setCurrentIndex(cfg.ChipSystem);
    }
}

bool TRlyWKBearbeitenForm::CheckInput()
{
    if (isNetworkClient()) {
        ShowError(QStringLiteral("Diese Einstellungen duerfen nur direkt auf dem Server geaendert werden."));
        return false;
    }
    ui->fld_Bez->CheckNotEmpty();
    // WK.CFG is an 8-bit file: a character it cannot hold would be stored
    // as a substitute; refused here, before anything is written.
    const QString foreign = CharactersNotStorable(ui->fld_Bez->text());
    if (!foreign.isEmpty()) {
        ui->fld_Bez->setFocus();
        ShowError(Translate(QStringLiteral("Diese Zeichen koennen nicht gespeichert werden:")) + QLatin1Char(' ')
                  + foreign);
        return false;
    }
    ui->fld_NzD1->CheckNotEmpty();
    ui->fld_NZ1->CheckNotEmpty();
    double date = 0;
    // Refused here because StoreSettings converts the same text with ShortDateOrZero, which has no
    // way to report a bad date.
    if (!ParseShortDate(ui->fld_NzD1->text(), date)) {
        ui->fld_NzD1->setFocus();
        ShowError(MessageForField(QStringLiteral("Datum/Uhrzeit fehlerhaft"), ui->fld_NzD1));
        return false;
    }
    return true;
}

// Compares the fields with UrWKCfg, so it only gives a useful answer before the new values are
// copied there. Without confirmed timing settings (SIOptionsOK) the result is false even if the
// time differs.
bool TRlyWKBearbeitenForm::ZeroTimeChanged()
{
    if (m_newEvent)
        return false;
    const TUrWKCfg &cfg = *UrWKCfg;
    return (ui->fld_NZ1->Value() != cfg.ZT || ShortDateOrZero(ui->fld_NzD1->text()) != cfg.ZTDate)
        && cfg.SIOptionsOK;
}

void TRlyWKBearbeitenForm::RecheckCards()
{
    UrWKDaten->CheckEventData();
}

void TRlyWKBearbeitenForm::StoreSettings()
{
    if (!MoveFocusTo(ui->btn_OK))
        silentAbort();
    if (!CheckInput())
        silentAbort();

    const double date = ShortDateOrZero(ui->fld_NzD1->text());
    const QString name = ui->fld_Bez->text().trimmed();
    const WKZeit zt = ui->fld_NZ1->Value();
    const int chipSystem = ui->fld_ChipSystem->currentIndex();
    // Both paths store through this one function, so a new and an edited event receive the same
    // four values.
    const auto apply = [&](TUrWKCfg &cfg) {
        cfg.ZTDate = date;
        cfg.Name = name;
        cfg.ZT = zt;
        cfg.ChipSystem = chipSystem;
    };

    TUrWKCfg &cfg = *UrWKCfg;
    bool changed = false;
    if (m_newEvent) {
        const auto number = std::uint16_t(ui->fld_WKNr->Value());
        int result = -1;
        // an error on the way is shown; the event then counts as not created
        runGuarded([&] { result = UrWKDaten->CreateEvent(number, apply); });
        if (result != 0)
            ShowError(QStringLiteral("Der Wettkampf konnte nicht erzeugt werden."));
        UrAppCfg->SetWKI(cfg.WKNr);
    } else {
        // Must come before apply, which overwrites the values that the comparison needs.
        changed = ZeroTimeChanged();
        apply(cfg);
    }
    cfg.Save();
    // A check an error stopped before is run again, changed or not.
    if (changed || (!m_newEvent && UrWKDaten->CardCheckDue()))
        RecheckCards();
}

void TRlyWKBearbeitenForm::OkClicked()
{
    StoreSettings();
    accept();
}

void TRlyWKBearbeitenForm::SICfgClicked()
{
    // Only the first press takes the copy; a later one would save values that an earlier press had
    // already stored, and Cancel could no longer return to the original settings.
    if (!m_newEvent && !m_before) {
        const TUrWKCfg &cfg = *UrWKCfg;
        m_before = StoredSettings{cfg.Name, cfg.ZTDate, cfg.ZT, cfg.ChipSystem};
    }
    // The stored chip system decides here, not the one selected in the list. On a network client
    // any other system goes through StoreSettings, whose check refuses it, and the timing dialog
    // does not open.
    if (!(UrWKCfg->ChipSystem == 0 && isNetworkClient()))
        StoreSettings();
    // From here on the event is treated as existing, so a following OK edits it instead of
    // creating a second one.
    m_newEvent = false;
    setResult(mrNone);
    std::unique_ptr<QDialog> dialog = CreateTimingDialog();
    RunTimingDialog(*dialog);
}

void TRlyWKBearbeitenForm::reject()
{
    if (m_before && !isNetworkClient()) {
        runGuarded([this] {
            TUrWKCfg &cfg = *UrWKCfg;
            const StoredSettings &b = *m_before;
            // This return leaves only the guarded block; the dialog is still closed below, as it
            // is when restoring fails with an error.
            if (cfg.Name == b.name && cfg.ZTDate == b.date && cfg.ZT == b.zeroTime && cfg.ChipSystem == b.chipSystem)
                return;
            // The cards were checked against the new zero time: again now.
            const bool zeroTimeBack = (cfg.ZT != b.zeroTime || cfg.ZTDate != b.date) && cfg.SIOptionsOK;
            cfg.Name = b.name;
            cfg.ZTDate = b.date;
            cfg.ZT = b.zeroTime;
            cfg.ChipSystem = b.chipSystem;
            cfg.Save();
            if (zeroTimeBack)
                RecheckCards();
        });
        m_before.reset();
    }
    QDialog::reject();
}

// Chooses by the stored value (0 is Emit, anything else SportIdent), which is why SICfgClicked
// stores the selection first. The caller owns the dialog and destroys it before its Qt parent,
// which then drops it from its children.
std::unique_ptr<QDialog> TRlyWKBearbeitenForm::CreateTimingDialog()
{
    if (UrWKCfg->ChipSystem == 0) {
        auto dialog = std::make_unique<TRlyEmitCfgForm>(this);
        disableZeroTime(*dialog);
        return dialog;
    }
    auto dialog = std::make_unique<TRlySICfgForm>(this);
    disableZeroTime(*dialog);
    return dialog;
}

void TRlyWKBearbeitenForm::RunTimingDialog(QDialog &dialog)
{
    dialog.exec();
}

void EditEventSettings(const QString &caption)
{
    auto *dialog = new TRlyWKBearbeitenForm(MainForm(), false);
    // Replaces the title set by the constructor; the help context stays that of editing.
    dialog->setWindowTitle(Translate(caption));
    CenterOnMainForm(dialog);
    ExecModal(dialog);
}

} // namespace rdesk
