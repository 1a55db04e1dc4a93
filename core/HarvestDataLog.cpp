// The data-log file, the rescue of what a flush could not write, and the start-up
// scratch-file test.

#include "core/HarvestDataLog.h"

#include "core/THarvest.h"
#include "files/BoundedRead.h"
#include "files/DataLog.h"
#include "files/FileDescriptor.h"
#include "files/HarvestLock.h"
#include "files/Journal.h"
#include "files/SafeOpen.h"
#include "files/TextFileNS4.h"
#include "files/WriteTests.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint8_t kErrDataLogStillMissing = 1;

// Closes the data-log file however the flush ends, so the next flush can open it again.
struct TReleaseDataLogOnExit {
    std::unique_ptr<TTextFileNS4>& df;
    ~TReleaseDataLogOnExit() { df.reset(); }
};

QString sFromLocal(const std::string& s)
{
    return QString::fromLocal8Bit(s);
}

// The rescue files (regular files named as RescueLines names them) in lsFolders, by their
// absolute paths as a rejoin's heading names them, and their bytes in all.
std::vector<std::string> lsRescueFilesIn(const std::vector<std::string>& lsFolders, std::uintmax_t& nBytes)
{
    namespace fs = std::filesystem;
    constexpr std::string_view ksRescuePrefix = "DtLgGX512-unsaved-";
    std::vector<std::string> ls;
    nBytes = 0;
    for (const std::string& sFolder : lsFolders) {
        std::error_code ec;
        for (fs::directory_iterator it(sFolder.empty() ? "." : sFolder, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().filename().string().starts_with(ksRescuePrefix) && it->is_regular_file(ec)) {
                ls.push_back(fs::absolute(it->path(), ec).lexically_normal().string());
                if (const std::uintmax_t n = it->file_size(ec); !ec)
                    nBytes += n;
            }
    }
    return ls;
}

// The non-empty lines of the rescue file sPath, as a rejoin writes them; false when it is
// not whole as the program wrote it, or longer than nMaxBytes.
bool boReadRescueFile(const std::string& sPath, std::uintmax_t nMaxBytes, std::vector<std::string>& lsLines)
{
    std::string sWhy;
    const TFd fd(iOpenRegularForReading(sPath, sWhy));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || std::uintmax_t(st.st_size) > nMaxBytes)
        return false;
    lsLines.clear();
    const TLineScan scan = ScanLines(fd.get(), 0, 0, knMaxOwnLineBytes, [&](std::string_view s) {
        if (!s.empty())
            lsLines.emplace_back(s);
        return true;
    });
    return scan.iErr == 0 && scan.nOverlong == 0 && scan.sFragment.empty();
}

// The rescue files an earlier run left in lsFolders (it was killed during a fault, or the
// machine stopped): regular files of this user with a rescue file's name, sorted by path.
std::vector<std::string> lsEarlierRescueFiles(const std::vector<std::string>& lsFolders)
{
    namespace fs = std::filesystem;
    std::vector<std::string> ls;
    std::vector<fs::path> lpSeen;
    for (const std::string& sFolder : lsFolders) {
        std::error_code ec;
        const fs::path p =
            fs::absolute(sFolder.empty() ? fs::path(".") : fs::path(sFolder), ec).lexically_normal();
        if (ec || std::find(lpSeen.begin(), lpSeen.end(), p) != lpSeen.end())
            continue;
        lpSeen.push_back(p);
        for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string sName = it->path().filename().string();
            if (!sName.starts_with("DtLgGX512-unsaved-") || !sName.ends_with(".txt"))
                continue;
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
                ls.push_back(it->path().string());
        }
    }
    std::sort(ls.begin(), ls.end());
    return ls;
}

