// A device that takes its time: the windows answer while the fetch waits, a close during
// the wait ends that cycle as a failed read and then closes once, and a close that races
// a tick loses no record.

#include "app/TGX512_readings_f1.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/LoopbackServers.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace std::chrono_literals;

namespace {

// Reads every device cycle from sHostAndPort; each wait for the device times out after msTimeout.
std::function<void(TGX512Seams&, const TTempWorkDir&)> PointAt(const std::string& sHostAndPort,
                                                               std::chrono::milliseconds msTimeout = 90000ms)
{
    return [sHostAndPort, msTimeout](TGX512Seams& seams, const TTempWorkDir& dir) {
        seams.msHttpTimeout = msTimeout;
        WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")),
                       "[MainElements]\r\nIPAddr=" + sHostAndPort +
                           "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n");
    };
}

QStringList lsFileLines(const QString& sPath)
{
    return QString::fromLatin1(ReadFileBytes(sPath)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

struct TCloseWay {
    const char* sName;
    void (*Close)(TGX512f1&);
};

class CloseDuringAFetch : public ::testing::TestWithParam<TCloseWay> {};

TEST_P(CloseDuringAFetch, TheWindowAnswersThenTheCycleEndsAsAFailedReadAndTheCloseRunsOnce)
{
    TRawServer device(TRawServer::EMode::Hang);
    TGX512Rig rig(PointAt(device.HostAndPort(), 20000ms));
    TGX512f1& f = *rig.f1;
    rig.Activate();
    f.show();
    int nClosed = 0;
    QObject::connect(rig.core, &THarvest::Closed, [&] { ++nClosed; });

    // Both timers are the test's: they can fire only if the event loop turns during the fetch.
    bool boFiredDuringTheFetch = false;
    // The first acts once the device holds the connection, however long that takes.
    QTimer untilConnected;
    untilConnected.setInterval(10ms);
    QObject::connect(&untilConnected, &QTimer::timeout, &f, [&] {
        if (device.iConnections() < 1)
            return;
        untilConnected.stop();
        boFiredDuringTheFetch = rig.core->boInCycle() && device.iConnections() == 1;
        f.buHelp->click();
        f.cbOperationSpeed->setChecked(true);
        QTimer::singleShot(200ms, &f, [&] { GetParam().Close(f); });
    });
    untilConnected.start();
    QElapsedTimer t;
    t.start();
    rig.RunCycles(1);
    const qint64 msTaken = t.elapsed();

    EXPECT_TRUE(boFiredDuringTheFetch);
    ASSERT_EQ(rig.dialogs->lsMessages.size(), 1); // Help, and nothing went wrong
    EXPECT_TRUE(rig.dialogs->lsMessages[0].startsWith(QStringLiteral("GX512, a data harvester")));
    EXPECT_TRUE(rig.core->Settings().boDebugMode);
    EXPECT_LT(msTaken, 10000) << "the fetch was not abandoned; the time-out is 20 s";
    EXPECT_EQ(rig.core->liCycles(), 1);                             // the cycle ended, as for a failed read
    EXPECT_FALSE(rig.core->sReadOutcome().starts_with("Record: ")); // no record of it
    EXPECT_EQ(nClosed, 1);
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(rig.core->CycleTimer()->isActive());
    EXPECT_EQ(rig.Lines(f.meBufferForDataToGoToDataFile), QStringList{});
    EXPECT_TRUE(lsFileLines(rig.dir.File(QStringLiteral("DtLgGX512.txt")))
                    .contains(QStringLiteral("=== Defined data types:")));
    EXPECT_TRUE(QFile::exists(rig.SettingsFile()));

    // No cycle runs after the close, and a second close runs nothing again.
    rig.RunCycles(2);
    EXPECT_EQ(rig.core->liCycles(), 1);
    f.close();
    EXPECT_EQ(nClosed, 1);
    EXPECT_EQ(device.iConnections(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseDuringAFetch,
                         ::testing::Values(TCloseWay{"Quit", [](TGX512f1& f) { f.buQuit->click(); }},
                                           TCloseWay{"CloseBox",
                                                     [](TGX512f1& f) { f.windowHandle()->close(); }},
                                           TCloseWay{"Signal", [](TGX512f1& f) { f.CloseFromSignal(); }}),
                         [](const auto& info) { return std::string(info.param.sName); });

// Ticks every 10 ms, and a Quit that falls anywhere among them: after the close no cycle
// may add a record that the final flush has already missed. The Quit is timed from the
// first record, however long the first read takes (under load, or under emulation).
TEST(CloseRacingATick, EveryRecordReachesTheDataLogOnce)
{
    TPageServer device;
    device.Set("/index.htm", {200, sDevicePageWithDataLine("0512+2150487-0121"), {}});
    for (int iTry = 0; iTry < 25; ++iTry) {
        SCOPED_TRACE("Quit " + std::to_string(iTry) + " ms after the first record");
        TGX512Rig rig(PointAt(device.HostAndPort()));
        TGX512f1& f = *rig.f1;
        rig.Activate();
        rig.core->CycleTimer()->start(10);
        QEventLoop loop;
        QObject::connect(rig.core, &THarvest::Closed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        bool boQuitTimed = false;
        QObject::connect(rig.core, &THarvest::RecordTaken, &f, [&f, &boQuitTimed, iTry] {
            if (std::exchange(boQuitTimed, true))
                return;
            QTimer::singleShot(iTry, &f, [&f] { f.buQuit->click(); });
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        // The program's quit is queued too: ticks due meanwhile must find nothing to do.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

        std::vector<std::string> lsRecords;
        for (int i = 0; i < f.meLog->count(); ++i)
            lsRecords.push_back(f.meLog->lineBytes(i));
        ASSERT_FALSE(lsRecords.empty());
        EXPECT_EQ(lsDataLogRecords(ReadFileBytes(rig.dir.File(QStringLiteral("DtLgGX512.txt")))), lsRecords);
        EXPECT_EQ(rig.Lines(f.meBufferForDataToGoToDataFile), QStringList{});
        if (HasFailure())
            break;
    }
}

} // namespace
