// Preloaded into a test program (LD_PRELOAD), it turns file locks into
// no-ops, as on a network share mounted without working locks: a lock is
// "taken" without being taken, and the query for a lock always answers
// "unlocked". RDESK_BROKEN_LOCKS names the kinds that do not hold, separated
// by commas: "fcntl" (POSIX and open-file-description byte-range locks, the
// locks of the database engine) and "flock" (whole-file locks, the table lock
// files); unset, "fcntl". Other calls pass through.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using fcntl_fn = int (*)(int, int, ...);
using flock_fn = int (*)(int, int);

// Resolved when the library is loaded: the lock probe's second process
// calls these after fork, where dlsym must not run.
fcntl_fn realFcntl = nullptr;
fcntl_fn realFcntl64 = nullptr;
flock_fn realFlock = nullptr;
bool fcntlBroken = true;
bool flockBroken = false;

bool names(const char *list, const char *kind)
{
    const std::size_t n = std::strlen(kind);
    for (const char *p = list; (p = std::strstr(p, kind)) != nullptr; p += n) {
        const bool starts = p == list || p[-1] == ',';
        const bool ends = p[n] == 0 || p[n] == ',';
        if (starts && ends)
            return true;
    }
    return false;
}

__attribute__((constructor)) void setUp()
{
    realFcntl = reinterpret_cast<fcntl_fn>(dlsym(RTLD_NEXT, "fcntl"));
    realFcntl64 = reinterpret_cast<fcntl_fn>(dlsym(RTLD_NEXT, "fcntl64"));
    realFlock = reinterpret_cast<flock_fn>(dlsym(RTLD_NEXT, "flock"));
    if (const char *kinds = std::getenv("RDESK_BROKEN_LOCKS")) {
        fcntlBroken = names(kinds, "fcntl");
        flockBroken = names(kinds, "flock");
    }
}

int pass(fcntl_fn real, int fd, int cmd, void *arg)
{
    if (fcntlBroken) {
        switch (cmd) {
        case F_SETLK:
        case F_SETLKW:
        case F_OFD_SETLK:
        case F_OFD_SETLKW:
            return 0;
        case F_GETLK:
        case F_OFD_GETLK:
            static_cast<struct flock *>(arg)->l_type = F_UNLCK;
            return 0;
        default:
            break;
        }
    }
    return real(fd, cmd, arg);
}

} // namespace

extern "C" {

int fcntl(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    return pass(realFcntl, fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    return pass(realFcntl64 ? realFcntl64 : realFcntl, fd, cmd, arg);
}

int flock(int fd, int operation)
{
    if (flockBroken)
        return 0;
    return realFlock(fd, operation);
}

} // extern "C"
