// The colour text over any text: a text is taken exactly when it is six hexadecimal
// digits, the error code says why any other is refused and the colour is then grey, and a
// colour read is written back as the same six digits in upper case. The first three
// bytes, as a colour, are also written and read back unchanged.

#include "fuzz/FuzzCheck.h"
#include "graph/ColourText.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr const char* ksTarget = "colour text";

bool boHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    const std::string_view sText(reinterpret_cast<const char*>(pData), cb);
    std::uint8_t bErr = 99;
    TColor cl = 0x12345678;
    clSixHexCharsRGBToTColor(bErr, sText, cl);

    std::uint8_t bExpected = 0;
    if (sText.size() != 6)
        bExpected = 1;
    else
        for (const char c : sText)
            if (!boHex(c))
                bExpected = 2;
    if (bErr != bExpected)
        FuzzFail(ksTarget, "the error code does not say why", sText, std::to_string(bErr));
    if (bErr != 0 && cl != kclColourTextError)
        FuzzFail(ksTarget, "a refused text did not give the grey colour", sText, std::to_string(cl));
    if (bErr == 0) {
        if (cl > 0xFFFFFF)
            FuzzFail(ksTarget, "a colour with bits above blue", sText, std::to_string(cl));
        std::string sUpper(sText);
        for (char& c : sUpper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        const std::string sWritten = sTColorToSixHexCharsRGB(cl);
        if (sWritten != sUpper)
            FuzzFail(ksTarget, "the colour read is not written back as its text", sText, sWritten);
    }

    if (cb >= 3) {
        const TColor clIn = RGBToColor(pData[0], pData[1], pData[2]);
        const std::string sWritten = sTColorToSixHexCharsRGB(clIn);
        TColor clBack = 0;
        clSixHexCharsRGBToTColor(bErr, sWritten, clBack);
        if (bErr != 0 || clBack != clIn)
            FuzzFail(ksTarget, "a written colour does not read back unchanged", sText, sWritten);
    }
    return 0;
}
