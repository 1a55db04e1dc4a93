/*
 * Checks the conversion between six hex digits, red first, and a TColor, whose lowest byte is red.
 * The reading cases give code and colour for good and bad texts, the writing cases compare fixed
 * texts, and the last test writes a colour and reads it back.
 */
#include "graph/ColourText.h"
#include "tests/common/Pixels.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct TColourCase {
    const char* sText;
    std::uint8_t bErr;
    TColor cl;
};

std::ostream& operator<<(std::ostream& os, const TColourCase& c)
{
    return os << '"' << c.sText << '"';
}

class ColourTextRead : public testing::TestWithParam<TColourCase> {};

TEST_P(ColourTextRead, GivesCodeAndColour)
{
    const TColourCase& c = GetParam();
    // Start values that no case expects, so an output left unset fails.
    std::uint8_t bErr = 99;
    TColor cl = 0x12345678;
    clSixHexCharsRGBToTColor(bErr, c.sText, cl);
    EXPECT_EQ(bErr, c.bErr);
    EXPECT_EQ(cl, c.cl);
}

// "12FF89" is red 12, green FF, blue 89 and gives 0x0089FF12. Code 1 stands for a length other
// than six, code 2 for six characters that are not all hex digits; both give kGrey. So "#12FF89",
// with seven characters, gets 1 and "#2FF89", with six, gets 2.
INSTANTIATE_TEST_SUITE_P(Cases, ColourTextRead,
                         testing::Values(TColourCase{"12FF89", 0, 0x0089FF12},
                                         TColourCase{"00c000", 0, 0x0000C000},
                                         TColourCase{"00C000", 0, 0x0000C000},
                                         TColourCase{"ccA3f0", 0, 0x00F0A3CC},
                                         TColourCase{"000000", 0, 0x00000000},
                                         TColourCase{"FFFFFF", 0, 0x00FFFFFF}, TColourCase{"12FF8", 1, kGrey},
                                         TColourCase{"#12FF89", 1, kGrey}, TColourCase{"", 1, kGrey},
                                         TColourCase{"12FF89 ", 1, kGrey}, TColourCase{"#2FF89", 2, kGrey},
                                         TColourCase{"12FG89", 2, kGrey}, TColourCase{"12 F89", 2, kGrey},
                                         TColourCase{"GGGGGG", 2, kGrey}, TColourCase{"$12345", 2, kGrey}));

TEST(ColourTextWrite, IsSixUpperCaseHexDigitsRedFirst)
{
    EXPECT_EQ(sTColorToSixHexCharsRGB(RGBToColor(0xCC, 0xA3, 0x00)), "CCA300");
    EXPECT_EQ(sTColorToSixHexCharsRGB(RGBToColor(0x12, 0xFF, 0x89)), "12FF89");
    EXPECT_EQ(sTColorToSixHexCharsRGB(0), "000000");
}

TEST(ColourTextWrite, EveryColourReadsBackUnchanged)
{
    // Each component through all its values, the others set apart from it.
    for (int v = 0; v < 256; ++v) {
        // 0x5A and 0xA5 differ, so two swapped components would show.
        for (TColor cl : {RGBToColor(std::uint8_t(v), 0x5A, 0xA5), RGBToColor(0x5A, std::uint8_t(v), 0xA5),
                          RGBToColor(0xA5, 0x5A, std::uint8_t(v))}) {
            std::uint8_t bErr = 99;
            TColor clBack = 0;
            clSixHexCharsRGBToTColor(bErr, sTColorToSixHexCharsRGB(cl), clBack);
            ASSERT_EQ(bErr, 0);
            ASSERT_EQ(clBack, cl) << sTColorToSixHexCharsRGB(cl);
        }
    }
}

} // namespace
