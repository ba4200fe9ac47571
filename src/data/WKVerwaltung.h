#pragma once
// Whole-event work on folders: backing up an event, restoring a backup over
// the open event and copying an event's files, without any window.
//
// An event folder holds its database "rdesk.db", the configuration WK.CFG,
// lock files "<Table>.lck" and, while a write is under way, the database's
// journal. A copy never takes a lock file or a journal side file; the
// database of a folder that is in use is copied through SQLite's online
// backup, which gives a consistent picture even while other computers write.
//
// Replacing an event's files (restore, whole-event copy) needs sole access
// to every table of the event and is built beside the event in a work folder
// "~RlyWKnnnn.new" that replaces the event folder in one exchange only when
// it is complete: a failure leaves the event as it was.

#include "platform/db/Backup.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace rdesk {

namespace db {
class TableLockHandle;
}

class IProgressBox;
class TUrWKDaten;

// True for the names a copy of an event folder leaves out: lock files
// (".lck" in any letter case) and the database's journal side files
// ("-journal", "-wal", "-shm").
bool IsLeftOutOfCopy(const QString &fileName);

// The files of `folder` (no sub-folders) that a copy takes, sorted by name.
QStringList CopyableFiles(const QString &folder);

// Sole access to every table in `tables` of the database in `folder`, held
// as long as the handles live: no cursor of this program and no other
// computer has any of them open. False (and no handle) when one is in use.
bool LockAllTablesSole(const QString &folder, const QStringList &tables, std::vector<db::TableLockHandle> &locks);

// Writes a consistent copy of the database of `fromFolder` to the database
// file of `toFolder` (replacing it) through SQLite's online backup; written
// under a temporary name and renamed into place when complete. Other
// connections may read and write the source meanwhile; a source another
// program holds locked is waited for as `wait` says. False on any error
// (nothing shown; `error` tells why, `locked` whether the source stayed
// locked).
bool BackupDatabase(const QString &fromFolder, const QString &toFolder, QString *error = nullptr,
                    const db::TBackupWait &wait = {}, bool *locked = nullptr);

// Why a copy of event files stopped.
enum class TCopyProblem { None, Locked, Failed };

// Copies the files of `from` to `to` (created when missing) over the files of
// the same name: the database first, through BackupDatabase, then every other
// file (CopyableFiles) as it is. Each file steps the progress box. While
// another program holds the database locked the box says so and offers
// "Abbrechen". False at the first file that cannot be copied (the copy stops
// there; nothing shown; `problem` tells why).
bool CopyEventFiles(const QString &from, const QString &to, IProgressBox *box, TCopyProblem *problem = nullptr);

// The backup of the open event into `target`: the files of the event folder
// and the chip log (when it exists, as "silog.sid"), gathered in a work
// folder inside `target` and moved in only when every file was copied: a
// failed or cancelled backup leaves `target` as it was. True only once the
// files, the target folder after the moves and its parent are synced to the
// disk (a failed sync is a failure: the files may be in place, but not after
// a power cut). A database another
// program kept locked (or the user gave up waiting) shows "Datei von anderem
// Benutzer gesperrt"; any other failure "Es konnten nicht alle Dateien
// kopiert werden.\\nZuwenig Platz auf dem Ziel-Medium."; the result is false
// then.
bool BackupEvent(TUrWKDaten &daten, const QString &target, IProgressBox *box);

// Replaces the files of event `n` by those of `sourceFolder` (a backup or
// another event's folder): holds sole access to every table of the event,
// builds the copy in the work folder and exchanges the folders. The result:
enum class TReplaceResult { Replaced, InUse, Failed };
// InUse: the event's tables are open in a window of this program or on
// another computer (nothing changed; no message). Failed: a file could not
// be copied, or the folders could not be exchanged and the exchange synced to
// the disk (nothing changed; no message). `prepare` runs on the complete work
// folder before the exchange (it may throw; then nothing changes). Replaced
// is returned only once the new files and the exchange are on the disk.
TReplaceResult ReplaceEventFiles(TUrWKDaten &daten, int n, const QString &sourceFolder, IProgressBox *box,
                                 const std::function<void(const QString &workFolder)> &prepare = {});

// Restores the backup in `backupFolder` over the open event: ReplaceEventFiles,
// then the event's chip log is replaced by "silog.sid" of the backup (deleted
// when the backup has none). Messages: "Der Wettkampf kann nicht
// wiederhergestellt werden, weil seine Daten auf diesem oder einem anderen
// Rechner geoeffnet sind." (InUse) and "Es konnten nicht alle Dateien
// kopiert werden.\\nZuwenig Platz auf dem Ziel-Medium." (Failed).
TReplaceResult RestoreEvent(TUrWKDaten &daten, const QString &backupFolder, IProgressBox *box);

// Tests: called before each file of a folder copy with its target path; a
// true result makes that copy fail as a full or broken medium would. Empty:
// none.
void SetFileCopyFault(std::function<bool(const QString &targetPath)> fault);

} // namespace rdesk
