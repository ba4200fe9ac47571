#pragma once
// "EMails verschicken": the recipients of a report sent by e-mail (one row
// per e-mail address of a club, with the club's HTML file), the sender,
// subject and text, and the SMTP account. OK ("Senden") checks the entries,
// stores them (subject and text in the report layout, the account in the
// settings, its password in the credentials file) and closes; the caller
// then shows the sending window with Job().

#include "platform/NetTransfer.h"
#include "platform/db/MemTable.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TPmEmailDefForm;
}
class QLineEdit;
class QPlainTextEdit;

namespace rdesk {

class TBerAuswFrame;
class TReportGrid;

struct TMailRecipient
{
    QString Name;
    QString EMail;
    QString OrtAbk;
    QString HTMDatei;
    int ClubNr = 0;
};

// Everything the sending window needs.
struct TMailJob
{
    QString Sender;
    QString Subject;
    QStringList Text;
    net::TAccount Account;
    QList<TMailRecipient> Recipients; // the selected rows, in table order
};

class TPmEmailDefForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 10300;

    // `recipients` has the fields Name, EMail, OrtAbk, HTMDatei, ClubNr.
    TPmEmailDefForm(QWidget *owner, TReportGrid *grid, db::DataSet &recipients);
    ~TPmEmailDefForm() override;

    void ShowSettings();
    // The checks; a refused entry shows its message, focuses the field and
    // ends with the silent abort.
    void CheckInput();
    void OkClicked();
    TMailJob Job() const;

    db::MemTable EMailMemDB;
    TBerAuswFrame *fr_Adressen() const;
    QLineEdit *fld_SMTPServername() const;
    QLineEdit *fld_SMTPPort() const;
    QLineEdit *fld_SMTPUsername() const;
    QLineEdit *fld_SMTPPAssword() const;
    QLineEdit *fld_EMailAbsender() const;
    QLineEdit *fld_EMailBetreff() const;
    QPlainTextEdit *fld_EMailText() const;

private:
    std::unique_ptr<Ui::TPmEmailDefForm> ui;
    TReportGrid *m_grid;
};

} // namespace rdesk
