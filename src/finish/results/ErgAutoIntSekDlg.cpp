#include "finish/results/ErgAutoIntSekDlg.h"

#include "ui_ErgAutoIntSekDlg.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "frame/ModalDialog.h"
#include "frame/PmComp.h"
#include "platform/Errors.h"

#include <QPushButton>

namespace rdesk {

TErgAutoIntSekForm::TErgAutoIntSekForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TErgAutoIntSekForm>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // A duration: no zero time, never a clock time.
    ui->fld_ErgAutoIntSek->SetWKZeitTyp(MMMSS);
    ui->fld_ErgAutoIntSek->SetZeroTime(NoTime);
    ui->fld_ErgAutoIntSek->SetAbsoluteTime(false);
    ui->fld_ErgAutoIntSek->SetValue(NavAppCfg ? NavAppCfg->AutoResultIntSec : 18000);
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TErgAutoIntSekForm::OkClicked);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    CenterOnActiveForm(this);
}

TErgAutoIntSekForm::~TErgAutoIntSekForm() = default;

TPmWKZeitEdit *TErgAutoIntSekForm::Interval() const
{
    return ui->fld_ErgAutoIntSek;
}

void TErgAutoIntSekForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ui->fld_ErgAutoIntSek->setFocus();
    ui->fld_ErgAutoIntSek->selectAll();
}

void TErgAutoIntSekForm::OkClicked()
{
    setResult(0);
    // Leaving the edit checks its text; a refused text keeps the focus there.
    if (!MoveFocusTo(ui->btn_OK))
        silentAbort();
    if (ui->fld_ErgAutoIntSek->Value() >= NoTime) {
        RefuseField(ui->fld_ErgAutoIntSek, QStringLiteral("unvollstaendige Eingabe"));
    }
    // Below a minute the lists would be printed at every tick of the
    // automatic printing (every 3 seconds).
    if (ui->fld_ErgAutoIntSek->Value() < 600) {
        ui->fld_ErgAutoIntSek->setFocus();
        ShowError(QStringLiteral("Das Intervall muss mindestens eine Minute lang sein."));
        silentAbort();
    }
    if (NavAppCfg) {
        NavAppCfg->AutoResultIntSec = ui->fld_ErgAutoIntSek->Value();
        NavAppCfg->Save();
    }
    accept();
}

bool AskErgAutoInterval(QWidget *owner)
{
    return ExecModal(new TErgAutoIntSekForm(owner)) == QDialog::Accepted;
}

} // namespace rdesk
