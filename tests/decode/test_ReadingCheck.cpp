/*
 * Pins down when a fetched page counts as a reading. The check weighs the format line against that
 * of the last good read, then looks for at least one channel in the data line that converts to a
 * number. The first test feeds it both lines directly; the second cuts them out of a whole page,
 * so that line splitting and the check are tried together.
 */
#include "cycle/PageLines.h"
#include "decode/ReadingCheck.h"
#include "tests/common/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

constexpr const char* ksFmt = "hhhhsttthhhhstttb";
constexpr const char* ksData = "0512+2150487-0121";

TEST(CheckReading, AShiftedOrEmptyDataLineIsNoReading)
{
    struct {
        // Empty means no good read yet, which leaves the data line alone to decide.
        const char* sLastGoodFmt;
        std::string sFmt, sData;
        bool boGood;
        const char* sReasonHas;
    } const table[] = {
        {"", ksFmt, ksData, true, ""},                 // the first read
        {ksFmt, ksFmt, ksData, true, ""},              // as the last good one
        {ksFmt, ksFmt, "0512abcdefghijkl1", true, ""}, // one channel converts: a reading with bad fields
        {ksFmt, ksFmt, "abcd+215", true, ""},          // short, but channel 1 converts
        {ksFmt, "<pre>", ksFmt, false,
         "format line \"<pre>\" differs from the last good read's "
         "\"hhhhsttthhhhstttb\""},
        {ksFmt, "", ksData, false, "format line \"\" differs"},
        {ksFmt, "hhhhsttthhhhstttb ", ksData, false, "differs"},
        {"", "<pre>", ksFmt, false, "No channel of the data line \"hhhhsttthhhhstttb\" holds a number"},
        {"", "<pre>", "", false, "No channel of the data line \"\""},
        {"", ksFmt, "</pre></body></html>", false, "No channel"},
        {"", ksFmt, std::string("\x01\xff", 2), false, "\"\\x01\\xFF\""},
    };
    for (const auto& c : table) {
        const TReadingVerdict v = udrCheckReading(c.sLastGoodFmt, c.sFmt, c.sData);
        EXPECT_EQ(v.boGood, c.boGood) << c.sFmt << " / " << c.sData;
        // Compared exactly, since HasSubstr("") would match whatever reason came back.
        if (c.boGood)
            EXPECT_EQ(v.sReason, "");
        else
            EXPECT_THAT(v.sReason, HasSubstr(c.sReasonHas));
    }
}

TEST(CheckReading, APageWithLfCrLineEndsIsNoReadingEvenAtTheFirstRead)
{
    // Zero-based: the format line is the page's eighth line, and the data line comes right after
    // it.
    constexpr std::uint8_t kbFmtLineIndex = 7;
    struct {
        const char* sBreak;
        bool boGood;
    } const table[] = {{"\r\n", true}, {"\n", true}, {"\r", true}, {"\n\r", false}};
    for (const auto& c : table) {
        const auto o =
            oTakeFmtAndDataLines(SplitPageLines(sDevicePageWithDataLine(ksData, c.sBreak)), kbFmtLineIndex);
        // Two lines are found even with LF CR ends, so the rejection has to come from the check
        // itself.
        ASSERT_TRUE(o.has_value());
        // With no earlier format to differ from, LF CR fails here only because the line taken as
        // data has no channel that converts.
        EXPECT_EQ(udrCheckReading("", o->sFmtLine, o->sDataLine).boGood, c.boGood) << "first read";
        EXPECT_EQ(udrCheckReading(ksFmt, o->sFmtLine, o->sDataLine).boGood, c.boGood) << "later read";
    }
}

} // namespace
