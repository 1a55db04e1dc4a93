#pragma once
// Clients that open connections to a listener on 127.0.0.1 and send their request a
// byte at a time, never finishing it; a connection that the listener cuts is opened
// again at once. For the tests and the benchmark of the export's listener.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class TSlowClients {
public:
    // n connections to iPort, each sending a byte every msBetweenBytes, from one thread.
    TSlowClients(int iPort, int n, std::chrono::milliseconds msBetweenBytes = std::chrono::milliseconds(100))
        : m_iPort(iPort), m_fds(std::size_t(n), -1)
    {
        m_thread = std::thread([this, msBetweenBytes] {
            while (!m_boStop) {
                for (int& fd : m_fds)
                    Keep(fd);
                std::this_thread::sleep_for(msBetweenBytes);
            }
            for (int fd : m_fds)
                if (fd >= 0)
                    ::close(fd);
        });
    }
    ~TSlowClients()
    {
        m_boStop = true;
        m_thread.join();
    }
    TSlowClients(const TSlowClients&) = delete;
    TSlowClients& operator=(const TSlowClients&) = delete;

    int nOpened() const { return m_nOpened.load(); } // connections opened, first ones included

private:
    // Opens the connection when it has none or when the listener cut it, and sends a byte.
    void Keep(int& fd)
    {
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            char c;
            const bool boCut = ::poll(&p, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
            if (boCut || ::send(fd, "y", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                ::close(fd);
                fd = -1;
            }
        }
        if (fd >= 0)
            return;
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(std::uint16_t(m_iPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0)
            return;
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a); // completes in the background
        ++m_nOpened;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 50) > 0) {
            static constexpr char ksStart[] = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
            ::send(fd, ksStart, sizeof ksStart - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }

    const int m_iPort;
    std::vector<int> m_fds;
    std::atomic<bool> m_boStop{false};
    std::atomic<int> m_nOpened{0};
    std::thread m_thread;
};
