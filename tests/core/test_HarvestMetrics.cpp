// The export as the harvest runs it, without any window: a port in its settings, whole
// cycles against a loopback device, and scrapes of what those cycles noted.

#include "graph/Colour.h"
#include "metrics/MetricsServer.h"
#include "settings/SettingsFile.h"
#include "tests/common/HarvestRig.h"
#include "tests/common/LoopbackServers.h"
#include "tests/common/RawClient.h"
#include "tests/core/HarvestLines.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

namespace {

constexpr const char* ksDataLine = "0512+2150487-0121";

class HarvestMetrics : public testing::Test {
protected:
    // iMetricsPort < 0: no MetricsPort key at all.
    void Start(int iMetricsPort)
    {
        device.Set("/index.htm", {200, sDevicePageWithDataLine(ksDataLine), {}});
        rig = std::make_unique<THarvestRig>([&](TGX512Seams&, const TTempWorkDir& dir) {
            std::string sIni = "[MainElements]\r\nIPAddr=" + device.HostAndPort() +
                               "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n";
            if (iMetricsPort >= 0)
                sIni += "[OtherParamSettings]\r\nMetricsPort=" + std::to_string(iMetricsPort) + "\r\n";
            WriteFileBytes(dir.File(u"GX512ini.txt"_s), sIni);
        });
        rig->Activate();
    }

    std::string sScrape() const
    {
        httplib::Client cli("127.0.0.1", rig->core->MetricsServer()->Port());
        cli.set_connection_timeout(5s);
        cli.set_read_timeout(5s);
        const auto res = cli.Get("/metrics");
        if (!res || res->status != 200)
            return "(no scrape)";
        return res->body;
    }

    bool boHas(const std::string& sLine) const { return sScrape().find(sLine + "\n") != std::string::npos; }

    std::string sDevice() const { return "device=\"" + device.HostAndPort() + "\""; }

