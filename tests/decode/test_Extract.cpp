// Cutting the data line into its fields.

#include "decode/Extract.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

struct TCase {
    // A std::string because the last row starts with a NUL byte, which would end a C string; the s
    // suffix on that literal keeps it.
    std::string sLine;
    std::array<std::string, 5> sFields;
    // True for a 17th byte other than '0', so "x" and a blank count as 1, while a line too short
    // to have that byte gives false.
    bool boBit;
};

TEST(Extract, CutsTheFixedLayout)
{
    for (const TCase& c : std::vector<TCase>{
             {"0512+2150487-0121", {"0512", "+215", "0487", "-012", "1"}, true},
             {"0512+2150487-0121 and whatever follows", {"0512", "+215", "0487", "-012", "1"}, true},
             {"0512+2150487-0120", {"0512", "+215", "0487", "-012", "0"}, false},
             {"0512+2150487-012x", {"0512", "+215", "0487", "-012", "x"}, true},
             {"0512+2150487-012 ", {"0512", "+215", "0487", "-012", " "}, true},
             {" 512512 0487-0121", {" 512", "512 ", "0487", "-012", "1"}, true},
             {"abcd", {"abcd", "", "", "", ""}, false},
             {"0512+21", {"0512", "+21", "", "", ""}, false},
             {"", {"", "", "", "", ""}, false},
             // Positions count bytes: a NUL or a byte above 127 is one character like any other.
             {"\0\37712+\303\25150487-012\351"s, {"\0\37712"s, "+\303\2515", "0487", "-012", "\351"}, true},
         }) {
        const TDataLineFields udr = udrExtractFields(c.sLine);
        // The widths are 4, 4, 4, 4 and 1. A short line fills what it can: the 7 bytes of
        // "0512+21" give "0512", "+21" and three empty fields.
        EXPECT_EQ(udr.sField, c.sFields) << c.sLine;
        EXPECT_EQ(udr.boDigitalBitIs1, c.boBit) << c.sLine;
        // Bytes past the 17th do not make a line incomplete.
        EXPECT_EQ(boDataLineIsComplete(c.sLine), c.sLine.size() >= 17) << c.sLine;
    }
}

TEST(Extract, TheLayoutHasOneLetterPerCharacter)
{
    EXPECT_EQ(std::string(ksDataLineLayout).size(), kcbDataLine);
}

} // namespace
