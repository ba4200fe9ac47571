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

} // namespace rdesk::paths
