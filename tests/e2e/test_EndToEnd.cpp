// The real GX512 program against the device simulator: its first cycle reads the page
// into the scratch file, and the record of that read reaches the data-log file at close.

#include "tests/common/SimProcess.h"
#include "tests/common/StartedChild.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<std::string> lsLinesOf(const std::string& s)
{
    std::vector<std::string> ls;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = s.find('\n', i);
        if (j == std::string::npos)
            j = s.size();
        std::string sLine = s.substr(i, j - i);
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.pop_back();
        ls.push_back(sLine);
        i = j + 1;
    }
    return ls;
}

// The scratch file's bytes once they hold the device's page, or as they stand after 20 s or
// when the program ends. The first tick comes 6 s after the main window's first activation.
std::string sWaitForDevicePage(const QProcess& gx, const QString& sScratch)
{
    std::string sPage;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000 && gx.state() == QProcess::Running) {
        sPage = ReadFileBytes(sScratch);
        if (sPage.find("hhhhsttthhhhstttb") != std::string::npos)
            break;
        QThread::msleep(100);
    }
    return sPage;
}

TEST(EndToEnd, TheFirstCycleReadsTheSimulatorAndLogsARecord)
{
    TSimProcess sim;
    TTempWorkDir dir;
    const QString sProgram = sCopyProgramTo(dir.Path());
    WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")),
                   "[MainElements]\r\nIPAddr=" + sim.HostAndPort() +
                       "\r\nPage=index.htm\r\nWhereFmtCodeLineIs=8\r\n");

    QProcess gx;
    gx.setProgram(sProgram);
    gx.setWorkingDirectory(dir.Path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    gx.setProcessEnvironment(env);
    gx.setProcessChannelMode(QProcess::ForwardedChannels);
    gx.start();
    ASSERT_TRUE(gx.waitForStarted(10000)) << gx.errorString().toStdString();

    const std::string sPage = sWaitForDevicePage(gx, dir.File(QStringLiteral("ScratchFileGX512.txt")));
    const std::vector<std::string> lsPage = lsLinesOf(sPage);
    boSignalStartedChild(gx, SIGTERM);
    ASSERT_TRUE(gx.waitForFinished(15000));
    EXPECT_EQ(gx.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gx.exitCode(), 0);

    ASSERT_GE(lsPage.size(), 9u) << "the scratch file never held the device's page: " << sPage;
    EXPECT_EQ(lsPage[7], "hhhhsttthhhhstttb");
    const std::string& d = lsPage[8];
    ASSERT_EQ(d.size(), 17u) << d;
    const std::string sExpectedTail = ",0,255," + d.substr(0, 4) + ", " + d.substr(4, 4) + "," +
                                      d.substr(8, 4) + ", " + d.substr(12, 4) + "," + d.substr(16, 1) +
                                      ",    0";

    const std::vector<std::string> lsLog =
        lsLinesOf(ReadFileBytes(dir.File(QStringLiteral("DtLgGX512.txt"))));
    int nRecords = 0;
    for (const std::string& s : lsLog)
        if (s.size() > sExpectedTail.size() && s.ends_with(sExpectedTail))
            ++nRecords;
    EXPECT_EQ(nRecords, 1) << "no record of cycle 0 for the data line " << d << " in DtLgGX512.txt";
}

// A user who may write the files in the working folder but make no new file there: the
// pages go into the existing scratch file and the records into the existing log. The
// program runs as the unprivileged user "nobody" (setuid in the started child), so that
// file modes hold as they would for a user.
TEST(EndToEnd, AWorkingFolderThatTakesNoNewFileStillLogsEveryReading)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running the program as another user needs root";
    constexpr uid_t kNobody = 65534;
    TSimProcess sim;
    TTempWorkDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.Path()).constData(), 0755), 0);
    // The program's own folder is the user's; the working folder is not, but its two files are.
    ASSERT_TRUE(QDir(dir.Path()).mkdir(QStringLiteral("program")) &&
                QDir(dir.Path()).mkdir(QStringLiteral("work")));
    const QString sProgram = sCopyProgramTo(dir.File(QStringLiteral("program")));
    const QString sIni = dir.File(QStringLiteral("program/GX512ini.txt"));
    WriteFileBytes(sIni, "[MainElements]\r\nIPAddr=" + sim.HostAndPort() + "\r\nWhereFmtCodeLineIs=8\r\n");
    for (const QString& s : {dir.File(QStringLiteral("program")), sProgram, sIni})
        ASSERT_EQ(::chown(QFile::encodeName(s).constData(), kNobody, kNobody), 0);
    const QString sWork = dir.File(QStringLiteral("work"));
    for (const char* sName : {"DtLgGX512.txt", "ScratchFileGX512.txt", "DtLgGX512.lock"}) {
        WriteFileBytes(QDir(sWork).filePath(QLatin1String(sName)), "");
        ASSERT_EQ(::chmod(QFile::encodeName(QDir(sWork).filePath(QLatin1String(sName))).constData(), 0666),
                  0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(sWork).constData(), 0555), 0);

    QProcess gx;
    gx.setProgram(sProgram);
    gx.setWorkingDirectory(sWork);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), dir.File(QStringLiteral("program")));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    gx.setProcessEnvironment(env);
    gx.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(126);
    });
    gx.start();
    ASSERT_TRUE(gx.waitForStarted(10000)) << gx.errorString().toStdString();

    const std::string sPage =
        sWaitForDevicePage(gx, QDir(sWork).filePath(QStringLiteral("ScratchFileGX512.txt")));
    boSignalStartedChild(gx, SIGTERM);
    ASSERT_TRUE(gx.waitForFinished(15000));
    const std::string sErr = gx.readAllStandardError().toStdString();
    EXPECT_EQ(gx.exitCode(), 0) << sErr;
    ::chmod(QFile::encodeName(sWork).constData(), 0755); // so that the folder can be removed

    const std::vector<std::string> lsPage = lsLinesOf(sPage);
    ASSERT_GE(lsPage.size(), 9u) << "the scratch file never held the device's page: " << sPage << sErr;
    const std::string sLog = ReadFileBytes(QDir(sWork).filePath(QStringLiteral("DtLgGX512.txt")));
    EXPECT_NE(sLog.find("=== Defined data types:\r\n"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find(lsPage[8].substr(0, 4) + ", "), std::string::npos)
        << "no record of the read in " << sLog;
    EXPECT_EQ(QDir(sWork).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("DtLgGX512.lock"), QStringLiteral("DtLgGX512.txt"),
                           QStringLiteral("ScratchFileGX512.txt")}));
}

} // namespace
