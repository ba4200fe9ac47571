/*
 * Edits the network mode and the data folder in form fields that stay apart from UrAppCfg until
 * OK. OkClicked tests the folder first, stores both values, then moves the program to the other
 * data folder if needed, and saves last. Cancel rejects the dialog with the settings untouched.
 */
#include "frame/NetzwerkDlg.h"

#include "ui_NetzwerkDlg.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/NetworkFolder.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "data/Help.h"
#include "platform/Errors.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace rdesk {

TNetzwerkForm::TNetzwerkForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TNetzwerkForm>())
{
    ui->setupUi(this);
    ui->fld_DatenaufServer->setChecked(UrAppCfg->IsRemote);
    ui->fld_ServerVerz->setText(UrAppCfg->Dir);
    // Called directly because the toggled signal is connected further down; without this the
    // folder fields might not match the check box at the start.
    DatenaufServerClick();
    TranslateComponent(this);
    CenterOnActiveForm(this);

    connectGuarded(ui->fld_DatenaufServer, &QCheckBox::toggled, this, &TNetzwerkForm::DatenaufServerClick);
    connectGuarded(ui->btn_ServerVerzSuchen, &QToolButton::clicked, this, &TNetzwerkForm::BrowseClicked);
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TNetzwerkForm::OkClicked);
    connect(ui->btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ui->btn_Hilfe, &QPushButton::clicked, this, &TNetzwerkForm::HelpClicked);
}

TNetzwerkForm::~TNetzwerkForm() = default;

QCheckBox *TNetzwerkForm::DatenaufServer() const
{
    return ui->fld_DatenaufServer;
}

QLineEdit *TNetzwerkForm::ServerVerz() const
{
    return ui->fld_ServerVerz;
}

void TNetzwerkForm::DatenaufServerClick()
{
    const bool remote = ui->fld_DatenaufServer->isChecked();
    ui->lbl_ServerVerz->setEnabled(remote);
    ui->fld_ServerVerz->setEnabled(remote);
    ui->btn_ServerVerzSuchen->setEnabled(remote);
}

void TNetzwerkForm::OkClicked()
{
    const bool remote = ui->fld_DatenaufServer->isChecked();
    const QString folder = ui->fld_ServerVerz->text();
    // The two folder tests apply to network mode alone and come before any setting changes, so a
    // refusal leaves the settings as they were.
    if (remote && !UrWKDaten->IsDataFolder(folder)) {
        ui->fld_ServerVerz->setFocus();
        ShowError(QStringLiteral("Die Installation in diesem Netzwerk-Ordner ist nicht vollstaendig."));
        silentAbort();
    }
    if (remote && !CheckNetworkFolderLocks(folder)) {
        ui->fld_ServerVerz->setFocus();
        silentAbort();
    }
    const bool oldRemote = UrAppCfg->IsRemote;
    const QString oldDir = UrAppCfg->Dir;
    UrAppCfg->RemoteSuspended = false; // the mode chosen now is the saved one
    UrAppCfg->IsRemote = remote;
    UrAppCfg->Dir = folder;
    // In local mode a changed folder is stored but leaves the open event alone; in network mode
    // going from one folder to another counts like a change of mode.
    if (oldRemote != remote || (remote && oldDir != folder)) {
        // The open event belongs to the other data folder.
        UrWKDaten->CloseEvent();
        UrAppCfg->SetWKI(0);
        // The folders depend on the new IsRemote and Dir, so this follows their assignment.
        UrWKDaten->ComputeFolders();
    }
    UrAppCfg->Save();
    accept();
}

void TNetzwerkForm::BrowseClicked()
{
    const QString start = ui->fld_ServerVerz->text().isEmpty() ? UrAppCfg->Dir : ui->fld_ServerVerz->text();
    const QString folder = QFileDialog::getExistingDirectory(
        this, Translate(QStringLiteral("Waehlen Sie das Verzeichnis der Netzwerk-Installation:")), start);
    if (!folder.isEmpty())
        ui->fld_ServerVerz->setText(folder);
}

void TNetzwerkForm::HelpClicked()
{
    ShowHelpContext(HelpContext);
}

} // namespace rdesk
