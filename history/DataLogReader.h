#pragma once
// Reads the data-log file "DtLgGX512.txt" back, as it stands: the notice of a new file,
// the two heading lines of each run and the records, in file order. Lines that are not
// records are skipped and counted. The file is only ever read.
//
// A record: <time>,<device>,255,<channel 0>,<channel 1>,<channel 2>,<channel 3>,<flag>,<cycle>
// with the compact time stamp (date and time to the minute) and blank-padded fields.

#include "decode/ChannelValues.h"
#include "history/LocalMinute.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TLogRecord {
    TLocalMinute iMinute = 0;
    std::array<std::int32_t, kNumericChannels> iValue{};
    std::uint8_t bValid = 0; // bit n set: channel n's field is a whole number (else its value is 0)
    bool boFlag = false;     // the digital channel: its field is not "0"
    std::int64_t liCycle = 0;
    bool boControlBytes = false; // the line holds a byte below 0x20 other than tab: not a whole reading

    bool boHasValue(int n) const { return (bValid >> n) & 1; }
    // A good reading: every channel converts and the line holds no control byte.
    bool boGood() const { return bValid == (1u << kNumericChannels) - 1 && !boControlBytes; }
};

// The record in one line (its line end already removed), or nothing.
std::optional<TLogRecord> oParseLogRecord(std::string_view sLine);

// The time stamp "26c01g05" (2026-12-01 06:05) as a local minute, or nothing.
std::optional<TLocalMinute> oParseKepMinute(std::string_view sStamp);

// Where a later scan of the same file may start: every line before iOffset has a time
// before iKeptFrom, so a scan that wants nothing earlier can skip them. The cursor also
// knows the file it belongs to; another file (or a shorter one) starts it again from 0.
struct TLogCursor {
    std::uint64_t iOffset = 0;
    std::uint64_t iDevice = 0, iInode = 0;
    TLocalMinute iPrefixLatest = kNoMinute; // latest record time before iOffset
};

// A line of the log longer than this is no record: it is skipped and counted, and never
// held whole in memory (the fetch caps a page at the same size).
inline constexpr std::size_t kMaxLogLineBytes = std::size_t(1) << 20;

struct TLogScan {
    bool boOpened = false; // false: the file could not be read, or is no regular file (sError says why)
    std::string sError;
    std::int64_t nLines = 0;           // complete lines scanned
    std::int64_t nRecords = 0;         // of which records
    std::int64_t nSkipped = 0;         // of which not records: notice, headings, damaged lines
    std::int64_t nRuns = 0;            // run heading lines seen
    std::int64_t nTooLong = 0;         // of the skipped, lines over kMaxLogLineBytes
    bool boUnfinishedLastLine = false; // the file ends inside a line, which was left alone
    std::uint64_t iWholeLinesEnd = 0;  // ScanDataLogSpan: the byte after the last whole line read
};

// Calls onRecord with every record of the file at sPath in file order. A last line
// without its line end may still be being written and is not read. With a cursor, the
// scan starts at the cursor's offset and moves the cursor on as far as iWantFrom allows
// (records before iWantFrom are still passed to onRecord when read).
TLogScan ScanDataLog(const std::string& sPath, const std::function<void(const TLogRecord&)>& onRecord,
                     TLogCursor* pCursor = nullptr, TLocalMinute iWantFrom = kNoMinute);

// Calls onRecord with every record whose line starts at or after byte iFrom (a line's
// start) and ends by byte iTo, with the byte offsets of its line's start and of the
// next line's start. A last line without its line end is not read.
TLogScan ScanDataLogSpan(
    const std::string& sPath, std::uint64_t iFrom, std::uint64_t iTo,
    const std::function<void(const TLogRecord&, std::uint64_t iLineStart, std::uint64_t iLineEnd)>& onRecord);

// The same for lines held in memory (the records not yet flushed to the file).
void ScanLogLines(const std::vector<std::string>& lsLines,
                  const std::function<void(const TLogRecord&)>& onRecord, TLogScan& scan);
