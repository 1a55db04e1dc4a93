#pragma once
// A helper program started as a child process, its standard output read through a pipe,
// for tests that stop and kill it with real signals.

#include "tests/common/StartedChild.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

class TChildProcess {
public:
    explicit TChildProcess(const std::vector<std::string>& lsArgs)
    {
        int aiPipe[2];
        if (::pipe2(aiPipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, aiPipe[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& s : lsArgs)
            argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        const int iErr = ::posix_spawn(&m_pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(aiPipe[1]);
        m_fdOut = aiPipe[0];
        if (iErr != 0)
            throw std::runtime_error("cannot start " + lsArgs[0]);
    }
    ~TChildProcess()
    {
        if (m_pid > 0) {
            boSignalStartedChild(m_pid, SIGKILL);
            Wait();
        }
        ::close(m_fdOut);
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t pid() const { return m_pid; }

    // The next line of its output (without "\n"); empty at the end of its output.
    std::string sReadLine()
    {
        for (;;) {
            if (const std::size_t i = m_sPending.find('\n'); i != std::string::npos) {
                std::string s = m_sPending.substr(0, i);
                m_sPending.erase(0, i + 1);
                return s;
            }
            char ac[4096];
            const ssize_t n = ::read(m_fdOut, ac, sizeof ac);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return {};
            m_sPending.append(ac, std::size_t(n));
        }
    }

    // Waits until it stops itself or ends; true when it stopped.
    bool boWaitStopped()
    {
        int iStatus = 0;
        while (::waitpid(m_pid, &iStatus, WUNTRACED) < 0 && errno == EINTR) {
        }
        if (WIFSTOPPED(iStatus))
            return true;
        m_pid = -1;
        return false;
    }

    // SIGKILL, and waits for the end.
    void Kill()
    {
        boSignalStartedChild(m_pid, SIGKILL);
        Wait();
    }

    // What it wrote after the kill or its end, line by line.
    std::vector<std::string> lsRestOfOutput()
    {
        std::vector<std::string> ls;
        for (std::string s = sReadLine(); !s.empty(); s = sReadLine())
            ls.push_back(s);
        return ls;
    }

private:
    void Wait()
    {
        int iStatus = 0;
        while (m_pid > 0 && ::waitpid(m_pid, &iStatus, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

    pid_t m_pid = -1;
    int m_fdOut = -1;
    std::string m_sPending;
};
