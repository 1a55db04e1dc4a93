// The fetch step against a loopback device, as the windows show it: the scratch file, the
// raw-page memo, the two lines, and the reads that count as failed.

#include "app/TGX512_readings_f1.h"
#include "tests/common/FileFaults.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/LoopbackServers.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

constexpr const char* ksStartUpLine = "Device supplying data has not been read yet.";

// The window waits for the device as long as the fetch's own default says: one constant
// sets the time-out of the whole program.
TEST(HttpTimeout, TheWindowTakesTheFetchDefault)
{
    EXPECT_EQ(TGX512Seams{}.msHttpTimeout, kmsHttpTimeoutDefault);
    EXPECT_EQ(THttpFetchOptions{}.msTimeout, kmsHttpTimeoutDefault);
    EXPECT_EQ(THttpFetchOptions{}.msDeadline, 2 * kmsHttpTimeoutDefault);
    TGX512Rig rig; // seams as the program makes them, but for the test's clock, dialogs and folder
    EXPECT_EQ(rig.core->msHttpTimeout(), kmsHttpTimeoutDefault);
}

class TryToAccessDevice : public testing::Test {
protected:
    explicit TryToAccessDevice(std::chrono::milliseconds msTimeout = kmsHttpTimeoutDefault)
        : rig([msTimeout](TGX512Seams& seams, const TTempWorkDir&) { seams.msHttpTimeout = msTimeout; })
    {
        WriteFileBytes(rig.dir.File(u"ScratchFileGX512.txt"_s), ksStartUpLine + "\r\n"s);
        EXPECT_EQ(rig.core->Settings().file.iWhereFmtCodeLineIs, 8);
        f1->eLoadFromPageName->setText(u"index.htm"_s);
        PointAt(server.HostAndPort());
    }

    void PointAt(const std::string& sHost) { f1->eLoadFromIPAddr->setText(QString::fromStdString(sHost)); }

    // A read in every cycle.
    void ReadEveryCycle()
    {
        THarvestSettings s = rig.core->Settings();
        s.wHowOftenCrude = 1;
        rig.core->SetSettings(s);
    }

    std::uint8_t bRead()
    {
        const TDeviceFetch r = TryToAccessDeviceAndWait(*rig.core);
        if (r.bErrCode == 0) {
            sFmt = r.sFmtLine;
            sData = r.sDataLine;
        }
        return r.bErrCode;
    }

    std::string Scratch() const { return ReadFileBytes(rig.dir.File(u"ScratchFileGX512.txt"_s)); }

    TPageServer server;
    TGX512Rig rig;
    TGX512f1* f1 = rig.f1;
    std::string sFmt = "old format line";
    std::string sData = "old data line";
};

TEST_F(TryToAccessDevice, TakesLines8And9WhateverTheLineEnds)
{
    for (const std::string& sBreak : {"\r\n"s, "\n"s, "\r"s}) {
        SCOPED_TRACE(sBreak == "\r\n" ? "CR LF" : sBreak == "\n" ? "LF" : "CR");
        const std::string sPage = sDevicePageWithDataLine("0512+2150487-0121", sBreak);
        server.Set("/index.htm", {200, sPage, {}});
        ASSERT_EQ(bRead(), 0);
        EXPECT_EQ(sFmt, "hhhhsttthhhhstttb");
        EXPECT_EQ(sData, "0512+2150487-0121");
        EXPECT_EQ(Scratch(), sPage);
        EXPECT_EQ(f1->meRawFromDevice->count(), 10);
        EXPECT_EQ(f1->meRawFromDevice->line(0), u"<html>"_s);
        EXPECT_EQ(f1->meRawFromDevice->line(8), u"0512+2150487-0121"_s);
    }
    EXPECT_EQ(server.Paths(), std::vector<std::string>(3, "/index.htm"));
}

TEST_F(TryToAccessDevice, AHostEndingInSlashGetsNoSecondSlash)
{
    server.Set("/index.htm", {200, sDevicePageWithDataLine("0512+2150487-0121"), {}});
    PointAt(server.HostAndPort() + "/");
    EXPECT_EQ(bRead(), 0);
    EXPECT_EQ(server.Paths(), std::vector<std::string>{"/index.htm"});
}

