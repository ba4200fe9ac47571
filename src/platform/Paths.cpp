/*
 * Finds the program's folder, name and settings file, and changes names on disk so that the change
 * lasts through a power cut. The setters fill two globals that win over what the executable's path
 * gives. The functions that rename or create change the names first, then sync the folders holding
 * them through syncToDisk, and undo the names after a failed sync where that is possible. Both
 * sync functions ask the fault hook first and report success to the trace hook. Globals and hooks
 * have no lock, so they must not be set while another thread uses these functions.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace rdesk::paths {
namespace {
QString g_folder;
QString g_name;
} // namespace

QString programFolder()
{
    if (!g_folder.isEmpty())
        return g_folder;
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QFileInfo fi(exeDir);
    if (!exeDir.isEmpty() && fi.isDir() && fi.isWritable())
        return exeDir;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return data;
}

void setProgramFolder(const QString &folder)
{
    g_folder = folder;
}

QString programName()
{
    if (!g_name.isEmpty())
        return g_name;
    const QString exe = QCoreApplication::applicationFilePath();
    // Only the last suffix is cut: "rdesk3.1.exe" gives "rdesk3.1".
    const QString base = QFileInfo(exe).completeBaseName();
    return base.isEmpty() ? QStringLiteral("rdesk3") : base;
}

void setProgramName(const QString &name)
{
    g_name = name;
}

QString findCaseInsensitive(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // The exact spelling wins, so where "A.ini" and "a.ini" both exist the one asked for is
    // returned.
    if (dir.exists(name))
        return dir.filePath(name);
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    // Without a match the path keeps the spelling asked for, ready for a file to be created.
    return dir.filePath(name);
}

QString settingsFile()
{
    return findCaseInsensitive(programFolder(), programName() + QStringLiteral(".ini"));
}

QString withSlash(const QString &folder)
{
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder;
    return folder + u'/';
}

QString withoutSlash(const QString &folder)
{
    QString f = folder;
    // The size test keeps a lone separator: "a//" becomes "a", "//" becomes "/".
    while (f.size() > 1 && (f.endsWith(u'/') || f.endsWith(u'\\')))
        f.chop(1);
    return f;
}

bool entryExists(const QString &path)
{
    // exists() follows links and is false for a link with a missing target, hence the second test.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

bool removeTree(const QString &path)
{
    const QFileInfo info(path);
    // Must come first: exists() and isDir() look at the link's target.
    if (info.isSymLink())
        return QFile::remove(path);
    if (!info.exists())
        return true;
    if (!info.isDir())
        return QFile::remove(path);
    // QDir lists a folder's entries without following links in them: a link
    // inside is removed as a file
    return QDir(path).removeRecursively();
}

namespace {

std::function<void(const QString &)> &syncTrace()
{
    static std::function<void(const QString &)> trace;
    return trace;
}

std::function<bool(const QString &)> &syncFault()
{
    static std::function<bool(const QString &)> fault;
    return fault;
}

bool synced(const QString &path, bool ok)
{
    if (ok && syncTrace())
        syncTrace()(path);
    return ok;
}

bool renamed(const QString &from, const QString &to)
{
    // The system call replaces an existing file, which QFile::rename refuses to do.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The two names exchanged in one step, or (without it) `to` parked and
// `from` renamed; false with both as they were.
bool swapFolders(const QString &from, const QString &to, const QString &parked, bool &inOneStep)
{
    inOneStep = ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                            QFile::encodeName(to).constData(), RENAME_EXCHANGE)
                == 0;
    if (inOneStep)
        return true;
    // file systems without the exchange (some network shares)
    if (!QDir().rename(to, parked))
        return false;
    if (!QDir().rename(from, to)) {
        // `to` is already parked here, so it gets its name back before failure is reported.
        QDir().rename(parked, to);
        return false;
    }
    return true;
}

// Syncs the folders that hold `paths`, each once; false at the first that
// fails.
bool syncFolders(const QStringList &paths)
{
    // Siblings share a parent, so three paths usually cost one sync.
    QStringList folders;
    for (const QString &p : paths)
        if (!folders.contains(folderOf(p)))
            folders << folderOf(p);
    for (const QString &folder : std::as_const(folders))
        if (!syncToDisk(folder))
            return false;
    return true;
}

} // namespace

bool exchangeFolders(const QString &from, const QString &to, const QString &parked)
{
    bool inOneStep = false;
    if (!swapFolders(from, to, parked, inOneStep))
        return false;
    if (syncFolders({from, to, parked}))
        return true;
    // Not on the disk: the caller is told that nothing was done, so the
    // names go back as they were.
    if (inOneStep) {
        // Exchanging a second time restores both names.
        swapFolders(from, to, parked, inOneStep);
    } else {
        // The new folder must leave `to` before the parked one can return to it.
        QDir().rename(to, from);
        QDir().rename(parked, to);
    }
    syncFolders({from, to, parked});
    return false;
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

bool makeFolderSynced(const QString &folder, QStringList *made)
{
    QStringList missing;
    // Climbs to the nearest existing ancestor: for "/a/b/c" with only "/a" present, `missing` is
    // "/a/b/c", "/a/b".
    for (QString f = QDir::cleanPath(QDir::fromNativeSeparators(folder)); !f.isEmpty() && !entryExists(f);) {
        missing << f;
        const QString parent = folderOf(f);
        if (parent == f)
            break;
        f = parent;
    }
    bool ok = QDir().mkpath(folder);
    // A new name is an entry of its parent, so the parents are synced: "/a/b", then "/a" in that
    // example.
    for (const QString &f : std::as_const(missing))
        ok = ok && syncToDisk(folderOf(f));
    if (!ok) {
        // rmdir removes only empty folders, so the deepest-first order matters.
        for (const QString &f : std::as_const(missing))
            QDir().rmdir(f);
        missing.clear();
    }
    if (made)
        *made = missing;
    return ok;
}

bool syncToDisk(const QString &path)
{
    if (syncFault() && syncFault()(path))
        return false;
    // A read-only descriptor serves files and folders alike; folders cannot be opened for writing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return synced(path, ok);
}

bool syncFileData(int fd, const QString &name)
{
    if (syncFault() && syncFault()(name))
        return false;
    return synced(name, ::fdatasync(fd) == 0);
}

bool renameSynced(const QString &from, const QString &to)
{
    // Asked before the rename, since afterwards `to` exists either way.
    const bool replacing = entryExists(to);
    if (!renamed(from, to))
        return false;
    if (syncToDisk(folderOf(to)))
        return true;
    if (!replacing)
        renamed(to, from);
    return false;
}

void setSyncTrace(std::function<void(const QString &)> trace)
{
    syncTrace() = std::move(trace);
}

void setSyncFault(std::function<bool(const QString &)> fault)
{
    syncFault() = std::move(fault);
}

} // namespace rdesk::paths
