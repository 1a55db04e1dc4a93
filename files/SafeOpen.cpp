#include "files/SafeOpen.h"

#include <cerrno>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool boFirstRefusalOf(const std::string& sPath)
{
    static std::mutex mtx;
    static std::set<std::string> sTold;
    const std::lock_guard<std::mutex> lock(mtx);
    return sTold.insert(sPath).second;
}

std::string sRefusedLinkAt(const std::string& sPath)
{
    struct stat st {};
    if (::lstat(sPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid == ::geteuid())
        return {};
    return "\"" + sPath + "\": " + ksOthersLinkRefused;
}

int iOpenForWriting(const std::string& sPath, int iFlags, mode_t mode, std::string& sWhy)
{
    sWhy.clear();
    for (int iTry = 0; iTry < 8; ++iTry) {
        struct stat st {};
        const bool boLink = ::lstat(sPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        if (boLink && st.st_uid != ::geteuid()) {
            sWhy = "\"" + sPath + "\": " + ksOthersLinkRefused;
            errno = EPERM;
            return -1;
        }
        // Not a link a moment ago: none is followed, should one be planted meanwhile.
        const int iMore = boLink ? 0 : O_NOFOLLOW;
        int fd;
        do
            fd = ::open(sPath.c_str(), iFlags | iMore | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != ELOOP || boLink)
            return fd;
        // A link came between the look and the open: look again.
    }
    errno = ELOOP;
    return -1;
}
