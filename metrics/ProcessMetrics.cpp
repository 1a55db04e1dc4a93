/*
 * Reads this process's figures from /proc, sysconf and getrlimit, and writes them as metric text.
 * One helper splits /proc/self/stat into fields and another converts a field by its proc(5)
 * number; a failure at either step travels on as an empty optional, so one unreadable figure
 * leaves the others intact. The text writer takes a filled TProcessFigures and reads nothing from
 * the system itself. The start time is a separate call and is not among the families written here.
 */
#include "metrics/ProcessMetrics.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

// The fields of /proc/self/stat from the third on (the state), counted as proc(5) counts
// them: field n is at index n - 3. The command name before them may hold blanks and
// parentheses, so the fields start after its last closing parenthesis.
std::vector<std::string> lsStatFields()
{
    std::ifstream stat("/proc/self/stat");
    const std::string sStat((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t iParen = sStat.rfind(')');
    if (iParen == std::string::npos)
        return {};
    std::istringstream in(sStat.substr(iParen + 1));
    std::vector<std::string> ls;
    for (std::string s; in >> s;)
        ls.push_back(s);
    return ls;
}

// Takes the proc(5) number, so 14 reads ls[11]. A number below 3 or past the end gives nothing,
// which also covers the empty list of an unreadable stat.
std::optional<std::uint64_t> oliField(const std::vector<std::string>& ls, std::size_t iField)
{
    if (iField < 3 || iField - 3 >= ls.size())
        return std::nullopt;
    const std::string& s = ls[iField - 3];
    std::uint64_t li = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), li);
    // The whole field must be digits: a minus sign, trailing characters or a value beyond 64 bits
    // gives nothing, not a partial number.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return std::nullopt;
    return li;
}

std::string sNumber(double r)
{
    char buf[32];
    // Gives the shortest text that reads back as the same double, whatever the locale; 32
    // characters are enough for any double in this form.
    const auto res = std::to_chars(buf, buf + sizeof buf, r);
    return std::string(buf, res.ptr);
}

void Family(std::string& s, const char* sName, const char* sType, const char* sHelp,
            const std::optional<std::string>& osValue)
{
    s.append("# HELP ").append(sName).append(" ").append(sHelp).append("\n");
    s.append("# TYPE ").append(sName).append(" ").append(sType).append("\n");
    if (osValue)
        s.append(sName).append(" ").append(*osValue).append("\n");
}

template <typename T> std::optional<std::string> osText(const std::optional<T>& o)
{
    if (!o)
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>)
        return sNumber(*o);
    else
        return std::to_string(*o);
}

} // namespace

std::optional<double> orThisProcessStartTime()
{
    const auto oliTicks = oliField(lsStatFields(), 22); // clock ticks after boot
    std::ifstream procStat("/proc/stat");
    for (std::string sLine; std::getline(procStat, sLine);)
        if (sLine.rfind("btime ", 0) == 0) {
            const long iTicksPerSecond = ::sysconf(_SC_CLK_TCK);
            if (iTicksPerSecond <= 0 || !oliTicks || *oliTicks == 0)
                return std::nullopt;
            // btime is the boot time in whole seconds since 1970: with btime 1000, 250 ticks and
            // 100 ticks per second the result is 1002.5.
            return double(std::stoll(sLine.substr(6))) + double(*oliTicks) / double(iTicksPerSecond);
        }
    return std::nullopt;
}

TProcessFigures ProcessFiguresNow()
{
    TProcessFigures f;
    const std::vector<std::string> ls = lsStatFields();
    const long iTicksPerSecond = ::sysconf(_SC_CLK_TCK);
    const auto oliUser = oliField(ls, 14), oliSystem = oliField(ls, 15);
    // Both times are in clock ticks: 150 user and 50 system ticks at 100 per second give 2
    // seconds.
    if (oliUser && oliSystem && iTicksPerSecond > 0)
        f.orCpuSeconds = double(*oliUser + *oliSystem) / double(iTicksPerSecond);
    // Field 23 is already in bytes, while field 24 counts pages and needs the page size: 500 pages
    // of 4096 bytes give 2048000.
    f.oliVirtualBytes = oliField(ls, 23);
    const long iPageBytes = ::sysconf(_SC_PAGESIZE);
    if (const auto oliPages = oliField(ls, 24); oliPages && iPageBytes > 0)
        f.oliResidentBytes = *oliPages * std::uint64_t(iPageBytes);

    if (DIR* pDir = ::opendir("/proc/self/fd")) {
        std::uint64_t n = 0;
        while (const dirent* p = ::readdir(pDir))
            if (p->d_name[0] != '.')
                ++n;
        ::closedir(pDir);
        f.oliOpenFds = n > 0 ? n - 1 : 0; // not counting the one that reads the folder
    }
    if (rlimit lim{}; ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        f.oliMaxFds = std::uint64_t(lim.rlim_cur);
    return f;
}

std::string sProcessExposition(const TProcessFigures& f)
{
    // The names, types and help texts of Prometheus's own client libraries.
    std::string s;
    Family(s, "process_cpu_seconds_total", "counter", "Total user and system CPU time spent in seconds.",
           osText(f.orCpuSeconds));
    Family(s, "process_open_fds", "gauge", "Number of open file descriptors.", osText(f.oliOpenFds));
    Family(s, "process_max_fds", "gauge", "Maximum number of open file descriptors.", osText(f.oliMaxFds));
    Family(s, "process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.",
           osText(f.oliVirtualBytes));
    Family(s, "process_resident_memory_bytes", "gauge", "Resident memory size in bytes.",
           osText(f.oliResidentBytes));
    return s;
}
