#pragma once
// "Berichts-Layouts verwalten": saves the whole set of report layouts (every
// file of the report folder) into a folder of the user's choice and reads
// such a set back, so that several sets can be kept for different kinds of
// events. The report folder itself and its factory folder "Default" are
// refused as targets (letter case ignored); lock files (".lck") are never
// copied. Closes with OK after a completed save or read. Help context 10320.

#include <QDialog>

class QComboBox;
class QLabel;
class QProgressDialog;
class QPushButton;
class QToolButton;

namespace rdesk {

class TUrAppCfg;

class TNavSaveRPFForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 10320;

    explicit TNavSaveRPFForm(QWidget *owner, TUrAppCfg *cfg = nullptr);

    // The chooser starts at the last folder, else at "MyRPF" in the report folder.
    void ShowLastFolder();
    // The chosen folder is usable for a save or read; false (after the
    // message) keeps the dialog open.
    bool CheckFolder(bool save);
    // The folder holds at least one "*.rpf" file (letter case ignored).
    static bool HasLayouts(const QString &folder);
    // Copies every file of `from` (no sub-folders, no ".lck") over the same
    // name in `to`; the first failure is shown and stops the copying.
    bool CopyFolderFiles(const QString &from, const QString &to);
    // "Speichern" (save) and "Lesen" (read).
    void SaveOrRead(bool save);
    void CreateFolderManClick();
    void VerzClick();

    QString ChosenFolder() const;
    QString ReportFolder() const;

    QComboBox *fld_SaveVerz2;
    QToolButton *btn_Verz, *btn_CreateFolderMan;
    QPushButton *btn_Save, *btn_Read, *btn_Abbruch;

    // Files copied by the last run (for the progress and for tests).
    int CopiedFiles = 0;

private:
    TUrAppCfg *m_cfg;
    QProgressDialog *m_progress = nullptr;
};

} // namespace rdesk
