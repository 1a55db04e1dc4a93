// The integer-text reader over any text, against a plain reading of its rules written
// here from the grammar alone: both must take the same texts and give the same values, a
// value always lies within the range asked for, and the value's own decimal, hexadecimal,
// binary and octal texts read back to it.

#include "files/IntegerText.h"
#include "fuzz/FuzzCheck.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* ksTarget = "integer text";

// [blanks or tabs] [+|-] [$ | x | X | 0x | 0X | % | &] digits, nothing after them.
std::optional<std::int64_t> oPlainReading(std::string_view s, std::int64_t liMin, std::int64_t liMax)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    bool boNegative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        boNegative = s.front() == '-';
        s.remove_prefix(1);
    }
    int iBase = 10;
    if (s.starts_with("0x") || s.starts_with("0X")) {
        iBase = 16;
        s.remove_prefix(2);
    } else if (!s.empty() && (s.front() == '$' || s.front() == 'x' || s.front() == 'X')) {
        iBase = 16;
        s.remove_prefix(1);
    } else if (!s.empty() && s.front() == '%') {
        iBase = 2;
        s.remove_prefix(1);
    } else if (!s.empty() && s.front() == '&') {
        iBase = 8;
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    // Leading zeros never change the value; beyond 63 bits of magnitude no range holds it.
    constexpr unsigned __int128 kuTooLarge = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
    unsigned __int128 uValue = 0;
    for (const char c : s) {
        int iDigit = -1;
        if (c >= '0' && c <= '9')
            iDigit = c - '0';
        else if (c >= 'a' && c <= 'f')
            iDigit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            iDigit = c - 'A' + 10;
        if (iDigit < 0 || iDigit >= iBase)
            return std::nullopt;
        uValue = uValue * unsigned(iBase) + unsigned(iDigit);
        if (uValue >= kuTooLarge)
            uValue = kuTooLarge; // too large, held there
    }
    if (uValue >= kuTooLarge)
        return std::nullopt;
    const std::int64_t liValue = boNegative ? -std::int64_t(uValue) : std::int64_t(uValue);
    if (liValue < liMin || liValue > liMax)
        return std::nullopt;
    return liValue;
}

std::string sInBase(std::uint64_t u, unsigned iBase)
{
    if (u == 0)
        return "0";
    std::string s;
    for (; u != 0; u /= iBase)
        s.insert(s.begin(), "0123456789ABCDEF"[u % iBase]);
    return s;
}

std::int64_t liRangeEnd(const std::uint8_t* p)
{
    std::int64_t li = 0;
    for (int i = 0; i < 8; ++i)
        li = std::int64_t(std::uint64_t(li) << 8 | p[i]);
    return li;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    // The first 16 bytes, when there are that many, choose the range; the rest is the text.
    std::int64_t liMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t liMax = std::numeric_limits<std::int64_t>::max();
    if (cb >= 16) {
        liMin = liRangeEnd(pData);
        liMax = liRangeEnd(pData + 8);
        pData += 16;
        cb -= 16;
    }
    const std::string_view sText(reinterpret_cast<const char*>(pData), cb);

    const std::optional<std::int64_t> o = oParseIntegerText(sText, liMin, liMax);
    const std::optional<std::int64_t> oPlain = oPlainReading(sText, liMin, liMax);
    if (o != oPlain)
        FuzzFail(ksTarget, "the reader and the plain reading of the rules differ", sText,
                 o ? std::to_string(*o) : "nothing");
    if (o && (*o < liMin || *o > liMax))
        FuzzFail(ksTarget, "a value outside the range asked for", sText, std::to_string(*o));

    // The narrower readers agree with the general one over their own ranges.
    const auto o32 = oParseIntegerText(sText, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max());
    const auto oI32 = oParseInt32(sText);
    if (o32.has_value() != oI32.has_value() || (o32 && *o32 != *oI32))
        FuzzFail(ksTarget, "oParseInt32 differs from the general reader", sText);
    const auto o16 = oParseIntegerText(sText, 0, 65535);
    const auto oU16 = oParseUInt16(sText);
    if (o16.has_value() != oU16.has_value() || (o16 && *o16 != *oU16))
        FuzzFail(ksTarget, "oParseUInt16 differs from the general reader", sText);
    const auto o8 = oParseIntegerText(sText, 0, 255);
    const auto oU8 = oParseUInt8(sText);
    if (o8.has_value() != oU8.has_value() || (o8 && *o8 != *oU8))
        FuzzFail(ksTarget, "oParseUInt8 differs from the general reader", sText);

    // A value's own texts, in every base and with every prefix, read back to it.
    if (o) {
        const bool boNegative = *o < 0;
        const std::uint64_t u = boNegative ? 0 - std::uint64_t(*o) : std::uint64_t(*o);
        const std::string sSign = boNegative ? " \t-" : " \t+";
        for (const std::string& s :
             {(boNegative ? "-" : "") + sInBase(u, 10), sSign + sInBase(u, 10), sSign + "$" + sInBase(u, 16),
              sSign + "0x" + sInBase(u, 16), sSign + "X" + sInBase(u, 16), sSign + "%" + sInBase(u, 2),
              sSign + "&" + sInBase(u, 8), sSign + "000" + sInBase(u, 10)}) {
            if (oParseIntegerText(s, liMin, liMax) != o)
                FuzzFail(ksTarget, "a value's own text does not read back to it", sText, s);
        }
    }
    return 0;
}
