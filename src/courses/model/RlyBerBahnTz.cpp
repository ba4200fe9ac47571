/*
 * Lets the user choose between a report by courses and one by controls, and mark which of them it
 * covers. Two selection frames, each over its own table, share the dialog; the radio buttons
 * decide which one shows. MarkedNumbers reads that same choice, so its numbers come from the frame
 * in view, while marks in the hidden frame are left out.
 */
#include "courses/model/RlyBerBahnTz.h"

#include "ui_RlyBerBahnTz.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "frame/BerAusw.h"
#include "platform/Errors.h"

#include <QCheckBox>
#include <QRadioButton>

namespace rdesk {

TBereichRlyBahnTzForm::TBereichRlyBahnTzForm(QWidget *owner)
    : TBereichDialog(owner)
    , ui(std::make_unique<Ui::TBereichRlyBahnTzForm>())
{
    ui->setupUi(this);
    TranslateDialog();
    CenterOnActiveForm(this);
    WireButtons(ui->btn_OK, ui->btn_Cancel, ui->btn_Hilfe);
    AttachDialogTable(BahnenDB, QStringLiteral("Bahnen"), false);
    AttachDialogTable(PosBesDB, QStringLiteral("PosBes"), false);
    SetupFrame(ui->fr_Bahnen, BahnenDB, {QStringLiteral("Nr")}, {QString()},
               {{QStringLiteral("BahnNr"), Translate(QStringLiteral("Nr"))},
                {QStringLiteral("Bez"), Translate(QStringLiteral("Bezeichnung"))}},
               QString(), QStringLiteral("Keine Bahn ausgewaehlt"));
    SetupFrame(ui->fr_Posten, PosBesDB, {QStringLiteral("Nr")}, {QString()},
               {{QStringLiteral("CodeNr"), Translate(QStringLiteral("Nr"))},
                {QStringLiteral("PBes"), Translate(QStringLiteral("Beschreibung"))}},
               QString(), QStringLiteral("Kein Posten ausgewaehlt"));
    // A switch fires toggled on both buttons, so the slot runs twice; it only reads the current
    // state, so this does no harm.
    for (QRadioButton *b : {ui->rb_Bahnen, ui->rb_Posten})
        connectGuarded(b, &QRadioButton::toggled, this, &TBereichRlyBahnTzForm::rb_TypClick);
    // The signals are connected only now, so this first call brings the frames in line with the
    // button that starts out checked.
    rb_TypClick();
}

TBereichRlyBahnTzForm::~TBereichRlyBahnTzForm()
{
    // Runs in the destructor body because the tables and the frames still exist here; members are
    // destroyed only afterwards.
    CloseFrameTables();
}

bool TBereichRlyBahnTzForm::ByControls() const
{
    return ui->rb_Posten->isChecked();
}

bool TBereichRlyBahnTzForm::KatEinzeln() const
{
    return ui->fld_KatEinzeln->isChecked();
}

// Checks the wanted button instead of unchecking the other, since an exclusive radio button can't
// be switched off with setChecked(false). A real change fires toggled and so swaps the frames.
void TBereichRlyBahnTzForm::SetByControls(bool on)
{
    (on ? ui->rb_Posten : ui->rb_Bahnen)->setChecked(true);
}

void TBereichRlyBahnTzForm::SetKatEinzeln(bool on)
{
    ui->fld_KatEinzeln->setChecked(on);
}

TBerAuswFrame *TBereichRlyBahnTzForm::CourseFrame() const
{
    return ui->fr_Bahnen;
}

TBerAuswFrame *TBereichRlyBahnTzForm::ControlFrame() const
{
    return ui->fr_Posten;
}

void TBereichRlyBahnTzForm::rb_TypClick()
{
    const bool controls = ByControls();
    ui->fr_Bahnen->setHidden(controls);
    ui->fr_Posten->setHidden(!controls);
    // The box is only disabled, not cleared: its mark survives a change to controls and back, and
    // KatEinzeln() still returns it meanwhile.
    ui->fld_KatEinzeln->setEnabled(!controls);
}

QList<int> TBereichRlyBahnTzForm::MarkedNumbers()
{
    const bool controls = ByControls();
    TBerAuswFrame *frame = controls ? ui->fr_Posten : ui->fr_Bahnen;
    db::Table &table = controls ? PosBesDB : BahnenDB;
    const QString key = controls ? QStringLiteral("CodeNr") : QStringLiteral("BahnNr");
    QList<int> numbers;
    // GotoMarked puts the table on the i-th marked row, so the key has to be read after it in each
    // round. With nothing marked the list stays empty.
    for (int i = 0, n = MarkedCount(frame); i < n; ++i) {
        GotoMarked(frame, i);
        numbers << table.FieldByName(key).AsInteger();
    }
    return numbers;
}

} // namespace rdesk
