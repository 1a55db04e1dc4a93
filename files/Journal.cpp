#include "files/Journal.h"

#include "files/BoundedRead.h"
#include "files/Crc32.h"
#include "files/DataLog.h"
#include "files/FileDescriptor.h"
#include "files/TextFileNS4.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view ksHeaderStart = "=== GX512 journal; ";
constexpr std::string_view ksHeaderLogName = "; data log ";
constexpr std::string_view ksClockLineStart = "=== Clock moved from ";
// Lines named in a message about rejected lines: the first few.
constexpr std::size_t knRejectsNamed = 5;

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

std::string sFolderOf(const std::string& sPath)
{
    const fs::path p = fs::path(sPath).parent_path();
    return p.empty() ? std::string(".") : p.string();
}

void SyncFolderOf(const std::string& sPath)
{
    const TFd dir(iOpenRetrying(sFolderOf(sPath), O_RDONLY | O_DIRECTORY));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

// Why a journal open as fd is not one this process may trust or write; empty when it may.
// What fstat found is left in st.
std::string sNotOwnRegularFile(int fd, struct stat& st)
{
    if (::fstat(fd, &st) != 0)
        return std::string("it cannot be examined: ") + std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    if (st.st_uid != ::geteuid())
        return "it belongs to user " + std::to_string(st.st_uid) + ", not to this program's user " +
               std::to_string(::geteuid());
    return {};
}

std::string sNotOwnRegularFile(int fd)
{
    struct stat st {};
    return sNotOwnRegularFile(fd, st);
}

// The header that opens a journal: where the data log ended when the journal began, and
// which data log it is.
std::string sHeaderFor(const std::string& sDataLogPath)
{
    struct stat st {};
    std::string sWhere = "absent";
    if (::stat(sDataLogPath.c_str(), &st) == 0) {
        char ac[96];
        std::snprintf(ac, sizeof ac, "at byte %" PRIdMAX " of file %" PRIuMAX ":%" PRIuMAX,
                      intmax_t(st.st_size), uintmax_t(st.st_dev), uintmax_t(st.st_ino));
        sWhere = ac;
    }
    return std::string(ksHeaderStart) + sWhere + std::string(ksHeaderLogName) + sDataLogPath;
}

struct THeader {
    bool boLogAbsent = false;
    std::int64_t liOffset = 0;
    std::uint64_t iDevice = 0, iInode = 0;
    std::string sDataLogPath;
};

std::optional<THeader> oParseHeader(std::string_view sLine)
{
    if (!sLine.starts_with(ksHeaderStart))
        return std::nullopt;
    sLine.remove_prefix(ksHeaderStart.size());
    const std::size_t iName = sLine.find(ksHeaderLogName);
    if (iName == std::string_view::npos)
        return std::nullopt;
    THeader h;
    h.sDataLogPath = std::string(sLine.substr(iName + ksHeaderLogName.size()));
    const std::string sWhere(sLine.substr(0, iName));
    if (sWhere == "absent") {
        h.boLogAbsent = true;
        return h;
    }
    intmax_t liOffset = 0;
    uintmax_t iDevice = 0, iInode = 0;
    int nUsed = 0;
    if (std::sscanf(sWhere.c_str(), "at byte %" SCNdMAX " of file %" SCNuMAX ":%" SCNuMAX "%n", &liOffset,
                    &iDevice, &iInode, &nUsed) != 3 ||
        std::size_t(nUsed) != sWhere.size() || liOffset < 0)
        return std::nullopt;
    h.liOffset = liOffset;
    h.iDevice = iDevice;
    h.iInode = iInode;
    return h;
}

// A reading as the cycle builds it: printable ASCII, a time stamp first, fields after commas.
bool boLooksLikeRecord(std::string_view s)
{
    if (s.empty() || s.front() < '0' || s.front() > '9' || s.find(',') == std::string_view::npos)
        return false;
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return false;
    return true;
}

bool boIsClockLine(std::string_view s)
{
    if (!s.starts_with(ksClockLineStart))
        return false;
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return false;
    return true;
}

bool boIsReading(std::string_view s)
{
    return !boIsRunHeadingLine(s) && !boIsClockLine(s);
}

// The identity of the journal's contents: its file and a checksum of all its bytes.
std::string sIdentityOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    std::uint32_t iCrc = 0;
    char ac[65536];
    off_t iAt = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, ac, sizeof ac, iAt);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break;
        iCrc = iCrc32(std::string_view(ac, std::size_t(n)), iCrc);
        iAt += n;
    }
    char acId[128];
    std::snprintf(acId, sizeof acId,
                  "journal %" PRIuMAX ":%" PRIuMAX " of %" PRIdMAX " bytes, crc32 %08" PRIx32,
                  uintmax_t(st.st_dev), uintmax_t(st.st_ino), intmax_t(iAt), iCrc);
    return acId;
}

