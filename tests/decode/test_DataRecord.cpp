// The data record, exact to the character.

#include "decode/DataRecord.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Least widths, not limits: a shorter field is filled with blanks on the left, so "+215" becomes "
// +215", while the six characters of "abcdef" stay whole in a column of five.
constexpr std::array<std::uint8_t, 5> kWidths{4, 5, 4, 5, 1};

TEST(DataRecord, PadsEachChannelAndTheCycleNumber)
{
    struct TCase {
        std::array<std::string, 5> sFields;
        std::int32_t liCycles;
        std::string sRecord;
    };
    // The cycle number follows the same rule with a width of five: 42 gets three blanks, 99999
    // fits exactly and 123456 makes the record longer.
    for (const TCase& c : std::vector<TCase>{
             {{"0512", "+215", "0487", "-012", "1"}, 0, "19305k07,0,255,0512, +215,0487, -012,1,    0"},
             {{"0512", "+215", "0487", "-012", "1"}, 42, "19305k07,0,255,0512, +215,0487, -012,1,   42"},
             {{"0512", "+215", "0487", "-012", "1"}, 99999, "19305k07,0,255,0512, +215,0487, -012,1,99999"},
             {{"0512", "+215", "0487", "-012", "1"}, 123456, "19305k07,0,255,0512, +215,0487, -012,1,123456"},
             {{"", "", "", "", ""}, 7, "19305k07,0,255,    ,     ,    ,     , ,    7"},
             {{"12", "abcdef", "0487", "-012", "0"}, 1, "19305k07,0,255,  12,abcdef,0487, -012,0,    1"},
         })
        EXPECT_EQ(sBuildDataRecord("19305k07", 0, c.sFields, kWidths, c.liCycles), c.sRecord);
}

// The number of columns follows the arrays passed in, so two fields give two columns between the
// 255 and the cycle number.
TEST(DataRecord, HoldsOnlyTheChannelsInUse)
{
    const std::array<std::string, 2> sFields{"ab", "c"};
    const std::array<std::uint8_t, 2> bWidths{3, 1};
    EXPECT_EQ(sBuildDataRecord("T", 3, sFields, bWidths, 5), "T,3,255, ab,c,    5");
}

} // namespace
