#include "metrics/MetricsServer.h"

#include "metrics/Exposition.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

// The listener reads and answers HTTP itself, on plain sockets. What it needs of HTTP is
// small (a request line, a head to skip, one answer with a known length, then the close),
// and its limits live in how it reads: one thread gathers every request head that is
// still arriving, so a client that sends slowly never holds a worker. A server library
// reads the whole request on the worker that answers it.

namespace {

using TClock = std::chrono::steady_clock;

// A fixed number of workers and a bounded line of whole requests waiting for them.
// Push waits while the line is full, and gives up once the pool is closed.
class TWorkerPool {
public:
    explicit TWorkerPool(int nWorkers, int nWaiting) : m_nWaiting(nWaiting)
    {
        for (int i = 0; i < nWorkers; ++i)
            m_workers.emplace_back([this] { Work(); });
    }

    bool boPush(std::function<void()> fn)
    {
        std::unique_lock lock(m_mutex);
        m_cvSpace.wait(lock, [this] { return int(m_jobs.size()) < m_nWaiting || m_boClosed; });
        if (m_boClosed)
            return false;
        m_jobs.push_back(std::move(fn));
        m_cvJob.notify_one();
        return true;
    }

    // The workers finish the jobs already in line, then end.
    void CloseAndJoin()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_boClosed = true;
        }
        m_cvJob.notify_all();
        m_cvSpace.notify_all();
        for (std::thread& t : m_workers)
            if (t.joinable())
                t.join();
    }

private:
    void Work()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(m_mutex);
                m_cvJob.wait(lock, [this] { return !m_jobs.empty() || m_boClosed; });
                if (m_jobs.empty())
                    return;
                fn = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            m_cvSpace.notify_one();
            fn();
        }
    }

    const int m_nWaiting;
    std::mutex m_mutex;
    std::condition_variable m_cvJob;
    std::condition_variable m_cvSpace;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_workers;
    bool m_boClosed = false;
};

// Where the request's head ends: just after its empty line, or npos while it has none.
std::size_t iHeadEnd(std::string_view s)
{
    for (std::size_t i = s.find('\n'); i != std::string_view::npos; i = s.find('\n', i + 1)) {
        if (i + 1 < s.size() && s[i + 1] == '\n')
            return i + 2;
        if (i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n')
            return i + 3;
    }
    return std::string_view::npos;
}

int iHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(c | 0x20);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The request line of a whole head, taken apart.
struct TRequestLine {
    int iStatus = 200; // 400 when the line is not one this listener reads
    std::string sMethod;
    std::string sPath; // without its query, its percent-escapes decoded
};

TRequestLine RequestLineOf(std::string_view sHead)
{
    TRequestLine r;
    std::string_view sLine = sHead.substr(0, sHead.find('\n'));
    if (!sLine.empty() && sLine.back() == '\r')
        sLine.remove_suffix(1);
    const std::size_t i1 = sLine.find(' ');
    const std::size_t i2 = i1 == std::string_view::npos ? i1 : sLine.find(' ', i1 + 1);
    if (i2 == std::string_view::npos || sLine.find(' ', i2 + 1) != std::string_view::npos) {
        r.iStatus = 400;
        return r;
    }
    const std::string_view sVersion = sLine.substr(i2 + 1);
    std::string_view sTarget = sLine.substr(i1 + 1, i2 - i1 - 1);
    r.sMethod = std::string(sLine.substr(0, i1));
    if ((sVersion != "HTTP/1.1" && sVersion != "HTTP/1.0") || sTarget.empty() || sTarget[0] != '/') {
        r.iStatus = 400;
        return r;
    }
    sTarget = sTarget.substr(0, sTarget.find_first_of("?#"));
    for (std::size_t i = 0; i < sTarget.size(); ++i) {
        if (sTarget[i] != '%') {
            r.sPath += sTarget[i];
            continue;
        }
        const int iHigh = i + 2 < sTarget.size() ? iHexDigit(sTarget[i + 1]) : -1;
        const int iLow = iHigh >= 0 ? iHexDigit(sTarget[i + 2]) : -1;
        if (iLow < 0) {
            r.iStatus = 400;
            return r;
        }
        r.sPath += char(iHigh * 16 + iLow);
        i += 2;
    }
    return r;
}

const char* sReasonOf(int iStatus)
{
    switch (iStatus) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Internal Server Error";
    }
}

