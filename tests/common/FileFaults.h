#pragma once
// Real file-system faults for tests that run as root, whom file modes do not stop:
// the immutable flag (no write, append, create, rename or delete), the append-only flag,
// a file-size limit on this process (writes past it fail with "File too large", part-way
// if need be), and a small file system that the test fills up.
//
// One rule for them all: a fault that needs root (a file flag, a mount) and cannot be
// made here is not made, and sWhyNot() says why; the test then skips with that reason:
//
//     const TImmutable locked(sPath);
//     GX_SKIP_IF_NOT_MADE(locked);

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// Skips the running test, with the reason, when the fault f could not be made. Only in
// the body of a test (or a fixture's SetUp), as GTEST_SKIP.
#define GX_SKIP_IF_NOT_MADE(f)                                                                               \
    if (const std::string sWhyNotMade_ = (f).sWhyNot(); !sWhyNotMade_.empty())                               \
    GTEST_SKIP() << sWhyNotMade_

// Sets an attribute flag (FS_IMMUTABLE_FL, FS_APPEND_FL) on a file or folder for the
// life of the object; the flag is cleared again at the end.
class TFileFlag {
public:
    TFileFlag(const QString& sPath, int iFlag, const char* sFlagName)
        : m_sPath(QFile::encodeName(sPath).toStdString()), m_iFlag(iFlag)
    {
        if (::geteuid() != 0)
            m_sWhyNot = std::string("setting the ") + sFlagName + " flag needs root";
        else if (const int iErr = iSet(true); iErr != 0)
            m_sWhyNot = std::string("cannot set the ") + sFlagName + " flag on " + m_sPath + ": " +
                        std::strerror(iErr);
    }
    ~TFileFlag()
    {
        if (m_sWhyNot.empty())
            iSet(false);
    }
    TFileFlag(const TFileFlag&) = delete;
    TFileFlag& operator=(const TFileFlag&) = delete;

    const std::string& sWhyNot() const { return m_sWhyNot; } // empty when the flag is set

private:
    int iSet(bool boOn) const // 0, or the errno of the failure
    {
        const int fd = ::open(m_sPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno;
        int iFlags = 0;
        int iErr = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &iFlags) != 0)
            iErr = errno;
        else {
            iFlags = boOn ? (iFlags | m_iFlag) : (iFlags & ~m_iFlag);
            if (::ioctl(fd, FS_IOC_SETFLAGS, &iFlags) != 0)
                iErr = errno;
        }
        ::close(fd);
        return iErr;
    }

    std::string m_sPath;
    int m_iFlag;
    std::string m_sWhyNot;
};

// No write, append, create, rename or delete in or of sPath.
class TImmutable : public TFileFlag {
public:
    explicit TImmutable(const QString& sPath) : TFileFlag(sPath, FS_IMMUTABLE_FL, "immutable") {}
};

// Writes only at the end; in a folder, files can be made but not deleted or renamed.
class TAppendOnly : public TFileFlag {
public:
    explicit TAppendOnly(const QString& sPath) : TFileFlag(sPath, FS_APPEND_FL, "append-only") {}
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

// A tmpfs of cbSize bytes mounted on a fresh temporary folder for the life of the object.
// Only root may mount: sWhyNot() then says why there is none.
class TSmallTmpfs {
public:
    explicit TSmallTmpfs(std::size_t cbSize)
    {
        if (::geteuid() != 0) {
            m_sWhyNot = "mounting a small tmpfs needs root";
            return;
        }
        const std::string sOptions = "size=" + std::to_string(cbSize) + ",mode=0777";
        if (!m_dir.isValid() ||
            ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, sOptions.c_str()) != 0)
            m_sWhyNot = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        else
            m_boMounted = true;
    }
    ~TSmallTmpfs()
    {
        if (m_boMounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    TSmallTmpfs(const TSmallTmpfs&) = delete;
    TSmallTmpfs& operator=(const TSmallTmpfs&) = delete;

    const std::string& sWhyNot() const { return m_sWhyNot; } // empty when mounted
    QString Path() const { return m_dir.path(); }
    QString File(const QString& sName) const { return m_dir.filePath(sName); }

    // Takes every free byte with the file "filler", which Free() removes again.
    void Fill() const
    {
        QFile f(File(QStringLiteral("filler")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            throw std::runtime_error("cannot make the filler file");
        const QByteArray ba(4096, 'f');
        while (f.write(ba) == ba.size()) {
        }
        const QByteArray baOne(1, 'f');
        while (f.write(baOne) == 1) {
        }
    }
    void Free() const { QFile::remove(File(QStringLiteral("filler"))); }

private:
    QTemporaryDir m_dir;
    bool m_boMounted = false;
    std::string m_sWhyNot;
};
