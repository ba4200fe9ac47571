/*
 * Copies the files of a report layout set between the report folder and a folder the user types or
 * picks, in either direction. Speichern and Lesen both run SaveOrRead, which lets CheckFolder
 * judge the folder and then calls CopyFolderFiles with source and target set by the direction. The
 * folder is taken from the text of the combo box each time it is needed, so the field itself is
 * the state. The configuration supplies the report folder and the last folder used, and gets the
 * chosen folder back at the end of a run.
 */
#include "report/NavSaveRPF.h"

#include "data/FieldCaption.h"
#include "data/Help.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace rdesk {

namespace {

// A folder as compared with another: absolute, cleaned, without a trailing separator.
QString comparable(const QString &folder)
{
    // Relative names are resolved against the current directory and ".." steps are folded, so
    // "/data/rep/x/../" and "/data/rep" give the same string.
    return paths::withoutSlash(QDir::cleanPath(QDir(QDir::fromNativeSeparators(folder)).absolutePath()));
}

// Letter case is ignored on every platform, so two folders that differ only in case count as one
// here.
bool sameFolder(const QString &a, const QString &b)
{
    return comparable(a).compare(comparable(b), Qt::CaseInsensitive) == 0;
}

// Lists the top level only, hidden files included, sorted by name. Sub-folders such as "Default"
// or "MyRPF" stay out, and a folder that does not exist gives an empty list.
QFileInfoList folderFiles(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Without a cfg the global UrAppCfg is taken, which may be null too; that is why the methods test
// m_cfg before they use it.
TNavSaveRPFForm::TNavSaveRPFForm(QWidget *owner, TUrAppCfg *cfg)
    : QDialog(owner), m_cfg(cfg ? cfg : UrAppCfg)
{
    setObjectName(QStringLiteral("TNavSaveRPFForm"));
    setWindowTitle(QStringLiteral("Berichts-Layouts verwalten"));
    setProperty("HelpContext", HelpContext);
    auto *v = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Ordner mit den Berichts-Layouts"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *gh = new QHBoxLayout(group);
    fld_SaveVerz2 = new QComboBox(group);
    fld_SaveVerz2->setObjectName(QStringLiteral("fld_SaveVerz2"));
    // Editable, so that a folder can be typed that does not exist yet; a save creates it.
    fld_SaveVerz2->setEditable(true);
    fld_SaveVerz2->setMinimumWidth(320);
    btn_Verz = new QToolButton(group);
    btn_Verz->setObjectName(QStringLiteral("btn_Verz"));
    btn_Verz->setText(QStringLiteral("..."));
    btn_Verz->setToolTip(QStringLiteral("Klicken Sie hier, um den Ordner auszuwaehlen"));
    btn_CreateFolderMan = new QToolButton(group);
    btn_CreateFolderMan->setObjectName(QStringLiteral("btn_CreateFolderMan"));
    btn_CreateFolderMan->setText(QStringLiteral("+"));
    btn_CreateFolderMan->setToolTip(QStringLiteral("Neuer Ordner"));
    gh->addWidget(fld_SaveVerz2, 1);
    gh->addWidget(btn_Verz);
    gh->addWidget(btn_CreateFolderMan);
    v->addWidget(group);
    auto *note = new QLabel(this);
    note->setObjectName(QStringLiteral("lb_Hinweis"));
    note->setWordWrap(true);
    v->addWidget(note);
    btn_Save = new QPushButton(QStringLiteral("&Speichern"), this);
    btn_Save->setObjectName(QStringLiteral("btn_Save"));
    btn_Read = new QPushButton(QStringLiteral("&Lesen"), this);
    btn_Read->setObjectName(QStringLiteral("btn_Read"));
    btn_Abbruch = new QPushButton(QStringLiteral("S&chliessen"), this);
    btn_Abbruch->setObjectName(QStringLiteral("btn_Abbruch"));
    auto *btn_Hilfe = new QPushButton(QStringLiteral("&Hilfe"), this);
    btn_Hilfe->setObjectName(QStringLiteral("btn_Hilfe"));
    connect(btn_Hilfe, &QPushButton::clicked, this, [] { runGuarded([] { ShowHelpContext(HelpContext); }); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btn_Save);
    buttons->addWidget(btn_Read);
    buttons->addStretch(1);
    buttons->addWidget(btn_Abbruch);
    buttons->addWidget(btn_Hilfe);
    v->addLayout(buttons);
    connect(btn_Save, &QPushButton::clicked, this, [this] { runGuarded([this] { SaveOrRead(true); }); });
    connect(btn_Read, &QPushButton::clicked, this, [this] { runGuarded([this] { SaveOrRead(false); }); });
    connect(btn_Verz, &QToolButton::clicked, this, [this] { runGuarded([this] { VerzClick(); }); });
    connect(btn_CreateFolderMan, &QToolButton::clicked, this,
            [this] { runGuarded([this] { CreateFolderManClick(); }); });
    connect(btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
    // Set after TranslateComponent because the note is put together from pieces that are each
    // translated on their own.
    note->setText(Translate(QStringLiteral("Sie koennen Ihre angepassten Berichts-Layouts in den ausgewaehlten "
                                           "Ordner speichern. Von dort koennen Sie sie jederzeit wieder ins "
                                           "Programm einlesen."))
                  + QStringLiteral("\n\n") + Translate(QStringLiteral("Beachten Sie:")) + u'\n'
                  + Translate(QStringLiteral("Benutzen Sie diese Funktion, um mehrere Saetze von verschiedenen "
                                             "Berichts-Layouts fuer verschiedene Wettkampf-Typen zu verwalten.")));
    ShowLastFolder();
}

QString TNavSaveRPFForm::ReportFolder() const
{
    return m_cfg ? m_cfg->ReportDir : QString();
}

// The field shows native separators, while the rest of the class works with "/"; blanks around the
// typed name are dropped.
QString TNavSaveRPFForm::ChosenFolder() const
{
    return QDir::fromNativeSeparators(fld_SaveVerz2->currentText().trimmed());
}

void TNavSaveRPFForm::ShowLastFolder()
{
    QString folder = m_cfg ? m_cfg->RPFSave : QString();
    // With the report folder "/data/rep" this proposes "/data/rep/MyRPF". CheckFolder accepts
    // that, and since folderFiles does not descend, a set kept there is not copied into itself.
    if (folder.isEmpty())
        folder = paths::withSlash(ReportFolder()) + QStringLiteral("MyRPF");
    fld_SaveVerz2->setCurrentText(QDir::toNativeSeparators(folder));
}

void TNavSaveRPFForm::VerzClick()
{
    const QString folder = QFileDialog::getExistingDirectory(this, windowTitle(), ChosenFolder());
    // Cancelling the folder dialog gives an empty string and leaves the field as it was.
    if (!folder.isEmpty())
        fld_SaveVerz2->setCurrentText(QDir::toNativeSeparators(folder));
}

// Creates nothing, it only tells the user to type the name; the folder itself is made by
// CheckFolder when saving.
void TNavSaveRPFForm::CreateFolderManClick()
{
    ShowInfo(btn_CreateFolderMan->toolTip(),
             QStringLiteral("Tippen Sie einfach den Namen fuer den neuen Ordner in das Feld ein!"));
}

bool TNavSaveRPFForm::HasLayouts(const QString &folder)
{
    const QFileInfoList files = folderFiles(folder);
    // Only the part after the last dot counts, so "a.b.RPF" is a layout. A missing folder has no
    // files and gives false.
    return std::any_of(files.cbegin(), files.cend(), [](const QFileInfo &f) {
        return f.suffix().compare(QLatin1String("rpf"), Qt::CaseInsensitive) == 0;
    });
}

bool TNavSaveRPFForm::CheckFolder(bool save)
{
    const QString folder = ChosenFolder();
    // Has to come before the comparison below, because QDir takes an empty name as the current
    // directory.
    if (folder.isEmpty()) {
        return ShowFieldError(fld_SaveVerz2, QStringLiteral("unvollstaendige Eingabe"));
    }
    const QString report = ReportFolder();
    // Refused for saving and for reading alike, and before mkpath can create anything.
    if (sameFolder(folder, report) || sameFolder(folder, paths::withSlash(report) + QStringLiteral("Default"))) {
        ShowError(QStringLiteral("Das ist ein interner Ordner des Programms.\\\\nBitte waehlen Sie einen anderen "
                                 "Ordner!"));
        return false;
    }
    if (save) {
        // Creates missing parent folders too and also succeeds for a folder that exists. Saving
        // over an earlier set therefore works, and its files are replaced without a question; only
        // reading asks.
        if (!QDir().mkpath(folder)) {
            ShowError(QStringLiteral("Ordner kann nicht erstellt werden"));
            return false;
        }
        return true;
    }
    // One ".rpf" file is enough to pass, but the copy then takes the other files of the folder as
    // well, lock files excepted.
    if (!HasLayouts(folder)) {
        ShowError(QStringLiteral("Keine Berichts-Layouts in diesem Ordner gefunden"));
        return false;
    }
    return AskYesNoDefaultNo(QStringLiteral("Lesen von Berichts-Layouts"),
                             QStringLiteral("Die aktuellen Berichts-Layouts werden ueberschrieben."));
}

bool TNavSaveRPFForm::CopyFolderFiles(const QString &from, const QString &to)
{
    for (const QFileInfo &file : folderFiles(from)) {
        if (file.suffix().compare(QLatin1String("lck"), Qt::CaseInsensitive) == 0)
            continue;
        const QString target = paths::withSlash(to) + file.fileName();
        // Copy beside the target, then replace it: a failed copy leaves the old file.
        const QString temp = target + QStringLiteral(".tmp~");
        // QFile::copy does not overwrite, so a temporary file left by a broken run would make the
        // copy fail.
        QFile::remove(temp);
        // The order matters: the old file is removed only once the copy is complete, and it must
        // be gone before the rename, which does not overwrite either.
        const bool ok = QFile::copy(file.filePath(), temp)
                        && (!QFileInfo::exists(target) || QFile::remove(target)) && QFile::rename(temp, target);
        if (!ok) {
            QFile::remove(temp);
            ShowError(QStringLiteral("Es konnten nicht alle Dateien kopiert werden.\\\\nZuwenig Platz auf dem "
                                     "Ziel-Medium."));
            // Files copied before the failure stay in the target; CopiedFiles tells how many there
            // were.
            return false;
        }
        ++CopiedFiles;
        // Null when the method is called on its own, outside SaveOrRead.
        if (m_progress)
            m_progress->setValue(m_progress->value() + 1);
    }
    return true;
}

void TNavSaveRPFForm::SaveOrRead(bool save)
{
    if (!CheckFolder(save))
        return;
    const QString folder = ChosenFolder();
    const QString report = ReportFolder();
    // The null button text leaves out the cancel button, so a run cannot be stopped halfway. The
    // bar starts at 1 and moves one step per copied file: with a count of 8, a save has the
    // maximum 9.
    QProgressDialog progress(Translate(save ? QStringLiteral("Speichere Berichts-Layouts")
                                            : QStringLiteral("Lese Berichts-Layouts")),
                             QString(), 0, save ? CountFiles(report) + 1 : CountFiles(folder) + 2, this);
    progress.setWindowTitle(windowTitle());
    // Shows the bar at once; by default Qt waits some seconds first.
    progress.setMinimumDuration(0);
    progress.setValue(1);
    m_progress = &progress;
    CopiedFiles = 0;
    if (save)
        CopyFolderFiles(report, folder);
    else
        CopyFolderFiles(folder, report);
    // Points to a local dialog, so it must be cleared before this method returns.
    m_progress = nullptr;
    if (m_cfg) {
        // Remembered after a read as well as after a save; ShowLastFolder offers it the next time.
        m_cfg->RPFSave = QDir::toNativeSeparators(folder);
        m_cfg->Save();
    }
    // Skipped lock files and the extra step of a read would leave the bar short of its end.
    progress.setValue(progress.maximum());
    accept();
}

} // namespace rdesk
