#include "frame/Wartedlg.h"

#include "ui_Wartedlg.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QWindow>

namespace rdesk {

TWarteBox::TWarteBox(QWidget *owner, const QString &caption, const QString &text)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TWarteBox>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    setWindowTitle(Translate(caption));
    ui->fld_Label->setText(Translate(text));
    ui->btn_Cancel->hide();
    connect(ui->btn_Cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
    CenterOnActiveForm(this);
}

void TWarteBox::SetCancellable(bool cancellable)
{
    m_cancelled = false;
    const bool shown = isVisible();
    if (shown)
        hide(); // the modality of a shown window does not change
    setWindowModality(cancellable ? Qt::ApplicationModal : Qt::NonModal);
    ui->btn_Cancel->setVisible(cancellable);
    if (shown)
        show();
}

bool TWarteBox::Cancelled()
{
    if (isVisible() && ui->btn_Cancel->isVisible())
        QCoreApplication::processEvents();
    return m_cancelled;
}

TWarteBox::~TWarteBox() = default;

void TWarteBox::SetRange(int step, int max)
{
    m_step = step;
    ui->pb_Status->setRange(0, qMax(0, max));
    ui->pb_Status->setValue(0);
    PaintNow(ui->pb_Status);
}

void TWarteBox::StepIt()
{
    QProgressBar *bar = ui->pb_Status;
    // A bar that ran over its count stays full instead of starting again.
    const qint64 next = qint64(bar->value()) + m_step;
    bar->setValue(int(qBound(qint64(bar->minimum()), next, qint64(bar->maximum()))));
    PaintNow(bar);
}

void TWarteBox::SetText(const QString &text)
{
    ui->fld_Status->setText(Translate(text));
    PaintNow(ui->fld_Status);
}

void TWarteBox::SetSubText(const QString &text)
{
    ui->fld_Label->setText(Translate(text));
    PaintNow(ui->fld_Label);
}

int TWarteBox::Position() const
{
    return ui->pb_Status->value();
}

int TWarteBox::Maximum() const
{
    return ui->pb_Status->maximum();
}

QString TWarteBox::Text() const
{
    return ui->fld_Status->text();
}

QString TWarteBox::SubText() const
{
    return ui->fld_Label->text();
}

void TWarteBox::PaintNow(QWidget *part)
{
    if (!isVisible())
        return;
    // A box shown during work that holds the event loop is not on the screen
    // until the window system has handled its showing; let it do so once.
    // User input stays queued, so the user cannot start anything meanwhile.
    if (QWindow *window = windowHandle(); window && !window->isExposed())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    part->repaint();
}

} // namespace rdesk
