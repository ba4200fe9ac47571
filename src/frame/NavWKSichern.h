#pragma once
// "Wettkampf sichern" and "Wettkampf wiederherstellen": the open event's
// files and chip log into a backup folder, or a backup folder back over the
// open event (or over a new event made in the dialog).
//
// The backup is a consistent copy even while other computers work on the
// event (data/WKVerwaltung.h). A restore needs sole access to the event and
// replaces it only when the copy is complete.

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TNavWKSichernForm;
}

namespace rdesk {

class TNavWKSichernForm : public QDialog
{
    Q_OBJECT

public:
    // `backup`: backup mode (help 1140); else restore mode (help 1150).
    TNavWKSichernForm(QWidget *owner, bool backup);
    ~TNavWKSichernForm() override;

    bool BackupMode() const { return m_backup; }
    int HelpContext() const { return m_backup ? 1140 : 1150; }

    // The chosen folder (the chooser's text).
    QString Folder() const;
    void SetFolder(const QString &folder);

    // The chooser starts at the settings' last backup folder, else at the
    // Backup folder of the data.
    void ShowLastFolder();
    // The checks before a run; false after the message (or a No).
    bool CheckFolder();
    // OK: the backup or restore run; accepts unless a conversion failed.
    void OkClicked();
    // A new folder named by date and time in the Backup folder.
    void CreateFolderClicked();
    void CreateFolderManClicked();
    // Restore into a new event instead of the open one.
    void CreateEventClicked();
    void VerzClicked();

private:
    bool ConvertRestored();

    std::unique_ptr<Ui::TNavWKSichernForm> ui;
    bool m_backup = true;
    // The folders this dialog made for the backup folder (typed or made by
    // the button), the deepest first: removed again, as far as they are
    // empty, after a backup into it that did not complete.
    QStringList m_madeFolders;
};

} // namespace rdesk
