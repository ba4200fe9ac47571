#pragma once
// "Namen fuer Extrafelder": the user's own names for the free extra fields
// of teams, runners, categories, clubs and addresses. Each edit holds the
// replacement of the text key that its label shows; the replacements are
// kept in the overrides file of the translator (MLTranslator.INI).

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>

#include <memory>

namespace Ui {
class TPmMLOverrideDialog;
}

class QLabel;

namespace rdesk {

class TPmEdit;
class TMLTranslatorCfg;

class TPmMLOverrideDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 10260;

    // Translates pages and buttons while the labels keep showing their raw
    // keys; fills every edit with the stored replacement of its key. Centred
    // over the active window.
    explicit TPmMLOverrideDialog(QWidget *owner);
    ~TPmMLOverrideDialog() override;

    // The keys shown by the labels, in the order of the pages.
    QStringList Keys() const;
    // The edit of `key` (nullptr when the dialog has no such key).
    TPmEdit *EditOf(const QString &key) const;

    // OK: commits the edit being typed in, stores every replacement (an empty
    // edit removes it) and accepts the dialog.
    void OkClicked();

protected:
    virtual void RememberLabelCaptions();
    virtual void RestoreLabelCaptions();
    virtual void LoadOverrides(const TMLTranslatorCfg &cfg);
    virtual void StoreOverrides(TMLTranslatorCfg &cfg);

private:
    std::unique_ptr<Ui::TPmMLOverrideDialog> ui;
    // The labels whose buddy is an edit, with their edits.
    QList<QPair<QLabel *, TPmEdit *>> m_pairs;
    QStringList m_captions; // the label captions while the dialog is translated
};

} // namespace rdesk
