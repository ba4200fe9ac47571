#pragma once
// The dialog "Netzwerk-Betrieb": local operation, or the data folder of a
// network installation.

#include <QDialog>

#include <memory>

namespace Ui {
class TNetzwerkForm;
}

class QCheckBox;
class QLineEdit;

namespace rdesk {

class TNetzwerkForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 10250;

    // Shows the settings' network mode and folder; translated and centred
    // over the active window.
    explicit TNetzwerkForm(QWidget *owner);
    ~TNetzwerkForm() override;

    QCheckBox *DatenaufServer() const;
    QLineEdit *ServerVerz() const;

    // The check box enables or disables the folder with its label.
    void DatenaufServerClick();
    // Network mode needs a complete installation in the folder (else the
    // message and a silent abort with the dialog open). Stores mode and
    // folder; a change of mode, or of the folder in network mode, closes the
    // open event and computes the folders anew. Saves the settings and
    // closes with OK.
    void OkClicked();
    // The folder chooser, starting at the folder shown.
    void BrowseClicked();
    void HelpClicked();

private:
    std::unique_ptr<Ui::TNetzwerkForm> ui;
};

} // namespace rdesk
