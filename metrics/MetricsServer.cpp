#include "metrics/MetricsServer.h"

#include "metrics/Exposition.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <list>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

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

// The head without its Range lines, and the rest as it came. httplib would answer a
// Range with the parts asked for, as many as the header lists, each with its own part
// headers: a short request would draw an answer many times the size of the metrics.
std::string sWithoutRangeLines(std::string_view s)
{
    const std::size_t iEnd = std::min(iHeadEnd(s), s.size());
    std::string sOut;
    sOut.reserve(s.size());
    for (std::size_t i = 0; i < iEnd;) {
        const std::size_t iNext = std::min(s.find('\n', i), iEnd - 1) + 1;
        const std::string_view sLine = s.substr(i, iNext - i);
        const std::size_t iColon = sLine.find(':');
        std::string_view sName = sLine.substr(0, iColon == std::string_view::npos ? 0 : iColon);
        while (!sName.empty() && (sName.back() == ' ' || sName.back() == '\t'))
            sName.remove_suffix(1);
        const bool boRange = i > 0 && sName.size() == 5 && (sName[0] | 0x20) == 'r' &&
                             (sName[1] | 0x20) == 'a' && (sName[2] | 0x20) == 'n' &&
                             (sName[3] | 0x20) == 'g' && (sName[4] | 0x20) == 'e';
        if (!boRange)
            sOut.append(sLine);
        i = iNext;
    }
    sOut.append(s.substr(iEnd));
    return sOut;
}

// A connection as httplib reads and writes it, with two limits of its own: a deadline
// for the whole exchange, and a cap on the bytes read. At the cap it reads as the end of
// the stream, so that httplib answers with an error rather than waiting for more.
// The bytes that came before the stream was made are read first.
class TCappedStream : public httplib::Stream {
public:
    TCappedStream(int fd, TClock::time_point tDeadline, std::size_t cbMax, std::string sAlreadyRead,
                  std::size_t cbAlreadyRead)
        : m_fd(fd), m_tDeadline(tDeadline), m_cbLeft(cbMax - std::min(cbMax, cbAlreadyRead)),
          m_sAlreadyRead(std::move(sAlreadyRead))
    {
    }

    bool boOverLimit() const { return m_boOverLimit; }

    bool is_readable() const override
    {
        return m_iAlreadyRead < m_sAlreadyRead.size() || m_iNext < m_nHeld || boWait(POLLIN);
    }
    bool is_writable() const override { return boWait(POLLOUT); }

