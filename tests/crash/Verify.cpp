/*
 * Writes the files of one crash state into a folder, starts the program there twice, and compares
 * what the files hold with what the state owes. Each start is a forked child that sees the folder
 * bound over the recorded path. The parent polls the lock from outside, ends the child and judges
 * its wait status. Faults gather as text, and only after both starts are the files split into
 * lines and counted. Several threads may verify at once: the functions share no variables, and
 * each state needs a folder of its own.
 */
#include "tests/crash/Verify.h"

#include "files/DataLog.h"
#include "files/HarvestLock.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both pointer arrays are built before the fork, since a child forked from one of several threads
// must not allocate: another thread may have held the heap's lock. The child leaves through _exit
// with 125 for a failed bind, 126 for its output or working folder and 127 for a failed exec. A
// failed fork gives -1.
int iSpawn(const std::string& sProgram, const std::vector<std::string>& lsArgs,
           const std::vector<std::string>& lsEnv, const std::string& sOutFile, const std::string& sCwd,
           const std::string& sBindFrom, const std::string& sBindOnto)
{
    std::vector<char*> argv, envp;
    argv.push_back(const_cast<char*>(sProgram.c_str()));
    for (const std::string& s : lsArgs)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    for (const std::string& s : lsEnv)
        envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Close-on-exec drops this descriptor at the exec; the copies dup2 makes on 1 and 2 do not
        // carry the flag and stay open.
        const int fd = ::open(sOutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0)
            ::_exit(126);
        // The order matters: first a mount namespace of its own, then every mount made private, so
        // that the bind does not spread back to the parent's namespace. Children running side by
        // side can thus each bind another folder over the same path.
        if (!sBindFrom.empty() &&
            (::unshare(CLONE_NEWNS) != 0 ||
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount(sBindFrom.c_str(), sBindOnto.c_str(), nullptr, MS_BIND, nullptr) != 0))
            ::_exit(125);
        // After the bind, so that a folder below sBindOnto is entered as the child will see it.
        if (!sCwd.empty() && ::chdir(sCwd.c_str()) != 0)
            ::_exit(126);
        ::execve(sProgram.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return int(pid);
}

// Gives the raw wait status, to be read with WIFEXITED and the like. -1 also stands for a failed
// waitpid, such as for a child already reaped.
int iWaitChild(int iPid, int msLimit)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(msLimit);
    int iStatus = 0;
    for (;;) {
        const pid_t r = ::waitpid(iPid, &iStatus, WNOHANG);
        if (r == iPid)
            return iStatus;
        if (r < 0)
            return -1;
        if (std::chrono::steady_clock::now() > tEnd) {
            ::kill(iPid, SIGKILL); // our own child, by the id fork gave
            ::waitpid(iPid, &iStatus, 0);
            return -1;
        }
        std::this_thread::sleep_for(2ms);
    }
}

