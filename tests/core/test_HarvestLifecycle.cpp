// The harvest alone: what it holds when made, its start, and its close.

#include "files/DataLog.h"
#include "tests/common/HarvestRig.h"
#include "tests/core/HarvestLines.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Takes the harvest core through its states without waiting for a timed cycle: as made, after a
// first and a repeated start, and after its close. Each test builds its own rig, so no state
// passes between them. Start fills the record buffer with the run's headings and sets the timer
// going; the close stops it for good.
TEST(HarvestCreation, SetsStartValuesMakesNoWidgetAndLeavesTheTimerOff)
{
    THarvestRig rig;
    THarvest& p = *rig.core;
    EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty()); // and no widget: the program links none
    EXPECT_FALSE(p.CycleTimer()->isActive());
    // QTimer counts in milliseconds: six seconds, set although the timer is not yet running.
    EXPECT_EQ(p.CycleTimer()->interval(), 6000);
    EXPECT_FALSE(rig.core->boStarted());
    EXPECT_EQ(rig.core->liCycles(), 0);
    EXPECT_EQ(p.Channels().sDatumFrmDevice[0], "p0");
    EXPECT_EQ(p.Channels().sDatumFrmDevice[4], "p4");
    EXPECT_EQ(p.Channels().bParamIndexLast, 4);
    EXPECT_TRUE(p.Channels().boSuppressParamsData[0]);
    EXPECT_FALSE(p.Channels().boSuppressParamsData[1]);
    EXPECT_EQ(kbRecordFieldWidths[1], 5);
    EXPECT_EQ(rig.core->GraphPicture().size(), QSize(700, 200));
    EXPECT_EQ(kclGraphMnB, RGBToColor(255, 0, 255));
    // The heading lines come with Start, not with construction.
    EXPECT_TRUE(rig.core->RecordBuffer().Lines().empty());
}

TEST(HarvestStart, TheFirstStartsUpAndTheTimer)
{
    THarvestRig rig;
    // Made before Start, because the lines checked below are said during it.
    const THarvestLines shown(*rig.core);
    rig.core->Start();
    EXPECT_TRUE(rig.core->boStarted());
    EXPECT_TRUE(rig.core->CycleTimer()->isActive());
    // Only the first two lines are compared, so later ones may vary. The 34 dashes underline a
    // heading of 34 characters.
    EXPECT_EQ(shown.lsDevel.mid(0, 2),
              (QStringList{u"Watch this memo for error messages"_s, QString(34, u'-')}));
    EXPECT_EQ(rig.core->RecordBuffer().Lines(), lsRunHeadingLines());
    EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty()); // and no widget: the program links none
}

TEST(HarvestStart, ALaterOneClearsNothingAndRestartsNothing)
{
    THarvestRig rig;
    rig.Activate(); // the timer stopped again, so that a restart would show
    // A marker: had the second Start written the headings again, this record would no longer be
    // last.
    rig.core->RecordBuffer().Add("a record");
    rig.core->Start();
    EXPECT_EQ(rig.core->RecordBuffer().Lines().back(), "a record");
    EXPECT_FALSE(rig.core->CycleTimer()->isActive());
}

TEST(HarvestClose, RunsOnceStopsTheTimerAndLetsNoCycleStart)
{
    THarvestRig rig;
    rig.core->Start();
    int nClosed = 0;
    // With no context object the lambda runs inside the emit, so the count needs no event loop.
    QObject::connect(rig.core, &THarvest::Closed, [&] { ++nClosed; });
    rig.core->RequestClose();
    rig.core->RequestClose();
    EXPECT_EQ(nClosed, 1);
    EXPECT_TRUE(rig.core->boClosed());
    EXPECT_FALSE(rig.core->CycleTimer()->isActive());
    EXPECT_TRUE(QFileInfo::exists(rig.SettingsFile()));
    // Called by hand, as the stopped timer no longer fires: the closed state itself must refuse
    // the cycle, leaving the count at 0.
    rig.core->Timer1Timer();
    EXPECT_FALSE(rig.core->boInCycle());
    EXPECT_EQ(rig.core->liCycles(), 0);
}

} // namespace
