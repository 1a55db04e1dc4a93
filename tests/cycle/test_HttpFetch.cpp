// The HTTP client as the device sees it: the request bytes, what counts as success,
// time-outs, the body limit and the protocols it refuses.

#include "cycle/HttpFetch.h"
#include "tests/common/LoopbackServers.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

TEST(HttpFetch, SendsExactlyTheDevicesRequest)
{
    TRawServer server(TRawServer::EMode::Reply, sHttp10Answer("hello"));
    const THttpReply udr = udrHttpGet(server.HostAndPort() + "/index.htm");
    EXPECT_TRUE(udr.boOk) << udr.sError;
    EXPECT_EQ(udr.sBody, "hello");
    const std::string sHostLine = "Host: " + server.HostAndPort() + "\r\n";
    EXPECT_EQ(server.FirstRequest(), "GET /index.htm HTTP/1.0\r\n" + sHostLine +
                                         "Keep-Alive: 300\r\n"
                                         "Connection: keep-alive\r\n"
                                         "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n"
                                         "\r\n");
}

struct TStatusCase {
    int iStatus;
    bool boOk;
};

class HttpFetchStatus : public testing::TestWithParam<TStatusCase> {};

TEST_P(HttpFetchStatus, SucceedsOnlyFrom200To299)
{
    TPageServer server;
    server.Set("/index.htm", {GetParam().iStatus, "page body\r\n", {}});
    const THttpReply udr = udrHttpGet(server.HostAndPort() + "/index.htm");
    EXPECT_EQ(udr.liStatus, GetParam().iStatus);
    EXPECT_EQ(udr.boOk, GetParam().boOk) << udr.sError;
    EXPECT_EQ(udr.sBody, GetParam().boOk ? "page body\r\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpFetchStatus,
                         testing::Values(TStatusCase{200, true}, TStatusCase{299, true},
                                         TStatusCase{300, false}, TStatusCase{404, false},
                                         TStatusCase{500, false}),
                         [](const testing::TestParamInfo<TStatusCase>& i) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and each must differ; the status gives names such as
                             // Status404.
                             return "Status" + std::to_string(i.param.iStatus);
                         });

// An interim status is no reading, whether libcurl ends the transfer on it (101) or waits
// for a final status that never comes (100, 199): the failure names the status.
TEST(HttpFetch, AnInterimStatusIsAFailedReadThatNamesIt)
{
    for (const int iStatus : {100, 101, 199}) {
        TRawServer server(TRawServer::EMode::Reply, "HTTP/1.0 " + std::to_string(iStatus) +
                                                        " Odd\r\nContent-Length: 11\r\n\r\npage body\r\n");
        const THttpReply udr = udrHttpGet(server.HostAndPort() + "/index.htm");
        EXPECT_FALSE(udr.boOk) << iStatus;
        EXPECT_EQ(udr.sBody, "") << iStatus;
        EXPECT_EQ(udr.sError, "HTTP status " + std::to_string(iStatus) +
                                  ", an interim answer, and no final one followed");
    }
}

// A header line without end: libcurl stops at its own limit, and the failure says so
// rather than that memory ran out.
TEST(HttpFetch, AHeaderOverTheClientsLimitIsSaidToBeTooLarge)
{
    TRawServer server(TRawServer::EMode::Endless, "HTTP/1.0 200 OK\r\nX-Big: ");
    const THttpReply udr = udrHttpGet(server.HostAndPort() + "/index.htm");
    EXPECT_FALSE(udr.boOk);
    EXPECT_EQ(udr.sError, "the device's answer has a header larger than the HTTP client takes (100 KB)");
}

// The target would answer with 200, so following the redirection would look like a success. The
// list of requested paths shows that it was never asked for.
TEST(HttpFetch, DoesNotFollowARedirection)
{
    TPageServer server;
    server.Set("/index.htm", {302, "moved", "/other.htm"});
    server.Set("/other.htm", {200, "the other page", {}});
    const THttpReply udr = udrHttpGet(server.HostAndPort() + "/index.htm");
    EXPECT_FALSE(udr.boOk);
    EXPECT_EQ(udr.liStatus, 302);
    EXPECT_EQ(server.Paths(), std::vector<std::string>{"/index.htm"});
}

