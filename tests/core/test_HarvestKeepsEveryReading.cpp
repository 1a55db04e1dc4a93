// Not one reading lost or written twice, whatever happens to the process, its folder or
// the clock: real processes killed with SIGKILL, a data log made immutable, a working
// folder removed and made again, two programs started on one folder, a wall clock set
// back, and a page whose lines shifted.

#include "tests/common/CountingDevice.h"
#include "tests/common/FileFaults.h"
#include "tests/common/HarvestRig.h"
#include "tests/common/LoopbackServers.h"
#include "tests/common/OtherUser.h"
#include "tests/common/StartedChild.h"
#include "tests/core/EioShim.h"
#include "tests/core/HarvestLines.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <grp.h>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

namespace {

std::string sIniFor(const std::string& sHostAndPort)
{
    return "[MainElements]\r\nIPAddr=" + sHostAndPort + "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n";
}

// The harvest as a process of its own in sFolder, reading every cycle of msPeriod.
class THarvestProcess {
public:
    THarvestProcess(const QString& sFolder, const QString& sDataHome, int msPeriod = 50,
                    const std::function<void(QProcessEnvironment&)>& more = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"XDG_DATA_HOME"_s, sDataHome);
        if (more)
            more(env);
        m_p.setProcessEnvironment(env);
        m_p.setWorkingDirectory(sFolder);
        m_p.start(QDir(sBuildDir()).filePath(u"tests/core/harvest_child"_s), {QString::number(msPeriod)});
        if (!m_p.waitForStarted(10000))
            throw std::runtime_error("harvest_child did not start");
    }
    ~THarvestProcess()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(10000);
        }
    }
    // Serves the output until n more cycles have ended (or 60 s have gone).
    void WaitForCycles(int n)
    {
        const int nUntil = m_nCycles + n;
        QElapsedTimer t;
        t.start();
        while (m_nCycles < nUntil && t.elapsed() < 60000 && m_p.state() == QProcess::Running) {
            m_p.waitForReadyRead(200);
            Take();
        }
    }
    void Kill()
    {
        boSignalStartedChild(m_p, SIGKILL);
        m_p.waitForFinished(10000);
        Take();
    }
    int Term()
    {
        boSignalStartedChild(m_p, SIGTERM);
        m_p.waitForFinished(20000);
        Take();
        return m_p.exitCode();
    }
    // The records it said it took: on the disk, in the journal, before it said so.
    const std::vector<std::string>& lsTaken() const { return m_lsTaken; }
    // What it told the user (its message boxes go to standard error).
    std::string sTold()
    {
        m_sErr += m_p.readAllStandardError().toStdString();
        return m_sErr;
    }

private:
    void Take()
    {
        m_sOut += m_p.readAllStandardOutput().toStdString();
        std::size_t iEnd;
        while ((iEnd = m_sOut.find('\n')) != std::string::npos) {
            const std::string sLine = m_sOut.substr(0, iEnd);
            m_sOut.erase(0, iEnd + 1);
            if (sLine.rfind("Record: ", 0) == 0)
                m_lsTaken.push_back(sLine.substr(8));
            else if (sLine.rfind("Cycles: ", 0) == 0)
                ++m_nCycles;
        }
    }
    QProcess m_p;
    std::string m_sOut, m_sErr;
    int m_nCycles = 0;
    std::vector<std::string> m_lsTaken;
};

// Every record in the data log and the rescue files of lsFolders, counted.
std::map<std::string, int> RecordsKept(const QStringList& lsFolders)
{
    std::map<std::string, int> m;
    for (const QString& sFolder : lsFolders) {
        QDir dir(sFolder);
        QStringList lsFiles{u"DtLgGX512.txt"_s};
        lsFiles << dir.entryList({u"DtLgGX512-unsaved-*.txt"_s}, QDir::Files);
        for (const QString& sFile : lsFiles)
            if (dir.exists(sFile))
                for (const std::string& s : lsDataLogRecords(ReadFileBytes(dir.filePath(sFile))))
                    if (s.find(',') != std::string::npos && s.rfind("===", 0) != 0)
                        ++m[s];
    }
    return m;
}

