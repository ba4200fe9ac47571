/*
 * Mails each recipient of a job one message with that club's HTML file attached and records the
 * run as a protocol in a report grid. TChildForm::SendEMails leads up to it: it writes the HTML
 * files, collects the recipients, lets the user confirm them in TPmEmailDefForm, then opens the
 * sending form and waits until that is destroyed. SendAll does the run itself, from connecting to
 * the final counts, and needs the layout from LoadProtocolLayout first. Two flags steer it: m_busy
 * blocks closing, printing and publishing during the run, and m_cancelled turns the remaining
 * messages into failures.
 */
#include "frame/PmEmailSend.h"

#include "frame/ModalDialog.h"
#include "frame/PmEmailDefDlg.h"
#include "report/PublishReport.h"
#include "report/RptFileOut.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "platform/Errors.h"
#include "platform/NetTransfer.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"

#include "ui_PmEmailSend.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace rdesk {

namespace {

const QChar kLabelStyle(1); // cell style: bold

} // namespace

// A null session is replaced by one from NewSmtpSession; in both cases the form owns it.
TPmEMailSendForm::TPmEMailSendForm(QWidget *owner, TMailJob job, std::unique_ptr<net::ISmtpSession> session)
    : TChildForm(owner, nullptr), ui(std::make_unique<Ui::TPmEMailSendForm>()), m_job(std::move(job)),
      m_session(session ? std::move(session) : net::NewSmtpSession())
{
    ui->setupUi(WorkContent);
    HelpContext = HelpContextNr;
    m_view = new TReportPreview(ChildDBReport, ui->pnl_Protokoll);
    m_view->setObjectName(QStringLiteral("ProtokollView"));
    ui->pnl_Protokoll->layout()->addWidget(m_view);
    connectGuarded(ui->btn_Abort, &QPushButton::clicked, this, &TPmEMailSendForm::btn_AbortClick);
    connectGuarded(ui->btn_Drucken, &QPushButton::clicked, this, [this] { miDruckerReportClick(); });
    connectGuarded(ui->btn_Publizieren, &QPushButton::clicked, this, [this] { miPublishReportClick(); });
    // the record commands mean nothing here
    mntb_bearbeiten->hide();
}

TPmEMailSendForm::~TPmEMailSendForm()
{
    // SendAll has normally disconnected already, and it does so even after a failed connection. A
    // session's Disconnect() must therefore accept repeated calls and calls without a connection.
    if (m_session)
        m_session->Disconnect();
}

QProgressBar *TPmEMailSendForm::pb_Status() const { return ui->pb_Status; }
QPushButton *TPmEMailSendForm::btn_Abort() const { return ui->btn_Abort; }

void TPmEMailSendForm::InitView()
{
    // The base class goes first so that the values set below are the ones that remain.
    // LoadProtocolLayout later uses ReportTitle as the title of the protocol.
    TChildForm::InitView();
    HelpContext = HelpContextNr;
    WorkReportGrid = ChildDBReport;
    ActiveReportGrid = ChildDBReport;
    if (UrWKCfg)
        EventName = UrWKCfg->Name;
    ReportTitle = windowTitle();
    mntb_bearbeiten->hide();
    SetModified(false);
    UpdateActions();
}

bool TPmEMailSendForm::LoadProtocolLayout()
{
    ReportNumber = 0;
    const QString file = ReportFileName(HelpContextNr, 0);
    // The default layout is tried only if the first load fails. If both fail, the result is false
    // and SendEMails deletes the form without showing it.
    if (!ChildDBReport->LoadLayout(file) && !ChildDBReport->LoadDefaultLayout(file)) {
        ShowError(Translate(QStringLiteral("Das Berichts-Layout ist beschaedigt oder nicht vorhanden.")) + u'\n'
                  + Translate(QStringLiteral("Bitte reparieren Sie Ihre Installation mit dem Setup-Programm.")));
        return false;
    }
    ChildDBReport->UseLine(1);
    fld_ZoomFaktor->setValue(ChildDBReport->Zoom);
    ChildDBReport->Title = ReportTitle;
    ChildDBReport->CalcLayout();
    ChildDBReport->RebuildRows();
    SetModified(false);
    UpdateActions();
    return true;
}

