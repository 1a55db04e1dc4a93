/*
 * Cuts a data line into channel fields by position alone, whatever the characters are.
 */
#include "decode/Extract.h"

TDataLineFields udrExtractFields(std::string_view sDataLine)
{
    TDataLineFields udr;
    for (std::size_t i = 0; i < kiDigitalChannel; ++i) {
        const std::size_t iPos = kcbNumericField * i;
        // substr throws for a start past the end. A line of 6 characters gives fields of 4, 2, 0
        // and 0 characters.
        if (iPos < sDataLine.size())
            udr.sField[i] = std::string(sDataLine.substr(iPos, kcbNumericField));
    }
    constexpr std::size_t iBitPos = kcbDataLine - 1;
    if (iBitPos < sDataLine.size()) {
        udr.sField[kiDigitalChannel] = std::string(1, sDataLine[iBitPos]);
        udr.boDigitalBitIs1 = sDataLine[iBitPos] != '0';
    }
    return udr;
}

bool boDataLineIsComplete(std::string_view sDataLine)
{
    return sDataLine.size() >= kcbDataLine;
}
