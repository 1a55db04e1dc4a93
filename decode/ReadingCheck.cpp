/*
 * Judges a read by its format line first and then by whether a numeric channel parses, and quotes
 * the offending line in a printable form as the reason.
 */
#include "decode/ReadingCheck.h"

#include "decode/ChannelValues.h"
#include "decode/Extract.h"

namespace {

// The line as a reader can see it: bytes below 32 and above 126 as \xNN, and cut short.
std::string sShown(std::string_view s)
{
    constexpr std::size_t kcbMax = 60;
    static constexpr char kacHex[] = "0123456789ABCDEF";
    std::string r = "\"";
    for (std::size_t i = 0; i < s.size() && i < kcbMax; ++i) {
        // Unsigned, so that a byte above 127 cannot give a negative index into kacHex. Byte 0xE9
        // has the halves 14 and 9 and shows as \xE9.
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 32 && b <= 126) {
            r += char(b);
        } else {
            r += "\\x";
            r += kacHex[b >> 4];
            r += kacHex[b & 0x0F];
        }
    }
    return r + (s.size() > kcbMax ? "...\"" : "\"");
}

} // namespace

TReadingVerdict udrCheckReading(std::string_view sLastGoodFmtLine, std::string_view sFmtLine,
                                std::string_view sDataLine)
{
    // With no good read yet there is nothing to compare, so the data line alone decides.
    if (!sLastGoodFmtLine.empty() && sFmtLine != sLastGoodFmtLine)
        return {false, "The format line " + sShown(sFmtLine) + " differs from the last good read's " +
                           sShown(sLastGoodFmtLine) + ": the page's lines may have shifted."};
    const TDataLineFields fields = udrExtractFields(sDataLine);
    // One number among the four is enough; the digital flag is not asked, as it counts any
    // character but "0" as 1.
    for (std::size_t i = 0; i < kiDigitalChannel; ++i)
        if (oChannelValue(fields.sField[i]))
            return {};
    return {false, "No channel of the data line " + sShown(sDataLine) +
                       " holds a number: the page's lines may have shifted."};
}