// A rescue file is made whole, but one that an earlier version of the program appended to,
// a line at a time, may end in a tail after its last line end: an append the stopped program
// never finished, whose reading was never said to be kept. It is cut off, so that the file
// holds whole lines for the user to add.
// True when a tail was cut.
bool boCutTornTailOf(const std::string& sPath)
{
    const TFd fd(::open(sPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_size == 0)
        return false;
    std::string sTail(std::size_t(std::min<off_t>(st.st_size, off_t(knMaxOwnLineBytes))), '\0');
    const off_t iFrom = st.st_size - off_t(sTail.size());
    if (::pread(fd.get(), sTail.data(), sTail.size(), iFrom) != ssize_t(sTail.size()) || sTail.back() == '\n')
        return false;
    const std::size_t iLastEnd = sTail.rfind('\n');
    if (iLastEnd == std::string::npos)
        return false; // no whole line within reach: left as it is
    return ::ftruncate(fd.get(), iFrom + off_t(iLastEnd) + 1) == 0 && ::fdatasync(fd.get()) == 0;
}

// True when the data log at sLog holds, after the heading that names sRescue, every line of
// sRescue: a rejoin that reached the log's sync, whose removal of the rescue file a stop cut
// short.
bool boRejoinedInto(const std::string& sLog, const std::string& sRescue)
{
    std::vector<std::string> lsRescue;
    std::string sWhy;
    const TFd fdRescue(iOpenRegularForReading(sRescue, sWhy));
    if (fdRescue.get() < 0)
        return false;
    const TLineScan rescue = ScanLines(fdRescue.get(), 0, 0, knMaxOwnLineBytes, [&](std::string_view s) {
        if (!s.empty())
            lsRescue.emplace_back(s);
        return true;
    });
    if (rescue.iErr != 0 || rescue.nOverlong > 0 || !rescue.sFragment.empty() || lsRescue.empty())
        return false;
    const TFd fdLog(iOpenRegularForReading(sLog, sWhy));
    if (fdLog.get() < 0)
        return false;
    const std::string sHeading = std::string(ksRescuedHeadingStart) + sRescue;
    bool boAfterHeading = false;
    std::size_t nMatched = 0;
    ScanLines(fdLog.get(), 0, 0, knMaxOwnLineBytes, [&](std::string_view s) {
        if (!boAfterHeading) {
            boAfterHeading = s == sHeading;
            return true;
        }
        if (s != lsRescue[nMatched]) {
            boAfterHeading = s == sHeading; // a later heading of the same name
            nMatched = 0;
            return true;
        }
        return ++nMatched < lsRescue.size();
    });
    return nMatched == lsRescue.size();
}

} // namespace

THarvestDataLog::THarvestDataLog(std::string sPathNS4, std::vector<std::string> lsRescueFolders, THooks hooks)
    : m_sPathNS4(std::move(sPathNS4)), m_hooks(std::move(hooks)), m_spill(std::move(lsRescueFolders))
{
}

THarvestDataLog::~THarvestDataLog() = default;

std::string THarvestDataLog::sDataLogPath() const
{
    return m_sPathNS4 + ksDataLogFileName;
}

void THarvestDataLog::Tell(TDataLogTell how, const std::string& s) const
{
    if (m_hooks.tell)
        m_hooks.tell(how, sFromLocal(s));
}

std::string THarvestDataLog::sTakeLock()
{
    m_lock = std::make_unique<THarvestLock>(sDataLogPath());
    if (m_lock->boHeld())
        return {};
    // Two harvests into one data log would interleave their batches and read the device
    // twice as often; a lock that cannot be tried leaves that open, so it ends the start too.
    const std::string sFolder = std::filesystem::path(sDataLogPath()).parent_path().string();
    if (m_lock->sError().empty())
        return sAnotherHarvesterMsg(m_lock->iHolderPid(), sFolder);
    // The way back is the user's: the message says what the lock must be.
    return m_lock->sError() +
           ". Without its lock this GX512 cannot be sure to be the only one harvesting in " + sFolder +
           ": it ends without writing anything. When no GX512 runs there, remove that file (or make it a "
           "regular file that this user may write, in a folder that takes it) and start again.";
}

