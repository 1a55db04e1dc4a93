#include "files/AtomicFile.h"
#include "files/FileDescriptor.h"
#include "files/SafeOpen.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString sReason(int iErrno)
{
    return QString::fromLocal8Bit(std::strerror(iErrno));
}

// 0 when every byte was written, else the errno (ENOSPC for a write that wrote nothing).
int iWriteAll(int fd, QByteArrayView bytes)
{
    const char* p = bytes.data();
    std::size_t nLeft = std::size_t(bytes.size());
    while (nLeft > 0) {
        const ssize_t n = ::write(fd, p, nLeft);
        if (n > 0) {
            p += n;
            nLeft -= std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return n < 0 ? errno : ENOSPC;
        }
    }
    return 0;
}

// The file a save replaces: a link's target, so that the link itself stays.
std::string sFileBehindLinks(const std::string& sPath)
{
    struct stat st {};
    if (::lstat(sPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return sPath;
    char* pReal = ::realpath(sPath.c_str(), nullptr);
    if (!pReal) {
        // A link to a file not made yet: the file is made where it points.
        char ac[4096];
        const ssize_t n = ::readlink(sPath.c_str(), ac, sizeof ac - 1);
        if (n <= 0)
            return sPath;
        const std::string sTo(ac, std::size_t(n));
        const std::size_t iSlash = sPath.rfind('/');
        if (sTo.front() == '/' || iSlash == std::string::npos)
            return sTo;
        return sPath.substr(0, iSlash + 1) + sTo;
    }
    std::string s = pReal;
    std::free(pReal);
    return s;
}

std::string sFolderOf(const std::string& sPath)
{
    const std::size_t i = sPath.rfind('/');
    if (i == std::string::npos)
        return ".";
    return i == 0 ? "/" : sPath.substr(0, i);
}

// Creates a new file beside sTarget with a name no one uses: ".<name>.<random>.tmp".
int iCreateTemporary(const std::string& sTarget, std::string& sTemp, mode_t mode)
{
    const std::size_t iSlash = sTarget.rfind('/');
    const std::string sFolder = iSlash == std::string::npos ? std::string() : sTarget.substr(0, iSlash + 1);
    const std::string sName = iSlash == std::string::npos ? sTarget : sTarget.substr(iSlash + 1);
    for (int i = 0; i < 100; ++i) {
        sTemp = sFolder + "." + sName + "." + std::to_string(QRandomGenerator::global()->generate()) + ".tmp";
        const int fd = ::open(sTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

QString sWriteFileAtomically(const QString& sPath, QByteArrayView bytes, TDiskSync sync, TFileAccess access)
{
    const std::string sGiven = QFile::encodeName(sPath).toStdString();
    if (const std::string sWhy = sRefusedLinkAt(sGiven); !sWhy.empty())
        return QString::fromLatin1(ksOthersLinkRefused);
    const std::string sTarget = sFileBehindLinks(sGiven);
    struct stat stOld {};
    const bool boOldExists = ::stat(sTarget.c_str(), &stOld) == 0;
    if (boOldExists && !S_ISREG(stOld.st_mode))
        return QStringLiteral("it is not a regular file");

    std::string sTemp;
    const bool boOwnerOnly = access == TFileAccess::kOwnerOnly;
    TFd fd(iCreateTemporary(sTarget, sTemp, boOwnerOnly ? 0600 : 0666));
    if (fd.get() < 0)
        return sReason(errno);
    // Best effort: a file system without permission bits (FAT) refuses, and the save goes on.
    if (boOldExists && !boOwnerOnly)
        (void)::fchmod(fd.get(), stOld.st_mode & 07777);
    int iErr = iWriteAll(fd.get(), bytes);
    if (iErr == 0 && sync == TDiskSync::kSync && ::fdatasync(fd.get()) != 0)
        iErr = errno;
    if (const int iCloseErr = fd.iClose(); iErr == 0)
        iErr = iCloseErr;
    if (iErr == 0 && ::rename(sTemp.c_str(), sTarget.c_str()) != 0)
        iErr = errno;
    if (iErr != 0) {
        ::unlink(sTemp.c_str());
        return sReason(iErr);
    }
    if (sync == TDiskSync::kSync) {
        // The new name reaches the disk with the folder; a folder that cannot be synced
        // (some file systems refuse) still holds the complete new file.
        const TFd folder(::open(sFolderOf(sTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0)
            ::fsync(folder.get());
    }
    return {};
}

QString sWriteFileInPlace(const QString& sPath, QByteArrayView bytes)
{
    // Over the old bytes, then cut to the new length: emptying the file first costs the
    // file system a release and a fresh allocation of its blocks, and makes ext4 start
    // writing it out at the close, at every fetch.
    std::string sWhy;
    TFd fd(iOpenForWriting(QFile::encodeName(sPath).toStdString(), O_WRONLY | O_CREAT, 0666, sWhy));
    if (fd.get() < 0)
        return sWhy.empty() ? sReason(errno) : QString::fromLatin1(ksOthersLinkRefused);
    // A cut is a journaled change of the file's size in ext4 even when the size stays: it
    // is made only when the old bytes ran longer than the new.
    struct stat st {};
    int iErr = ::fstat(fd.get(), &st) == 0 ? 0 : errno;
    if (iErr == 0)
        iErr = iWriteAll(fd.get(), bytes);
    if (iErr == 0 && st.st_size > off_t(bytes.size()) && ::ftruncate(fd.get(), off_t(bytes.size())) != 0)
        iErr = errno;
    if (const int iCloseErr = fd.iClose(); iErr == 0)
        iErr = iCloseErr;
    return iErr == 0 ? QString() : sReason(iErr);
}