// A failed read leaves the scratch file and the two lines as they were, and the memo
// shows the last page that did come back.
TEST_F(TryToAccessDevice, AFailedReadShowsThePreviousPage)
{
    EXPECT_EQ(bRead(), 1); // 404: nothing is set for the page yet
    EXPECT_EQ(f1->meRawFromDevice->lines(), QStringList{QLatin1String(ksStartUpLine)});
    EXPECT_EQ(sFmt, "old format line");
    EXPECT_EQ(sData, "old data line");

    const std::string sPage = sDevicePageWithDataLine("0512+2150487-0121");
    server.Set("/index.htm", {200, sPage, {}});
    ASSERT_EQ(bRead(), 0);
    server.Set("/index.htm", {503, sDevicePageWithDataLine("9999+9999999+9991"), {}});
    f1->meRawFromDevice->setLines({u"edited by hand"_s});
    EXPECT_EQ(bRead(), 1);
    EXPECT_EQ(Scratch(), sPage);
    EXPECT_EQ(f1->meRawFromDevice->count(), 10);
    EXPECT_EQ(f1->meRawFromDevice->line(8), u"0512+2150487-0121"_s);
    EXPECT_EQ(sData, "0512+2150487-0121");
}

TEST_F(TryToAccessDevice, AnEmptyHostBoxMakesNoRequest)
{
    server.Set("/index.htm", {200, sDevicePageWithDataLine("0512+2150487-0121"), {}});
    for (const char* sHost : {"", "   "}) {
        PointAt(sHost);
        EXPECT_EQ(bRead(), 1);
    }
    EXPECT_TRUE(server.Paths().empty());
    EXPECT_EQ(f1->meRawFromDevice->lines(), QStringList{QLatin1String(ksStartUpLine)});
}

// Blanks around the host are dropped, and a page name with blanks is sent percent-encoded.
TEST_F(TryToAccessDevice, BlanksAroundTheHostOrInThePageNameStillReadTheDevice)
{
    server.Set("/my page.htm", {200, sDevicePageWithDataLine("0512+2150487-0121"), {}});
    PointAt(" " + server.HostAndPort() + " ");
    f1->eLoadFromPageName->setText(u"my page.htm"_s);
    EXPECT_EQ(bRead(), 0);
    EXPECT_EQ(sData, "0512+2150487-0121");
    EXPECT_EQ(server.Paths(), std::vector<std::string>{"/my page.htm"});
}

// An address that libcurl will not take is a failed read that the developer memo explains.
TEST_F(TryToAccessDevice, ARefusedAddressIsAFailedReadWithAnEntry)
{
    rig.Activate();
    for (const std::string& sHost : {"127.0.0.1 :1"s, "ftp://127.0.0.1:1"s}) {
        SCOPED_TRACE(sHost);
        PointAt(sHost);
        const int nBefore = int(rig.DevelLines().size());
        EXPECT_EQ(bRead(), 1);
        const QStringList ls = rig.DevelLines().mid(nBefore);
        ASSERT_EQ(ls.size(), 4) << ls.join(u"\n"_s).toStdString();
        EXPECT_EQ(ls[0], u"---"_s);
        EXPECT_TRUE(
            ls[2].startsWith(QString::fromStdString("The address " + sHost + "/index.htm was refused: ")))
            << ls[2].toStdString();
        EXPECT_GT(ls[2].size(),
                  QString::fromStdString("The address " + sHost + "/index.htm was refused: ").size());
    }
    EXPECT_EQ(rig.dialogs->lsMessages, QStringList{});
}

TEST_F(TryToAccessDevice, APageWithTooFewLinesIsAFailedRead)
{
    for (const std::string& sPage : {"line 1\r\nline 2\r\n"s, "1\n2\n3\n4\n5\n6\n7\nhhhhsttthhhhstttb\n"s}) {
        server.Set("/index.htm", {200, sPage, {}});
        EXPECT_EQ(bRead(), 1);
        EXPECT_EQ(Scratch(), sPage);
        EXPECT_EQ(f1->meRawFromDevice->count(), int(std::count(sPage.begin(), sPage.end(), '\n')));
        EXPECT_EQ(sData, "old data line");
    }
}

