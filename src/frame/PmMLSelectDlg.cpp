/*
 * Lets the user pick a language and a collation from two lists and hands the choice back through
 * the dialog's public fields. The constructor fills the lists, preselects the current values and
 * seeds the fields with them. OkClicked checks the collation first and changes the fields only
 * after that, so a refused choice leaves them as they were. The free function SelectLanguage wraps
 * the whole run for callers.
 */
#include "frame/PmMLSelectDlg.h"

#include "ui_PmMLSelectDlg.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/Help.h"
#include "platform/Errors.h"
#include "platform/db/Collation.h"
#include "frame/ModalDialog.h"

#include <QPointer>
#include <QPushButton>

namespace rdesk {

TMLSelectForm::TMLSelectForm(QWidget *owner, const TMLTranslator &translator, int collationId)
    : QDialog(owner), ui(std::make_unique<Ui::TMLSelectForm>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    Language = translator.Language;
    CollationId = collationId;

    // Name index i is language number i + 1; index 0 is the key column.
    for (int i = 1; i < translator.LanguageNames.size(); ++i) {
        auto *item = new QListWidgetItem(translator.LanguageNames.at(i), ui->fld_Language);
        // The first row holds the name at index 1 and so stands for language number 2; the number
        // is kept in the item because row and number differ.
        item->setData(Qt::UserRole, i + 1);
    }
    // Row 0 is the fallback: it stays selected when the translator's current language is not in
    // the list.
    ui->fld_Language->setCurrentRow(0);
    SelectLanguage(translator.Language);

    for (const db::LocaleInfo &locale : db::availableLocales()) {
        auto *item = new QListWidgetItem(locale.name, ui->fld_LanguageId);
        item->setData(Qt::UserRole, locale.id);
    }
    // A collation this computer does not offer stays unselected: OK then
    // asks for one that it offers.
    SelectCollation(collationId);
    CenterOnMainForm(this);

    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TMLSelectForm::OkClicked);
    connectGuarded(ui->fld_Language, &QListWidget::itemDoubleClicked, this, &TMLSelectForm::OkClicked);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ui->btn_Hilfe, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
}

TMLSelectForm::~TMLSelectForm() = default;

bool TMLSelectForm::SelectLanguage(int language)
{
    for (int i = 0; i < ui->fld_Language->count(); ++i) {
        if (ui->fld_Language->item(i)->data(Qt::UserRole).toInt() == language) {
            ui->fld_Language->setCurrentRow(i);
            return true;
        }
    }
    return false;
}

bool TMLSelectForm::SelectCollation(int collationId)
{
    const QString name = db::localeName(collationId);
    // MatchFixedString compares the whole name but ignores case. On failure the current selection
    // is left alone.
    const auto found = ui->fld_LanguageId->findItems(name, Qt::MatchFixedString);
    if (name.isEmpty() || found.isEmpty())
        return false;
    ui->fld_LanguageId->setCurrentItem(found.first());
    return true;
}

int TMLSelectForm::SelectedLanguage() const
{
    const QListWidgetItem *item = ui->fld_Language->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void TMLSelectForm::OkClicked()
{
    const QListWidgetItem *collation = ui->fld_LanguageId->currentItem();
    // With no row selected the collation given at the start is checked instead. An id of 0 passes
    // without the availability test, a negative one is refused, and any other must be offered by
    // this computer.
    const int id = collation ? db::localeId(collation->text()) : CollationId;
    if (id < 0 || (id != 0 && !db::localeAvailable(id))) {
        ShowError(QStringLiteral("Diese Datenbank-Sortierordnung ist auf diesem Rechner nicht verfuegbar."));
        silentAbort();
    }
    if (SelectedLanguage() > 0)
        Language = std::uint8_t(SelectedLanguage());
    CollationId = id;
    accept();
}

int SelectLanguage(const TMLTranslator &translator, int &collationId)
{
    int language = 0;
    // The callback fills both results by reference, so they are right only because it runs before
    // ExecModal returns.
    ExecModal(new TMLSelectForm(MainForm(), translator, collationId),
              [&](TMLSelectForm &dialog, int result) {
                  if (result == QDialog::Accepted) {
                      language = dialog.Language;
                      collationId = dialog.CollationId;
                  }
              });
    return language;
}

} // namespace rdesk
