#pragma once
// The language dialog: the language of the user interface and the collation
// (sort order) that new event tables get.

#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui {
class TMLSelectForm;
}

namespace rdesk {

class TMLTranslator;

class TMLSelectForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 10270;

    // Lists the translator's languages (the key column "Native" is not
    // offered) with its current language selected, and the collations of the
    // database with `collationId` selected. Translated and centred over the
    // main window.
    TMLSelectForm(QWidget *owner, const TMLTranslator &translator, int collationId);
    ~TMLSelectForm() override;

    // The choice after OK.
    std::uint8_t Language = 0;
    int CollationId = 0;

    // Selects the entry of language number `language` / of the collation
    // `collationId`; false when there is none.
    bool SelectLanguage(int language);
    bool SelectCollation(int collationId);
    int SelectedLanguage() const;

    // OK (and a double click on a language): a collation that this computer
    // does not offer is refused with a message (the dialog stays); otherwise
    // the choice is taken over and the dialog accepted.
    void OkClicked();

private:
    std::unique_ptr<Ui::TMLSelectForm> ui;
};

// Shows the language dialog modally. Returns the chosen language number and
// sets `collationId` to the chosen collation, or returns 0 (cancelled) and
// leaves it.
int SelectLanguage(const TMLTranslator &translator, int &collationId);

} // namespace rdesk
