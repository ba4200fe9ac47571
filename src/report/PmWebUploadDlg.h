#pragma once
// "Hochladen laeuft ...": uploads the files of a report to its upload target
// by FTP. Every network step runs on a worker thread while this window shows
// the file and the progress and "Abbruch" stays usable.
//
// Use: create it with the files and the target, show it, call UploadFiles;
// afterwards Succeeded() tells whether every file arrived.

#include "platform/NetTransfer.h"
#include "report/WebServer.h"

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TPmWebUploadForm;
}
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace rdesk {

class TPmWebUploadForm : public QDialog
{
    Q_OBJECT
public:
    // Without a session the program's FTP client is used.
    TPmWebUploadForm(QWidget *owner, const QStringList &files, const TWebServer &target,
                     std::unique_ptr<net::IFtpSession> session = {});
    ~TPmWebUploadForm() override;

    // Connect codes: 0 connected and in the target folder, 1 no connection
    // to the internet, 2 login refused, 3 folder not found, 4 web site not
    // found, 5 folder could not be created, 6 the server's certificate was
    // not accepted.
    static QString ConnectText(int code);

    // Connects, uploads every file in list order and disconnects; failures
    // are shown as they happen.
    void UploadFiles();
    int Connect();
    // Stores one file in the target folder; false when it could not be read
    // or the server refused it (the caller asks whether to go on). A lost
    // connection throws net::ETransferError.
    bool UploadFile(const QString &path);
    void Disconnect();
    // "Abbruch": stops the transfer under way, disconnects, tells the user and
    // closes the window.
    void OKButtonClick();

    bool Succeeded() const { return m_succeeded; }
    bool Cancelled() const { return m_cancelled; }
    int UploadedCount() const { return m_uploaded; }
    // Pause after each file, milliseconds (the window stays readable).
    int PauseMs = 800;

    QLineEdit *fld_HostDirName() const;
    QLineEdit *fld_Dateiname() const;
    QProgressBar *pb_Status() const;
    QPushButton *OKButton() const;
    net::IFtpSession &Session() const { return *m_session; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showStatus(const QString &text);
    void progress(qint64 done, qint64 total);
    void finishCancel();

    std::unique_ptr<Ui::TPmWebUploadForm> ui;
    std::unique_ptr<net::IFtpSession> m_session;
    TWebServer m_target;
    QStringList m_files;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_succeeded = false;
    int m_uploaded = 0;
};

} // namespace rdesk
