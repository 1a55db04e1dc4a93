#pragma once
// The colour text of the settings file: six hexadecimal characters, two each for red,
// green and blue ("12FF89" is red 0x12, green 0xFF, blue 0x89).

#include "graph/Colour.h"

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr TColor kclColourTextError = RGBToColor(0x80, 0x80, 0x80); // grey

// bErr: 0 valid; 1 not six characters long; 2 a character that is not a hex digit.
// clTmp is kclColourTextError on an error.
void clSixHexCharsRGBToTColor(std::uint8_t& bErr, std::string_view sSixHex, TColor& clTmp);

// Six upper-case hex digits, red first; clSixHexCharsRGBToTColor reads it back unchanged.
std::string sTColorToSixHexCharsRGB(TColor cl);
