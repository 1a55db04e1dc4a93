#pragma once
// Opening a file to write in a folder others may write too (a shared folder of mode 1777,
// or one a group may write): a symbolic link at the file's name that belongs to another
// user is never followed, in any folder (what the kernel's fs.protected_symlinks does in
// sticky folders only). The user's own links are followed: a user may link the image into
// a web server's folder. The folder that holds the file (the published page's "public")
// is refused too when it is a link of another user who does not own the folder it lies in.

#include <string>

#include <sys/types.h>

// Why a link of another user is refused, for the messages.
inline constexpr const char* ksOthersLinkRefused =
    "it is a symbolic link that belongs to another user, and such links are not followed";

// Empty when sPath may be opened for writing; else why not (a link of another user).
std::string sRefusedLinkAt(const std::string& sPath);

// True the first time it is asked for sPath in this process: a refused link is told once,
// not at every write.
bool boFirstRefusalOf(const std::string& sPath);

// open(2) of sPath with iFlags and mode, but a link of another user at sPath is refused:
// -1 with errno EPERM and the reason in sWhy (sWhy is empty for any other failure, whose
// errno is open's). Retries on EINTR; O_CLOEXEC is added.
int iOpenForWriting(const std::string& sPath, int iFlags, mode_t mode, std::string& sWhy);
