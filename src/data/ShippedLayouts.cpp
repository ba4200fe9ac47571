/*
 * Brings the "Default" folders below the report and the layout folder into line with the shipped
 * ones. Each source folder is read flat, without its sub-folders. Files with equal bytes are left
 * alone, and the others are removed and copied anew. The first failure throws, so files copied
 * before it stay, and a later run skips them as equal.
 */
#include "data/ShippedLayouts.h"

#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rdesk {

namespace {

bool sameFolder(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    // Canonical paths resolve symbolic links but are empty for a path that does not exist, so a
    // missing folder is compared by its cleaned absolute path instead.
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

bool sameContent(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    // Different sizes settle it without reading. A file that cannot be opened counts as different,
    // so the caller goes on to replace it.
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    return fa.readAll() == fb.readAll();
}

[[noreturn]] void cannotCopy(const QString &target)
{
    throw EUserError(Translate(QStringLiteral("Die mitgelieferten Layouts konnten nicht kopiert werden:"))
                     + QLatin1Char(' ') + QDir::toNativeSeparators(target));
}

int copyFolder(const QString &from, const QString &to)
{
    const QDir source(from);
    // Leaving before mkpath keeps a missing source from creating an empty target folder.
    if (!source.exists() || sameFolder(from, to))
        return 0;
    if (!QDir().mkpath(to))
        cannotCopy(to);
    int copied = 0;
    for (const QFileInfo &file : source.entryInfoList(QDir::Files)) {
        const QString target = QDir(to).filePath(file.fileName());
        if (QFileInfo::exists(target)) {
            if (sameContent(file.absoluteFilePath(), target))
                continue;
            // QFile::copy does not overwrite, so the old file has to go first, and Windows refuses
            // to delete a read-only one.
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
            if (!QFile::remove(target))
                cannotCopy(target);
        }
        if (!QFile::copy(file.absoluteFilePath(), target))
            cannotCopy(target);
        // A shipped file may be read-only where it was installed; the copy
        // must be replaceable by the next version's.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
        ++copied;
    }
    return copied;
}

} // namespace

int InstallShippedLayouts(const TUrAppCfg &cfg, const QString &shippedFolder)
{
    if (shippedFolder.isEmpty())
        return 0;
    const QString factory = QStringLiteral("Default");
    int copied = copyFolder(paths::findCaseInsensitive(paths::findCaseInsensitive(shippedFolder, QStringLiteral("Report")), factory),
                            QDir(cfg.ReportDir).filePath(factory));
    copied += copyFolder(paths::findCaseInsensitive(paths::findCaseInsensitive(shippedFolder, QStringLiteral("Layout")), factory),
                         QDir(cfg.LayoutDir).filePath(factory));
    return copied;
}

} // namespace rdesk
