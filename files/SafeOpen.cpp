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

namespace {

// The folder that holds sPath, when it is a link of another user that the kernel's own rule
// for sticky folders would not follow either (its owner is neither this user nor the owner
// of the folder it lies in): "public" planted in a shared working folder. Empty otherwise.
std::string sRefusedFolderLinkOf(const std::string& sPath)
{
    std::string sFolder = sPath;
    while (sFolder.size() > 1 && sFolder.back() == '/')
        sFolder.pop_back();
    const std::size_t iSlash = sFolder.rfind('/');
    if (iSlash == std::string::npos || iSlash == 0)
        return {};
    sFolder.resize(iSlash);
    struct stat st {};
    if (::lstat(sFolder.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid == ::geteuid())
        return {};
    const std::size_t iAbove = sFolder.rfind('/');
    const std::string sAbove = iAbove == std::string::npos ? std::string(".")
                               : iAbove == 0               ? std::string("/")
                                                           : sFolder.substr(0, iAbove);
    struct stat stAbove {};
    if (::stat(sAbove.c_str(), &stAbove) == 0 && stAbove.st_uid == st.st_uid)
        return {};
    return "\"" + sFolder + "\": " + ksOthersLinkRefused;
}

} // namespace

std::string sRefusedLinkAt(const std::string& sPath)
{
    if (std::string sWhy = sRefusedFolderLinkOf(sPath); !sWhy.empty())
        return sWhy;
    struct stat st {};
    if (::lstat(sPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid == ::geteuid())
        return {};
    return "\"" + sPath + "\": " + ksOthersLinkRefused;
}

int iOpenForWriting(const std::string& sPath, int iFlags, mode_t mode, std::string& sWhy)
{
    sWhy = sRefusedFolderLinkOf(sPath);
    if (!sWhy.empty()) {
        errno = EPERM;
        return -1;
    }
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
