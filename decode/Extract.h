#pragma once
// The data line's fixed layout "hhhhsttthhhhstttb": four numeric fields of four
// characters each, then the digital channel's one character. Positions count bytes.

#include "decode/ChannelValues.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr const char* ksDataLineLayout = "hhhhsttthhhhstttb";
inline constexpr std::size_t kcbDataLine =
    std::string_view(ksDataLineLayout).size();                    // a shorter line lacks the digital channel
inline constexpr std::size_t kiDigitalChannel = kNumericChannels; // channels 0..3 are numeric
inline constexpr std::size_t kcbNumericField = 4;
static_assert(kcbDataLine == kiDigitalChannel * kcbNumericField + 1, "four fields, then the flag");

struct TDataLineFields {
    std::array<std::string, kiDigitalChannel + 1> sField; // channels 0..4, as the device sent them
    bool boDigitalBitIs1 = false;                         // character 17 is there and is not "0"
};

// Fields that the line ends inside get the characters that exist, possibly none.
TDataLineFields udrExtractFields(std::string_view sDataLine);

bool boDataLineIsComplete(std::string_view sDataLine);
