/*
 * Checks two string helpers: one joins a name and an extension without adding or removing dots,
 * the other strips dots from the end of a string in place and says whether it found any.
 */
#include "graph/ImageFileName.h"

#include <gtest/gtest.h>

namespace {

TEST(ImageFileName, NameIsNameThenExtension)
{
    EXPECT_EQ(sBuildsSaveToStaticPathAndExtn("C:\\Users\\Me\\MyFile", ".jpg"), "C:\\Users\\Me\\MyFile.jpg");
    EXPECT_EQ(sBuildsSaveToStaticPathAndExtn("tmp.", "jpg"), "tmp.jpg"); // no rule is enforced here
}

TEST(ImageFileName, StripsEveryTrailingDot)
{
    struct {
        const char* sIn;
        const char* sOut;
        bool boStripped;
    } const table[] = {
        {"graph...", "graph", true}, {".", "", true},       {"graph", "graph", false}, {"", "", false},
        {"a.b", "a.b", false},       {"..a.", "..a", true},
    };
    for (const auto& c : table) {
        // A fresh copy for each row, since the call changes its argument.
        QString s = c.sIn;
        EXPECT_EQ(boStripTrailingDots(s), c.boStripped) << c.sIn;
        EXPECT_EQ(s, c.sOut) << c.sIn;
    }
}

} // namespace
