#include "report/Printdlg.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"

#include "ui_Printdlg.h"

#include <QGuiApplication>
#include <QScreen>

namespace rdesk {

TPrintBox::TPrintBox(QWidget *owner, const QString &jobTitle, const QString &printerName)
    : QDialog(owner), ui(std::make_unique<Ui::TPrintBox>()), m_jobTitle(jobTitle)
{
    ui->setupUi(this);
    TranslateComponent(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    ui->fld_DruckerName->setText(ui->fld_DruckerName->text() + u' ' + Translate(printerName));
    ui->fld_Titel->setText(jobTitle);
    connect(ui->OKButton, &QPushButton::clicked, this, [this] { runGuarded([this] { OKButtonClick(); }); });
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

TPrintBox::~TPrintBox() = default;

void TPrintBox::SetProgress(int copy, int total)
{
    ui->fld_Titel->setText(m_jobTitle + QStringLiteral(" (%1/%2)").arg(copy).arg(total));
    ui->fld_Titel->repaint();
}

void TPrintBox::OKButtonClick()
{
    close();
    if (m_printing) {
        Cancelled = true;
        ShowInfo(m_jobTitle, QStringLiteral("Ausdruck abgebrochen"));
    }
}

QString TPrintBox::TitleText() const
{
    return ui->fld_Titel->text();
}

QString TPrintBox::PrinterText() const
{
    return ui->fld_DruckerName->text();
}

QPushButton *TPrintBox::CancelButton() const
{
    return ui->OKButton;
}

} // namespace rdesk