namespace {

std::string sRead(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteBytes(const fs::path& p, const std::string& s)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

// Whether some process holds the lock of the data log in sFolder.
bool boLockHeld(const fs::path& pLock)
{
    const int fd = ::open(pLock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Zeroed, so the length 0 means up to the end of the file, and l_pid is 0 as the F_OFD
    // commands require.
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    // The call takes no lock. It sets l_type to F_UNLCK when a read lock would be granted, and
    // otherwise describes the lock in the way, so only a write lock counts as held.
    const bool boHeld = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return boHeld;
}

// One start: GX512 until it holds the lock (its start has then begun, and the journal's
// replay is part of it), then SIGTERM, which closes it the normal way.
std::string sStartOnce(const TVerifyPlace& place, const fs::path& pTop, int iStart)
{
    const fs::path pWork = pTop / "data/GX512/crash";
    const fs::path pSeen(place.sRecordedTop); // where the program sees pTop
    const std::vector<std::string> lsEnv{"QT_QPA_PLATFORM=offscreen",
                                         "HOME=" + pSeen.string(),
                                         "XDG_CONFIG_HOME=" + (pSeen / "config").string(),
                                         "XDG_DATA_HOME=" + (pSeen / "data").string(),
                                         "XDG_RUNTIME_DIR=" + (pSeen / "run").string(),
                                         "PATH=/usr/bin:/bin"};
    const std::string sOut = (pTop / ("start" + std::to_string(iStart) + ".out")).string();
    const int iPid =
        iSpawn(place.sProgram, {"--instance", "crash"}, lsEnv, sOut, {}, pTop.string(), pSeen.string());
    if (iPid <= 0)
        return "start " + std::to_string(iStart) + ": cannot start " + place.sProgram;
    const auto tEnd = std::chrono::steady_clock::now() + 20s;
    int iStatus = 0;
    bool boEnded = false;
    // The bind shows the same files under another path, so the child's lock is visible here
    // through pTop. A program that ends early stops the wait; after 20 s without a lock, SIGTERM
    // is sent all the same.
    while (!boLockHeld(pWork / ksHarvestLockFileName) && std::chrono::steady_clock::now() < tEnd) {
        if (::waitpid(iPid, &iStatus, WNOHANG) == iPid) {
            boEnded = true;
            break;
        }
        std::this_thread::sleep_for(2ms);
    }
    // Once waitpid has reaped the child, its id may belong to another process, so it must not be
    // signalled.
    if (!boEnded) {
        ::kill(iPid, SIGTERM); // our own child, by the id fork gave
        iStatus = iWaitChild(iPid, 30000);
    }
    if (iStatus != -1 && WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 125)
        return "start " + std::to_string(iStart) +
               ": the state could not be bound over the recorded folder (needs CAP_SYS_ADMIN)";
    // The number shown is the raw wait status: an exit code of 1 reads as 256.
    if (iStatus == -1 || !WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0)
        return "start " + std::to_string(iStart) + " ended with status " + std::to_string(iStatus) + ": " +
               sRead(sOut);
    return {};
}

// Splits at CR LF and drops the pair. "a\r\nb" gives "a" and "b" with boTornEnd set; "a\r\n" gives
// "a" alone, not torn; an empty text gives no lines.
std::vector<std::string> lsCrLfLines(const std::string& s, bool& boTornEnd)
{
    std::vector<std::string> ls;
    std::size_t i = 0;
    for (std::size_t j; (j = s.find("\r\n", i)) != std::string::npos; i = j + 2)
        ls.push_back(s.substr(i, j - i));
    boTornEnd = i < s.size();
    if (boTornEnd)
        ls.push_back(s.substr(i));
    return ls;
}

} // namespace

TVerdict VerifyState(const TCrashState& s, const TVerifyPlace& place, const std::string& sFolder)
{
    TVerdict v;
    std::vector<std::string>& lsFaults = v.lsFaults;
    const fs::path pTop(sFolder);
    fs::remove_all(pTop);
    const fs::path pWork = pTop / "data/GX512/crash", pData = pTop / "data/GX512",
                   pSettings = pTop / "config/GX512/crash";
    fs::create_directories(pWork);
    fs::create_directories(pSettings);
    fs::create_directories(pTop / "run");
    fs::permissions(pTop / "run", fs::perms::owner_all);
    WriteBytes(pSettings / "GX512ini.txt", place.sSettings);
    for (const auto& [sPath, sBytes] : s.files) {
        // The state's paths lie under the recorded folder; the same relative path is used below
        // pTop.
        WriteBytes(pTop / fs::path(sPath).lexically_relative(place.sRecordedTop), sBytes);
    }

    // The second start works on what the first one left, and runs even if the first failed.
    for (int iStart = 1; iStart <= 2; ++iStart)
        if (std::string sFault = sStartOnce(place, pTop, iStart); !sFault.empty())
            lsFaults.push_back(std::move(sFault));

    // What the files hold now.
    const std::set<std::string> setValid = [&] {
        std::set<std::string> set(place.lsLinesWritten.begin(), place.lsLinesWritten.end());
        for (const std::string& sLine : DataLogNoticeLines(ksDataLogFileName))
            set.insert(sLine);
        for (std::string_view sLine : kRunHeadingLines)
            set.insert(std::string(sLine));
        return set;
    }();
    // One count over all files, so a record found in both the data log and a rescue file comes to
    // 2.
    std::map<std::string, int> mCount;
    auto take = [&](const fs::path& p, bool boIsLog) {
        bool boTornEnd = false;
        const std::vector<std::string> ls = lsCrLfLines(sRead(p), boTornEnd);
        const std::string sName = p.lexically_relative(pTop).string();
        if (boTornEnd)
            lsFaults.push_back(sName + " ends inside a line: \"" + ls.back() + "\"");
        if (boIsLog) {
            const std::vector<std::string> lsNotice = DataLogNoticeLines(ksDataLogFileName);
            // The size is compared first, as std::equal would read past the end of a shorter log.
            if (ls.size() < lsNotice.size() || !std::equal(lsNotice.begin(), lsNotice.end(), ls.begin()))
                lsFaults.push_back(sName + " does not open with the whole five-line notice");
        }
        for (std::size_t i = 0; i < ls.size(); ++i) {
            // An unfinished last line was already reported above, so it is not named twice.
            if (setValid.count(ls[i]) == 0 && !(boTornEnd && i + 1 == ls.size()))
                lsFaults.push_back(sName + " line " + std::to_string(i + 1) + " is torn: \"" + ls[i] + "\"");
            // A line with a comma counts as a reading unless it starts with "===".
            if (ls[i].find(',') != std::string::npos && ls[i].rfind("===", 0) != 0)
                ++mCount[ls[i]];
        }
    };
    if (fs::exists(pWork / ksDataLogFileName))
        take(pWork / ksDataLogFileName, true);
    else
        lsFaults.push_back("no data log after two starts");
    for (const fs::path& pFolder : {pWork, pData, pSettings})
        for (const fs::directory_entry& e : fs::directory_iterator(pFolder))
            if (e.path().filename().string().rfind("DtLgGX512-unsaved-", 0) == 0)
                take(e.path(), false);

    // Taken before the losses are added, so that a loss alone leaves it false: CheckRun then
    // blames only the cuts that owe a lost record.
    v.boOtherFaults = !lsFaults.empty();
    for (const std::string& sRecord : s.setOwed)
        if (mCount.count(sRecord) == 0)
            v.setLost.insert(sRecord);
    for (const auto& [sRecord, n] : mCount)
        if (n > 1) {
            v.boOtherFaults = true;
            lsFaults.push_back("written " + std::to_string(n) + " times: \"" + sRecord + "\"");
        }
    if (!v.setLost.empty())
        lsFaults.push_back(std::to_string(v.setLost.size()) + " of " + std::to_string(s.setOwed.size()) +
                           " records reported before the cut are lost, the first \"" + *v.setLost.begin() +
                           "\"");
    if (lsFaults.empty())
        fs::remove_all(pTop);
    return v;
}