void THarvestDataLog::RecoverJournal()
{
    // First the end of the data log, which the journal's replay appends to.
    SettleRejoinCutShort();
    m_journal = std::make_unique<TDataLogJournal>(sDataLogPath());
    SettleSpillCutShort();
    const TJournalRecovery recovery = m_journal->Recover(m_spill.lsFolders(), m_hooks.stamp());
    if (const std::string sMsg = sJournalRecoveryMsg(recovery, m_journal->sPath()); !sMsg.empty())
        Tell(TDataLogTell::kSay, sMsg);
    if (!recovery.sWhere.empty() && recovery.sWhere != sDataLogPath())
        m_lsToRejoin.push_back(recovery.sWhere);
    // Rescue files of earlier runs are named, not added: such a file does not say which data
    // log it belongs to (the user's data folder takes those of every working folder), and
    // the user, told to add it by hand back then, may have done so already.
    std::vector<std::string> lsEarlier;
    for (std::string& sFile : lsEarlierRescueFiles(m_spill.lsFolders())) {
        if (std::find(m_lsToRejoin.begin(), m_lsToRejoin.end(), sFile) != m_lsToRejoin.end())
            continue;
        // A rescue file the log names, with all its lines after that name, is in the log
        // already: the earlier run stopped between the log's sync and the removal.
        if (boRejoinedInto(sDataLogPath(), sFile) && ::unlink(sFile.c_str()) == 0) {
            (void)iSyncFolderOf(sFile);
            Tell(TDataLogTell::kSay, "The rescue file \"" + sFile + "\", whose readings an earlier run had " +
                                         "added to the data-log file \"" + sDataLogPath() +
                                         "\" after a line naming it, was removed.");
            continue;
        }
        lsEarlier.push_back(std::move(sFile));
    }
    if (lsEarlier.empty())
        return;
    std::string sList;
    for (const std::string& sFile : lsEarlier)
        sList += "\n\"" + sFile + "\"" +
                 (boCutTornTailOf(sFile) ? " (its last line, cut short when the program stopped, was removed)"
                                         : "");
    Tell(TDataLogTell::kSay,
         std::string(lsEarlier.size() == 1 ? "A rescue file"
                                           : std::to_string(lsEarlier.size()) + " rescue files") +
             " left by an earlier run of the program, with readings the data-log file \"" + sDataLogPath() +
             "\" could not take then:" + sList +
             "\nThey are not added by the program, as a rescue file does not name its data log. Add the "
             "records that the data-log file lacks by hand, then remove the rescue file.");
}

void THarvestDataLog::AddToBuffer(const std::string& sLine)
{
    m_pBuffer->Add(sLine);
    if (!m_journal)
        return;
    const std::string sWhy = m_journal->sAppend(sLine);
    if (sWhy.empty()) {
        m_boToldJournalLost = false;
        return;
    }
    m_boJournalFailed = true;
    if (m_boToldJournalLost)
        return;
    m_boToldJournalLost = true;
    Tell(TDataLogTell::kSay, "The journal \"" + m_journal->sPath() +
                                 "\" no longer keeps the records on the disk: " + sWhy +
                                 "\nUntil it does, each record is written to the data-log file (or, failing "
                                 "that, to a rescue file) at the end of the cycle that took it.");
}

bool THarvestDataLog::boFlushDue() const
{
    // A line that missed the journal lives only in memory: it goes to the disk at once.
    return m_pBuffer->count() >= kLinesPerFlush || (m_boJournalFailed && m_pBuffer->count() > 0);
}

