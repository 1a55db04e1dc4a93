#include "files/TextFileNS4.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "Cannot <sVerb> "<file>"<sHow>: <reason><sNote>"
[[noreturn]] void Fail(const char* sVerb, const std::string& sName, const char* sHow, int iErrno,
                       const char* sNote = "")
{
    throw std::runtime_error(std::string("Cannot ") + sVerb + " \"" + sName + "\"" + sHow + ": " +
                             std::strerror(iErrno) + sNote);
}

int iOpen(const std::string& sName, int iFlags)
{
    int fd;
    do
        fd = ::open(sName.c_str(), iFlags | O_WRONLY | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

TTextFileNS4::TTextFileNS4(std::string sName) : m_sName(std::move(sName))
{
    m_fd = iOpen(m_sName, O_APPEND);
    if (m_fd < 0)
        Fail("open", m_sName, " for appending", errno);
}

TTextFileNS4::~TTextFileNS4()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<TTextFileNS4> TTextFileNS4::CreateNew(std::string sName)
{
    const int fd = iOpen(sName, O_APPEND | O_CREAT | O_EXCL);
    if (fd < 0) {
        if (errno == EEXIST)
            return nullptr;
        Fail("create", sName, "", errno);
    }
    return std::unique_ptr<TTextFileNS4>(new TTextFileNS4(std::move(sName), fd));
}

void TTextFileNS4::WriteLine(std::string_view sLine)
{
    if (m_fd < 0)
        Fail("write to", m_sName, "", EBADF);
    std::string s;
    s.reserve(sLine.size() + ksLineEnd.size());
    s.append(sLine).append(ksLineEnd);

    struct stat st {};
    const off_t iSizeBefore = ::fstat(m_fd, &st) == 0 ? st.st_size : -1;
    std::size_t nDone = 0;
    while (nDone < s.size()) {
        const ssize_t n = ::write(m_fd, s.data() + nDone, s.size() - nDone);
        if (n > 0) {
            nDone += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const int iErr = n < 0 ? errno : ENOSPC;
        if (nDone > 0 && (iSizeBefore < 0 || ::ftruncate(m_fd, iSizeBefore) != 0))
            Fail("write to", m_sName, "", iErr, " (part of a line may remain at the end of the file)");
        Fail("write to", m_sName, "", iErr);
    }
}

void TTextFileNS4::Sync()
{
    if (m_fd < 0)
        Fail("sync", m_sName, "", EBADF);
    int iResult;
    do
        iResult = ::fdatasync(m_fd);
    while (iResult != 0 && errno == EINTR);
    if (iResult != 0)
        Fail("sync", m_sName, " to the disk", errno);
}

void TTextFileNS4::Close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1; // the descriptor is gone even when close reports an error
    if (::close(fd) != 0 && errno != EINTR)
        Fail("close", m_sName, "", errno);
}

bool boCreateTextFileWithLines(const std::string& sName, const std::vector<std::string>& lsLines)
{
    std::unique_ptr<TTextFileNS4> df = TTextFileNS4::CreateNew(sName);
    if (!df)
        return false;
    try {
        for (const std::string& s : lsLines)
            df->WriteLine(s);
        df->Sync(); // a rescue file stands in for records the program counts as taken
        df->Close();
    } catch (...) {
        // The file is ours alone, made a moment ago: a part-made one would later pass for
        // a finished one.
        df.reset();
        ::unlink(sName.c_str());
        throw;
    }
    return true;
}
