// Whole cycles and the boxes that steer them, driven without the timer.

#include "cycle/Schedule.h"
#include "tests/common/GX512Rig.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace {

const QString kErr16a13e =
    "debug- 08 Sep 18: Invalid value (non integer) value found in ini file for the \"HowOften\"(Crude) edit "
    "box. Replacing with previous value. You can always change it again... if you will enter an integer. "
    u"Err16a13e"_s;

TEST(HeartOfCode, AFailedReadStillCountsTheCycle)
{
    TGX512Rig rig([](TGX512Seams&, const TTempWorkDir& dir) {
        // No device answers on this address.
        WriteFileBytes(dir.File(u"GX512ini.txt"_s), "[MainElements]\r\nIPAddr=127.0.0.1:1\r\n");
    });
    rig.Activate();
    rig.RunCycles(3);
    EXPECT_EQ(rig.core->liCycles(), 3);
    EXPECT_EQ(rig.f1->laCycles->text(), u"Cycles: 3"_s);
    EXPECT_FALSE(rig.core->sReadOutcome().starts_with("Record: "));             // no record of it
    EXPECT_EQ(rig.Lines(rig.windows->GX512_readings_f1->meReadings).size(), 3); // the start lines only
}

TEST(HeartOfCode, AFlushThatFailsStillCountsTheCycleAndRescuesItsLines)
{
    TGX512Rig rig;
    rig.Activate();
    // The flush fails (a folder stands where the data log should be): its lines go to a
    // rescue file, the user is told, and the cycle counts as any other.
    QDir().mkdir(rig.dir.File(u"DtLgGX512.txt"_s));
    for (int i = 0; i < 30; ++i)
        rig.f1->meBufferForDataToGoToDataFile->add(QString(u"line %1"_s).arg(i));
    rig.RunCycles(1);
    ASSERT_EQ(rig.dialogs->lsMessages.size(), 1);
    EXPECT_TRUE(rig.dialogs->lsMessages[0].contains(u"could not be written"_s))
        << rig.dialogs->lsMessages[0].toStdString();
    EXPECT_EQ(rig.core->liCycles(), 1);
    EXPECT_EQ(rig.f1->meBufferForDataToGoToDataFile->count(), 0);
    const QStringList lsRescue = QDir(rig.dir.Path()).entryList({u"DtLgGX512-unsaved-*.txt"_s});
    ASSERT_EQ(lsRescue.size(), 1);
    EXPECT_TRUE(QString::fromLatin1(ReadFileBytes(rig.dir.File(lsRescue[0]))).contains(u"line 29\r\n"_s));
}

TEST(DebugSpeed, TheCheckBoxSetsDebugMode)
{
    TGX512Rig rig;
    rig.f1->cbOperationSpeed->setChecked(true);
    EXPECT_TRUE(rig.core->Settings().boDebugMode);
    // Cycle 7, which neither reads nor scrolls at the normal speed.
    const auto Due = [&] {
        const THarvestSettings& s = rig.core->Settings();
        return std::pair{boReadIsDue(7, s.wHowOftenCrude, s.boDebugMode), boScrollIsDue(7, s.boDebugMode)};
    };
    EXPECT_EQ(Due(), std::pair(true, true));
    rig.f1->cbOperationSpeed->setChecked(false);
    EXPECT_FALSE(Due().second);
}

// For refused text, wExpected is the value 5 that was set before, as the setting must not change.
struct THowOftenCase {
    const char* sTyped;
    bool boAccepted;
    std::uint16_t wExpected;
};

// GoogleTest prints the parameter of a failed case with this operator. The quotes make an empty
// text or a trailing blank visible.
std::ostream& operator<<(std::ostream& os, const THowOftenCase& c)
{
    return os << '"' << c.sTyped << '"';
}

class HowOftenBox : public ::testing::TestWithParam<THowOftenCase> {};