bool THarvestDataLog::ConsiderWriteToDataLogFile(bool boTrimEndsL, bool boSkipEmptyLines)
{
    // Counts the flush as failed for the export unless it reached its end.
    bool boDone = false;
    struct TOutcome {
        THarvestDataLog& d;
        bool& boDone;
        ~TOutcome()
        {
            if (!boDone && d.m_hooks.flushFailed)
                d.m_hooks.flushFailed();
        }
    } outcome{*this, boDone};
    std::uint8_t bErrCodeNS4 = 0;
    const QString sFilenameNS4 = QString::fromLatin1(ksDataLogFileName);
    const TReleaseDataLogOnExit release{m_dfHndlNS4};
    FileOpenRewriteOrAppendNS4(QFile::decodeName(QByteArray::fromStdString(m_sPathNS4)), sFilenameNS4,
                               m_dfHndlNS4, bErrCodeNS4);
    if (bErrCodeNS4 != 0)
        return false;
    // The lines leave the buffer only once the data log's sync has succeeded: a sync that
    // fails (the kernel may then have dropped those pages) is a failed flush, and the file
    // is cut back to where it was, so that the spill of every line doubles none.
    const std::int64_t liSizeBefore = m_dfHndlNS4->liSize();
    const std::vector<std::string> lsLines = m_pBuffer->Lines();
    try {
        bool boWroteLines = false;
        for (const std::string& sLine : lsLines) {
            const std::string s = boTrimEndsL ? sTrimDataLogLine(sLine) : sLine;
            if (boSkipEmptyLines && s.empty())
                continue;
            LineToFileNS4(s, *m_dfHndlNS4);
            boWroteLines = true;
        }
        if (boWroteLines)
            m_dfHndlNS4->Sync(); // once per flush, so that a power cut cannot take back what it wrote
    } catch (...) {
        if (liSizeBefore >= 0)
            m_dfHndlNS4->boCutBackTo(liSizeBefore);
        throw;
    }
    for (std::size_t i = 0; i < lsLines.size() && m_pBuffer->count() > 0; ++i)
        m_pBuffer->PopFront();
    FileCloseNS4(m_dfHndlNS4);
    boDone = true;
    return true;
}

void THarvestDataLog::ClearJournal()
{
    if (m_journal)
        m_boJournalFailed = !m_journal->sClear().empty();
}

void THarvestDataLog::FlushBuffer(bool boAtClose)
{
    // What earlier flushes had to spill goes first, so that the log stays in time order.
    RejoinRescueFiles();
    bool boWritten = false;
    std::string sWhy;
    try {
        boWritten = ConsiderWriteToDataLogFile(true, true);
    } catch (const std::exception& e) {
        sWhy = e.what();
    } catch (...) {
        sWhy = "Unknown error";
    }
    if (!boWritten) {
        SpillAfterFailedFlush(sWhy, boAtClose);
        return;
    }
    // The records are on the disk in the data log: the journal's copies can go.
    ClearJournal();
    m_flushFault.NoteGoodFlush();
    m_spill.EndFault();
    if (m_hooks.flushed)
        m_hooks.flushed();
}

void THarvestDataLog::SpillAfterFailedFlush(const std::string& sWhy, bool boAtClose)
{
    const std::vector<std::string> lsLeft = DataLogRecordsIn(m_pBuffer->Lines());
    if (lsLeft.empty())
        return;
    // At once, not only at close: a crash or a power cut must find them on the disk.
    const TRescueResult rescue = m_spill.Spill(lsLeft, m_hooks.stamp());
    if (!rescue.sPath.empty()) {
        m_pBuffer->Clear();
        ClearJournal();
        if (std::find(m_lsToRejoin.begin(), m_lsToRejoin.end(), rescue.sPath) == m_lsToRejoin.end())
            m_lsToRejoin.push_back(rescue.sPath);
    }
    const std::string sReason =
        sWhy.empty() ? std::string("the data-log file does not exist and could not be created") : sWhy;
    if (boAtClose) {
        Tell(TDataLogTell::kNow, sCloseFlushFailureMsg(lsLeft, sReason, rescue));
        return;
    }
    // Once per fault: the same message at every cycle would bury every other one.
    if (m_flushFault.boTellFailure())
        Tell(TDataLogTell::kSay,
             sFlushFaultMsg(lsLeft, sReason, rescue, m_journal != nullptr && !m_boJournalFailed));
}