    TPageServer device;
    std::unique_ptr<THarvestRig> rig;
};

TEST_F(HarvestMetrics, IsOffWithoutAPort)
{
    Start(-1);
    EXPECT_EQ(rig->core->MetricsServer(), nullptr);
    rig->RunCycles(1);
    EXPECT_EQ(rig->core->Metrics().liReadsOk, 1u); // noted all the same, for nobody
}

TEST_F(HarvestMetrics, AScrapeShowsWhatTheCyclesRead)
{
    Start(iFreePort());
    ASSERT_NE(rig->core->MetricsServer(), nullptr) << rig->dialogs->lsMessages.join(u"\n"_s).toStdString();
    const std::string s0 = sScrape();
    EXPECT_NE(s0.find("gx512_cycles_total{" + sDevice() + "} 0\n"), std::string::npos) << s0;
    // Up or down is known only after the first read.
    EXPECT_EQ(s0.find("gx512_device_up{"), std::string::npos) << s0;
    rig->RunCycles(3);
    const std::string s = sScrape();
    for (const std::string& sLine : std::vector<std::string>{
             "gx512_channel_value{" + sDevice() + ",channel=\"0\"} 512",
             // captions 1 and 3 name channels 1 and 3, the settings' defaults here
             "gx512_channel_value{" + sDevice() + ",channel=\"1\",caption=\"Tture on P0\"} 215",
             "gx512_channel_value{" + sDevice() + ",channel=\"2\"} 487",
             "gx512_channel_value{" + sDevice() + ",channel=\"3\",caption=\"Tture on P1\"} -12",
             "gx512_digital_flag{" + sDevice() + "} 1", "gx512_device_up{" + sDevice() + "} 1",
             // the fake clock: 2019-03-05 10:07:05.300 local time
             "gx512_last_reading_timestamp_seconds{" + sDevice() + "} " +
                 std::to_string(rig->clock.dtNow.toSecsSinceEpoch()) + ".3",
             "gx512_reads_total{" + sDevice() + ",result=\"ok\"} 3",
             "gx512_reads_total{" + sDevice() + ",result=\"failed\"} 0",
             "gx512_reads_total{" + sDevice() + ",result=\"rejected\"} 0",
             "gx512_cycles_total{" + sDevice() + "} 3",
             // the run's two heading lines and three records
             "gx512_records_buffered{" + sDevice() + "} 5",
             "gx512_datalog_flush_failures_total{" + sDevice() + "} 0"})
        EXPECT_NE(s.find(sLine + "\n"), std::string::npos) << sLine << "\nin\n" << s;
    EXPECT_EQ(s.find("gx512_last_failed_read_timestamp_seconds{"), std::string::npos) << s;
}

TEST_F(HarvestMetrics, AConversionErrorLeavesThatChannelOutOfTheScrape)
{
    Start(iFreePort());
    rig->RunCycles(1);
    device.Set("/index.htm",
               {200, sDevicePageWithDataLine("0512+215zzzz-0121"), {}}); // channel 2 is no number
    rig->RunCycles(1);
    std::string s = sScrape();
    EXPECT_EQ(s.find("channel=\"2\"} 487"), std::string::npos) << s;
    EXPECT_EQ(s.find("channel=\"2\"} 999"), std::string::npos) << s;
    EXPECT_EQ(s.find("gx512_channel_value{" + sDevice() + ",channel=\"2\"}"), std::string::npos) << s;
    EXPECT_NE(s.find("gx512_channel_value{" + sDevice() + ",channel=\"3\",caption=\"Tture on P1\"} -12\n"),
              std::string::npos)
        << s;
    // One field that is no number leaves the others a reading: a partial one.
    EXPECT_NE(s.find("gx512_reads_total{" + sDevice() + ",result=\"ok\"} 1\n"), std::string::npos) << s;
    EXPECT_NE(s.find("gx512_reads_total{" + sDevice() + ",result=\"partial\"} 1\n"), std::string::npos) << s;
    EXPECT_NE(s.find("gx512_reads_total{" + sDevice() + ",result=\"rejected\"} 0\n"), std::string::npos) << s;
    EXPECT_NE(s.find("gx512_device_up{" + sDevice() + "} 1\n"), std::string::npos) << s;
    EXPECT_NE(s.find("gx512_conversion_errors_total{" + sDevice() + ",channel=\"2\"} 1\n"),
              std::string::npos);
    EXPECT_NE(s.find("gx512_conversion_errors_total{" + sDevice() + ",channel=\"1\"} 0\n"),
              std::string::npos);
    EXPECT_EQ(rig->core->Channels().iDatumForPlotPoint[2], 999); // the graph's stand-in stays as it was

    device.Set("/index.htm", {200, sDevicePageWithDataLine(ksDataLine), {}});
    rig->RunCycles(1);
    EXPECT_TRUE(boHas("gx512_channel_value{" + sDevice() + ",channel=\"2\"} 487"));
}

TEST_F(HarvestMetrics, FailedReadsAndFailedFlushesAreCounted)
{
    Start(iFreePort());
    device.Set("/index.htm", {404, "gone", {}});
    rig->RunCycles(2);
    EXPECT_TRUE(boHas("gx512_reads_total{" + sDevice() + ",result=\"failed\"} 2"));
    EXPECT_TRUE(boHas("gx512_device_up{" + sDevice() + "} 0"));
    EXPECT_TRUE(boHas("gx512_last_failed_read_timestamp_seconds{" + sDevice() + "} " +
                      std::to_string(rig->clock.dtNow.toSecsSinceEpoch()) + ".3"));

    // A folder where the data log should be: the flush of the thirtieth line fails, its
    // lines go to a rescue file at once, and the cycles go on. The next cycle has nothing
    // to flush.
    QDir().mkdir(rig->dir.File(u"DtLgGX512.txt"_s));
    for (int i = 0; i < 30; ++i)
        rig->core->RecordBuffer().Add("line " + std::to_string(i));
    rig->RunCycles(2);
    const std::string s = sScrape();
    EXPECT_NE(s.find("gx512_datalog_flush_failures_total{" + sDevice() + "} 1\n"), std::string::npos) << s;
    EXPECT_NE(s.find("gx512_records_buffered{" + sDevice() + "} 0\n"), std::string::npos) << s;
    EXPECT_NE(s.find("gx512_cycles_total{" + sDevice() + "} 4\n"), std::string::npos) << s;
    EXPECT_NE(s.find("result=\"failed\"} 4\n"), std::string::npos) << s;
    const QStringList lsRescue = QDir(rig->dir.Path()).entryList({u"DtLgGX512-unsaved-*.txt"_s}, QDir::Files);
    ASSERT_EQ(lsRescue.size(), 1) << rig->dir.Path().toStdString();
    const std::string sRescued = ReadFileBytes(rig->dir.File(lsRescue[0]));
    EXPECT_NE(sRescued.find("line 0\r\n"), std::string::npos) << sRescued;
    EXPECT_NE(sRescued.find("line 29\r\n"), std::string::npos) << sRescued;
}

TEST_F(HarvestMetrics, APageWhoseLinesShiftedIsARejectedReadButItsRecordIsKept)
{
    Start(iFreePort());
    const THarvestLines lines(*rig->core);
    rig->RunCycles(1);
    // LF CR line ends: split where CR LF is expected, every line moves, and what stands
    // where the data line should is no reading.
    device.Set("/index.htm", {200, sDevicePageWithDataLine(ksDataLine, "\n\r"), {}});
    rig->RunCycles(1);
    const std::string s = sScrape();
    for (const std::string& sLine :
         std::vector<std::string>{"gx512_reads_total{" + sDevice() + ",result=\"ok\"} 1",
                                  "gx512_reads_total{" + sDevice() + ",result=\"failed\"} 0",
                                  "gx512_reads_total{" + sDevice() + ",result=\"rejected\"} 1",
                                  "gx512_device_up{" + sDevice() + "} 0",
                                  "gx512_last_failed_read_timestamp_seconds{" + sDevice() + "} " +
                                      std::to_string(rig->clock.dtNow.toSecsSinceEpoch()) + ".3",
                                  "gx512_cycles_total{" + sDevice() + "} 2",
                                  // the two heading lines, the good read's record and the rejected read's
                                  "gx512_records_buffered{" + sDevice() + "} 4"})
        EXPECT_NE(s.find(sLine + "\n"), std::string::npos) << sLine << "\nin\n" << s;
    const std::vector<std::string> ls = rig->core->RecordBuffer().Lines();
    ASSERT_EQ(ls.size(), 4u);
    EXPECT_EQ("Record: " + ls[3], rig->core->sReadOutcome()); // the record as it came
    EXPECT_NE(ls[3], ls[2]);
    EXPECT_EQ(lines.lsDevel.filter(u"do not hold a reading"_s).size(), 1)
        << lines.lsDevel.join(u'\n').toStdString();

    // The page right again: a reading again.
    device.Set("/index.htm", {200, sDevicePageWithDataLine(ksDataLine), {}});
    rig->RunCycles(1);
    EXPECT_TRUE(boHas("gx512_device_up{" + sDevice() + "} 1"));
    EXPECT_TRUE(boHas("gx512_reads_total{" + sDevice() + ",result=\"rejected\"} 1"));
    EXPECT_TRUE(boHas("gx512_reads_total{" + sDevice() + ",result=\"ok\"} 2"));
}

// A device that rebooted with a format line one character short, then its pages as
// before: every read is judged by its own data line, and the change is said once.
TEST_F(HarvestMetrics, AChangedFormatLineIsSaidOnceAndPinsNoLaterRead)
{
    Start(iFreePort());
    const THarvestLines lines(*rig->core);
    std::string sShort = sDevicePageWithDataLine(ksDataLine);
    sShort.replace(sShort.find("hhhhsttthhhhstttb"), 17, "hhhhsttthhhhsttt");
    device.Set("/index.htm", {200, sShort, {}});
    std::vector<TCycleOutcome> lOutcomes;
    QObject::connect(rig->core, &THarvest::CycleEnded,
                     [&](const TCycleOutcome& o) { lOutcomes.push_back(o); });
    rig->RunCycles(1);
    device.Set("/index.htm", {200, sDevicePageWithDataLine(ksDataLine), {}});
    rig->RunCycles(20);
    ASSERT_EQ(lOutcomes.size(), 21u);
    int nWarnings = 0;
    for (const TCycleOutcome& o : lOutcomes) {
        EXPECT_TRUE(o.boReadOk);
        nWarnings += o.sReadWarning.empty() ? 0 : 1;
    }
    EXPECT_EQ(nWarnings, 1);
    EXPECT_EQ(
        lOutcomes[1].sReadWarning,
        "Note: the device's format line changed from \"hhhhsttthhhhsttt\" to \"hhhhsttthhhhstttb\"; the "
        "reads are judged by their data lines as before");
    EXPECT_EQ(lines.lsDevel.filter(u"format line changed"_s).size(), 1)
        << lines.lsDevel.join(u'\n').toStdString();
    const std::string s = sScrape();
    for (const std::string& sLine : {"gx512_reads_total{" + sDevice() + ",result=\"ok\"} 21",
                                     "gx512_reads_total{" + sDevice() + ",result=\"rejected\"} 0",
                                     "gx512_device_up{" + sDevice() + "} 1"})
        EXPECT_NE(s.find(sLine + "\n"), std::string::npos) << sLine << "\nin\n" << s;
    EXPECT_EQ(rig->core->dtLastReading(), rig->clock.dtNow); // the page is current
}

// Each data line's verdict, what the terminal is told (once for a fault that lasts), and
// which channels the scrape leaves out.
TEST_F(HarvestMetrics, EachDataLineGetsItsVerdictAndItsFailedChannelsNamedOnce)
{
    Start(iFreePort());
    std::vector<TCycleOutcome> lOutcomes;
    QObject::connect(rig->core, &THarvest::CycleEnded,
                     [&](const TCycleOutcome& o) { lOutcomes.push_back(o); });
    struct {
        const char* sData;
        bool boReadOk, boPartial;
        const char* sWarningHas; // empty: no new fault
        std::vector<int> liChannelsShown;
        const char* sResult;
    } const table[] = {
        {"10000+2500541+1720", true, true, "1 \"0+25\", 3 \"1+17\"", {0, 2}, "partial\"} 1"},
        {"10000+2500541+1720", true, true, "", {0, 2}, "partial\"} 2"}, // the same fault lasts
        {"05 2+2500541+1720", true, true, "0 \"05 2\"", {1, 2, 3}, "partial\"} 3"},
        {"0512+2500541+17x0", true, true, "3 \"+17x\"", {0, 1, 2}, "partial\"} 4"},
        {"no number at all!",
         false,
         false,
         "Not a reading: No channel of the data line",
         {},
         "rejected\"} 1"},
        {ksDataLine, true, false, "", {0, 1, 2, 3}, "ok\"} 1"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.sData);
        device.Set("/index.htm", {200, sDevicePageWithDataLine(c.sData), {}});
        rig->RunCycles(1);
        ASSERT_FALSE(lOutcomes.empty());
        const TCycleOutcome& o = lOutcomes.back();
        EXPECT_EQ(o.boReadOk, c.boReadOk);
        EXPECT_EQ(o.boReadPartial, c.boPartial);
        EXPECT_EQ(o.sReadOutcome.rfind("Record: ", 0), 0u) << o.sReadOutcome; // the record is kept
        if (*c.sWarningHas)
            EXPECT_NE(o.sReadWarning.find(c.sWarningHas), std::string::npos) << o.sReadWarning;
        else
            EXPECT_EQ(o.sReadWarning, "");
        const std::string s = sScrape();
        EXPECT_NE(s.find("gx512_reads_total{" + sDevice() + ",result=\"" + c.sResult + "\n"),
                  std::string::npos)
            << s;
        EXPECT_NE(s.find("gx512_device_up{" + sDevice() + "} " + (c.boReadOk ? "1" : "0") + "\n"),
                  std::string::npos);
        for (int i = 0; i < 4; ++i) {
            const bool boShown =
                std::find(c.liChannelsShown.begin(), c.liChannelsShown.end(), i) != c.liChannelsShown.end();
            EXPECT_EQ(s.find("gx512_channel_value{" + sDevice() + ",channel=\"" + std::to_string(i) + "\"") !=
                          std::string::npos,
                      boShown)
                << "channel " << i << "\n"
                << s;
        }
    }
    EXPECT_EQ(lOutcomes.back().sReadFaultEnded,
              "The reads give whole readings again: every channel converts.");
}

// A field that is no number leaves a gap in its trace: its stand-in 999 would land on
// row 91 as if the device had measured it. The channels that converted are drawn.
TEST_F(HarvestMetrics, AFailedFieldIsNotPlotted)
{
    Start(-1);
    rig->RunCycles(1); // cycle 0 scrolls after its read; cycle 1 plots into the new column
    device.Set("/index.htm", {200, sDevicePageWithDataLine("10000+2500541+1720"), {}});
    rig->RunCycles(1);
    const QImage& pic = rig->core->GraphPicture();
    const auto& clP = rig->core->Settings().file.clPColor;
    const int x = pic.width() - 1;
    EXPECT_EQ(pic.pixel(x, 91) & 0xFFFFFFu, 0xFFFFFFu); // channels 1 and 3 failed: background
    EXPECT_EQ(pic.pixel(x, 90 - 54) & 0xFFFFFFu, ColorToQRgb(clP[2]) & 0xFFFFFFu); // channel 2: 54
}

TEST_F(HarvestMetrics, APortInUseIsReportedAndTheHarvestGoesOn)
{
    TOtherListener other;
    Start(other.Port());
    EXPECT_EQ(rig->core->MetricsServer(), nullptr);
    ASSERT_EQ(rig->dialogs->lsMessages.size(), 1);
    const QString sMessage = rig->dialogs->lsMessages[0];
    EXPECT_TRUE(
        sMessage.startsWith(QString("The Prometheus export is off: cannot listen on 127.0.0.1:%1: the "
                                    u"port is already in use by another program."_s)
                                .arg(other.Port())))
        << sMessage.toStdString();
    EXPECT_TRUE(sMessage.contains(u"MetricsPort"_s)) << sMessage.toStdString();
    rig->RunCycles(2);
    EXPECT_EQ(rig->core->liCycles(), 2);
    EXPECT_EQ(rig->core->RecordBuffer().count(), 4); // 2 headings, 2 records
}

TEST_F(HarvestMetrics, HundredSlowClientsNeitherStopTheCyclesNorPileUp)
{
    Start(iFreePort());
    const int iPort = rig->core->MetricsServer()->Port();
    const TMetricsLimits limits;
    // None of them ever sends a whole head, so none reaches a worker: they wait in the
    // room for requests still arriving, and the newest push the oldest out.
    const int nMostOpen = limits.nArriving;

    // 100 clients that start a request and then say nothing more.
    std::vector<std::unique_ptr<TRawClient>> lsClients;
    for (int i = 0; i < 100; ++i) {
        lsClients.push_back(std::make_unique<TRawClient>(iPort, false));
        lsClients.back()->boSend("GET /metrics HTTP/1.1\r\nHost: x\r\n");
    }
    int nMostSeen = 0;
    for (int i = 0; i < 10; ++i) {
        rig->RunCycles(1);
        nMostSeen = std::max(nMostSeen, rig->core->MetricsServer()->iOpenConnections());
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(rig->core->liCycles(), 10);
    EXPECT_GT(nMostSeen, 0);
    EXPECT_LE(nMostSeen, nMostOpen);

    // Once they go, a scrape gets through at once and shows every cycle.
    lsClients.clear();
    std::string s;
    const auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < 10s) {
        s = sScrape();
        if (s != "(no scrape)")
            break;
    }
    EXPECT_NE(s.find("gx512_cycles_total{" + sDevice() + "} 10\n"), std::string::npos) << s;
    EXPECT_NE(s.find("result=\"ok\"} 10\n"), std::string::npos) << s;
}

struct TKeysCase {
    const char* sName;
    std::string sSection; // the text of [OtherParamSettings]
    QString sAddress;
    std::uint16_t wPort;
};

std::ostream& operator<<(std::ostream& os, const TKeysCase& c)
{
    return os << c.sName;
}

class MetricsSettings : public testing::TestWithParam<TKeysCase> {};

TEST_P(MetricsSettings, ReadAsWrittenOrTheDefault)
{
    const TKeysCase& c = GetParam();
    TTempWorkDir dir;
    const QString sPath = dir.File(u"GX512ini.txt"_s);
    const std::string sFile = "[MainElements]\r\nIPAddr=10.0.0.7\r\n[OtherParamSettings]\r\n" + c.sSection;
    WriteFileBytes(sPath, sFile);
    const TSettingsRead r = ReadSettingsFile(sPath);
    EXPECT_EQ(r.settings.sMetricsAddress, c.sAddress);
    EXPECT_EQ(r.settings.wMetricsPort, c.wPort);

    // The program never writes the keys, and the file keeps them: they read the same.
    QString sReason;
    ASSERT_TRUE(boWriteSettingsFile(sPath, r.settings, sReason)) << sReason.toStdString();
    const TSettingsRead rAgain = ReadSettingsFile(sPath);
    EXPECT_EQ(rAgain.settings.sMetricsAddress, c.sAddress);
    EXPECT_EQ(rAgain.settings.wMetricsPort, c.wPort);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MetricsSettings,
    ::testing::Values(
        TKeysCase{"Absent", "", u"127.0.0.1"_s, 0},
        TKeysCase{"Set", "MetricsAddress=192.168.1.5\r\nMetricsPort=9512\r\n", u"192.168.1.5"_s, 9512},
        TKeysCase{"BlankAddress", "MetricsAddress=  \r\nMetricsPort=9512\r\n", u"127.0.0.1"_s, 9512},
        TKeysCase{"AddressInBlanks", "MetricsAddress=\" ::1 \"\r\n", u"::1"_s, 0},
        TKeysCase{"PortTooLarge", "MetricsPort=65536\r\n", u"127.0.0.1"_s, 0},
        TKeysCase{"PortNegative", "MetricsPort=-1\r\n", u"127.0.0.1"_s, 0},
        TKeysCase{"PortNoNumber", "MetricsPort=web\r\n", u"127.0.0.1"_s, 0},
        TKeysCase{"LastPort", "MetricsPort=65535\r\n", u"127.0.0.1"_s, 65535}),
    [](const auto& info) { return std::string(info.param.sName); });

} // namespace

