#pragma once
// The two converters of the numeric channels. Both read a field by the program's
// integer-text rules; a field that is no 32-bit whole number yields kiNotANumber and
// adds one developer-memo entry (item header and four lines) to lsDevelOut.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The device's numeric channels, 0 to 3; the digital flag follows them as channel 4. The
// window keeps eight channel slots (the settings' per-channel keys) of which these are used.
inline constexpr int kNumericChannels = 4;

inline constexpr std::int32_t kiNotANumber = 999; // plotted in place of a field that is no number

// The number a converter yields for s, or nothing where it yields kiNotANumber.
std::optional<std::int32_t> oChannelValue(std::string_view s);

// Channels 0 and 2 (layout letters hhhh); the message names "Error 19305e".
std::int32_t iConvertKludge19302hhhh(std::string_view s, std::vector<std::string>& lsDevelOut);
// Channels 1 and 3 (layout letters sttt); the message names "Error 19305f".
std::int32_t iConvertKludge19131sttt(std::string_view s, std::vector<std::string>& lsDevelOut);
