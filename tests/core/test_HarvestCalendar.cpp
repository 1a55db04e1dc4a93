// The calendar of the bars, the steps of the wall clock against a clock that runs on
// through a suspend, the local clock's cached offset, and the harvest's wakes.

#include "core/HarvestCalendar.h"
#include "history/PagePublisher.h"
#include "tests/common/HarvestRig.h"
#include "tests/common/LoopbackServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct TClocks {
    QDateTime dtWall{QDate(2026, 12, 16), QTime(17, 58, 30)};
    std::int64_t msBoot = 1'000'000;
    void Pass(std::int64_t ms)
    {
        dtWall = dtWall.addMSecs(ms);
        msBoot += ms;
    }
    THarvestCalendar Calendar()
    {
        return THarvestCalendar([this] { return dtWall; }, [this] { return msBoot; });
    }
};

TEST(HarvestCalendar, EachBarOnceWhenItsHourOrDayTurnsAndTheWakeAtTheHour)
{
    TClocks c;
    THarvestCalendar cal = c.Calendar();
    cal.InitBoDoSincesEtc();
    cal.UpdateBoDoSincesEtc();
    EXPECT_EQ(cal.msToNextHour(), 90'000);
    EXPECT_FALSE(cal.boTakeSixHourBar()); // started past the first five minutes of hour 17
    EXPECT_FALSE(cal.boTakeMidnightBar());
    c.Pass(120'000); // 18:00:30
    cal.UpdateBoDoSincesEtc();
    EXPECT_EQ(cal.msToNextHour(), 3'570'000);
    EXPECT_TRUE(cal.boTakeSixHourBar());
    EXPECT_FALSE(cal.boTakeSixHourBar());
    EXPECT_FALSE(cal.boTakeMidnightBar());
    c.Pass(6 * 3600'000); // 00:00:30
    cal.UpdateBoDoSincesEtc();
    EXPECT_TRUE(cal.boTakeMidnightBar());
    EXPECT_TRUE(cal.boTakeSixHourBar());
    EXPECT_FALSE(cal.boTakeMidnightBar());
}

struct TStepCase {
    const char* sName;
    std::int64_t msWall, msBoot; // how far each clock moves between two looks
    bool boStep;
};

class HarvestCalendarSteps : public ::testing::TestWithParam<TStepCase> {};

TEST_P(HarvestCalendarSteps, AStepIsTheWallClockMovingApartFromTheBootClock)
{
    TClocks c;
    THarvestCalendar cal = c.Calendar();
    cal.UpdateBoDoSincesEtc();
    EXPECT_FALSE(cal.oClockStep()); // the first look sets the base
    c.dtWall = c.dtWall.addMSecs(GetParam().msWall);
    c.msBoot += GetParam().msBoot;
    cal.UpdateBoDoSincesEtc();
    EXPECT_EQ(cal.oClockStep().has_value(), GetParam().boStep);
}

INSTANTIATE_TEST_SUITE_P(Cases, HarvestCalendarSteps,
                         ::testing::Values(TStepCase{"Cycle", 6000, 6000, false},
                                           TStepCase{"SuspendOfAnHour", 3600'000, 3600'000, false},
                                           TStepCase{"SetBackAnHour", -3600'000, 6000, true},
                                           TStepCase{"SetForwardTwoMinutes", 126'000, 6000, true}),
                         [](const auto& info) { return std::string(info.param.sName); });

// The offset is kept, but a change of the time zone is seen at the next reading.
TEST(CachedLocalClock, FollowsTheTimeZone)
{
    TCachedLocalClock clock;
    {
        const TTimeZone tz("UTC0");
        EXPECT_EQ(clock.Now().offsetFromUtc(), 0);
    }
    {
        const TTimeZone tz("EST5");
        const QDateTime dt = clock.Now();
        EXPECT_EQ(dt.offsetFromUtc(), -5 * 3600);
        EXPECT_LE(std::llabs(dt.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch()), 1000);
        EXPECT_EQ(dt.time().hour(), QDateTime::currentDateTimeUtc().addSecs(-5 * 3600).time().hour());
    }
}

std::string sIniFor(const TPageServer& device, int nHowOften)
{
    return "[MainElements]\r\nIPAddr=" + device.HostAndPort() +
           "\r\nPage=index.htm\r\nHowOftenCrudeControl=" + std::to_string(nHowOften) + "\r\n";
}

// A machine that sleeps an hour between two cycles: its wall clock and its boot clock move
// on together, its monotonic clock stands. No step of the clock is logged, and the last
// reading is an hour old.
TEST(HarvestSuspend, NoClockLineAndTheAgeGrowsByTheTimeAsleep)
{
    TPageServer device;
    device.Set("/index.htm", {200, sDevicePageWithDataLine("0512+2150487-0121"), {}});
    std::int64_t msMono = 5'000, msBoot = 9'000;
    THarvestRig rig([&](TGX512Seams& seams, const TTempWorkDir& dir) {
        seams.monoClockMs = [&] { return msMono; };
        seams.bootClockMs = [&] { return msBoot; };
        WriteFileBytes(dir.File(u"GX512ini.txt"_s), sIniFor(device, 1));
    });
    rig.Activate();
    const auto Pass = [&](std::int64_t ms, bool boAsleep) {
        rig.clock.dtNow = rig.clock.dtNow.addMSecs(ms);
        msBoot += ms;
        if (!boAsleep)
            msMono += ms;
    };
    Pass(6000, false);
    rig.RunCycles(2);
    const QDateTime dtReading = rig.clock.dtNow;
    device.Set("/index.htm", {404, "gone", {}});
    Pass(3600'000, true);
    rig.RunCycles(1);
    for (const std::string& s : rig.core->RecordBuffer().Lines())
        EXPECT_EQ(s.find("=== Clock moved"), std::string::npos) << s;
    const TPublishRequest rq = rig.core->PublishRequest();
    ASSERT_TRUE(rq.facts.odtLastReading.has_value());
    EXPECT_EQ(*rq.facts.odtLastReading, dtReading);
    EXPECT_EQ(rq.facts.odtLastReading->secsTo(rq.dtNow), 3600);
}

// A harvest on its own timer, a cycle every 25 ms, reading every nHowOften cycles from a
// device that always answers: the cycles it ends, the wake at which each ended, its records.
struct TWakingHarvest {
    explicit TWakingHarvest(int nHowOften)
        : rig([this, nHowOften](TGX512Seams& seams, const TTempWorkDir& dir) {
              seams.msCyclePeriod = std::chrono::milliseconds(25);
              WriteFileBytes(dir.File(u"GX512ini.txt"_s), sIniFor(device, nHowOften));
          })
    {
        device.Set("/index.htm", {200, sDevicePageWithDataLine("0512+2150487-0121"), {}});
        rig.Activate();
        QObject::connect(rig.core, &THarvest::CycleEnded, rig.core, [this](const TCycleOutcome& o) {
            lsEnded.push_back(o.liCycles);
            lsEndedAtWake.push_back(nWakes);
        });
        QObject::connect(rig.core, &THarvest::RecordTaken, rig.core,
                         [this](const std::string& s) { lsRecords.push_back(s); });
        QObject::connect(rig.core->CycleTimer(), &QTimer::timeout, rig.core, [this] { ++nWakes; });
    }

    void Start() { rig.core->CycleTimer()->start(); }
    void RunUntil(std::size_t nRecords, int msAtMost)
    {
        QElapsedTimer t;
        t.start();
        while (lsRecords.size() < nRecords && t.elapsed() < msAtMost)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    static int liCycleOf(const std::string& sRecord)
    {
        return std::stoi(sRecord.substr(sRecord.rfind(',') + 1));
    }
    // Every cycle ended once and in order, and the i-th record made in cycle i * nHowOften.
    void ExpectEveryCycleAndReadInTurn(int nHowOften) const
    {
        for (std::size_t i = 0; i < lsEnded.size(); ++i)
            EXPECT_EQ(lsEnded[i], int(i) + 1);
        for (std::size_t i = 0; i < lsRecords.size(); ++i)
            EXPECT_EQ(liCycleOf(lsRecords[i]), nHowOften * int(i)) << lsRecords[i];
    }

    TPageServer device; // before the rig, whose settings name it
    THarvestRig rig;
    std::vector<int> lsEnded, lsEndedAtWake;
    std::vector<std::string> lsRecords;
    int nWakes = 0;
};

// The harvest's own timer: every cycle is counted and ended in order, each read falls in
// its cycle, and the harvest wakes about once per read, not once per cycle.
TEST(HarvestWakes, OnlyForTheCyclesThatReadWhileEveryCycleIsCounted)
{
    TWakingHarvest h(4);
    h.Start();
    h.RunUntil(8, 60'000);
    h.rig.core->RequestClose();
    ASSERT_GE(h.lsRecords.size(), 8U);
    h.ExpectEveryCycleAndReadInTurn(4);
    // A wake for each read, and a few to spare for a timer that came early.
    EXPECT_LE(h.nWakes, int(h.lsRecords.size()) + 3) << h.lsEnded.size() << " cycles";
}

// With a window that shows the count, the harvest wakes at every tick and ends each cycle
// then, the idle ones included: the count moves with the ticks, and the reads and the
// numbers are those of a harvest that sleeps through the idle cycles.
TEST(HarvestWakes, AtEveryTickForAWindowThatShowsTheCount)
{
    TWakingHarvest h(4);
    h.rig.core->SetWakeAtEveryTick(true);
    h.Start();
    h.RunUntil(6, 60'000);
    h.rig.core->RequestClose();
    ASSERT_GE(h.lsRecords.size(), 6U);
    h.ExpectEveryCycleAndReadInTurn(4);
    // Each cycle ends at a wake of its own; a wake that came late by more than a period
    // (a busy machine) ends the cycles it passed together, as it should.
    int nOwnWake = 0;
    for (std::size_t i = 1; i < h.lsEndedAtWake.size(); ++i)
        nOwnWake += h.lsEndedAtWake[i] != h.lsEndedAtWake[i - 1] ? 1 : 0;
    EXPECT_GE(nOwnWake, int(h.lsEnded.size()) * 3 / 4)
        << h.lsEnded.size() << " cycles, " << h.nWakes << " wakes";
}

// Asleep until a scroll far off, the user ticks debug speed: the next tick reads, and the
// count goes on without a gap.
TEST(HarvestWakes, DebugSpeedTakesEffectAtTheNextTickWhileAsleep)
{
    TWakingHarvest h(1000); // next due: the scroll at 240
    h.Start();
    h.RunUntil(1, 10'000);
    ASSERT_EQ(h.lsRecords.size(), 1U);
    h.RunUntil(2, 200); // asleep: nothing more
    ASSERT_EQ(h.lsRecords.size(), 1U);
    THarvestSettings s = h.rig.core->Settings();
    s.boDebugMode = true;
    h.rig.core->SetSettings(s);
    h.RunUntil(4, 3000);
    h.rig.core->RequestClose();
    ASSERT_GE(h.lsRecords.size(), 4U);
    for (std::size_t i = 0; i < h.lsEnded.size(); ++i)
        EXPECT_EQ(h.lsEnded[i], int(i) + 1);
    for (std::size_t i = 2; i < h.lsRecords.size(); ++i)
        EXPECT_EQ(TWakingHarvest::liCycleOf(h.lsRecords[i]),
                  TWakingHarvest::liCycleOf(h.lsRecords[i - 1]) + 1);
}

} // namespace