void THarvestDataLog::RejoinRescueFiles()
{
    while (!m_lsToRejoin.empty()) {
        const std::string sRescue = m_lsToRejoin.front();
        std::string sWhy;
        const TFd fd(iOpenRegularForReading(sRescue, sWhy));
        if (fd.get() < 0) {
            m_lsToRejoin.erase(m_lsToRejoin.begin());
            if (!sWhy.empty())
                Tell(TDataLogTell::kSay, "The rescue file could not be added to the data-log file: " + sWhy);
            continue;
        }
        std::vector<std::string> lsLines;
        std::size_t nReadings = 0;
        const TLineScan scan = ScanLines(fd.get(), 0, 0, knMaxOwnLineBytes, [&](std::string_view s) {
            if (!s.empty()) {
                lsLines.emplace_back(s);
                nReadings += boIsRunHeadingLine(s) || s.starts_with("===") ? 0 : 1;
            }
            return true;
        });
        if (scan.iErr != 0 || scan.nOverlong > 0 || !scan.sFragment.empty()) {
            // Not whole as the program wrote it: the user sees to it.
            m_lsToRejoin.erase(m_lsToRejoin.begin());
            Tell(TDataLogTell::kSay,
                 "The rescue file \"" + sRescue +
                     "\" is not as this program wrote it; it is left for you to add to the "
                     "data-log file by hand.");
            continue;
        }
        try {
            // A log made again (its folder came back) opens with its notice, as a flush makes it.
            if (QFileInfo(QString::fromLocal8Bit(m_sPathNS4)).isDir() &&
                !QFileInfo::exists(QString::fromLocal8Bit(sDataLogPath()))) {
                const std::vector<std::string> lsNotice = DataLogNoticeLines(ksDataLogFileName);
                if (boCreateTextFileWithLines(sDataLogPath(), lsNotice) && m_hooks.noticeMade)
                    m_hooks.noticeMade(lsNotice);
            }
            TTextFileNS4 df(sDataLogPath());
            const std::int64_t liBefore = df.liSize();
            std::string sAll = std::string(ksRescuedHeadingStart) + sRescue;
            for (const std::string& s : lsLines)
                sAll.append(ksLineEnd).append(s);
            try {
                df.WriteLine(sAll);
                df.Sync();
            } catch (...) {
                df.boCutBackTo(liBefore);
                throw;
            }
            df.Close();
        } catch (const std::exception&) {
            return; // the data log fails again: the next good flush tries once more
        }
        m_lsToRejoin.erase(m_lsToRejoin.begin());
        if (sRescue == m_spill.sFile())
            m_spill.EndFault(); // a later spill makes a new file
        // Removed only now that its records are on the disk in the data log.
        std::string sGone = "was removed";
        if (::unlink(sRescue.c_str()) != 0)
            sGone = std::string("could not be removed (") + std::strerror(errno) +
                    "); remove it by hand, its records are in the data-log file";
        else
            (void)iSyncFolderOf(sRescue);
        Tell(TDataLogTell::kSay, std::to_string(nReadings) + (nReadings == 1 ? " reading" : " readings") +
                                     " saved in the rescue file \"" + sRescue +
                                     "\" while the data-log file could not be written " +
                                     (nReadings == 1 ? "is" : "are") + " now in the data-log file \"" +
                                     sDataLogPath() + "\", after a line naming that file. The rescue file " +
                                     sGone + ".");
    }
}

