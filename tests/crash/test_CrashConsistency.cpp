// Power cuts on a strict file system. Four real runs of the harvest are recorded with
// strace (a new data log and its first flushes; the start that replays a journal left by
// a killed run; a full working folder that spills the records to a rescue file; and one
// that frees after 20 records, so that the rescued records rejoin the data log); every
// state a file system that keeps data only once synced, and names only once their folder
// is synced, may leave at each point of them is rebuilt; GX512 is started on each, twice;
// and every record the run reported before the cut must be in the data log or a rescue
// file exactly once, with no torn line and the data log's notice whole.

#include "tests/common/CountingDevice.h"
#include "tests/common/TestSupport.h"
#include "tests/crash/CrashStates.h"
#include "tests/crash/Trace.h"
#include "tests/crash/Verify.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The most states of one run that are started: past it, an even sample of them.
constexpr std::size_t knMaxStatesPerRun = 800;
constexpr int kmsCycle = 20;

std::string sBuilt(const char* sRelative)
{
    return QDir(sBuildDir()).filePath(QString::fromLatin1(sRelative)).toStdString();
}

std::string sIniFor(const std::string& sHostAndPort)
{
    return "[MainElements]\r\nIPAddr=" + sHostAndPort + "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n";
}

// How the recorded harvest runs: in sWork, reading every cycle, and how it ends.
struct TRunPlan {
    std::string sWork, sDataHome, sSettings;
    std::size_t nRecords = 75; // it ends once it has reported this many (two flushes of 30 and more)
    int iEndSignal = SIGTERM;
    std::string sTmpfsOptions;  // non-empty: sWork is a fresh tmpfs, filled to its last page
    std::size_t nFreeAfter = 0; // non-zero: the tmpfs is freed once this many records were reported
    std::string sTraceFile;     // empty: the run is not recorded
    std::string sOutFile;       // its standard output and error
};

void WriteAll(const std::string& sPath, const std::string& s)
{
    std::ofstream(sPath, std::ios::binary) << s;
}

