/*
 * Repairs the tables of the open event, of the archive, or of both, as the two check boxes say.
 * OkClicked first lets RunRepairs rebuild the files and goes on only when that succeeded, since
 * the event conversion and the archive check work on the repaired tables. Each failure ends the
 * chain.
 */
#include "frame/NavWKReparieren.h"

#include "ui_NavWKReparieren.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/WKDatenAllg.h"
#include "data/Help.h"
#include "platform/Errors.h"

namespace rdesk {

namespace {

// Restores the cursor on each return of OkClicked. Copies are forbidden, as each would restore it
// again.
struct Hourglass
{
    Hourglass() { SetHourglass(); }
    ~Hourglass() { RestoreCursor(); }
    Hourglass(const Hourglass &) = delete;
    Hourglass &operator=(const Hourglass &) = delete;
};

} // namespace

TNavWKReparierenForm::TNavWKReparierenForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TNavWKReparierenForm>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    CenterOnActiveForm(this);
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TNavWKReparierenForm::OkClicked);
    connect(ui->btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ui->btn_Hilfe, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
}

TNavWKReparierenForm::~TNavWKReparierenForm() = default;

QCheckBox *TNavWKReparierenForm::fld_RepairWK() const
{
    return ui->fld_RepairWK;
}

QCheckBox *TNavWKReparierenForm::fld_RepairArchiv() const
{
    return ui->fld_RepairArchiv;
}

// Returns true only when every chosen repair succeeded. Choosing nothing counts as failure, so
// OkClicked stops there too.
bool TNavWKReparierenForm::RunRepairs()
{
    const bool event = ui->fld_RepairWK->isChecked();
    const bool archive = ui->fld_RepairArchiv->isChecked();
    if (!event && !archive) {
        ShowError(QStringLiteral("Bitte waehlen Sie eine Aktion aus!"));
        return false;
    }
    // Starts as true so that the archive can be repaired alone. If the event repair fails, the
    // archive is not touched.
    bool ok = true;
    QString cause; // why a repair could not run, shown with the message
    try {
        // a damaged file is rebuilt here, before the conversion that follows
        if (event)
            ok = UrWKDaten->CheckEventTemplates() == 0 && UrWKDaten->RepairEventTables() == 0;
        if (ok && archive)
            ok = UrWKDaten->CheckArchiveTemplates() == 0 && UrWKDaten->RepairArchiveTables() == 0;
    } catch (const std::exception &) {
        cause = errorText(std::current_exception());
        ok = false;
    }
    // An empty cause means that a step returned an error code; a thrown exception adds its own
    // text to the message.
    if (!ok)
        ShowError(cause.isEmpty() ? QStringLiteral("Eine Reparatur ist zur Zeit nicht moeglich.")
                                  : Translate(QStringLiteral("Eine Reparatur ist zur Zeit nicht moeglich."))
                                        + QStringLiteral("\\n") + MessageArg(cause));
    return ok;
}

void TNavWKReparierenForm::OkClicked()
{
    Hourglass hourglass;
    if (!RunRepairs())
        return;
    // A failed conversion also skips the archive check below.
    if (ui->fld_RepairWK->isChecked() && !UrWKDaten->ConvertEventData())
        return;
    if (ui->fld_RepairArchiv->isChecked())
        UrWKDaten->CheckArchive(false);
}

} // namespace rdesk
