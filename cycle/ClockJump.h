#pragma once
// Steps of the wall clock: the cycle reads the wall clock and a monotonic clock at each
// cycle, and a wall clock that moved more than a minute away from the time the monotonic
// clock has counted is a step (a clock set by hand, a time server's correction after a
// long gap). A step is written into the data log as one heading line, so that a reader of
// the log can tell why its times go back or skip.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TClockJump {
    std::int64_t liFromMs = 0; // where the wall clock would be without the step, ms since the epoch
    std::int64_t liToMs = 0;   // where it is, ms since the epoch
};

class TClockJumpDetector {
public:
    static constexpr std::int64_t kliStepMs = 60'000; // a larger gap is a step

    // One cycle's reading of the wall clock (ms since the epoch) and of a monotonic clock
    // (ms from any origin). The first reading only sets the base. A step is reported once;
    // the readings that follow it are measured from the new time.
    std::optional<TClockJump> oCheck(std::int64_t liWallMs, std::int64_t liMonoMs);

private:
    bool m_boHaveBase = false;
    std::int64_t m_liWallMs = 0, m_liMonoMs = 0;
};

// "=== Clock moved from 2026-12-16 17:00:05 to 2026-12-16 16:00:07", in local time. The
// data-log reader passes over it, as over the run's heading lines.
std::string sClockMovedLine(const TClockJump& jump);

// True for a line that sClockMovedLine makes.
bool boIsClockMovedLine(std::string_view sLine);
