// The two converters: the integer-text rules, the 999 substitute and its message block.

#include "decode/ChannelValues.h"
#include "files/DevelMsgs.h"

#include <gtest/gtest.h>

namespace {

// The substitute 999 is also a number that a field could hold, so iValue alone does not tell a
// failure; boOk says whether the message block must be absent.
struct TCase {
    std::string sField;
    std::int32_t iValue;
    bool boOk;
};

// Blanks may lead but not trail, and a sign comes before the base prefix: $, x, X or 0x for hex, %
// for binary, & for octal, so "&17" is 8 + 7 = 15. A sign or prefix without digits fails, as does
// a digit outside the base. The range is that of a signed 32-bit integer. In 64-bit arithmetic
// 18446744073709551619 would wrap to 3 and "$10000000000000005" to 5, which would pass for
// readings.
const std::vector<TCase> kCases{
    {"0512", 512, true},
    {"+215", 215, true},
    {"0487", 487, true},
    {"-012", -12, true},
    {" 512", 512, true},
    {"\t 7", 7, true},
    {"$1F", 31, true},
    {"x1F", 31, true},
    {"X1f", 31, true},
    {"0x1f", 31, true},
    {"-0X10", -16, true},
    {"%101", 5, true},
    {"&17", 15, true},
    {"2147483647", 2147483647, true},
    {"-2147483648", -2147483647 - 1, true},
    {"512 ", 999, false},
    {"abcd", 999, false},
    {"", 999, false},
    {"+", 999, false},
    {"$", 999, false},
    {"%102", 999, false},
    {"&8", 999, false},
    {"2147483648", 999, false},
    // Far too large: must not wrap around into a small number.
    {"18446744073709551619", 999, false},
    {"$10000000000000005", 999, false},
    {"9223372036854775808", 999, false},
    {"1 2", 999, false},
};

// The heading lines come from AppendDevelEntry itself, so only the four message lines are spelled
// out here. The quoted code is the one part that differs between the converters.
std::vector<std::string> lsExpectedBlock(const std::string& sField, const char* sCode)
{
    std::vector<std::string> ls;
    AppendDevelEntry(ls, {"Encountered a string that wasn't a number:" + sField,
                          "Likely cause: Wrong value in ini file for WhereFmtCodeLineIs",
                          "To discuss with program author, if you can't solve yourself,",
                          std::string("quote \"") + sCode + "\""});
    return ls;
}

TEST(ChannelValues, BothConvertersReadByTheIntegerTextRules)
{
    using TConverter = std::int32_t (*)(std::string_view, std::vector<std::string>&);
    const std::pair<TConverter, const char*> aConverters[] = {{iConvertKludge19302hhhh, "Error 19305e"},
                                                              {iConvertKludge19131sttt, "Error 19305f"}};
    for (const auto& [fn, sCode] : aConverters) {
        for (const TCase& c : kCases) {
            SCOPED_TRACE(std::string(sCode) + " on \"" + c.sField + "\"");
            // A new list for each case, because the converters append to what they are given.
            std::vector<std::string> lsDevel;
            EXPECT_EQ(fn(c.sField, lsDevel), c.iValue);
            EXPECT_EQ(lsDevel, c.boOk ? std::vector<std::string>{} : lsExpectedBlock(c.sField, sCode));
        }
    }
}

// One list is shared by three calls: a failure must add its block after the earlier ones, and the
// good "12" in between must add nothing.
TEST(ChannelValues, MessagesAddUpInOrder)
{
    std::vector<std::string> lsDevel;
    EXPECT_EQ(iConvertKludge19302hhhh("ab", lsDevel), kiNotANumber);
    EXPECT_EQ(iConvertKludge19131sttt("12", lsDevel), 12);
    EXPECT_EQ(iConvertKludge19131sttt("cd", lsDevel), kiNotANumber);
    std::vector<std::string> lsExpected = lsExpectedBlock("ab", "Error 19305e");
    const auto lsSecond = lsExpectedBlock("cd", "Error 19305f");
    lsExpected.insert(lsExpected.end(), lsSecond.begin(), lsSecond.end());
    EXPECT_EQ(lsDevel, lsExpected);
}

} // namespace
