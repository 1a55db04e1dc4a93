/*
 * Sorts a read into good, partial or rejected, and words the messages that go with it.
 * udrJudgeReading cuts the line with udrExtractFields and tries each numeric field with
 * oChannelValue. Device bytes enter the messages only through sShownDeviceLine, and nothing is
 * kept between reads.
 */
#include "decode/ReadingCheck.h"

#include "decode/Extract.h"

std::string sShownDeviceLine(std::string_view s)
{
    constexpr std::size_t kcbMax = 60;
    static constexpr char kacHex[] = "0123456789ABCDEF";
    std::string r = "\"";
    for (std::size_t i = 0; i < s.size() && i < kcbMax; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 32 && b <= 126) {
            r += char(b);
        } else {
            r += "\\x";
            // A line feed, 0x0A, comes out as \x0A: the high half gives '0', the low half 'A'.
            r += kacHex[b >> 4];
            r += kacHex[b & 0x0F];
        }
    }
    return r + (s.size() > kcbMax ? "...\"" : "\"");
}

std::string sFormatLineChangedMsg(std::string_view sBefore, std::string_view sNow)
{
    return "the device's format line changed from " + sShownDeviceLine(sBefore) + " to " +
           sShownDeviceLine(sNow) + "; the reads are judged by their data lines as before";
}

TReadVerdict udrJudgeReading(std::string_view sDataLine)
{
    TReadVerdict v;
    const TDataLineFields fields = udrExtractFields(sDataLine);
    std::string sFailed;
    int nFailed = 0;
    for (std::size_t i = 0; i < kiDigitalChannel; ++i)
        if (!oChannelValue(fields.sField[i])) {
            v.boChannelFailed[i] = true;
            // Builds a list such as 1 "ab-c", 3 "----", with no comma before the first entry.
            sFailed += std::string(nFailed++ ? ", " : "") + std::to_string(i) + " " +
                       sShownDeviceLine(fields.sField[i]);
        }
    // Length is tested first: a line of 16 characters is rejected even when its four fields all
    // convert.
    if (!boDataLineIsComplete(sDataLine)) {
        v.eResult = EReadResult::Rejected;
        v.sReason = "The data line " + sShownDeviceLine(sDataLine) + " is shorter than " +
                    std::to_string(kcbDataLine) + " characters: it holds no digital channel.";
    } else if (nFailed == kNumericChannels) {
        v.eResult = EReadResult::Rejected;
        v.sReason = "No channel of the data line " + sShownDeviceLine(sDataLine) +
                    " holds a number: the page's lines may have shifted.";
    } else if (nFailed > 0) {
        v.eResult = EReadResult::Partial;
        v.sReason = "A partial reading: the data line " + sShownDeviceLine(sDataLine) +
                    " has channels that are no number (" + sFailed + ").";
    }
    return v;
}
