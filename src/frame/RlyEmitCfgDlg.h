#pragma once
// "Emit Einstellungen": how the cards of the open event are timed when it
// uses Emit cards (zero time and its date, the finish unit, its mode and its
// code number) and which Emit device reads the cards. The event settings are
// stored in WK.CFG, the device in the program settings.

#include "frame/TimingCfgBase.h"

#include <functional>
#include <memory>

namespace Ui {
class TRlyEmitCfgForm;
}

namespace rdesk {

class TRlyEmitCfgForm : public TTimingCfgFormBase
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 10232;
    // Code numbers a finish unit may have.
    static constexpr int MinFinishCode = 31;
    static constexpr int MaxFinishCode = 249;

    // The MTR window (set the clock, clear the memory) is shown modally by
    // this function over the given owner. The window belongs to the device
    // area: until it installs the function, the MTR button stays disabled.
    using MtrWindowOpener = std::function<void(QWidget *owner)>;
    static void SetMtrWindowOpener(MtrWindowOpener opener);

    // Reloads the open event's WK.CFG and shows its settings. Cancel is
    // offered once the settings were confirmed (SIOptionsOK), and always on a
    // network client.
    explicit TRlyEmitCfgForm(QWidget *owner);
    ~TRlyEmitCfgForm() override;

    // On a network client the event settings are shown disabled.
    void ShowSettings() override;
    bool CheckInput() override;
    bool SettingsChanged() override;

    // The check box "emit_Ziel-Station benutzen": mode and code number are
    // offered only with it.
    void MitZielzeitClicked();
    // Any device button: the MTR button is usable only with the MTR chosen.
    void EmTypClicked();
    // Shows the MTR window modally.
    void SetMtrClicked();

    // The device chosen: 0 "250 Reader", 1 MTR, 2 ETR, 3 RTR.
    int ChosenDevice() const;

protected:
    // On a network client only the device is stored; otherwise the event
    // settings first, then the device.
    bool SaveSettings() override;
    void StoreOwnSettings(TUrWKCfg &cfg) override;

private:
    static MtrWindowOpener &mtrOpener();

    std::unique_ptr<Ui::TRlyEmitCfgForm> ui;
};

} // namespace rdesk
