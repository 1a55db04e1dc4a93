#include "files/Journal.h"

#include "files/DataLog.h"
#include "files/FileDescriptor.h"
#include "files/TextFileNS4.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view ksHeaderStart = "=== GX512 journal; data log ";

std::string sReason(const char* sVerb, const std::string& sName, int iErr)
{
    return std::string("Cannot ") + sVerb + " \"" + sName + "\": " + std::strerror(iErr);
}

int iOpenRetrying(const std::string& sName, int iFlags, mode_t mode = 0644)
{
    int fd;
    do
        fd = ::open(sName.c_str(), iFlags | O_CLOEXEC | O_NOFOLLOW, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int iSyncData(int fd)
{
    int i;
    do
        i = ::fdatasync(fd);
    while (i != 0 && errno == EINTR);
    return i == 0 ? 0 : errno;
}

// The header that opens a journal: where the data log ended when the journal began.
std::string sHeaderFor(const std::string& sDataLogPath)
{
    struct stat st {};
    if (::stat(sDataLogPath.c_str(), &st) != 0)
        return std::string(ksHeaderStart) + "absent";
    char ac[96];
    std::snprintf(ac, sizeof ac, "at byte %" PRIdMAX " of file %" PRIuMAX ":%" PRIuMAX, intmax_t(st.st_size),
                  uintmax_t(st.st_dev), uintmax_t(st.st_ino));
    return std::string(ksHeaderStart) + ac;
}

struct THeader {
    bool boLogAbsent = false;
    std::int64_t liOffset = 0;
    std::uint64_t iDevice = 0, iInode = 0;
};

std::optional<THeader> oParseHeader(std::string_view sLine)
{
    if (sLine.substr(0, ksHeaderStart.size()) != ksHeaderStart)
        return std::nullopt;
    const std::string sRest(sLine.substr(ksHeaderStart.size()));
    THeader h;
    if (sRest == "absent") {
        h.boLogAbsent = true;
        return h;
    }
    intmax_t liOffset = 0;
    uintmax_t iDevice = 0, iInode = 0;
    int nUsed = 0;
    if (std::sscanf(sRest.c_str(), "at byte %" SCNdMAX " of file %" SCNuMAX ":%" SCNuMAX "%n", &liOffset,
                    &iDevice, &iInode, &nUsed) != 3 ||
        std::size_t(nUsed) != sRest.size() || liOffset < 0)
        return std::nullopt;
    h.liOffset = liOffset;
    h.iDevice = iDevice;
    h.iInode = iInode;
    return h;
}

// The complete lines of bytes (each ended by CR LF, which is dropped), and what follows
// the last line end.
struct TSplit {
    std::vector<std::string> lsLines;
    std::string sFragment;
};

TSplit SplitCrLfLines(std::string_view s)
{
    TSplit r;
    std::size_t i = 0;
    for (std::size_t j; (j = s.find(ksLineEnd, i)) != std::string_view::npos; i = j + ksLineEnd.size())
        r.lsLines.emplace_back(s.substr(i, j - i));
    r.sFragment = s.substr(i);
    return r;
}

// The bytes of sPath from iFrom to the end; nothing when it cannot be read.
std::optional<std::string> osReadFrom(const std::string& sPath, std::int64_t iFrom)
{
    const TFd fd(iOpenRetrying(sPath, O_RDONLY));
    if (fd.get() < 0)
        return std::nullopt;
    std::string s;
    char ac[65536];
    off_t iAt = off_t(iFrom);
    for (;;) {
        const ssize_t n = ::pread(fd.get(), ac, sizeof ac, iAt);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return s;
        s.append(ac, std::size_t(n));
        iAt += n;
    }
}

// Whether the file of iSize bytes is empty or ends with a line end.
bool boEndsWithLineEnd(const std::string& sPath, off_t iSize)
{
    if (iSize == 0)
        return true;
    const std::optional<std::string> os =
        osReadFrom(sPath, std::max<off_t>(0, iSize - off_t(ksLineEnd.size())));
    return !os || os->ends_with(ksLineEnd);
}

// How many of lsRecords, from the first, are the last complete lines of lsTail.
std::size_t nLeadingRecordsAtEnd(const std::vector<std::string>& lsTail,
                                 const std::vector<std::string>& lsRecords)
{
    for (std::size_t k = std::min(lsTail.size(), lsRecords.size()); k > 0; --k) {
        bool boSame = true;
        for (std::size_t i = 0; boSame && i < k; ++i)
            boSame = lsTail[lsTail.size() - k + i] == lsRecords[i];
        if (boSame)
            return k;
    }
    return 0;
}

} // namespace

std::string sJournalPathFor(const std::string& sDataLogPath)
{
    return (fs::path(sDataLogPath).parent_path() / ksJournalFileName).string();
}

TDataLogJournal::TDataLogJournal(std::string sDataLogPath)
    : m_sDataLogPath(std::move(sDataLogPath)), m_sPath(sJournalPathFor(m_sDataLogPath))
{
}

std::string TDataLogJournal::sAppend(std::string_view sLine)
{
    const std::string sRecord = sTrimDataLogLine(sLine);
    if (sRecord.empty())
        return {};
    bool boCreated = false;
    int iFd = iOpenRetrying(m_sPath, O_WRONLY | O_APPEND);
    if (iFd < 0 && errno == ENOENT) {
        iFd = iOpenRetrying(m_sPath, O_WRONLY | O_APPEND | O_CREAT | O_EXCL);
        boCreated = iFd >= 0;
    }
    TFd fd(iFd);
    if (fd.get() < 0)
        return sReason("open the journal", m_sPath, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return sReason("read the size of the journal", m_sPath, errno);
    std::string s;
    if (st.st_size == 0)
        s.append(sHeaderFor(m_sDataLogPath)).append(ksLineEnd);
    s.append(sRecord).append(ksLineEnd);
    // One write for header and record: a kill part-way leaves a torn last line at worst,
    // which recovery drops.
    std::size_t nDone = 0;
    int iErr = 0;
    while (nDone < s.size() && iErr == 0) {
        const ssize_t n = ::write(fd.get(), s.data() + nDone, s.size() - nDone);
        if (n > 0)
            nDone += std::size_t(n);
        else if (n < 0 && errno != EINTR)
            iErr = errno;
        else if (n == 0)
            iErr = ENOSPC;
    }
    if (iErr == 0)
        iErr = iSyncData(fd.get());
    if (iErr == 0 && boCreated) {
        // The new file's name must reach the disk too, or a power cut takes the whole journal.
        const TFd dir(iOpenRetrying(fs::path(m_sPath).parent_path().empty()
                                        ? std::string(".")
                                        : fs::path(m_sPath).parent_path().string(),
                                    O_RDONLY | O_DIRECTORY));
        if (dir.get() >= 0)
            ::fsync(dir.get());
    }
    if (iErr != 0) {
        // The record is not taken: leave no part of it. Should the cut fail too, recovery
        // drops the torn line all the same.
        if (nDone > 0 && ::ftruncate(fd.get(), st.st_size) != 0) {
        }
        return sReason("write to the journal", m_sPath, iErr);
    }
    if (const int iCloseErr = fd.iClose(); iCloseErr != 0)
        return sReason("close the journal", m_sPath, iCloseErr);
    return {};
}

std::string TDataLogJournal::sClear()
{
    TFd fd(iOpenRetrying(m_sPath, O_WRONLY));
    if (fd.get() < 0)
        return errno == ENOENT ? std::string() : sReason("open the journal", m_sPath, errno);
    if (::ftruncate(fd.get(), 0) != 0)
        return sReason("empty the journal", m_sPath, errno);
    if (const int iErr = iSyncData(fd.get()); iErr != 0)
        return sReason("empty the journal", m_sPath, iErr);
    if (const int iErr = fd.iClose(); iErr != 0)
        return sReason("close the journal", m_sPath, iErr);
    return {};
}

std::vector<std::string> TDataLogJournal::lsRecords() const
{
    const std::optional<std::string> os = osReadFrom(m_sPath, 0);
    if (!os)
        return {};
    std::vector<std::string> ls = SplitCrLfLines(*os).lsLines;
    if (!ls.empty() && oParseHeader(ls.front()))
        ls.erase(ls.begin());
    return ls;
}

TJournalRecovery TDataLogJournal::Recover(const std::vector<std::string>& lsRescueFolders,
                                          const std::string& sStamp) noexcept
{
    TJournalRecovery r;
    try {
        const std::optional<std::string> osJournal = osReadFrom(m_sPath, 0);
        if (!osJournal) {
            if (errno != ENOENT)
                r.sError = sReason("read the journal", m_sPath, errno);
            return r;
        }
        TSplit journal = SplitCrLfLines(*osJournal);
        r.boTornLineDropped = !journal.sFragment.empty();
        std::optional<THeader> oHeader;
        if (!journal.lsLines.empty() && (oHeader = oParseHeader(journal.lsLines.front())))
            journal.lsLines.erase(journal.lsLines.begin());
        std::vector<std::string>& lsRecords = journal.lsLines;

        // The part of the data log that this journal's records may have reached: from where
        // the data log ended when the journal began, if it is still that file; otherwise
        // (replaced, or made since) its last bytes, enough to hold the journal twice over.
        struct stat st {};
        const bool boLogThere = ::stat(m_sDataLogPath.c_str(), &st) == 0;
        std::size_t nInLog = 0;
        std::int64_t liTornFrom = -1; // a torn last line of the data log that is ours: cut from here
        bool boEndOpenLine = false;   // the data log ends inside a line that is not ours
        if (boLogThere && !lsRecords.empty()) {
            const bool boSameFile =
                oHeader && !oHeader->boLogAbsent && oHeader->iDevice == std::uint64_t(st.st_dev) &&
                oHeader->iInode == std::uint64_t(st.st_ino) && oHeader->liOffset <= st.st_size;
            const std::int64_t liFrom =
                boSameFile ? oHeader->liOffset
                           : std::max<std::int64_t>(0, std::int64_t(st.st_size) -
                                                           2 * std::int64_t(osJournal->size()) - 4096);
            const std::optional<std::string> osTail = osReadFrom(m_sDataLogPath, liFrom);
            if (!osTail) {
                r.sError = sReason("read the data-log file", m_sDataLogPath, errno);
                return r;
            }
            TSplit tail = SplitCrLfLines(*osTail);
            if (!boSameFile && liFrom > 0 && !tail.lsLines.empty())
                tail.lsLines.erase(tail.lsLines.begin()); // read from inside a line
            nInLog = nLeadingRecordsAtEnd(tail.lsLines, lsRecords);
            // A power cut can leave the last line written half there. If it is the start of
            // the next record, that record was never whole in the data log.
            if (!tail.sFragment.empty() && nInLog < lsRecords.size() &&
                lsRecords[nInLog].starts_with(tail.sFragment))
                liTornFrom = std::int64_t(st.st_size) - std::int64_t(tail.sFragment.size());
            else
                boEndOpenLine = !boEndsWithLineEnd(m_sDataLogPath, st.st_size);
        }
        r.nAlreadyInLog = nInLog;
        const std::vector<std::string> lsToWrite(lsRecords.begin() + std::ptrdiff_t(nInLog), lsRecords.end());

        if (!lsToWrite.empty()) {
            std::string sLogError;
            try {
                if (liTornFrom >= 0 && ::truncate(m_sDataLogPath.c_str(), off_t(liTornFrom)) != 0)
                    throw std::runtime_error(sReason("cut the torn last line of", m_sDataLogPath, errno));
                std::vector<std::string> ls;
                if (boEndOpenLine)
                    ls.push_back({}); // ends the line the data log ends inside
                ls.insert(ls.end(), lsToWrite.begin(), lsToWrite.end());
                if (!fs::exists(m_sDataLogPath))
                    boCreateTextFileWithLines(m_sDataLogPath, DataLogNoticeLines(ksDataLogFileName));
                TTextFileNS4 df(m_sDataLogPath);
                for (const std::string& s : ls)
                    df.WriteLine(s);
                df.Sync();
                df.Close();
                r.sWhere = m_sDataLogPath;
            } catch (const std::exception& e) {
                sLogError = e.what();
            }
            if (r.sWhere.empty()) {
                const TRescueResult rescue = RescueLines(lsToWrite, lsRescueFolders, sStamp);
                if (rescue.sPath.empty()) {
                    r.sError = sLogError;
                    for (const std::string& s : rescue.lsFailures)
                        r.sError += "\n" + s;
                    return r; // the journal keeps them for the next start
                }
                r.sWhere = rescue.sPath;
            }
            r.nRecovered = lsToWrite.size();
        }
        if (std::string sWhy = sClear(); !sWhy.empty() && r.sError.empty())
            r.sError = std::move(sWhy);
    } catch (const std::exception& e) {
        r.sError = e.what();
    } catch (...) {
        r.sError = "the recovery of the journal failed for want of memory";
    }
    return r;
}

std::string sJournalRecoveryMsg(const TJournalRecovery& r, const std::string& sJournalPath)
{
    if (!r.sError.empty())
        return "The journal \"" + sJournalPath +
               "\" holds records of the last run that could not be saved: " + r.sError +
               "\nThe journal is kept; the next start tries again.";
    if (r.nRecovered == 0)
        return {};
    const std::string sCount = std::to_string(r.nRecovered) + (r.nRecovered == 1 ? " record" : " records");
    return sCount + " of the last run, which ended before " + (r.nRecovered == 1 ? "it" : "they") +
           " reached the data-log file, " + (r.nRecovered == 1 ? "was" : "were") + " recovered from \"" +
           sJournalPath + "\" into \"" + r.sWhere + "\".";
}
