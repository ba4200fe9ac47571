/*
 * Dialog for choosing courses from the Bahnen table, giving callers the marked course numbers and
 * the table's record count. The constructor ties BahnenDB to the selection frame, and both queries
 * then read that same table.
 */
#include "courses/reports/RlyBerBahn.h"

#include "ui_RlyBerBahn.h"

#include "data/Allgemein.h"
#include "frame/BerAusw.h"
#include "frame/PmDBFields.h"



namespace rdesk {

TBereichRlyBahnForm::TBereichRlyBahnForm(QWidget *owner)
    : TBereichDialog(owner)
    , ui(std::make_unique<Ui::TBereichRlyBahnForm>())
{
    // Must come first, because the calls below use the widgets it creates.
    ui->setupUi(this);
    TranslateDialog();
    CenterOnActiveForm(this);
    WireButtons(ui->btn_OK, ui->btn_Cancel, ui->btn_Hilfe);
    AttachDialogTable(BahnenDB, QStringLiteral("Bahnen"), false);
    SetupFrame(ui->fr_Bahn, BahnenDB, {QStringLiteral("Nr")}, {QString()},
               {{QStringLiteral("BahnNr"), QStringLiteral("Nr")}, {QStringLiteral("Bez"), QStringLiteral("Bezeichnung")}},
               QString(), QStringLiteral("Keine Bahn ausgewaehlt"));
    // Courses are listed by number only.
    if (QWidget *order = ui->fr_Bahn->IndexCombo())
        order->setEnabled(false);
}

TBereichRlyBahnForm::~TBereichRlyBahnForm()
{
    // Runs in the destructor body, while ui and the frame it owns still exist.
    CloseFrameTables();
}

TBerAuswFrame *TBereichRlyBahnForm::Frame() const
{
    return ui->fr_Bahn;
}

QList<int> TBereichRlyBahnForm::MarkedBahnNrs()
{
    QList<int> numbers;
    TBerAuswFrame *frame = Frame();
    for (int i = 0, n = MarkedCount(frame); i < n; ++i) {
        // Moves BahnenDB to the i-th marked row, so the read below depends on it; the cursor is
        // not put back afterwards.
        GotoMarked(frame, i);
        numbers << BahnenDB.FieldByName(QStringLiteral("BahnNr")).AsInteger();
    }
    return numbers;
}

int TBereichRlyBahnForm::CourseCount()
{
    // An inactive table counts as 0 courses.
    return BahnenDB.Active() ? BahnenDB.RecordCount() : 0;
}

} // namespace rdesk
