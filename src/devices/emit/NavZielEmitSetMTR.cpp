#include "devices/emit/NavZielEmitSetMTR.h"

#include "ui_NavZielEmitSetMTR.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "devices/emit/EmitDriv.h"
#include "frame/RlyEmitCfgDlg.h"
#include "platform/Clock.h"
#include "platform/Errors.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

namespace rdesk {

namespace {

void setFieldColor(QWidget *field, const QColor &c)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    field->setPalette(p);
    field->setAutoFillBackground(true);
}

} // namespace

TNavZielEmitSetMTRForm::TNavZielEmitSetMTRForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TNavZielEmitSetMTRForm>())
{
    ui->setupUi(this);
    setProperty("HelpContext", HelpContext);
    for (QLineEdit *e : {static_cast<QLineEdit *>(ui->fld_MTRId), static_cast<QLineEdit *>(ui->fld_CurrentTime),
                         static_cast<QLineEdit *>(ui->fld_PCZeit), static_cast<QLineEdit *>(ui->fld_PCMs),
                         static_cast<QLineEdit *>(ui->fld_Anz), static_cast<QLineEdit *>(ui->fld_BatteryStatus)})
        setFieldColor(e, palette().color(QPalette::Button));
    // Two status panels: the first in green, the second in red.
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(i == 0 ? 100 : 50);
        m_panels[i]->setIndent(3);
        m_panels[i]->setStyleSheet(i == 0 ? QStringLiteral("color: #008000") : QStringLiteral("color: #FF0000"));
        ui->StatusBar->addWidget(m_panels[i], i);
    }
    ui->StatusBar->setSizeGripEnabled(false);
    TranslateComponent(this);

    m_driver = new TEmitTreiber(this, EmitMTR);
    m_driver->PlaceLed(ui->LEDPanel);
    connect(m_driver, &TEmitTreiber::DrvError, this, [this] { runGuarded([this] { WMDrvError(); }); });
    auto *miCommCfg = new QAction(Translate(QStringLiteral("Einstellungen")), this);
    miCommCfg->setObjectName(QStringLiteral("miCommCfg"));
    miCommCfg->setToolTip(Translate(QStringLiteral("Einstellungen fuer die serielle Schnittstelle")));
    ui->tbCommCfg->setDefaultAction(miCommCfg);
    connect(miCommCfg, &QAction::triggered, this, [this] { runGuarded([this] { miCommCfgClick(); }); });
    connect(ui->btn_PostenLesen, &QPushButton::clicked, this, [this] { runGuarded([this] { btn_PostenLesenClick(); }); });
    connect(ui->btn_SetMTR, &QPushButton::clicked, this, [this] { runGuarded([this] { btn_SetMTRClick(); }); });
}

TNavZielEmitSetMTRForm::~TNavZielEmitSetMTRForm() = default;

void TNavZielEmitSetMTRForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        QTimer::singleShot(0, this, [this] { runGuarded([this] { FormShow(); }); });
    }
}

void TNavZielEmitSetMTRForm::FormShow()
{
    repaint();
    QCoreApplication::processEvents();
    btn_PostenLesenClick();
}

QString TNavZielEmitSetMTRForm::StatusPanel(int index) const
{
    return m_panels[index]->text();
}

void TNavZielEmitSetMTRForm::SetStatusPanel(int index, const QString &text)
{
    m_panels[index]->setText(text);
}

void TNavZielEmitSetMTRForm::btn_PostenLesenClick()
{
    SetStatusPanel(0, {});
    SetStatusPanel(1, {});
    SetHourglass();
    m_driver->SetLed(TEmitTreiber::LedBusy);
    QDateTime mtrClock, pcTime;
    QPointer<TNavZielEmitSetMTRForm> self(this);
    m_driver->ReadMTRStatus(mtrClock, pcTime);
    RestoreCursor();
    if (!self)
        return;
    ShowStatus(pcTime);
    ui->btn_PostenLesen->setFocus();
}

void TNavZielEmitSetMTRForm::ShowStatus(const QDateTime &pcTime)
{
    const TEmitMTRStatus &s = m_driver->MTRStatus();
    if (s.MTRId == 0)
        return;
    ui->fld_MTRId->setText(QString::number(s.MTRId));
    setFieldColor(ui->fld_BatteryStatus, s.Battery == 1 ? WarningColor() : InOrderColor());
    ui->fld_CurrentTime->setText(EmitDateTimeText(s.MTRClock));
    setFieldColor(ui->fld_CurrentTime, ClockMatches(pcTime) ? InOrderColor() : WarningColor());
    ui->fld_PCZeit->setText(EmitDateTimeText(pcTime));
    ui->fld_PCMs->setText(QStringLiteral(",%1").arg(pcTime.time().msec(), 3, 10, QLatin1Char('0')));
    ui->fld_Anz->setText(StoredChipsText(s, m_driver->MTRStatusValid()));
}

bool TNavZielEmitSetMTRForm::ClockMatches(const QDateTime &pcTime) const
{
    const QDateTime mtr = m_driver->MTRStatus().MTRClock;
    if (!mtr.isValid() || !pcTime.isValid())
        return false;
    const QTime t = pcTime.time();
    return QDateTime(pcTime.date(), QTime(t.hour(), t.minute(), t.second())) == mtr;
}

QString TNavZielEmitSetMTRForm::StoredChipsText(const TEmitMTRStatus &status, bool valid)
{
    if (!valid)
        return QStringLiteral("?");
    if (status.RecentPackage == 0)
        return QStringLiteral("0");
    if (status.RecentPackage < status.OldestPackage
        || status.RecentPackage - status.OldestPackage >= MaxStoredChips)
        return QStringLiteral("?");
    return QString::number(status.RecentPackage - status.OldestPackage + 1);
}

void TNavZielEmitSetMTRForm::btn_SetMTRClick()
{
    QPointer<TNavZielEmitSetMTRForm> self(this);
    SetStatusPanel(0, {});
    SetStatusPanel(1, {});
    SetHourglass();
    m_driver->SetLed(TEmitTreiber::LedBusy);
    QCoreApplication::processEvents();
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
        if (self && ui->fld_ClearBackup->isChecked())
            m_driver->ClearMTRBackup();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TNavZielEmitSetMTRForm::WMDrvError()
{
    RestoreCursor();
    const QString text = m_driver->DeviceCaption() + QLatin1Char(' ') + Translate(QStringLiteral("nicht bereit"));
    ShowError(text);
    SetStatusPanel(1, text + QStringLiteral("  ")
                          + Clock::instance().now().time().toString(QStringLiteral("hh:mm:ss")));
    m_driver->ClosePort();
}

void OpenMtrWindow(QWidget *owner)
{
    QPointer<TNavZielEmitSetMTRForm> form = new TNavZielEmitSetMTRForm(owner);
    form->exec();
    delete form.data(); // nothing when the owner went first
}

void RegisterEmitWindows()
{
    TRlyEmitCfgForm::SetMtrWindowOpener(&OpenMtrWindow);
}

void TNavZielEmitSetMTRForm::miCommCfgClick()
{
    m_driver->ConfigurePort();
}

} // namespace rdesk
