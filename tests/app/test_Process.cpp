// The real program, started as a user would start it, and ended by a signal.

#include "tests/common/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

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

    void Start()
    {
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

} // namespace
