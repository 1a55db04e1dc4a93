#pragma once
// Another user, for the tests that run as root: files and links of theirs in a folder the
// program shares with them.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

inline constexpr uid_t kNobody = 65534; // and its group, nogroup

// As uid nobody, in a child: a link at sLink to sTarget. True when it was made.
inline bool boPlantLinkAsNobody(const std::string& sTarget, const std::string& sLink)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const gid_t gid = kNobody;
        if (::setgroups(1, &gid) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(126);
        ::_exit(::symlink(sTarget.c_str(), sLink.c_str()) == 0 ? 0 : 1);
    }
    int iStatus = 0;
    return pid > 0 && ::waitpid(pid, &iStatus, 0) == pid && WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0;
}
