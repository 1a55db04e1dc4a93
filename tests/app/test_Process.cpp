// The real program, started as a user would start it, and ended by a signal.

#include "tests/common/GX512Rig.h"
#include "tests/common/LoopbackServers.h"
#include "tests/common/StartedChild.h"
#include "tests/common/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

std::string sSettingsFor(const std::string& sHostAndPort)
{
    return "[MainElements]\r\nIPAddr=" + sHostAndPort +
           "\r\nPage=index.htm\r\nWhereFmtCodeLineIs=8\r\nHowOftenCrudeControl=1\r\n";
}

// Copies the built program into a temporary folder, so that its settings file (beside
// the program) and its data files (in the working folder) are the test's own.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        sProgram = sCopyProgramTo(dir.Path());
        // No device answers here: the cycles' reads fail quickly.
        WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")), "[MainElements]\r\nIPAddr=127.0.0.1:1\r\n");
    }

    // sPlatform empty: no platform is named and there is no display at all. inChild runs in
    // the child process before the program starts.
    void Start(const QString& sPlatform = QStringLiteral("offscreen"),
               const std::function<void()>& inChild = {})
    {
        if (inChild)
            proc.setChildProcessModifier(inChild);
        proc.setWorkingDirectory(dir.Path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* sName : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(sName));
        if (!sPlatform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), sPlatform);
        proc.setProcessEnvironment(env);
        proc.start(sProgram, {});
        ASSERT_TRUE(proc.waitForStarted(10000));
    }

    // The first activation writes the scratch file: from then on the program runs.
    bool WaitUntilStarted() { return boWaitForScratchFileWith("not been read yet"); }

    bool boWaitForScratchFileWith(const std::string& sText, int iMs = 15000)
    {
        QDeadlineTimer deadline(iMs);
        while (!deadline.hasExpired() && proc.state() == QProcess::Running) {
            if (ReadFileBytes(dir.File(QStringLiteral("ScratchFileGX512.txt"))).find(sText) !=
                std::string::npos)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // Sends iSignal and yields how long the program took to end (-1: it did not, in 30 s).
    qint64 msToEndAfter(int iSignal)
    {
        QElapsedTimer t;
        t.start();
        boSignalStartedChild(proc, iSignal);
        if (!proc.waitForFinished(30000))
            return -1;
        return t.elapsed();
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
    boSignalStartedChild(proc, GetParam());
    ASSERT_TRUE(proc.waitForFinished(15000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();

    // The close path flushed the buffer (the run's two heading lines) and saved the settings.
    const std::string sLog = ReadFileBytes(dir.File(QStringLiteral("DtLgGX512.txt")));
    EXPECT_NE(sLog.find("=== Defined data types:\r\n"), std::string::npos) << sLog;
    const std::string sIni = ReadFileBytes(dir.File(QStringLiteral("GX512ini.txt")));
    EXPECT_NE(sIni.find("[GraphCaptions]"), std::string::npos) << sIni;
}

std::string sSignalName(int iSignal)
{
    return iSignal == SIGTERM ? "SIGTERM" : iSignal == SIGINT ? "SIGINT" : "SIGHUP";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBy, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return sSignalName(info.param); });

// With nobody to answer a box, a fault in the settings is told on standard error and the
// program goes on as if OK was pressed: it reads the device and logs the reading.
class HeadlessStart : public ProgramRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeadlessStart, AMalformedColourIsToldOnStandardErrorAndTheDeviceIsRead)
{
    TRawServer device(TRawServer::EMode::Reply, sHttp10Answer(sDevicePageWithDataLine("0512+2150487-0121")));
    WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")),
                   sSettingsFor(device.HostAndPort()) + "[Colors]\r\nPColor 1=FF80\r\n");
    Start(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(boWaitForScratchFileWith("0512+2150487-0121", 20000))
        << "the device was never read; stderr: " << proc.readAllStandardError().toStdString();
    ASSERT_GE(msToEndAfter(SIGTERM), 0);
    EXPECT_EQ(proc.exitCode(), 0);
    const std::string sErr = proc.readAllStandardError().toStdString();
    EXPECT_NE(sErr.find("Error in ini file param colors specification"), std::string::npos) << sErr;
    EXPECT_NE(sErr.find("Faulty spec was for param number 1"), std::string::npos) << sErr;
    // One line a message, with its time, for a terminal or a service's journal.
    const QRegularExpression reLine(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d GX512: .*Faulty spec was for param number 1)"),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(reLine.match(QString::fromStdString(sErr)).hasMatch()) << sErr;
    const std::vector<std::string> lsRecords =
        lsDataLogRecords(ReadFileBytes(dir.File(QStringLiteral("DtLgGX512.txt"))));
    ASSERT_FALSE(lsRecords.empty());
    // Each read's record is also on standard output, a line of its own.
    const std::string sOut = proc.readAllStandardOutput().toStdString();
    EXPECT_NE(sOut.find("\nRecord: " + lsRecords[0] + "\n"), std::string::npos) << sOut;
}

// With no window, nothing waits on the program's thread while the device answers: the
// reads are made on it, and no second thread is woken and handed each read.
TEST_F(ProgramRun, WithNoWindowTheReadsRunOnTheProgramsOneThread)
{
    TRawServer device(TRawServer::EMode::Reply, sHttp10Answer(sDevicePageWithDataLine("0512+2150487-0121")));
    WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")), sSettingsFor(device.HostAndPort()));
    Start();
    ASSERT_TRUE(device.boWaitForRequests(2, 25000ms)) << proc.readAllStandardError().toStdString();
    ASSERT_TRUE(boWaitForScratchFileWith("0512+2150487-0121"));
    const QString sTasks = QStringLiteral("/proc/%1/task").arg(proc.processId());
    const QStringList lsThreads = QDir(sTasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(lsThreads.size(), 1) << lsThreads.join(u' ').toStdString();
    ASSERT_GE(msToEndAfter(SIGTERM), 0);
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    EXPECT_GE(lsDataLogRecords(ReadFileBytes(dir.File(QStringLiteral("DtLgGX512.txt")))).size(), 2u);
}

TEST_F(ProgramRun, AFailedReadSaysWhyOnStandardOutput)
{
    Start(); // the settings name a port where nothing listens
    QDeadlineTimer deadline(20000);
    std::string sOut;
    while (sOut.find("Read failed: ") == std::string::npos && !deadline.hasExpired() &&
           proc.state() == QProcess::Running) {
        proc.waitForReadyRead(100);
        sOut += proc.readAllStandardOutput().toStdString();
    }
    ASSERT_GE(msToEndAfter(SIGTERM), 0);
    sOut += proc.readAllStandardOutput().toStdString();
    EXPECT_NE(sOut.find("\nRead failed: "), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("onnect"), std::string::npos) << "libcurl's reason: " << sOut;
}

// An instance's folders are made for its user alone and its settings file (whose address
// may hold a password) is written 0600 under the usual umask 022; the files it publishes
// keep the umask's mode, so that a web server can read them.
TEST_F(ProgramRun, AnInstanceKeepsItsFoldersAndSettingsPrivate)
{
    const QString sConfig = dir.File(QStringLiteral("config")), sData = dir.File(QStringLiteral("data"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), sConfig);
    env.insert(QStringLiteral("XDG_DATA_HOME"), sData);
    proc.setProcessEnvironment(env);
    proc.setChildProcessModifier([] { ::umask(022); });
    proc.start(sProgram, {QStringLiteral("--instance"), QStringLiteral("lab")});
    ASSERT_TRUE(proc.waitForStarted(10000));
    const QString sWork = sData + QStringLiteral("/GX512/lab");
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(sWork + QStringLiteral("/ScratchFileGX512.txt")) && !deadline.hasExpired() &&
           proc.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_GE(msToEndAfter(SIGTERM), 0) << proc.readAllStandardError().toStdString();

    const auto mode = [](const QString& sPath) -> int {
        struct stat st {};
        if (::stat(QFile::encodeName(sPath).constData(), &st) != 0)
            return -1;
        return int(st.st_mode & 07777);
    };
    for (const QString& s :
         {sConfig, sConfig + QStringLiteral("/GX512"), sConfig + QStringLiteral("/GX512/lab"), sData,
          sData + QStringLiteral("/GX512"), sWork})
        EXPECT_EQ(mode(s), 0700) << s.toStdString();
    const QString sIni = sConfig + QStringLiteral("/GX512/lab/GX512ini.txt");
    EXPECT_EQ(mode(sIni), 0600);
    EXPECT_EQ(mode(sWork + QStringLiteral("/ScratchFileGX512.txt")), 0644);
    EXPECT_EQ(mode(sWork + QStringLiteral("/DtLgGX512.txt")), 0644);

    // Again with the page published: the image and the page, saved at the first cycle,
    // are for a web server to read.
    std::string sSettings = ReadFileBytes(sIni);
    const std::size_t iPublish = sSettings.find("PublishPage=0");
    ASSERT_NE(iPublish, std::string::npos) << sSettings;
    sSettings.replace(iPublish, 13, "PublishPage=1");
    WriteFileBytes(sIni, sSettings);
    proc.start(sProgram, {QStringLiteral("--instance"), QStringLiteral("lab")});
    ASSERT_TRUE(proc.waitForStarted(10000));
    QDeadlineTimer published(20000);
    while (!(QFile::exists(sWork + QStringLiteral("/public/index.html")) &&
             QFile::exists(sWork + QStringLiteral("/tmp.jpg"))) &&
           !published.hasExpired() && proc.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_GE(msToEndAfter(SIGTERM), 0) << proc.readAllStandardError().toStdString();
    EXPECT_EQ(mode(sWork + QStringLiteral("/tmp.jpg")), 0644);
    EXPECT_EQ(mode(sWork + QStringLiteral("/public")), 0755);
    EXPECT_EQ(mode(sWork + QStringLiteral("/public/index.html")), 0644);
    EXPECT_EQ(mode(sIni), 0600);
}

// The harvest's messages are the same, in the same order, whoever shows them: the program
// without a display writes them to standard error, the windows show them in boxes.
TEST_F(ProgramRun, HeadlessAndWindowedShowTheSameMessagesInTheirOrder)
{
    const std::string sIni = "[MainElements]\r\nIPAddr=127.0.0.1:1\r\nHowOftenCrudeControl=often\r\n"
                             "[Colors]\r\nPColor 1=FF80\r\nPColor 3=zz0000\r\nAColor 0=12\r\n"
                             "[Broken\r\n"; // told at the start, and again when the close cannot save
    WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")), sIni);
    Start();
    ASSERT_TRUE(WaitUntilStarted()) << proc.readAllStandardError().toStdString();
    ASSERT_GE(msToEndAfter(SIGTERM), 0);
    QStringList lsHeadless;
    static const QRegularExpression reLine(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d GX512: (.*)$"));
    for (const QString& sLine : QString::fromLocal8Bit(proc.readAllStandardError()).split(QLatin1Char('\n')))
        if (const QRegularExpressionMatch m = reLine.match(sLine); m.hasMatch())
            lsHeadless << m.captured(1).replace(dir.Path(), QStringLiteral("<folder>"));

    const auto rig = RigWithSettings(sIni);
    rig->Activate();
    rig->f1->close();
    QStringList lsWindowed;
    for (QString s : rig->dialogs->lsMessages)
        lsWindowed << s.replace(QStringLiteral("\r\n"), QStringLiteral(" / "))
                          .replace(rig->dir.Path(), QStringLiteral("<folder>"));

    ASSERT_EQ(lsHeadless.size(), 6) << lsHeadless.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lsHeadless.join(QLatin1Char('\n')).toStdString(),
              lsWindowed.join(QLatin1Char('\n')).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Platforms, HeadlessStart, ::testing::Values("offscreen", "minimal", ""),
                         [](const auto& info) {
                             return std::string(*info.param ? info.param : "NoDisplay");
                         });

// The device answers the first read, then holds the next one: silent, or one byte a second.
struct TStuckCase {
    int iSignal;
    TRawServer::EMode eDevice;
};

class EndedWhileTheDeviceHolds : public ProgramRun, public ::testing::WithParamInterface<TStuckCase> {};

TEST_P(EndedWhileTheDeviceHolds, TheFetchIsAbandonedAndEveryRecordIsLogged)
{
    TRawServer device(GetParam().eDevice, sHttp10Answer(sDevicePageWithDataLine("0512+2150487-0121")), 1);
    WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")), sSettingsFor(device.HostAndPort()));
    Start();
    // Reads come 6 s apart: the first is answered, the second is held.
    ASSERT_TRUE(device.boWaitForRequests(2, 25000ms)) << proc.readAllStandardError().toStdString();
    QThread::msleep(300);
    const qint64 ms = msToEndAfter(GetParam().iSignal);
    ASSERT_GE(ms, 0) << "the program did not end";
    std::printf("[          ] ended %lld ms after the signal\n", static_cast<long long>(ms));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    EXPECT_LT(ms, 5000) << "the fetch was not abandoned (the time-out is 90 s)";

    const std::vector<std::string> lsRecords =
        lsDataLogRecords(ReadFileBytes(dir.File(QStringLiteral("DtLgGX512.txt"))));
    ASSERT_EQ(lsRecords.size(), 1u) << "the first read's record, once";
    EXPECT_TRUE(lsRecords[0].ends_with(",    0")) << lsRecords[0];
    EXPECT_NE(ReadFileBytes(dir.File(QStringLiteral("GX512ini.txt"))).find("[GraphCaptions]"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndedWhileTheDeviceHolds,
                         ::testing::Values(TStuckCase{SIGTERM, TRawServer::EMode::Hang},
                                           TStuckCase{SIGINT, TRawServer::EMode::Hang},
                                           TStuckCase{SIGHUP, TRawServer::EMode::Hang},
                                           TStuckCase{SIGTERM, TRawServer::EMode::Trickle},
                                           TStuckCase{SIGINT, TRawServer::EMode::Trickle},
                                           TStuckCase{SIGHUP, TRawServer::EMode::Trickle}),
                         [](const auto& info) {
                             return sSignalName(info.param.iSignal) +
                                    (info.param.eDevice == TRawServer::EMode::Hang ? "_Silent" : "_Trickle");
                         });

// Under a file-size limit the close path's flush runs into it: the write fails with
// "File too large" rather than the signal ending the program in the middle of a record, so
// the part line is cut back, the records go to a rescue file, and the program ends as usual.
TEST_F(ProgramRun, AFileSizeLimitEndsNoRecordHalfWritten)
{
    constexpr rlim_t kcbLimit = 8192;
    const std::string sLog = std::string(kcbLimit - 10, 'x').append("\r\n"); // no room for another line
    WriteFileBytes(dir.File(QStringLiteral("DtLgGX512.txt")), sLog);
    Start(QStringLiteral("offscreen"), [] {
        std::signal(SIGXFSZ, SIG_DFL); // as a user's shell leaves it, whatever this test process does
        const rlimit r{kcbLimit, kcbLimit};
        ::setrlimit(RLIMIT_FSIZE, &r);
    });
    ASSERT_TRUE(WaitUntilStarted()) << proc.readAllStandardError().toStdString();
    boSignalStartedChild(proc, SIGTERM);
    ASSERT_TRUE(proc.waitForFinished(15000));
    const std::string sErr = proc.readAllStandardError().toStdString();
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit) << sErr;
    EXPECT_EQ(proc.exitCode(), 0) << sErr;

    const std::string sLogAfter = ReadFileBytes(dir.File(QStringLiteral("DtLgGX512.txt")));
    EXPECT_TRUE(sLogAfter == sLog) << "the log grew by \""
                                   << sLogAfter.substr(std::min(sLog.size(), sLogAfter.size())) << "\"";
    EXPECT_NE(sErr.find(std::strerror(EFBIG)), std::string::npos) << sErr;
    const QStringList lsRescue =
        QDir(dir.Path()).entryList({QStringLiteral("DtLgGX512-unsaved-*.txt")}, QDir::Files);
    ASSERT_EQ(lsRescue.size(), 1) << sErr;
    const std::string sRescued = ReadFileBytes(dir.File(lsRescue.at(0)));
    EXPECT_EQ(sRescued.rfind("=== Defined data types:\r\n", 0), 0u) << sRescued;
}

// The records of a flush reach the disk before the program goes on: one fdatasync of the
// data-log file per flush that wrote lines, as strace sees the real program make it.
TEST_F(ProgramRun, AFlushThatWroteLinesSyncsTheDataLog)
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
    // In a sanitizer build, LeakSanitizer ends a program that is being traced.
    qputenv("ASAN_OPTIONS", "detect_leaks=0");
    Start();
    ASSERT_TRUE(WaitUntilStarted()) << proc.readAllStandardError().toStdString();
    QProcess strace;
    strace.start(QStringLiteral("strace"), {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-e"),
                                            QStringLiteral("trace=fdatasync"), QStringLiteral("-o"),
                                            dir.File(QStringLiteral("strace.txt")), QStringLiteral("-p"),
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

    boSignalStartedChild(proc, SIGTERM); // the close path flushes the run's heading lines
    ASSERT_TRUE(proc.waitForFinished(15000));
    EXPECT_EQ(proc.exitCode(), 0);
    ASSERT_TRUE(strace.waitForFinished(15000));
    const std::string sTrace = ReadFileBytes(dir.File(QStringLiteral("strace.txt")));
    int nLogSyncs = 0; // lines such as "4242 fdatasync(12</tmp/x/DtLgGX512.txt>) = 0"
    for (const QString& sLine : QString::fromStdString(sTrace).split(u'\n'))
        if (sLine.contains(QStringLiteral("fdatasync(")) &&
            sLine.contains(QStringLiteral("/DtLgGX512.txt>) = 0")))
            ++nLogSyncs;
    EXPECT_EQ(nLogSyncs, 1) << sTrace;
    EXPECT_NE(ReadFileBytes(dir.File(QStringLiteral("DtLgGX512.txt"))).find("=== Defined data types:"),
              std::string::npos);
}

} // namespace