// Each way for the device not to deliver a page is a failure with a reason.
TEST(HttpFetch, FailsWhenNoPageComesBack)
{
    {
        TRawServer silent(TRawServer::EMode::CloseSilently);
        const THttpReply udr = udrHttpGet(silent.HostAndPort() + "/index.htm");
        EXPECT_FALSE(udr.boOk);
        // Status 0 means that no status line arrived, here because the connection was closed
        // without an answer and below because none could be made.
        EXPECT_EQ(udr.liStatus, 0);
        EXPECT_FALSE(udr.sError.empty());
    }
    {
        const THttpReply udr = udrHttpGet("127.0.0.1:" + std::to_string(iClosedPort()) + "/index.htm");
        EXPECT_FALSE(udr.boOk);
        EXPECT_EQ(udr.liStatus, 0);
        EXPECT_FALSE(udr.sError.empty());
    }
    {
        // The status line says 200, but the connection ends before the promised body.
        TRawServer cut(TRawServer::EMode::Reply, "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
        // Nine of the 100 announced bytes arrive. The part that came is thrown away, so half a
        // page is never handed on as a reading.
        const THttpReply udr = udrHttpGet(cut.HostAndPort() + "/index.htm");
        EXPECT_FALSE(udr.boOk);
        EXPECT_EQ(udr.sBody, "");
    }
}

// The server takes the request and stays silent, so only the time-out can end the fetch. It is cut
// to 200 ms to keep the test short.
TEST(HttpFetch, TimesOutWhenTheDeviceSaysNothing)
{
    TRawServer server(TRawServer::EMode::Hang);
    THttpFetchOptions udrOptions;
    udrOptions.msTimeout = 200ms;
    const THttpReply udr = udrHttpGet(server.HostAndPort() + "/index.htm", udrOptions);
    EXPECT_FALSE(udr.boOk);
    EXPECT_NE(udr.sError.find("no data from the device"), std::string::npos) << udr.sError;
}

// A device that sends a byte now and then never pauses for the time-out, but the whole
// answer must come within the deadline.
TEST(HttpFetch, GivesUpOnATrickleAtTheDeadline)
{
    TRawServer server(TRawServer::EMode::Trickle, sHttp10Answer(std::string(100, 'x')), 0, 50ms);
    THttpFetchOptions udrOptions;
    // A byte comes every 50 ms, far inside this time-out, so only the deadline of 600 ms can end
    // the fetch.
    udrOptions.msTimeout = 5000ms;
    udrOptions.msDeadline = 600ms;
    const auto tpStart = std::chrono::steady_clock::now();
    const THttpReply udr = udrHttpGet(server.HostAndPort() + "/index.htm", udrOptions);
    const auto msTaken =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tpStart);
    EXPECT_FALSE(udr.boOk);
    EXPECT_NE(udr.sError.find("did not finish its answer within 600 ms"), std::string::npos) << udr.sError;
    // The bound lies well above the deadline, to allow for a slow machine, and well below the full
    // length of the trickle, so waiting for the whole answer would fail.
    EXPECT_LT(msTaken, 4000ms) << "the whole trickle takes about 7 s";
}

// The flag is what a close (or a signal handler) sets; the fetch notices it within a second.
TEST(HttpFetch, GivesUpWhenAskedTo)
{
    TRawServer server(TRawServer::EMode::Hang);
    // One thread sets the flag while the other reads it, so it must be atomic. The fetch holds
    // only a pointer to it, so it must also outlive the fetch.
    std::atomic<bool> boAbandon{false};
    THttpFetchOptions udrOptions;
    udrOptions.pboAbandon = &boAbandon;
    // The fetch blocks this thread, so a second one has to set the flag while the fetch is
    // waiting.
    std::thread closer([&] {
        std::this_thread::sleep_for(200ms);
        boAbandon = true;
    });
    const auto tpStart = std::chrono::steady_clock::now();
    const THttpReply udr = udrHttpGet(server.HostAndPort() + "/index.htm", udrOptions);
    const auto msTaken =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tpStart);
    // The thread must be joined before the test returns, as destroying a joinable thread ends the
    // program. No check that could leave the test early may therefore stand between its start and
    // this line.
    closer.join();
    EXPECT_FALSE(udr.boOk);
    EXPECT_EQ(udr.sError, ksFetchAbandoned);
    EXPECT_LT(msTaken, 5000ms) << "the time-out is 90 s";

    // Once set, no request is made at all.
    const THttpReply udrAfter = udrHttpGet(server.HostAndPort() + "/index.htm", udrOptions);
    EXPECT_EQ(udrAfter.sError, ksFetchAbandoned);
    // The one connection belongs to the first fetch; the second gave up before connecting.
    EXPECT_EQ(server.iConnections(), 1);
}