void ExpectEachTakenOnceAndNoneTwice(const std::vector<std::string>& lsTaken, const QStringList& lsFolders)
{
    const std::map<std::string, int> mKept = RecordsKept(lsFolders);
    for (const std::string& s : lsTaken) {
        const auto it = mKept.find(s);
        EXPECT_TRUE(it != mKept.end()) << "lost: " << s;
    }
    for (const auto& [s, n] : mKept)
        EXPECT_EQ(n, 1) << "written " << n << " times: " << s;
}

class KeepsEveryReading : public ::testing::Test {
protected:
    KeepsEveryReading()
    {
        QDir().mkpath(sWork);
        WriteFileBytes(QDir(sWork).filePath(u"GX512ini.txt"_s), sIniFor(device.HostAndPort()));
    }
    QStringList Folders() const { return {sWork, QDir(sDataHome).filePath(u"GX512"_s)}; }

    TCountingDevice device;
    QTemporaryDir top;
    QString sWork = top.filePath(u"work"_s);
    QString sDataHome = top.filePath(u"data"_s);
};

// Killed at 20 moments that fall anywhere: in a cycle, in a flush, in a journal write.
TEST_F(KeepsEveryReading, TwentyKillsLoseNoReadingAndWriteNoneTwice)
{
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> msRun(50, 2500);
    std::vector<std::string> lsTaken;
    for (int i = 0; i < 20; ++i) {
        THarvestProcess h(sWork, sDataHome);
        QThread::msleep(unsigned(msRun(rng)));
        h.Kill();
        lsTaken.insert(lsTaken.end(), h.lsTaken().begin(), h.lsTaken().end());
    }
    THarvestProcess last(sWork, sDataHome); // takes back what the last kill left in the journal
    last.WaitForCycles(2);
    EXPECT_EQ(last.Term(), 0);
    lsTaken.insert(lsTaken.end(), last.lsTaken().begin(), last.lsTaken().end());
    ASSERT_GT(lsTaken.size(), 100u) << "too few cycles ran to try the kills";
    ExpectEachTakenOnceAndNoneTwice(lsTaken, Folders());
}

// 100 cycles against a data log that takes no line, then a kill: the records went to a
// rescue file at each failed flush, and the next start writes none of them twice.
TEST_F(KeepsEveryReading, AnImmutableLogThenAKillLosesNothing)
{
    const QString sLog = QDir(sWork).filePath(u"DtLgGX512.txt"_s);
    WriteFileBytes(sLog, "old\r\n");
    std::vector<std::string> lsTaken;
    {
        const TImmutable ro(sLog);
        GX_SKIP_IF_NOT_MADE(ro);
        THarvestProcess h(sWork, sDataHome);
        h.WaitForCycles(100);
        h.Kill();
        lsTaken = h.lsTaken();
        EXPECT_EQ(ReadFileBytes(sLog), "old\r\n");
    }
    ASSERT_GE(lsTaken.size(), 100u);
    THarvestProcess again(sWork, sDataHome);
    again.WaitForCycles(2);
    EXPECT_EQ(again.Term(), 0);
    lsTaken.insert(lsTaken.end(), again.lsTaken().begin(), again.lsTaken().end());
    ExpectEachTakenOnceAndNoneTwice(lsTaken, Folders());
}

