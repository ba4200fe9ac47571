#pragma once
// What the event timing dialogs ("SPORTident Einstellungen", "Emit
// Einstellungen") have in common: the zero time and its date, the finish
// station with its mode, the OK / Cancel / help buttons and the check of the
// event's cards after a change. The settings are stored in the event's WK.CFG.
//
// Construction: the derived constructor builds its components (setupUi) and
// then calls InitTimingForm, which reloads the open event's WK.CFG, runs
// ShowSettings and connects the buttons. Cancel is offered once the settings
// were confirmed (SIOptionsOK), and always on a network client, where the
// event settings cannot be stored.
//
// OK runs, in this order: the focus moves to OK (the focused edit checks its
// content), SaveSettings (usually SaveEventSettings: CheckInput,
// SettingsChanged, the shared fields and StoreOwnSettings into WK.CFG), then
// RecheckCards when a setting changed, and the dialog is accepted. A refusal
// keeps the dialog open (silent abort after the message).

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace rdesk {

class TPmEdit;
class TPmWKZeitEdit;
class TUrWKCfg;

class TTimingCfgFormBase : public QDialog
{
    Q_OBJECT

public:
    ~TTimingCfgFormBase() override;

    // The zero time and date fields (the event settings dialog disables them).
    TPmWKZeitEdit *NullzeitEdit() const;
    TPmEdit *NzDatumEdit() const;

    // Fills the fields from the event configuration.
    virtual void ShowSettings() = 0;
    // True when the fields may be stored; otherwise the message has been
    // shown (an empty field ends in a silent abort).
    virtual bool CheckInput() = 0;
    // True when a field differs from the stored settings.
    virtual bool SettingsChanged() = 0;
    // Checks the event's stored cards again (after a change).
    virtual void RecheckCards();

    // OK: stores the settings, checks the cards again when a setting changed
    // and accepts the dialog (see the order above).
    void OkClicked();

    // True on a network client, where the event settings cannot be stored
    // (only the desk that holds the data folder may change them).
    static bool IsNetworkClient();

protected:
    // The components the shared part works on, found in the derived form.
    struct TimingWidgets
    {
        TPmWKZeitEdit *nullzeit;
        TPmEdit *nzDatum;
        QCheckBox *mitZielzeit;
        QComboBox *zielPostenTyp;
        QPushButton *ok;
        QPushButton *abbruch;
        QPushButton *hilfe;
    };

    explicit TTimingCfgFormBase(QWidget *owner);

    // The second half of the construction (see above); the help button shows
    // the given help context.
    void InitTimingForm(const TimingWidgets &widgets, int helpContext);

    // Shows zero time, date, finish station and its mode from WK.CFG.
    void ShowTimingSettings();
    // The required zero time and date fields (an empty one ends in a silent
    // abort after the message).
    void CheckZeroTimeFilled();
    // True when the date field holds a valid date; otherwise the focus goes
    // to it and the message has been shown.
    bool CheckZeroDate();
    // True when zero time, date, finish station or its mode differ from WK.CFG.
    bool TimingSettingsChanged() const;

    // Stores the dialog's settings; true when a setting of the event changed.
    // The default stores the event settings (SaveEventSettings).
    virtual bool SaveSettings();
    // Checks the fields (a refusal ends in a silent abort), stores the shared
    // fields and the dialog's own (StoreOwnSettings) in WK.CFG and saves it;
    // true when a setting changed.
    bool SaveEventSettings();
    // Writes the dialog's own fields into the event configuration.
    virtual void StoreOwnSettings(TUrWKCfg &cfg) = 0;

private:
    TimingWidgets m_widgets{};
};

} // namespace rdesk
