#pragma once
// What the Prometheus export shows: a few numbers that the window keeps up to date on
// the GUI thread and hands to the server as a copy at the end of each cycle.

#include "decode/ChannelValues.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct TMetricsState {
    std::string sDevice;  // the device's address as the host box holds it (UTF-8)
    std::string sVersion; // the program's version

    // The last reading. A channel whose field did not convert holds nothing, so that
    // the stand-in value of the graph never passes for a measurement.
    bool boHaveReading = false;
    std::array<std::optional<std::int32_t>, kNumericChannels> oChannelValue{};
    bool boDigitalFlag = false;
    std::optional<double> orLastReadingTime;    // seconds since 1970 UTC; the reading's record time
    std::optional<double> orLastFailedReadTime; // seconds since 1970 UTC; the cycle's start

    std::uint64_t liReadsOk = 0;
    std::uint64_t liReadsFailed = 0;
    std::array<std::uint64_t, kNumericChannels> liConversionErrors{};
    std::uint64_t liCycles = 0;
    std::uint64_t liRecordsBuffered = 0; // lines a flush of the buffer memo would write
    std::uint64_t liFlushFailures = 0;

    bool operator==(const TMetricsState&) const = default;
};
