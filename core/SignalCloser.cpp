#include "core/SignalCloser.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_aiSignalPipe[2] = {-1, -1};
// The harvest's close request, set before the handler is installed. The flag stops a
// fetch in progress and the next tick at once, even while the event loop that reads the
// pipe is not being served.
std::atomic<bool>* g_pboCloseRequested = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch lock-free atomics");

extern "C" void OnTerminatingSignal(int iSignal)
{
    if (g_pboCloseRequested)
        g_pboCloseRequested->store(true);
    const char c = char(iSignal);
    [[maybe_unused]] const ssize_t n = ::write(g_aiSignalPipe[0], &c, 1);
}

} // namespace

TSignalCloser::TSignalCloser(std::atomic<bool>& boCloseRequested, std::function<void()> close)
    : m_close(std::move(close))
{
    g_pboCloseRequested = &boCloseRequested;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_aiSignalPipe) != 0)
        return;
    for (int fd : g_aiSignalPipe)
        ::fcntl(fd, F_SETFL, O_NONBLOCK); // the handler must never block, nor the drain
    m_notifier = new QSocketNotifier(g_aiSignalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TSignalCloser::OnSignal);

    struct sigaction sa {};
    sa.sa_handler = OnTerminatingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int iSignal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(iSignal, &sa, nullptr);
}

TSignalCloser::~TSignalCloser()
{
    for (int iSignal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(iSignal, SIG_DFL);
    g_pboCloseRequested = nullptr;
    for (int& fd : g_aiSignalPipe)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

void TSignalCloser::OnSignal()
{
    char c = 0;
    while (::read(g_aiSignalPipe[1], &c, 1) > 0) {
    }
    m_close();
}
