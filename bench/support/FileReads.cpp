/*
 * Counts what SQLite reads from main database files by wrapping its default VFS. CountFileReads
 * registers a copy of that VFS whose xOpen puts a CountingFile in front of the inner layer's file.
 * From then on SQLite calls the methods in kMethods, which mostly pass straight through, while
 * xRead also adds to the file's counter. The counters live in g_bytes by canonical path, where
 * FileBytesRead looks them up and ForgetFileReads resets them.
 */
#include "FileReads.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <map>

namespace rdesk::bench {

namespace {

// Null until the layer is installed, which is also how CountFileReads knows it has already run.
sqlite3_vfs *g_inner = nullptr;
sqlite3_vfs g_counting;
std::map<QString, qint64> g_bytes; // nodes stay where they are: files keep their counter

// A file of the counting layer: its own head, then the inner layer's file.
struct CountingFile
{
    // Must stay the first member: SQLite passes a sqlite3_file pointer, which is cast back to
    // CountingFile.
    sqlite3_file base;
    sqlite3_file *inner;
    qint64 *bytes; // null: not counted (journals, temporary files)
};

sqlite3_file *innerOf(sqlite3_file *f)
{
    return reinterpret_cast<CountingFile *>(f)->inner;
}

// Only the inner file is closed; the counter stays in g_bytes, so the total can still be read
// afterwards.
int xClose(sqlite3_file *f)
{
    sqlite3_file *inner = innerOf(f);
    const int rc = inner->pMethods ? inner->pMethods->xClose(inner) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
}
// Adds the amount asked for, before the inner read runs and whatever it returns.
int xRead(sqlite3_file *f, void *buf, int amount, sqlite3_int64 offset)
{
    auto *file = reinterpret_cast<CountingFile *>(f);
    if (file->bytes)
        *file->bytes += amount;
    return file->inner->pMethods->xRead(file->inner, buf, amount, offset);
}
int xWrite(sqlite3_file *f, const void *buf, int amount, sqlite3_int64 offset)
{
    return innerOf(f)->pMethods->xWrite(innerOf(f), buf, amount, offset);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return innerOf(f)->pMethods->xTruncate(innerOf(f), size);
}
int xSync(sqlite3_file *f, int flags)
{
    return innerOf(f)->pMethods->xSync(innerOf(f), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return innerOf(f)->pMethods->xFileSize(innerOf(f), size);
}
int xLock(sqlite3_file *f, int level)
{
    return innerOf(f)->pMethods->xLock(innerOf(f), level);
}
int xUnlock(sqlite3_file *f, int level)
{
    return innerOf(f)->pMethods->xUnlock(innerOf(f), level);
}
int xCheckReservedLock(sqlite3_file *f, int *out)
{
    return innerOf(f)->pMethods->xCheckReservedLock(innerOf(f), out);
}
int xFileControl(sqlite3_file *f, int op, void *arg)
{
    return innerOf(f)->pMethods->xFileControl(innerOf(f), op, arg);
}
int xSectorSize(sqlite3_file *f)
{
    return innerOf(f)->pMethods->xSectorSize(innerOf(f));
}
int xDeviceCharacteristics(sqlite3_file *f)
{
    return innerOf(f)->pMethods->xDeviceCharacteristics(innerOf(f));
}
int xShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
{
    return innerOf(f)->pMethods->xShmMap(innerOf(f), page, size, extend, out);
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return innerOf(f)->pMethods->xShmLock(innerOf(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file *f)
{
    innerOf(f)->pMethods->xShmBarrier(innerOf(f));
}
int xShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return innerOf(f)->pMethods->xShmUnmap(innerOf(f), deleteFlag);
}
// Pages the engine would map into memory are read from the file instead
// (no mapping), so that every byte it takes passes xRead.
int xFetch(sqlite3_file *, sqlite3_int64, int, void **out)
{
    *out = nullptr;
    return SQLITE_OK;
}
int xUnfetch(sqlite3_file *, sqlite3_int64, void *)
{
    // Nothing was mapped, so there is nothing to release.
    return SQLITE_OK;
}

// The leading 3 is the interface version; SQLite uses xFetch and xUnfetch only from version 3 on.
const sqlite3_io_methods kMethods = {3,         xClose,        xRead,       xWrite,   xTruncate,
                                     xSync,     xFileSize,     xLock,       xUnlock,  xCheckReservedLock,
                                     xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock,
                                     xShmBarrier, xShmUnmap,   xFetch,      xUnfetch};

// SQLite allocates one block of szOsFile bytes, and the inner file sits directly behind the
// wrapper in it. pMethods is cleared first because SQLite checks it even after a failed open to
// decide whether to call xClose.
int xOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *file = reinterpret_cast<CountingFile *>(f);
    file->inner = reinterpret_cast<sqlite3_file *>(file + 1);
    file->bytes = nullptr;
    f->pMethods = nullptr;
    const int rc = g_inner->xOpen(g_inner, name, file->inner, flags, outFlags);
    if (rc != SQLITE_OK || !file->inner->pMethods)
        return rc;
    // The path is resolved after the inner open, since canonicalFilePath() is empty for a file
    // that does not exist yet. Connections to the same file share one counter, even through
    // symbolic links.
    if ((flags & SQLITE_OPEN_MAIN_DB) && name)
        file->bytes = &g_bytes[QFileInfo(QString::fromUtf8(name)).canonicalFilePath()];
    f->pMethods = &kMethods;
    return rc;
}

} // namespace

void CountFileReads()
{
    if (g_inner)
        return;
    g_inner = sqlite3_vfs_find(nullptr);
    // The copy keeps the inner layer's other functions, such as delete and access; only the fields
    // set below differ.
    g_counting = *g_inner;
    // Room for both the wrapper and the inner file, as xOpen lays them out.
    g_counting.szOsFile = int(sizeof(CountingFile)) + g_inner->szOsFile;
    g_counting.zName = "rdesk_counting";
    g_counting.pNext = nullptr;
    g_counting.xOpen = xOpen;
    // The 1 makes this the default VFS, so connections that name none go through it.
    sqlite3_vfs_register(&g_counting, 1);
}

// Gives 0 for a file that was not opened through the layer, and for one that no longer exists, as
// its canonical path is then empty.
qint64 FileBytesRead(const QString &file)
{
    const auto it = g_bytes.find(QFileInfo(file).canonicalFilePath());
    return it == g_bytes.end() ? 0 : it->second;
}

// Sets the counters to zero instead of clearing the map, because open files hold pointers into its
// nodes.
void ForgetFileReads()
{
    for (auto &[file, bytes] : g_bytes)
        bytes = 0;
}

} // namespace rdesk::bench
