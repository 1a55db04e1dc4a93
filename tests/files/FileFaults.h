#pragma once
// Real file-system faults for tests that run as root, whom file modes do not stop:
// the immutable flag (no write, append, create, rename or delete) and a file-size limit
// on this process (writes past it fail with "File too large", part-way if need be).

#include <QFile>
#include <QString>

#include <csignal>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

// Sets the immutable flag on a file or folder for the life of the object.
class TImmutable {
public:
    explicit TImmutable(const QString& sPath) : m_sPath(QFile::encodeName(sPath).toStdString())
    {
        if (!boSet(true))
            throw std::runtime_error("cannot set the immutable flag on " + m_sPath);
    }
    ~TImmutable() { boSet(false); }
    TImmutable(const TImmutable&) = delete;
    TImmutable& operator=(const TImmutable&) = delete;

private:
    bool boSet(bool boOn) const
    {
        const int fd = ::open(m_sPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int iFlags = 0;
        bool boOk = ::ioctl(fd, FS_IOC_GETFLAGS, &iFlags) == 0;
        if (boOk) {
            iFlags = boOn ? (iFlags | FS_IMMUTABLE_FL) : (iFlags & ~FS_IMMUTABLE_FL);
            boOk = ::ioctl(fd, FS_IOC_SETFLAGS, &iFlags) == 0;
        }
        ::close(fd);
        return boOk;
    }

    std::string m_sPath;
};

// Limits the size of every file this process writes to liBytes, for the life of the
// object; the signal that would end the process is ignored, so writes just fail.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t liBytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit r = m_old;
        r.rlim_cur = liBytes;
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0)
            throw std::runtime_error("cannot limit the file size");
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};
