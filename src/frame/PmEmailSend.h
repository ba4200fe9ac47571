#pragma once
// "EMails verschicken", the sending window: sends one message per selected
// recipient with the club's HTML file attached and keeps a protocol of every
// step as the rows of its report (printable and publishable). The SMTP steps
// run on a worker thread; the window stays responsive and "Abbruch" stops
// the sending: the message under way is broken off and every remaining
// recipient gets a failure row.
//
// Use: construct with the job of the recipient dialog, EnsureCreated(), show
// it and call SendAll (the list window does this through SendEMails, made
// in PmEmailSend.cpp).

#include "frame/PmEmailDefDlg.h"
#include "frame/childfrm.h"

#include <memory>

namespace Ui {
class TPmEMailSendForm;
}
class QProgressBar;
class QPushButton;

namespace rdesk {

class TPmEMailSendForm : public TChildForm
{
    Q_OBJECT
public:
    static constexpr int HelpContextNr = 10310;

    // Without a session the program's SMTP client is used.
    TPmEMailSendForm(QWidget *owner, TMailJob job, std::unique_ptr<net::ISmtpSession> session = {});
    ~TPmEMailSendForm() override;

    void InitView() override;
    void UpdateActions() override;
    void CloseTables() override;

    // The protocol layout (help context 10310, number 0, or its factory
    // copy); false after its message when neither can be read.
    bool LoadProtocolLayout();
    void SendAll();
    int Connect();
    void Disconnect();
    void AddProtocolRow(const TMailRecipient &recipient);
    // True when the message went.
    bool SendMessage(const TMailRecipient &recipient);
    void btn_AbortClick();

    int SentCount() const { return m_sent; }
    int FailedCount() const { return m_failed; }
    bool Busy() const { return m_busy; }
    // The protocol rows as text (tests, and what the preview shows).
    QStringList ProtocolRows() const;

    QProgressBar *pb_Status() const;
    QPushButton *btn_Abort() const;
    net::ISmtpSession &Session() const { return *m_session; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void addRow(const QString &text);
    void failRow();
    void step();

    std::unique_ptr<Ui::TPmEMailSendForm> ui;
    TMailJob m_job;
    std::unique_ptr<net::ISmtpSession> m_session;
    TReportPreview *m_view = nullptr;
    bool m_busy = false;
    bool m_cancelled = false;
    int m_sent = 0;
    int m_failed = 0;
};

} // namespace rdesk
