/*
 * Shows the status of an MTR in a window and, on request, sets its clock and clears its backup.
 * CreateChild makes the driver that the handlers use, so it has to run before the first read. That
 * read starts by itself once the window is first shown; later ones come from the read button or
 * follow a set. The display takes its values from the status held by the driver, and only the PC
 * time is passed along. Button handlers run through runGuarded, and a driver error arrives as a
 * signal.
 */
#include "devices/emit/NavZielEmitSetMTR.h"

#include "ui_NavZielEmitSetMTR.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "devices/emit/EmitDriv.h"
#include "devices/sportident/DeviceWindow.h"
#include "frame/RlyEmitCfgDlg.h"
#include "platform/Clock.h"
#include "platform/Errors.h"

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

namespace rdesk {

namespace {

void setFieldColor(QWidget *field, const QColor &c)
{
    // Base is the background of text fields and Window that of plain widgets, so setting both
    // colours either kind.
    QPalette p = field->palette();
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    field->setPalette(p);
    field->setAutoFillBackground(true);
}

} // namespace

TNavZielEmitSetMTRForm::TNavZielEmitSetMTRForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildFormAllg(owner, mainFormUtil), ui(std::make_unique<Ui::TNavZielEmitSetMTRForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = HelpTopic;
    // A neutral start colour; ShowStatus later recolours the battery and clock fields to show a
    // warning or good order.
    for (QLineEdit *e : {static_cast<QLineEdit *>(ui->fld_MTRId), static_cast<QLineEdit *>(ui->fld_CurrentTime),
                         static_cast<QLineEdit *>(ui->fld_PCZeit), static_cast<QLineEdit *>(ui->fld_PCMs),
                         static_cast<QLineEdit *>(ui->fld_Anz), static_cast<QLineEdit *>(ui->fld_BatteryStatus)})
        setFieldColor(e, palette().color(QPalette::Button));
    miCommCfg = SetupDeviceWindow(*this, ui->btn_PostenLesen, [this] { miCommCfgClick(); });
    connect(ui->btn_PostenLesen, &QPushButton::clicked, this, [this] { runGuarded([this] { btn_PostenLesenClick(); }); });
    connect(ui->btn_SetMTR, &QPushButton::clicked, this, [this] { runGuarded([this] { btn_SetMTRClick(); }); });
}

void TNavZielEmitSetMTRForm::CreateChild()
{
    TChildFormAllg::CreateChild();
    HelpContext = HelpTopic;
    m_driver = new TEmitTreiber(this, EmitMTR);
    m_driver->PlaceLed(ui->LEDPanel);
    connect(m_driver, &TEmitTreiber::DrvError, this, [this] { runGuarded([this] { WMDrvError(); }); });
}

void TNavZielEmitSetMTRForm::UpdateActions()
{
    SetCaption();
    if (miCommCfg)
        miCommCfg->setEnabled(true);
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the ui header is
// included in this source.
TNavZielEmitSetMTRForm::~TNavZielEmitSetMTRForm() = default;

void TNavZielEmitSetMTRForm::showEvent(QShowEvent *event)
{
    TChildFormAllg::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        // A show event comes each time the window is shown, so m_shown limits the automatic read
        // to the first. The zero timer delays it until the event handler has returned.
        QTimer::singleShot(0, this, [this] { runGuarded([this] { FormShow(); }); });
    }
}

void TNavZielEmitSetMTRForm::FormShow()
{
    // Paints the window before the read begins, as the read runs in this same thread.
    repaint();
    QCoreApplication::processEvents();
    btn_PostenLesenClick();
}

void TNavZielEmitSetMTRForm::btn_PostenLesenClick()
{
    ClearStatusBar();
    SetHourglass();
    m_driver->SetLed(TEmitTreiber::LedBusy);
    QDateTime mtrClock, pcTime;
    // Turns null if the form is destroyed while the driver reads; the display code below must not
    // run then.
    QPointer<TNavZielEmitSetMTRForm> self(this);
    m_driver->ReadMTRStatus(mtrClock, pcTime);
    RestoreCursor();
    if (!self)
        return;
    UpdateActions();
    ShowStatus(pcTime);
    ui->btn_PostenLesen->setFocus();
}

void TNavZielEmitSetMTRForm::ShowStatus(const QDateTime &pcTime)
{
    const TEmitMTRStatus &s = m_driver->MTRStatus();
    // Id 0 is the default of a status not yet filled; the fields then keep what they show.
    if (s.MTRId == 0)
        return;
    ui->fld_MTRId->setText(QString::number(s.MTRId));
    setFieldColor(ui->fld_BatteryStatus, s.Battery == 1 ? WarningColor() : InOrderColor());
    ui->fld_CurrentTime->setText(EmitDateTimeText(s.MTRClock));
    setFieldColor(ui->fld_CurrentTime, ClockMatches(pcTime) ? InOrderColor() : WarningColor());
    ui->fld_PCZeit->setText(EmitDateTimeText(pcTime));
    // Milliseconds are padded to three digits, so 7 shows as ",007".
    ui->fld_PCMs->setText(QStringLiteral(",%1").arg(pcTime.time().msec(), 3, 10, QLatin1Char('0')));
    ui->fld_Anz->setText(StoredChipsText(s, m_driver->MTRStatusValid()));
}

bool TNavZielEmitSetMTRForm::ClockMatches(const QDateTime &pcTime) const
{
    const QDateTime mtr = m_driver->MTRStatus().MTRClock;
    if (!mtr.isValid() || !pcTime.isValid())
        return false;
    const QTime t = pcTime.time();
    // The MTR clock has whole seconds, so the PC's milliseconds are cut before comparing:
    // 12:00:05.730 matches 12:00:05, while 12:00:06 does not.
    return QDateTime(pcTime.date(), QTime(t.hour(), t.minute(), t.second())) == mtr;
}

QString TNavZielEmitSetMTRForm::StoredChipsText(const TEmitMTRStatus &status, bool valid)
{
    if (!valid)
        return QStringLiteral("?");
    if (status.RecentPackage == 0)
        return QStringLiteral("0");
    // The order test comes first because the numbers are unsigned: 3 - 5 would wrap to 4294967294.
    // Both ends count, so records 101 to 120 give 20, and the largest number shown is
    // MaxStoredChips.
    if (status.RecentPackage < status.OldestPackage
        || status.RecentPackage - status.OldestPackage >= MaxStoredChips)
        return QStringLiteral("?");
    return QString::number(status.RecentPackage - status.OldestPackage + 1);
}

void TNavZielEmitSetMTRForm::btn_SetMTRClick()
{
    QPointer<TNavZielEmitSetMTRForm> self(this);
    ClearStatusBar();
    SetHourglass();
    m_driver->SetLed(TEmitTreiber::LedBusy);
    QCoreApplication::processEvents();
    // Shared by the normal and the error path. It reads the status again, so the fields show what
    // the MTR holds after the commands.
    const auto finish = [this, self] {
        RestoreCursor();
        if (!self)
            return;
        m_driver->SetLed(TEmitTreiber::LedIdle);
        ui->btn_PostenLesen->setFocus();
        btn_PostenLesenClick();
    };
    try {
        if (ui->fld_SetClock->isChecked())
            m_driver->SetMTRClock();
        // If setting the clock throws, the backup is not cleared. The pointer is tested again
        // since the form may have gone during the first command.
        if (self && ui->fld_ClearBackup->isChecked())
            m_driver->ClearMTRBackup();
    } catch (...) {
        finish();
        // Passed on so that runGuarded around the click handler still gets the error.
        throw;
    }
    finish();
}

void TNavZielEmitSetMTRForm::WMDrvError()
{
    RestoreCursor();
    const QString text = m_driver->DeviceCaption() + QLatin1Char(' ') + Translate(QStringLiteral("nicht bereit"));
    ShowError(text);
    SetStatusText(*this, 1, text + QStringLiteral("  ")
                          + Clock::instance().now().time().toString(QStringLiteral("hh:mm:ss")));
    m_driver->ClosePort();
}

void OpenMtrWindow(QWidget *owner)
{
    RunChildModal(new TNavZielEmitSetMTRForm(owner, GlobalMainFormUtil()));
}

void RegisterEmitWindows()
{
    // The configuration dialog reaches this window only through the stored function pointer, so
    // this must run before the dialog is to open it.
    TRlyEmitCfgForm::SetMtrWindowOpener(&OpenMtrWindow);
}

void TNavZielEmitSetMTRForm::miCommCfgClick()
{
    m_driver->ConfigurePort();
}

} // namespace rdesk
