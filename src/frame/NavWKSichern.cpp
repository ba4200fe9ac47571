/*
 * Copies the open event into a backup folder, or a backup folder over the open event; the mode is
 * fixed at construction. The folder field is the shared state: the chooser, the new-folder button
 * and the last used folder write it, CheckFolder and OkClicked read it. OkClicked lets CheckFolder
 * pass first, runs the copy under a progress box, saves the settings and, after a completed
 * restore, calls ConvertRestored. m_madeFolders carries created folders from the check or the
 * button to the clean-up after a failed backup.
 */
#include "frame/NavWKSichern.h"

#include "ui_NavWKSichern.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/EventUi.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "data/WKVerwaltung.h"
#include "data/Help.h"
#include "frame/PmComp.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Locks.h"

#include <QDir>
#include <QFileDialog>

namespace rdesk {

namespace {

const QString kCannotCreateFolder = QStringLiteral("Ordner kann nicht erstellt werden");

} // namespace

TNavWKSichernForm::TNavWKSichernForm(QWidget *owner, bool backup)
    : QDialog(owner), ui(std::make_unique<Ui::TNavWKSichernForm>()), m_backup(backup)
{
    ui->setupUi(this);
    // These marks are set ahead of TranslateComponent, which could not take account of one set
    // after it.
    ui->btn_Verz->setProperty("noTranslation", true);
    ui->btn_CreateFolderMan->setProperty("noTranslation", true);
    TranslateComponent(this);
    if (backup) {
        setWindowTitle(Translate(QStringLiteral("Wettkampf sichern")));
        ui->btn_CreateEvent->hide();
        ui->pn_RestoreWarnung->hide();
    } else {
        setWindowTitle(Translate(QStringLiteral("Wettkampf wiederherstellen")));
        ui->GroupBox1->setTitle(Translate(QStringLiteral("Laufwerk/Ordner mit der Sicherung")));
        ui->GroupBox1->setStyleSheet(QStringLiteral("QGroupBox { color: red; font-weight: bold; }"));
        ui->pn_RestoreWarnung->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
        ui->btn_CreateFolder->hide();
        ui->btn_CreateFolderMan->hide();
    }
    adjustSize();
    ShowLastFolder();
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TNavWKSichernForm::OkClicked);
    connect(ui->btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ui->btn_Hilfe, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
    connectGuarded(ui->btn_Verz, &QToolButton::clicked, this, &TNavWKSichernForm::VerzClicked);
    connectGuarded(ui->btn_CreateFolder, &QPushButton::clicked, this, &TNavWKSichernForm::CreateFolderClicked);
    connectGuarded(ui->btn_CreateFolderMan, &QToolButton::clicked, this, &TNavWKSichernForm::CreateFolderManClicked);
    connectGuarded(ui->btn_CreateEvent, &QPushButton::clicked, this, &TNavWKSichernForm::CreateEventClicked);
}

TNavWKSichernForm::~TNavWKSichernForm() = default;

QString TNavWKSichernForm::Folder() const
{
    return ui->fld_SaveVerz2->text().trimmed();
}

void TNavWKSichernForm::SetFolder(const QString &folder)
{
    ui->fld_SaveVerz2->setText(QDir::toNativeSeparators(folder));
}

void TNavWKSichernForm::ShowLastFolder()
{
    SetFolder(UrAppCfg->SaveDir.isEmpty() ? UrWKDaten->BackupFolder : UrAppCfg->SaveDir);
}

void TNavWKSichernForm::VerzClicked()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, windowTitle(), Folder());
    if (!chosen.isEmpty())
        SetFolder(chosen);
}

// Both modes share the tests on the text. Backup then ends with creating the folder, while restore
// goes on through templates, completeness of the backup and sole access; the question comes last,
// when nothing else stands in the way.
bool TNavWKSichernForm::CheckFolder()
{
    const QString folder = Folder();
    if (folder.isEmpty()) {
        return ShowFieldError(ui->fld_SaveVerz2, QStringLiteral("unvollstaendige Eingabe"));
    }
    // The prefix is looked for anywhere in the path and in any letter case, so a folder below an
    // event folder is refused too.
    if (folder.toUpper().contains(EventFolderPrefix.toUpper())) {
        ShowError(m_backup ? QStringLiteral("Sicherung in einen Wettkampfordner ist nicht moeglich.")
                           : QStringLiteral("Wiederherstellung aus einem anderen Wettkampf ist nicht moeglich."));
        return false;
    }
    if (m_backup) {
        // The copy of the database is consistent while others work on the
        // event: nobody needs to pause.
        QStringList made;
        if (!paths::makeFolderSynced(folder, &made)) {
            ShowError(kCannotCreateFolder);
            return false;
        }
        // An existing folder gives an empty list. The earlier list then stays, since the button
        // may have made this folder before OK came here.
        if (!made.isEmpty())
            m_madeFolders = made;
        return true;
    }
    if (UrWKDaten->CheckEventTemplates() != 0) {
        ShowError(QStringLiteral("Im Moment ist die Wiederherstellung des aktuellen Wettkampfes nicht moeglich."));
        return false;
    }
    // a folder without the database or WK.CFG holds no backup at all
    const QString from = QDir::fromNativeSeparators(folder);
    if (!QFileInfo::exists(db::Database::filePathFor(from)) || !QFileInfo::exists(from + QStringLiteral("/WK.CFG"))
        || UrWKDaten->CheckEventTables(from) != 0) {
        ShowError(QStringLiteral("Im gewaehlten Ordner sind die Wettkampfdateien nicht vollstaendig."));
        return false;
    }
    {
        // The locks serve as a test for other users; the handles go out of scope with this block,
        // before the question and before RestoreEvent.
        std::vector<db::TableLockHandle> locks;
        if (!LockAllTablesSole(UrWKDaten->EventFolder, UrWKDaten->TableNames, locks)) {
            ShowError(QStringLiteral("Der Wettkampf kann nicht wiederhergestellt werden, weil seine Daten auf "
                                     "diesem oder einem anderen Rechner geoeffnet sind."));
            return false;
        }
    }
    // isVisibleTo tells whether the button itself was hidden, whatever the state of the dialog.
    // CreateEventClicked hides it after making a new event, and overwriting that one needs no
    // question.
    if (ui->btn_CreateEvent->isVisibleTo(this)
        && !AskYesNoDefaultNo(QStringLiteral("Wettkampf wiederherstellen"),
                              QStringLiteral("Der aktuelle Wettkampf wird mit der Sicherung ueberschrieben."))) {
        return false;
    }
    return true;
}

