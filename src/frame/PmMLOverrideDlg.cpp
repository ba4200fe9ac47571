/*
 * Edits replacement texts for a fixed set of text keys, where the caption of each label is itself
 * the key. The constructor pairs the labels with their buddy edits, and loading, storing and
 * lookup all walk that list of pairs. Captions must therefore be the raw keys whenever overrides
 * are read or written. OK writes the pairs back through a configuration object of its own.
 */
#include "frame/PmMLOverrideDlg.h"

#include "ui_PmMLOverrideDlg.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/Help.h"
#include "frame/PmComp.h"
#include "platform/Errors.h"

#include <QLabel>
#include <QPushButton>

namespace rdesk {

TPmMLOverrideDialog::TPmMLOverrideDialog(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TPmMLOverrideDialog>())
{
    ui->setupUi(this);
    // The pairs in the order of the pages (the order of the tab chain).
    for (int page = 0; page < ui->pc_Overrides->count(); ++page) {
        const QList<QLabel *> labels = ui->pc_Overrides->widget(page)->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            // Labels without a TPmEdit as buddy, such as plain headings, get no pair.
            if (auto *edit = qobject_cast<TPmEdit *>(label->buddy()))
                m_pairs.append({label, edit});
        }
    }
    // Translating the dialog may replace the label texts. Without remembering and restoring them
    // around it, LoadOverrides would look up translated names instead of keys.
    RememberLabelCaptions();
    TranslateComponent(this);
    RestoreLabelCaptions();
    m_captions.clear();
    CenterOnActiveForm(this);

    TMLTranslatorCfg cfg;
    // Virtual, but called from the constructor: this class's version runs, not one of a derived
    // class. The same holds for the two caption methods above.
    LoadOverrides(cfg);

    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TPmMLOverrideDialog::OkClicked);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ui->btn_Hilfe, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
}

TPmMLOverrideDialog::~TPmMLOverrideDialog() = default;

QStringList TPmMLOverrideDialog::Keys() const
{
    QStringList keys;
    for (const auto &pair : m_pairs)
        keys << pair.first->text();
    return keys;
}

TPmEdit *TPmMLOverrideDialog::EditOf(const QString &key) const
{
    for (const auto &pair : m_pairs) {
        if (pair.first->text() == key)
            return pair.second;
    }
    return nullptr;
}

void TPmMLOverrideDialog::RememberLabelCaptions()
{
    m_captions.clear();
    for (const auto &pair : m_pairs)
        m_captions << pair.first->text();
}

void TPmMLOverrideDialog::RestoreLabelCaptions()
{
    for (int i = 0; i < m_pairs.size() && i < m_captions.size(); ++i) {
        m_pairs.at(i).first->setText(m_captions.at(i));
        // The label shows the key being overridden, not its translation.
        m_pairs.at(i).first->setProperty("noTranslation", true);
    }
}

void TPmMLOverrideDialog::LoadOverrides(const TMLTranslatorCfg &cfg)
{
    for (const auto &pair : m_pairs)
        pair.second->setText(cfg.ReadOverride(pair.first->text()));
}

void TPmMLOverrideDialog::StoreOverrides(TMLTranslatorCfg &cfg)
{
    for (const auto &pair : m_pairs)
        cfg.WriteOverride(pair.first->text(), pair.second->text());
}

void TPmMLOverrideDialog::OkClicked()
{
    // When the focus cannot move, the handler stops before anything is stored and the dialog stays
    // open.
    if (!MoveFocusTo(ui->btn_OK))
        silentAbort();
    TMLTranslatorCfg cfg;
    StoreOverrides(cfg);
    accept();
}

} // namespace rdesk
