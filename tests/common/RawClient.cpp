#include "tests/common/RawClient.h"
#include "tests/common/SendAll.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

TRawClient::TRawClient(int iPort, bool boWait)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (boWait ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(iPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Without boWait the socket is non-blocking, so EINPROGRESS counts as success: the handshake
    // goes on in the background.
    if (m_fd < 0 || (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 &&
                     (boWait || errno != EINPROGRESS))) {
        Close();
        throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(iPort));
    }
}

TRawClient::~TRawClient()
{
    Close();
}

void TRawClient::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second Close, such as the destructor's, do nothing; the old number may by then
    // belong to another descriptor.
    m_fd = -1;
}

bool TRawClient::boSend(const std::string& s)
{
    return boSendAll(m_fd, s.data(), s.size());
}

std::string TRawClient::sReceiveAll(std::chrono::milliseconds ms)
{
    std::string s;
    const auto tEnd = std::chrono::steady_clock::now() + ms;
    for (;;) {
        // Worked out afresh each round, so a peer that sends slowly cannot stretch the total
        // beyond ms.
        const auto msLeft =
            std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now());
        if (msLeft.count() <= 0)
            return s;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(msLeft.count())) <= 0)
            return s;
        char buf[4096];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0)
            return s;
        s.append(buf, std::size_t(n));
    }
}

std::string sStatusLine(const std::string& sAnswer)
{
    const std::size_t i = sAnswer.find("\r\n");
    // Text without a CR LF gives an empty result, not a partial line.
    return i == std::string::npos ? std::string() : sAnswer.substr(0, i);
}

TOtherListener::TOtherListener()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 4) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (m_fd >= 0)
            ::close(m_fd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    m_iPort = ntohs(a.sin_port);
}

TOtherListener::~TOtherListener()
{
    ::close(m_fd);
}

int iFreePort()
{
    // The temporary lives to the end of the statement, so the port is read before the socket
    // closes.
    return TOtherListener().Port();
}
