/*
 * Converts between six hex characters and a colour, two characters to a byte. The reader checks
 * length and digits first, so its decoding step needs no error path.
 */
#include "graph/ColourText.h"

#include "files/IntegerText.h"

void clSixHexCharsRGBToTColor(std::uint8_t& bErr, std::string_view sSixHex, TColor& clTmp)
{
    bErr = 0;
    // Set before the checks, so that each early return leaves the error colour behind.
    clTmp = kclColourTextError;
    if (sSixHex.size() != 6) {
        bErr = 1;
        return;
    }
    for (char c : sSixHex)
        if (iHexDigitValue(c) < 0)
            bErr = 2;
    if (bErr != 0)
        return;
    auto bByteAt = [&](std::size_t i) {
        return std::uint8_t(iHexDigitValue(sSixHex[i]) * 16 + iHexDigitValue(sSixHex[i + 1]));
    };
    clTmp = RGBToColor(bByteAt(0), bByteAt(2), bByteAt(4));
}

std::string sTColorToSixHexCharsRGB(TColor cl)
{
    static constexpr char ksDigits[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : {RedOf(cl), GreenOf(cl), BlueOf(cl)}) {
        s += ksDigits[b >> 4];
        s += ksDigits[b & 0x0F];
    }
    return s;
}
