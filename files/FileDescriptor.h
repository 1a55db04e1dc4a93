#pragma once
// An open file descriptor, closed by the destructor unless iClose() has closed it.

#include <cerrno>

#include <unistd.h>

class TFd {
public:
    explicit TFd(int fd) : m_fd(fd) {}
    ~TFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int get() const { return m_fd; } // -1: the open failed
    // 0 or the errno of close; a network file system reports late write errors here.
    int iClose()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int m_fd;
};
