// What the settings' boxes set from their text, and what they show after, without a window.

#include "settings/SettingsChecks.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsChecks, TheReadPeriodIsAWholeNumberFromOne)
{
    EXPECT_EQ(oHowOftenFromBox(QStringLiteral(" +7")), 7);
    EXPECT_EQ(oHowOftenFromBox(QStringLiteral("65535")), 65535);
    // The accepted range is 1 to 65535, so 0 and 65536 each miss it by one, and "3x" is refused
    // whole instead of being read as 3.
    for (const char* s : {"", "0", "65536", "3x", "-1", "three"})
        EXPECT_FALSE(oHowOftenFromBox(QString::fromLatin1(s))) << s;
}

struct THourCase {
    const char* sText;
    int iStart;
    const char* sStartShown;
    int iLast;
    const char* sLastShown;
};

TEST(SettingsChecks, AnHourBoxSetsItsHourAndShowsWhatItKeeps)
{
    // Bad text is handled differently by the two boxes: "256" and "x" give hour 0 with an empty
    // box for the start, but 23 shown as "23" for the last hour. Empty text means 0 in both. "07"
    // stays as typed in the start box, while the last-hour box shows it as "7".
    for (const THourCase& c :
         {THourCase{"", 0, "", 0, ""}, THourCase{"07", 7, "07", 7, "7"},
          THourCase{" 18", 18, " 18", 18, "18"}, THourCase{"255", 255, "255", 255, "255"},
          THourCase{"256", 0, "", 23, "23"}, THourCase{"x", 0, "", 23, "23"}}) {
        const THourBox start = StartHrFromBox(QString::fromLatin1(c.sText));
        EXPECT_EQ(start.bHour, c.iStart) << c.sText;
        EXPECT_EQ(start.sShown, QString::fromLatin1(c.sStartShown)) << c.sText;
        const THourBox last = LastHrFromBox(QString::fromLatin1(c.sText));
        EXPECT_EQ(last.bHour, c.iLast) << c.sText;
        EXPECT_EQ(last.sShown, QString::fromLatin1(c.sLastShown)) << c.sText;
    }
}

} // namespace
