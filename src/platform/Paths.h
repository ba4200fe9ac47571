#pragma once
// Where the program keeps its files.

#include <QString>
#include <QStringList>

#include <functional>

namespace rdesk::paths {

// The program folder: the folder of the executable when it is writable, else
// the user's data folder. Tests set it to a temporary folder.
QString programFolder();
void setProgramFolder(const QString &folder); // empty restores the default

// The program file's name without folder and extension ("rdesk3").
QString programName();
void setProgramName(const QString &name);     // empty restores the default

// The application settings file: <program folder>/<program name>.ini, in
// the spelling it has on disk. Every part of the program that keeps settings
// there (the settings object, the serial port settings) uses this name.
QString settingsFile();

// `folder` + separator + `name`, where an existing entry whose name differs
// only in letter case is returned in its own spelling (Windows matches names
// without regard to case; this platform does not).
QString findCaseInsensitive(const QString &folder, const QString &name);

// The one pair of helpers for trailing separators ("/" or "\\"):
// withSlash appends a "/" when there is none; withoutSlash removes every
// trailing separator but keeps a folder that is only a separator ("/").
QString withSlash(const QString &folder);
QString withoutSlash(const QString &folder);

// True when `path` names anything, a symbolic link whose target is missing
// included.
bool entryExists(const QString &path);

// Removes `path` with everything in it. A symbolic link (to a folder or
// anywhere else) is removed itself: what it points to is never touched, at
// the top or further down. True when nothing is left; a missing path is true.
bool removeTree(const QString &path);

// Exchanges the names of two existing folders in one step where the file
// system can (the same folder never seen missing); elsewhere `to` is moved
// to `parked` first and `from` renamed to `to`. Afterwards `from` (or
// `parked`) names the folder that was `to`, which the caller removes. The
// exchange is done only once the folder holding them is synced (the caller
// syncs `from` before, so that what it built is on the disk under it); when
// that sync fails the names are put back. False when nothing could be done
// (both unchanged).
bool exchangeFolders(const QString &from, const QString &to, const QString &parked);

// ---- Through to the disk ---------------------------------------------------
// A file's data, or a folder's entries (the names made, renamed or removed in
// it), written through to the disk: a file written and renamed into place is
// found under its name with its data after a power cut only once the file and
// then its folder are synced; a folder made only once its parent is. False
// when the disk did not confirm it (or the path cannot be opened): whatever
// waited for the sync is not done.
bool syncToDisk(const QString &path);
// The data of the open file `fd` (its size included) written through; `name`
// names the file for the trace.
bool syncFileData(int fd, const QString &name);
// `from` (a file or a folder) renamed to `to`, a file of that name replaced in
// one step, then the folder of `to` synced. False when either failed. After
// a failed sync a rename that replaced nothing is undone; one that replaced a
// file cannot be (the old file is gone): the new one stays in place, but a
// power cut may still take the rename back.
bool renameSynced(const QString &from, const QString &to);
// The folder of `path` (the folder a rename in it changes).
QString folderOf(const QString &path);
// Makes `folder` with its missing parents, each once its parent is synced
// (so a file later synced in it is found after a power cut); `made` gets the
// folders made, the deepest first (empty when it existed). False when it
// cannot be made; then none of them is left.
bool makeFolderSynced(const QString &folder, QStringList *made = nullptr);

// Tests: `trace` is called with the path of each sync that succeeded, in
// order; `fault` makes the syncs of the paths it returns true for fail.
// Empty functions end them.
void setSyncTrace(std::function<void(const QString &path)> trace);
void setSyncFault(std::function<bool(const QString &path)> fault);

} // namespace rdesk::paths
