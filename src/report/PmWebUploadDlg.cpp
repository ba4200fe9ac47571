#include "report/PmWebUploadDlg.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "platform/NetTransfer.h"

#include "ui_PmWebUploadDlg.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <climits>

namespace rdesk {

namespace {

QString caption(const QWidget *w)
{
    return w->windowTitle();
}

} // namespace

TPmWebUploadForm::TPmWebUploadForm(QWidget *owner, const QStringList &files, const TWebServer &target,
                                   std::unique_ptr<net::IFtpSession> session)
    : QDialog(owner), ui(std::make_unique<Ui::TPmWebUploadForm>()),
      m_session(session ? std::move(session) : net::NewFtpSession()), m_target(target), m_files(files)
{
    ui->setupUi(this);
    TranslateComponent(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    ui->fld_HostDirName->setText(m_target.Servername + m_target.HostDirName);
    connectGuarded(ui->OKButton, &QPushButton::clicked, this, &TPmWebUploadForm::OKButtonClick);
    CenterOnActiveForm(this);
}

TPmWebUploadForm::~TPmWebUploadForm()
{
    if (m_session)
        m_session->Disconnect();
}

QLineEdit *TPmWebUploadForm::fld_HostDirName() const { return ui->fld_HostDirName; }
QLineEdit *TPmWebUploadForm::fld_Dateiname() const { return ui->fld_Dateiname; }
QProgressBar *TPmWebUploadForm::pb_Status() const { return ui->pb_Status; }
QPushButton *TPmWebUploadForm::OKButton() const { return ui->OKButton; }

QString TPmWebUploadForm::ConnectText(int code)
{
    switch (code) {
    case 2:
        return QStringLiteral("Zugang zur Web Site verweigert");
    case 3:
        return QStringLiteral("Ziel-Verzeichnis nicht gefunden");
    case 4:
        return QStringLiteral("Web Site nicht gefunden");
    case 5:
        return QStringLiteral("Ziel-Verzeichnis konnte nicht angelegt werden");
    case 6:
        return QStringLiteral("Das Zertifikat der Web Site wurde nicht anerkannt: die Verbindung wurde abgebrochen");
    default:
        return QStringLiteral("Verbindung ins Internet konnte nicht hergestellt werden");
    }
}

void TPmWebUploadForm::showStatus(const QString &text)
{
    ui->fld_Dateiname->setText(text);
    ui->fld_Dateiname->repaint();
}

void TPmWebUploadForm::progress(qint64 done, qint64 total)
{
    // QProgressBar counts in int: large files are shown in kilobytes
    const qint64 scale = total > INT_MAX ? 1024 : 1;
    const int maximum = total < 1 ? 1000 : int(total / scale);
    if (ui->pb_Status->maximum() != maximum)
        ui->pb_Status->setRange(0, maximum);
    ui->pb_Status->setValue(int(qMin<qint64>(done / scale, maximum)));
}

void TPmWebUploadForm::UploadFiles()
{
    m_running = true;
    m_succeeded = false;
    m_uploaded = 0;
    bool complete = false;
    try {
        const int code = Connect();
        if (code != 0) {
            if (!m_cancelled)
                ShowError(ConnectText(code));
        } else {
            complete = true;
            for (const QString &file : m_files) {
                if (m_cancelled)
                    break;
                if (UploadFile(file)) {
                    ++m_uploaded;
                } else {
                    complete = false;
                    if (m_cancelled
                        || !AskYesNo(caption(this), QStringLiteral(
                                         "Die aktuelle Datei konnte nicht hochgeladen werden.\\\\nWeiter mit der naechsten Datei?")))
                        break;
                }
                if (PauseMs > 0 && !m_cancelled) {
                    QEventLoop wait;
                    QTimer::singleShot(PauseMs, &wait, &QEventLoop::quit);
                    wait.exec();
                }
            }
        }
    } catch (const net::ETransferError &e) {
        complete = false;
        if (e.kind() != net::Failure::Cancelled)
            ShowError(Translate(QStringLiteral("Hochladen fehlgeschlagen:")) + u' ' + MessageArg(e.detail()));
    } catch (...) {
        m_running = false;
        Disconnect();
        throw;
    }
    m_running = false;
    Disconnect();
    m_succeeded = complete && !m_cancelled && m_uploaded == m_files.size();
    if (m_cancelled)
        finishCancel();
}

int TPmWebUploadForm::Connect()
{
    int code = 1;
    showStatus(Translate(QStringLiteral("+++ Verbindung herstellen")));
    net::TAccount account{m_target.Servername, 0, m_target.Username, m_target.Password};
    // There is no dial-up here: a stored dial-up choice is not followed.
    code = 4;
    try {
        net::RunOffUiThread([&] { m_session->Connect(account); });
        code = 3;
        bool inFolder = false;
        net::RunOffUiThread([&] { inFolder = m_session->ChangeFolder(m_target.HostDirName); });
        if (!inFolder) {
            if (m_cancelled || !AskYesNo(QStringLiteral("Ziel-Verzeichnis nicht gefunden"),
                                         QStringLiteral("Soll das Zielverzeichnis jetzt angelegt werden?")))
                return code;
            code = 5;
            net::RunOffUiThread([&] {
                m_session->CreateFolder(m_target.HostDirName);
                inFolder = m_session->ChangeFolder(m_target.HostDirName);
            });
            if (!inFolder)
                return code;
        }
        code = 0;
    } catch (const net::ETransferError &e) {
        if (code == 4 && e.kind() == net::Failure::LoginRefused)
            code = 2;
        else if (code == 4 && e.kind() == net::Failure::Certificate)
            code = 6;
    }
    return code;
}

bool TPmWebUploadForm::UploadFile(const QString &path)
{
    if (!m_session->Connected())
        return false;
    showStatus(path);
    ui->pb_Status->setRange(0, 1000);
    ui->pb_Status->setValue(0);
    const QString name = QFileInfo(path).fileName();
    try {
        net::RunOffUiThread([&] {
            m_session->Store(path, name, [this](qint64 done, qint64 total) {
                QMetaObject::invokeMethod(this, [this, done, total] { progress(done, total); },
                                          Qt::QueuedConnection);
            });
        });
    } catch (const net::ETransferError &e) {
        if (e.kind() == net::Failure::LocalFile || e.kind() == net::Failure::Refused
            || e.kind() == net::Failure::BadInput)
            return false;
        throw;
    }
    ui->pb_Status->setValue(ui->pb_Status->maximum());
    return true;
}

void TPmWebUploadForm::Disconnect()
{
    showStatus(Translate(QStringLiteral("+++ Verbindung schliessen")));
    m_session->Disconnect();
}

void TPmWebUploadForm::OKButtonClick()
{
    m_cancelled = true;
    if (m_running) {
        // the step under way ends soon; UploadFiles then disconnects and closes
        m_session->Cancel();
        ui->OKButton->setEnabled(false);
        return;
    }
    Disconnect();
    finishCancel();
}

void TPmWebUploadForm::finishCancel()
{
    ShowInfo(caption(this), QStringLiteral("Hochladen wurde abgebrochen"));
    close();
}

void TPmWebUploadForm::closeEvent(QCloseEvent *event)
{
    // while a step runs, only "Abbruch" ends the upload
    if (m_running)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

} // namespace rdesk
