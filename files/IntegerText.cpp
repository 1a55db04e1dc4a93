/*
 * Reads integer text in one pass: blanks, sign, base prefix, then digits gathered into an unsigned
 * magnitude that gets its sign and range check last. The narrower parsers call the 64-bit one with
 * their own limits, so they share its syntax and their final casts cannot lose bits. Rejection of
 * any kind is an empty optional, with no reason given.
 */
#include "files/IntegerText.h"

#include <limits>

int iHexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::int64_t> oParseIntegerText(std::string_view s, std::int64_t liMin, std::int64_t liMax)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;

    bool boNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        boNegative = s[i] == '-';
        ++i;
    }

    int iBase = 10;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        iBase = 16;
        // Needs two characters, so a plain "0" or "012" falls through and is read as decimal.
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        iBase = 16;
        i += 2;
    } else if (i < s.size() && s[i] == '%') {
        iBase = 2;
        ++i;
    } else if (i < s.size() && s[i] == '&') {
        iBase = 8;
        ++i;
    }

    // Rejects text with no digits left, such as "", "-" or "$".
    if (i >= s.size())
        return std::nullopt;

    // Magnitudes beyond this cannot fit any target that the program has.
    constexpr std::uint64_t kLimit = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    std::uint64_t uMagnitude = 0;
    for (; i < s.size(); ++i) {
        const int iDigit = iHexDigitValue(s[i]);
        // Catches digits too large for the base, such as 8 after "&", and also trailing blanks.
        if (iDigit < 0 || iDigit >= iBase)
            return std::nullopt;
        // In base 10 with 922337203685477580 so far, a next digit 7 passes, while 8 lowers the
        // bound to 922337203685477579 and is rejected.
        if (uMagnitude > (kLimit - std::uint64_t(iDigit)) / std::uint64_t(iBase))
            return std::nullopt; // checked before the step, which could otherwise wrap around
        uMagnitude = uMagnitude * std::uint64_t(iBase) + std::uint64_t(iDigit);
    }

    // The magnitude is at most kLimit, so neither the cast nor the negation can overflow.
    const std::int64_t liValue = boNegative ? -std::int64_t(uMagnitude) : std::int64_t(uMagnitude);
    if (liValue < liMin || liValue > liMax)
        return std::nullopt;
    return liValue;
}

std::optional<std::int32_t> oParseInt32(std::string_view s)
{
    const auto o = oParseIntegerText(s, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    if (!o)
        return std::nullopt;
    return std::int32_t(*o);
}

std::optional<std::uint16_t> oParseUInt16(std::string_view s)
{
    // "-1" parses and then fails the lower limit, while "-0" is accepted as 0.
    const auto o = oParseIntegerText(s, 0, 65535);
    if (!o)
        return std::nullopt;
    return std::uint16_t(*o);
}

std::optional<std::uint8_t> oParseUInt8(std::string_view s)
{
    const auto o = oParseIntegerText(s, 0, 255);
    if (!o)
        return std::nullopt;
    return std::uint8_t(*o);
}
