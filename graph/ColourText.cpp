#include "graph/ColourText.h"

namespace {

int iHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void clSixHexCharsRGBToTColor(std::uint8_t& bErr, std::string_view sSixHex, TColor& clTmp)
{
    bErr = 0;
    clTmp = kclColourTextError;
    if (sSixHex.size() != 6) {
        bErr = 1;
        return;
    }
    for (char c : sSixHex)
        if (iHexDigit(c) < 0)
            bErr = 2;
    if (bErr != 0)
        return;
    auto bByteAt = [&](std::size_t i) {
        return std::uint8_t(iHexDigit(sSixHex[i]) * 16 + iHexDigit(sSixHex[i + 1]));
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