// The fetch hands a short data line over as it is; the cycle then rejects the read (its
// record is kept, but it is no reading) and notes it in the developer memo every time.
TEST_F(TryToAccessDevice, AShortDataLineIsHandedOverAndEachCycleRejectsIt)
{
    rig.Activate();
    server.Set("/index.htm", {200, sDevicePageWithDataLine("0512+2150487-012"), {}});
    EXPECT_EQ(bRead(), 0);
    EXPECT_EQ(sData, "0512+2150487-012");
    EXPECT_EQ(sFmt, "hhhhsttthhhhstttb");

    ReadEveryCycle();
    const int nBefore = int(rig.DevelLines().size());
    rig.RunCycles(2);
    EXPECT_EQ(rig.Lines(f1->meLog).size(), 2);
    const QStringList ls = rig.DevelLines().mid(nBefore);
    EXPECT_EQ(
        ls.count(u"The page's lines do not hold a reading: The data line \"0512+2150487-012\" is shorter "
                 "than 17 characters: it holds no digital channel."_s),
        2)
        << ls.join(u"\n"_s).toStdString();
    EXPECT_EQ(ls.count(u"---"_s), 2);
}

TEST_F(TryToAccessDevice, NulAndHighBytesKeepTheirPlaces)
{
    const std::string sData17 = "\351\00012+2150487-0121"s;
    std::string sPage = sDevicePageWithDataLine(sData17);
    sPage.replace(sPage.find("Readings"), 8, "R\0\377\303\251dings"s);
    server.Set("/index.htm", {200, sPage, {}});
    ASSERT_EQ(bRead(), 0);
    EXPECT_EQ(sData, sData17);
    EXPECT_EQ(sFmt, "hhhhsttthhhhstttb");
    EXPECT_EQ(Scratch(), sPage);
    EXPECT_EQ(f1->meRawFromDevice->line(3), QLines({"<h1>R\0\377\303\251dings</h1>"s})[0]);
    EXPECT_EQ(f1->meRawFromDevice->lineBytes(8), sData17);
}

class TryToAccessDeviceShortTimeout : public TryToAccessDevice {
protected:
    TryToAccessDeviceShortTimeout() : TryToAccessDevice(200ms) {}
};

TEST_F(TryToAccessDeviceShortTimeout, ASilentDeviceTimesOutThroughTheSeam)
{
    TRawServer silent(TRawServer::EMode::Hang);
    PointAt(silent.HostAndPort());
    EXPECT_EQ(bRead(), 1);
    EXPECT_EQ(f1->meRawFromDevice->lines(), QStringList{QLatin1String(ksStartUpLine)});
    EXPECT_EQ(silent.iConnections(), 1);
}

// The whole cycle, with the decoding: one readings line per read, and one record per
// read, a short data line's too.
TEST_F(TryToAccessDevice, ACycleTurnsAReadIntoARecord)
{
    rig.Activate();
    WriteFileBytes(rig.dir.File(u"ScratchFileGX512.txt"_s), ksStartUpLine + "\r\n"s);
    ReadEveryCycle();
    server.Set("/index.htm", {200, sDevicePageWithDataLine("0512+2150487-0121"), {}});
    rig.RunCycles(1);
    server.Set("/index.htm", {200, sDevicePageWithDataLine("0512+2150487"), {}});
    rig.RunCycles(1);

    EXPECT_EQ(rig.dialogs->lsMessages, QStringList{});
    EXPECT_EQ(rig.core->liCycles(), 2);
    EXPECT_EQ(rig.Lines(f1->meLog), (QStringList{u"19305k07,0,255,0512, +215,0487, -012,1,    0"_s,
                                                 u"19305k07,0,255,0512, +215,0487,     , ,    1"_s}));
    EXPECT_EQ(rig.Lines(f1->meBufferForDataToGoToDataFile).mid(2), rig.Lines(f1->meLog));
    EXPECT_EQ(rig.Lines(rig.windows->GX512_readings_f1->meReadings).mid(3),
              (QStringList{u"0512+2150487-0121/hhhhsttthhhhstttb"_s, u"0512+2150487/hhhhsttthhhhstttb"_s}));
    EXPECT_EQ(rig.DevelLines().filter(u"\"0512+2150487\" is shorter than 17 characters"_s).size(), 1);
}