// Program, settings and log in one folder, and the folder goes away: the records go to the
// user's data folder; once the folder is made again, the data log is written there again.
TEST_F(KeepsEveryReading, AFolderRemovedAndMadeAgainIsWrittenAgain)
{
    THarvestProcess h(sWork, sDataHome);
    h.WaitForCycles(5);
    ASSERT_TRUE(QDir(sWork).removeRecursively());
    h.WaitForCycles(40); // a flush or two fall while the folder is away
    ASSERT_TRUE(QDir().mkpath(sWork));
    h.WaitForCycles(70);
    EXPECT_EQ(h.Term(), 0);
    ASSERT_GE(h.lsTaken().size(), 110u);
    ExpectEachTakenOnceAndNoneTwice(h.lsTaken(), Folders());
    // The records taken after the folder came back are in its new data log.
    const std::map<std::string, int> mInLog = RecordsKept({sWork});
    EXPECT_EQ(mInLog.count(h.lsTaken().back()), 1u);
    // What the folder's absence sent to rescue files is back in the log, and those are gone.
    EXPECT_TRUE(
        QDir(QDir(sDataHome).filePath(u"GX512"_s)).entryList({u"DtLgGX512-unsaved-*.txt"_s}).isEmpty());
    EXPECT_EQ(mInLog.count(h.lsTaken()[10]), 1u);
    // ... in the order they were taken: the rescued ones before those taken since.
    std::map<std::string, std::size_t> miTaken;
    for (std::size_t i = 0; i < h.lsTaken().size(); ++i)
        miTaken[h.lsTaken()[i]] = i;
    std::vector<std::size_t> viOrder;
    for (const std::string& sRecord :
         lsDataLogRecords(ReadFileBytes(QDir(sWork).filePath(u"DtLgGX512.txt"_s))))
        if (const auto it = miTaken.find(sRecord); it != miTaken.end())
            viOrder.push_back(it->second);
    EXPECT_TRUE(std::is_sorted(viOrder.begin(), viOrder.end()));
}

