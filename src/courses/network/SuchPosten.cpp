/*
 * Asks for a code and moves the caller's own table cursor to it, so the outcome of the dialog is
 * the table's new position and not a value handed back.
 */
#include "courses/network/SuchPosten.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"

#include "frame/PmComp.h"
#include "platform/Errors.h"
#include "platform/db/Table.h"

#include "ui_SuchPosten.h"

namespace rdesk {

TSuchPostenForm::TSuchPostenForm(QWidget *owner, db::Table &bahnen)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TSuchPostenForm>())
    , m_posBes(bahnen)
{
    ui->setupUi(this);
    TranslateComponent(this);
    // Starts from the current control's code; an empty or closed table leaves the field as the
    // form has it.
    if (m_posBes.Active() && !m_posBes.IsEmpty())
        ui->fld_CodeNr->SetValue(FieldAsIntDef(m_posBes.FieldByName(QStringLiteral("CodeNr"))));
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TSuchPostenForm::btn_OKClick);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    CenterOnActiveForm(this);
}

TSuchPostenForm::~TSuchPostenForm() = default;

void TSuchPostenForm::btn_OKClick()
{
    // The abort leaves the method, so the dialog stays open for another entry.
    if (!ui->fld_CodeNr->CheckValue())
        silentAbort();
    const int nr = ui->fld_CodeNr->Value();
    // Attached controls are switched off during the search. Both ways out switch them on again,
    // and a failed search is passed on before accept() is reached.
    m_posBes.DisableControls();
    try {
        m_posBes.FindNearest({nr});
    } catch (...) {
        m_posBes.EnableControls();
        throw;
    }
    m_posBes.EnableControls();
    accept();
}

} // namespace rdesk
