/*
 * Appends lines to text files through an owned descriptor and creates whole files under names not
 * yet taken. The constructor and CreateNew both open through iOpen, and WriteLine hands its bytes
 * to WriteLines, which tries to undo a partial append. Sync has to come before Close, since a
 * closed object answers it with EBADF. boCreateTextFileWithLines tries oboCreateWhole first and
 * falls back on a temporary file from CreateNew; both ways sync the bytes before the name appears
 * and the folder after it.
 */
#include "files/TextFileNS4.h"

#include "files/SafeOpen.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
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

// Only a refused link throws here. Any other failure comes back as -1 with errno set, because
// CreateNew has to tell EEXIST from the rest and each caller words its own message.
int iOpen(const std::string& sName, int iFlags)
{
    std::string sWhy;
    const int fd = iOpenForWriting(sName, iFlags | O_WRONLY, 0666, sWhy);
    if (fd < 0 && !sWhy.empty())
        throw std::runtime_error("Cannot write to " + sWhy);
    return fd;
}

} // namespace

int iSyncFolderOf(const std::string& sName)
{
    const std::string sFolder = std::filesystem::path(sName).parent_path().string();
    int fd;
    do
        fd = ::open(sFolder.empty() ? "." : sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    const int iResult = ::fsync(fd);
    const int iErr = errno;
    ::close(fd);
    // Some file systems cannot sync a folder (EINVAL): their names are as durable as they get.
    return iResult != 0 && iErr != EINVAL && iErr != EROFS ? iErr : 0;
}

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
    // O_EXCL makes the existence test and the creation one step, so two processes cannot both make
    // the file, and even the user's own dangling link at the name gives EEXIST.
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
    std::string s;
    s.reserve(sLine.size() + ksLineEnd.size());
    s.append(sLine).append(ksLineEnd);
    WriteLines(s);
}

void TTextFileNS4::WriteLines(std::string_view s)
{
    if (m_fd < 0)
        Fail("write to", m_sName, "", EBADF);

    struct stat st {};
    // Taken before the first byte goes out, as the point to cut back to: with 100 bytes in the
    // file and a 10-byte line, a disk that fills after 6 bytes leaves 106, and ftruncate returns
    // it to 100. When the size cannot be read, no cut is tried.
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
        // A write that takes nothing and reports no error sets no errno, so it is told as a full
        // disk; retrying it might never end.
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

std::int64_t TTextFileNS4::liSize() const
{
    struct stat st {};
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 ? std::int64_t(st.st_size) : -1;
}

bool TTextFileNS4::boCutBackTo(std::int64_t liSize)
{
    // Refuses the -1 that liSize gives on failure. The descriptor is in append mode, so the next
    // write lands at the new end without a seek.
    return m_fd >= 0 && liSize >= 0 && ::ftruncate(m_fd, off_t(liSize)) == 0;
}

void TTextFileNS4::Close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1; // the descriptor is gone even when close reports an error
    // EINTR is neither retried nor reported: Linux has released the number by then, and a second
    // close could hit a descriptor another thread has just opened.
    if (::close(fd) != 0 && errno != EINTR)
        Fail("close", m_sName, "", errno);
}

namespace {

void SyncFolderOf(const std::string& sName)
{
    if (const int iErr = iSyncFolderOf(sName); iErr != 0)
        Fail("sync the folder of", sName, "", iErr);
}

// The file made unnamed (O_TMPFILE), filled, synced and only then given its name, so
// that a kill at any moment leaves no file or the whole file. Nothing when the file
// system cannot make unnamed files.
std::optional<bool> oboCreateWhole(const std::string& sName, const std::string& sBytes)
{
    const std::string sFolder = std::filesystem::path(sName).parent_path().string();
    int fd;
    do
        fd = ::open(sFolder.empty() ? "." : sFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        return std::nullopt;
    if (fd < 0)
        Fail("create", sName, "", errno);
    struct TClose {
        int fd;
        ~TClose() { ::close(fd); }
    } const closer{fd};
    for (std::size_t nDone = 0; nDone < sBytes.size();) {
        const ssize_t n = ::write(fd, sBytes.data() + nDone, sBytes.size() - nDone);
        if (n > 0)
            nDone += std::size_t(n);
        else if (n == 0 || errno != EINTR)
            Fail("write to", sName, "", n == 0 ? ENOSPC : errno);
    }
    int iResult;
    do
        iResult = ::fdatasync(fd);
    while (iResult != 0 && errno == EINTR);
    if (iResult != 0)
        Fail("sync", sName, " to the disk", errno);
    const std::string sProc = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is itself a link, so without AT_SYMLINK_FOLLOW linkat would take that entry
    // and not the open file. An existing name is not replaced, and EEXIST becomes false.
    if (::linkat(AT_FDCWD, sProc.c_str(), AT_FDCWD, sName.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno == EEXIST)
            return false;
        if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
            return std::nullopt; // no /proc to name it by
        Fail("create", sName, "", errno);
    }
    return true;
}

} // namespace

bool boCreateTextFileWithLines(const std::string& sName, const std::vector<std::string>& lsLines)
{
    std::string sBytes;
    for (const std::string& s : lsLines)
        sBytes.append(s).append(ksLineEnd);
    std::optional<bool> obo = oboCreateWhole(sName, sBytes);
    if (!obo) {
        // No unnamed files here: a temporary name, filled and synced, then linked to the
        // name (which, unlike a rename, never replaces a file) and dropped.
        std::string sTemp;
        std::unique_ptr<TTextFileNS4> df;
        // CreateNew gives nullptr only for a taken name and throws on other failures. For "a.txt"
        // and process 4711 the names run from "a.txt.part-4711-0" to "a.txt.part-4711-99".
        for (int i = 0; i < 100 && !df; ++i) {
            sTemp = sName + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(i);
            df = TTextFileNS4::CreateNew(sTemp);
        }
        if (!df)
            Fail("create", sName, "", EEXIST, " (every temporary name is taken)");
        try {
            for (const std::string& s : lsLines)
                df->WriteLine(s);
            df->Sync();
            df->Close();
        } catch (...) {
            df.reset();
            ::unlink(sTemp.c_str());
            throw;
        }
        // A second name for the finished file, so dropping the temporary one leaves it whole under
        // sName. If link failed, the same unlink removes the only copy, and errno is saved first
        // because unlink may change it.
        const int iLinked = ::link(sTemp.c_str(), sName.c_str());
        const int iErr = errno;
        ::unlink(sTemp.c_str());
        if (iLinked != 0 && iErr == EEXIST)
            return false;
        if (iLinked != 0)
            Fail("create", sName, "", iErr);
        obo = true;
    }
    if (*obo)
        SyncFolderOf(sName); // the name is durable only once its folder is
    return *obo;
}
