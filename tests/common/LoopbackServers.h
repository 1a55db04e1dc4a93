#pragma once
// Servers on 127.0.0.1 for the fetch tests: a raw one that sees the request bytes and
// misbehaves on demand, and a cpp-httplib one that serves pages by path.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Accepts connections one after another; reads each request up to its empty line, then
// acts as eMode says (after answering the first nRepliesFirst requests with sReply).
class TRawServer {
public:
    enum class EMode {
        Reply,         // send sReply, then close
        CloseSilently, // close without a byte of answer
        Hang,          // say nothing until the server is destroyed
        Trickle,       // send sReply one byte per msTrickleGap, then close
        TrickleBody,   // send sReply's head at once, then its body as Trickle does
        Endless,       // send sReply, then bytes without end until the client goes away
    };
    explicit TRawServer(EMode eMode, std::string sReply = {}, int nRepliesFirst = 0,
                        std::chrono::milliseconds msTrickleGap = std::chrono::seconds(1));
    ~TRawServer();
    TRawServer(const TRawServer&) = delete;
    TRawServer& operator=(const TRawServer&) = delete;

    int Port() const { return m_iPort; }
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(m_iPort); }
    // The first request's bytes; waits up to 5 s for one to arrive.
    std::string FirstRequest();
    // Waits (bounded) until n requests have come in; false if they did not.
    bool boWaitForRequests(std::size_t n, std::chrono::milliseconds msMax);
    int iConnections() const { return m_iConnections; }

private:
    void Serve();
    bool boWaitReadable(int fd, int iTimeoutMs = -1); // false once the server is stopping

    EMode m_eMode;
    std::string m_sReply;
    int m_nRepliesFirst;
    std::chrono::milliseconds m_msTrickleGap;
    int m_fdListen = -1;
    int m_afdWake[2] = {-1, -1};
    int m_iPort = 0;
    std::atomic<int> m_iConnections{0};
    std::mutex m_mx;
    std::condition_variable m_cv;
    std::string m_sFirstRequest;
    std::size_t m_nRequests = 0; // only the count of the rest: a soak sends hundreds of thousands
    std::thread m_thread;
};

// Serves fixed answers by path. Every request is counted and its path noted.
class TPageServer {
public:
    struct TAnswer {
        int iStatus = 200;
        std::string sBody;
        std::string sLocation;                // for redirections
        std::chrono::milliseconds msDelay{0}; // before the answer
    };
    TPageServer();
    ~TPageServer();
    TPageServer(const TPageServer&) = delete;
    TPageServer& operator=(const TPageServer&) = delete;

    void Set(const std::string& sPath, TAnswer udrAnswer);
    int Port() const { return m_iPort; }
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(m_iPort); }
    std::vector<std::string> Paths();

private:
    httplib::Server m_svr;
    int m_iPort = 0;
    std::mutex m_mx;
    std::map<std::string, TAnswer> m_mAnswers;
    std::vector<std::string> m_lsPaths;
    std::thread m_thread;
};

// A port on 127.0.0.1 that nothing listens on.
int iClosedPort();
