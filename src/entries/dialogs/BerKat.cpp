/*
 * Lets the user mark categories for a report and returns their numbers. The constructor attaches
 * KatDB before SetupFrame opens it, and the destructor releases it through CloseFrameTables.
 */
#include "entries/dialogs/BerKat.h"

#include "ui_BerKat.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "frame/BerAusw.h"

namespace rdesk {

TBereichKatForm::TBereichKatForm(QWidget *owner, bool archive)
    : TBereichDialog(owner)
    , ui(std::make_unique<Ui::TBereichKatForm>())
{
    ui->setupUi(this);
    TranslateDialog();
    CenterOnActiveForm(this);
    WireButtons(ui->btn_OK, ui->btn_Cancel, ui->btn_Hilfe);
    AttachDialogTable(KatDB, archive ? QStringLiteral("ArKat") : QStringLiteral("Kat"), archive);
    SetupFrame(ui->fr_Kat, KatDB, KatOrderCaptions(), KatOrderKeys(), KatColumns(), QString(),
               QStringLiteral("Keine Kategorie ausgewaehlt"));
}

TBereichKatForm::~TBereichKatForm()
{
    CloseFrameTables();
}

TBerAuswFrame *TBereichKatForm::Frame() const
{
    return ui->fr_Kat;
}

QList<int> TBereichKatForm::MarkedKatNrs()
{
    QList<int> numbers;
    TBerAuswFrame *frame = Frame();
    // The count is taken once, and each step moves KatDB itself, because it is the frame's table.
    // Marks on categories 3 and 7 give the list 3, 7; without marks the list is empty and the
    // table does not move.
    for (int i = 0, n = MarkedCount(frame); i < n; ++i) {
        GotoMarked(frame, i);
        numbers << KatDB.FieldByName(QStringLiteral("KatNr")).AsInteger();
    }
    return numbers;
}

} // namespace rdesk
