/*
 * Checks how the image path is joined from name and extension, and how trailing dots are cut from
 * a name.
 */
#include "graph/ImageFileName.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ImageFileName, NameIsNameThenExtension)
{
    EXPECT_EQ(sBuildsSaveToStaticPathAndExtn(u"C:\\Users\\Me\\MyFile"_s, u".jpg"_s),
              u"C:\\Users\\Me\\MyFile.jpg"_s);
    EXPECT_EQ(sBuildsSaveToStaticPathAndExtn(u"tmp."_s, u"jpg"_s), u"tmp.jpg"_s); // no rule is enforced here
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
        // The function edits its argument in place, so each row gets its own copy. Only dots at
        // the end go: "..a." becomes "..a", and "a.b" is unchanged.
        QString s = QLatin1String(c.sIn);
        EXPECT_EQ(boStripTrailingDots(s), c.boStripped) << c.sIn;
        EXPECT_EQ(s, QLatin1String(c.sOut)) << c.sIn;
    }
}

} // namespace