namespace {

// The listener serves the page that the harvest publishes, its views and the strip chart,
// with their types, and nothing else of the working folder.
TEST(HarvestServesItsPage, ThePageItsViewsAndTheImageAndNothingElse)
{
    TPageServer device;
    device.Set("/index.htm", {200, sDevicePageWithDataLine(ksDataLine), {}});
    const int iPort = iFreePort();
    THarvestRig rig([&](TGX512Seams&, const TTempWorkDir& dir) {
        WriteFileBytes(dir.File(u"GX512ini.txt"_s),
                       "[MainElements]\r\nIPAddr=" + device.HostAndPort() +
                           "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n[OtherParamSettings]\r\n"
                           "PublishPage=1\r\nMetricsPort=" +
                           std::to_string(iPort) + "\r\n");
    });
    const THarvestLines lines(*rig.core);
    // What the harvest said, beside a failed check: a file it could not write, say.
    const auto sSaid = [&] { return (rig.dialogs->lsMessages + lines.lsDevel).join(u"\n"_s).toStdString(); };
    rig.Activate();
    ASSERT_NE(rig.core->MetricsServer(), nullptr) << sSaid();
    rig.core->SetCanWriteToImageFile(true);
    rig.RunCycles(1);
    THarvest& p = *rig.core;
    p.ScrollGraphPrepNewLines(); // saves the image, the page and its views
    p.WaitForPublisher();
    rig.RunCycles(1);
    p.WaitForPublisher();

    httplib::Client cli("127.0.0.1", iPort);
    cli.set_read_timeout(5s);
    const auto page = cli.Get("/");
    ASSERT_TRUE(page) << httplib::to_string(page.error()) << "\n" << sSaid();
    EXPECT_EQ(page->status, 200) << sSaid();
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->body, ReadFileBytes(rig.dir.File(u"public/index.html"_s)));
    struct TCase {
        std::string sPath, sType;
        QString sFile;
    };
    for (const TCase& c :
         std::vector<TCase>{{"/index.html", "text/html; charset=utf-8", u"public/index.html"_s},
                            {"/strip-chart.jpg", "image/jpeg", u"public/strip-chart.jpg"_s},
                            {"/day.png", "image/png", u"public/day.png"_s},
                            {"/day-narrow.png", "image/png", u"public/day-narrow.png"_s},
                            {"/week.png", "image/png", u"public/week.png"_s},
                            {"/month.png", "image/png", u"public/month.png"_s},
                            {"/year-narrow.png", "image/png", u"public/year-narrow.png"_s},
                            {"/tmp.jpg", "image/jpeg", u"tmp.jpg"_s}}) {
        const auto res = cli.Get(c.sPath);
        ASSERT_TRUE(res) << c.sPath << ": " << httplib::to_string(res.error()) << "\n" << sSaid();
        EXPECT_EQ(res->status, 200) << c.sPath << "\n" << sSaid();
        EXPECT_EQ(res->get_header_value("Content-Type"), c.sType) << c.sPath;
        EXPECT_EQ(res->body, ReadFileBytes(rig.dir.File(c.sFile))) << c.sPath;
        const auto head = cli.Head(c.sPath);
        ASSERT_TRUE(head) << c.sPath;
        EXPECT_EQ(head->status, 200) << c.sPath;
        EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(res->body.size())) << c.sPath;
    }
    ASSERT_TRUE(QFile::exists(rig.dir.File(u"DtLgGX512.txt"_s)) ||
                QFile::exists(rig.dir.File(u"GX512ini.txt"_s)));
    for (const char* sPath :
         {"/DtLgGX512.txt", "/ScratchFileGX512.txt", "/GX512ini.txt", "/../GX512ini.txt",
          "/%2e%2e/GX512ini.txt", "/%2E%2E%2FGX512ini.txt", "/public/index.html", "/DtLgGX512.journal"}) {
        const auto res = cli.Get(sPath);
        ASSERT_TRUE(res) << sPath;
        EXPECT_EQ(res->status, 404) << sPath;
    }
}

// A port that is no port is said, and the harvest goes on without the export.
TEST(HarvestMetricsPort, OutOfRangeIsSaid)
{
    for (const char* sPort : {"99999", "-1", "web"}) {
        THarvestRig rig([&](TGX512Seams&, const TTempWorkDir& dir) {
            WriteFileBytes(dir.File(u"GX512ini.txt"_s),
                           std::string("[OtherParamSettings]\r\nMetricsPort=") + sPort + "\r\n");
        });
        rig.Activate();
        EXPECT_EQ(rig.core->MetricsServer(), nullptr);
        ASSERT_EQ(rig.dialogs->lsMessages.size(), 1) << sPort;
        EXPECT_TRUE(rig.dialogs->lsMessages[0].startsWith(
            QStringLiteral("The Prometheus export is off: MetricsPort=%1 is no port")
                .arg(QLatin1String(sPort))))
            << rig.dialogs->lsMessages[0].toStdString();
    }
}

} // namespace
