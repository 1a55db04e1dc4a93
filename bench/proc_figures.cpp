// The CPU time and resident memory of running processes, for scripts/bench.sh:
//
//   build/bench/proc_figures PID...
//
// prints one line per process: "PID CPU-SECONDS RESIDENT-KB". The CPU time is the process's
// own clock, to the nanosecond, threads that have ended included; /proc's tick counts are
// too coarse for a process that works a few milliseconds a minute.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

long liResidentKB(const std::string& sPid)
{
    long li = -1;
    if (FILE* f = std::fopen(("/proc/" + sPid + "/status").c_str(), "r")) {
        char ac[256];
        while (std::fgets(ac, sizeof ac, f))
            if (std::sscanf(ac, "VmRSS: %ld kB", &li) == 1)
                break;
        std::fclose(f);
    }
    return li;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: proc_figures PID...\n");
        return 2;
    }
    int iRc = 0;
    for (int i = 1; i < argc; ++i) {
        clockid_t clk;
        timespec ts{};
        if (clock_getcpuclockid(pid_t(std::atol(argv[i])), &clk) != 0 || clock_gettime(clk, &ts) != 0) {
            std::fprintf(stderr, "proc_figures: no process %s\n", argv[i]);
            iRc = 1;
            continue;
        }
        std::printf("%s %.6f %ld\n", argv[i], double(ts.tv_sec) + double(ts.tv_nsec) / 1e9,
                    liResidentKB(argv[i]));
    }
    return iRc;
}