TEST_F(TryToAccessDevice, AMissingScratchFileEndsTheCycleWithAMessage)
{
    rig.Activate();
    QFile::remove(rig.dir.File(u"ScratchFileGX512.txt"_s));
    ReadEveryCycle();
    PointAt("");
    rig.RunCycles(1);
    ASSERT_EQ(rig.dialogs->lsMessages.size(), 1);
    EXPECT_TRUE(rig.dialogs->lsMessages[0].contains(u"ScratchFileGX512.txt"_s))
        << rig.dialogs->lsMessages[0].toStdString();
    EXPECT_EQ(rig.core->liCycles(), 0);
}

// The scratch file only shows the last page: when it cannot be written the developer memo
// says so once per cycle, and every reading goes on from the page in memory. A folder that
// takes no new file still takes the page, written in place.
enum class EScratchFault { FullDisk, ImmutableFile, FolderTakesNoNewFile };

struct TScratchFaultCase {
    const char* sLabel;
    EScratchFault eFault;
};

void PrintTo(const TScratchFaultCase& c, std::ostream* os)
{
    *os << c.sLabel;
}

class ScratchFileFault : public TryToAccessDevice, public testing::WithParamInterface<TScratchFaultCase> {};

TEST_P(ScratchFileFault, EveryReadingIsRecorded)
{
    rig.Activate();
    const QString sScratch = rig.dir.File(u"ScratchFileGX512.txt"_s);
    TSmallTmpfs disk(64 * 1024);
    std::unique_ptr<TImmutable> fixed;
    switch (GetParam().eFault) {
    case EScratchFault::FullDisk:
        GX_SKIP_IF_NOT_MADE(disk);
        ASSERT_TRUE(QDir::setCurrent(disk.Path())); // the rig goes back to its own folder at the end
        disk.Fill();
        break;
    case EScratchFault::ImmutableFile:
        fixed = std::make_unique<TImmutable>(sScratch);
        GX_SKIP_IF_NOT_MADE(*fixed);
        break;
    case EScratchFault::FolderTakesNoNewFile:
        fixed = std::make_unique<TImmutable>(rig.dir.Path());
        GX_SKIP_IF_NOT_MADE(*fixed);
        break;
    }
    ReadEveryCycle();
    const std::string sPage = sDevicePageWithDataLine("0512+2150487-0121");
    server.Set("/index.htm", {200, sPage, {}});
    constexpr int kCycles = 4;
    rig.RunCycles(kCycles);

    EXPECT_EQ(rig.dialogs->lsMessages, QStringList{});
    EXPECT_EQ(rig.core->liCycles(), kCycles);
    EXPECT_EQ(rig.Lines(f1->meBufferForDataToGoToDataFile).size(), 2 + kCycles);
    EXPECT_EQ(f1->meRawFromDevice->line(8), u"0512+2150487-0121"_s);
    const qsizetype nReported =
        rig.DevelLines().count(u"Could not save the page fetched from the device to ScratchFileGX512.txt"_s);
    const qsizetype nGoesOn = rig.DevelLines().count(u"The reading goes on from the page in memory."_s);
    if (GetParam().eFault == EScratchFault::FolderTakesNoNewFile) {
        EXPECT_EQ(nReported, 0);
        EXPECT_EQ(Scratch(), sPage);
    } else {
        EXPECT_EQ(nReported, kCycles);
        EXPECT_EQ(nGoesOn, kCycles);
    }
    if (GetParam().eFault == EScratchFault::ImmutableFile) {
        EXPECT_EQ(Scratch(), ksStartUpLine + "\r\n"s);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScratchFileFault,
                         testing::Values(TScratchFaultCase{"FullDisk", EScratchFault::FullDisk},
                                         TScratchFaultCase{"ImmutableFile", EScratchFault::ImmutableFile},
                                         TScratchFaultCase{"FolderTakesNoNewFile",
                                                           EScratchFault::FolderTakesNoNewFile}),
                         [](const auto& info) { return std::string(info.param.sLabel); });

} // namespace