void TPmEMailSendForm::UpdateActions()
{
    // The base class sets its own states first and the lines below override them. The abort button
    // is the reverse of the others, enabled only while m_busy is set, so this must be called after
    // each change of m_busy.
    TChildFormAllg::UpdateActions();
    for (QAction *a : {miReport, miSuchen, miFirst, miPrior, miNext, miLAst, miInsert, miDelete, miCancel, miPost,
                       miLabelReport, miInterfaceReport, miReportEnde})
        a->setEnabled(false);
    for (QAction *a : {miDruckerReport, miPublishReport})
        a->setEnabled(!m_busy);
    ui->btn_Drucken->setEnabled(!m_busy);
    ui->btn_Publizieren->setEnabled(!m_busy);
    fld_ZoomFaktor->setEnabled(!m_busy);
    ui->btn_Abort->setEnabled(m_busy);
}

void TPmEMailSendForm::CloseTables()
{
    SetModified(false);
    TChildForm::CloseTables();
}

void TPmEMailSendForm::closeEvent(QCloseEvent *event)
{
    // while sending only "Abbruch" ends it
    if (m_busy) {
        // SendAll is still running at this point. As the form is deleted on close, accepting the
        // event would destroy it and its session in the middle of the run.
        event->ignore();
        return;
    }
    TChildForm::closeEvent(event);
}

QStringList TPmEMailSendForm::ProtocolRows() const
{
    QStringList rows;
    for (int i = 0; i < ChildDBReport->Rows.Count(); ++i)
        rows << ChildDBReport->Rows.Text(i);
    return rows;
}

void TPmEMailSendForm::addRow(const QString &text)
{
    ChildDBReport->AddRow(text, true);
}

void TPmEMailSendForm::failRow()
{
    // Counts and reports together, so a caller must not raise m_failed as well. Recipients without
    // a file of their own do not come through here, because they get a different text.
    ++m_failed;
    addRow(QStringLiteral("*** ") + Translate(QStringLiteral("EMail konnte nicht versandt werden")));
}

void TPmEMailSendForm::step()
{
    ui->pb_Status->setValue(ui->pb_Status->value() + 1);
}

void TPmEMailSendForm::SendAll()
{
    SetHourglass();
    m_busy = true;
    m_cancelled = false;
    m_sent = m_failed = 0;
    UpdateActions();
    // Two steps more than recipients: one before connecting and one after the last message. With 3
    // recipients the bar goes to 1, then 2, 3 and 4, and ends at 5.
    ui->pb_Status->setRange(0, int(m_job.Recipients.size()) + 2);
    ui->pb_Status->setValue(0);
    step();
    try {
        addRow(Translate(QStringLiteral("EMails verschicken Beginn")) + QStringLiteral(": ") + NowText());
        addRow(QStringLiteral(" "));
        addRow(kLabelStyle + Translate(QStringLiteral("Absender")));
        addRow(m_job.Sender);
        addRow(QStringLiteral(" "));
        addRow(kLabelStyle + Translate(QStringLiteral("Betreff")));
        addRow(m_job.Subject);
        addRow(QStringLiteral(" "));
        addRow(kLabelStyle + Translate(QStringLiteral("Text")));
        // A blank line of the text is entered as a single space, like the spacer rows around it.
        for (const QString &line : m_job.Text)
            addRow(line.isEmpty() ? QStringLiteral(" ") : line);
        addRow(QStringLiteral(" "));

        const int code = Connect();
        if (code != 0) {
            const QString text = code == 2 ? QStringLiteral("Zugang zur Web Site verweigert")
                                 : code == 4 ? QStringLiteral("Web Site nicht gefunden")
                                 : code == 6 ? QStringLiteral("Das Zertifikat der Web Site wurde nicht anerkannt: die Verbindung wurde abgebrochen")
                                             : QStringLiteral("Verbindung ins Internet konnte nicht hergestellt werden");
            addRow(QStringLiteral(" "));
            addRow(QStringLiteral("*** ") + Translate(text));
            // Without a connection the loop over the recipients is skipped, so they are all
            // counted as not sent here.
            m_failed = int(m_job.Recipients.size());
            // An abort while connecting has already shown its own message.
            if (!m_cancelled)
                ShowError(text);
        } else {
            // An abort does not leave this loop: SendMessage then returns false at once, so the
            // remaining recipients still get their rows and the counts add up. With 5 recipients
            // and an abort after 2 were sent, the result is 2 sent and 3 not sent.
            for (const TMailRecipient &r : m_job.Recipients) {
                step();
                AddProtocolRow(r);
                if (r.HTMDatei.isEmpty()) {
                    // the club shares its page with another club or spreads
                    // over several: it gets nothing rather than another's list
                    ++m_failed;
                    addRow(QStringLiteral("*** ")
                           + Translate(QStringLiteral("Dieser Verein hat keine eigene Seite im Bericht: keine EMail verschickt")));
                } else if (SendMessage(r)) {
                    ++m_sent;
                } else {
                    failRow();
                }
            }
            addRow(QStringLiteral(" "));
        }
    } catch (...) {
        // The state has to be undone here too, since with m_busy still set the form would refuse
        // to close.
        m_busy = false;
        Disconnect();
        RestoreCursor();
        UpdateActions();
        throw;
    }
    step();
    Disconnect();
    // Must be cleared before UpdateActions, which then enables printing and publishing of the
    // finished protocol.
    m_busy = false;
    addRow(Translate(QStringLiteral("EMails verschicken Ende")) + QStringLiteral(": ") + NowText());
    addRow(QStringLiteral(" "));
    RestoreCursor();
    UpdateActions();
    update();
    const QString counts = Translate(QStringLiteral("Verschickt:")) + u' ' + QString::number(m_sent) + QStringLiteral(", ")
                           + Translate(QStringLiteral("nicht verschickt:")) + u' ' + QString::number(m_failed);
    const QString reminder = Translate(QStringLiteral("Vergessen Sie nicht, das Protokoll ueber diese Aktion zu drucken!"));
    // One message sent is enough for the information box; failures then appear only in the counts.
    if (m_sent > 0)
        ShowInfo(QStringLiteral("EMails wurden verschickt"), counts + u'\n' + reminder);
    else
        ShowError(Translate(QStringLiteral("Keine EMail wurde verschickt")) + u'\n' + counts + u'\n' + reminder);
}

