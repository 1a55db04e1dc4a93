/*
 * Turns the simulator's arguments into a TSimOptions that starts from the defaults. The list is
 * read once from left to right; the first mistake ends it with sError set and no options. A
 * repeated option overwrites the earlier one, and --short and --garbled share one field, so the
 * later wins.
 */
#include "SimOptions.h"

#include <charconv>

namespace {

// The whole text must be the number: "80x" fails because reading stops at the x, and so do an
// empty text, a leading plus and an overflow. iOut is unchanged on failure.
bool boReadInt(const std::string& s, int iMin, int iMax, int& iOut)
{
    int i = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), i);
    if (ec != std::errc() || p != s.data() + s.size() || i < iMin || i > iMax)
        return false;
    iOut = i;
    return true;
}

} // namespace

std::optional<TSimOptions> oParseSimOptions(const std::vector<std::string>& lsArgs, std::string& sError)
{
    TSimOptions udr;
    for (std::size_t i = 0; i < lsArgs.size(); ++i) {
        const std::string& sArg = lsArgs[i];
        // Reads the argument after sArg and, on success, moves the loop's own i past it, so that
        // the value is not taken for an option.
        auto number = [&](int iMin, int iMax, int& iOut) {
            if (i + 1 >= lsArgs.size() || !boReadInt(lsArgs[i + 1], iMin, iMax, iOut)) {
                sError = sArg + " needs a whole number from " + std::to_string(iMin) + " to " +
                         std::to_string(iMax);
                return false;
            }
            ++i;
            return true;
        };
        if (sArg == "--port") {
            if (!number(0, 65535, udr.iPort))
                return std::nullopt;
        } else if (sArg == "--status") {
            if (!number(100, 599, udr.iStatus))
                return std::nullopt;
        } else if (sArg == "--delay-ms") {
            if (!number(0, 3600000, udr.iDelayMs))
                return std::nullopt;
        } else if (sArg == "--lines-only") {
            if (!number(0, 1000, udr.iLinesOnly))
                return std::nullopt;
        } else if (sArg == "--channel0") {
            if (!number(0, 9999, udr.iChannel0))
                return std::nullopt;
        } else if (sArg == "--help" || sArg == "-h") {
            udr.boHelp = true;
        } else if (sArg == "--version") {
            udr.boVersion = true;
        } else if (sArg == "--short") {
            udr.eDataLine = ESimDataLine::Short;
        } else if (sArg == "--garbled") {
            udr.eDataLine = ESimDataLine::Garbled;
        } else {
            sError = "unknown argument " + sArg;
            return std::nullopt;
        }
    }
    return udr;
}
