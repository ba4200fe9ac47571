/*
 * Asks the finish desk for the start number and leg that a read card belongs to. AskStNrLNr picks
 * the caption, runs the dialog modally and takes the two fields over only when it was accepted.
 * Inside the dialog the event filter leads Enter from the start number to the leg, and OkClicked
 * accepts only after its checks on both fields.
 */
#include "finish/readout/StNrDlgRly.h"

#include "ui_StNrDlgRly.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "frame/ModalDialog.h"
#include "frame/PmComp.h"
#include "platform/Errors.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace rdesk {

TStnrLNrForm::TStnrLNrForm(QWidget *owner, const QString &title, int startNr, int leg, const TOwnerDialogCard &card)
    : QDialog(owner), ui(std::make_unique<Ui::TStnrLNrForm>())
{
    ui->setupUi(this);
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowCloseButtonHint
                   & ~Qt::WindowContextHelpButtonHint);
    TranslateComponent(this);
    setWindowTitle(Translate(title));
    // The title bar shows the whole caption (with room for its icon and
    // buttons).
    setMinimumWidth(std::max(minimumSizeHint().width(), MinimumWidthFor(windowTitle())));
    ui->fld_Chip->setText(card.Chip);
    ui->fld_CardStart->setText(card.Start);
    ui->fld_CardFinish->setText(card.Finish);
    ui->fld_Punches->setText(QString::number(card.Punches));
    // A cancelled dialog hands back -1, so a caller may pass that in again; it is raised to 0
    // before it reaches the field.
    ui->fld_StNr->SetValue(qMax(0, startNr));
    ui->fld_LNr->SetValue(qMax(0, leg));
    // The filter is installed before the focus is set, so the first FocusIn already takes the
    // default role from OK.
    ui->fld_StNr->installEventFilter(this);
    ui->fld_StNr->setFocus();

    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TStnrLNrForm::OkClicked);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TStnrLNrForm::~TStnrLNrForm() = default;

int TStnrLNrForm::MinimumWidthFor(const QString &title)
{
    // Bold gives the wider measure; a caption of 300 pixels yields 420 with TitleBarExtra.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + TitleBarExtra;
}

TPmIntegerEdit *TStnrLNrForm::StartNr() const
{
    return ui->fld_StNr;
}

TPmIntegerEdit *TStnrLNrForm::Leg() const
{
    return ui->fld_LNr;
}

bool TStnrLNrForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->fld_StNr) {
        // Enter in the start number moves on to the leg instead of closing.
        if (event->type() == QEvent::FocusIn)
            ui->btn_OK->setDefault(false);
        else if (event->type() == QEvent::FocusOut)
            ui->btn_OK->setDefault(true);
        else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ui->fld_LNr->setFocus();
                ui->fld_LNr->selectAll();
                // The key is consumed here; passed on, it could reach QDialog, which answers Enter
                // with its default button.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TStnrLNrForm::OkClicked()
{
    setResult(mrNone);
    // The edited field has to give up the focus before its value is read; if the move fails, the
    // click ends here and the dialog stays open.
    if (!MoveFocusTo(ui->btn_OK))
        silentAbort();
    if (ui->fld_StNr->text().trimmed().isEmpty() || ui->fld_StNr->Value() <= 0) {
        RefuseField(ui->fld_StNr, QStringLiteral("unvollstaendige Eingabe"));
    }
    if (ui->fld_LNr->text().trimmed().isEmpty() || ui->fld_LNr->Value() <= 0) {
        RefuseField(ui->fld_LNr, QStringLiteral("unvollstaendige Eingabe"));
    }
    // Leg 10 still passes; 11 gets the message and the focus returns to the leg.
    if (ui->fld_LNr->Value() > 10) {
        ShowError(QStringLiteral("Maximal 10 Laeufer pro Staffel erlaubt"));
        ui->fld_LNr->setFocus();
        silentAbort();
    }
    accept();
}

void AskStNrLNr(QWidget *owner, const TOwnerDialogCard &card, int &startNr, int &leg)
{
    const QString title = card.StartNrNotFound ? QStringLiteral("Startnummer nicht gefunden")
                                               : QStringLiteral("Definieren Sie den Eigentuemer dieses Chips");
    auto *dialog = new TStnrLNrForm(owner ? owner : MainForm(), title, startNr, leg, card);
    CenterOnActiveForm(dialog);
    // Cancel leaves both at -1, and these replace the caller's prefilled values: 12 and 3 come
    // back as -1 and -1.
    int s = -1, l = -1;
    ExecModal(dialog, [&](TStnrLNrForm &d, int result) {
        if (result == QDialog::Accepted) {
            s = d.StartNr()->Value();
            l = d.Leg()->Value();
        }
    });
    startNr = s;
    leg = l;
}

} // namespace rdesk
