/*
 * Collects what is needed to mail a report: the recipients, sender, subject, text and SMTP
 * account. The constructor copies the caller's recipients into the dialog's own table EMailMemDB,
 * shows them in the selection frame with all rows selected, and fills the fields from UrAppCfg and
 * the report grid. OK runs the checks first, which leave by exception when an entry is refused,
 * and then writes the entries back to the same two places. Job() reads the widgets and the table
 * directly, so it must be called while the dialog still exists.
 */
#include "frame/PmEmailDefDlg.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "frame/BerAusw.h"
#include "data/Help.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "report/PmWebServerDef.h"
#include "report/RptGrids.h"

#include "ui_BerAusw.h"
#include "ui_PmEmailDefDlg.h"

#include <QIntValidator>

namespace rdesk {

namespace {

// Does not return: the check that calls it ends CheckInput and OkClicked at that point, before
// anything has been stored.
[[noreturn]] void refuse(QWidget *field, const char *message)
{
    RefuseField(field, QString::fromLatin1(message));
}

// Trimming is for the test only: an entry of blanks is refused like an empty one, but the field
// keeps what was typed.
void checkNotEmpty(QLineEdit *edit)
{
    if (edit->text().trimmed().isEmpty())
        refuse(edit, "unvollstaendige Eingabe");
}

} // namespace

// The grid may be null; subject and text are then neither loaded nor stored. It is kept as a plain
// pointer and must outlive the dialog, while recipients is read only during construction.
TPmEmailDefForm::TPmEmailDefForm(QWidget *owner, TReportGrid *grid, db::DataSet &recipients)
    : QDialog(owner), ui(std::make_unique<Ui::TPmEmailDefForm>()), m_grid(grid)
{
    ui->setupUi(this);
    setProperty("HelpContext", HelpContext);
    ui->fld_SMTPPort->setValidator(new QIntValidator(1, 65535, ui->fld_SMTPPort));
    EMailMemDB.setObjectName(QStringLiteral("EMailMemDB"));
    // The field names must match those of recipients, because the rows are copied by name below.
    EMailMemDB.AddField(QStringLiteral("Name"), db::FieldType::String, 24);
    EMailMemDB.AddField(QStringLiteral("EMail"), db::FieldType::String, 40);
    EMailMemDB.AddField(QStringLiteral("OrtAbk"), db::FieldType::String, 50);
    // a full path: no limit that would cut it
    EMailMemDB.AddField(QStringLiteral("HTMDatei"), db::FieldType::String);
    EMailMemDB.AddField(QStringLiteral("ClubNr"), db::FieldType::Integer);
    SetHourglass();
    try {
        ShowSettings();
        EMailMemDB.Open();
        EMailMemDB.FieldByName(QStringLiteral("OrtAbk")).SetDisplayLabel(QStringLiteral("Verein"));
        EMailMemDB.FieldByName(QStringLiteral("ClubNr")).SetDisplayLabel(QStringLiteral("Nr"));
        recipients.First();
        // With no recipients the loop is skipped, the table stays empty and CheckInput later
        // refuses OK because nothing is selected.
        while (!recipients.Eof()) {
            EMailMemDB.Append();
            for (const char *f : {"Name", "EMail", "OrtAbk", "HTMDatei", "ClubNr"}) {
                const QString name = QString::fromLatin1(f);
                EMailMemDB.FieldByName(name).SetValue(recipients.FieldByName(name).Value());
            }
            EMailMemDB.Post();
            recipients.Next();
        }
        EMailMemDB.SortOnFields(QStringLiteral("ClubNr"));
    } catch (...) {
        // An error while opening or copying must not leave the hourglass showing, so the cursor is
        // restored before the exception goes on.
        RestoreCursor();
        throw;
    }
    RestoreCursor();
    TBerAuswFrame *frame = ui->fr_Adressen;
    frame->Grid()->SetFieldNames({QStringLiteral("ClubNr"), QStringLiteral("OrtAbk"), QStringLiteral("Name"),
                                  QStringLiteral("EMail")});
    frame->SetDataSet(&EMailMemDB);
    frame->IndexCombo()->FillIndexList({QStringLiteral("Name"), QStringLiteral("Club-Nr."), QStringLiteral("Verein"),
                                        QStringLiteral("EMail")},
                                       {QStringLiteral("Name"), QStringLiteral("ClubNr"), QStringLiteral("OrtAbk"),
                                        QStringLiteral("EMail")});
    // Entry 1 is "Club-Nr.", matching the ClubNr order the table was just sorted in.
    frame->IndexCombo()->setCurrentIndex(1);
    frame->Grid()->SelectAllRows();
    frame->UpdateCounter(true);
    // the selection frame translated itself when it was built
    setWindowTitle(Translate(windowTitle()));
    for (QObject *part : std::initializer_list<QObject *>{ui->gb_Login, ui->gb_Zugang, ui->gb_Text, ui->btn_OK,
                                                          ui->btn_Cancel, ui->btn_Hilfe})
        TranslateComponent(part);
    frame->ui->btn_Alles->setText(TranslateCaption(QStringLiteral("Alles ma&rkieren/loeschen")));
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TPmEmailDefForm::OkClicked);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ui->btn_Hilfe, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    CenterOnActiveForm(this);
}