// The child's side, after fork: its own mount namespace, so that the tmpfs ends with it
// whatever happens to the test; the folder filled to its last page; then it stops until
// the tracer holds it, and becomes harvest_child.
[[noreturn]] void BecomeHarvest(const TRunPlan& plan, char* const* argv, char* const* envp)
{
    if (!plan.sTmpfsOptions.empty()) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", plan.sWork.c_str(), "tmpfs", 0, plan.sTmpfsOptions.c_str()) != 0)
            ::_exit(125);
        const std::string sIni = plan.sWork + "/GX512ini.txt";
        int fd = ::open(sIni.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 ||
            ::write(fd, plan.sSettings.data(), plan.sSettings.size()) != ssize_t(plan.sSettings.size()))
            ::_exit(125);
        ::close(fd);
        const std::string sFiller = plan.sWork + "/filler";
        fd = ::open(sFiller.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        static char acZeros[4096];
        off_t iSize = 0;
        for (ssize_t n; (n = ::write(fd, acZeros, sizeof acZeros)) > 0;)
            iSize += n;
        // One page left: the lock takes it, the journal and the data log find none.
        if (::ftruncate(fd, std::max<off_t>(0, iSize - 4096)) != 0)
            ::_exit(125);
        ::close(fd);
    }
    if (::chdir(plan.sWork.c_str()) != 0)
        ::_exit(125);
    const int fdOut = ::open(plan.sOutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fdOut, 1);
    ::dup2(fdOut, 2);
    if (!plan.sTraceFile.empty())
        ::raise(SIGSTOP);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

bool boTracedNow(int iPid)
{
    std::ifstream in("/proc/" + std::to_string(iPid) + "/status");
    for (std::string s; std::getline(in, s);)
        if (s.rfind("TracerPid:", 0) == 0)
            return std::atoi(s.c_str() + 10) != 0;
    return false;
}

// Runs the harvest once as plan says; with a trace file, under strace.
void RunHarvest(const TRunPlan& plan)
{
    const std::string sChild = sBuilt("tests/core/harvest_child");
    const std::string sPeriod = std::to_string(kmsCycle);
    std::vector<std::string> lsEnv{
        "QT_QPA_PLATFORM=offscreen", "XDG_DATA_HOME=" + plan.sDataHome, "HOME=" + plan.sDataHome,
        "XDG_RUNTIME_DIR=" + plan.sDataHome + "/run", "PATH=/usr/bin:/bin",
        // a leak check at the end would trace the process, which strace already does
        "ASAN_OPTIONS=detect_leaks=0"};
    std::vector<char*> argv{const_cast<char*>(sChild.c_str()), const_cast<char*>(sPeriod.c_str()), nullptr};
    std::vector<char*> envp;
    for (std::string& s : lsEnv)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    if (plan.sTmpfsOptions.empty())
        WriteAll(plan.sWork + "/GX512ini.txt", plan.sSettings);

    const pid_t pid = ::fork();
    if (pid == 0)
        BecomeHarvest(plan, argv.data(), envp.data());
    ASSERT_GT(pid, 0);
    int iStatus = 0;
    int iTracer = 0;
    if (!plan.sTraceFile.empty()) {
        ASSERT_EQ(::waitpid(pid, &iStatus, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(iStatus)) << "the harvest did not stop for its tracer: status " << iStatus;
        std::vector<std::string> lsArgs = lsStraceArgs(plan.sTraceFile);
        lsArgs.erase(lsArgs.begin());
        lsArgs.insert(lsArgs.end(), {"-p", std::to_string(pid)});
        iTracer = iSpawn("/usr/bin/strace", lsArgs, {"PATH=/usr/bin:/bin"}, plan.sTraceFile + ".err");
        ASSERT_GT(iTracer, 0);
        for (int i = 0; i < 4000 && !boTracedNow(pid); ++i) // 20 s at most
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(boTracedNow(pid)) << "strace did not attach";
        ::kill(pid, SIGCONT); // our own child
    }
    // Until it has reported nRecords records (a minute at most, for a slow build).
    const auto tEnd = std::chrono::steady_clock::now() + 60s;
    bool boFreed = false;
    bool boEnded = false;
    while (std::chrono::steady_clock::now() < tEnd && !(boEnded = ::waitpid(pid, &iStatus, WNOHANG) == pid)) {
        std::ifstream in(plan.sOutFile);
        std::size_t n = 0;
        for (std::string s; std::getline(in, s);)
            n += s.rfind("Record: ", 0) == 0;
        if (n >= plan.nRecords)
            break;
        if (plan.nFreeAfter > 0 && n >= plan.nFreeAfter && !boFreed) {
            // The filler is in the child's mount namespace: reached through its root.
            const std::string sFiller = "/proc/" + std::to_string(pid) + "/root" + plan.sWork + "/filler";
            boFreed = ::truncate(sFiller.c_str(), 0) == 0;
            ASSERT_TRUE(boFreed) << sFiller << ": " << std::strerror(errno);
        }
        std::this_thread::sleep_for(10ms);
    }
    if (!boEnded) {
        ::kill(pid, plan.iEndSignal); // our own child, by the id fork gave
        iStatus = iWaitChild(pid, 60000);
    }
    if (iTracer > 0)
        iWaitChild(iTracer, 60000);
    ASSERT_FALSE(boEnded) << "the harvest ended by itself, status " << iStatus
                          << (WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 125
                                  ? " (no mount namespace or tmpfs: needs CAP_SYS_ADMIN)"
                                  : "");
    if (plan.iEndSignal == SIGTERM) {
        ASSERT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0)
            << "the harvest ended with status " << iStatus;
    }
}

// Every state of rec, started and checked on nWorkers threads; the faults of each
// failing state, by its place in cs.lStates.
std::map<std::size_t, TVerdict> VerifyAll(const TCrashStates& cs, const TVerifyPlace& place,
                                          const std::string& sFolder)
{
    std::vector<std::size_t> liPick(cs.lStates.size());
    for (std::size_t i = 0; i < liPick.size(); ++i)
        liPick[i] = i;
    if (liPick.size() > knMaxStatesPerRun) {
        std::vector<std::size_t> li;
        for (std::size_t k = 0; k < knMaxStatesPerRun; ++k)
            li.push_back(k * cs.lStates.size() / knMaxStatesPerRun);
        liPick = li;
    }
    std::map<std::size_t, TVerdict> mFaults;
    std::mutex mu;
    std::atomic<std::size_t> iNext{0};
    const unsigned nWorkers = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < nWorkers; ++w)
        workers.emplace_back([&] {
            for (std::size_t k; (k = iNext++) < liPick.size();) {
                const std::size_t i = liPick[k];
                TVerdict v = VerifyState(cs.lStates[i], place, sFolder + "/state" + std::to_string(i));
                if (!v.lsFaults.empty()) {
                    const std::lock_guard<std::mutex> lock(mu);
                    mFaults[i] = std::move(v);
                }
            }
        });
    for (std::thread& t : workers)
        t.join();
    std::printf("%zu of them started, twice each\n", liPick.size());
    return mFaults;
}