// Returns 0 when connected, 2 for a refused login, 6 for a certificate problem and 4 for the other
// transfer errors. SendAll chooses its text by this number. Exceptions of other types pass through
// to SendAll's handler.
int TPmEMailSendForm::Connect()
{
    SetStatusPanel1(QStringLiteral("+++ Verbindung herstellen"));
    int code = 1;
    // There is no dial-up here: a stored dial-up choice is not followed.
    code = 4;
    try {
        // The result is set right after this call, so it relies on RunOffUiThread returning only
        // when Connect is finished and on its transfer errors arriving here.
        net::RunOffUiThread([this] { m_session->Connect(m_job.Account); });
        code = 0;
    } catch (const net::ETransferError &e) {
        if (e.kind() == net::Failure::LoginRefused)
            code = 2;
        else if (e.kind() == net::Failure::Certificate)
            code = 6;
    }
    return code;
}

void TPmEMailSendForm::Disconnect()
{
    SetStatusPanel1(QStringLiteral("+++ Verbindung schliessen"));
    m_session->Disconnect();
    SetStatusPanel1(QString());
}

void TPmEMailSendForm::AddProtocolRow(const TMailRecipient &r)
{
    QString row;
    // The row is built up in one string: NewLineRow starts it, each SetLineCell works on it, and
    // AddLineRow adds it to the protocol.
    ChildDBReport->NewLineRow(1, row);
    ChildDBReport->SetLineCell(1, row, QString::number(r.ClubNr), 6, 0);
    ChildDBReport->SetLineCell(1, row, r.OrtAbk, 2, 0);
    ChildDBReport->SetLineCell(1, row, r.Name, 1, 0);
    ChildDBReport->SetLineCell(1, row, r.EMail, 34, 0);
    // The protocol shows the file name only, without its folder.
    ChildDBReport->SetLineCell(1, row, QFileInfo(r.HTMDatei).fileName(), 0, 0);
    ChildDBReport->AddLineRow(1, row);
    ChildDBReport->AddRow(QString(), true);
}

