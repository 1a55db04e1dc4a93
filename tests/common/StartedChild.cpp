#include "tests/common/StartedChild.h"

#include <QProcess>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

// The parent's process id from /proc/<pid>/stat, or -1 when there is no such process. The
// command's name sits in parentheses and may hold spaces: the fields after its last ')'
// are the state, then the parent's id.
pid_t pidParentOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string sStat;
    if (!std::getline(in, sStat))
        return -1;
    const std::size_t iClose = sStat.rfind(')');
    if (iClose == std::string::npos)
        return -1;
    std::istringstream rest(sStat.substr(iClose + 1));
    std::string sState;
    long liParent = -1;
    if (!(rest >> sState >> liParent))
        return -1;
    return pid_t(liParent);
}

} // namespace

bool boIsStartedChild(pid_t pid)
{
    return pid > 0 && pid != ::getpid() && pidParentOf(pid) == ::getpid();
}

bool boSignalStartedChild(pid_t pid, int iSignal)
{
    if (!boIsStartedChild(pid))
        return false;
    return ::kill(pid, iSignal) == 0;
}

bool boSignalStartedChild(const QProcess& proc, int iSignal)
{
    if (proc.state() != QProcess::Running)
        return false;
    return boSignalStartedChild(pid_t(proc.processId()), iSignal);
}
