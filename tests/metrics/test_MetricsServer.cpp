// The export's HTTP listener on 127.0.0.1: what it serves, what it refuses, and how it
// copes with ports in use and with clients that dawdle.

#include "metrics/Exposition.h"
#include "metrics/MetricsServer.h"
#include "tests/common/RawClient.h"

#include <httplib.h>

#include <gtest/gtest.h>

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
    EXPECT_EQ(res->body, sExposition(udrSomeState()));

    TMetricsState udrLater = udrSomeState();
    udrLater.liCycles = 8;
    server->Publish(udrLater);
    const auto res2 = cli.Get("/metrics");
    ASSERT_TRUE(res2);
    EXPECT_NE(res2->body.find("gx512_cycles_total 8\n"), std::string::npos);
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
    ::testing::Values(TRequestCase{"Root", sGet("/")}, TRequestCase{"TrailingSlash", sGet("/metrics/")},
                      TRequestCase{"OtherCase", sGet("/Metrics")},
                      TRequestCase{"DotDot", sGet("/x/../metrics")},
                      TRequestCase{"Head", "HEAD /metrics HTTP/1.1\r\nHost: x\r\n\r\n"},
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

} // namespace
