/*
 * Finds out whether the program can write somewhere by really writing there. One check saves the
 * caller's lines under the given name; another makes and removes a probe file in a folder, and the
 * path variant only works out which folder to probe. Exceptions become false in each.
 */
#include "files/WriteTests.h"

#include "files/AtomicFile.h"
#include "files/FileDescriptor.h"
#include "files/TextFileNS4.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

bool boTestCanSaveMemoToFile(const QStringList& meLinesTmp, const QString& sFilename) noexcept
{
    try {
        if (sFilename.isEmpty())
            return false; // names no file
        QByteArray ba;
        for (const QString& s : meLinesTmp)
            ba.append(s.toLatin1()).append(ksLineEnd.data(), qsizetype(ksLineEnd.size()));
        return sWriteFileInPlace(sFilename, ba).isEmpty();
    } catch (...) {
        return false;
    }
}

bool boCanCreateFileIn(const QString& sFolder) noexcept
{
    try {
        // Shared by all calls, so that threads of one process, which have the same pid, try
        // different names.
        static std::atomic<unsigned> nTried{0};
        const std::string sDir =
            QFile::encodeName(sFolder.isEmpty() ? QStringLiteral(".") : sFolder).toStdString();
        for (int iTry = 0; iTry < 100; ++iTry) {
            const std::string sName = sDir + "/GX512-write-test-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(nTried.fetch_add(1)) + ".tmp";
            int fd;
            do
                fd = ::open(sName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            while (fd < 0 && errno == EINTR);
            if (fd < 0 && errno == EEXIST)
                continue; // that name is someone's: try the next
            if (fd < 0)
                return false;
            TFd file(fd);
            const std::string sLine = "GX512 write test\r\n";
            // The three steps run one after another, not inside one && chain, so that a failed or
            // short write still leads to closing and deleting the probe.
            const bool boWritten = ::write(file.get(), sLine.data(), sLine.size()) == ssize_t(sLine.size());
            const bool boClosed = file.iClose() == 0;
            const bool boDeleted = ::unlink(sName.c_str()) == 0;
            return boWritten && boClosed && boDeleted;
        }
        return false;
    } catch (...) {
        return false;
    }
}

bool boTestCanWriteBeside(const QString& sPath) noexcept
{
    try {
        if (sPath.isEmpty())
            return false;
        // absolutePath drops the file name, so /data/run/a.png probes /data/run.
        return boCanCreateFileIn(QFileInfo(sPath).absolutePath());
    } catch (...) {
        return false;
    }
}
