#pragma once
// The journal beside the data log: every record the cycle takes is appended to it and on
// the disk before the cycle goes on, and a flush that reached the data log empties it, so
// that no record lives only in memory. At start, whatever the journal still holds (a run
// that was killed, or lost its power) goes to the data log, exactly once.
//
// Each line of the journal is framed: "<crc32 of the text, 8 hex digits> <length> <text>"
// and CR LF, so that damage anywhere in the file is found, not only a torn end. Its first
// line, the header, names the data log it belongs to and says where that log ended when
// the journal's first record came (its size and the file's identity). Recovery trusts
// only a journal that is a regular file of the process's user whose header names this
// data log; it writes only the framed lines that read as a record, a run heading or a
// clock line; it reads the data log from the header's place on, and the journal's records
// found there (a flush that was killed part-way, or after the data log was synced but
// before the journal was emptied) are not written again.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* ksJournalFileName = "DtLgGX512.journal";
// Beside a journal that was replayed but could not be emptied nor renamed: the journal's
// identity (device, inode, size, checksum), so that it is never replayed a second time.
inline constexpr const char* ksJournalReplayedMarkName = "DtLgGX512.journal.replayed";

// The journal of the data-log file sDataLogPath: ksJournalFileName in the same folder.
std::string sJournalPathFor(const std::string& sDataLogPath);

// The frame of one journal line (without its CR LF), and the text of a framed line; the
// text is empty when the frame does not hold.
std::string sJournalFrame(std::string_view sText);
bool boJournalUnframe(std::string_view sLine, std::string& sText);

struct TJournalRecovery {
    std::size_t nRecovered = 0;     // lines written at this start (to sWhere)
    std::size_t nReadings = 0;      // of them, readings (not heading or clock lines)
    std::size_t nAlreadyInLog = 0;  // lines the journal held that had reached the data log
    bool boTornLineDropped = false; // the journal ended inside a line: a record never confirmed
    std::size_t nRejected = 0;      // lines whose frame failed or that read as no record
    std::string sRejectedWhat;      // which (line numbers and why), for the message
    std::string sWhere;             // the data-log file or the rescue file written; empty: none
    std::string sSetAside;          // a journal not trusted, or damaged: where it now is
    std::string sNotTrusted;        // why the journal was not trusted (and not replayed)
    bool boAlreadyReplayed = false; // a journal replayed at an earlier start, left alone
    std::string sNote;              // more for the message (how the replay is remembered)
    std::string sError;             // why nothing could be written anywhere; the journal is then kept
};

class TDataLogJournal {
public:
    // The journal of the data-log file at sDataLogPath (best an absolute path: both files
    // are opened by their paths at every step, and the header names it).
    explicit TDataLogJournal(std::string sDataLogPath);

    const std::string& sPath() const { return m_sPath; }
    const std::string& sDataLogPath() const { return m_sDataLogPath; }

    // Appends sLine as the flush will write it (ends trimmed; an empty line is not kept)
    // and waits until it is on the disk. Empty when done; otherwise the reason, and the
    // journal is as it was before the call. A journal that is not this user's own regular
    // file is never written.
    [[nodiscard]] std::string sAppend(std::string_view sLine);

    // Empties the journal (truncated and synced): a crash at any moment leaves either the
    // old journal or an empty one. Call it only once the journal's records are in the data
    // log or a rescue file. Empty when done (or there is no journal); otherwise the reason.
    [[nodiscard]] std::string sClear();

    // The trusted lines the journal holds, oldest first (a torn or damaged line left out).
    std::vector<std::string> lsRecords() const;

    // At start, before the first record of the run: appends what the journal holds and the
    // data log lacks to the data log (created with its notice when absent), or, when the
    // data log cannot be written, to a new rescue file in the first folder of
    // lsRescueFolders that takes it (named with sStamp, as RescueLines does); then empties
    // the journal. A journal not trusted is renamed beside itself, untouched. Never throws.
    TJournalRecovery Recover(const std::vector<std::string>& lsRescueFolders,
                             const std::string& sStamp) noexcept;

private:
    std::string m_sDataLogPath;
    std::string m_sPath;
};

// The lines that a recovery at this moment would write to the data log sDataLogPath from
// the journal beside it, in order (records, run headings and clock lines), read without
// changing any file, each line read with the cap of BoundedRead.h. Empty when there are
// none; sWhy then says why when the journal was there but not used (not trusted, damaged,
// replayed already), else it is empty.
std::vector<std::string> JournalRecordsBeside(const std::string& sDataLogPath, std::string& sWhy);

// What the user is told after a recovery; empty when it found nothing to tell.
std::string sJournalRecoveryMsg(const TJournalRecovery& r, const std::string& sJournalPath);
