/*
 * Asks the user whether to end the program or go on after the network folder is lost.
 * ShowNetworkLostDialog builds and runs the dialog; its close button goes through
 * TerminateProcessNow, whose action SetProcessTerminator can swap, while retry just rejects.
 */
#include "frame/NetzwerkFehlerDlg.h"

#include "ui_NetzwerkFehlerDlg.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "frame/ModalDialog.h"

#include <QPointer>
#include <QPushButton>

#include <cstdlib>

namespace rdesk {

namespace {
// Empty unless SetProcessTerminator has filled it, and TerminateProcessNow then falls back to
// std::_Exit.
ProcessTerminator g_terminator;
} // namespace

ProcessTerminator SetProcessTerminator(ProcessTerminator terminator)
{
    ProcessTerminator previous = std::move(g_terminator);
    g_terminator = std::move(terminator);
    return previous;
}

void TerminateProcessNow(int exitCode)
{
    if (g_terminator)
        g_terminator(exitCode);
    else
        std::_Exit(exitCode);
}

TNetzwerkFehlerForm::TNetzwerkFehlerForm(QWidget *owner, QWidget *mainWindow)
    : QDialog(owner), ui(std::make_unique<Ui::TNetzwerkFehlerForm>()), m_mainWindow(mainWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    connectGuarded(ui->btn_Close, &QPushButton::clicked, this, &TNetzwerkFehlerForm::CloseClicked);
    connectGuarded(ui->btn_Retry, &QPushButton::clicked, this, &TNetzwerkFehlerForm::RetryClicked);
}

TNetzwerkFehlerForm::~TNetzwerkFehlerForm() = default;

void TNetzwerkFehlerForm::CloseClicked()
{
    TerminateProcessNow(NetworkLostExitCode);
    reject(); // only reached when a test replaced the terminator
}

void TNetzwerkFehlerForm::RetryClicked()
{
    reject();
}

void ShowNetworkLostDialog(QWidget *mainWindow)
{
    // The passed window becomes the owner just when MainForm() gives null; the dialog stores it
    // for MainWindowHandle either way.
    QWidget *owner = MainForm() ? MainForm() : mainWindow;
    auto *dialog = new TNetzwerkFehlerForm(owner, mainWindow);
    TranslateComponent(dialog);
    CenterOnActiveForm(dialog);
    ExecModal(dialog);
}

} // namespace rdesk
