// Preloaded into a test program (LD_PRELOAD), it turns every POSIX
// byte-range lock into a no-op: a lock is "taken" without being taken and
// the query for a lock always answers "unlocked", as on a network share
// mounted without working locks. Other fcntl commands pass through.

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>

namespace {

using fcntl_fn = int (*)(int, int, ...);

int pass(const char *name, int fd, int cmd, void *arg)
{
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
    auto real = reinterpret_cast<fcntl_fn>(dlsym(RTLD_NEXT, name));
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
    return pass("fcntl", fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    return pass("fcntl64", fd, cmd, arg);
}

} // extern "C"
