#pragma once
// When a cycle reads the device and when it scrolls the graph.

#include <cstdint>
#include <optional>
#include <string>

inline constexpr std::int32_t kCyclesPerScroll = 240; // 24 minutes at one cycle per 6 s

// Read in cycles 0, n, 2n, ... (n = wHowOftenCrude, at least 1), or every cycle in debug mode.
bool boReadIsDue(std::int32_t liCycles, std::uint16_t wHowOftenCrude, bool boDebugMode);
// Scroll in cycles 0, 240, 480, ..., or every cycle in debug mode.
bool boScrollIsDue(std::int32_t liCycles, bool boDebugMode);

// The how-often box: a whole number from 1 to 65535, or nothing.
std::optional<std::uint16_t> oHowOftenFromText(const std::string& sText);

// An hour box: an unsigned whole number from 0 to 255 (blanks before it allowed), or nothing.
std::optional<std::uint8_t> oHourFromText(const std::string& sText);
