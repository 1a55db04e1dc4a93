/*
 * Checks how a data line is judged good, partial or rejected, and which of its four analog
 * channels failed. udrJudgeReading gets the data line and nothing else, so neither the format line
 * nor an earlier read can sway the verdict. The last test takes the whole path, from the page's
 * text through SplitPageLines and oTakeFmtAndDataLines to the verdict.
 */
#include "cycle/PageLines.h"
#include "decode/ReadingCheck.h"
#include "tests/common/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

constexpr const char* ksData = "0512+2150487-0121";

TEST(JudgeReading, EachReadIsJudgedByItsOwnDataLine)
{
    using E = EReadResult;
    // One converted channel is enough for a partial reading, but only if the line has its 17
    // characters: "0512+215" is rejected although channels 0 and 1 convert. A longer line is still
    // judged, by its first 17 characters. The digital channel has no flag in boFailed.
    struct {
        std::string sData;
        E eResult;
        std::array<bool, 4> boFailed;
        const char* sReasonHas;
    } const table[] = {
        {ksData, E::Good, {}, ""},
        // a value that outgrew its field: "1000", "0+25", "0054", "1+17"
        {"10000+2500541+1720", E::Partial, {false, true, false, true}, "1 \"0+25\", 3 \"1+17\""},
        {"05 2+2500541+1720", E::Partial, {true, false, false, false}, "0 \"05 2\""}, // a blank inside
        {"0512+2500541+17x0", E::Partial, {false, false, false, true}, "3 \"+17x\""}, // a letter inside
        {"0512abcdefghijkl1", E::Partial, {false, true, true, true}, "partial"},      // one converts
        {"no number at all!", E::Rejected, {true, true, true, true}, "No channel of the data line"},
        {"hhhhsttthhhhstttb", E::Rejected, {true, true, true, true}, "\"hhhhsttthhhhstttb\""},
        {"0512+215", E::Rejected, {false, false, true, true}, "shorter than 17 characters"},
        {"", E::Rejected, {true, true, true, true}, "\"\" is shorter"},
        {std::string("\x01\xff", 2), E::Rejected, {true, true, true, true}, "\"\\x01\\xFF\""},
    };
    for (const auto& c : table) {
        const TReadVerdict v = udrJudgeReading(c.sData);
        EXPECT_EQ(v.eResult, c.eResult) << c.sData;
        EXPECT_EQ(v.boChannelFailed, c.boFailed) << c.sData;
        // A good reading is compared exactly, because HasSubstr("") would match whatever reason
        // was given.
        if (c.eResult == E::Good)
            EXPECT_EQ(v.sReason, "");
        else
            EXPECT_THAT(v.sReason, HasSubstr(c.sReasonHas)) << c.sData;
        EXPECT_EQ(v.boCounts(), c.eResult != E::Rejected);
    }
}

TEST(JudgeReading, AFormatLineChangeIsNamedBothWays)
{
    EXPECT_EQ(
        sFormatLineChangedMsg("hhhhsttthhhhsttt", "hhhhsttthhhhstttb"),
        "the device's format line changed from \"hhhhsttthhhhsttt\" to \"hhhhsttthhhhstttb\"; the reads "
        "are judged by their data lines as before");
}

// LF and CR each end a line on their own, so LF CR ends two and leaves a blank line after each
// line of the page. Index 8 then holds the page's fifth line instead of its ninth.
TEST(JudgeReading, APageWithLfCrLineEndsIsNoReading)
{
    // Counted from zero: the format line is the page's eighth line, and the data line is the one
    // after it.
    constexpr std::uint8_t kbFmtLineIndex = 7;
    struct {
        const char* sBreak;
        bool boCounts;
    } const table[] = {{"\r\n", true}, {"\n", true}, {"\r", true}, {"\n\r", false}};
    for (const auto& c : table) {
        const auto o =
            oTakeFmtAndDataLines(SplitPageLines(sDevicePageWithDataLine(ksData, c.sBreak)), kbFmtLineIndex);
        // Even the LF CR page has enough lines to take two from, so its rejection has to come from
        // the judging.
        ASSERT_TRUE(o.has_value());
        EXPECT_EQ(udrJudgeReading(o->sDataLine).boCounts(), c.boCounts) << c.sBreak;
    }
}

} // namespace
