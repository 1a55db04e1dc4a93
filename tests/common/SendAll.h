#pragma once
// Sends all of a buffer on a socket, however many calls it takes.

#include <cstddef>

#include <sys/socket.h>
#include <sys/types.h>

// False when the peer is gone or the socket fails before every byte is sent.
inline bool boSendAll(int fd, const char* p, std::size_t cb)
{
    for (std::size_t i = 0; i < cb;) {
        const ssize_t n = ::send(fd, p + i, cb - i, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        i += std::size_t(n);
    }
    return true;
}