TPmEmailDefForm::~TPmEmailDefForm() = default;

TBerAuswFrame *TPmEmailDefForm::fr_Adressen() const { return ui->fr_Adressen; }
QLineEdit *TPmEmailDefForm::fld_SMTPServername() const { return ui->fld_SMTPServername; }
QLineEdit *TPmEmailDefForm::fld_SMTPPort() const { return ui->fld_SMTPPort; }
QLineEdit *TPmEmailDefForm::fld_SMTPUsername() const { return ui->fld_SMTPUsername; }
QLineEdit *TPmEmailDefForm::fld_SMTPPAssword() const { return ui->fld_SMTPPAssword; }
QLineEdit *TPmEmailDefForm::fld_EMailAbsender() const { return ui->fld_EMailAbsender; }
QLineEdit *TPmEmailDefForm::fld_EMailBetreff() const { return ui->fld_EMailBetreff; }
QPlainTextEdit *TPmEmailDefForm::fld_EMailText() const { return ui->fld_EMailText; }

void TPmEmailDefForm::ShowSettings()
{
    if (UrAppCfg) {
        ui->fld_EMailAbsender->setText(UrAppCfg->SMTPFrom);
        ui->fld_SMTPServername->setText(UrAppCfg->SMTPHost);
        ui->fld_SMTPPort->setText(QString::number(UrAppCfg->SMTPPort));
        ui->fld_SMTPUsername->setText(UrAppCfg->SMTPUser);
        ui->fld_SMTPPAssword->setText(UrAppCfg->SMTPPassword);
    }
    if (m_grid) {
        ui->fld_EMailBetreff->setText(m_grid->EMailSubject);
        // The lines are joined with a line feed, and OkClicked and Job split at the same
        // character, so {"a", "b"} comes back as two lines.
        ui->fld_EMailText->setPlainText(m_grid->EMailText.join(u'\n'));
    }
    // There is no dial-up here: the existing connection is the only choice.
    const QStringList entries = ListRasEntries();
    ui->fld_RASEntries->addItems(entries);
    ui->rb_UseRAS->setEnabled(!entries.isEmpty());
    // A stored UseDUN counts only if there are entries to choose from. With an empty list
    // rb_UseLAN is checked, and OK then stores UseDUN as false.
    ui->rb_UseRAS->setChecked(!entries.isEmpty() && UrAppCfg && UrAppCfg->UseDUN);
    ui->rb_UseLAN->setChecked(!ui->rb_UseRAS->isChecked());
    ui->fld_RASEntries->setEnabled(ui->rb_UseRAS->isChecked());
}