// True only if Send returned without a transfer error. It writes no protocol row and counts
// nothing; SendAll does both from the result.
bool TPmEMailSendForm::SendMessage(const TMailRecipient &r)
{
    if (m_cancelled)
        return false;
    SetStatusPanel1(net::MailboxText(r.Name, r.EMail));
    // the club's own file, or nothing: never a stand-in
    QFile file(r.HTMDatei);
    // The file is read only now, so it must remain in place from WriteFile in SendEMails until its
    // recipient's turn.
    if (r.HTMDatei.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    net::TMailMessage message;
    message.from = m_job.Sender;
    message.toName = r.Name;
    message.toAddress = r.EMail;
    message.subject = m_job.Subject;
    message.text = m_job.Text;
    message.attachmentName = QFileInfo(r.HTMDatei).fileName();
    message.attachment = file.readAll();
    // readAll reports a read error only through error(); without this test a partly read file
    // would go out as the attachment.
    if (file.error() != QFile::NoError)
        return false;
    try {
        const QByteArray bytes = net::ComposeMail(message);
        // A transfer error costs only this recipient; SendAll goes on to the next one with the
        // same session.
        net::RunOffUiThread([&] { m_session->Send(m_job.Sender, r.EMail, bytes); });
    } catch (const net::ETransferError &) {
        return false;
    }
    return true;
}

void TPmEMailSendForm::btn_AbortClick()
{
    if (!m_busy)
        return;
    // Set before Cancel(), so that the flag is already there when the interrupted call comes back
    // and SendAll or SendMessage tests it.
    m_cancelled = true;
    m_session->Cancel();
    ShowInfo(windowTitle(), QStringLiteral("EMails senden wurde abgebrochen"));
    addRow(QStringLiteral("*** ") + Translate(QStringLiteral("EMails senden wurde abgebrochen")));
    // Disabled directly, because m_busy stays set until SendAll has finished and UpdateActions
    // would enable the button again.
    ui->btn_Abort->setEnabled(false);
}

// ---- E-mail of a list window's report to the clubs (the e-mail command of TChildForm) ----------------------------------------------------
void TChildForm::SendEMails(int helpContext, db::DataSet &tableA, db::DataSet &tableB, db::DataSet &adress,
                            db::MemTable &recipients)
{
    try {
        TReportGrid *grid = ActiveReportGrid;
        if (!grid)
            return;
        grid->AsHTM = true;
        grid->HTMSepP = true;
        if (AskPublishDialog) {
            auto *dialog = new TPublishReportForm(this, grid);
            // HTML only, one file per page
            dialog->rb_TXT()->hide();
            dialog->fld_PublishToWeb()->hide();
            dialog->fld_SeitenTrennen()->setChecked(true);
            dialog->fld_SeitenTrennen()->setEnabled(false);
            const bool ok = ExecModal(dialog) == QDialog::Accepted;
            if (!ok)
                return;
        }
        // The publish dialog works on the same grid and could have changed these flags, so they
        // are set again before the files are written.
        grid->AsHTM = true;
        grid->HTMSepP = true;
        TRptHTMLFileout out(ReportTitle, HTMLWriter, EventName, grid);
        // Must come before the mailing, since SendMessage opens the files named in HTMDatei.
        out.WriteFile();
        if (helpContext == 2060)
            CollectFeeRecipients(tableA, tableB, adress, recipients);
        else
            CollectClubRecipients(tableA, tableB, adress, recipients);
        std::optional<TMailJob> job;
        // The job is fetched in the callback, with the dialog still at hand. If the dialog is
        // cancelled, job stays empty and nothing is sent.
        ExecModal(new TPmEmailDefForm(this, grid, recipients), [&job](TPmEmailDefForm &dialog, int result) {
            if (result == QDialog::Accepted)
                job = dialog.Job();
        });
        if (!job)
            return;
        // The form deletes itself when closed, so it is held by a QPointer, which becomes null
        // then.
        QPointer<TPmEMailSendForm> send = new TPmEMailSendForm(this, *job);
        send->setAttribute(Qt::WA_DeleteOnClose);
        if (!send->EnsureCreated() || !send->LoadProtocolLayout()) {
            delete send.data();
            ShowError(QStringLiteral("EMails senden wurde abgebrochen"));
            return;
        }
        send->setWindowModality(Qt::ApplicationModal);
        CenterOnMainForm(send);
        send->show();
        // The run starts from the event loop, after show(). Its exceptions are dealt with by
        // runGuarded and do not reach the handlers below.
        QTimer::singleShot(0, send, [send] { runGuarded([send] { send->SendAll(); }); });
        QEventLoop loop;
        // Closing the form destroys it and so ends this loop; until then SendEMails does not
        // return, and the user can read or print the protocol.
        connect(send, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    } catch (const ESilentAbort &) {
        // A silent abort goes on without another message, so this handler has to stay ahead of the
        // general one.
        throw;
    } catch (const std::exception &) {
        ShowError(QStringLiteral("EMails senden wurde abgebrochen"));
    }
}

} // namespace rdesk
