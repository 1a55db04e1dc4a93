/*
 * Decides from the cycle count and the debug flag whether a cycle reads or scrolls, and turns
 * edit-box text into checked numbers, keeping no state of its own.
 */
#include "cycle/Schedule.h"

#include "files/IntegerText.h"

bool boReadIsDue(std::int32_t liCycles, std::uint16_t wHowOftenCrude, bool boDebugMode)
{
    if (boDebugMode)
        return true;
    // A zero period would make the remainder below a division by zero.
    if (wHowOftenCrude == 0) // the settings and the box never let 0 through
        return false;
    return std::int64_t(liCycles) % std::int64_t(wHowOftenCrude) == 0;
}

bool boScrollIsDue(std::int32_t liCycles, bool boDebugMode)
{
    return boDebugMode || liCycles % kCyclesPerScroll == 0;
}

std::optional<std::uint16_t> oHowOftenFromText(const std::string& sText)
{
    const auto o = oParseIntegerText(sText, 1, 65535);
    if (!o)
        return std::nullopt;
    return std::uint16_t(*o);
}

std::optional<std::uint8_t> oHourFromText(const std::string& sText)
{
    if (sText.find('-') != std::string::npos)
        return std::nullopt;
    return oParseUInt8(sText);
}
