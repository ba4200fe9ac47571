/*
 * Lets the user mark clubs for a report and tick which of three addresses to print. The
 * constructor filters the club table and then passes it to the base class, which opens it and
 * fills the frame. The destructor gives the table back through CloseFrameTables.
 */
#include "entries/dialogs/BerClub.h"

#include "ui_BerClub.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "frame/BerAusw.h"

#include <QCheckBox>
#include <QGroupBox>

namespace rdesk {

TBereichClubForm::TBereichClubForm(QWidget *owner, bool archive)
    : TBereichDialog(owner)
    , ui(std::make_unique<Ui::TBereichClubForm>())
{
    ui->setupUi(this);
    TranslateDialog();
    CenterOnActiveForm(this);
    WireButtons(ui->btn_OK, ui->btn_Cancel, ui->btn_Hilfe);
    AttachDialogTable(ClubDB, archive ? QStringLiteral("ArClub") : QStringLiteral("Club"), archive);
    SetClubFilterWithoutVacant(ClubDB);
    SetupFrame(ui->fr_Club, ClubDB, ClubOrderCaptions(), ClubOrderKeys(), ClubColumns(), QString(),
               QStringLiteral("Kein Verein ausgewaehlt"));
}

TBereichClubForm::~TBereichClubForm()
{
    // The base class holds a pointer to ClubDB, a member that is gone by the time the base
    // destructor runs, so the frames let go here.
    CloseFrameTables();
}

TBerAuswFrame *TBereichClubForm::Frame() const
{
    return ui->fr_Club;
}

void TBereichClubForm::HideAddressOptions()
{
    // A second call must stop here, or the frame would grow again.
    if (ui->gb_Adressen->isHidden())
        return;
    // If the box ends at 400 and the frame at 300, the minimum height grows by 100; a box ending
    // higher than the frame adds 0.
    const int gained = ui->gb_Adressen->geometry().bottom() - ui->fr_Club->geometry().bottom();
    ui->gb_Adressen->hide();
    ui->fr_Club->setMinimumHeight(ui->fr_Club->minimumHeight() + qMax(0, gained));
}

bool TBereichClubForm::ShowAddress(int n) const
{
    switch (n) {
    case 1: return ui->fld_ShowAdresse1->isChecked();
    case 2: return ui->fld_ShowAdresse2->isChecked();
    case 3: return ui->fld_ShowAdresse3->isChecked();
    default: return false;
    }
}

} // namespace rdesk