TEST_P(HowOftenBox, TakesAWholeNumberOrPutsTheOldTextBack)
{
    const THowOftenCase& c = GetParam();
    TGX512Rig rig;
    TGX512f1& f = *rig.f1;
    f.eHowOften->setText(u"5"_s);
    f.eHowOftenEditingDone();
    ASSERT_EQ(rig.core->Settings().wHowOftenCrude, 5);
    f.eHowOftenEnter(); // the box gets the focus
    f.eHowOften->setText(QLatin1String(c.sTyped));
    f.eHowOftenEditingDone();
    EXPECT_EQ(rig.core->Settings().wHowOftenCrude, c.wExpected);
    if (c.boAccepted) {
        EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
        EXPECT_EQ(f.eHowOften->text(), QLatin1String(c.sTyped));
    } else {
        EXPECT_EQ(rig.dialogs->lsMessages, QStringList{kErr16a13e});
        EXPECT_EQ(f.eHowOften->text(), u"5"_s);
    }
}

// A leading blank and a plus sign are allowed, a trailing blank is not. Zero is refused although
// it is a whole number. 65536 is one more than 16 bits can hold and would become 0 if it were
// simply cut.
INSTANTIATE_TEST_SUITE_P(Cases, HowOftenBox,
                         ::testing::Values(THowOftenCase{"1", true, 1}, THowOftenCase{" +12", true, 12},
                                           THowOftenCase{"abc", false, 5}, THowOftenCase{"", false, 5},
                                           THowOftenCase{"3 ", false, 5}, THowOftenCase{"0", false, 5},
                                           THowOftenCase{"65536", false, 5}));

TEST(HowOftenBox, RuledTheReadSchedule)
{
    TGX512Rig rig;
    TGX512f1& f = *rig.f1;
    f.eHowOften->setText(u"3"_s);
    f.eHowOftenEditingDone();
    std::vector<int> v;
    for (int liCycles = 0; liCycles < 7; ++liCycles)
        if (boReadIsDue(liCycles, rig.core->Settings().wHowOftenCrude, rig.core->Settings().boDebugMode))
            v.push_back(liCycles);
    EXPECT_EQ(v, (std::vector<int>{0, 3, 6}));
}

TEST(HourBoxes, FromBoxEmptiesBadTextToBoxShows23)
{
    TGX512Rig rig;
    TGX512f1& f = *rig.f1;
    const TGX512Settings& s = rig.core->Settings().file;
    f.eTimeFrmHr->setText(u"6"_s);
    EXPECT_EQ(s.bStartHr, 6);
    f.eTimeFrmHr->setText(u"x"_s);
    EXPECT_EQ(s.bStartHr, 0);
    EXPECT_EQ(f.eTimeFrmHr->text(), u""_s);

    f.eTimeToHr->setText(u"07"_s);
    EXPECT_EQ(s.bLastHr, 7);
    EXPECT_EQ(f.eTimeToHr->text(), u"7"_s);
    f.eTimeToHr->setText(u"x"_s);
    EXPECT_EQ(s.bLastHr, 23);
    EXPECT_EQ(f.eTimeToHr->text(), u"23"_s);
    f.eTimeToHr->setText(u"256"_s);
    EXPECT_EQ(s.bLastHr, 23);
    f.eTimeToHr->setText(u""_s);
    EXPECT_EQ(s.bLastHr, 0);
}

TEST(DataSourceBox, SpeaksOnlyAfterStartUp)
{
    TGX512Rig rig;
    rig.f1->eCodeDataInSrc->setText(u"2"_s);
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
    rig.Activate();
    rig.f1->eCodeDataInSrc->setText(u"3"_s);
    EXPECT_EQ(rig.dialogs->lsMessages, QStringList{u"Currently done by other means! (ini file)"_s});
}

TEST(Ticks, NoCycleStartsInsideAnother)
{
    TGX512Rig rig;
    rig.Activate();
    rig.core->Timer1Timer(); // the first cycle waits for its fetch
    // If the first cycle were already over, the ticks below would not fall inside it and the test
    // would prove nothing.
    ASSERT_TRUE(rig.core->boInCycle());
    rig.core->Timer1Timer();
    rig.RunCycles(1); // a tick while the first still runs is dropped; the wait ends it
    EXPECT_EQ(rig.core->liCycles(), 1);
    // The next tick brings the count to exactly 2, so the dropped ticks were not kept for later.
    rig.RunCycles(1);
    EXPECT_EQ(rig.core->liCycles(), 2);
}

} // namespace
