#pragma once
// The event settings dialog: creates a new event ("Neuen Wettkampf anlegen")
// or edits the settings of the open one ("Wettkampf-Einstellungen
// bearbeiten"): name, zero time and its date, chip system. Its button
// "Einstellungen" opens the timing settings of the chosen chip system.

#include <QDialog>

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QComboBox;

namespace Ui {
class TRlyWKBearbeitenForm;
}

namespace rdesk {

class TPmEdit;
class TPmIntegerEdit;
class TPmWKZeitEdit;

class TRlyWKBearbeitenForm : public QDialog
{
    Q_OBJECT

public:
    // `newEvent`: the next free event number and default values; otherwise
    // the open event's WK.CFG is reloaded and shown.
    TRlyWKBearbeitenForm(QWidget *owner, bool newEvent);
    ~TRlyWKBearbeitenForm() override;

    bool NewEvent() const { return m_newEvent; }
    int HelpContext() const { return m_helpContext; }

    TPmIntegerEdit *WKNrEdit() const;
    TPmEdit *BezEdit() const;
    TPmWKZeitEdit *NullzeitEdit() const;
    TPmEdit *DatumEdit() const;
    QComboBox *ChipSystemCombo() const;

    // ---- Virtual operations --------------------------------------------
    // Fills the fields (new event or the open one).
    virtual void ShowSettings();
    // Name length, clock mode of the zero time, the chip-system list.
    virtual void PrepareControls();
    // True when the fields may be stored; otherwise the message has been
    // shown (an empty field ends in a silent abort).
    virtual bool CheckInput();
    // Editing an event whose timing settings were confirmed: true when the
    // zero time or its date differs from the stored one.
    virtual bool ZeroTimeChanged();
    // Checks the event's stored cards again (after a new zero time).
    virtual void RecheckCards();

    // ---- Handlers --------------------------------------------------------
    // OK: stores the settings (StoreSettings) and accepts the dialog.
    void OkClicked();
    // Checks and stores the settings: a new event is created and opened.
    // A refusal shows its message and ends in a silent abort.
    void StoreSettings();
    // "Einstellungen": stores the settings first (except for an Emit event on
    // a network client, whose device choice may still be made there), then
    // shows the timing settings dialog of the stored chip system with its
    // zero time and date disabled. The dialog stays open.
    void SICfgClicked();

    // The timing settings dialog of the stored chip system (Emit or
    // SportIdent) with its zero time and date fields disabled.
    std::unique_ptr<QDialog> CreateTimingDialog();

    // "Abbrechen": the settings that "Einstellungen" stored of an existing
    // event (name, zero time and date, chip system) are put back as they
    // were when the dialog opened; what the timing dialog saved stays.
    void reject() override;

protected:
    // Shows the timing settings dialog modally.
    virtual void RunTimingDialog(QDialog &dialog);

private:
    std::unique_ptr<Ui::TRlyWKBearbeitenForm> ui;
    bool m_newEvent = false;
    int m_helpContext = 0;
    // The event's settings before "Einstellungen" first stored them.
    struct StoredSettings
    {
        QString name;
        double date = 0;
        std::int32_t zeroTime = 0;
        std::int32_t chipSystem = 1;
    };
    std::optional<StoredSettings> m_before;
};

// The characters of `text` (each once) that the 8-bit files of an event
// cannot hold; empty when every one fits.
QString CharactersNotStorable(const QString &text);

// Shows the settings dialog of the open event modally, centred over the main
// window, with the (untranslated) caption `caption`.
void EditEventSettings(const QString &caption);

} // namespace rdesk
