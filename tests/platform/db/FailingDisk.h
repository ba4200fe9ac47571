/*
 * Puts a SQLite VFS of its own in front of the default one and hands almost every call on to it;
 * only opening a file and syncing it are treated differently. Opening places a small header before
 * the real file's data and gives SQLite our method table, whose entries find the real file behind
 * that header. The VFS and the failure switch are static, so they are shared by all instances and
 * by every file opened through the disk.
 */
#pragma once
// A disk whose syncs fail on demand (a full or broken disk under a commit):
// while a FailingDisk exists, the connections opened meanwhile go through it
// to SQLite's own file system, and every sync fails while it is set to fail.
// Those connections must be opened after it and may outlive it.

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace rdesk::db::test {

class FailingDisk
{
public:
    FailingDisk()
    {
        sqlite3_vfs &vfs = disk();
        // pAppData doubles as the mark that the struct is filled in. The default VFS has to be
        // looked up before ours is registered as default, or the disk would forward to itself; a
        // later instance reuses the one found first.
        if (!vfs.pAppData) {
            sqlite3_vfs *own = sqlite3_vfs_find(nullptr);
            vfs.iVersion = 2;
            // SQLite allocates this many bytes for each file it opens: our header plus whatever
            // the real VFS needs. With less, the real xOpen would write past the end of the block.
            vfs.szOsFile = int(sizeof(File)) + own->szOsFile;
            vfs.mxPathname = own->mxPathname;
            vfs.zName = "rdesk-failing-disk";
            vfs.pAppData = own;
            vfs.xOpen = &open;
            vfs.xDelete = [](sqlite3_vfs *v, const char *name, int syncDir) { return real(v)->xDelete(real(v), name, syncDir); };
            vfs.xAccess = [](sqlite3_vfs *v, const char *name, int flags, int *out) {
                return real(v)->xAccess(real(v), name, flags, out);
            };
            vfs.xFullPathname = [](sqlite3_vfs *v, const char *name, int n, char *out) {
                return real(v)->xFullPathname(real(v), name, n, out);
            };
            vfs.xDlOpen = [](sqlite3_vfs *v, const char *name) { return real(v)->xDlOpen(real(v), name); };
            vfs.xDlError = [](sqlite3_vfs *v, int n, char *out) { real(v)->xDlError(real(v), n, out); };
            vfs.xDlSym = [](sqlite3_vfs *v, void *lib, const char *sym) { return real(v)->xDlSym(real(v), lib, sym); };
            vfs.xDlClose = [](sqlite3_vfs *v, void *lib) { real(v)->xDlClose(real(v), lib); };
            vfs.xRandomness = [](sqlite3_vfs *v, int n, char *out) { return real(v)->xRandomness(real(v), n, out); };
            vfs.xSleep = [](sqlite3_vfs *v, int us) { return real(v)->xSleep(real(v), us); };
            vfs.xCurrentTime = [](sqlite3_vfs *v, double *out) { return real(v)->xCurrentTime(real(v), out); };
            vfs.xGetLastError = [](sqlite3_vfs *v, int n, char *out) { return real(v)->xGetLastError(real(v), n, out); };
            vfs.xCurrentTimeInt64 = [](sqlite3_vfs *v, sqlite3_int64 *out) {
                return real(v)->xCurrentTimeInt64(real(v), out);
            };
        }
        sqlite3_vfs_register(&vfs, 1);
    }
    // The struct stays filled in after this, so a connection that outlives the object still
    // forwards its calls, and its syncs work again.
    ~FailingDisk()
    {
        failing() = false;
        // Done before unregistering, because SQLite picks an arbitrary new default when the
        // current one is removed.
        sqlite3_vfs_register(real(&disk()), 1); // the default again
        sqlite3_vfs_unregister(&disk());
    }
    FailingDisk(const FailingDisk &) = delete;
    FailingDisk &operator=(const FailingDisk &) = delete;

    // Takes effect at the next sync of files already open, too, since the switch is read on each
    // call.
    void SetFailing(bool on) { failing() = on; }

private:
    // SQLite's file, stored right behind ours.
    struct File
    {
        // Must stay the first member: SQLite's sqlite3_file pointer is cast straight to File.
        sqlite3_file base;
        sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
    };

    // Static: a connection opened through the disk keeps using it.
    static sqlite3_vfs &disk()
    {
        static sqlite3_vfs vfs{};
        return vfs;
    }
    static std::atomic<bool> &failing()
    {
        static std::atomic<bool> on{false};
        return on;
    }
    static sqlite3_vfs *real(sqlite3_vfs *v) { return static_cast<sqlite3_vfs *>(v->pAppData); }
    static sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<File *>(f)->real(); }

    static const sqlite3_io_methods &methods()
    {
        // version 1: rollback journals only (no shared memory, no mapping)
        static const sqlite3_io_methods m = {
            1,
            [](sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); },
            [](sqlite3_file *f, void *out, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), out, n, at); },
            [](sqlite3_file *f, const void *in, int n, sqlite3_int64 at) {
                return real(f)->pMethods->xWrite(real(f), in, n, at);
            },
            [](sqlite3_file *f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
            [](sqlite3_file *f, int flags) {
                // The failing sync never reaches the real file, but writes made before it already
                // have, so only the sync itself is reported as failed.
                return failing() ? SQLITE_IOERR_FSYNC : real(f)->pMethods->xSync(real(f), flags);
            },
            [](sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); },
            [](sqlite3_file *f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
            [](sqlite3_file *f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
            [](sqlite3_file *f, int *out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
            [](sqlite3_file *f, int op, void *arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
            [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); },
            [](sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        };
        return m;
    }

    static int open(sqlite3_vfs *v, const char *name, sqlite3_file *f, int flags, int *outFlags)
    {
        auto *file = reinterpret_cast<File *>(f);
        std::memset(file, 0, sizeof(File));
        const int rc = real(v)->xOpen(real(v), name, file->real(), flags, outFlags);
        // SQLite calls xClose after a failed open if pMethods is set, so ours is set exactly when
        // the real file has methods to forward to.
        file->base.pMethods = file->real()->pMethods ? &methods() : nullptr;
        return rc;
    }
};

} // namespace rdesk::db::test
