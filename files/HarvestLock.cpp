#include "files/HarvestLock.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string sLockPathFor(const std::string& sDataLogPath)
{
    return (fs::path(sDataLogPath).parent_path() / ksHarvestLockFileName).string();
}

// The whole lock is one byte range over the whole file, write-locked.
int iTryLock(int fd)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    int i;
    do
        i = ::fcntl(fd, F_OFD_SETLK, &fl);
    while (i != 0 && errno == EINTR);
    return i == 0 ? 0 : errno;
}

pid_t iPidIn(int fd)
{
    char ac[32] = {};
    const ssize_t n = ::pread(fd, ac, sizeof ac - 1, 0);
    if (n <= 0)
        return 0;
    long li = 0;
    for (ssize_t i = 0; i < n && ac[i] >= '0' && ac[i] <= '9' && li < 1'000'000'000; ++i)
        li = li * 10 + (ac[i] - '0');
    return pid_t(li);
}

} // namespace

THarvestLock::THarvestLock(const std::string& sDataLogPath) : m_sLockPath(sLockPathFor(sDataLogPath))
{
    const int fd = ::open(m_sLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        m_sError = "Cannot open the lock file \"" + m_sLockPath + "\": " + std::strerror(errno);
        return;
    }
    if (const int iErr = iTryLock(fd); iErr != 0) {
        if (iErr == EAGAIN || iErr == EACCES)
            m_iHolderPid = iPidIn(fd);
        else
            m_sError = "Cannot lock \"" + m_sLockPath + "\": " + std::strerror(iErr);
        ::close(fd);
        return;
    }
    m_fd = fd;
    // Only the holder writes the file, and only once it holds the lock. A failure here
    // leaves the lock held; a second taker just cannot name this process.
    const std::string sPid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, sPid.data(), sPid.size(), 0);
}

THarvestLock::~THarvestLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // the lock goes with the last descriptor of its open file
}

std::string sAnotherHarvesterMsg(pid_t iHolderPid, const std::string& sFolder)
{
    const std::string sWho = iHolderPid > 0 ? "Another GX512 (process " + std::to_string(iHolderPid) + ")"
                                            : std::string("Another GX512");
    return sWho + " is already harvesting in " + sFolder + ": this one ends without writing anything.";
}
