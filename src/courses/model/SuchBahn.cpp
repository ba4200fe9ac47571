/*
 * Asks for a course number and moves the caller's course table there. The dialog works on a
 * reference to that table, so the table must outlive it; the number offered first is that of the
 * table's current row.
 */
#include "courses/model/SuchBahn.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"

#include "frame/PmComp.h"
#include "platform/Errors.h"
#include "platform/db/Table.h"

#include "ui_SuchBahn.h"

namespace rdesk {

TSuchBahnForm::TSuchBahnForm(QWidget *owner, db::Table &bahnen)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TSuchBahnForm>())
    , m_bahnen(bahnen)
{
    ui->setupUi(this);
    TranslateComponent(this);
    if (m_bahnen.Active() && !m_bahnen.IsEmpty())
        ui->fld_BahnNr->SetValue(FieldAsIntDef(m_bahnen.FieldByName(QStringLiteral("BahnNr"))));
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TSuchBahnForm::btn_OKClick);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    CenterOnActiveForm(this);
}

TSuchBahnForm::~TSuchBahnForm() = default;

void TSuchBahnForm::btn_OKClick()
{
    if (!ui->fld_BahnNr->CheckValue())
        silentAbort();
    const int nr = ui->fld_BahnNr->Value();
    m_bahnen.DisableControls();
    try {
        // Numbers below 1 are searched as 0. Controls are switched back on after success and
        // failure alike, or the views bound to the table would stay frozen.
        m_bahnen.FindNearest({nr < 1 ? 0 : nr});
    } catch (...) {
        m_bahnen.EnableControls();
        throw;
    }
    m_bahnen.EnableControls();
    accept();
}

} // namespace rdesk
