#pragma once
// The verdict on a read, from its data line alone: whether each numeric channel's field
// converts. A read whose lines shifted (a line end the program splits as two, a line added
// above the format line) puts some other line where the data line stands; none of its
// fields converts, and it is no reading. Its record is kept as it came, whatever the verdict.

#include "decode/ChannelValues.h"

#include <array>
#include <string>
#include <string_view>

enum class EReadResult {
    Good,     // every numeric channel converts
    Partial,  // some do: the others are named
    Rejected, // none does, or the line is too short to hold the digital channel
};

struct TReadVerdict {
    EReadResult eResult = EReadResult::Good;
    std::array<bool, kNumericChannels> boChannelFailed{}; // the channels whose field is no number
    std::string sReason;                                  // empty when good
    bool boCounts() const { return eResult != EReadResult::Rejected; } // a reading, whole or in part
};

// The verdict on the read whose data line is sDataLine.
TReadVerdict udrJudgeReading(std::string_view sDataLine);

// Device bytes as a reader can see them, quoted: bytes below 32 and above 126 as \xNN,
// and cut after 60 characters.
std::string sShownDeviceLine(std::string_view s);

// The message for a format line that differs from the one of the read before.
std::string sFormatLineChangedMsg(std::string_view sBefore, std::string_view sNow);