// The real program, twice on one folder: the second says who harvests there and ends,
// having written nothing.
TEST(OneHarvesterPerFolder, TheSecondRefusesAndTouchesNothing)
{
    TCountingDevice device;
    QTemporaryDir dir;
    const QString sProgram = sCopyProgramTo(dir.path());
    WriteFileBytes(dir.filePath(u"GX512ini.txt"_s), sIniFor(device.HostAndPort()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(dir.path());
    first.start(sProgram, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(dir.filePath(u"ScratchFileGX512.txt"_s)) && t.elapsed() < 10000)
        QThread::msleep(20);
    QThread::msleep(200);

    // What the folder holds now, byte for byte; the first one's first cycle is seconds away.
    std::map<QString, std::string> mBefore;
    for (const QString& s : QDir(dir.path()).entryList(QDir::Files))
        mBefore[s] = ReadFileBytes(dir.filePath(s));
    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(dir.path());
    second.start(sProgram, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 1);
    const QString sErr = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_TRUE(sErr.contains(QStringLiteral("Another GX512 (process %1)").arg(first.processId())))
        << sErr.toStdString();
    std::map<QString, std::string> mAfter;
    for (const QString& s : QDir(dir.path()).entryList(QDir::Files))
        mAfter[s] = ReadFileBytes(dir.filePath(s));
    EXPECT_EQ(mAfter, mBefore);

    boSignalStartedChild(first, SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
}

// ---- A lock that cannot be taken ----

struct TLockFault {
    const char* sName;
    void (*make)(const QString& sDir); // what is at the lock's name, or done to the folder
    bool boAsNobody;                   // the program runs as another user than the files'
    bool boImmutableFolder;            // the folder takes no new file
};

void PrintTo(const TLockFault& c, std::ostream* os)
{
    *os << c.sName;
}

class LockFault : public ::testing::TestWithParam<TLockFault> {};

// A lock that cannot be taken, for whatever reason, ends the start as another harvester
// does: exit 1, a message naming the lock file and why, and nothing written.
TEST_P(LockFault, TheStartEndsWithoutWritingAndSaysWhy)
{
    const TLockFault& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "the faults are made as root";
    TCountingDevice device;
    QTemporaryDir top;
    const QString sDir = top.filePath(u"work"_s);
    ASSERT_TRUE(QDir().mkpath(sDir));
    const QString sProgram = sCopyProgramTo(sDir);
    WriteFileBytes(QDir(sDir).filePath(u"GX512ini.txt"_s), sIniFor(device.HostAndPort()));
    WriteFileBytes(QDir(sDir).filePath(u"DtLgGX512.txt"_s), "old\r\n");
    if (c.boAsNobody) {
        ASSERT_EQ(::chmod(QFile::encodeName(top.path()).constData(), 0755), 0);
        for (const QString& s : QDir(sDir).entryList(QDir::Files))
            ASSERT_EQ(::chown(QFile::encodeName(QDir(sDir).filePath(s)).constData(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(QFile::encodeName(sDir).constData(), kNobody, kNobody), 0);
    }
    if (c.make)
        c.make(sDir);
    std::map<QString, std::string> mBefore;
    for (const QString& s : QDir(sDir).entryList(QDir::Files | QDir::Hidden))
        mBefore[s] = ReadFileBytes(QDir(sDir).filePath(s));
    std::unique_ptr<TImmutable> ro;
    if (c.boImmutableFolder) {
        ro = std::make_unique<TImmutable>(sDir);
        GX_SKIP_IF_NOT_MADE(*ro);
    }
    QProcess gx;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_DATA_HOME"_s, top.filePath(u"data"_s));
    env.insert(u"HOME"_s, top.filePath(u"home"_s));
    gx.setProcessEnvironment(env);
    gx.setWorkingDirectory(sDir);
    if (c.boAsNobody)
        gx.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(126);
        });
    gx.start(sProgram, {});
    ASSERT_TRUE(gx.waitForStarted(10000));
    const bool boEnded = gx.waitForFinished(10000);
    if (!boEnded) {
        gx.kill();
        gx.waitForFinished(5000);
    }
    ro.reset();
    ASSERT_TRUE(boEnded) << "it harvested without its lock";
    EXPECT_EQ(gx.exitCode(), 1);
    const std::string sErr = gx.readAllStandardError().toStdString();
    EXPECT_NE(sErr.find(QDir(sDir).filePath(u"DtLgGX512.lock"_s).toStdString()), std::string::npos) << sErr;
    EXPECT_NE(sErr.find("it ends without writing anything"), std::string::npos) << sErr;
    std::map<QString, std::string> mAfter;
    for (const QString& s : QDir(sDir).entryList(QDir::Files | QDir::Hidden))
        mAfter[s] = ReadFileBytes(QDir(sDir).filePath(s));
    EXPECT_EQ(mAfter, mBefore);
    EXPECT_FALSE(QDir(top.filePath(u"data"_s)).exists());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockFault,
    ::testing::Values(
        TLockFault{
            "ALockFileOfRoot",
            [](const QString& sDir) { WriteFileBytes(QDir(sDir).filePath(u"DtLgGX512.lock"_s), "123\n"); },
            true, false},
        TLockFault{"AFolderAtTheLocksName",
                   [](const QString& sDir) { ASSERT_TRUE(QDir(sDir).mkdir(u"DtLgGX512.lock"_s)); }, false,
                   false},
        TLockFault{"ALinkAtTheLocksName",
                   [](const QString& sDir) {
                       ASSERT_EQ(
                           ::symlink("/nonexistent/lock",
                                     QFile::encodeName(QDir(sDir).filePath(u"DtLgGX512.lock"_s)).constData()),
                           0);
                   },
                   false, false},
        TLockFault{"AFolderThatTakesNoNewFile", nullptr, false, true}),
    [](const auto& info) { return std::string(info.param.sName); });

// ---- The disk fails under the program ----

bool boHas(const std::string& s, const std::string& sPart)
{
    return s.find(sPart) != std::string::npos;
}

std::vector<QString> lsRescueFilesIn(const QStringList& lsFolders)
{
    std::vector<QString> ls;
    for (const QString& sFolder : lsFolders)
        for (const QString& s : QDir(sFolder).entryList({u"DtLgGX512-unsaved-*.txt"_s}, QDir::Files))
            ls.push_back(QDir(sFolder).filePath(s));
    return ls;
}

// EIO from the data log's sync: a failed flush, spilled and told; once the sync works
// again the rescued readings rejoin the log, each once.
TEST_F(KeepsEveryReading, AFailedSyncOfTheLogIsAFailedFlushSpilledAndTold)
{
    const QString sFlag = top.filePath(u"eio-now"_s);
    WriteFileBytes(sFlag, "");
    THarvestProcess h(sWork, sDataHome, 50, [&](QProcessEnvironment& env) { PreloadEioShim(env, sFlag); });
    h.WaitForCycles(75); // two flushes meet the failing sync
    const std::string sDuring = h.sTold();
    ASSERT_FALSE(lsRescueFilesIn(Folders()).empty()) << sDuring;
    QFile::remove(sFlag);
    h.WaitForCycles(40);
    EXPECT_EQ(h.Term(), 0);
    ASSERT_GE(h.lsTaken().size(), 100u);
    ExpectEachTakenOnceAndNoneTwice(h.lsTaken(), Folders());
    EXPECT_TRUE(boHas(sDuring, "could not be written to the data-log file")) << sDuring;
    EXPECT_TRUE(boHas(sDuring, std::strerror(EIO))) << sDuring;
    EXPECT_TRUE(lsRescueFilesIn(Folders()).empty()); // back in the log
    EXPECT_TRUE(boHas(h.sTold(), "are now in the data-log file")) << h.sTold();
}

// A working folder on a small disk that fills while the journal grows, and one full from
// the start: every reading is kept (in the log, or a rescue file in the user's data
// folder), the user hears once that the journal no longer keeps them, and no message
// names a place that does not hold them.
class FullDisk : public ::testing::TestWithParam<bool> {};

TEST_P(FullDisk, EveryReadingIsKeptAndEachMessageIsTrue)
{
    const bool boFullFromTheStart = GetParam();
    const TSmallTmpfs disk(256 * 1024);
    GX_SKIP_IF_NOT_MADE(disk);
    TCountingDevice device;
    QTemporaryDir data;
    WriteFileBytes(disk.File(u"GX512ini.txt"_s), sIniFor(device.HostAndPort()));
    const QStringList lsFolders{disk.Path(), QDir(data.path()).filePath(u"GX512"_s)};
    if (boFullFromTheStart)
        disk.Fill();
    std::vector<std::string> lsTaken;
    std::string sTold;
    {
        THarvestProcess h(disk.Path(), data.path());
        if (!boFullFromTheStart) {
            h.WaitForCycles(5);
            disk.Fill();
        }
        h.WaitForCycles(120); // the journal's last block fills, and flushes fail
        if (boFullFromTheStart) {
            EXPECT_EQ(h.Term(), 0);
        } else {
            h.Kill();
        }
        lsTaken = h.lsTaken();
        sTold = h.sTold();
    }
    // With the disk full from the start the journal takes nothing; filled mid-run, the page
    // its emptying frees may keep it going. Either way no message says it holds what it does not.
    if (boFullFromTheStart) {
        EXPECT_TRUE(boHas(sTold, "no longer keeps the records")) << sTold;
    }
    if (boHas(sTold, "no longer keeps the records")) {
        EXPECT_FALSE(boHas(sTold, "kept in the buffer and in the journal")) << sTold;
    }
    disk.Free();
    THarvestProcess again(disk.Path(), data.path()); // takes back what the journal held
    again.WaitForCycles(2);
    EXPECT_EQ(again.Term(), 0);
    lsTaken.insert(lsTaken.end(), again.lsTaken().begin(), again.lsTaken().end());
    ASSERT_GE(lsTaken.size(), 100u);
    ExpectEachTakenOnceAndNoneTwice(lsTaken, lsFolders);
}

INSTANTIATE_TEST_SUITE_P(Moments, FullDisk, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FullFromTheStart" : "FillsMidRun"; });

// `GX512 | head -n 3`: its standard output, a pipe, closes after three lines; the harvest
// goes on, and a SIGTERM later flushes every reading.
TEST(ClosedStandardOutput, TheHarvestGoesOnAndTheCloseFlushesEveryReading)
{
    TCountingDevice device;
    QTemporaryDir dir;
    const std::string sProgram = QFile::encodeName(sCopyProgramTo(dir.path())).toStdString();
    WriteFileBytes(dir.filePath(u"GX512ini.txt"_s), sIniFor(device.HostAndPort()));
    const std::string sDir = QFile::encodeName(dir.path()).toStdString();
    const std::string sData = sDir + "/data";
    int aiPipe[2];
    ASSERT_EQ(::pipe(aiPipe), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(aiPipe[1], STDOUT_FILENO);
        ::close(aiPipe[0]);
        ::close(aiPipe[1]);
        ::signal(SIGPIPE, SIG_DFL); // as a shell starts it
        if (::chdir(sDir.c_str()) != 0)
            ::_exit(126);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_DATA_HOME", sData.c_str(), 1);
        ::execl(sProgram.c_str(), sProgram.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    ::close(aiPipe[1]);
    // Three lines, then the read end closes, as head does.
    int nLines = 0;
    char c;
    while (nLines < 3 && ::read(aiPipe[0], &c, 1) == 1)
        nLines += c == '\n' ? 1 : 0;
    ::close(aiPipe[0]);
    ASSERT_EQ(nLines, 3);
    const unsigned nAtClose = device.nServed();
    QElapsedTimer t;
    t.start();
    int iStatus = 0;
    pid_t iEnded = 0;
    while (device.nServed() < nAtClose + 2 && t.elapsed() < 30000 &&
           (iEnded = ::waitpid(pid, &iStatus, WNOHANG)) == 0)
        QThread::msleep(50);
    ASSERT_EQ(iEnded, 0) << "the program ended when its output closed, status " << iStatus;
    EXPECT_GE(device.nServed(), nAtClose + 2) << "the harvest stopped reading";
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(::waitpid(pid, &iStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(iStatus)) << "ended by signal " << (WIFSIGNALED(iStatus) ? WTERMSIG(iStatus) : 0);
    EXPECT_EQ(WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1, 0);
    const std::map<std::string, int> mKept = RecordsKept({dir.path()});
    EXPECT_GE(mKept.size() + 1, std::size_t(device.nServed())); // a read cut short by the close at most
    for (const auto& [s, n] : mKept)
        EXPECT_EQ(n, 1) << s;
}

// ---- The clock and the page's lines, in one process ----

std::string sPageFile(const THarvestRig& rig)
{
    return ReadFileBytes(rig.dir.File(u"public/index.html"_s));
}

// The wall clock set back an hour while the device fails: the last reading does not
// become new again, the page turns stale, the data log says from when to when the clock
// moved, and the bars are not drawn a second time.
TEST(ClockSetBack, ThePageTurnsStaleAndNoBarIsDrawnTwice)
{
    TPageServer device;
    device.Set("/index.htm", {200, sDevicePageWithDataLine("0512+2150487-0121"), {}});
    THarvestRig rig([&](TGX512Seams&, const TTempWorkDir& dir) {
        WriteFileBytes(dir.File(u"GX512ini.txt"_s),
                       sIniFor(device.HostAndPort()) +
                           "SaveToStaticFN=graph\r\n[OtherParamSettings]\r\nPublishPage=1\r\n");
    });
    rig.clock.dtNow = QDateTime(QDate(2026, 12, 16), QTime(0, 20)); // the midnight bar is drawn
    rig.core->InitBoDoSincesEtc();
    rig.Activate();
    const auto Step = [&](int n) {
        for (int i = 0; i < n; ++i) {
            rig.clock.dtNow = rig.clock.dtNow.addSecs(6);
            rig.RunCycles(1);
        }
    };
    Step(3);
    ASSERT_TRUE(sPageFile(rig).find("Current: read within") != std::string::npos);
    device.Set("/index.htm", {404, "gone", {}});
    rig.clock.StepWallClock(-3600'000); // 23:20 of the day before
    Step(20);
    const std::string sPage = sPageFile(rig);
    EXPECT_EQ(sPage.find("Current: read within"), std::string::npos);
    EXPECT_NE(sPage.find("STALE: the last reading is"), std::string::npos);

    // Through "midnight" again: no second midnight bar.
    const auto nMagentaColumns = [&] {
        int n = 0;
        for (int x = 0; x < kiGraphWidth; ++x)
            n += (rig.core->GraphPicture().pixel(x, kiGraphHeight / 2) & 0xFFFFFF) ==
                 (ColorToQRgb(kclGraphMnB) & 0xFFFFFF);
        return n;
    };
    const int nBefore = nMagentaColumns();
    // On to just past midnight, both clocks together: time passing, no step.
    rig.clock.dtNow = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 30));
    THarvestSettings s = rig.core->Settings();
    s.boDebugMode = true; // a scroll in each cycle
    rig.core->SetSettings(s);
    for (int i = 0; i < 3; ++i)
        Step(1);
    EXPECT_EQ(nMagentaColumns(), nBefore);
    rig.core->RequestClose();
    const std::string sLog = ReadFileBytes(rig.dir.File(u"DtLgGX512.txt"_s));
    EXPECT_NE(sLog.find("=== Clock moved from 2026-12-16 00:20:"), std::string::npos) << sLog;
}

// A page with LF CR line ends: every line break counts twice, and the format line stands
// where the data line should. Its record is kept, but it is no reading.
TEST(ShiftedLines, APageWithLfCrIsNoReading)
{
    TPageServer device;
    device.Set("/index.htm", {200, sDevicePageWithDataLine("0512+2150487-0121"), {}});
    THarvestRig rig([&](TGX512Seams&, const TTempWorkDir& dir) {
        WriteFileBytes(dir.File(u"GX512ini.txt"_s), sIniFor(device.HostAndPort()));
    });
    std::vector<TCycleOutcome> lOutcomes;
    QObject::connect(rig.core, &THarvest::CycleEnded,
                     [&](const TCycleOutcome& o) { lOutcomes.push_back(o); });
    rig.Activate();
    rig.RunCycles(1);
    const QDateTime dtGood = rig.core->dtLastReading();
    ASSERT_TRUE(dtGood.isValid());
    device.Set("/index.htm", {200, sDevicePageWithDataLine("0512+2150487-0121", "\n\r"), {}});
    rig.clock.dtNow = rig.clock.dtNow.addSecs(6);
    rig.RunCycles(1);

    ASSERT_EQ(lOutcomes.size(), 2u);
    EXPECT_TRUE(lOutcomes[0].boReadOk);
    EXPECT_TRUE(lOutcomes[0].sReadWarning.empty());
    EXPECT_FALSE(lOutcomes[1].boReadOk);
    EXPECT_NE(lOutcomes[1].sReadWarning.find("Not a reading"), std::string::npos);
    EXPECT_EQ(rig.core->dtLastReading(), dtGood); // the stale mark still counts from the good one
    EXPECT_EQ(rig.core->Metrics().liReadsRejected, 1u);
    EXPECT_EQ(rig.core->Metrics().oboLastReadOk, false);
    EXPECT_EQ(rig.core->RecordBuffer().count(), 2 + 2); // the headings and both records
}

// A start leaves every file of the user's alone, whatever its name: one that an older
// write test would have taken for its own, and a link of that name.
TEST(StartUp, LeavesAFileAndALinkAtTheOldProbeNameUntouched)
{
    THarvestRig rig([](TGX512Seams&, const TTempWorkDir& dir) {
        WriteFileBytes(dir.File(u"tmp.jpgx"_s), "MINE");
        WriteFileBytes(dir.File(u"precious.txt"_s), "PRECIOUS");
        QFile::link(dir.File(u"precious.txt"_s), dir.File(u"graph.jpgx"_s));
        WriteFileBytes(dir.File(u"GX512ini.txt"_s), "[MainElements]\r\nSaveToStaticFN=graph\r\n");
    });
    rig.Activate();
    EXPECT_TRUE(rig.core->boCanWriteToImageFile());
    EXPECT_EQ(ReadFileBytes(rig.dir.File(u"tmp.jpgx"_s)), "MINE");
    EXPECT_EQ(ReadFileBytes(rig.dir.File(u"precious.txt"_s)), "PRECIOUS");
    EXPECT_TRUE(QFileInfo(rig.dir.File(u"graph.jpgx"_s)).isSymLink());
}

} // namespace
