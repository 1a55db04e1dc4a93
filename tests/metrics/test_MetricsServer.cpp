// The export's HTTP listener on 127.0.0.1: what it serves, what it refuses, and how it
// copes with ports in use, with clients that dawdle and with requests that ask for more
// than the metrics.

#include "metrics/Exposition.h"
#include "metrics/MetricsServer.h"
#include "tests/common/RawClient.h"
#include "tests/metrics/SlowClients.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::unique_ptr<TMetricsServer> StartOnFreePort(const TMetricsLimits& limits = {})
{
    std::string sError;
    auto server = TMetricsServer::Start("127.0.0.1", 0, sError, limits);
    if (!server)
        throw std::runtime_error("the export did not start: " + sError);
    return server;
}

TMetricsState udrSomeState()
{
    TMetricsState s;
    s.sDevice = "127.0.0.1:8512";
    s.sVersion = "test";
    s.boHaveReading = true;
    s.oChannelValue = {1, 2, 3, 4};
    s.liCycles = 7;
    return s;
}

std::string sGet(const std::string& sPath, const std::string& sExtraHeaders = {})
{
    return "GET " + sPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + sExtraHeaders + "\r\n";
}

TEST(MetricsServer, ServesTheLastPublishedStateAsTextFormat004)
{
    auto server = StartOnFreePort();
    server->Publish(udrSomeState());
    httplib::Client cli("127.0.0.1", server->Port());
    const auto res = cli.Get("/metrics");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    TMetricsState udrWithStart = udrSomeState();
    udrWithStart.orProcessStartTime = orThisProcessStartTime();
    ASSERT_TRUE(udrWithStart.orProcessStartTime);
    // The state's series, then the process's own.
    const std::string sState = sExposition(udrWithStart);
    EXPECT_EQ(res->body.substr(0, sState.size()), sState);
    EXPECT_EQ(res->body.substr(sState.size(), 43), "# HELP process_cpu_seconds_total Total user");

    TMetricsState udrLater = udrSomeState();
    udrLater.liCycles = 8;
    server->Publish(udrLater);
    const auto res2 = cli.Get("/metrics");
    ASSERT_TRUE(res2);
    EXPECT_NE(res2->body.find("gx512_cycles_total{device=\"127.0.0.1:8512\"} 8\n"), std::string::npos);
}

struct TRequestCase {
    const char* sName;
    std::string sRequest;
};

std::ostream& operator<<(std::ostream& os, const TRequestCase& c)
{
    return os << c.sName;
}

class AnythingButGetMetrics : public ::testing::TestWithParam<TRequestCase> {};

