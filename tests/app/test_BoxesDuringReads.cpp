// Boxes that wait for a click hold no reading: each box the windows offer, opened while
// a read waits for a slow device, and the box of a damaged settings file at start-up,
// stay open for 20 readings, and every one of them reaches the data log.

#include "app/QtDialogs.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/LoopbackServers.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

constexpr int kReadingsWhileOpen = 20;
// The device answers in half a cycle: most of the time a read is waiting for it.
constexpr std::chrono::milliseconds kmsCycle{300};
constexpr std::chrono::milliseconds kmsDeviceDelay{150};

// The settings of a harvest that reads the test's device in every cycle.
std::string sIniFor(const TPageServer& device)
{
    return "[MainElements]\r\nIPAddr=" + device.HostAndPort() +
           "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n";
}

void UseTheCyclePeriod(TGX512Seams& seams)
{
    seams.msCyclePeriod = kmsCycle;
}

// Counts the readings taken while a modal box is open, and closes the box (as if the user
// clicked it away) once kReadingsWhileOpen have been taken beneath it.
struct TBoxWatch {
    int nReadings = 0;
    int nReadingsWhileOpen = 0;
    QString sBoxText;
    bool boBoxClosed = false;

    void Watch(THarvest& harvest)
    {
        QObject::connect(&harvest, &THarvest::CycleEnded, &harvest, [this](const TCycleOutcome& o) {
            if (!o.boReadOk)
                return;
            ++nReadings;
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            if (auto* mb = qobject_cast<QMessageBox*>(box))
                sBoxText = mb->text();
            if (++nReadingsWhileOpen == kReadingsWhileOpen) {
                box->close();
                boBoxClosed = true;
            }
        });
    }
};

// Serves the event loop until the box was closed, or a minute has gone.
void RunUntilClosed(const TBoxWatch& watch)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (watch.boBoxClosed)
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(60s, &loop, &QEventLoop::quit);
    loop.exec();
}

struct TBoxCase {
    const char* sName;
    QPushButton* TGX512f1::*pbuOpens;
};

class BoxOpenedDuringARead : public ::testing::TestWithParam<TBoxCase> {};

TEST_P(BoxOpenedDuringARead, HoldsNoReading)
{
    TPageServer device;
    device.Set("/index.htm", {200, sDevicePageWithDataLine("0512+2150487-0121"), {}, kmsDeviceDelay});
    TGX512Rig rig(
        [&](TGX512Seams& seams, const TTempWorkDir& dir) {
            UseTheCyclePeriod(seams);
            WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")), sIniFor(device));
        },
        std::make_shared<TQtDialogs>());
    rig.Activate();
    TBoxWatch watch;
    watch.Watch(*rig.core);
    rig.core->CycleTimer()->start();

    // The box opens the first time a read is seen waiting for the device.
    bool boOpened = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, rig.f1, [&] {
        if (boOpened || !rig.core->boInCycle())
            return;
        boOpened = true;
        poll.stop();
        (rig.f1->*GetParam().pbuOpens)->click(); // waits here until the box is closed
    });
    poll.start(5);
    RunUntilClosed(watch);

    ASSERT_TRUE(boOpened);
    ASSERT_TRUE(watch.boBoxClosed) << "only " << watch.nReadingsWhileOpen
                                   << " readings while the box was open";
    rig.f1->close();
    EXPECT_EQ(lsDataLogRecords(ReadFileBytes(rig.dir.File(QStringLiteral("DtLgGX512.txt")))).size(),
              std::size_t(watch.nReadings));
    EXPECT_GE(watch.nReadings, kReadingsWhileOpen);
}

INSTANTIATE_TEST_SUITE_P(EveryBox, BoxOpenedDuringARead,
                         ::testing::Values(TBoxCase{"Help", &TGX512f1::buHelp},
                                           TBoxCase{"CopyInfoURL", &TGX512f1::buInfoURLToClipBrd},
                                           TBoxCase{"SaveSettings", &TGX512f1::buSaveIniFileSettings},
                                           TBoxCase{"ImageDestination", &TGX512f1::buChangeImageFileSpec}),
                         [](const auto& info) { return std::string(info.param.sName); });

// As the program starts: the harvest made, the windows shown, then the event loop. The
// message of the damaged settings file waits for its click without holding the harvest.
TEST(StartUpMessage, HoldsNoReading)
{
    TPageServer device;
    device.Set("/index.htm", {200, sDevicePageWithDataLine("0512+2150487-0121"), {}, kmsDeviceDelay});
    TTempWorkDir dir;
    WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")), sIniFor(device) + "[Colors\r\n");
    TGX512Seams seams;
    UseTheCyclePeriod(seams);
    seams.sSettingsFolder = dir.Path();
    {
        THarvest harvest(seams);
        auto windows = CreateGX512Windows(harvest, std::make_shared<TQtDialogs>());
        TBoxWatch watch;
        watch.Watch(harvest);
        windows->ShowAll();
        harvest.Start();
        RunUntilClosed(watch);

        ASSERT_TRUE(watch.boBoxClosed) << "only " << watch.nReadingsWhileOpen << " readings beneath the box";
        EXPECT_TRUE(watch.sBoxText.contains(QStringLiteral("is damaged"))) << watch.sBoxText.toStdString();
        // The close says that the damaged file is not written over: on standard error here,
        // where no one would click its box.
        windows->GX512f1->CloseFromSignal();
        EXPECT_EQ(lsDataLogRecords(ReadFileBytes(dir.File(QStringLiteral("DtLgGX512.txt")))).size(),
                  std::size_t(watch.nReadings));
    }
}

} // namespace
