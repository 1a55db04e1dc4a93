#pragma once
// Real file-system faults for tests that run as root, whom file modes do not stop:
// the immutable flag (no write, append, create, rename or delete), a file-size limit
// on this process (writes past it fail with "File too large", part-way if need be), and
// a small file system that the test fills up.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// Why a test that sets the immutable flag cannot run, or empty.
inline std::string sWhyNoImmutableFlag()
{
    return ::geteuid() == 0 ? std::string() : "setting the immutable flag needs root";
}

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

// A tmpfs of cbSize bytes mounted on a fresh temporary folder for the life of the object.
// Only root may mount: sWhyNot() then says why there is none, for GTEST_SKIP.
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
            m_sWhyNot = "cannot mount a tmpfs here";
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
        QFile f(File("filler"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            throw std::runtime_error("cannot make the filler file");
        const QByteArray ba(4096, 'f');
        while (f.write(ba) == ba.size()) {
        }
        const QByteArray baOne(1, 'f');
        while (f.write(baOne) == 1) {
        }
    }
    void Free() const { QFile::remove(File("filler")); }

private:
    QTemporaryDir m_dir;
    bool m_boMounted = false;
    std::string m_sWhyNot;
};
