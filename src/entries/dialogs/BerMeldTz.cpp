/*
 * Offers a category frame and a club frame, of which one is visible at a time. Both tables are
 * opened and filled in the constructor, so changing the report type only swaps the frames. The
 * checked radio button decides which frame is the current one, and OK tests only the frame left
 * visible.
 */
#include "entries/dialogs/BerMeldTz.h"

#include "ui_BerMeldTz.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "frame/BerAusw.h"
#include "platform/Errors.h"

#include <QRadioButton>

namespace rdesk {

TBereichMeldungTzForm::TBereichMeldungTzForm(QWidget *owner, bool archive)
    : TBereichDialog(owner)
    , ui(std::make_unique<Ui::TBereichMeldungTzForm>())
{
    ui->setupUi(this);
    TranslateDialog();
    CenterOnActiveForm(this);
    WireButtons(ui->btn_OK, ui->btn_Cancel, ui->btn_Hilfe);
    // FormShow then only updates the counters; the rows stay as they were read when the dialog was
    // built.
    RefreshOnShow = false;
    AttachDialogTable(KatDB, archive ? QStringLiteral("ArKat") : QStringLiteral("Kat"), archive);
    AttachDialogTable(ClubDB, archive ? QStringLiteral("ArClub") : QStringLiteral("Club"), archive);
    SetupFrame(ui->fr_Kat, KatDB, KatOrderCaptions(), KatOrderKeys(), KatColumns(), QString(),
               QStringLiteral("Keine Kategorie ausgewaehlt"));
    SetupFrame(ui->fr_Club, ClubDB, ClubOrderCaptions(), ClubOrderKeys(), ClubColumns(), QString(),
               QStringLiteral("Kein Verein ausgewaehlt"));
    connectGuarded(ui->rb_TypKat, &QRadioButton::clicked, this, &TBereichMeldungTzForm::rb_TypKatClick);
    connectGuarded(ui->rb_TypClub, &QRadioButton::clicked, this, &TBereichMeldungTzForm::rb_TypClubClick);
    // Applies the button preset in the form, so that one frame is hidden before the dialog is
    // first shown.
    if (ui->rb_TypKat->isChecked())
        rb_TypKatClick();
    else
        rb_TypClubClick();
}

TBereichMeldungTzForm::~TBereichMeldungTzForm()
{
    CloseFrameTables();
}

void TBereichMeldungTzForm::rb_TypKatClick()
{
    // Needed when the method is called from code rather than by a click. setChecked does not emit
    // clicked, so the handler does not call itself.
    ui->rb_TypKat->setChecked(true);
    ui->fr_Club->hide();
    ui->fr_Kat->show();
}

void TBereichMeldungTzForm::rb_TypClubClick()
{
    ui->rb_TypClub->setChecked(true);
    ui->fr_Kat->hide();
    ui->fr_Club->show();
}

bool TBereichMeldungTzForm::ByCategory() const
{
    return ui->rb_TypKat->isChecked();
}

TBerAuswFrame *TBereichMeldungTzForm::VisibleFrame() const
{
    // Follows the radio button and not the frames' visibility; the two agree because both handlers
    // set them together.
    return ByCategory() ? ui->fr_Kat : ui->fr_Club;
}

} // namespace rdesk