    ssize_t read(char* ptr, std::size_t size) override
    {
        if (m_iAlreadyRead < m_sAlreadyRead.size()) {
            const std::size_t n = std::min(size, m_sAlreadyRead.size() - m_iAlreadyRead);
            std::memcpy(ptr, m_sAlreadyRead.data() + m_iAlreadyRead, n);
            m_iAlreadyRead += n;
            return ssize_t(n);
        }
        if (m_iNext == m_nHeld) {
            if (m_cbLeft == 0) {
                m_boOverLimit = true;
                return 0;
            }
            if (!boWait(POLLIN))
                return -1;
            const ssize_t n = ::recv(m_fd, m_buf, std::min(sizeof m_buf, m_cbLeft), 0);
            if (n <= 0)
                return n;
            m_cbLeft -= std::size_t(n);
            m_iNext = 0;
            m_nHeld = std::size_t(n);
        }
        const std::size_t n = std::min(size, m_nHeld - m_iNext);
        std::memcpy(ptr, m_buf + m_iNext, n);
        m_iNext += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, std::size_t size) override
    {
        if (!boWait(POLLOUT))
            return -1;
        return ::send(m_fd, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        IpAndPort(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        IpAndPort(::getsockname, ip, port);
    }
    socket_t socket() const override { return m_fd; }

private:
    bool boWait(short events) const
    {
        for (;;) {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(m_tDeadline - TClock::now()).count();
            if (ms <= 0)
                return false;
            pollfd p{m_fd, events, 0};
            const int r = ::poll(&p, 1, int(std::min<long long>(ms, 60000)));
            if (r > 0)
                return true;
            if (r < 0 && errno != EINTR)
                return false;
        }
    }

    template <typename F> void IpAndPort(F nameOf, std::string& ip, int& port) const
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        ip.clear();
        port = -1;
        if (nameOf(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        char host[NI_MAXHOST];
        char serv[NI_MAXSERV];
        if (::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                          NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host;
            port = std::atoi(serv);
        }
    }

    int m_fd;
    TClock::time_point m_tDeadline;
    std::size_t m_cbLeft;
    std::string m_sAlreadyRead;
    std::size_t m_iAlreadyRead = 0;
    char m_buf[2048];
    std::size_t m_iNext = 0, m_nHeld = 0;
    bool m_boOverLimit = false;
};

// The stream of the connection that this worker thread serves, for the error handler.
thread_local const TCappedStream* t_pStream = nullptr;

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

// The page at "/": where the metrics are.
constexpr const char* ksRootPage = "GX512: the readings of its device for Prometheus are at /metrics\n";

// A connection whose request is still arriving, in the gathering thread.
struct TArriving {
    int fd;
    TClock::time_point tDeadline;
    std::string sBytes;
};

} // namespace

std::optional<double> orThisProcessStartTime()
{
    // The start in clock ticks after boot is field 22 of /proc/self/stat, counted after the
    // command name's closing parenthesis (the name itself may hold blanks and parentheses).
    std::ifstream stat("/proc/self/stat");
    std::string sStat((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t iParen = sStat.rfind(')');
    if (iParen == std::string::npos)
        return std::nullopt;
    std::istringstream fields(sStat.substr(iParen + 1));
    std::string sField;
    unsigned long long liTicks = 0;
    for (int iField = 3; fields >> sField; ++iField)
        if (iField == 22) {
            liTicks = std::stoull(sField);
            break;
        }
    std::ifstream procStat("/proc/stat");
    for (std::string sLine; std::getline(procStat, sLine);)
        if (sLine.rfind("btime ", 0) == 0) {
            const long iTicksPerSecond = ::sysconf(_SC_CLK_TCK);
            if (iTicksPerSecond <= 0 || liTicks == 0)
                return std::nullopt;
            return double(std::stoll(sLine.substr(6))) + double(liTicks) / double(iTicksPerSecond);
        }
    return std::nullopt;
}

class TMetricsServer::TImpl : public httplib::Server {
public:
    explicit TImpl(const TMetricsLimits& limits)
        : m_limits(limits), m_orProcessStart(orThisProcessStartTime())
    {
        // SO_REUSEADDR alone: a port that another program (another GX512 among them)
        // listens on is refused rather than shared, as SO_REUSEPORT would have it.
        set_socket_options([](socket_t sock) {
            int iYes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &iYes, sizeof iYes);
        });
        set_payload_max_length(m_limits.cbRequestMax);
        set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            // HEAD is answered as GET; httplib then sends the headers alone.
            const bool boGet = req.method == "GET" || req.method == "HEAD";
            if (boGet && req.path == "/metrics") {
                TMetricsState udr = Snapshot();
                if (!udr.orProcessStartTime)
                    udr.orProcessStartTime = m_orProcessStart;
                res.set_content(sExposition(udr), ksExpositionContentType);
            } else if (boGet && req.path == "/") {
                res.set_content(ksRootPage, "text/plain; charset=utf-8");
            } else {
                res.status = 404;
                res.set_content("Not found: only GET /metrics is served here.\n",
                                "text/plain; charset=utf-8");
            }
            return HandlerResponse::Handled;
        });
        set_error_handler(HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (t_pStream && t_pStream->boOverLimit())
                res.status = 431; // the request is larger than the server reads
            return HandlerResponse::Unhandled;
        }));
    }

    // Takes over the socket that bind_to_port made and starts the threads.
    bool boRun(std::string& sError)
    {
        m_fdListen = svr_sock_.exchange(INVALID_SOCKET);
        // httplib's backlog is short; the gathering thread takes connections as they come,
        // and a burst waits in the kernel rather than being refused.
        ::listen(m_fdListen, 128);
        m_fdWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_fdListen == INVALID_SOCKET || m_fdWake < 0) {
            sError = std::strerror(errno);
            return false;
        }
        const int iFlags = ::fcntl(m_fdListen, F_GETFL);
        ::fcntl(m_fdListen, F_SETFL, iFlags | O_NONBLOCK);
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
        if (m_fdListen != INVALID_SOCKET)
            ::close(m_fdListen);
        if (m_fdWake >= 0)
            ::close(m_fdWake);
        if (svr_sock_ != INVALID_SOCKET) // bound, but never taken over
            ::close(svr_sock_.exchange(INVALID_SOCKET));
    }

    // The bound address and port, from the socket itself.
    bool boBound(sockaddr_storage& addr) const
    {
        const int fd = m_fdListen != INVALID_SOCKET ? m_fdListen : int(svr_sock_);
        socklen_t len = sizeof addr;
        return ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    }

    int m_fdListen = INVALID_SOCKET;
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
            const std::size_t cbRead = a.sBytes.size();
            TCappedStream strm(a.fd, a.tDeadline, m_limits.cbRequestMax, sWithoutRangeLines(a.sBytes),
                               cbRead);
            t_pStream = &strm;
            bool boClosed = false;
            process_request(strm, true, boClosed, nullptr); // one request per connection
            t_pStream = nullptr;
            const std::lock_guard lock(m_mutexOpen);
            m_setServedFds.erase(a.fd);
        }
        ::shutdown(a.fd, SHUT_RDWR);
        ::close(a.fd);
        --m_nOpen;
    }

    const TMetricsLimits m_limits;
    const std::optional<double> m_orProcessStart;
    mutable std::mutex m_mutexState;
    TMetricsState m_state;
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
    auto impl = std::make_unique<TImpl>(limits);
    const std::string sWhere = sAddress + ":" + std::to_string(iPort);
    if (sAddress.empty()) { // httplib would take an empty address for every address
        sError = "no address was given to listen on";
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pResult = nullptr;
    if (const int iGai = ::getaddrinfo(sAddress.c_str(), nullptr, &hints, &pResult); iGai != 0) {
        sError = "cannot listen on " + sWhere + ": the address is not known (" + ::gai_strerror(iGai) + ")";
        return nullptr;
    }
    ::freeaddrinfo(pResult);

    errno = 0;
    if (iPort == 0) {
        if (impl->bind_to_any_port(sAddress) <= 0) {
            sError = "cannot listen on " + sWhere + ": " + sBindFailure(errno);
            return nullptr;
        }
    } else if (!impl->bind_to_port(sAddress, iPort)) {
        sError = "cannot listen on " + sWhere + ": " + sBindFailure(errno);
        return nullptr;
    }
    if (std::string sWhy; !impl->boRun(sWhy)) {
        sError = "cannot listen on " + sWhere + ": " + sWhy;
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

bool TMetricsServer::boEveryInterface() const
{
    sockaddr_storage addr{};
    if (!m_impl->boBound(addr))
        return false;
    if (addr.ss_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr;
        return IN6_IS_ADDR_UNSPECIFIED(&a);
    }
    return reinterpret_cast<const sockaddr_in&>(addr).sin_addr.s_addr == htonl(INADDR_ANY);
}

std::string TMetricsServer::sListeningLine() const
{
    sockaddr_storage addr{};
    int iV6Only = 1;
    socklen_t len = sizeof iV6Only;
    const bool boAlsoIPv4 =
        m_impl->boBound(addr) && addr.ss_family == AF_INET6 &&
        ::getsockopt(m_impl->m_fdListen, IPPROTO_IPV6, IPV6_V6ONLY, &iV6Only, &len) == 0 && iV6Only == 0;
    return sListeningLineFor(sBoundAddress(), Port(), boEveryInterface(), boAlsoIPv4);
}

std::string TMetricsServer::sListeningLineFor(const std::string& sBoundAddress, int iPort,
                                              bool boEveryInterface, bool boAlsoIPv4)
{
    const std::string sWhere = sBoundAddress + ":" + std::to_string(iPort);
    const std::string s = "Prometheus export: listening on " + sWhere;
    if (!boEveryInterface)
        return s + ", metrics at http://" + sWhere + "/metrics";
    return s + ", that is on every network interface of this machine" +
           (boAlsoIPv4 ? ", IPv6 and IPv4" : "") +
           ": any computer that can reach this machine can read the metrics at port " +
           std::to_string(iPort) +
           ". Set MetricsAddress to one of this machine's addresses to listen there alone.";
}

void TMetricsServer::Publish(const TMetricsState& udr)
{
    m_impl->Publish(udr);
}

TMetricsState TMetricsServer::Snapshot() const
{
    return m_impl->Snapshot();
}

int TMetricsServer::iOpenConnections() const
{
    return m_impl->m_nOpen.load();
}
