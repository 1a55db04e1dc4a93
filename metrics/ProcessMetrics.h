#pragma once
// The figures of this process that every Prometheus client library exports under the same
// names: CPU time, memory, file descriptors and the start time, from Linux's /proc.

#include <cstdint>
#include <optional>
#include <string>

// When this process started, in seconds since 1970 UTC, as the system records it
// (Linux's /proc); nothing when it cannot be read.
std::optional<double> orThisProcessStartTime();

struct TProcessFigures {
    std::optional<double> orCpuSeconds;            // user and system time
    std::optional<std::uint64_t> oliResidentBytes; // resident set size
    std::optional<std::uint64_t> oliVirtualBytes;  // virtual memory size
    std::optional<std::uint64_t> oliOpenFds;       // file descriptors open now
    std::optional<std::uint64_t> oliMaxFds;        // the soft limit on them; nothing: unlimited
};

// The figures now; a figure that cannot be read is left out.
TProcessFigures ProcessFiguresNow();

// The figures as families of the text format 0.0.4, each with its # HELP and # TYPE
// lines; a family whose figure is missing has no sample.
std::string sProcessExposition(const TProcessFigures& f);
