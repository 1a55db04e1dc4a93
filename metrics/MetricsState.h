#pragma once
// What the Prometheus export shows: a few numbers that the window keeps up to date on
// the GUI thread and hands to the server as a copy at the end of each cycle.

#include "decode/ChannelValues.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct TMetricsState {
    std::string sDevice;  // the device's address as shown (UTF-8), its login masked: sAddressForShow
    std::string sVersion; // the program's version

    // The last reading. A channel whose field did not convert holds nothing, so that
    // the stand-in value of the graph never passes for a measurement.
    bool boHaveReading = false;
    std::array<std::optional<std::int32_t>, kNumericChannels> oChannelValue{};
    bool boDigitalFlag = false;
    std::optional<double> orLastReadingTime;    // seconds since 1970 UTC; the reading's record time
    std::optional<double> orLastFailedReadTime; // seconds since 1970 UTC; the cycle's start
    // Whether the last read of the device gave a reading, whole or partial; nothing before
    // the first read.
    std::optional<bool> oboLastReadOk;
    // A name for each numeric channel, shown as the "caption" label of its value; empty
    // for none. Captions 1 and 3 of the settings name channels 1 and 3; captions 0 and 2
    // name the graph's two reference levels, so channels 0 and 2 have none.
    std::array<std::string, kNumericChannels> sChannelCaption{};

    // Each read counts under one result.
    std::uint64_t liReadsOk = 0;       // every channel converted
    std::uint64_t liReadsPartial = 0;  // some channels converted: a reading, with the others missing
    std::uint64_t liReadsFailed = 0;   // no page came
    std::uint64_t liReadsRejected = 0; // a page came, but what stood at the data line was no reading
    std::array<std::uint64_t, kNumericChannels> liConversionErrors{};
    std::uint64_t liCycles = 0;
    std::uint64_t liRecordsBuffered = 0; // lines a flush of the buffer memo would write
    std::uint64_t liFlushFailures = 0;

    // When this process started, in seconds since 1970 UTC. The listener fills it in from
    // the system's own record when the caller leaves it empty.
    std::optional<double> orProcessStartTime;

    bool operator==(const TMetricsState&) const = default;
};
