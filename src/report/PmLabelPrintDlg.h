#pragma once
// "Etiketten drucken": chooses a label layout from the layout folder (every
// "*.lmf" file, listed by its layout name, and the factory layouts shipped
// in its sub-folder "Default"), shows its printer and sheet and
// lets the user change the sheet settings (TLayoutDefDialog). OK ("Drucken",
// or "OK" after SetChooseOnly) writes the chosen layout back to its file and
// returns its path in ChosenFile. Help context 10200.
//
// Use: TPmLabelPrintDialog dlg(owner, lastFile);
//      if (dlg.exec() == QDialog::Accepted) print with TLabelLayout(dlg.ChosenFile()).

#include <QDialog>

#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace rdesk {

class TLabelLayout;

class TPmLabelPrintDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 10200;

    TPmLabelPrintDialog(QWidget *owner, const QString &layoutFile);
    ~TPmLabelPrintDialog() override;

    // The dialog only chooses a layout: "OK" instead of "Drucken".
    void SetChooseOnly();
    QString ChosenFile() const { return m_chosen; }
    // The path of the selected entry (empty: none), for a run without showing the dialog.
    QString SelectedFile() const;
    TLabelLayout &Layout() { return *m_layout; }

    // Fills the list from the layout folder and its factory layouts (the
    // sub-folder "Default", where the user has no copy of the same file
    // name), sorted by name. OK on a factory layout writes the user's copy
    // into the layout folder and chooses that.
    void LoadList();
    // The factory layouts' folder: "Default" in the layout folder.
    static QString FactoryFolder();
    // Loads the selected entry's file and shows its settings; an entry
    // whose file is gone hides them and clears the selection.
    void SelectionChanged();
    void ShowSettings();
    // TLayoutDefDialog for the layout; anything but OK reloads the file.
    void LayoutDefClicked();
    void OkClicked();

    QComboBox *fld_EtikettenLAyout;
    QLabel *fld_Filename, *fld_Druckername, *fld_Orientation, *fld_Size, *fld_LabelSize;
    QGroupBox *gb_Einstellungen;
    QToolButton *btn_LAyoutDef;
    QPushButton *btn_OK, *btn_OK2, *btn_Abbruch;

private:
    std::unique_ptr<TLabelLayout> m_layout;
    QString m_chosen;
};

} // namespace rdesk
