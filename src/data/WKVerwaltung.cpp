#include "data/WKVerwaltung.h"

#include "data/Allgemein.h"
#include "data/EventUi.h"
#include "data/ParkedEvents.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "platform/Paths.h"
#include "platform/db/Backup.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Locks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace rdesk {

namespace {

const QString kCopyFailed =
    QStringLiteral("Es konnten nicht alle Dateien kopiert werden.\\\\nZuwenig Platz auf dem Ziel-Medium.");

// How long a backup with a progress box waits for a database another
// program holds locked before it gives up (the user may give up before).
constexpr int kLockedBackupWaitMs = 5 * 60 * 1000;

std::function<bool(const QString &)> &copyFault()
{
    static std::function<bool(const QString &)> fault;
    return fault;
}

bool faulty(const QString &targetPath)
{
    return copyFault() && copyFault()(targetPath);
}

// Copies one plain file over `to`: written under a temporary name, on the
// disk before it is renamed into place, and done once its folder is synced
// after the rename; a failed copy leaves the old file.
bool copyFile(const QString &from, const QString &to)
{
    if (faulty(to))
        return false;
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(from, part))
        return false;
    if (!paths::syncToDisk(part) || !paths::renameSynced(part, to)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

void step(IProgressBox *box)
{
    if (box)
        box->StepIt();
}

} // namespace

void SetFileCopyFault(std::function<bool(const QString &)> fault)
{
    copyFault() = std::move(fault);
}

bool IsLeftOutOfCopy(const QString &fileName)
{
    const QString lower = fileName.toLower();
    return lower.endsWith(QStringLiteral(".lck")) || lower.endsWith(QStringLiteral("-journal"))
           || lower.endsWith(QStringLiteral("-wal")) || lower.endsWith(QStringLiteral("-shm"))
           || lower.endsWith(QStringLiteral(".part"));
}

QStringList CopyableFiles(const QString &folder)
{
    QStringList files;
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (!IsLeftOutOfCopy(name))
            files << name;
    }
    return files;
}

bool LockAllTablesSole(const QString &folder, const QStringList &tables, std::vector<db::TableLockHandle> &locks)
{
    try {
        for (const QString &table : tables)
            locks.push_back(db::LockRegistry::acquire(folder, table, db::LockMode::Sole));
        return true;
    } catch (const db::EDatabaseError &) {
        locks.clear();
        return false;
    }
}

bool BackupDatabase(const QString &fromFolder, const QString &toFolder, QString *error, const db::TBackupWait &wait,
                    bool *locked)
{
    if (locked)
        *locked = false;
    if (faulty(db::Database::filePathFor(toFolder)))
        return false;
    return db::BackupDatabaseFile(db::Database::filePathFor(fromFolder), db::Database::filePathFor(toFolder),
                                  error, wait, locked);
}

bool CopyEventFiles(const QString &from, const QString &to, IProgressBox *box, TCopyProblem *problem)
{
    auto fail = [problem](TCopyProblem why) {
        if (problem)
            *problem = why;
        return false;
    };
    if (problem)
        *problem = TCopyProblem::None;
    if (!QDir().mkpath(to))
        return fail(TCopyProblem::Failed);
    const QString dbName = QFileInfo(db::Database::filePathFor(from)).fileName();
    QStringList names = CopyableFiles(from);
    // The database first: a lock of another program stops the copy before
    // any other file is written.
    if (names.removeAll(dbName) > 0) {
        db::TBackupWait wait;
        bool asked = false;
        if (box) {
            wait.timeoutMs = kLockedBackupWaitMs;
            wait.keepWaiting = [box, &asked] {
                if (!asked) {
                    asked = true;
                    box->SetText(QStringLiteral("Datei von anderem Benutzer gesperrt"));
                    box->SetCancellable(true);
                }
                return !box->Cancelled();
            };
        }
        bool locked = false;
        const bool ok = BackupDatabase(from, to, nullptr, wait, &locked);
        if (asked) {
            box->SetCancellable(false);
            box->SetText(QString());
        }
        if (!ok)
            return fail(locked ? TCopyProblem::Locked : TCopyProblem::Failed);
        step(box);
    }
    for (const QString &name : names) {
        if (!copyFile(QDir(from).filePath(name), QDir(to).filePath(name)))
            return fail(TCopyProblem::Failed);
        step(box);
    }
    return true;
}

