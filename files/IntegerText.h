#pragma once
// The one set of rules by which the program reads integer text: settings values,
// edit boxes and device fields alike.
//
//   [blanks or tabs] [+|-] [$ | x | X | 0x | 0X (base 16) | % (base 2) | & (base 8)] digits
//
// Leading zeros are allowed. Anything after the digits, an empty digit run, or a value
// outside [liMin, liMax] rejects the whole text.

#include <cstdint>
#include <optional>
#include <string_view>

// The value of one hexadecimal digit, either case; -1 for any other character.
int iHexDigitValue(char c);

std::optional<std::int64_t> oParseIntegerText(std::string_view s, std::int64_t liMin, std::int64_t liMax);

std::optional<std::int32_t> oParseInt32(std::string_view s);
std::optional<std::uint16_t> oParseUInt16(std::string_view s);
std::optional<std::uint8_t> oParseUInt8(std::string_view s);
