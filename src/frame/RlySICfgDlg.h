#pragma once
// "SPORTident Einstellungen": how the cards of the open event are timed when
// it uses SportIdent cards (zero time and its date, the finish station and
// its mode, the duration of the event). Stored in the event's WK.CFG.

#include "frame/TimingCfgBase.h"

#include <memory>

namespace Ui {
class TRlySICfgForm;
}

namespace rdesk {

class TRlySICfgForm : public TTimingCfgFormBase
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 10230;

    // Reloads the open event's WK.CFG and shows its settings. Cancel is
    // offered once the settings were confirmed (SIOptionsOK), and always on a
    // network client, where nothing can be stored.
    explicit TRlySICfgForm(QWidget *owner);
    ~TRlySICfgForm() override;

    void ShowSettings() override;
    // Refused on a network client, where nothing can be stored.
    bool CheckInput() override;
    bool SettingsChanged() override;

    // The check box "Ziel-Station benutzen": the mode is offered only with it.
    void MitZielzeitClicked();

protected:
    void StoreOwnSettings(TUrWKCfg &cfg) override;

private:
    std::unique_ptr<Ui::TRlySICfgForm> ui;
};

} // namespace rdesk
