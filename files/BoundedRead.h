#pragma once
// Reading the program's own files back with a cap: a line longer than the cap is passed
// over and counted, not held; a file that is not a regular file (a FIFO, a device, a
// folder) is refused before a byte is read, so that a planted /dev/zero or a FIFO neither
// fills the memory nor hangs the program.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

// The longest line read back from the program's own files, as the fetch caps a page.
inline constexpr std::size_t knMaxOwnLineBytes = std::size_t(1) << 20;

// Opens sPath for reading (never blocking on a FIFO) when it is a regular file; else -1,
// with the reason in sWhy ("" when the file does not exist: errno is then ENOENT).
int iOpenRegularForReading(const std::string& sPath, std::string& sWhy);

struct TLineScan {
    std::size_t nOverlong = 0; // lines longer than the cap, passed over
    std::string sFragment;     // bytes after the last line end (only when the end was reached)
    bool boReachedEnd = false; // read up to the end of the file
    int iErr = 0;              // a read error (errno); the scan stops there
};

// Calls onLine for each line of fd from byte iFrom on, without its CR LF (a lone LF ends a
// line too and is dropped; a CR before it is dropped with it), reading at most nMaxBytes
// bytes (0: up to the end). Lines longer than nCap are skipped and counted; onLine returns
// false to stop.
TLineScan ScanLines(int fd, off_t iFrom, off_t nMaxBytes, std::size_t nCap,
                    const std::function<bool(std::string_view)>& onLine);

// The whole of sPath when it is a regular file of at most nCap bytes; else false with the
// reason in sWhy.
bool boReadWholeRegularFile(const std::string& sPath, std::size_t nCap, std::string& sBytes,
                            std::string& sWhy);
