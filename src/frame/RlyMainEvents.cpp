// The event commands of the main window: new event, select, settings,
// delete, language and the names of the extra fields.

#include "frame/RlyMain.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "frame/NavWKAuswLoe.h"
#include "frame/NavWKReparieren.h"
#include "frame/NavWKSichern.h"
#include "frame/RlyWKExport.h"
#include "frame/RlyWKImport.h"
#include "frame/RlyWKKopieren.h"
#include "frame/PmMLOverrideDlg.h"
#include "frame/PmMLSelectDlg.h"
#include "frame/RlyWKBearbeiten.h"
#include "frame/ModalDialog.h"

#include <QPointer>

namespace rdesk {

namespace {

// Shows `dialog` modally centred over the main window (no network check);
// true when it closed with OK. The dialog is deleted afterwards.
bool runCentred(QDialog *created)
{
    CenterOnMainForm(created);
    return ExecModal(created) == QDialog::Accepted;
}

} // namespace

void TRlyMainForm::miWKNeuClick()
{
    runCentred(new TRlyWKBearbeitenForm(this, true));
    // The event may have been created by the timing settings button even
    // when the dialog was cancelled afterwards.
    AnnounceEventChange();
    UpdateCaption();
    UpdateMenus();
}

void TRlyMainForm::miWKAuswaehlenClick()
{
    const bool ok = runCentred(new TNavWKAuswaehlenForm(this, true));
    AnnounceEventChange(); // a failed open may have closed the event
    if (ok) {
        UpdateCaption();
        UpdateMenus();
    }
}

void TRlyMainForm::miWKBearbeitenClick()
{
    runCentred(new TRlyWKBearbeitenForm(this, false));
    // The timing settings button stores the name before the dialog closes.
    AnnounceEventChange();
    UpdateCaption();
    UpdateMenus();
}

void TRlyMainForm::miWKLoeschenClick()
{
    const bool ok = runCentred(new TNavWKAuswaehlenForm(this, false));
    AnnounceEventChange(); // a failed open may have closed the event
    if (ok) {
        UpdateCaption();
        UpdateMenus();
    }
}

void TRlyMainForm::miWKSichernClick()
{
    runCentred(new TNavWKSichernForm(this, true));
    UpdateCaption();
    UpdateMenus();
}

void TRlyMainForm::miWKWiederherstellenClick()
{
    runCentred(new TNavWKSichernForm(this, false));
    // the dialog may have made a new event to restore into
    AnnounceEventChange();
    UpdateCaption();
    UpdateMenus();
}

void TRlyMainForm::miWKReparierenClick()
{
    ShowDialog<TNavWKReparierenForm>();
}

void TRlyMainForm::miWKExportClick()
{
    ShowDialog<TRlyWKExportForm>();
}

void TRlyMainForm::miWKKopierenClick()
{
    ShowDialog<TRlyWKKopierenForm>();
    // the dialog may have made a new event to copy into
    AnnounceEventChange();
    UpdateCaption();
    UpdateMenus();
}

void TRlyMainForm::miWKImportClick()
{
    OpenChildWindow<TRlyWKImportForm>(true);
}

void TRlyMainForm::miCfgLanguageClick()
{
    TMLTranslator *translator = MLTranslator();
    if (!translator)
        return;
    int collationId = UrAppCfg->DBLanguageId;
    const int language = rdesk::SelectLanguage(*translator, collationId);
    if (language <= 0)
        return;
    translator->SetLanguage(language);
    UrAppCfg->Language = translator->Language;
    UrAppCfg->DBLanguageId = collationId;
    UrAppCfg->InstallLanguageHelp();
    UrAppCfg->Save();
    UpdateCaption();
}

void TRlyMainForm::miMLOverrideClick()
{
    if (!ShowDialog<TPmMLOverrideDialog>())
        return;
    if (TMLTranslator *translator = MLTranslator())
        translator->SetLanguage(UrAppCfg->Language);
    UpdateMenus();
}

} // namespace rdesk