bool BackupEvent(TUrWKDaten &daten, const QString &targetFolder, IProgressBox *box)
{
    const QString target = paths::withoutSlash(targetFolder);
    QStringList made;
    bool ok = paths::makeFolderSynced(target, &made);
    const QString work = QDir(target).filePath(QStringLiteral("~Sicherung.part"));
    paths::removeTree(work); // left by an interrupted backup
    TCopyProblem problem = TCopyProblem::None;
    ok = ok && CopyEventFiles(daten.EventFolder, work, box, &problem);
    if (ok) {
        const QString chipLog = daten.ChipLogFileName(0, 0);
        if (QFileInfo::exists(chipLog))
            ok = copyFile(chipLog, QDir(work).filePath(TUrWKDaten::ShortChipLogFileName(0)));
    }
    // every file is there: each replaces its older copy in one step
    for (const QString &name : QDir(work).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!ok)
            break;
        ok = ::rename(QFile::encodeName(QDir(work).filePath(name)).constData(),
                      QFile::encodeName(QDir(target).filePath(name)).constData())
             == 0;
    }
    // The backup is done once the renames are on the disk, and the target
    // folder's name in its parent (also where another made the folder).
    if (ok)
        ok = paths::syncToDisk(target) && paths::syncToDisk(paths::folderOf(target));
    paths::removeTree(work);
    if (!ok) {
        for (const QString &folder : std::as_const(made))
            QDir().rmdir(folder); // only when nothing is in it
        if (problem == TCopyProblem::Locked)
            ShowDbError(QStringLiteral("Datei von anderem Benutzer gesperrt"),
                        db::Database::filePathFor(daten.EventFolder));
        else
            ShowError(kCopyFailed);
    }
    return ok;
}

TReplaceResult ReplaceEventFiles(TUrWKDaten &daten, int n, const QString &sourceFolder, IProgressBox *box,
                                 const std::function<void(const QString &)> &prepare)
{
    const QString folder = paths::withoutSlash(daten.DataFolderPath(std::uint16_t(n)));
    RestoreParkedEvents(daten.DataFolderPath(0), EventFolderPrefix);
    std::vector<db::TableLockHandle> locks;
    if (!LockAllTablesSole(folder, daten.TableNames, locks))
        return TReplaceResult::InUse;
    const QString base = daten.DataFolderPath(0);
    const QString name = daten.EventFolderName(std::uint16_t(n));
    const QString work = base + QLatin1Char('~') + name + QStringLiteral(".new");
    const QString parked = base + ParkedEventFolderName(name);
    paths::removeTree(work); // left by an interrupted run
    paths::removeTree(parked);
    bool ok = false;
    try {
        ok = CopyEventFiles(paths::withoutSlash(sourceFolder), work, box);
        if (ok && prepare)
            prepare(work);
    } catch (...) {
        paths::removeTree(work);
        throw;
    }
    // what the new event holds is on the disk under its work name before the
    // exchange, which is done once the data folder is synced
    if (ok)
        ok = paths::syncToDisk(work) && paths::exchangeFolders(work, folder, parked);
    // after an exchange the work folder (or the parked one) holds the old files
    paths::removeTree(work);
    paths::removeTree(parked);
    return ok ? TReplaceResult::Replaced : TReplaceResult::Failed;
}

TReplaceResult RestoreEvent(TUrWKDaten &daten, const QString &backupFolder, IProgressBox *box)
{
    const TReplaceResult result = ReplaceEventFiles(daten, UrWKCfg->WKNr, backupFolder, box);
    if (result == TReplaceResult::InUse) {
        ShowError(QStringLiteral("Der Wettkampf kann nicht wiederhergestellt werden, weil seine Daten auf "
                                 "diesem oder einem anderen Rechner geoeffnet sind."));
        return result;
    }
    if (result == TReplaceResult::Failed) {
        ShowError(kCopyFailed);
        return result;
    }
    const QString chipLog = daten.ChipLogFileName(0, 0);
    const bool removed = QFileInfo::exists(chipLog) && QFile::remove(chipLog);
    const QString saved = QDir(backupFolder).filePath(TUrWKDaten::ShortChipLogFileName(0));
    if (QFileInfo::exists(saved)) {
        QDir().mkpath(QFileInfo(chipLog).absolutePath());
        if (!copyFile(saved, chipLog))
            ShowError(kCopyFailed); // the event itself is restored
    } else if (removed && !paths::syncToDisk(paths::folderOf(chipLog))) {
        ShowError(kCopyFailed); // the event's older chip log may come back
    }
    step(box);
    return result;
}

} // namespace rdesk
