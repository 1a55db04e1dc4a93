#pragma once
// The data-log file handle: one open file descriptor, released by the destructor
// whatever happens, so a failed flush never leaves the file open. Every failure throws
// std::runtime_error naming the file and the system's reason.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// How the program ends each line of the text files it writes: the data log, the rescue
// files, the scratch files and the settings file.
inline constexpr std::string_view ksLineEnd = "\r\n";

class TTextFileNS4 {
public:
    // Opens the existing file sName (local 8-bit bytes) for appending: writing goes on
    // after its last byte. Never creates, truncates or rewrites it.
    explicit TTextFileNS4(std::string sName);
    ~TTextFileNS4();
    TTextFileNS4(const TTextFileNS4&) = delete;
    TTextFileNS4& operator=(const TTextFileNS4&) = delete;

    // Creates sName, which must not exist yet. nullptr when something of that name is
    // already there (it is left alone).
    static std::unique_ptr<TTextFileNS4> CreateNew(std::string sName);

    // Appends sLine and CR LF. A failure part-way takes the part that was written back
    // out, so the file never ends in a fragment of a line.
    void WriteLine(std::string_view sLine);
    // Appends lines that already end with CR LF, in one write, taken back out as WriteLine's.
    void WriteLines(std::string_view sLinesWithEnds);
    // Waits until every line written so far is on the disk (fdatasync), so that a power
    // cut cannot take back records the program counts as written.
    void Sync();
    // The file's size now; -1 when it cannot be read.
    std::int64_t liSize() const;
    // Cuts the file back to liSize bytes (what a flush that failed had added); false when
    // it cannot.
    bool boCutBackTo(std::int64_t liSize);
    // Closes the file; a second call does nothing.
    void Close();

    const std::string& sName() const { return m_sName; }

private:
    TTextFileNS4(std::string sName, int fd) : m_sName(std::move(sName)), m_fd(fd) {}

    std::string m_sName;
    int m_fd = -1; // -1: closed
};

// Syncs the folder of sName, so that a name made in it is on the disk: 0, or the errno.
int iSyncFolderOf(const std::string& sName);

// Creates sName holding lsLines, each followed by CR LF, synced. False, with nothing
// touched, when something of that name exists already. The file is made whole before it
// takes its name, so that a process killed meanwhile leaves no part-made file; a failure
// throws.
bool boCreateTextFileWithLines(const std::string& sName, const std::vector<std::string>& lsLines);