void TPmEmailDefForm::CheckInput()
{
    ui->fr_Adressen->UpdateCounter(false);
    // No single field is at fault here, so the message is shown directly instead of through
    // refuse.
    if (ui->fr_Adressen->Grid()->SelectedCount() == 0) {
        ShowError(QStringLiteral("Keine Adresse ausgewaehlt"));
        silentAbort();
    }
    checkNotEmpty(ui->fld_EMailAbsender);
    checkNotEmpty(ui->fld_EMailBetreff);
    if (ui->fld_EMailText->toPlainText().trimmed().isEmpty())
        refuse(ui->fld_EMailText, "unvollstaendige Eingabe");
    // All four account fields are required, so an account without user name or password is
    // refused.
    for (QLineEdit *edit : {ui->fld_SMTPServername, ui->fld_SMTPPort, ui->fld_SMTPUsername, ui->fld_SMTPPAssword})
        checkNotEmpty(edit);
}

void TPmEmailDefForm::OkClicked()
{
    // Enter can trigger OK while a field still has the focus; moving it makes that field finish
    // its focus-out handling before the checks read it.
    ui->btn_OK->setFocus();
    CheckInput();
    if (UrAppCfg) {
        UrAppCfg->SMTPFrom = ui->fld_EMailAbsender->text().trimmed();
        UrAppCfg->SMTPHost = ui->fld_SMTPServername->text().trimmed();
        UrAppCfg->SMTPPort = ui->fld_SMTPPort->text().toInt();
        UrAppCfg->SMTPUser = ui->fld_SMTPUsername->text().trimmed();
        // Unlike the other entries the password is not trimmed, since blanks can be part of it.
        UrAppCfg->SMTPPassword = ui->fld_SMTPPAssword->text();
        UrAppCfg->LastConnection = ui->fld_RASEntries->currentText();
        UrAppCfg->UseDUN = ui->rb_UseRAS->isChecked();
    }
    if (m_grid) {
        m_grid->EMailSubject = ui->fld_EMailBetreff->text();
        m_grid->EMailText = ui->fld_EMailText->toPlainText().split(u'\n');
        // If the layout cannot be saved, Save() and accept() are not reached and the dialog stays
        // open.
        if (!m_grid->SaveLayout())
            silentAbort();
    }
    if (UrAppCfg)
        UrAppCfg->Save();
    accept();
}

TMailJob TPmEmailDefForm::Job() const
{
    TMailJob job;
    job.Sender = ui->fld_EMailAbsender->text().trimmed();
    job.Subject = ui->fld_EMailBetreff->text();
    job.Text = ui->fld_EMailText->toPlainText().split(u'\n');
    job.Account = {ui->fld_SMTPServername->text().trimmed(), ui->fld_SMTPPort->text().toInt(),
                   ui->fld_SMTPUsername->text().trimmed(), ui->fld_SMTPPAssword->text()};
    // Only the table's cursor is moved, not its data; afterwards it stands at the end.
    auto &table = const_cast<db::MemTable &>(EMailMemDB);
    const TPmDBAuswahlGrid *grid = ui->fr_Adressen->Grid();
    table.First();
    while (!table.Eof()) {
        // The bookmark identifies the current row in the grid's selection. With clubs 3, 7 and 9
        // in the table and 7 deselected, the job gets 3 and 9.
        if (grid->IsSelected(table.GetBookmark())) {
            TMailRecipient r;
            r.Name = table.FieldByName(QStringLiteral("Name")).AsString();
            r.EMail = table.FieldByName(QStringLiteral("EMail")).AsString();
            r.OrtAbk = table.FieldByName(QStringLiteral("OrtAbk")).AsString();
            r.HTMDatei = table.FieldByName(QStringLiteral("HTMDatei")).AsString();
            r.ClubNr = table.FieldByName(QStringLiteral("ClubNr")).AsInteger();
            job.Recipients << r;
        }
        table.Next();
    }
    return job;
}

} // namespace rdesk
