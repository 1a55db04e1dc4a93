// Loaded with LD_PRELOAD into the program under test: while the file named by GX_EIO_WHILE
// exists, fdatasync and fsync of the data log fail with EIO, as on a failing disk.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

namespace {

bool boFailsNow(int fd)
{
    const char* sFlag = std::getenv("GX_EIO_WHILE");
    if (!sFlag || ::access(sFlag, F_OK) != 0)
        return false;
    char acLink[64], acPath[4096];
    std::snprintf(acLink, sizeof acLink, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(acLink, acPath, sizeof acPath - 1);
    if (n <= 0)
        return false;
    acPath[n] = 0;
    constexpr const char* sName = "/DtLgGX512.txt";
    const std::size_t nName = std::strlen(sName);
    return std::size_t(n) >= nName && std::strcmp(acPath + n - nName, sName) == 0;
}

using TSync = int (*)(int);

int iCall(const char* sWhich, int fd)
{
    if (boFailsNow(fd)) {
        errno = EIO;
        return -1;
    }
    const TSync real = reinterpret_cast<TSync>(::dlsym(RTLD_NEXT, sWhich));
    return real(fd);
}

} // namespace

extern "C" int fdatasync(int fd)
{
    return iCall("fdatasync", fd);
}

extern "C" int fsync(int fd)
{
    return iCall("fsync", fd);
}
