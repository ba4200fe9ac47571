/*
 * Names parked event folders and renames them back. RestoreParkedEvents recognises them by a
 * pattern that has to mirror ParkedEventFolderName, so a change to the "~" or ".old" needs both
 * places.
 */
#include "data/ParkedEvents.h"

#include "platform/Paths.h"

#include <QDir>
#include <QRegularExpression>

namespace rdesk {

QString ParkedEventFolderName(const QString &eventFolderName)
{
    return QLatin1Char('~') + eventFolderName + QStringLiteral(".old");
}

QStringList RestoreParkedEvents(const QString &dataFolder, const QString &eventFolderPrefix)
{
    QStringList restored;
    const QDir dir(paths::withoutSlash(dataFolder));
    // An empty path would make QDir stand for the current directory.
    if (dataFolder.isEmpty() || !dir.exists())
        return restored;
    // With prefix "RlyWK", "~rlywk0007.old" matches, captures "0007" and becomes "RlyWK0007".
    const QRegularExpression parked(QStringLiteral("^~%1(\\d{4})\\.old$").arg(QRegularExpression::escape(eventFolderPrefix)),
                                    QRegularExpression::CaseInsensitiveOption);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QRegularExpressionMatch m = parked.match(name);
        if (!m.hasMatch())
            continue;
        const QString eventName = eventFolderPrefix + m.captured(1); // in the program's spelling
        // the event folder in any letter case counts as there
        if (paths::entryExists(paths::findCaseInsensitive(dir.path(), eventName)))
            continue;
        // A failed rename is left out of the result; the folder stays parked for the next call.
        if (QDir().rename(dir.filePath(name), dir.filePath(eventName)))
            restored << eventName;
    }
    return restored;
}

} // namespace rdesk
