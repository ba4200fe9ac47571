#include "report/PmWebServerDef.h"

#include "data/Help.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "report/PublishReport.h"

#include "ui_PmWebServerDef.h"

#include <QDir>

namespace rdesk {

QStringList ListRasEntries()
{
    return {};
}

TPmWebServerDefForm::TPmWebServerDefForm(QWidget *owner, const QStringList &files, TWebServer *target)
    : QDialog(owner), ui(std::make_unique<Ui::TPmWebServerDefForm>()), m_target(target)
{
    ui->setupUi(this);
    TranslateComponent(this);
    setProperty("HelpContext", HelpContext);
    for (const QString &f : files)
        ui->fld_UploadFiles->addItem(QDir::toNativeSeparators(f));
    const auto pick = [](const QString &own, const QString &last) { return own.isEmpty() ? last : own; };
    ui->fld_Servername->setText(pick(target->Servername, UrAppCfg ? UrAppCfg->LastURL : QString()));
    ui->fld_HostDirName->setText(pick(target->HostDirName, UrAppCfg ? UrAppCfg->LastHostDir : QString()));
    ui->fld_Username->setText(pick(target->Username, UrAppCfg ? UrAppCfg->LastUser : QString()));
    ui->fld_PAssword->setText(pick(target->Password, UrAppCfg ? UrAppCfg->LastPassword : QString()));
    const QStringList entries = ListRasEntries();
    ui->fld_RASEntries->addItems(entries);
    // Without dial-up entries there is nothing to dial: the existing
    // connection is the only choice.
    ui->rb_UseRAS->setEnabled(!entries.isEmpty());
    ui->rb_UseRAS->setChecked(!entries.isEmpty() && target->UseRAS);
    ui->rb_UseLAN->setChecked(!ui->rb_UseRAS->isChecked());
    const QString entry = target->RASEntry.isEmpty() && UrAppCfg ? UrAppCfg->LastConnection : target->RASEntry;
    const int index = ui->fld_RASEntries->findText(entry);
    if (index >= 0)
        ui->fld_RASEntries->setCurrentIndex(index);
    UseLANClicked();
    connect(ui->rb_UseLAN, &QRadioButton::clicked, this, &TPmWebServerDefForm::UseLANClicked);
    connect(ui->rb_UseRAS, &QRadioButton::clicked, this, &TPmWebServerDefForm::UseLANClicked);
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TPmWebServerDefForm::OkClicked);
    connect(ui->btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btn_Hilfe, &QPushButton::clicked, this, [] { runGuarded([] { ShowHelpContext(HelpContext); }); });
}

TPmWebServerDefForm::~TPmWebServerDefForm() = default;

QLineEdit *TPmWebServerDefForm::fld_Servername() const { return ui->fld_Servername; }
QLineEdit *TPmWebServerDefForm::fld_HostDirName() const { return ui->fld_HostDirName; }
QLineEdit *TPmWebServerDefForm::fld_Username() const { return ui->fld_Username; }
QLineEdit *TPmWebServerDefForm::fld_PAssword() const { return ui->fld_PAssword; }

void TPmWebServerDefForm::UseLANClicked()
{
    ui->fld_RASEntries->setEnabled(ui->rb_UseRAS->isChecked());
}

void TPmWebServerDefForm::OkClicked()
{
    ui->btn_OK->setFocus();
    for (QLineEdit *edit : {ui->fld_Servername, ui->fld_HostDirName, ui->fld_Username, ui->fld_PAssword})
        if (!CheckNotEmpty(edit))
            silentAbort();
    m_target->Servername = ui->fld_Servername->text().trimmed();
    m_target->HostDirName = ui->fld_HostDirName->text().trimmed();
    m_target->Username = ui->fld_Username->text().trimmed();
    m_target->Password = ui->fld_PAssword->text();
    m_target->RASEntry = ui->fld_RASEntries->currentText();
    m_target->UseRAS = ui->rb_UseRAS->isChecked();
    if (UrAppCfg) {
        UrAppCfg->LastURL = m_target->Servername;
        UrAppCfg->LastHostDir = m_target->HostDirName;
        UrAppCfg->LastUser = m_target->Username;
        UrAppCfg->LastPassword = m_target->Password;
        UrAppCfg->LastConnection = m_target->RASEntry;
        UrAppCfg->UseDUN = m_target->UseRAS;
    }
    accept();
}

} // namespace rdesk