TEST_P(AnythingButGetMetrics, Gets404)
{
    auto server = StartOnFreePort();
    TRawClient c(server->Port());
    ASSERT_TRUE(c.boSend(GetParam().sRequest));
    const std::string sAnswer = c.sReceiveAll(5s);
    EXPECT_EQ(sStatusLine(sAnswer), "HTTP/1.1 404 Not Found") << sAnswer;
    EXPECT_EQ(sAnswer.find("gx512_"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, AnythingButGetMetrics,
    ::testing::Values(TRequestCase{"TrailingSlash", sGet("/metrics/")},
                      TRequestCase{"OtherCase", sGet("/Metrics")},
                      TRequestCase{"DotDot", sGet("/x/../metrics")},
                      TRequestCase{"HeadOfOther", "HEAD /other HTTP/1.1\r\nHost: x\r\n\r\n"},
                      TRequestCase{"RootFile", sGet("/index.html")},
                      TRequestCase{"Post",
                                   "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nab"},
                      TRequestCase{"Put", "PUT /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"},
                      TRequestCase{"Delete", "DELETE /metrics HTTP/1.1\r\nHost: x\r\n\r\n"},
                      TRequestCase{"Options", "OPTIONS /metrics HTTP/1.1\r\nHost: x\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.sName); });

// A request of exactly cb bytes: GET /metrics with one header padded to the size.
std::string sRequestOfSize(std::size_t cb)
{
    const std::string sBare = sGet("/metrics", "X-Pad: \r\n");
    return sGet("/metrics", "X-Pad: " + std::string(cb - sBare.size(), 'p') + "\r\n");
}

TEST(MetricsServer, ARequestOver8KBIsRefused)
{
    auto server = StartOnFreePort();
    {
        TRawClient c(server->Port());
        ASSERT_TRUE(c.boSend(sRequestOfSize(8192)));
        EXPECT_EQ(sStatusLine(c.sReceiveAll(5s)), "HTTP/1.1 200 OK");
    }
    for (std::size_t cb : {8193u, 20000u, 200000u}) {
        TRawClient c(server->Port());
        c.boSend(sRequestOfSize(cb)); // may fail part-way once the server has answered and closed
        const std::string sAnswer = c.sReceiveAll(5s);
        EXPECT_EQ(sAnswer.find("gx512_"), std::string::npos) << cb;
        // The answer may be lost to a reset when the client still sends after the close.
        if (!sAnswer.empty()) {
            EXPECT_EQ(sStatusLine(sAnswer), "HTTP/1.1 431 Request Header Fields Too Large") << cb;
        }
    }
    // Many small headers count together: 700 of about 20 bytes.
    std::string sHeaders;
    for (int i = 0; i < 700; ++i)
        sHeaders += "X-H" + std::to_string(i) + ": 0123456789\r\n";
    TRawClient c(server->Port());
    c.boSend(sGet("/metrics", sHeaders));
    EXPECT_EQ(c.sReceiveAll(5s).find("gx512_"), std::string::npos);
}

TEST(MetricsServer, APortInUseIsReportedInWords)
{
    TOtherListener other;
    std::string sError;
    EXPECT_EQ(TMetricsServer::Start("127.0.0.1", other.Port(), sError), nullptr);
    EXPECT_EQ(sError, "cannot listen on 127.0.0.1:" + std::to_string(other.Port()) +
                          ": the port is already in use by another program");
}

TEST(MetricsServer, APortThatAnotherExportHoldsIsNotShared)
{
    auto first = StartOnFreePort();
    std::string sError;
    EXPECT_EQ(TMetricsServer::Start("127.0.0.1", first->Port(), sError), nullptr);
    EXPECT_NE(sError.find("already in use"), std::string::npos) << sError;
}

TEST(MetricsServer, AnAddressNotOnThisMachineIsReportedInWords)
{
    std::string sError;
    EXPECT_EQ(TMetricsServer::Start("192.0.2.1", 9512, sError), nullptr); // TEST-NET-1, never local
    EXPECT_EQ(sError, "cannot listen on 192.0.2.1:9512: the address is not one of this machine's");
    EXPECT_EQ(TMetricsServer::Start("", 9512, sError), nullptr);
    EXPECT_EQ(sError, "no address was given to listen on");
}

TEST(MetricsServer, ListensOnTheChosenAddressOnly)
{
    std::string sError;
    auto server = TMetricsServer::Start("127.0.0.2", 0, sError);
    ASSERT_TRUE(server) << sError;
    EXPECT_THROW(TRawClient{server->Port()}, std::runtime_error); // 127.0.0.1: nobody there
}

TEST(MetricsServer, AClientThatDawdlesIsCutAtTheDeadline)
{
    TMetricsLimits limits;
    limits.msConnection = 300ms;
    auto server = StartOnFreePort(limits);
    TRawClient c(server->Port());
    const auto t0 = std::chrono::steady_clock::now();
    // One byte at a time, never finishing the request: each byte comes well within any
    // per-read time-out, so only a deadline for the whole connection ends it.
    std::string sAnswer;
    for (char ch : std::string("GET /metrics HTTP/1.1\r\nX: ")) {
        if (!c.boSend(std::string(1, ch)))
            break;
        sAnswer += c.sReceiveAll(50ms);
    }
    while (c.boSend("y") && std::chrono::steady_clock::now() - t0 < 10s) {
        const std::string s = c.sReceiveAll(50ms);
        if (!s.empty())
            sAnswer += s;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_EQ(sAnswer.find("gx512_"), std::string::npos);
}

TEST(MetricsServer, StoppingDoesNotWaitForSlowClients)
{
    TMetricsLimits limits;
    limits.msConnection = 60s;
    auto server = StartOnFreePort(limits);
    std::vector<std::unique_ptr<TRawClient>> lsClients;
    for (int i = 0; i < 20; ++i) {
        lsClients.push_back(std::make_unique<TRawClient>(server->Port(), false));
        lsClients.back()->boSend("GET /met");
    }
    for (int i = 0; i < 100 && server->iOpenConnections() < 4; ++i)
        std::this_thread::sleep_for(10ms);
    const auto t0 = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

// The head and the body of an answer, split at its empty line.
std::pair<std::string, std::string> HeadAndBody(const std::string& sAnswer)
{
    const std::size_t i = sAnswer.find("\r\n\r\n");
    if (i == std::string::npos)
        return {sAnswer, {}};
    return {sAnswer.substr(0, i + 2), sAnswer.substr(i + 4)};
}

std::string sHeader(const std::string& sHead, const std::string& sName)
{
    const std::size_t i = sHead.find("\r\n" + sName + ": ");
    if (i == std::string::npos)
        return {};
    const std::size_t iValue = i + 4 + sName.size();
    return sHead.substr(iValue, sHead.find("\r\n", iValue) - iValue);
}

TEST(MetricsServer, HeadAnswersAsGetWithoutTheBody)
{
    auto server = StartOnFreePort();
    server->Publish(udrSomeState());
    std::string sGetAnswer;
    {
        TRawClient c(server->Port());
        ASSERT_TRUE(c.boSend(sGet("/metrics")));
        sGetAnswer = c.sReceiveAll(5s);
    }
    TRawClient c(server->Port());
    ASSERT_TRUE(c.boSend("HEAD /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    const std::string sAnswer = c.sReceiveAll(5s);
    EXPECT_EQ(sStatusLine(sAnswer), "HTTP/1.1 200 OK");
    const auto [sHead, sBody] = HeadAndBody(sAnswer);
    const auto [sGetHead, sGetBody] = HeadAndBody(sGetAnswer);
    EXPECT_EQ(sBody, "");
    EXPECT_NE(sGetBody.find("gx512_cycles_total"), std::string::npos);
    EXPECT_EQ(sHeader(sHead, "Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    // The length of the GET's body, but for the process's own figures, whose digits may move.
    const std::string sLength = sHeader(sHead, "Content-Length");
    ASSERT_FALSE(sLength.empty()) << sHead;
    EXPECT_LE(std::abs(std::stol(sLength) - long(sGetBody.size())), 16) << sHead;
    EXPECT_EQ(sHeader(sHead, "Accept-Ranges"), "") << sHead; // a Range is never answered
}

TEST(MetricsServer, TheRootIsAPlainPagePointingToTheMetrics)
{
    auto server = StartOnFreePort();
    httplib::Client cli("127.0.0.1", server->Port());
    const auto res = cli.Get("/");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(res->body, "GX512: the readings of its device for Prometheus are at /metrics\n");
    const auto resHead = cli.Head("/");
    ASSERT_TRUE(resHead);
    EXPECT_EQ(resHead->status, 200);
}

// A scrape's text without the process's own figures, which move from one scrape to the next.
std::string sStatePart(const std::string& sBody)
{
    return sBody.substr(0, sBody.find("# HELP process_cpu_seconds_total "));
}

// A request that asks for parts of the metrics, many at once or in a form httplib does not
// take, gets the metrics whole and once, as if it had asked for nothing more.
TEST(MetricsServer, RangesAreIgnored)
{
    auto server = StartOnFreePort();
    server->Publish(udrSomeState());
    std::string sWhole;
    {
        TRawClient c(server->Port());
        ASSERT_TRUE(c.boSend(sGet("/metrics")));
        sWhole = HeadAndBody(c.sReceiveAll(5s)).second;
    }
    ASSERT_GT(sWhole.size(), 1000u);
    std::string sManyRanges = "bytes=0-";
    for (int i = 0; i < 1200; ++i)
        sManyRanges += ",0-";
    ASSERT_LT(sManyRanges.size(), 7900u);
    for (const std::string& sRangeLines :
         {"Range: " + sManyRanges + "\r\n", std::string("Range: bytes=0-9\r\n"),
          std::string("range: bytes=-5\r\n"), std::string("RANGE : bytes=10-20,30-40\r\n"),
          std::string("Range: bytes=9-1\r\n"), std::string("Range: chars=x\r\n"),
          "Range: bytes=0-9\r\nRange: " + sManyRanges + "\r\n"}) {
        TRawClient c(server->Port());
        ASSERT_TRUE(c.boSend(sGet("/metrics", sRangeLines)));
        const std::string sAnswer = c.sReceiveAll(5s);
        const std::string sCase = sRangeLines.substr(0, 40);
        EXPECT_EQ(sStatusLine(sAnswer), "HTTP/1.1 200 OK") << sCase;
        const auto [sHead, sBody] = HeadAndBody(sAnswer);
        // The process's own figures move from one scrape to the next; the rest is the same.
        EXPECT_EQ(sStatePart(sBody), sStatePart(sWhole)) << sCase;
        EXPECT_EQ(sBody.find("# HELP process_cpu_seconds_total "), sStatePart(sBody).size()) << sCase;
        EXPECT_EQ(sBody.find("# HELP process_cpu_seconds_total ", sStatePart(sBody).size() + 1),
                  std::string::npos)
            << sCase; // once
        EXPECT_EQ(sHeader(sHead, "Content-Length"), std::to_string(sBody.size())) << sCase;
        EXPECT_EQ(sHeader(sHead, "Content-Range"), "") << sCase;
        EXPECT_EQ(sHeader(sHead, "Content-Type"), "text/plain; version=0.0.4; charset=utf-8") << sCase;
    }
}

struct TSlowCase {
    const char* sName;
    int nSlowClients;
    int nArriving; // the listener's room for requests still arriving
};

std::ostream& operator<<(std::ostream& os, const TSlowCase& c)
{
    return os << c.sName;
}

class SlowClients : public ::testing::TestWithParam<TSlowCase> {};

// Clients that send a byte at a time and come back as soon as they are cut keep no
// scrape out: every scrape made while they wait is answered with the metrics within
// twice the connection deadline, its client's time-out (a listener that gave them its
// workers would make a scrape wait a deadline for every few of them). The load is real:
// all of them are connected at once, and they are cut at the deadline and come back.
TEST_P(SlowClients, DoNotKeepAScrapeOut)
{
    TMetricsLimits limits;
    limits.nArriving = GetParam().nArriving;
    auto server = StartOnFreePort(limits);
    server->Publish(udrSomeState());
    const int nSlow = GetParam().nSlowClients;
    TSlowClients slow(server->Port(), nSlow);
    int nMostOpen = 0;
    for (int i = 0; i < 200 && nMostOpen < std::min(nSlow, limits.nArriving); ++i) {
        nMostOpen = std::max(nMostOpen, server->iOpenConnections());
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_GE(nMostOpen, std::min(nSlow, limits.nArriving));

    httplib::Client cli("127.0.0.1", server->Port());
    cli.set_connection_timeout(2 * limits.msConnection);
    cli.set_read_timeout(2 * limits.msConnection);
    // Scrapes until the slow ones have been cut and have come back twice (bounded).
    for (int nScrapes = 0; nScrapes < 12 || (slow.nOpened() <= 3 * nSlow && nScrapes < 200); ++nScrapes) {
        const auto res = cli.Get("/metrics");
        ASSERT_TRUE(res) << "scrape " << nScrapes << ": " << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
        EXPECT_NE(res->body.find("gx512_cycles_total"), std::string::npos);
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_GT(slow.nOpened(), 3 * nSlow);
}

INSTANTIATE_TEST_SUITE_P(Loads, SlowClients,
                         ::testing::Values(TSlowCase{"FortyWithRoomForAll", 40, 64},
                                           TSlowCase{"FortyWithRoomForSixteen", 40, 16}),
                         [](const auto& info) { return std::string(info.param.sName); });

// Two thousand connections that open and never send a byte: the newest push the oldest
// out, none holds a worker, and a scrape among them is answered.
TEST(MetricsServer, TwoThousandIdleConnectionsKeepNoScrapeOut)
{
    rlimit lim{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
    if (lim.rlim_cur < 4500 && lim.rlim_max >= 4500) {
        lim.rlim_cur = 4500;
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    if (lim.rlim_cur < 4500)
        GTEST_SKIP() << "this process may open only " << lim.rlim_cur << " files";
    auto server = StartOnFreePort();
    server->Publish(udrSomeState());
    std::vector<std::unique_ptr<TRawClient>> lsIdle;
    for (int i = 0; i < 2000; ++i)
        lsIdle.push_back(std::make_unique<TRawClient>(server->Port(), false));
    const TMetricsLimits limits;
    httplib::Client cli("127.0.0.1", server->Port());
    cli.set_connection_timeout(2 * limits.msConnection);
    cli.set_read_timeout(2 * limits.msConnection);
    for (int i = 0; i < 5; ++i) {
        const auto res = cli.Get("/metrics");
        ASSERT_TRUE(res) << "scrape " << i << ": " << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
        EXPECT_LE(server->iOpenConnections(), limits.nArriving + limits.nWorkers + limits.nWaiting + 1);
    }
}

TEST(MetricsServer, TheListeningLineNamesTheBoundAddress)
{
    auto server = StartOnFreePort();
    const std::string sPort = std::to_string(server->Port());
    EXPECT_EQ(server->sBoundAddress(), "127.0.0.1");
    EXPECT_EQ(server->eReach(), EReach::kThisMachine);
    EXPECT_EQ(server->sListeningLine(), "Prometheus export: listening on 127.0.0.1:" + sPort +
                                            ", the page at http://127.0.0.1:" + sPort +
                                            "/ and the metrics at http://127.0.0.1:" + sPort + "/metrics");
}

sockaddr_storage AddressOf(const std::string& sAddress)
{
    sockaddr_storage addr{};
    if (::inet_pton(AF_INET, sAddress.c_str(), &reinterpret_cast<sockaddr_in&>(addr).sin_addr) == 1)
        addr.ss_family = AF_INET;
    else if (::inet_pton(AF_INET6, sAddress.c_str(), &reinterpret_cast<sockaddr_in6&>(addr).sin6_addr) == 1)
        addr.ss_family = AF_INET6;
    else
        throw std::runtime_error("no address: " + sAddress);
    return addr;
}

// Every address that is not loopback reaches beyond this machine, in whichever form it is
// written: an IPv4 address mapped into IPv6 is that IPv4 address.
TEST(MetricsServer, TheReachOfEachFormOfAddress)
{
    const std::vector<std::pair<std::string, EReach>> lsCases{
        {"127.0.0.1", EReach::kThisMachine},
        {"127.3.4.5", EReach::kThisMachine},
        {"::1", EReach::kThisMachine},
        {"::ffff:127.0.0.1", EReach::kThisMachine},
        {"0.0.0.0", EReach::kEveryInterface},
        {"::", EReach::kEveryInterface},
        {"::ffff:0.0.0.0", EReach::kEveryInterface},
        {"192.168.1.5", EReach::kOneInterface},
        {"10.0.0.7", EReach::kOneInterface},
        {"::ffff:192.168.1.5", EReach::kOneInterface},
        {"fe80::1", EReach::kOneInterface},
        {"2001:db8::5", EReach::kOneInterface},
    };
    for (const auto& [sAddress, reach] : lsCases)
        EXPECT_EQ(TMetricsServer::eReachOf(AddressOf(sAddress)), reach) << sAddress;
}

// ::ffff:0.0.0.0 is every IPv4 interface: it answers on any loopback address, and says so.
TEST(MetricsServer, TheMappedUnspecifiedAddressIsEveryInterface)
{
    std::string sError;
    auto server = TMetricsServer::Start("::ffff:0.0.0.0", 0, sError);
    ASSERT_TRUE(server) << sError;
    EXPECT_EQ(server->eReach(), EReach::kEveryInterface);
    EXPECT_NE(server->sListeningLine().find(", that is on every network interface of this machine"),
              std::string::npos)
        << server->sListeningLine();
    for (const char* sHost : {"127.0.0.2", "127.3.4.5"}) {
        httplib::Client cli(sHost, server->Port());
        cli.set_connection_timeout(5s);
        const auto res = cli.Get("/metrics");
        ASSERT_TRUE(res) << sHost;
        EXPECT_EQ(res->status, 200) << sHost;
    }
}

// The addresses that reach beyond this machine are not bound here: the line for each is
// made from what the socket says it is bound to.
TEST(MetricsServer, TheListeningLineSaysSoWhenOtherMachinesCanReachIt)
{
    struct TCase {
        std::string sBound;
        EReach reach;
        bool boAlsoIPv4;
        std::string sLine;
    };
    for (const TCase& c : std::vector<TCase>{
             {"[::1]", EReach::kThisMachine, false,
              "Prometheus export: listening on [::1]:9512, the page at http://[::1]:9512/ and the metrics at "
              "http://[::1]:9512/metrics"},
             {"192.168.1.5", EReach::kOneInterface, false,
              "Prometheus export: listening on 192.168.1.5:9512, the page at http://192.168.1.5:9512/ and "
              "the "
              "metrics at http://192.168.1.5:9512/metrics. That address is one of this machine's network "
              "interfaces: any computer that can reach it can read the page and the metrics. Set "
              "MetricsAddress to 127.0.0.1 to keep them to this machine."},
             {"0.0.0.0", EReach::kEveryInterface, false,
              "Prometheus export: listening on 0.0.0.0:9512, that is on every network interface of this "
              "machine: any computer that can reach this machine can read the page at / and the metrics at "
              "/metrics, at port 9512. Set MetricsAddress to 127.0.0.1 to keep them to this machine, or to "
              "one of its addresses to listen there alone."},
             {"[::]", EReach::kEveryInterface, true,
              "Prometheus export: listening on [::]:9512, that is on every network interface of this "
              "machine, IPv6 and IPv4: any computer that can reach this machine can read the page at / and "
              "the metrics at /metrics, at port 9512. Set MetricsAddress to 127.0.0.1 to keep them to this "
              "machine, or to one of its addresses to listen there alone."},
         })
        EXPECT_EQ(TMetricsServer::sListeningLineFor(c.sBound, 9512, c.reach, c.boAlsoIPv4), c.sLine);
}

// A folder of files to serve, and files beside it that must never be served.
class ServedFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char acTemplate[] = "/tmp/gx512-served-XXXXXX";
        ASSERT_NE(::mkdtemp(acTemplate), nullptr);
        m_sDir = acTemplate;
        Write("public/tmp.html", "<!DOCTYPE html><title>page</title>");
        Write("public/tmp-day.png", std::string("\x89PNG\r\n\x1a\n", 8) + "day");
        Write("public/tmp-week.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
        Write("tmp.jpg", "\xff\xd8\xff jpeg");
        Write("DtLgGX512.txt", "the data log");
        Write("GX512ini.txt", "[MainElements]");
        Write("secret.png", "outside the folder");
        std::filesystem::create_symlink(m_sDir + "/secret.png", m_sDir + "/public/tmp-month.png");
        Write("public/tmp-year.png", std::string(5000, 'y')); // over the cap below

        TMetricsLimits limits;
        limits.cbFileMax = 4096;
        server = StartOnFreePort(limits);
        const std::map<std::string, TServedFile> files{
            {"/", {m_sDir + "/public/tmp.html", "text/html; charset=utf-8"}},
            {"/tmp.html", {m_sDir + "/public/tmp.html", "text/html; charset=utf-8"}},
            {"/tmp-day.png", {m_sDir + "/public/tmp-day.png", "image/png"}},
            {"/tmp-week.svg", {m_sDir + "/public/tmp-week.svg", "image/svg+xml"}},
            {"/tmp-month.png", {m_sDir + "/public/tmp-month.png", "image/png"}},
            {"/tmp-year.png", {m_sDir + "/public/tmp-year.png", "image/png"}},
            {"/tmp.jpg", {m_sDir + "/tmp.jpg", "image/jpeg"}},
        };
        server->SetFileLookup([files](const std::string& sPath) {
            const auto it = files.find(sPath);
            return it == files.end() ? std::nullopt : std::optional<TServedFile>(it->second);
        });
    }
    void TearDown() override { std::filesystem::remove_all(m_sDir); }

    void Write(const std::string& sName, const std::string& sBytes)
    {
        const std::filesystem::path path = m_sDir + "/" + sName;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << sBytes;
    }

    std::string Ask(const std::string& sRequest) const
    {
        TRawClient c(server->Port());
        if (!c.boSend(sRequest))
            return {};
        return c.sReceiveAll(5s);
    }

    std::string m_sDir;
    std::unique_ptr<TMetricsServer> server;
};

TEST_F(ServedFiles, EachListedFileWithItsTypeByGetAndHead)
{
    struct TCase {
        std::string sPath, sType, sBody;
    };
    for (const TCase& c : std::vector<TCase>{
             {"/", "text/html; charset=utf-8", "<!DOCTYPE html><title>page</title>"},
             {"/tmp.html", "text/html; charset=utf-8", "<!DOCTYPE html><title>page</title>"},
             {"/tmp.html?reload=1", "text/html; charset=utf-8", "<!DOCTYPE html><title>page</title>"},
             {"/tmp-day.png", "image/png", std::string("\x89PNG\r\n\x1a\n", 8) + "day"},
             {"/tmp-week.svg", "image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
             {"/tmp.jpg", "image/jpeg", "\xff\xd8\xff jpeg"},
         }) {
        const auto [sHead, sBody] = HeadAndBody(Ask(sGet(c.sPath)));
        EXPECT_EQ(sStatusLine(sHead), "HTTP/1.1 200 OK") << c.sPath;
        EXPECT_EQ(sHeader(sHead, "Content-Type"), c.sType) << c.sPath;
        EXPECT_EQ(sBody, c.sBody) << c.sPath;
        const auto [sHeadOnly, sNoBody] =
            HeadAndBody(Ask("HEAD " + c.sPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        EXPECT_EQ(sStatusLine(sHeadOnly), "HTTP/1.1 200 OK") << c.sPath;
        EXPECT_EQ(sHeader(sHeadOnly, "Content-Type"), c.sType) << c.sPath;
        EXPECT_EQ(sHeader(sHeadOnly, "Content-Length"), std::to_string(c.sBody.size())) << c.sPath;
        EXPECT_EQ(sNoBody, "") << c.sPath;
    }
    // The page follows the file: a new one is served at once.
    Write("public/tmp.html", "<!DOCTYPE html><title>new</title>");
    EXPECT_EQ(HeadAndBody(Ask(sGet("/"))).second, "<!DOCTYPE html><title>new</title>");
}

TEST_F(ServedFiles, NothingElseOfTheFolders)
{
    for (const char* sPath : {
             "/DtLgGX512.txt", "/GX512ini.txt", "/../GX512ini.txt", "/%2e%2e/GX512ini.txt",
             "/%2E%2E%2FGX512ini.txt", "/public/../DtLgGX512.txt", "/public/tmp.html", "/x/../tmp.html",
             "/tmp.html/", "//tmp.html", "/secret.png", "/tmp.html%00.txt",
             "/tmp-month.png", // on the list, but a link to a file outside the folder
         }) {
        const std::string sAnswer = Ask(sGet(sPath));
        EXPECT_EQ(sStatusLine(sAnswer), "HTTP/1.1 404 Not Found") << sPath;
        for (const char* sSecret : {"the data log", "[MainElements]", "outside the folder"})
            EXPECT_EQ(sAnswer.find(sSecret), std::string::npos) << sPath;
    }
    EXPECT_EQ(sStatusLine(Ask(sGet("/tmp-year.png"))), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(sStatusLine(Ask(sGet("/tmp%zz.html"))), "HTTP/1.1 400 Bad Request");
    // A listed file that is gone is as if it were not listed; the page's place falls back
    // to the plain page.
    std::filesystem::remove(m_sDir + "/public/tmp.html");
    EXPECT_EQ(sStatusLine(Ask(sGet("/tmp.html"))), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(HeadAndBody(Ask(sGet("/"))).second,
              "GX512: the readings of its device for Prometheus are at /metrics\n");
}

// The value of the sample that a series name starts, or nothing.
std::optional<double> orSampleOf(const std::string& sText, const std::string& sName)
{
    const std::size_t i = sText.find("\n" + sName + " ");
    if (i == std::string::npos)
        return std::nullopt;
    return std::stod(sText.substr(i + sName.size() + 2));
}

// The figures of the process, as every Prometheus client library names them, are this
// process's own: they follow its file descriptors, its CPU time and its memory.
TEST(MetricsServer, TheProcessSeriesAreThisProcesssFigures)
{
    auto server = StartOnFreePort();
    httplib::Client cli("127.0.0.1", server->Port());
    const auto res = cli.Get("/metrics");
    ASSERT_TRUE(res);
    const std::string s0 = res->body;
    for (const char* sFamily :
         {"# TYPE process_cpu_seconds_total counter\n", "# TYPE process_open_fds gauge\n",
          "# TYPE process_max_fds gauge\n", "# TYPE process_virtual_memory_bytes gauge\n",
          "# TYPE process_resident_memory_bytes gauge\n"})
        EXPECT_NE(s0.find(sFamily), std::string::npos) << sFamily << s0;

    std::vector<int> lsFds;
    for (int i = 0; i < 25; ++i)
        lsFds.push_back(::dup(0));
    // 0.3 s of this process's CPU time (on a busy machine that takes longer by the wall).
    const auto rCpuSeconds = [] {
        timespec ts{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    };
    const double rCpuStart = rCpuSeconds();
    const auto tGiveUp = std::chrono::steady_clock::now() + 20s;
    volatile std::uint64_t liSpin = 0;
    while (rCpuSeconds() - rCpuStart < 0.3 && std::chrono::steady_clock::now() < tGiveUp)
        liSpin = liSpin + 1;
    const auto res1 = cli.Get("/metrics");
    for (int fd : lsFds)
        ::close(fd);
    ASSERT_TRUE(res1);
    const std::string s1 = res1->body;

    const auto orFds0 = orSampleOf(s0, "process_open_fds"), orFds1 = orSampleOf(s1, "process_open_fds");
    ASSERT_TRUE(orFds0 && orFds1);
    EXPECT_EQ(*orFds1 - *orFds0, 25.0);
    const auto orCpu0 = orSampleOf(s0, "process_cpu_seconds_total");
    const auto orCpu1 = orSampleOf(s1, "process_cpu_seconds_total");
    ASSERT_TRUE(orCpu0 && orCpu1);
    EXPECT_GE(*orCpu1 - *orCpu0, 0.2);
    rlimit lim{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
    EXPECT_EQ(orSampleOf(s1, "process_max_fds"), double(lim.rlim_cur));
    // statm's second field: resident pages.
    std::ifstream statm("/proc/self/statm");
    double rPages = 0, rResident = 0;
    statm >> rPages >> rResident;
    const double rResidentBytes = rResident * double(::sysconf(_SC_PAGESIZE));
    const auto orRss = orSampleOf(s1, "process_resident_memory_bytes");
    const auto orVirtual = orSampleOf(s1, "process_virtual_memory_bytes");
    ASSERT_TRUE(orRss && orVirtual);
    EXPECT_GT(*orRss, rResidentBytes / 2);
    EXPECT_LT(*orRss, rResidentBytes * 2);
    EXPECT_GE(*orVirtual, *orRss);
}

} // namespace
