#include "cycle/ClockJump.h"

#include <ctime>

namespace {

constexpr std::string_view ksClockMoved = "=== Clock moved from ";

std::string sLocalTime(std::int64_t liMs)
{
    // Whole seconds, rounded down also before 1970.
    const std::time_t t = std::time_t(liMs >= 0 ? liMs / 1000 : (liMs - 999) / 1000);
    std::tm tm{};
    char ac[32];
    if (!::localtime_r(&t, &tm) || std::strftime(ac, sizeof ac, "%Y-%m-%d %H:%M:%S", &tm) == 0)
        return "?";
    return ac;
}

} // namespace

std::optional<TClockJump> TClockJumpDetector::oCheck(std::int64_t liWallMs, std::int64_t liMonoMs)
{
    const bool boHadBase = m_boHaveBase;
    const std::int64_t liExpectedMs = m_liWallMs + (liMonoMs - m_liMonoMs);
    m_boHaveBase = true;
    m_liWallMs = liWallMs;
    m_liMonoMs = liMonoMs;
    if (!boHadBase)
        return std::nullopt;
    const std::int64_t liGapMs = liWallMs - liExpectedMs;
    if (liGapMs > kliStepMs || liGapMs < -kliStepMs)
        return TClockJump{liExpectedMs, liWallMs};
    return std::nullopt;
}

std::string sClockMovedLine(const TClockJump& jump)
{
    return std::string(ksClockMoved) + sLocalTime(jump.liFromMs) + " to " + sLocalTime(jump.liToMs);
}

bool boIsClockMovedLine(std::string_view sLine)
{
    return sLine.starts_with(ksClockMoved);
}
