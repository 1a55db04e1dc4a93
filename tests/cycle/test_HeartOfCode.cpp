// Whole cycles and the boxes that steer them, driven without the timer.

#include "cycle/Schedule.h"
#include "tests/common/GX512Rig.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QString kErr16a13e =
    "debug- 08 Sep 18: Invalid value (non integer) value found in ini file for the \"HowOften\"(Crude) edit "
    "box. Replacing with previous value. You can always change it again... if you will enter an integer. "
    "Err16a13e";

TEST(HeartOfCode, AFailedReadStillCountsTheCycle)
{
    TGX512Rig rig([](TGX512Seams&, const TTempWorkDir& dir) {
        // No device answers on this address.
        WriteFileBytes(dir.File("GX512ini.txt"), "[MainElements]\r\nIPAddr=127.0.0.1:1\r\n");
    });
    rig.Activate();
    rig.RunCycles(3);
    EXPECT_EQ(rig.core->liCycles(), 3);
    EXPECT_EQ(rig.f1->laCycles->text(), "Cycles: 3");
    EXPECT_FALSE(rig.core->sReadOutcome().starts_with("Record: "));             // no record of it
    EXPECT_EQ(rig.Lines(rig.windows->GX512_readings_f1->meReadings).size(), 3); // the start lines only
}

TEST(HeartOfCode, AFlushThatFailsStillCountsTheCycleAndRescuesItsLines)
{
    TGX512Rig rig;
    rig.Activate();
    // The flush fails (a folder stands where the data log should be): its lines go to a
    // rescue file, the user is told, and the cycle counts as any other.
    QDir().mkdir(rig.dir.File("DtLgGX512.txt"));
    for (int i = 0; i < 30; ++i)
        rig.f1->meBufferForDataToGoToDataFile->add(QString("line %1").arg(i));
    rig.RunCycles(1);
    ASSERT_EQ(rig.dialogs->lsMessages.size(), 1);
    EXPECT_TRUE(rig.dialogs->lsMessages[0].contains("could not be written"))
        << rig.dialogs->lsMessages[0].toStdString();
    EXPECT_EQ(rig.core->liCycles(), 1);
    EXPECT_EQ(rig.f1->meBufferForDataToGoToDataFile->count(), 0);
    const QStringList lsRescue = QDir(rig.dir.Path()).entryList({"DtLgGX512-unsaved-*.txt"});
    ASSERT_EQ(lsRescue.size(), 1);
    EXPECT_TRUE(QString::fromLatin1(ReadFileBytes(rig.dir.File(lsRescue[0]))).contains("line 29\r\n"));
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

struct THowOftenCase {
    const char* sTyped;
    bool boAccepted;
    std::uint16_t wExpected;
};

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
    f.eHowOften->setText("5");
    f.eHowOftenEditingDone();
    ASSERT_EQ(rig.core->Settings().wHowOftenCrude, 5);
    f.eHowOftenEnter(); // the box gets the focus
    f.eHowOften->setText(c.sTyped);
    f.eHowOftenEditingDone();
    EXPECT_EQ(rig.core->Settings().wHowOftenCrude, c.wExpected);
    if (c.boAccepted) {
        EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
        EXPECT_EQ(f.eHowOften->text(), c.sTyped);
    } else {
        EXPECT_EQ(rig.dialogs->lsMessages, QStringList{kErr16a13e});
        EXPECT_EQ(f.eHowOften->text(), "5");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HowOftenBox,
                         ::testing::Values(THowOftenCase{"1", true, 1}, THowOftenCase{" +12", true, 12},
                                           THowOftenCase{"abc", false, 5}, THowOftenCase{"", false, 5},
                                           THowOftenCase{"3 ", false, 5}, THowOftenCase{"0", false, 5},
                                           THowOftenCase{"65536", false, 5}));

TEST(HowOftenBox, RuledTheReadSchedule)
{
    TGX512Rig rig;
    TGX512f1& f = *rig.f1;
    f.eHowOften->setText("3");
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
    f.eTimeFrmHr->setText("6");
    EXPECT_EQ(s.bStartHr, 6);
    f.eTimeFrmHr->setText("x");
    EXPECT_EQ(s.bStartHr, 0);
    EXPECT_EQ(f.eTimeFrmHr->text(), "");

    f.eTimeToHr->setText("07");
    EXPECT_EQ(s.bLastHr, 7);
    EXPECT_EQ(f.eTimeToHr->text(), "7");
    f.eTimeToHr->setText("x");
    EXPECT_EQ(s.bLastHr, 23);
    EXPECT_EQ(f.eTimeToHr->text(), "23");
    f.eTimeToHr->setText("256");
    EXPECT_EQ(s.bLastHr, 23);
    f.eTimeToHr->setText("");
    EXPECT_EQ(s.bLastHr, 0);
}

TEST(DataSourceBox, SpeaksOnlyAfterStartUp)
{
    TGX512Rig rig;
    rig.f1->eCodeDataInSrc->setText("2");
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
    rig.Activate();
    rig.f1->eCodeDataInSrc->setText("3");
    EXPECT_EQ(rig.dialogs->lsMessages, QStringList{"Currently done by other means! (ini file)"});
}

TEST(Ticks, NoCycleStartsInsideAnother)
{
    TGX512Rig rig;
    rig.Activate();
    rig.core->Timer1Timer(); // the first cycle waits for its fetch
    ASSERT_TRUE(rig.core->boInCycle());
    rig.core->Timer1Timer();
    rig.RunCycles(1); // a tick while the first still runs is dropped; the wait ends it
    EXPECT_EQ(rig.core->liCycles(), 1);
    rig.RunCycles(1);
    EXPECT_EQ(rig.core->liCycles(), 2);
}

} // namespace
