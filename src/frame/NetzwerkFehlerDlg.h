#pragma once
// The dialog shown when the network data folder has gone while the program
// runs: end the program (recommended) or stay and keep trying.

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TNetzwerkFehlerForm;
}

namespace rdesk {

// Exit code of the process when the user ends it after the network folder
// was lost.
constexpr int NetworkLostExitCode = 4;

class TNetzwerkFehlerForm : public QDialog
{
    Q_OBJECT

public:
    // Always on top, without the window buttons of the title bar; `mainWindow`
    // is the program's main window.
    TNetzwerkFehlerForm(QWidget *owner, QWidget *mainWindow);
    ~TNetzwerkFehlerForm() override;

    // "Programm abbrechen": the process ends at once with exit code 4; no
    // closing handlers run and nothing is saved.
    void CloseClicked();
    // "Im Programm bleiben": the dialog closes; the next network check shows
    // it again while the folder is missing.
    void RetryClicked();

    QWidget *MainWindowHandle() const { return m_mainWindow; }

private:
    std::unique_ptr<Ui::TNetzwerkFehlerForm> ui;
    QWidget *m_mainWindow;
};

// Shows the dialog modally: owned by the main window, translated, centred
// over the active window.
void ShowNetworkLostDialog(QWidget *mainWindow);

// Ends the process at once with the code. Tests replace it (empty restores
// the real one); returns the previous one.
using ProcessTerminator = std::function<void(int exitCode)>;
ProcessTerminator SetProcessTerminator(ProcessTerminator terminator);
void TerminateProcessNow(int exitCode);

} // namespace rdesk
