#pragma once
// Where the program keeps its files.

#include <QString>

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
// `parked`) names the folder that was `to`, which the caller removes. False
// when nothing could be done (both unchanged).
bool exchangeFolders(const QString &from, const QString &to, const QString &parked);

} // namespace rdesk::paths
