// A device that misbehaves, one way per case, between good reads: the program goes on
// cycling, the event loop is served while it waits, the data log holds exactly the records of
// the pages the device served whole, and each failed read says why.

#include "tests/common/GX512Rig.h"
#include "tests/common/LoopbackServers.h"
#include "tests/core/HarvestLines.h"
#include "tests/faults/CycleDriver.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace std::string_literals;

namespace {

constexpr auto kmsTimeout = 1500ms; // each wait for the device; the whole answer gets twice that
constexpr const char* ksTime = "19305k07";

std::string sReply(const std::string& sBody, const std::string& sHeaders = "")
{
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n" + sHeaders + "\r\n" + sBody;
}

std::string sStatusReply(int iStatus, const std::string& sReason, const std::string& sExtra = "")
{
    const std::string sBody = "<html>" + std::to_string(iStatus) + "</html>";
    return "HTTP/1.0 " + std::to_string(iStatus) + " " + sReason + "\r\n" + sExtra +
           "Content-Length: " + std::to_string(sBody.size()) + "\r\n\r\n" + sBody;
}

std::string sChunked(const std::string& sBody)
{
    std::string s = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (std::size_t i = 0; i < sBody.size(); i += 50) {
        const std::string sPart = sBody.substr(i, 50);
        char acSize[16];
        std::snprintf(acSize, sizeof acSize, "%zx\r\n", sPart.size());
        s += acSize + sPart + "\r\n";
    }
    return s + "0\r\n\r\n";
}

std::uint32_t uCrc32(const std::string& s)
{
    std::uint32_t u = 0xFFFFFFFFu;
    for (const char c : s) {
        u ^= static_cast<unsigned char>(c);
        for (int i = 0; i < 8; ++i)
            u = (u >> 1) ^ (0xEDB88320u & (0u - (u & 1u)));
    }
    return ~u;
}

// The body as gzip makes it: the deflate stream of zlib's format, in gzip's wrapping.
std::string sGzip(const std::string& sBody)
{
    const QByteArray baZlib = qCompress(QByteArray::fromStdString(sBody), 9); // 4-byte length, then zlib
    std::string s = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff"s;
    s.append(baZlib.constData() + 6, std::size_t(baZlib.size() - 10)); // no zlib header or Adler-32
    for (const std::uint32_t u : {uCrc32(sBody), std::uint32_t(sBody.size())})
        for (int i = 0; i < 4; ++i)
            s += char((u >> (8 * i)) & 0xFF);
    return s;
}

// The device's page with the data line of the fault steps.
constexpr const char* ksFaultData = "0600+1000700-1001";
const std::string ksFaultPage = sDevicePageWithDataLine(ksFaultData);
constexpr const char* ksFaultFields = "0600, +100,0700, -100,1";

enum class EDevice {
    Refused,        // nothing listens on the port
    Silent,         // accepts, reads the request and never answers
    OneByteASecond, // sReply's head at once, then its body one byte a second
    Reply,          // sReply at once, then the connection closes
    Endless,        // sReply, then a body that never ends
};

struct TDeviceFault {
    const char* sName;
    EDevice eDevice;
    std::string sReply;
    // The channels part of the record when the page is read whole; nothing for a failed read.
    std::optional<std::string> osRecordFields;
    std::string sTold; // what the read's outcome line says, after "Read failed: "
};

void PrintTo(const TDeviceFault& c, std::ostream* os)
{
    *os << c.sName;
}

std::string sLongLinesPage()
{
    std::string s = sDevicePageWithDataLine(ksFaultData);
    s.insert(s.find("<p>line 3</p>") + 3, std::string(100 * 1024, 'L'));
    return s;
}

const TDeviceFault kFaults[] = {
    {"ConnectionRefused", EDevice::Refused, "", std::nullopt, "Couldn't connect to server"},
    {"AcceptsAndNeverAnswers", EDevice::Silent, "", std::nullopt, "no data from the device for 1500 ms"},
    {"OneByteASecond", EDevice::OneByteASecond, sReply(ksFaultPage), std::nullopt,
     "the device did not finish its answer within 3000 ms"},
    {"ClosedInTheMiddleOfTheBody", EDevice::Reply,
     sReply(ksFaultPage.substr(0, 150), "Content-Length: " + std::to_string(ksFaultPage.size()) + "\r\n"),
     std::nullopt, "Transferred a partial file"},
    {"Status301", EDevice::Reply, sStatusReply(301, "Moved Permanently", "Location: /other.htm\r\n"),
     std::nullopt, "HTTP status 301"},
    {"Status404", EDevice::Reply, sStatusReply(404, "Not Found"), std::nullopt, "HTTP status 404"},
    {"Status500", EDevice::Reply, sStatusReply(500, "Internal Server Error"), std::nullopt,
     "HTTP status 500"},
    {"FiveMegabyteBody", EDevice::Reply, sReply(std::string(5 * 1024 * 1024, 'x')), std::nullopt,
     "the page is larger than 1048576 bytes"},
    {"EndlessBody", EDevice::Endless, sReply(""), std::nullopt, "the page is larger than 1048576 bytes"},
    {"ChunkedEncoding", EDevice::Reply, sChunked(ksFaultPage), ksFaultFields, ""},
    {"GzipContentEncoding", EDevice::Reply, sReply(sGzip(ksFaultPage), "Content-Encoding: gzip\r\n"),
     std::nullopt,
     "the device sent its page encoded (Content-Encoding: gzip), which the program does not read"},
    {"NoStatusLine", EDevice::Reply, ksFaultPage, std::nullopt,
     "the device's answer has no HTTP status line"},
    {"NulAndHighBytes", EDevice::Reply, sReply(sDevicePageWithDataLine("\351\00012+10\3770700-1001"s)),
     "\351?12, +10\377,0700, -100,1"s, ""}, // a control byte is written as "?"
    {"LinesOf100KB", EDevice::Reply, sReply(sLongLinesPage()), ksFaultFields, ""},
    {"ADataLineOf100KB", EDevice::Reply,
     sReply(sDevicePageWithDataLine(ksFaultData + std::string(100 * 1024, '7'))), ksFaultFields, ""},
    {"NoLineEnds", EDevice::Reply, sReply(std::string(100 * 1024, 'N')), std::nullopt,
     "the page has 1 lines, too few for a data line after line 8"},
    {"OneLine", EDevice::Reply, sReply("hhhhsttthhhhstttb 0600+1000700-1001\r\n"), std::nullopt,
     "the page has 1 lines, too few for a data line after line 8"},
    // A rejected read: its record is kept, with the digital channel it lacks left blank.
    {"DataLineOf16Characters", EDevice::Reply, sReply(sDevicePageWithDataLine("0600+1000700-100")),
     "0600, +100,0700, -100, "s, ""},
};

// A fault device of the case's kind, alive for the test; its address.
std::string sStartFaultDevice(const TDeviceFault& c, std::unique_ptr<TRawServer>& server)
{
    using EMode = TRawServer::EMode;
    switch (c.eDevice) {
    case EDevice::Refused:
        return "127.0.0.1:" + std::to_string(iClosedPort());
    case EDevice::Silent:
        server = std::make_unique<TRawServer>(EMode::Hang);
        break;
    case EDevice::Reply:
        server = std::make_unique<TRawServer>(EMode::Reply, c.sReply);
        break;
    case EDevice::OneByteASecond:
        server = std::make_unique<TRawServer>(EMode::TrickleBody, c.sReply);
        break;
    case EDevice::Endless:
        server = std::make_unique<TRawServer>(EMode::Endless, c.sReply);
        break;
    }
    return server->HostAndPort();
}

class DeviceFault : public testing::TestWithParam<TDeviceFault> {};

// Five cycles, each a read: good, fault, good, fault, good. The timer drives them through
// the event loop as in the running program, while a timer of the test's own measures the
// longest time the event loop went unserved.
TEST_P(DeviceFault, TheProgramCyclesAnswersLogsWhatCameAndSaysWhy)
{
    const TDeviceFault& c = GetParam();
    TPageServer good;
    std::unique_ptr<TRawServer> faulty;
    const std::string sFaultHost = sStartFaultDevice(c, faulty);
    THarvestRig rig([&](TGX512Seams& seams, const TTempWorkDir& dir) {
        seams.msHttpTimeout = kmsTimeout;
        WriteFileBytes(dir.File(u"GX512ini.txt"_s), "[MainElements]\r\nIPAddr=" + good.HostAndPort() +
                                                        "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n");
    });
    THarvest& h = *rig.core;
    rig.Activate();
    rig.dialogs->lsMessages.clear();
    const THarvestLines shown(h);
    const auto SetDevice = [&h](const std::string& sHost) {
        THarvestSettings s = h.Settings();
        s.file.sIPAddr = QString::fromStdString(sHost);
        h.SetSettings(s);
    };

    const std::vector<std::string> lsGoodData{"0512+2150487-0121", "0513+2160488-0130", "0514+2170489-0141"};
    const std::vector<std::string> lsGoodFields{"0512, +215,0487, -012,1", "0513, +216,0488, -013,0",
                                                "0514, +217,0489, -014,1"};
    constexpr int kSteps = 5;
    auto PrepareStep = [&](int iStep) {
        if (iStep % 2 == 0) {
            good.Set("/index.htm", {200, sDevicePageWithDataLine(lsGoodData[std::size_t(iStep / 2)]), {}});
            SetDevice(good.HostAndPort());
        } else {
            SetDevice(sFaultHost);
        }
    };

    const TCycleRun run = RunCyclesThroughTheTimer(h, kSteps, PrepareStep);
    const std::vector<std::string>& lsOutcomes = run.lsOutcomes;

    ASSERT_EQ(int(lsOutcomes.size()), kSteps) << "the cycles stopped";
    EXPECT_EQ(h.liCycles(), kSteps);
    RecordProperty("LongestUnservedMs", int(run.msLongestUnserved));
    EXPECT_LT(run.msLongestUnserved, 1000) << "the event loop went unserved while the device was read";
    EXPECT_EQ(rig.dialogs->lsMessages, QStringList{});

    std::vector<std::string> lsExpected;
    for (int i = 0; i < kSteps; ++i) {
        SCOPED_TRACE("cycle " + std::to_string(i));
        const std::string sCycle = std::to_string(i);
        const std::optional<std::string> osFields =
            i % 2 == 0 ? std::optional<std::string>(lsGoodFields[std::size_t(i / 2)]) : c.osRecordFields;
        if (osFields) {
            lsExpected.push_back(std::string(ksTime) + ",0,255," + *osFields + "," +
                                 std::string(5 - sCycle.size(), ' ') + sCycle);
            EXPECT_EQ(lsOutcomes[std::size_t(i)], "Record: " + lsExpected.back());
        } else {
            EXPECT_EQ(lsOutcomes[std::size_t(i)], "Read failed: " + c.sTold);
        }
    }
    EXPECT_EQ(shown.lsRecords, lsExpected);
    for (const QString& s : shown.lsDevel)
        EXPECT_FALSE(s.contains(u"was refused"_s)) << "a request was made: " << s.toStdString();

    // The close flushes the buffer: the data log holds each record once, in order.
    h.RequestClose();
    EXPECT_TRUE(h.boClosed());
    EXPECT_EQ(lsDataLogRecords(ReadFileBytes(rig.dir.File(u"DtLgGX512.txt"_s))), lsExpected);
    EXPECT_EQ(rig.dialogs->lsMessages, QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceFault, testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.sName); });

} // namespace