// An answer as this listener sends it: whole, with its length, and the close announced.
struct TAnswer {
    int iStatus = 200;
    std::string sContentType = "text/plain; charset=utf-8";
    std::string sBody;
};

std::string sAnswerHead(const TAnswer& a)
{
    return "HTTP/1.1 " + std::to_string(a.iStatus) + " " + sReasonOf(a.iStatus) +
           "\r\nContent-Type: " + a.sContentType + "\r\nContent-Length: " + std::to_string(a.sBody.size()) +
           "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
}

// A regular file's bytes, read through no symbolic link, at most cbMax of them; nothing
// when it is missing, is no regular file or is larger.
enum class EFileRead { kRead, kNotServed, kTooLarge };
EFileRead eReadServedFile(const std::string& sPath, std::size_t cbMax, std::string& sBytes)
{
    const int fd = ::open(sPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return EFileRead::kNotServed;
    struct stat st {};
    EFileRead e = EFileRead::kRead;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        e = EFileRead::kNotServed;
    else if (std::uint64_t(st.st_size) > cbMax)
        e = EFileRead::kTooLarge;
    if (e == EFileRead::kRead) {
        sBytes.resize(std::size_t(st.st_size) + 1); // one more: a file that grew shows it
        std::size_t cb = 0;
        for (ssize_t n; cb < sBytes.size(); cb += std::size_t(n)) {
            n = ::read(fd, sBytes.data() + cb, sBytes.size() - cb);
            if (n < 0 && errno == EINTR) {
                n = 0;
                continue;
            }
            if (n <= 0) {
                if (n < 0)
                    e = EFileRead::kNotServed;
                break;
            }
        }
        if (cb > cbMax)
            e = EFileRead::kTooLarge;
        sBytes.resize(std::min(cb, cbMax));
    }
    ::close(fd);
    return e;
}

// Why a bind failed, in words, from the errno that bind left.
std::string sBindFailure(int iErr)
{
    switch (iErr) {
    case EADDRINUSE:
        return "the port is already in use by another program";
    case EADDRNOTAVAIL:
        return "the address is not one of this machine's";
    case EACCES:
        return "permission denied (ports below 1024 need special rights)";
    default:
        return iErr != 0 ? std::strerror(iErr) : "the address could not be used";
    }
}

// The page at "/" when no published page is there: where the metrics are.
constexpr const char* ksRootPage = "GX512: the readings of its device for Prometheus are at /metrics\n";

// A connection whose request is still arriving, in the gathering thread.
struct TArriving {
    int fd;
    TClock::time_point tDeadline;
    std::string sBytes;
};

// Waits until fd is ready for events or the deadline passes.
bool boWait(int fd, short events, TClock::time_point tDeadline)
{
    for (;;) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(tDeadline - TClock::now()).count();
        if (ms <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(std::min<long long>(ms, 60000)));
        if (r > 0)
            return (p.revents & (POLLERR | POLLNVAL)) == 0;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

// Sends every byte of s by the deadline; false when the client is gone or too slow.
bool boSendAll(int fd, std::string_view s, TClock::time_point tDeadline)
{
    while (!s.empty()) {
        const ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            s.remove_prefix(std::size_t(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (!boWait(fd, POLLOUT, tDeadline))
            return false;
    }
    return true;
}

bool boIsLoopbackV4(std::uint32_t liAddrHostOrder)
{
    return (liAddrHostOrder >> 24) == 127;
}

} // namespace

std::optional<std::string> osContentTypeOf(const std::string& sName)
{
    const std::size_t iDot = sName.rfind('.');
    if (iDot == std::string::npos)
        return std::nullopt;
    std::string sExt = sName.substr(iDot + 1);
    for (char& c : sExt)
        c = char(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    if (sExt == "html" || sExt == "htm")
        return "text/html; charset=utf-8";
    if (sExt == "jpg" || sExt == "jpeg")
        return "image/jpeg";
    if (sExt == "png")
        return "image/png";
    if (sExt == "svg")
        return "image/svg+xml";
    return std::nullopt;
}

class TMetricsServer::TImpl {
public:
    explicit TImpl(const TMetricsLimits& limits)
        : m_limits(limits), m_orProcessStart(orThisProcessStartTime())
    {
    }

    // Binds and listens on the address; errno tells why when it cannot.
    bool boListen(const addrinfo& ai, int iPort)
    {
        m_fdListen = ::socket(ai.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_fdListen < 0)
            return false;
        // SO_REUSEADDR alone: a port that another program (another GX512 among them)
        // listens on is refused rather than shared, as SO_REUSEPORT would have it.
        int iYes = 1;
        ::setsockopt(m_fdListen, SOL_SOCKET, SO_REUSEADDR, &iYes, sizeof iYes);
        sockaddr_storage addr{};
        std::memcpy(&addr, ai.ai_addr, std::min<std::size_t>(ai.ai_addrlen, sizeof addr));
        if (ai.ai_family == AF_INET6) {
            int iNo = 0; // "::" takes IPv4 as well, whatever the system's default
            ::setsockopt(m_fdListen, IPPROTO_IPV6, IPV6_V6ONLY, &iNo, sizeof iNo);
            reinterpret_cast<sockaddr_in6&>(addr).sin6_port = htons(std::uint16_t(iPort));
        } else {
            reinterpret_cast<sockaddr_in&>(addr).sin_port = htons(std::uint16_t(iPort));
        }
        // A burst of connections waits in the kernel rather than being refused; the
        // gathering thread takes them as they come.
        return ::bind(m_fdListen, reinterpret_cast<const sockaddr*>(&addr), ai.ai_addrlen) == 0 &&
               ::listen(m_fdListen, 128) == 0;
    }

    bool boRun(std::string& sError)
    {
        m_fdWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_fdWake < 0) {
            sError = std::strerror(errno);
            return false;
        }
        m_pool = std::make_unique<TWorkerPool>(m_limits.nWorkers, m_limits.nWaiting);
        m_gatherer = std::thread([this] { Gather(); });
        return true;
    }

    void Publish(const TMetricsState& udr)
    {
        const std::lock_guard lock(m_mutexState);
        m_state = udr;
    }

    TMetricsState Snapshot() const
    {
        const std::lock_guard lock(m_mutexState);
        return m_state;
    }

    void SetFileLookup(TFileLookup lookup)
    {
        auto p = lookup ? std::make_shared<const TFileLookup>(std::move(lookup)) : nullptr;
        const std::lock_guard lock(m_mutexState);
        m_pLookup = std::move(p);
    }

    void Stop()
    {
        {
            const std::lock_guard lock(m_mutexOpen);
            m_boStopping = true;
            for (int fd : m_setServedFds)
                ::shutdown(fd, SHUT_RDWR); // wakes a worker that waits on a slow client
        }
        if (m_fdWake >= 0) {
            const std::uint64_t liOne = 1;
            [[maybe_unused]] const auto n = ::write(m_fdWake, &liOne, sizeof liOne);
        }
        if (m_pool)
            m_pool->CloseAndJoin(); // also frees the gathering thread if it waits for room
        if (m_gatherer.joinable())
            m_gatherer.join();
        if (m_fdListen >= 0)
            ::close(m_fdListen);
        if (m_fdWake >= 0)
            ::close(m_fdWake);
        m_fdListen = m_fdWake = -1;
    }

    // The bound address and port, from the socket itself.
    bool boBound(sockaddr_storage& addr) const
    {
        socklen_t len = sizeof addr;
        return m_fdListen >= 0 && ::getsockname(m_fdListen, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    }

    int m_fdListen = -1;
    std::atomic<int> m_nOpen{0};

private:
    // The gathering thread: accepts connections and reads their requests, all at once,
    // until a request's head is whole; then a worker answers it. A connection whose
    // head does not come by its deadline is cut, and when nArriving connections are
    // arriving already, a new one cuts the one that came first.
    void Gather()
    {
        std::list<TArriving> lsArriving; // oldest first
        std::vector<pollfd> lsPoll;
        const auto Close = [this](int fd) {
            ::close(fd);
            --m_nOpen;
        };
        for (;;) {
            lsPoll.clear();
            lsPoll.push_back({m_fdWake, POLLIN, 0});
            lsPoll.push_back({m_fdListen, POLLIN, 0});
            auto tFirstDeadline = TClock::now() + std::chrono::hours(1);
            for (const TArriving& a : lsArriving) {
                lsPoll.push_back({a.fd, POLLIN, 0});
                tFirstDeadline = std::min(tFirstDeadline, a.tDeadline);
            }
            const auto ms =
                std::chrono::ceil<std::chrono::milliseconds>(tFirstDeadline - TClock::now()).count();
            const int r = ::poll(lsPoll.data(), lsPoll.size(), int(std::clamp<long long>(ms, 0, 60000)));
            if (r < 0 && errno != EINTR)
                break;
            if (lsPoll[0].revents != 0)
                break; // stopping

            // The arriving ones first, then the new ones, so that a new one never cuts
            // a connection whose request has just become whole.
            std::size_t iPoll = 2;
            const auto tNow = TClock::now();
            for (auto it = lsArriving.begin(); it != lsArriving.end(); ++iPoll) {
                EArrival e = EArrival::kWaiting;
                if (lsPoll[iPoll].revents != 0)
                    e = eTakeBytes(*it);
                if (e == EArrival::kWaiting && tNow >= it->tDeadline)
                    e = EArrival::kGone;
                if (e == EArrival::kWhole)
                    HandOver(std::move(*it));
                else if (e == EArrival::kGone)
                    Close(it->fd);
                it = e == EArrival::kWaiting ? std::next(it) : lsArriving.erase(it);
            }

            // At most half the room at a time, so that a connection taken in this round
            // is read at least once before newer ones can push it out.
            for (int nTaken = 0; lsPoll[1].revents != 0 && nTaken < std::max(1, m_limits.nArriving / 2);
                 ++nTaken) {
                const int fd = ::accept4(m_fdListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    break; // none left, or a passing fault such as no file descriptor free
                ++m_nOpen;
                TArriving a{fd, TClock::now() + m_limits.msConnection, {}};
                // A client usually sends its request with the handshake's end: take it now.
                const EArrival e = eTakeBytes(a);
                if (e == EArrival::kWhole) {
                    HandOver(std::move(a));
                } else if (e == EArrival::kGone) {
                    Close(fd);
                } else {
                    if (int(lsArriving.size()) >= m_limits.nArriving) {
                        Close(lsArriving.front().fd);
                        lsArriving.pop_front();
                    }
                    lsArriving.push_back(std::move(a));
                }
            }
        }
        for (const TArriving& a : lsArriving)
            Close(a.fd);
    }

    enum class EArrival { kWaiting, kWhole, kGone };

    // Reads what the connection has sent so far.
    EArrival eTakeBytes(TArriving& a) const
    {
        char buf[4096];
        const std::size_t cbRoom = m_limits.cbRequestMax - a.sBytes.size();
        const ssize_t n = ::recv(a.fd, buf, std::min(sizeof buf, cbRoom), 0);
        if (n > 0) {
            a.sBytes.append(buf, std::size_t(n));
            const bool boWhole =
                iHeadEnd(a.sBytes) != std::string::npos || a.sBytes.size() >= m_limits.cbRequestMax;
            return boWhole ? EArrival::kWhole : EArrival::kWaiting;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return EArrival::kWaiting;
        return EArrival::kGone; // gone before its request was whole
    }

    void HandOver(TArriving a)
    {
        const int fd = a.fd;
        auto job = [this, a = std::move(a)]() mutable { Serve(std::move(a)); };
        if (!m_pool->boPush(std::move(job))) {
            ::close(fd); // stopping
            --m_nOpen;
        }
    }

    // The answer to a whole head (or to bytes that reached the size limit without one).
    TAnswer AnswerTo(const std::string& sBytes, bool& boHead) const
    {
        TAnswer a;
        if (iHeadEnd(sBytes) == std::string::npos) {
            a.iStatus = 431; // the request is larger than the listener reads
            a.sBody = "The request is larger than this listener reads.\n";
            return a;
        }
        const TRequestLine rq = RequestLineOf(sBytes);
        if (rq.iStatus != 200) {
            a.iStatus = rq.iStatus;
            a.sBody = "Not a request this listener reads.\n";
            return a;
        }
        // HEAD is answered as GET, without the body.
        boHead = rq.sMethod == "HEAD";
        if (rq.sMethod == "GET" || boHead) {
            if (rq.sPath == "/metrics") {
                TMetricsState udr = Snapshot();
                if (!udr.orProcessStartTime)
                    udr.orProcessStartTime = m_orProcessStart;
                a.sContentType = ksExpositionContentType;
                a.sBody = sExposition(udr) + sProcessExposition(ProcessFiguresNow());
                return a;
            }
            std::shared_ptr<const TFileLookup> pLookup;
            {
                const std::lock_guard lock(m_mutexState);
                pLookup = m_pLookup;
            }
            if (const auto oFile = pLookup ? (*pLookup)(rq.sPath) : std::nullopt) {
                switch (eReadServedFile(oFile->sPath, m_limits.cbFileMax, a.sBody)) {
                case EFileRead::kRead:
                    a.sContentType = oFile->sContentType;
                    return a;
                case EFileRead::kTooLarge:
                    a.iStatus = 500;
                    a.sBody = "The file is larger than this listener serves.\n";
                    return a;
                case EFileRead::kNotServed:
                    a.sBody.clear();
                    break; // not (yet) there: as if it were not on the list
                }
            }
            if (rq.sPath == "/") {
                a.sBody = ksRootPage;
                return a;
            }
        }
        a.iStatus = 404;
        a.sBody = "Not found: only GET /metrics and the published page are served here.\n";
        return a;
    }

    void Serve(TArriving a)
    {
        bool boServe = false;
        {
            const std::lock_guard lock(m_mutexOpen);
            boServe = !m_boStopping;
            if (boServe)
                m_setServedFds.insert(a.fd);
        }
        if (boServe) {
            bool boHead = false;
            const TAnswer answer = AnswerTo(a.sBytes, boHead);
            const std::string sHead = sAnswerHead(answer);
            if (boSendAll(a.fd, sHead, a.tDeadline) && !boHead)
                boSendAll(a.fd, answer.sBody, a.tDeadline);
            // One answer per connection. What the client sent beyond its head (a body) is
            // read away first, so that the close sends no reset that could lose the answer.
            ::shutdown(a.fd, SHUT_WR);
            char buf[4096];
            for (int i = 0; i < 16 && ::recv(a.fd, buf, sizeof buf, MSG_DONTWAIT) > 0; ++i) {
            }
            const std::lock_guard lock(m_mutexOpen);
            m_setServedFds.erase(a.fd);
        }
        ::close(a.fd);
        --m_nOpen;
    }

    const TMetricsLimits m_limits;
    const std::optional<double> m_orProcessStart;
    mutable std::mutex m_mutexState;
    TMetricsState m_state;
    std::shared_ptr<const TFileLookup> m_pLookup;
    std::mutex m_mutexOpen;
    std::set<int> m_setServedFds;
    bool m_boStopping = false;
    int m_fdWake = -1;
    std::unique_ptr<TWorkerPool> m_pool;
    std::thread m_gatherer;
};

std::unique_ptr<TMetricsServer> TMetricsServer::Start(const std::string& sAddress, int iPort,
                                                      std::string& sError, const TMetricsLimits& limits)
{
    const std::string sWhere = sAddress + ":" + std::to_string(iPort);
    if (sAddress.empty()) {
        sError = "no address was given to listen on";
        return nullptr;
    }
    if (iPort < 0 || iPort > 65535) {
        sError = "cannot listen on " + sWhere + ": a port is a number from 1 to 65535";
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* pResult = nullptr;
    if (const int iGai = ::getaddrinfo(sAddress.c_str(), nullptr, &hints, &pResult); iGai != 0) {
        sError = "cannot listen on " + sWhere + ": the address is not known (" + ::gai_strerror(iGai) + ")";
        return nullptr;
    }
    auto impl = std::make_unique<TImpl>(limits);
    errno = 0;
    const bool boListening = impl->boListen(*pResult, iPort);
    const int iErr = errno;
    ::freeaddrinfo(pResult);
    if (!boListening) {
        sError = "cannot listen on " + sWhere + ": " + sBindFailure(iErr);
        impl->Stop();
        return nullptr;
    }
    if (std::string sWhy; !impl->boRun(sWhy)) {
        sError = "cannot listen on " + sWhere + ": " + sWhy;
        impl->Stop();
        return nullptr;
    }
    return std::unique_ptr<TMetricsServer>(new TMetricsServer(std::move(impl)));
}

TMetricsServer::TMetricsServer(std::unique_ptr<TImpl> impl) : m_impl(std::move(impl)) {}

TMetricsServer::~TMetricsServer()
{
    m_impl->Stop();
}

int TMetricsServer::Port() const
{
    sockaddr_storage addr{};
    if (!m_impl->boBound(addr))
        return 0;
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
}

std::string TMetricsServer::sBoundAddress() const
{
    sockaddr_storage addr{};
    if (!m_impl->boBound(addr))
        return {};
    char acHost[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr, acHost, sizeof acHost);
        return "[" + std::string(acHost) + "]";
    }
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, acHost, sizeof acHost);
    return acHost;
}

EReach TMetricsServer::eReachOf(const sockaddr_storage& addr)
{
    if (addr.ss_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr;
        if (IN6_IS_ADDR_UNSPECIFIED(&a))
            return EReach::kEveryInterface;
        if (IN6_IS_ADDR_LOOPBACK(&a))
            return EReach::kThisMachine;
        if (IN6_IS_ADDR_V4MAPPED(&a)) {
            // ::ffff:a.b.c.d is the IPv4 address a.b.c.d: ::ffff:0.0.0.0 takes every
            // IPv4 interface, ::ffff:127.0.0.1 this machine alone.
            std::uint32_t liV4 = 0;
            std::memcpy(&liV4, a.s6_addr + 12, sizeof liV4);
            liV4 = ntohl(liV4);
            if (liV4 == INADDR_ANY)
                return EReach::kEveryInterface;
            return boIsLoopbackV4(liV4) ? EReach::kThisMachine : EReach::kOneInterface;
        }
        return EReach::kOneInterface;
    }
    const std::uint32_t liV4 = ntohl(reinterpret_cast<const sockaddr_in&>(addr).sin_addr.s_addr);
    if (liV4 == INADDR_ANY)
        return EReach::kEveryInterface;
    return boIsLoopbackV4(liV4) ? EReach::kThisMachine : EReach::kOneInterface;
}

EReach TMetricsServer::eReach() const
{
    sockaddr_storage addr{};
    if (!m_impl->boBound(addr))
        return EReach::kThisMachine;
    return eReachOf(addr);
}

std::string TMetricsServer::sListeningLine() const
{
    sockaddr_storage addr{};
    int iV6Only = 1;
    socklen_t len = sizeof iV6Only;
    const bool boAlsoIPv4 =
        m_impl->boBound(addr) && addr.ss_family == AF_INET6 &&
        IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr) &&
        ::getsockopt(m_impl->m_fdListen, IPPROTO_IPV6, IPV6_V6ONLY, &iV6Only, &len) == 0 && iV6Only == 0;
    return sListeningLineFor(sBoundAddress(), Port(), eReach(), boAlsoIPv4);
}

std::string TMetricsServer::sListeningLineFor(const std::string& sBoundAddress, int iPort, EReach reach,
                                              bool boAlsoIPv4)
{
    const std::string sPort = std::to_string(iPort);
    const std::string sWhere = sBoundAddress + ":" + sPort;
    const std::string s = "Prometheus export: listening on " + sWhere;
    switch (reach) {
    case EReach::kThisMachine:
        break;
    case EReach::kOneInterface:
        return s + ", the page at http://" + sWhere + "/ and the metrics at http://" + sWhere +
               "/metrics. That address is one of this machine's network interfaces: any computer that can "
               "reach it can read the page and the metrics. Set MetricsAddress to 127.0.0.1 to keep them to "
               "this machine.";
    case EReach::kEveryInterface:
        return s + ", that is on every network interface of this machine" +
               (boAlsoIPv4 ? ", IPv6 and IPv4" : "") +
               ": any computer that can reach this machine can read the page at / and the metrics at "
               "/metrics, at port " +
               sPort +
               ". Set MetricsAddress to 127.0.0.1 to keep them to this machine, or to one of its addresses "
               "to listen there alone.";
    }
    return s + ", the page at http://" + sWhere + "/ and the metrics at http://" + sWhere + "/metrics";
}

void TMetricsServer::Publish(const TMetricsState& udr)
{
    m_impl->Publish(udr);
}

TMetricsState TMetricsServer::Snapshot() const
{
    return m_impl->Snapshot();
}

void TMetricsServer::SetFileLookup(TFileLookup lookup)
{
    m_impl->SetFileLookup(std::move(lookup));
}

int TMetricsServer::iOpenConnections() const
{
    return m_impl->m_nOpen.load();
}
