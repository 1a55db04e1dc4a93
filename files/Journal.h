#pragma once
// The journal beside the data log: every record the cycle takes is appended to it and on
// the disk before the cycle goes on, and a flush that reached the data log empties it, so
// that no record lives only in memory. At start, whatever the journal still holds (a run
// that was killed, or lost its power) goes to the data log, exactly once.
//
// The journal's first line says where the data log ended when the journal's first record
// came: its size and the file's identity. Recovery reads the data log from there on; the
// journal's records found there (a flush that was killed part-way, or after the data log
// was synced but before the journal was emptied) are not written again.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* ksJournalFileName = "DtLgGX512.journal";

// The journal of the data-log file sDataLogPath: ksJournalFileName in the same folder.
std::string sJournalPathFor(const std::string& sDataLogPath);

struct TJournalRecovery {
    std::size_t nRecovered = 0;     // records written at this start (to sWhere)
    std::size_t nAlreadyInLog = 0;  // records the journal held that had reached the data log
    bool boTornLineDropped = false; // the journal ended inside a line: a record never confirmed
    std::string sWhere;             // the data-log file or the rescue file written; empty: none
    std::string sError;             // why nothing could be written anywhere; the journal is then kept
};

class TDataLogJournal {
public:
    // The journal of the data-log file at sDataLogPath (best an absolute path: both files
    // are opened by their paths at every step).
    explicit TDataLogJournal(std::string sDataLogPath);

    const std::string& sPath() const { return m_sPath; }
    const std::string& sDataLogPath() const { return m_sDataLogPath; }

    // Appends sLine as the flush will write it (ends trimmed; an empty line is not kept)
    // and waits until it is on the disk. Empty when done; otherwise the reason, and the
    // journal is as it was before the call.
    [[nodiscard]] std::string sAppend(std::string_view sLine);

    // Empties the journal (truncated and synced): a crash at any moment leaves either the
    // old journal or an empty one. Call it only once the journal's records are in the data
    // log or a rescue file. Empty when done (or there is no journal); otherwise the reason.
    [[nodiscard]] std::string sClear();

    // The complete records the journal holds, oldest first (a torn last line left out).
    std::vector<std::string> lsRecords() const;

    // At start, before the first record of the run: appends what the journal holds and the
    // data log lacks to the data log (created with its notice when absent), or, when the
    // data log cannot be written, to a new rescue file in the first folder of
    // lsRescueFolders that takes it (named with sStamp, as RescueLines does); then empties
    // the journal. Never throws.
    TJournalRecovery Recover(const std::vector<std::string>& lsRescueFolders,
                             const std::string& sStamp) noexcept;

private:
    std::string m_sDataLogPath;
    std::string m_sPath;
};

// What the user is told after a recovery that found records; empty when it found none.
std::string sJournalRecoveryMsg(const TJournalRecovery& r, const std::string& sJournalPath);
