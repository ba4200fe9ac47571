#pragma once
// An event folder that is replaced (a new event over an old one, a restore
// of a backup) is swapped in one step where the file system can exchange
// two folders. Where it cannot (some network shares), the old folder is
// first parked as "~" + event folder name + ".old" and the new one renamed
// into its place: a crash between the two renames leaves the event folder
// missing and the old event hidden under the parked name. The parked folder
// is put back when the data folder is opened and before an event folder is
// replaced, so that no later run deletes it as a left-over.

#include <QString>
#include <QStringList>

namespace rdesk {

// Name of the parked folder of event folder `eventFolderName` ("RlyWK0007").
QString ParkedEventFolderName(const QString &eventFolderName);

// Puts back every parked event folder of `dataFolder` (names matched without
// regard to letter case) whose event folder is missing; a parked folder
// beside an existing event folder is left alone. Returns the event folder
// names restored.
QStringList RestoreParkedEvents(const QString &dataFolder, const QString &eventFolderPrefix);

} // namespace rdesk