std::string sMarkPathFor(const std::string& sJournalPath)
{
    return (fs::path(sJournalPath).parent_path() / ksJournalReplayedMarkName).string();
}

std::string sMarkedIdentity(const std::string& sJournalPath)
{
    std::string s, sWhy;
    if (!boReadWholeRegularFile(sMarkPathFor(sJournalPath), 4096, s, sWhy))
        return {};
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Records sIdentity as replayed; empty when done, else why not.
std::string sMark(const std::string& sJournalPath, const std::string& sIdentity)
{
    const std::string sMarkPath = sMarkPathFor(sJournalPath);
    try {
        if (::unlink(sMarkPath.c_str()) != 0 && errno != ENOENT)
            return sReason("replace", sMarkPath, errno);
        if (!boCreateTextFileWithLines(sMarkPath, {sIdentity}))
            return "\"" + sMarkPath + "\" was made by another program meanwhile";
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Renames sPath beside itself as "<name>.<sWhat>-<sStamp>" (never over a file); the new
// path, or empty with the reason in sWhy.
std::string sSetAside(const std::string& sPath, const std::string& sWhat, const std::string& sStamp,
                      std::string& sWhy)
{
    for (int i = 1; i <= 100; ++i) {
        const std::string sTo =
            sPath + "." + sWhat + "-" + sStamp + (i == 1 ? std::string() : "-" + std::to_string(i));
        if (::renameat2(AT_FDCWD, sPath.c_str(), AT_FDCWD, sTo.c_str(), RENAME_NOREPLACE) == 0) {
            SyncFolderOf(sTo);
            return sTo;
        }
        if (errno != EEXIST) {
            sWhy = sReason("rename", sPath, errno);
            return {};
        }
    }
    sWhy = "every name to set \"" + sPath + "\" aside is taken";
    return {};
}

// Lines held end to end in one string, each followed by CR LF: as they go to the data log.
class TLines {
public:
    std::size_t size() const { return m_aiStart.size(); }
    bool empty() const { return m_aiStart.empty(); }
    std::string_view operator[](std::size_t i) const
    {
        const std::size_t iEnd = i + 1 < m_aiStart.size() ? m_aiStart[i + 1] : m_s.size();
        return std::string_view(m_s).substr(m_aiStart[i], iEnd - m_aiStart[i] - ksLineEnd.size());
    }
    void push_back(std::string_view sLine)
    {
        m_aiStart.push_back(m_s.size());
        m_s.append(sLine).append(ksLineEnd);
    }
    void reserve(std::size_t nBytes) { m_s.reserve(nBytes); }
    // The bytes of the lines from the i-th on, each with its CR LF.
    std::string_view sBytesFrom(std::size_t i) const
    {
        return i < m_aiStart.size() ? std::string_view(m_s).substr(m_aiStart[i]) : std::string_view();
    }
    std::vector<std::string> lsFrom(std::size_t i) const
    {
        std::vector<std::string> ls;
        for (; i < size(); ++i)
            ls.emplace_back((*this)[i]);
        return ls;
    }

private:
    std::string m_s;
    std::vector<std::size_t> m_aiStart;
};

bool boUnframe(std::string_view sLine, std::string_view& sText);

// The longest k such that the last k lines of lsTail are the first k of lsLines, in linear
// time (the failure function of the lines of lsLines, run over lsTail).
std::size_t nLeadingLinesAtEnd(const std::vector<std::string>& lsTail, const TLines& lsLines)
{
    const std::size_t m = lsLines.size();
    if (m == 0)
        return 0;
    std::vector<std::size_t> aiFail(m, 0);
    for (std::size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && lsLines[i] != lsLines[k])
            k = aiFail[k - 1];
        if (lsLines[i] == lsLines[k])
            ++k;
        aiFail[i] = k;
    }
    std::size_t k = 0;
    for (const std::string& s : lsTail) {
        while (k > 0 && (k == m || s != lsLines[k]))
            k = aiFail[k - 1];
        if (k < m && s == lsLines[k])
            ++k;
    }
    return k;
}

// What the journal holds and what of it the data log lacks.
struct TPlan {
    bool boNothing = true;   // no journal, or an empty one
    std::string sNotTrusted; // why it is not used; empty: trusted
    std::string sReadError;
    TLines lsLines; // trusted lines, in order
    std::size_t nRejected = 0;
    std::string sRejectedWhat;
    bool boTorn = false;
    std::uint64_t nJournalBytes = 0;
    // The data log's side.
    std::size_t nInLog = 0;
    std::int64_t liTornFrom = -1; // a torn last line of the data log that is ours: cut from here
    bool boEndOpenLine = false;   // the data log ends inside a line that is not ours
    std::string sIdentity;        // filled only when a mark is to be compared or written
    bool boMarked = false;        // replayed at an earlier start already
};

void NoteRejected(TPlan& p, std::size_t iLine, const char* sWhy)
{
    if (++p.nRejected <= knRejectsNamed)
        p.sRejectedWhat += (p.sRejectedWhat.empty() ? "" : ", ") + std::string("line ") +
                           std::to_string(iLine) + " (" + sWhy + ")";
    else if (p.nRejected == knRejectsNamed + 1)
        p.sRejectedWhat += ", ...";
}

void ReadJournal(const std::string& sJournalPath, const std::string& sDataLogPath, TPlan& p)
{
    TFd fd(iOpenRetrying(sJournalPath, O_RDONLY | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ELOOP)
            p.sNotTrusted = "it is a link", p.boNothing = false;
        else if (errno != ENOENT)
            p.sReadError = sReason("read the journal", sJournalPath, errno), p.boNothing = false;
        return;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        return;
    p.boNothing = false;
    if (std::string s = sNotOwnRegularFile(fd.get()); !s.empty()) {
        p.sNotTrusted = std::move(s);
        return;
    }
    p.nJournalBytes = std::uint64_t(st.st_size);
    struct stat stLog {};
    const bool boLogThere = ::stat(sDataLogPath.c_str(), &stLog) == 0;
    std::optional<THeader> oHeader;
    std::size_t iLine = 0;
    std::string_view sText;
    // Bounded: what the file holds that frames and reads as records, at most.
    p.lsLines.reserve(std::min<std::size_t>(std::size_t(st.st_size), std::size_t(64) << 20));
    const TLineScan scan = ScanLines(fd.get(), 0, 0, knMaxOwnLineBytes + 32, [&](std::string_view sLine) {
        ++iLine;
        const bool boFramed = boUnframe(sLine, sText);
        if (iLine == 1) {
            if (boFramed)
                oHeader = oParseHeader(sText);
            if (!oHeader)
                p.sNotTrusted = "its first line is not the header of a journal";
            else if (oHeader->sDataLogPath != sDataLogPath &&
                     !(boLogThere && !oHeader->boLogAbsent &&
                       oHeader->iDevice == std::uint64_t(stLog.st_dev) &&
                       oHeader->iInode == std::uint64_t(stLog.st_ino)))
                p.sNotTrusted = "it is the journal of another data log, \"" + oHeader->sDataLogPath + "\"";
            return p.sNotTrusted.empty();
        }
        if (!boFramed)
            NoteRejected(p, iLine, "damaged");
        else if (!boIsRunHeadingLine(sText) && !boIsClockLine(sText) && !boLooksLikeRecord(sText))
            NoteRejected(p, iLine, "not a record");
        else
            p.lsLines.push_back(sText);
        return true;
    });
    if (!p.sNotTrusted.empty())
        return;
    if (iLine == 0)
        p.sNotTrusted = "its first line is not the header of a journal";
    for (std::size_t i = 0; i < scan.nOverlong; ++i)
        NoteRejected(p, 0, "longer than the longest line read back");
    if (scan.iErr != 0)
        p.sReadError = sReason("read the journal", sJournalPath, scan.iErr);
    p.boTorn = !scan.sFragment.empty();
    if (!p.sNotTrusted.empty() || !p.sReadError.empty())
        return;

    // A mark of an earlier replay that could not empty the journal.
    if (const std::string sMarked = sMarkedIdentity(sJournalPath); !sMarked.empty()) {
        p.sIdentity = sIdentityOf(fd.get());
        p.boMarked = !p.sIdentity.empty() && p.sIdentity == sMarked;
        if (p.boMarked)
            return;
    }
    if (p.lsLines.empty() || !boLogThere)
        return;

    // The part of the data log that this journal's records may have reached: from where
    // the data log ended when the journal began, if it is still that file; otherwise
    // (replaced, or made since) its last bytes, enough to hold the journal twice over.
    const bool boSameFile =
        oHeader && !oHeader->boLogAbsent && oHeader->iDevice == std::uint64_t(stLog.st_dev) &&
        oHeader->iInode == std::uint64_t(stLog.st_ino) && oHeader->liOffset <= stLog.st_size;
    std::string sWhyLog;
    const TFd log(iOpenRegularForReading(sDataLogPath, sWhyLog));
    if (log.get() < 0) {
        p.sReadError = sWhyLog.empty() ? sReason("read the data-log file", sDataLogPath, errno) : sWhyLog;
        return;
    }
    const std::int64_t liWindow = 2 * std::int64_t(p.nJournalBytes) + 4096;
    TLineScan tail;
    if (boSameFile) {
        // From the header's place on only this journal's run wrote, in the journal's order.
        bool boMatching = true;
        tail = ScanLines(log.get(), off_t(oHeader->liOffset), off_t(liWindow), knMaxOwnLineBytes,
                         [&](std::string_view s) {
                             if (boMatching && p.nInLog < p.lsLines.size() && s == p.lsLines[p.nInLog])
                                 ++p.nInLog;
                             else
                                 boMatching = false;
                             return true;
                         });
    }
    // Otherwise, and when the flush that wrote these records first wrote a block rejoined
    // from a rescue file after the header's place, the records written are the log's last
    // lines: its last bytes, enough to hold the journal twice over, are matched.
    if (!boSameFile || (tail.iErr == 0 && p.nInLog < p.lsLines.size())) {
        const std::int64_t liStart = boSameFile ? oHeader->liOffset : 0;
        const std::int64_t liFrom = std::max<std::int64_t>(liStart, std::int64_t(stLog.st_size) - liWindow);
        std::vector<std::string> lsTail;
        bool boFirst = liFrom > liStart; // read from inside a line
        tail = ScanLines(log.get(), off_t(liFrom), 0, knMaxOwnLineBytes, [&](std::string_view s) {
            if (!boFirst)
                lsTail.emplace_back(s);
            boFirst = false;
            return true;
        });
        p.nInLog = std::max(p.nInLog, nLeadingLinesAtEnd(lsTail, p.lsLines));
    }
    if (tail.iErr != 0) {
        p.sReadError = sReason("read the data-log file", sDataLogPath, tail.iErr);
        return;
    }
    // A power cut can leave the last line written half there. If it is the start of the
    // next record, that record was never whole in the data log.
    if (tail.boReachedEnd && !tail.sFragment.empty() && p.nInLog < p.lsLines.size() &&
        p.lsLines[p.nInLog].starts_with(tail.sFragment)) {
        p.liTornFrom = std::int64_t(stLog.st_size) - std::int64_t(tail.sFragment.size());
    } else if (stLog.st_size > 0) {
        char ac[2] = {};
        const ssize_t n = ::pread(log.get(), ac, 2, stLog.st_size >= 2 ? stLog.st_size - 2 : 0);
        p.boEndOpenLine = n > 0 && ac[n - 1] != '\n';
    }
}

} // namespace

std::string sJournalFrame(std::string_view sText)
{
    // "%08x %zu " and the text, without printf's cost at every reading.
    char ac[32] = "00000000";
    const std::size_t nHex = std::size_t(std::to_chars(ac + 8, ac + 16, iCrc32(sText), 16).ptr - (ac + 8));
    std::memmove(ac + 8 - nHex, ac + 8, nHex); // right-aligned over the zeros
    char* p = ac + 8;
    *p++ = ' ';
    p = std::to_chars(p, ac + sizeof ac - 1, sText.size()).ptr;
    *p++ = ' ';
    std::string s;
    s.reserve(std::size_t(p - ac) + sText.size() + 2);
    return s.append(ac, p).append(sText);
}

bool boJournalUnframe(std::string_view sLine, std::string& sText)
{
    std::string_view sBody;
    const bool bo = boUnframe(sLine, sBody);
    sText.assign(sBody);
    return bo;
}

namespace {

bool boUnframe(std::string_view sLine, std::string_view& sText)
{
    sText = {};
    if (sLine.size() < 11 || sLine[8] != ' ')
        return false;
    std::uint32_t iCrc = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const char c = sLine[i];
        const int iDigit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (iDigit < 0)
            return false;
        iCrc = iCrc << 4 | std::uint32_t(iDigit);
    }
    std::size_t i = 9, nLength = 0;
    for (; i < sLine.size() && i < 9 + 8 && sLine[i] >= '0' && sLine[i] <= '9'; ++i)
        nLength = nLength * 10 + std::size_t(sLine[i] - '0');
    if (i == 9 || i >= sLine.size() || sLine[i] != ' ')
        return false;
    const std::string_view sBody = sLine.substr(i + 1);
    if (sBody.size() != nLength || iCrc32(sBody) != iCrc)
        return false;
    sText = sBody;
    return true;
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
    int iFd = iOpenRetrying(m_sPath, O_WRONLY | O_APPEND | O_NONBLOCK);
    if (iFd < 0 && errno == ENOENT) {
        iFd = iOpenRetrying(m_sPath, O_WRONLY | O_APPEND | O_CREAT | O_EXCL);
        boCreated = iFd >= 0;
    }
    TFd fd(iFd);
    if (fd.get() < 0)
        return sReason("open the journal", m_sPath, errno);
    // A new journal's name reaches the disk with its folder's sync, made here, before any
    // record counts as kept in it: should this first append fail (a full disk), the later
    // ones that succeed open the file as it stands and would never sync its name.
    if (boCreated) {
        if (const int iErr = iSyncFolderOf(m_sPath); iErr != 0) {
            ::unlink(m_sPath.c_str()); // the next append makes it again, and tries once more
            return sReason("sync the folder of the journal", m_sPath, iErr);
        }
    }
    struct stat st {};
    if (const std::string sWhy = sNotOwnRegularFile(fd.get(), st); !sWhy.empty())
        return "The journal \"" + m_sPath + "\" is not written: " + sWhy;
    std::string s;
    if (st.st_size == 0)
        s.append(sJournalFrame(sHeaderFor(m_sDataLogPath))).append(ksLineEnd);
    s.append(sJournalFrame(sRecord)).append(ksLineEnd);
    // One write for header and record: a kill part-way leaves a torn last line at worst,
    // whose frame fails.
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
    if (iErr != 0) {
        // The record is not taken: leave no part of it. Should the cut fail too, the torn
        // line's frame fails at recovery all the same.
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
    TFd fd(iOpenRetrying(m_sPath, O_WRONLY | O_NONBLOCK));
    if (fd.get() < 0)
        return errno == ENOENT ? std::string() : sReason("open the journal", m_sPath, errno);
    if (const std::string sWhy = sNotOwnRegularFile(fd.get()); !sWhy.empty())
        return "The journal \"" + m_sPath + "\" is not emptied: " + sWhy;
    if (::ftruncate(fd.get(), 0) != 0)
        return sReason("empty the journal", m_sPath, errno);
    if (const int iErr = iSyncData(fd.get()); iErr != 0)
        return sReason("empty the journal", m_sPath, iErr);
    if (const int iErr = fd.iClose(); iErr != 0)
        return sReason("close the journal", m_sPath, iErr);
    ::unlink(sMarkPathFor(m_sPath).c_str()); // a mark of an earlier replay has done its part
    return {};
}

std::vector<std::string> TDataLogJournal::lsRecords() const
{
    TPlan p;
    ReadJournal(m_sPath, m_sDataLogPath, p);
    return p.sNotTrusted.empty() ? p.lsLines.lsFrom(0) : std::vector<std::string>{};
}

TJournalRecovery TDataLogJournal::Recover(const std::vector<std::string>& lsRescueFolders,
                                          const std::string& sStamp) noexcept
{
    TJournalRecovery r;
    try {
        TPlan p;
        ReadJournal(m_sPath, m_sDataLogPath, p);
        if (p.boNothing) {
            ::unlink(sMarkPathFor(m_sPath).c_str());
            return r;
        }
        if (!p.sReadError.empty()) {
            r.sError = p.sReadError;
            return r;
        }
        r.boTornLineDropped = p.boTorn;
        r.nRejected = p.nRejected;
        r.sRejectedWhat = p.sRejectedWhat;
        if (!p.sNotTrusted.empty()) {
            r.sNotTrusted = p.sNotTrusted;
            std::string sWhy;
            r.sSetAside = sSetAside(m_sPath, "not-used", sStamp, sWhy);
            if (r.sSetAside.empty())
                r.sNote = sWhy;
            return r;
        }
        if (p.boMarked) {
            r.boAlreadyReplayed = true;
            return r;
        }
        r.nAlreadyInLog = p.nInLog;
        const std::size_t nToWrite = p.lsLines.size() - p.nInLog;

        // A journal that cannot be emptied must be marked as replayed before its records
        // are written, or the next start writes them again.
        bool boMarkedNow = false;
        if (nToWrite > 0) {
            const TFd probe(iOpenRetrying(m_sPath, O_WRONLY | O_NONBLOCK));
            if (probe.get() < 0) {
                const std::string sWhyNot = sReason("empty the journal", m_sPath, errno);
                const TFd fd(iOpenRetrying(m_sPath, O_RDONLY | O_NONBLOCK));
                const std::string sIdentity = fd.get() >= 0 ? sIdentityOf(fd.get()) : std::string();
                const std::string sWhyNoMark = sIdentity.empty() ? std::string("its contents cannot be read")
                                                                 : sMark(m_sPath, sIdentity);
                if (!sWhyNoMark.empty()) {
                    r.sError = sWhyNot + "; nor can it be marked as replayed: " + sWhyNoMark +
                               ". Its records are not written, so that they are not written twice";
                    return r;
                }
                boMarkedNow = true;
                r.sNote =
                    "The journal cannot be emptied (" + sWhyNot + "); \"" + sMarkPathFor(m_sPath) +
                    "\" records that it was replayed, so it is not replayed again. Remove both once the "
                    "journal can be removed.";
            }
        }

        if (nToWrite > 0) {
            std::string sLogError;
            try {
                if (p.liTornFrom >= 0 && ::truncate(m_sDataLogPath.c_str(), off_t(p.liTornFrom)) != 0)
                    throw std::runtime_error(sReason("cut the torn last line of", m_sDataLogPath, errno));
                if (!fs::exists(m_sDataLogPath))
                    boCreateTextFileWithLines(m_sDataLogPath, DataLogNoticeLines(ksDataLogFileName));
                TTextFileNS4 df(m_sDataLogPath);
                // One write for all, as the journal's lines are held.
                if (p.boEndOpenLine)
                    df.WriteLines(ksLineEnd); // ends the line the data log ends inside
                df.WriteLines(p.lsLines.sBytesFrom(p.nInLog));
                df.Sync();
                df.Close();
                r.sWhere = m_sDataLogPath;
            } catch (const std::exception& e) {
                sLogError = e.what();
            }
            if (r.sWhere.empty()) {
                const TRescueResult rescue = RescueLines(p.lsLines.lsFrom(p.nInLog), lsRescueFolders, sStamp);
                if (rescue.sPath.empty()) {
                    if (boMarkedNow)
                        ::unlink(sMarkPathFor(m_sPath).c_str());
                    r.sNote.clear();
                    r.sError = sLogError;
                    for (const std::string& s : rescue.lsFailures)
                        r.sError += "\n" + s;
                    return r; // the journal keeps them for the next start
                }
                r.sWhere = rescue.sPath;
            }
            r.nRecovered = nToWrite;
            for (std::size_t i = p.nInLog; i < p.lsLines.size(); ++i)
                r.nReadings += boIsReading(p.lsLines[i]) ? 1 : 0;
        }
        if (boMarkedNow)
            return r;
        // Damaged lines stay readable in the journal set aside; a whole journal is emptied.
        std::string sWhy;
        if (p.nRejected > 0 && !(r.sSetAside = sSetAside(m_sPath, "damaged", sStamp, sWhy)).empty())
            return r;
        if (std::string sWhyNotEmptied = sClear(); !sWhyNotEmptied.empty()) {
            if (!(r.sSetAside = sSetAside(m_sPath, "replayed", sStamp, sWhy)).empty())
                return r;
            const TFd fd(iOpenRetrying(m_sPath, O_RDONLY | O_NONBLOCK));
            const std::string sIdentity = fd.get() >= 0 ? sIdentityOf(fd.get()) : std::string();
            if (!sIdentity.empty() && sMark(m_sPath, sIdentity).empty())
                r.sNote = "The journal cannot be emptied (" + sWhyNotEmptied + "); \"" +
                          sMarkPathFor(m_sPath) +
                          "\" records that it was replayed, so it is not replayed again.";
            else if (r.nRecovered > 0 || p.nInLog > 0)
                r.sError = sWhyNotEmptied +
                           "; nor can it be renamed or marked as replayed. Remove it before the "
                           "next start, or its records are written again";
        }
    } catch (const std::exception& e) {
        r.sError = e.what();
    } catch (...) {
        r.sError = "the recovery of the journal failed for want of memory";
    }
    return r;
}

std::vector<std::string> JournalRecordsBeside(const std::string& sDataLogPath, std::string& sWhy)
{
    sWhy.clear();
    try {
        TPlan p;
        const std::string sJournal = sJournalPathFor(sDataLogPath);
        ReadJournal(sJournal, sDataLogPath, p);
        if (!p.sReadError.empty()) {
            sWhy = p.sReadError;
            return {};
        }
        if (!p.sNotTrusted.empty()) {
            sWhy = "The journal \"" + sJournal + "\" is not used: " + p.sNotTrusted;
            return {};
        }
        if (p.boMarked) {
            sWhy = "The journal \"" + sJournal + "\" was replayed at an earlier start";
            return {};
        }
        if (p.nRejected > 0)
            sWhy = "The journal \"" + sJournal + "\" has " + std::to_string(p.nRejected) +
                   " lines that are not used: " + p.sRejectedWhat;
        return p.lsLines.lsFrom(p.nInLog);
    } catch (const std::exception& e) {
        sWhy = e.what();
    } catch (...) {
        sWhy = "the journal could not be read for want of memory";
    }
    return {};
}

std::string sJournalRecoveryMsg(const TJournalRecovery& r, const std::string& sJournalPath)
{
    const auto sCount = [](std::size_t n, const char* sOne, const char* sMany) {
        return std::to_string(n) + (n == 1 ? sOne : sMany);
    };
    std::string s;
    const auto Add = [&s](const std::string& sPart) { s += (s.empty() ? "" : "\n") + sPart; };
    if (!r.sNotTrusted.empty()) {
        Add("The journal \"" + sJournalPath + "\" is not used: " + r.sNotTrusted + ". " +
            (r.sSetAside.empty() ? "It could not be set aside (" + r.sNote + "); it is left as it is."
                                 : "It was set aside, untouched, as \"" + r.sSetAside + "\"."));
        return s;
    }
    if (r.boAlreadyReplayed) {
        Add("The journal \"" + sJournalPath +
            "\" was replayed at an earlier start and could not be emptied; it is not replayed again. Remove "
            "it "
            "and \"" +
            sMarkPathFor(sJournalPath) + "\" once it can be removed.");
        return s;
    }
    if (!r.sError.empty()) {
        Add("The journal \"" + sJournalPath + "\" holds records of the last run that could not be saved: " +
            r.sError + "\nThe journal is kept; the next start tries again.");
        return s;
    }
    if (r.nRecovered > 0) {
        const std::size_t nOther = r.nRecovered - r.nReadings;
        std::string sWhat = sCount(r.nReadings, " reading", " readings");
        if (nOther > 0)
            sWhat += " (and " + sCount(nOther, " heading or clock line", " heading or clock lines") + ")";
        Add(sWhat + " of the last run, which ended before " + (r.nReadings == 1 ? "it" : "they") +
            " reached the data-log file, " + (r.nReadings == 1 ? "was" : "were") + " recovered from \"" +
            sJournalPath + "\" into \"" + r.sWhere + "\".");
    }
    if (r.nRejected > 0)
        Add(sCount(r.nRejected, " line", " lines") + " of the journal " +
            (r.nRejected == 1 ? "was" : "were") +
            " not used, being damaged or no record: " + r.sRejectedWhat + "." +
            (r.sSetAside.empty() ? std::string() : " The journal was set aside as \"" + r.sSetAside + "\"."));
    else if (!r.sSetAside.empty())
        Add("The journal could not be emptied; it was set aside as \"" + r.sSetAside + "\".");
    if (!r.sNote.empty())
        Add(r.sNote);
    return s;
}
