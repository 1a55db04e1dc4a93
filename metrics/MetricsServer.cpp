#include "metrics/MetricsServer.h"

#include "metrics/Exposition.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// A fixed number of workers and a bounded line of accepted connections. When the line
// is full the accepting thread waits, and further clients wait in the kernel's backlog,
// which holds none of this process's memory or file descriptors.
class TBoundedPool : public httplib::TaskQueue {
public:
    TBoundedPool(int nWorkers, int nWaiting, std::atomic<int>& nOpen) : m_nWaiting(nWaiting), m_nOpen(nOpen)
    {
        for (int i = 0; i < nWorkers; ++i)
            m_workers.emplace_back([this] { Work(); });
    }

    void enqueue(std::function<void()> fn) override
    {
        std::unique_lock lock(m_mutex);
        m_cvSpace.wait(lock, [this] { return int(m_jobs.size()) < m_nWaiting; });
        ++m_nOpen;
        m_jobs.push_back(std::move(fn));
        m_cvJob.notify_one();
    }

    void shutdown() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_boShutdown = true;
        }
        m_cvJob.notify_all();
        for (std::thread& t : m_workers)
            t.join();
    }

private:
    void Work()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(m_mutex);
                m_cvJob.wait(lock, [this] { return !m_jobs.empty() || m_boShutdown; });
                if (m_jobs.empty())
                    return;
                fn = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            m_cvSpace.notify_one();
            fn(); // serves one connection and closes it
            --m_nOpen;
        }
    }

    const int m_nWaiting;
    std::atomic<int>& m_nOpen;
    std::mutex m_mutex;
    std::condition_variable m_cvJob;
    std::condition_variable m_cvSpace;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_workers;
    bool m_boShutdown = false;
};

// A connection as httplib reads and writes it, with two limits of its own: a deadline
// for the whole exchange, and a cap on the bytes read. At the cap it reads as the end of
// the stream, so that httplib answers with an error rather than waiting for more.
class TCappedStream : public httplib::Stream {
public:
    TCappedStream(int fd, TClock::time_point tDeadline, std::size_t cbMax)
        : m_fd(fd), m_tDeadline(tDeadline), m_cbLeft(cbMax)
    {
    }

    bool boOverLimit() const { return m_boOverLimit; }

    bool is_readable() const override { return m_iNext < m_nHeld || boWait(POLLIN); }
    bool is_writable() const override { return boWait(POLLOUT); }

    ssize_t read(char* ptr, std::size_t size) override
    {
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

} // namespace

class TMetricsServer::TImpl : public httplib::Server {
public:
    explicit TImpl(const TMetricsLimits& limits) : m_limits(limits)
    {
        new_task_queue = [this] { return new TBoundedPool(m_limits.nWorkers, m_limits.nWaiting, m_nOpen); };
        // SO_REUSEADDR alone: a port that another program (another GX512 among them)
        // listens on is refused rather than shared, as SO_REUSEPORT would have it.
        set_socket_options([](socket_t sock) {
            int iYes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &iYes, sizeof iYes);
        });
        set_payload_max_length(m_limits.cbRequestMax);
        set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (req.method == "GET" && req.path == "/metrics") {
                res.set_content(sExposition(Snapshot()), ksExpositionContentType);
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
            for (int fd : m_setOpenFds)
                ::shutdown(fd, SHUT_RDWR); // wakes a worker that waits on a slow client
        }
        stop();
        if (m_listener.joinable())
            m_listener.join();
    }

    std::thread m_listener;
    int m_iPort = 0;
    std::atomic<int> m_nOpen{0};

private:
    bool process_and_close_socket(socket_t sock) override
    {
        bool boServe = false;
        {
            const std::lock_guard lock(m_mutexOpen);
            boServe = !m_boStopping;
            if (boServe)
                m_setOpenFds.insert(sock);
        }
        bool boOk = false;
        if (boServe) {
            TCappedStream strm(sock, TClock::now() + m_limits.msConnection, m_limits.cbRequestMax);
            t_pStream = &strm;
            bool boClosed = false;
            boOk = process_request(strm, true, boClosed, nullptr); // one request per connection
            t_pStream = nullptr;
            const std::lock_guard lock(m_mutexOpen);
            m_setOpenFds.erase(sock);
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return boOk;
    }

    const TMetricsLimits m_limits;
    mutable std::mutex m_mutexState;
    TMetricsState m_state;
    std::mutex m_mutexOpen;
    std::set<int> m_setOpenFds;
    bool m_boStopping = false;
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
        impl->m_iPort = impl->bind_to_any_port(sAddress);
        if (impl->m_iPort <= 0) {
            sError = "cannot listen on " + sWhere + ": " + sBindFailure(errno);
            return nullptr;
        }
    } else if (!impl->bind_to_port(sAddress, iPort)) {
        sError = "cannot listen on " + sWhere + ": " + sBindFailure(errno);
        return nullptr;
    } else {
        impl->m_iPort = iPort;
    }
    TImpl* p = impl.get();
    impl->m_listener = std::thread([p] { p->listen_after_bind(); });
    // httplib's stop() only acts on a server that runs, so Start returns once it does.
    const auto tGiveUp = TClock::now() + std::chrono::seconds(10);
    while (!impl->is_running() && TClock::now() < tGiveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::unique_ptr<TMetricsServer>(new TMetricsServer(std::move(impl)));
}

TMetricsServer::TMetricsServer(std::unique_ptr<TImpl> impl) : m_impl(std::move(impl)) {}

TMetricsServer::~TMetricsServer()
{
    m_impl->Stop();
}

int TMetricsServer::Port() const
{
    return m_impl->m_iPort;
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