class CrashConsistency : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GX512_CRASH_KEEP=1 keeps the traces and the failing states for a look.
        if (qEnvironmentVariableIsSet("GX512_CRASH_KEEP")) {
            top.setAutoRemove(false);
            std::printf("the traces and the failing states stay in %s\n", qPrintable(top.path()));
        }
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: strace attaches to the harvest, and the full disk is a tmpfs";
        if (!fs::exists("/usr/bin/strace"))
            GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
        fs::create_directories(sWork);
        fs::create_directories(sDataHome + "/GX512"); // the user's data folder is there
        fs::create_directories(sDataHome + "/run");
        fs::permissions(sDataHome + "/run", fs::perms::owner_all);
    }

    // Records plan (with its trace), rebuilds the crash states, starts GX512 on each,
    // and reports every state that loses, doubles or tears a record.
    void CheckRun(TRunPlan plan, const char* sWhat)
    {
        plan.sWork = sWork;
        plan.sDataHome = sDataHome;
        plan.sSettings = sIniFor(device.HostAndPort());
        plan.sTraceFile = top.filePath(u"trace.txt"_s).toStdString();
        plan.sOutFile = top.filePath(u"traced-run.out"_s).toStdString();
        ASSERT_FALSE(fs::exists(plan.sTraceFile)) << "one recorded run per test";
        const std::vector<std::string> lsFolders{sWork, sDataHome + "/GX512"};
        const TFileSet initial = ReadTrackedFiles(lsFolders);
        ASSERT_NO_FATAL_FAILURE(RunHarvest(plan));
        const TRecording rec = ParseTrace(plan.sTraceFile, lsFolders, sWork, initial);
        std::size_t nReported = 0, nFlushes = 0;
        std::set<std::string> setReported;
        for (const TFsOp& op : rec.lOps) {
            nReported += op.kind == TFsOp::kReport;
            if (op.kind == TFsOp::kReport)
                setReported.insert(op.sBytes);
            nFlushes += op.kind == TFsOp::kSync && op.sPath.ends_with("/DtLgGX512.txt");
        }
        ASSERT_GE(nReported, 40u) << "too few records reported to try the flushes";
        // A record written twice is a fault only when no two readings make the same one.
        ASSERT_EQ(setReported.size(), nReported) << "the device gave two readings alike";
        const TCrashStates cs = BuildCrashStates(rec);
        std::printf(
            "%s: %zu calls recorded, %zu records reported, %zu syncs of the data log; %zu cut points, "
            "%zu states, %zu of them unlike; %zu records owed at the end\n",
            sWhat, rec.lOps.size(), nReported, nFlushes, cs.nCuts, cs.nStatesMade, cs.lStates.size(),
            cs.lsetOwedAt.back().size());
        // As the run left its files, every record it reported is in one of them: the check
        // itself finds them (a framed journal line among them).
        EXPECT_EQ(cs.lsetOwedAt.back().size(), nReported) << "records reported that the files do not hold";
        const TVerifyPlace place{sBuilt("GX512"), plan.sSettings, sRecordedTop, rec.lsLinesWritten};
        const auto mFaults = VerifyAll(cs, place, top.filePath(u"states"_s).toStdString());
        // A fault without its numbers and the text quoted.
        const auto sKindOf = [](const std::string& s) {
            std::string sKind;
            for (const char c : s.substr(0, s.find('"')))
                if (!std::isdigit(static_cast<unsigned char>(c)))
                    sKind += c;
                else if (sKind.empty() || sKind.back() != '#')
                    sKind += '#';
            return sKind;
        };
        std::map<std::string, std::size_t> mKinds;
        for (const auto& [i, v] : mFaults)
            for (const std::string& s : v.lsFaults)
                ++mKinds[sKindOf(s)];
        std::set<std::string> setKindsShown;
        std::set<std::size_t> setFailingCuts;
        std::size_t nShown = 0;
        for (const auto& [i, v] : mFaults) {
            const TCrashState& s = cs.lStates[i];
            // The cuts this state fails for: all of them for a torn or doubled line, else
            // those that owe a record it lost.
            std::set<std::size_t> setCuts;
            for (const std::size_t iCut : s.setCuts) {
                bool boFails = v.boOtherFaults;
                for (auto it = v.setLost.begin(); !boFails && it != v.setLost.end(); ++it)
                    boFails = cs.lsetOwedAt[iCut].count(*it) != 0;
                if (boFails)
                    setCuts.insert(iCut);
            }
            setFailingCuts.insert(setCuts.begin(), setCuts.end());
            // The first state of each kind of fault, and the first few: the rest in the
            // summary below.
            bool boNewKind = false;
            for (const std::string& sFault : v.lsFaults)
                boNewKind = setKindsShown.insert(sKindOf(sFault)).second || boNewKind;
            if (setCuts.empty() || (!boNewKind && nShown >= 8))
                continue;
            ++nShown;
            auto sCut = [&rec](std::size_t iCut) {
                return "call " + std::to_string(iCut) +
                       (iCut > 0 ? " (" + rec.lOps[iCut - 1].sShort() + ")" : std::string(" (the start)"));
            };
            std::string sText = "the state \"" + s.sHow + "\" fails at " + std::to_string(setCuts.size()) +
                                " cut points, the first after " + sCut(*setCuts.begin()) +
                                ", the last after " + sCut(*setCuts.rbegin()) + "; " +
                                std::to_string(s.setOwed.size()) + " records owed:";
            for (const std::string& sFault : v.lsFaults)
                sText += "\n    " + sFault;
            if (!v.setLost.empty()) {
                std::size_t nSynced = 0;
                for (const std::string& sLost : v.setLost)
                    nSynced += cs.lsetSyncedAt[*setCuts.rbegin()].count(sLost);
                sText += "\n    (at the last of those cuts, " + std::to_string(nSynced) + " of the " +
                         std::to_string(v.setLost.size()) +
                         " lost were in a synced file: a name not on the disk; the rest were never synced)";
            }
            ADD_FAILURE() << sText;
        }
        std::string sSummary;
        for (const auto& [sKind, n] : mKinds)
            sSummary += "\n  " + std::to_string(n) + " x " + sKind;
        EXPECT_TRUE(mFaults.empty()) << sWhat << ": " << mFaults.size() << " unlike crash states fail, at "
                                     << setFailingCuts.size() << " of " << cs.nCuts
                                     << " cut points:" << sSummary;
    }

    TCountingDevice device;
    QTemporaryDir top;
    // The recorded runs' folders, laid out as for GX512 --instance crash.
    std::string sRecordedTop = top.filePath(u"rec"_s).toStdString();
    std::string sDataHome = sRecordedTop + "/data";
    std::string sWork = sDataHome + "/GX512/crash";
};

