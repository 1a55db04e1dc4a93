#pragma once
// The data record: the one line per successful read that the log memo, the buffer memo
// and the data-log file hold.
//
//   <time>,<device>,255,<channel 0>,...,<channel n>,<cycle>
//
// Each channel's text is padded on the left with blanks to its fixed width (a longer
// text stays whole); the cycle number is padded to 5 characters and ends the line.

#include <cstdint>
#include <span>
#include <string>

inline constexpr std::uint8_t kbCycleFieldWidth = 5;

// sFields and bWidths run over channels 0 to bParamIndexLast, one entry each.
std::string sBuildDataRecord(const std::string& sTimeText, std::uint8_t bWhichDevice,
                             std::span<const std::string> sFields, std::span<const std::uint8_t> bWidths,
                             std::int32_t liCycles);
