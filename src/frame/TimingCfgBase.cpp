/*
 * Carries the zero time, its date and the finish choice between a derived dialog's widgets and the
 * shared UrWKCfg object. InitTimingForm fills m_widgets, whose pointers are null until then, so it
 * must run before the methods that touch a field. On OK the fields are compared with UrWKCfg first
 * and written into it afterwards; the result of the comparison decides whether the stored cards
 * are checked again.
 */
#include "frame/TimingCfgBase.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "data/Help.h"
#include "frame/PmComp.h"
#include "frame/ShortDate.h"
#include "platform/Errors.h"
#include "data/FieldCaption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace rdesk {

TTimingCfgFormBase::TTimingCfgFormBase(QWidget *owner)
    : QDialog(owner)
{
}

TTimingCfgFormBase::~TTimingCfgFormBase() = default;

void TTimingCfgFormBase::InitTimingForm(const TimingWidgets &widgets, int helpContext)
{
    m_widgets = widgets;
    TranslateComponent(this);
    CenterOnActiveForm(this);

    // The zero time is typed and shown as a time of day.
    m_widgets.nullzeit->SetWKZeitTyp(SSMMSS);
    m_widgets.nullzeit->SetZeroTime(0);
    m_widgets.nullzeit->SetAbsoluteTime(true);
    // Until the settings were confirmed once they must be stored; a network
    // client can store nothing, so it may always leave.
    m_widgets.abbruch->setEnabled(UrWKCfg->SIOptionsOK || IsNetworkClient());
    if (UrWKCfg->WKNr != 0)
        UrWKCfg->Load();
    // Virtual: it reaches the derived form because that form's constructor makes the call; from
    // the base constructor it would be a pure virtual call.
    ShowSettings();

    connectGuarded(m_widgets.ok, &QPushButton::clicked, this, &TTimingCfgFormBase::OkClicked);
    connect(m_widgets.abbruch, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(m_widgets.hilfe, &QPushButton::clicked, this, [helpContext] { ShowHelpContext(helpContext); });
}

bool TTimingCfgFormBase::IsNetworkClient()
{
    return UrAppCfg && UrAppCfg->IsRemote;
}

TPmWKZeitEdit *TTimingCfgFormBase::NullzeitEdit() const
{
    return m_widgets.nullzeit;
}

TPmEdit *TTimingCfgFormBase::NzDatumEdit() const
{
    return m_widgets.nzDatum;
}

void TTimingCfgFormBase::ShowTimingSettings()
{
    const TUrWKCfg &cfg = *UrWKCfg;
    m_widgets.nzDatum->setText(ShortDateText(cfg.ZTDate));
    m_widgets.nullzeit->SetValue(cfg.ZT);
    m_widgets.mitZielzeit->setChecked(cfg.UseFinish);
    m_widgets.zielPostenTyp->clear();
    for (const char *item : {"Zeitnahme", "Einlauf-Reihenfolge", "Staffel-Modus"})
        m_widgets.zielPostenTyp->addItem(Translate(QString::fromLatin1(item)));
    // A stored value of 3 or more has no entry here and shows the first one; TimingSettingsChanged
    // then compares 0 with, say, 5 and reports a change.
    m_widgets.zielPostenTyp->setCurrentIndex(cfg.FinishType < 3 ? cfg.FinishType : 0);
}

void TTimingCfgFormBase::CheckZeroTimeFilled()
{
    m_widgets.nzDatum->CheckNotEmpty();
    m_widgets.nullzeit->CheckNotEmpty();
}

bool TTimingCfgFormBase::CheckZeroDate()
{
    double date = 0;
    if (!ParseShortDate(m_widgets.nzDatum->text(), date)) {
        m_widgets.nzDatum->setFocus();
        ShowError(MessageForField(QStringLiteral("Datum/Uhrzeit fehlerhaft"), m_widgets.nzDatum));
        return false;
    }
    return true;
}

bool TTimingCfgFormBase::TimingSettingsChanged() const
{
    // Text that is no date counts as 0 below, so it equals a stored date of 0.
    const TUrWKCfg &cfg = *UrWKCfg;
    return m_widgets.nullzeit->Value() != cfg.ZT
        || ShortDateOrZero(m_widgets.nzDatum->text()) != cfg.ZTDate
        || m_widgets.mitZielzeit->isChecked() != cfg.UseFinish
        || m_widgets.zielPostenTyp->currentIndex() != int(cfg.FinishType);
}

void TTimingCfgFormBase::RecheckCards()
{
    if (UrWKDaten)
        UrWKDaten->CheckEventData();
}

bool TTimingCfgFormBase::SaveSettings()
{
    return SaveEventSettings();
}

bool TTimingCfgFormBase::SaveEventSettings()
{
    if (!CheckInput())
        silentAbort();
    // Must be asked before the assignments below: after them the shared fields equal cfg and no
    // change could be seen.
    const bool changed = SettingsChanged();

    TUrWKCfg &cfg = *UrWKCfg;
    cfg.ZTDate = ShortDateOrZero(m_widgets.nzDatum->text());
    cfg.ZT = m_widgets.nullzeit->Value();
    cfg.SIOptionsOK = true;
    // Reset before StoreOwnSettings runs, so a derived dialog that sets these two has the last
    // word.
    cfg.UseStno = false;
    cfg.UseStart = false;
    cfg.UseFinish = m_widgets.mitZielzeit->isChecked();
    // With no entry selected currentIndex is -1, which the cast alone would turn into 255.
    cfg.FinishType = std::uint8_t(qMax(0, m_widgets.zielPostenTyp->currentIndex()));
    StoreOwnSettings(cfg);
    cfg.Save();
    return changed;
}

void TTimingCfgFormBase::OkClicked()
{
    if (!MoveFocusTo(m_widgets.ok))
        silentAbort();
    // A check an error stopped before is run again, changed or not.
    const bool checkDue = UrWKDaten && UrWKDaten->CardCheckDue();
    // SaveSettings stands left of the || so that it runs even when a check is already due.
    if (SaveSettings() || checkDue)
        RecheckCards();
    accept();
}

} // namespace rdesk
