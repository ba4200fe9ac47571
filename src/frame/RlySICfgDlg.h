#pragma once
// "SPORTident Einstellungen": how the cards of the open event are timed when
// it uses SportIdent cards (zero time and its date, the finish station and
// its mode, the duration of the event). Stored in the event's WK.CFG.

#include <QDialog>

#include <memory>

namespace Ui {
class TRlySICfgForm;
}

namespace rdesk {

class TPmEdit;
class TPmWKZeitEdit;

class TRlySICfgForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 10230;

    // Reloads the open event's WK.CFG and shows its settings. Cancel is
    // offered once the settings were confirmed (SIOptionsOK), and always on a
    // network client, where nothing can be stored.
    explicit TRlySICfgForm(QWidget *owner);
    ~TRlySICfgForm() override;

    // The zero time and date fields (the event settings dialog disables them).
    TPmWKZeitEdit *NullzeitEdit() const;
    TPmEdit *NzDatumEdit() const;

    // Fills the fields from the event configuration.
    virtual void ShowSettings();
    // True when the fields may be stored; otherwise the message has been
    // shown (an empty field ends in a silent abort).
    virtual bool CheckInput();
    // True when a field differs from the stored settings.
    virtual bool SettingsChanged();
    // Checks the event's stored cards again (after a change).
    virtual void RecheckCards();

    // The check box "Ziel-Station benutzen": the mode is offered only with it.
    void MitZielzeitClicked();
    // OK: checks, stores the settings in WK.CFG, checks the cards again when
    // a setting changed and accepts the dialog. A refusal keeps it open
    // (silent abort after the message).
    void OkClicked();

private:
    std::unique_ptr<Ui::TRlySICfgForm> ui;
};

} // namespace rdesk
