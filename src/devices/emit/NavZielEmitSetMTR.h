#pragma once
// "Emit MTR einstellen": shows the state of the Emit MTR on the serial port
// (id, clock against the PC clock, number of stored chips, battery) and on
// request sets the MTR clock to the PC clock and clears the MTR memory. The
// Emit timing settings dialog shows it modally. It is a child window on the
// common base (work panel, status bar and the port settings command only)
// and owns its own Emit driver of type MTR, created with the window.

#include "devices/emit/EmitRecords.h"

#include <QDateTime>
#include "frame/childfrmAllg.h"
#include <QPointer>

#include <memory>

namespace Ui {
class TNavZielEmitSetMTRForm;
}

namespace rdesk {

class TEmitTreiber;

class TNavZielEmitSetMTRForm : public TChildFormAllg
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 10232;
    // More stored chips than an MTR can hold: the package numbers of the
    // status make no sense.
    static constexpr quint32 MaxStoredChips = 100000;
    // Colours of the state fields.
    static QColor InOrderColor() { return QColor(0x00, 0xFF, 0x00); }
    static QColor WarningColor() { return QColor(0xFF, 0xC0, 0xC0); }

    TNavZielEmitSetMTRForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TNavZielEmitSetMTRForm() override;

    // The base's creation, then the driver with its lamp.
    void CreateChild() override;
    // The caption; the port settings command is always enabled.
    void UpdateActions() override;

    TEmitTreiber *Driver() const { return m_driver; }

    // Reads the MTR status and shows it.
    void btn_PostenLesenClick();
    // Runs the chosen actions (set the clock, clear the memory), then reads
    // the status again.
    void btn_SetMTRClick();
    // A device error reported by the driver.
    void WMDrvError();
    // Shows the driver's MTR status (only when its MTR id is above 0) with
    // the PC time taken after the status arrived.
    void ShowStatus(const QDateTime &pcTime);
    // The MTR clock equals the PC time without its milliseconds.
    bool ClockMatches(const QDateTime &pcTime) const;
    // The text of the number of stored chips: recent - oldest + 1, "0" when
    // recent is 0, "?" when the status is not valid or its package numbers
    // make no sense.
    static QString StoredChipsText(const TEmitMTRStatus &status, bool valid);

    // The port settings of the driver's port.
    void miCommCfgClick();

    QString StatusPanel(int index) const { return StatusPanelText(index); }

    QAction *miCommCfg = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    std::unique_ptr<Ui::TNavZielEmitSetMTRForm> ui;
    TEmitTreiber *m_driver = nullptr;
    bool m_shown = false;
};

// Shows the MTR window modally over `owner`; it is freed when it closes.
void OpenMtrWindow(QWidget *owner);
// Lets the Emit timing settings dialog open the MTR window (OpenMtrWindow).
void RegisterEmitWindows();

} // namespace rdesk