void TNavWKSichernForm::OkClicked()
{
    // MoveFocusTo lets a TPmEdit that is being left run its check. silentAbort ends the handler
    // here, so nothing below runs after a refusal.
    if (!MoveFocusTo(ui->btn_OK) || !CheckFolder())
        silentAbort();
    const QString folder = QDir::fromNativeSeparators(Folder());
    bool done = false;
    {
        auto box = UrWKDaten->EventUi().CreateProgressBox(
            windowTitle(), m_backup ? QStringLiteral("Sicherung laeuft ...") : QStringLiteral("Wiederherstellung laeuft ..."));
        // With 12 files to copy the range is 1 to 13 for a backup and 1 to 14 for a restore.
        box->SetRange(1, m_backup ? CountFiles(UrWKDaten->EventFolder) + 1 : CountFiles(folder) + 2);
        box->Show();
        bool removed = false;
        if (m_backup) {
            done = BackupEvent(*UrWKDaten, folder, box.get());
            // folders made for this backup are not left behind empty
            if (!done && !m_madeFolders.isEmpty() && m_madeFolders.first() == QDir::cleanPath(folder)) {
                // rmdir removes empty folders alone, and the deepest comes first. If b and c were
                // made for a/b/c, c goes before b; the loop stops at the first one that stays, as
                // its parents then cannot be empty.
                for (const QString &made : std::as_const(m_madeFolders)) {
                    if (!QDir().rmdir(made))
                        break;
                    removed = true;
                }
                m_madeFolders.clear();
            }
        } else {
            done = RestoreEvent(*UrWKDaten, folder, box.get()) == TReplaceResult::Replaced;
        }
        // A folder just removed is not kept as the next start folder; one that still exists is,
        // even if the run failed.
        if (!removed)
            UrAppCfg->SaveDir = folder;
        UrAppCfg->Save();
    }
    if (!m_backup && done && !ConvertRestored())
        return; // the dialog stays open
    accept();
}

// WK.CFG of the restored event is read again; older data is converted, and
// a backup of an event without identity gives it one.
bool TNavWKSichernForm::ConvertRestored()
{
    // The settings in memory still describe the event before the restore, so without this the old
    // DBVersion would be compared.
    UrWKCfg->Load();
    if (UrWKCfg->DBVersion != CurrentDBVersion) {
        if (!AskOkCancel(QStringLiteral("Wettkampf aus frueherer Version"),
                         Translate(QStringLiteral("Die Daten dieses Wettkampfes stammen aus einer aelteren Version."))
                             + QStringLiteral("\r\n")
                             + Translate(QStringLiteral("Sie werden jetzt in das aktuelle Format konvertiert."))))
            return false;
        if (!UrWKDaten->ConvertEventData())
            return false;
    }
    UrWKDaten->GiveEventIdentity();
    return true;
}

void TNavWKSichernForm::CreateFolderClicked()
{
    const QString folder = UrWKDaten->BackupName();
    QStringList made;
    if (!paths::makeFolderSynced(folder, &made)) {
        ShowError(kCannotCreateFolder);
        return;
    }
    if (!made.isEmpty())
        m_madeFolders = made;
    SetFolder(folder);
}

void TNavWKSichernForm::CreateFolderManClicked()
{
    ShowInfo(ui->btn_CreateFolderMan->toolTip(),
             QStringLiteral("Tippen Sie einfach den Namen fuer den neuen Ordner in das Feld ein!"));
}

// The new event takes the number after the highest one, so 7 leads to 8; the restore then goes
// into it.
void TNavWKSichernForm::CreateEventClicked()
{
    const auto n = std::uint16_t(UrWKDaten->HighestEventNumber() + 1);
    const int result = UrWKDaten->CreateEvent(n);
    UrAppCfg->SetWKI(UrWKCfg->WKNr);
    if (result != 0) {
        ShowError(QStringLiteral("Der Wettkampf konnte nicht erzeugt werden."));
        accept();
        return;
    }
    // Hiding the button also switches off the overwrite question in CheckFolder and prevents a
    // second new event from this dialog.
    ui->btn_CreateEvent->hide();
    ui->GroupBox1->setStyleSheet(QString());
    ui->pn_RestoreWarnung->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
    ui->pn_RestoreWarnung->setText(Translate(QStringLiteral("Wiederherstellung in einen neuen Wettkampf")));
}

} // namespace rdesk