TEST_F(CrashConsistency, NewDataLogAndItsFirstFlushes)
{
    CheckRun(TRunPlan{}, "a new data log");
}

TEST_F(CrashConsistency, StartThatReplaysTheJournalOfAKilledRun)
{
    TRunPlan killed;
    killed.sWork = sWork;
    killed.sDataHome = sDataHome;
    killed.sSettings = sIniFor(device.HostAndPort());
    killed.sOutFile = top.filePath(u"killed-run.out"_s).toStdString();
    killed.nRecords = 45; // past the first flush, inside the next batch
    killed.iEndSignal = SIGKILL;
    ASSERT_NO_FATAL_FAILURE(RunHarvest(killed));
    ASSERT_TRUE(fs::exists(sWork + "/DtLgGX512.journal"));
    TRunPlan replay;
    CheckRun(replay, "a replayed journal");
}

TEST_F(CrashConsistency, FullFolderSpillsToARescueFile)
{
    TRunPlan full;
    full.sTmpfsOptions = "size=256k,mode=0755";
    CheckRun(full, "a full working folder");
}

TEST_F(CrashConsistency, FolderThatFreesTakesTheRescuedRecordsBack)
{
    TRunPlan freed;
    freed.sTmpfsOptions = "size=256k,mode=0755";
    freed.nFreeAfter = 20;
    freed.nRecords = 90;
    CheckRun(freed, "a full working folder that frees");
}

} // namespace
