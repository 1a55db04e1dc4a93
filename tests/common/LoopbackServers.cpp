#include "tests/common/LoopbackServers.h"
#include "tests/common/SendAll.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

int iListenOnLoopback(int& iPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below then tells which one it chose.
    sa.sin_port = 0;
    socklen_t cb = sizeof sa;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &cb) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    iPort = ntohs(sa.sin_port);
    return fd;
}

// True when the client has closed its end (or the connection failed).
bool boClientLeft(int fd)
{
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    // MSG_PEEK leaves bytes the client sent in the queue. recv gives 0 after an orderly close and
    // -1 on an error, and the zero timeout keeps poll from waiting.
    return ::poll(&p, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) <= 0;
}

} // namespace

TRawServer::TRawServer(EMode eMode, std::string sReply, int nRepliesFirst,
                       std::chrono::milliseconds msTrickleGap)
    : m_eMode(eMode), m_sReply(std::move(sReply)), m_nRepliesFirst(nRepliesFirst),
      m_msTrickleGap(msTrickleGap)
{
    m_fdListen = iListenOnLoopback(m_iPort);
    if (::pipe(m_afdWake) != 0)
        throw std::runtime_error("pipe failed");
    // Started last, because Serve uses the listening socket and the pipe from its first step.
    m_thread = std::thread([this] { Serve(); });
}

TRawServer::~TRawServer()
{
    // Nobody reads this byte, so the pipe stays readable and each later boWaitReadable returns
    // false too. The descriptors are closed after the join, as Serve polls them until it ends.
    [[maybe_unused]] const ssize_t n = ::write(m_afdWake[1], "x", 1);
    m_thread.join();
    for (int fd : {m_fdListen, m_afdWake[0], m_afdWake[1]})
        ::close(fd);
}

// Only the pipe decides the answer: true also comes back when the timeout passes with nothing to
// read. Serve relies on this to use the call as a sleep that a stop cuts short.
bool TRawServer::boWaitReadable(int fd, int iTimeoutMs)
{
    pollfd apfd[2] = {{fd, POLLIN, 0}, {m_afdWake[0], POLLIN, 0}};
    while (::poll(apfd, 2, iTimeoutMs) < 0) {
    }
    return (apfd[1].revents & POLLIN) == 0;
}

void TRawServer::Serve()
{
    while (boWaitReadable(m_fdListen)) {
        const int fd = ::accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_iConnections;
        std::string sRequest;
        char ac[4096];
        bool boStopping = false;
        while (sRequest.find("\r\n\r\n") == std::string::npos) {
            if (!boWaitReadable(fd)) {
                boStopping = true;
                break;
            }
            const ssize_t n = ::recv(fd, ac, sizeof ac, 0);
            // The client closed or failed early; what it sent so far still counts as a request
            // below.
            if (n <= 0)
                break;
            sRequest.append(ac, std::size_t(n));
        }
        {
            std::lock_guard lock(m_mx);
            if (m_nRequests++ == 0)
                m_sFirstRequest = sRequest;
        }
        m_cv.notify_all();
        // The count already includes this connection: with m_nRepliesFirst 2, connections 1 and 2
        // get the reply and the third gets m_eMode.
        const EMode eMode = m_iConnections <= m_nRepliesFirst ? EMode::Reply : m_eMode;
        // Nothing is sent when stopping. CloseSilently matches no branch below either, and goes
        // straight to the close.
        if (boStopping) {
        } else if (eMode == EMode::Reply) {
            boSendAll(fd, m_sReply.data(), m_sReply.size());
        } else if (eMode == EMode::Hang) {
            // With the pipe as both descriptors and no timeout, this returns only when the server
            // is being destroyed.
            boWaitReadable(m_afdWake[0]);
            boStopping = true;
        } else if (eMode == EMode::Trickle || eMode == EMode::TrickleBody) {
            std::size_t i = 0;
            if (eMode == EMode::TrickleBody) {
                const std::size_t iHeadEnd = m_sReply.find("\r\n\r\n");
                // Steps over the empty line's 4 bytes: for "HTTP/1.1 200 OK\r\n\r\nab" the find
                // gives 15, so 19 bytes go at once and "ab" trickles. A reply without an empty
                // line trickles whole.
                i = iHeadEnd == std::string::npos ? 0 : iHeadEnd + 4;
                if (!boSendAll(fd, m_sReply.data(), i))
                    i = m_sReply.size();
            }
            // A client that gave up is let go at once: the next one must not wait behind it.
            for (; i < m_sReply.size() && !boStopping && !boClientLeft(fd); ++i) {
                if (!boSendAll(fd, m_sReply.data() + i, 1))
                    break;
                boStopping = !boWaitReadable(m_afdWake[0], int(m_msTrickleGap.count()));
            }
        } else if (eMode == EMode::Endless) {
            const std::string sMore(64 * 1024, 'x');
            bool boSent = boSendAll(fd, m_sReply.data(), m_sReply.size());
            while (boSent && !boStopping) {
                boSent = boSendAll(fd, sMore.data(), sMore.size());
                // A timeout of 0 only glances at the pipe between blocks.
                boStopping = !boWaitReadable(m_afdWake[0], 0);
            }
        }
        ::close(fd);
        if (boStopping)
            return;
    }
}

std::string TRawServer::FirstRequest()
{
    std::unique_lock lock(m_mx);
    // The predicate is checked before waiting, so a request that came earlier is not missed. After
    // 5 s without one the result is empty.
    m_cv.wait_for(lock, std::chrono::seconds(5), [this] { return m_nRequests > 0; });
    return m_sFirstRequest;
}

bool TRawServer::boWaitForRequests(std::size_t n, std::chrono::milliseconds msMax)
{
    std::unique_lock lock(m_mx);
    return m_cv.wait_for(lock, msMax, [&] { return m_nRequests >= n; });
}

TPageServer::TPageServer()
{
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        TAnswer udr;
        {
            std::lock_guard lock(m_mx);
            // Noted before the lookup, so paths answered with 404 are listed too.
            m_lsPaths.push_back(req.path);
            const auto it = m_mAnswers.find(req.path);
            if (it == m_mAnswers.end()) {
                res.status = 404;
                return;
            }
            // Copied so that the delay below runs without the lock; otherwise a slow answer would
            // hold up Set, Paths and other requests.
            udr = it->second;
        }
        std::this_thread::sleep_for(udr.msDelay); // a device that takes its time
        res.status = udr.iStatus;
        if (!udr.sLocation.empty())
            res.set_header("Location", udr.sLocation);
        res.set_content(udr.sBody, "text/html");
    };
    m_svr.Get(".*", handler);
    m_iPort = m_svr.bind_to_any_port("127.0.0.1");
    if (m_iPort < 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    m_thread = std::thread([this] { m_svr.listen_after_bind(); });
    // stop() does nothing to a server that is not yet running, so wait for it.
    const auto tpGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_svr.is_running() && std::chrono::steady_clock::now() < tpGiveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TPageServer::~TPageServer()
{
    // Makes listen_after_bind return, without which the join would not end.
    m_svr.stop();
    m_thread.join();
}

void TPageServer::Set(const std::string& sPath, TAnswer udrAnswer)
{
    std::lock_guard lock(m_mx);
    m_mAnswers[sPath] = std::move(udrAnswer);
}

std::vector<std::string> TPageServer::Paths()
{
    std::lock_guard lock(m_mx);
    return m_lsPaths;
}

int iClosedPort()
{
    // Listening once finds a free port; after the close, connections to it are refused unless
    // another program takes it.
    int iPort = 0;
    ::close(iListenOnLoopback(iPort));
    return iPort;
}