// A rejoin is one write of the heading and the rescue file's records, a sync, and only then
// the rescue file's removal and its folder's sync. A power cut can stop it at two places
// that no later step mends, both with the rejoined block at the very end of the data log:
//  - the write reached the disk only in part (torn, or whole lines short of the file's
//    end): the records stand in the rescue file, whole. The partial block is cut back to
//    where its heading began, and the file rejoins the log at the next good flush;
//  - the log was synced but the removal never reached the disk: the records stand twice.
//    The rescue file is removed, as the rejoin would have done.
// Only a block that is exactly the rescue file's records, or a start of them up to the
// log's end, is taken for one: anything else is left as it is. Called at start, before the
// journal's replay (which appends to the log's end). Reads at most the log's last bytes
// that the rescue files present could fill, and nothing when there are none.
void THarvestDataLog::SettleRejoinCutShort()
{
    std::uintmax_t nRescueBytes = 0;
    const std::vector<std::string> lsRescue = lsRescueFilesIn(m_spill.lsFolders(), nRescueBytes);
    if (lsRescue.empty())
        return;
    std::string sWhy;
    const TFd log(iOpenRegularForReading(sDataLogPath(), sWhy));
    struct stat stLog {};
    if (log.get() < 0 || ::fstat(log.get(), &stLog) != 0 || stLog.st_size == 0)
        return;
    // The block and its heading, a line for the path, are the rescue file's lines and ends.
    constexpr std::uintmax_t knMostRead = std::uintmax_t(64) << 20;
    const std::uintmax_t nWindow = std::min<std::uintmax_t>(
        knMostRead, nRescueBytes + lsRescue.size() * (ksRescuedHeadingStart.size() + 4096) + 65536);
    const off_t iFrom =
        off_t(std::max<std::intmax_t>(0, std::intmax_t(stLog.st_size) - std::intmax_t(nWindow)));
    std::string sTail(std::size_t(stLog.st_size - iFrom), '\0');
    if (::pread(log.get(), sTail.data(), sTail.size(), iFrom) != ssize_t(sTail.size()))
        return;

    // The whole lines of the tail, each with its place in the file, and what follows the last.
    struct TLine {
        std::string_view s;
        off_t iAt;
    };
    std::vector<TLine> lLines;
    std::size_t i = 0;
    if (iFrom > 0) { // read from inside a line
        const std::size_t iEnd = sTail.find("\r\n");
        i = iEnd == std::string::npos ? sTail.size() : iEnd + 2;
    }
    for (std::size_t j; (j = sTail.find("\r\n", i)) != std::string::npos; i = j + 2)
        lLines.push_back({std::string_view(sTail).substr(i, j - i), iFrom + off_t(i)});
    std::string_view sTorn = std::string_view(sTail).substr(i);
    const off_t iTornAt = iFrom + off_t(i);
    if (sTorn.ends_with('\r'))
        sTorn.remove_suffix(1);

    // The last heading line of a rescued block, whole or torn, and the rescue file it names.
    std::string sRescue;
    off_t iBlockAt = -1;
    std::size_t iFirst = lLines.size(); // the block's first record line
    for (std::size_t k = lLines.size(); k-- > 0;)
        if (lLines[k].s.starts_with(ksRescuedHeadingStart)) {
            sRescue = std::string(lLines[k].s.substr(ksRescuedHeadingStart.size()));
            iBlockAt = lLines[k].iAt;
            iFirst = k + 1;
            break;
        }
    // Or the heading itself cut: the start of a heading naming a rescue file here (which one
    // is known only when one alone fits; the cut is the same).
    std::string sFits;
    std::size_t nFit = 0;
    for (const std::string& s : lsRescue)
        if (!sTorn.empty() && (std::string(ksRescuedHeadingStart) + s).starts_with(sTorn)) {
            sFits = s;
            ++nFit;
        }
    const bool boHeadingTorn = nFit > 0;
    const bool boKnownFile = nFit <= 1; // the heading names the file whole, or one alone fits
    if (boHeadingTorn) {
        sRescue = sFits;
        iBlockAt = iTornAt;
        iFirst = lLines.size();
    }
    if (sRescue.empty() || std::find(lsRescue.begin(), lsRescue.end(), sRescue) == lsRescue.end())
        return;

    // The rescue file's records as the rejoin writes them. One not whole as the program wrote
    // it the rejoin leaves to the user.
    std::vector<std::string> lsRecords;
    if (!boReadRescueFile(sRescue, nWindow, lsRecords))
        return;
    const std::size_t nInLog = lLines.size() - iFirst;
    if (nInLog > lsRecords.size())
        return;
    for (std::size_t k = 0; k < nInLog; ++k)
        if (lLines[iFirst + k].s != lsRecords[k])
            return;
    const bool boTornRecord = !boHeadingTorn && !sTorn.empty();
    if (boTornRecord &&
        (nInLog == lsRecords.size() || !std::string_view(lsRecords[nInLog]).starts_with(sTorn)))
        return;

    if (nInLog == lsRecords.size() && sTorn.empty()) {
        // Every record is in the log: on the disk before the file goes, as the rejoin has it.
        if (::fdatasync(log.get()) != 0)
            return;
        struct stat st {};
        if (::lstat(sRescue.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            return;
        const bool boGone = ::unlink(sRescue.c_str()) == 0;
        const int iErr = errno;
        if (boGone)
            (void)iSyncFolderOf(sRescue);
        Tell(TDataLogTell::kSay,
             "The records of the rescue file \"" + sRescue + "\" were already in the data-log file \"" +
                 sDataLogPath() + "\", after a line naming that file, but the file had not been removed " +
                 "when the program last ended. " +
                 (boGone ? std::string("It was removed now.")
                         : "It could not be removed (" + std::string(std::strerror(iErr)) +
                               "); remove it by hand, its records are in the data-log file."));
        return;
    }
    // A start of the records only: cut back, so that they are nowhere but in the rescue file.
    std::string sCut;
    try {
        TTextFileNS4 df(sDataLogPath());
        if (!df.boCutBackTo(iBlockAt))
            throw std::runtime_error(std::string("Cannot cut it back: ") + std::strerror(errno));
        df.Sync();
        df.Close();
    } catch (const std::exception& e) {
        sCut = e.what();
    }
    if (!sCut.empty()) {
        Tell(TDataLogTell::kSay,
             "The data-log file \"" + sDataLogPath() +
                 "\" ends inside the records added back from the rescue file \"" + sRescue +
                 "\", which holds them all, and that part could not be cut back: " + sCut +
                 "\nRemove the part after the line naming the rescue file by hand.");
        return;
    }
    // It rejoins the log as a rescue file of this run does; one not known stays for the user.
    const bool boRejoins =
        boKnownFile && std::find(m_lsToRejoin.begin(), m_lsToRejoin.end(), sRescue) == m_lsToRejoin.end();
    if (boRejoins)
        m_lsToRejoin.insert(m_lsToRejoin.begin(), sRescue);
    Tell(TDataLogTell::kSay,
         "The data-log file \"" + sDataLogPath() + "\" ended inside the records being added back from " +
             (boKnownFile ? "the rescue file \"" + sRescue + "\"" : std::string("a rescue file")) +
             " when the program last ended; that part was cut back. " +
             (boRejoins ? "The rescue file, which holds them all, is added to the data-log file at the next "
                          "flush that can write it."
                        : "The rescue file holds them all."));
}

// A spill makes its rescue file whole, syncs its folder, and only then empties the journal,
// whose records the file now holds. A power cut between the two leaves them in both: the
// journal's replay would write them into the data log while the rescue file keeps them too.
// A rescue file that holds exactly the journal's lines is that spill's: the journal is
// emptied instead, and the file rejoins the log at the next flush that can write it, as it
// would have. Called at start, before the journal's replay.
void THarvestDataLog::SettleSpillCutShort()
{
    const std::vector<std::string> lsJournal = m_journal->lsRecords();
    if (lsJournal.empty())
        return;
    std::uintmax_t nJournalBytes = 0;
    for (const std::string& s : lsJournal)
        nJournalBytes += s.size() + ksLineEnd.size();
    std::uintmax_t nRescueBytes = 0;
    std::vector<std::string> lsRescue = lsRescueFilesIn(m_spill.lsFolders(), nRescueBytes);
    std::sort(lsRescue.begin(), lsRescue.end());
    for (const std::string& sRescue : lsRescue) {
        std::vector<std::string> lsLines;
        if (!boReadRescueFile(sRescue, nJournalBytes, lsLines) || lsLines != lsJournal)
            continue;
        if (!m_journal->sClear().empty())
            return; // the replay then writes them, and the file stays: the rejoin would find them
        if (std::find(m_lsToRejoin.begin(), m_lsToRejoin.end(), sRescue) == m_lsToRejoin.end())
            m_lsToRejoin.push_back(sRescue);
        Tell(TDataLogTell::kSay,
             "The journal \"" + m_journal->sPath() + "\" still held the records saved in the rescue file \"" +
                 sRescue +
                 "\" when the program last ended. The journal was emptied; the rescue file is added "
                 "to the data-log file at the next flush that can write it.");
        return;
    }
}

void THarvestDataLog::FileOpenRewriteOrAppendNS4(const QString& sPathNS4L, const QString& sFilenameNS4L,
                                                 std::unique_ptr<TTextFileNS4>& dfHndlNS4L,
                                                 std::uint8_t& bErrCodeNS4L)
{
    bErrCodeNS4L = 0;
    const QString sName = sPathNS4L + sFilenameNS4L;
    const std::string sNameOnDisk = QFile::encodeName(sName).toStdString();
    // A working folder that is gone (a disk unmounted, a folder removed) fails this flush;
    // once it is back, the next flush writes there again.
    if (!QFileInfo(sPathNS4L).isDir())
        throw std::runtime_error("the folder " + QFile::encodeName(sPathNS4L).toStdString() +
                                 " of the data log does not exist");
    // Another user's link at the name, even one that points nowhere, is refused like any
    // write fault: the flush spills and the harvest goes on; once it is gone the log is
    // written again.
    if (const std::string sRefused = sRefusedLinkAt(sNameOnDisk); !sRefused.empty())
        throw std::runtime_error("Cannot write to " + sRefused);
    if (!QFileInfo::exists(sName)) {
        // The notice opens the new file, and the developer memo shows what it holds. It names
        // the file as the user knows it, wherever the folder is.
        const std::vector<std::string> lsNotice = DataLogNoticeLines(sFilenameNS4L.toStdString());
        if (m_hooks.noticeMade)
            m_hooks.noticeMade(lsNotice);
        // False when another program made the file meanwhile: it is then appended to.
        boCreateTextFileWithLines(sNameOnDisk, lsNotice);
    }
    if (QFileInfo::exists(sName)) {
        dfHndlNS4L = std::make_unique<TTextFileNS4>(sNameOnDisk);
        return;
    }
    Tell(TDataLogTell::kSm, sDataLogStillMissingMsg(sFilenameNS4L.toStdString()));
    if (m_hooks.requestClose)
        m_hooks.requestClose();
    bErrCodeNS4L = kErrDataLogStillMissing;
}

void THarvestDataLog::LineToFileNS4(const std::string& sToGoToDiskFileNS4, TTextFileNS4& dfHndlNS4L)
{
    dfHndlNS4L.WriteLine(sToGoToDiskFileNS4);
}

void THarvestDataLog::FileCloseNS4(std::unique_ptr<TTextFileNS4>& dfHndlNS4L)
{
    const std::unique_ptr<TTextFileNS4> df = std::move(dfHndlNS4L); // released even if Close throws
    if (df)
        df->Close();
}

// ---- The harvest's side ----

void THarvest::AddToBuffer(const std::string& sLine)
{
    m_dataLog->AddToBuffer(sLine);
}

void THarvest::FlushBuffer(bool boAtClose)
{
    m_dataLog->FlushBuffer(boAtClose);
}

void THarvest::TestCanSaveScratchFile()
{
    const QString sLine = QStringLiteral("Device supplying data has not been read yet.");
    emit RawPage({sLine.toStdString()}, 0);
    if (boTestCanSaveMemoToFile({sLine}, QString::fromLatin1(kScratchFileGX512WebAsFetched)))
        return;
    DoLogItemHeaderInMeTmpMemoForDevelMsgs();
    AddDevelLines({"Problem saving scratch file. Probably due", "to .exe file not being in a folder which",
                   "the user running the .exe can write to.", "Move .exe to such a folder.", ""});
}
