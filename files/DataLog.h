#pragma once
// The data-log file without widgets: its name, the notice that opens a new file, the
// trimming of buffered lines, the flush loop over a buffer of lines, and the rescue
// of lines that a flush at close could not write.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* ksDataLogFileName = "DtLgGX512.txt";
// The buffer is flushed to the file at the end of the cycle that brings it to this many lines.
inline constexpr int kLinesPerFlush = 30;

// The two heading lines that open each run's part of the data-log file.
inline constexpr std::array<std::string_view, 2> kRunHeadingLines{
    "=== Defined data types:", "(The sourcecode has a stalled start to doing better headings)"};

// The line that opens, in the data log, the records that come back from a rescue file:
// this and the rescue file's path.
inline constexpr std::string_view ksRescuedHeadingStart = "=== Rescued readings from the file ";

// True for either of kRunHeadingLines.
bool boIsRunHeadingLine(std::string_view sLine);

// The five lines that open a data-log file made by the program; sFileName as used.
std::vector<std::string> DataLogNoticeLines(const std::string& sFileName);

// The developer message of a data-log file still missing after it was created.
std::string sDataLogStillMissingMsg(const std::string& sFileName);

// Drops every character of code 32 or less (blanks and control characters) from both
// ends; characters inside the line stay.
std::string sTrimDataLogLine(std::string_view sLine);

// The buffer of lines waiting for the data-log file, oldest first.
class TLineQueue {
public:
    virtual ~TLineQueue() = default;
    virtual int count() const = 0;
    virtual std::string sFront() const = 0; // line 0, as bytes
    virtual void PopFront() = 0;
};

// Moves the lines from the top of buf to writeLine, one at a time; a line leaves buf
// only once written, or skipped as empty. What writeLine throws ends the loop and leaves
// that line and every later one in buf.
void FlushLines(TLineQueue& buf, const std::function<void(const std::string&)>& writeLine, bool boTrimEnds,
                bool boSkipEmptyLines);

// The buffer as a list of lines held by the caller.
class TVectorLineQueue : public TLineQueue {
public:
    explicit TVectorLineQueue(std::vector<std::string> lsLines) : m_lsLines(std::move(lsLines)) {}
    int count() const override { return int(m_lsLines.size() - m_iFront); }
    std::string sFront() const override { return m_lsLines[m_iFront]; }
    void PopFront() override { ++m_iFront; }
    // The lines not yet taken, oldest first.
    std::vector<std::string> lsLeft() const
    {
        return {m_lsLines.begin() + std::ptrdiff_t(m_iFront), m_lsLines.end()};
    }

private:
    std::vector<std::string> m_lsLines;
    std::size_t m_iFront = 0;
};

// One flush without widgets: opens the data-log file sPath by its path (so that a folder
// made again at the same path is found), creating it with the notice first when it is
// absent, moves the lines of buf into it as FlushLines does (trimmed, empty ones skipped),
// syncs it once and closes it. The text-file layer's error is thrown; the line that failed
// and every later one stay in buf.
void AppendToDataLog(const std::string& sPath, TLineQueue& buf);

// The lines of lsBuffer that a flush (trimming, skipping empty lines) would write.
std::vector<std::string> DataLogRecordsIn(const std::vector<std::string>& lsBuffer);

// "DtLgGX512-unsaved-<sStamp>.txt"; sStamp is file-name safe and sorts by time
// ("20190305-100705").
std::string sRescueFileName(const std::string& sStamp);

struct TRescueResult {
    std::string sPath;                   // absolute path of the rescue file; empty: none written
    std::vector<std::string> lsFailures; // why each folder tried was refused, in order
};

// Writes lsLines, each followed by CR LF, to a new rescue file in the first folder of
// lsFolders that takes it ("" is the current folder). Never replaces a file: a name in
// use gets "-2", "-3", ... before ".txt". Never throws.
TRescueResult RescueLines(const std::vector<std::string>& lsLines, const std::vector<std::string>& lsFolders,
                          const std::string& sStamp) noexcept;

// The first lines of a failed flush's message: how many lines were not written, and why.
std::string sUnwrittenLinesMsg(const std::vector<std::string>& lsUnwritten, const std::string& sWhy);

// The message of a flush at close that left lsUnwritten (records and heading lines,
// as DataLogRecordsIn gives them) unwritten for sWhy.
std::string sCloseFlushFailureMsg(const std::vector<std::string>& lsUnwritten, const std::string& sWhy,
                                  const TRescueResult& rescue);
