/*
 * Opens and reads files within fixed memory limits, using raw system calls that are retried when a
 * signal interrupts them. One function vets and opens a path, and the whole-file reader builds on
 * it. The line scanner instead takes a descriptor the caller has already opened and keeps
 * ownership of. It reads in 64 KiB blocks, carrying an unfinished line from one block to the next.
 */
#include "files/BoundedRead.h"

#include "files/FileDescriptor.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int iOpenRegularForReading(const std::string& sPath, std::string& sWhy)
{
    sWhy.clear();
    int fd;
    do
        fd = ::open(sPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int iErr = errno;
        if (iErr != ENOENT)
            sWhy = "Cannot read \"" + sPath + "\": " + std::strerror(iErr);
        // Building the message may change errno, and callers test it for ENOENT.
        errno = iErr;
        return -1;
    }
    struct stat st {};
    // The check is made on the open descriptor, not the path, so the file examined is the one that
    // is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        sWhy = "\"" + sPath + "\" is not a regular file; it is not read";
        errno = EINVAL;
        return -1;
    }
    // Reads of a regular file never block; the flag goes so that a read cannot fail with EAGAIN.
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

TLineScan ScanLines(int fd, off_t iFrom, off_t nMaxBytes, std::size_t nCap,
                    const std::function<bool(std::string_view)>& onLine)
{
    TLineScan r;
    std::string sLine;
    bool boOverlong = false;
    char ac[65536];
    off_t iAt = iFrom;
    // -1 means no limit. With iFrom 100 and nMaxBytes 50 the scan stops at byte 150; a line still
    // unfinished there is dropped, and boReachedEnd stays false.
    const off_t iEnd = nMaxBytes > 0 ? iFrom + nMaxBytes : -1;
    for (;;) {
        std::size_t nWant = sizeof ac;
        if (iEnd >= 0) {
            if (iAt >= iEnd)
                return r;
            nWant = std::min<std::size_t>(nWant, std::size_t(iEnd - iAt));
        }
        // pread leaves the descriptor's own offset alone, so one fd can be scanned several times.
        const ssize_t n = ::pread(fd, ac, nWant, iAt);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            r.iErr = errno;
            return r;
        }
        if (n == 0) {
            r.boReachedEnd = true;
            if (!boOverlong)
                r.sFragment = std::move(sLine);
            else
                ++r.nOverlong;
            return r;
        }
        iAt += n;
        std::string_view s(ac, std::size_t(n));
        while (!s.empty()) {
            const std::size_t j = s.find('\n');
            // A whole line inside the bytes read: given as it lies, not copied.
            if (j != std::string_view::npos && sLine.empty() && !boOverlong) {
                // This view points into ac, which the next read overwrites: onLine must copy what
                // it keeps.
                std::string_view sDone = s.substr(0, j);
                s.remove_prefix(j + 1);
                if (!sDone.empty() && sDone.back() == '\r')
                    sDone.remove_suffix(1);
                if (sDone.size() > nCap)
                    ++r.nOverlong;
                else if (!onLine(sDone))
                    return r;
                continue;
            }
            const std::string_view sPart = s.substr(0, j);
            if (!boOverlong) {
                // With nCap 4, "abcd\r" (5 bytes) must pass here, as its CR goes later; "abcde"
                // passes too but is counted as overlong after the CR check below.
                if (sLine.size() + sPart.size() > nCap + 1) { // + 1: the CR before the LF
                    // From here the line's bytes are discarded up to its LF, where it is counted
                    // once.
                    boOverlong = true;
                    sLine.clear();
                    sLine.shrink_to_fit();
                } else {
                    sLine.append(sPart);
                }
            }
            if (j == std::string_view::npos)
                break;
            s.remove_prefix(j + 1);
            if (boOverlong) {
                ++r.nOverlong;
                boOverlong = false;
                continue;
            }
            std::string_view sDone(sLine);
            if (!sDone.empty() && sDone.back() == '\r')
                sDone.remove_suffix(1);
            if (sDone.size() > nCap) {
                ++r.nOverlong;
            } else if (!onLine(sDone)) {
                return r;
            }
            sLine.clear();
        }
    }
}

bool boReadWholeRegularFile(const std::string& sPath, std::size_t nCap, std::string& sBytes,
                            std::string& sWhy)
{
    const TFd fd(iOpenRegularForReading(sPath, sWhy));
    if (fd.get() < 0) {
        if (sWhy.empty())
            sWhy = "Cannot read \"" + sPath + "\": " + std::strerror(errno);
        return false;
    }
    sBytes.clear();
    char ac[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), ac, sizeof ac);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            sWhy = "Cannot read \"" + sPath + "\": " + std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        // Checked before appending, so sBytes never exceeds nCap; a file of exactly nCap bytes is
        // accepted.
        if (sBytes.size() + std::size_t(n) > nCap) {
            sWhy = "\"" + sPath + "\" is longer than " + std::to_string(nCap) + " bytes; it is not read";
            sBytes.clear();
            return false;
        }
        sBytes.append(ac, std::size_t(n));
    }
}
