#pragma once
// A summary of the data log in a file of its own beside it ("DtLgGX512.txt.summary"): per
// ten minutes of real time, what the records add up to (per channel the least, the
// greatest, the sum and the count of values; the readings; the flags set) and where in
// the log those records lie. The long views read whole buckets from it and the log only
// at their edges; the CSV reads only the part of the log that its range can lie in.
//
// The summary is never believed over the log: it names the log it was made from (its
// device and inode, its bytes at the start and before the end of what was summarised)
// and the time zone's rules it placed records with. A summary that is missing, damaged,
// half written, of another log or another zone, or of a log that is now shorter, is made
// again from the log; one of the same log is brought up to date from the log's new lines.
// A summary that cannot be written is still used from memory.

#include "history/DataLogReader.h"
#include "history/HistoryColumns.h"
#include "history/LocalMinute.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kSummaryBucketMinutes = 10;

struct TSummaryBucket {
    std::int64_t iKey = 0;                      // real minute / kSummaryBucketMinutes
    std::uint64_t iFirstByte = 0, iEndByte = 0; // the log's bytes that hold its records
    THistoryColumn col;
};

class THistorySummary {
public:
    static std::string sPathFor(const std::string& sLogPath) { return sLogPath + ".summary"; }

    enum class EUpdate { UpToDate, Extended, Made, NoLog };
    struct TUpdate {
        EUpdate e = EUpdate::NoLog;
        QString sWhyMade;    // why the summary was made again (missing, damaged, another log, ...)
        QString sLogError;   // the log could not be read
        QString sWriteError; // the summary file could not be written; the summary in memory holds
    };
    // Brings the summary up to date with the log at sLogPath, reading the summary file
    // the first time (or after a change of log) and writing what changed back to it.
    TUpdate Update(const std::string& sLogPath);

    // The buckets in key order: all of them once Need(kNoMinute) has read them.
    const std::vector<TSummaryBucket>& Buckets() const { return m_lb; }
    std::uint64_t iCoveredBytes() const { return m_iCovered; }

    // The log's bytes where records with real minutes in range can lie; empty when none.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> oByteSpan(const TTimeRange& range);

    // Fills the columns with the log's records in their range: whole buckets from the
    // summary where the columns are at least as wide as a bucket, the log for the rest.
    // Returns why the log could not be read, or empty.
    QString FillColumns(const std::string& sLogPath, THistoryColumns& cols);

    // Reads the buckets from the real minute iFrom on from the file, where only later
    // ones are held: a view reads what it shows, not the whole summary. A bucket that
    // proves damaged drops the summary, which the next Update makes again; false then.
    bool Need(TRealMinute iFrom);

private:
    void Clear();
    void Add(const TLogRecord& r, TRealMinute iAt, std::uint64_t iLineStart, std::uint64_t iLineEnd);
    QString
    sLoad(const std::string& sPath); // the header and the last bucket; empty when loaded, else why not
    QString sWrite(const std::string& sPath, bool boWhole);
    bool boReadBuckets(std::uint64_t iFrom, std::uint64_t iTo, std::vector<TSummaryBucket>& lb) const;

    std::vector<TSummaryBucket> m_lb; // the buckets of the file from m_iBase on
    std::uint64_t m_iBase = 0;
    std::string m_sSummaryPath;
    std::string m_sLogPath;
    std::uint64_t m_iDevice = 0, m_iInode = 0, m_iCovered = 0;
    std::uint64_t m_uHead = 0, m_uTail = 0; // fingerprints of the log's bytes
    TLocalMinute m_iPrevious = kNoMinute;   // the offset tracker's state at m_iCovered
    bool m_boSecondPass = false;
    std::size_t m_iFirstChanged = 0; // buckets from here on are to be written
    bool m_boLoaded = false;
    bool m_boDamaged = false; // a bucket read from the file proved damaged: make it again
};
