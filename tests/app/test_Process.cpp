// The real program, started as a user would start it, and ended by a signal.

#include "tests/common/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include <sys/resource.h>

namespace {

// Copies the built program into a temporary folder, so that its settings file (beside
// the program) and its data files (in the working folder) are the test's own.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString sBuilt = qEnvironmentVariable("GX512_BUILD_DIR") + "/GX512";
        ASSERT_TRUE(QFile::exists(sBuilt)) << sBuilt.toStdString();
        sProgram = dir.File("GX512");
        ASSERT_TRUE(QFile::copy(sBuilt, sProgram));
        // No device answers here: the cycles' reads fail quickly.
        WriteFileBytes(dir.File("GX512ini.txt"), "[MainElements]\r\nIPAddr=127.0.0.1:1\r\n");
    }

    void Start(const std::function<void()>& inChild = {})
    {
        if (inChild)
            proc.setChildProcessModifier(inChild);
        proc.setWorkingDirectory(dir.Path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        proc.setProcessEnvironment(env);
        proc.start(sProgram, {});
        ASSERT_TRUE(proc.waitForStarted(10000));
    }

    // The first activation writes the scratch file: from then on the program runs.
    bool WaitUntilStarted()
    {
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            if (ReadFileBytes(dir.File("ScratchFileGX512.txt")).find("not been read yet") !=
                std::string::npos)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    TTempWorkDir dir;
    QString sProgram;
    QProcess proc;
};

class EndedBy : public ProgramRun, public ::testing::WithParamInterface<int> {};

TEST_P(EndedBy, SignalClosesThroughTheClosePathAndExitsZero)
{
    Start();
    ASSERT_TRUE(WaitUntilStarted()) << proc.readAllStandardError().toStdString();
    ::kill(pid_t(proc.processId()), GetParam());
    ASSERT_TRUE(proc.waitForFinished(15000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();

    // The close path flushed the buffer (the run's two heading lines) and saved the settings.
    const std::string sLog = ReadFileBytes(dir.File("DtLgGX512.txt"));
    EXPECT_NE(sLog.find("=== Defined data types:\r\n"), std::string::npos) << sLog;
    const std::string sIni = ReadFileBytes(dir.File("GX512ini.txt"));
    EXPECT_NE(sIni.find("[GraphCaptions]"), std::string::npos) << sIni;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBy, ::testing::Values(SIGTERM, SIGINT, SIGHUP), [](const auto& info) {
    return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGHUP");
});

// Under a file-size limit the close path's flush runs into it: the write fails with
// "File too large" rather than the signal ending the program in the middle of a record, so
// the part line is cut back, the records go to a rescue file, and the program ends as usual.
TEST_F(ProgramRun, AFileSizeLimitEndsNoRecordHalfWritten)
{
    constexpr rlim_t kcbLimit = 8192;
    const std::string sLog = std::string(kcbLimit - 10, 'x').append("\r\n"); // no room for another line
    WriteFileBytes(dir.File("DtLgGX512.txt"), sLog);
    Start([] {
        std::signal(SIGXFSZ, SIG_DFL); // as a user's shell leaves it, whatever this test process does
        const rlimit r{kcbLimit, kcbLimit};
        ::setrlimit(RLIMIT_FSIZE, &r);
    });
    ASSERT_TRUE(WaitUntilStarted()) << proc.readAllStandardError().toStdString();
    ::kill(pid_t(proc.processId()), SIGTERM);
    ASSERT_TRUE(proc.waitForFinished(15000));
    const std::string sErr = proc.readAllStandardError().toStdString();
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit) << sErr;
    EXPECT_EQ(proc.exitCode(), 0) << sErr;

    const std::string sLogAfter = ReadFileBytes(dir.File("DtLgGX512.txt"));
    EXPECT_TRUE(sLogAfter == sLog) << "the log grew by \""
                                   << sLogAfter.substr(std::min(sLog.size(), sLogAfter.size())) << "\"";
    EXPECT_NE(sErr.find("File too large"), std::string::npos) << sErr;
    const QStringList lsRescue = QDir(dir.Path()).entryList({"DtLgGX512-unsaved-*.txt"}, QDir::Files);
    ASSERT_EQ(lsRescue.size(), 1) << sErr;
    const std::string sRescued = ReadFileBytes(dir.File(lsRescue.at(0)));
    EXPECT_EQ(sRescued.rfind("=== Defined data types:\r\n", 0), 0u) << sRescued;
}

// The records of a flush reach the disk before the program goes on: one fdatasync of the
// data-log file per flush that wrote lines, as strace sees the real program make it.
TEST_F(ProgramRun, AFlushThatWroteLinesSyncsTheDataLog)
{
    if (QStandardPaths::findExecutable("strace").isEmpty())
        GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
    Start();
    ASSERT_TRUE(WaitUntilStarted()) << proc.readAllStandardError().toStdString();
    QProcess strace;
    strace.start("strace", {"-f", "-y", "-e", "trace=fdatasync", "-o", dir.File("strace.txt"), "-p",
                            QString::number(proc.processId())});
    ASSERT_TRUE(strace.waitForStarted(10000));
    QDeadlineTimer deadline(10000);
    QByteArray baStraceErr;
    while (!baStraceErr.contains("attached") && !deadline.hasExpired() &&
           strace.state() == QProcess::Running) {
        strace.waitForReadyRead(100);
        baStraceErr += strace.readAllStandardError();
    }
    if (!baStraceErr.contains("attached"))
        GTEST_SKIP() << "strace cannot attach here: " << baStraceErr.toStdString();

    ::kill(pid_t(proc.processId()), SIGTERM); // the close path flushes the run's heading lines
    ASSERT_TRUE(proc.waitForFinished(15000));
    EXPECT_EQ(proc.exitCode(), 0);
    ASSERT_TRUE(strace.waitForFinished(15000));
    const std::string sTrace = ReadFileBytes(dir.File("strace.txt"));
    int nLogSyncs = 0; // lines such as "4242 fdatasync(12</tmp/x/DtLgGX512.txt>) = 0"
    for (const QString& sLine : QString::fromStdString(sTrace).split('\n'))
        if (sLine.contains("fdatasync(") && sLine.contains("/DtLgGX512.txt>) = 0"))
            ++nLogSyncs;
    EXPECT_EQ(nLogSyncs, 1) << sTrace;
    EXPECT_NE(ReadFileBytes(dir.File("DtLgGX512.txt")).find("=== Defined data types:"), std::string::npos);
}

} // namespace