// boAddressRefused tells an address that cannot be used from a device that does not answer. A
// blank in the host part, a blank in the path and another protocol each set it.
TEST(HttpFetch, SaysWhyAnAddressIsRefused)
{
    for (const std::string& sURL :
         {"127.0.0.1 1/index.htm"s, "127.0.0.1:1/a b.htm"s, "ftp://127.0.0.1:1/x"s}) {
        SCOPED_TRACE(sURL);
        const THttpReply udr = udrHttpGet(sURL);
        EXPECT_FALSE(udr.boOk);
        EXPECT_TRUE(udr.boAddressRefused);
        EXPECT_FALSE(udr.sError.empty());
    }
    // This address is well formed and nothing listens there, so the fetch fails without the
    // address being blamed.
    EXPECT_FALSE(udrHttpGet("127.0.0.1:" + std::to_string(iClosedPort()) + "/index.htm").boAddressRefused);
}

TEST(HttpFetch, KeepsEveryByteOfTheBody)
{
    // The s suffix keeps the length of the literal. Without it the string would end at the zero
    // byte and hold only the first line. The zero, the bytes above 127 and the single CR and LF
    // would show any handling of the body as text.
    const std::string sBody = "line 1\r\n\0\xff\xe9\x80 line 2\rline 3\nend"s;
    TRawServer server(TRawServer::EMode::Reply, sHttp10Answer(sBody));
    const THttpReply udr = udrHttpGet(server.HostAndPort() + "/index.htm");
    ASSERT_TRUE(udr.boOk) << udr.sError;
    EXPECT_EQ(udr.sBody, sBody);
}

// The limit holds whether or not the device announces the length of its page.
TEST(HttpFetch, RefusesABodyOverTheLimit)
{
    for (const bool boWithLength : {true, false}) {
        // The limit itself is still allowed and one byte more is refused.
        for (const std::size_t cb : {kcbMaxPageBody, kcbMaxPageBody + 1}) {
            SCOPED_TRACE(std::to_string(cb) + (boWithLength ? " bytes, length announced" : " bytes"));
            // Without an announced length, only counting the bytes as they arrive can show that
            // the page is too long.
            TRawServer server(TRawServer::EMode::Reply, sHttp10Answer(std::string(cb, 'x'), boWithLength));
            const THttpReply udr = udrHttpGet(server.HostAndPort() + "/index.htm");
            EXPECT_EQ(udr.boOk, cb <= kcbMaxPageBody) << udr.sError;
            // A body over the limit is dropped whole, not cut to the limit.
            EXPECT_EQ(udr.sBody.size(), udr.boOk ? cb : 0u);
        }
    }
}

TEST(HttpFetch, FetchesOnlyHttp)
{
    TRawServer server(TRawServer::EMode::Reply, sHttp10Answer("hello"));
    const std::string sHP = server.HostAndPort();
    // Most of these addresses point at the running server, so a fetch that tried one of them would
    // show up as a connection. The file address needs no server, and reading it would give a local
    // file in place of a page.
    for (const std::string& sURL : {"file:///etc/hostname"s, "ftp://" + sHP + "/x", "https://" + sHP + "/x",
                                    "dict://" + sHP + "/x", "gopher://" + sHP + "/x", "telnet://" + sHP}) {
        SCOPED_TRACE(sURL);
        const THttpReply udr = udrHttpGet(sURL);
        EXPECT_FALSE(udr.boOk);
        EXPECT_EQ(udr.sBody, "");
    }
    EXPECT_EQ(server.iConnections(), 0);

    // The same server answers once the protocol is http, so the zero connections above came from
    // the refusals and not from a server that could not be reached.
    const THttpReply udr = udrHttpGet("http://" + sHP + "/x");
    EXPECT_TRUE(udr.boOk) << udr.sError;
}

} // namespace
