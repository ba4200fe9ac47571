#pragma once
// "Dateien ins Internet hochladen": the upload target of a report (web site,
// folder, login) and the files to upload. OK ("Hochladen") puts the entries
// into the target and into the last-used values of the settings; the caller
// then saves the layout (the password goes to the credentials file) and
// uploads.
//
// Dial-up connections do not exist on this platform: "DFUe-Verbindung" is
// shown disabled and the target's dial-up flag is cleared on OK.

#include "report/WebServer.h"

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TPmWebServerDefForm;
}
class QLineEdit;

namespace rdesk {

// The names of the dial-up entries; always empty here.
QStringList ListRasEntries();

class TPmWebServerDefForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 10125;

    TPmWebServerDefForm(QWidget *owner, const QStringList &files, TWebServer *target);
    ~TPmWebServerDefForm() override;

    // The checks (web site, folder, user name, password must not be empty),
    // then the target and the last-used values take the entries; accepts.
    void OkClicked();
    void UseLANClicked();

    QLineEdit *fld_Servername() const;
    QLineEdit *fld_HostDirName() const;
    QLineEdit *fld_Username() const;
    QLineEdit *fld_PAssword() const;

private:
    std::unique_ptr<Ui::TPmWebServerDefForm> ui;
    TWebServer *m_target;
};

} // namespace rdesk
