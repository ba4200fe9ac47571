#pragma once
// The fee settings dialog: names and unit prices of the five special fees,
// the rental fee of a rented chip (event settings in WK.CFG) and three output
// formats of the program (format and kind of start times, name layout). Only
// the computer that holds the event data may change them.

#include <QDialog>

#include <array>
#include <memory>

namespace Ui {
class TNavMldStgCfgForm;
}

namespace rdesk {

class TPmCurrencyEdit;
class TPmEdit;

class TNavMldStgCfgForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 2060;

    // Reads WK.CFG of the open event again (changes of another computer are
    // shown; a read error is passed over) and shows the settings. The caller
    // shows the dialog modally; Accepted means the settings were stored.
    explicit TNavMldStgCfgForm(QWidget *owner);
    ~TNavMldStgCfgForm() override;

    // OK: on a network client "Diese Einstellungen duerfen nur direkt auf dem
    // Server geaendert werden." and nothing stored; an empty field
    // "unvollstaendige Eingabe" with the focus on it. Else WK.CFG and the
    // program settings are written and the dialog is accepted. A failed write
    // is shown and the dialog stays open.
    void OkClicked();

    TPmEdit *NameEdit(int i) const { return m_names.at(std::size_t(i - 1)); }
    TPmCurrencyEdit *PriceEdit(int i) const { return m_prices.at(std::size_t(i - 1)); }
    Ui::TNavMldStgCfgForm *Controls() const { return ui.get(); }

protected:
    virtual void LoadValues();
    virtual void InitControls();
    virtual bool CheckValues();

private:
    // "Absolute Uhrzeit" forces a clock format.
    void StartzeitFormatChanged();

    std::unique_ptr<Ui::TNavMldStgCfgForm> ui;
    std::array<TPmEdit *, 5> m_names{};
    std::array<TPmCurrencyEdit *, 5> m_prices{};
};

} // namespace rdesk
