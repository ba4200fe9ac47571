/*
 * Reads both fees of the category once, when the dialog is built, and hands back the one whose
 * radio button is set. AskStartgeld wraps this into a single modal call, so later moves of the
 * category table cannot change the answer.
 */
#include "entries/fees/NavStartgeld2Dlg.h"

#include "ui_NavStartgeld2Dlg.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/RptFormat.h"
#include "frame/ModalDialog.h"
#include "platform/Errors.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

#include <QPushButton>

namespace rdesk {

TNavStartgeld2Form::TNavStartgeld2Form(QWidget *owner, db::DataSet &kat)
    : QDialog(owner), ui(std::make_unique<Ui::TNavStartgeld2Form>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    TranslateComponent(this);
    const db::Field &fee1 = kat.FieldByName(QStringLiteral("Startgeld"));
    const db::Field &fee2 = kat.FieldByName(QStringLiteral("Startgeld2"));
    // An empty fee is kept as 0 for the result, while the text shown below is made from the field
    // itself.
    m_fee1 = fee1.IsNull() ? 0.0 : fee1.AsCurrency();
    m_fee2 = fee2.IsNull() ? 0.0 : fee2.AsCurrency();
    ui->fld_KatLang->setText(kat.FieldByName(QStringLiteral("KatLang")).AsString());
    ui->fld_Startgeld->setText(FieldMoneyToRptStr(fee1, true));
    ui->fld_Startgeld2->setText(FieldMoneyToRptStr(fee2, true));
    ui->rb_Startgeld->setChecked(true);
    CenterOnActiveForm(this);

    connect(ui->btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

TNavStartgeld2Form::~TNavStartgeld2Form() = default;

double TNavStartgeld2Form::ChosenFee() const
{
    return ui->rb_Startgeld2->isChecked() ? m_fee2 : m_fee1;
}

double AskStartgeld(db::DataSet &kat)
{
    // Stays -1 unless the dialog is accepted, which keeps a cancelled choice apart from a real fee
    // of 0. The fee is fetched inside the callback, where the dialog still exists.
    double fee = -1;
    ExecModal(new TNavStartgeld2Form(MainForm(), kat), [&fee](TNavStartgeld2Form &dialog, int result) {
        if (result == QDialog::Accepted)
            fee = dialog.ChosenFee();
    });
    return fee;
}

} // namespace rdesk
