// Another user's link at the data log's name in a shared working folder, one that points
// nowhere yet: the harvest neither follows it (it would make a file where that user chose)
// nor takes it for a log that is still missing (which ends the harvest, so another user
// could stop it). It is a refused write like any other: told once, each flush spilled,
// and once the link is gone the next flush writes the log again, rescued readings first.

#include "tests/common/CountingDevice.h"
#include "tests/common/OtherUser.h"
#include "tests/common/StartedChild.h"
#include "tests/common/TestSupport.h"
#include "tests/core/EioShim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <thread>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

namespace {

std::size_t nCount(const std::string& s, const std::string& sWhat)
{
    std::size_t n = 0;
    for (std::size_t i = s.find(sWhat); i != std::string::npos; i = s.find(sWhat, i + 1))
        ++n;
    return n;
}

// Reads the harvest child's standard output into sOut until n more cycles have ended, it has
// ended, or a minute has passed.
void WaitForCycles(QProcess& p, std::string& sOut, std::size_t n)
{
    const std::size_t nUntil = nCount(sOut, "Cycles: ") + n;
    QElapsedTimer t;
    t.start();
    while (nCount(sOut, "Cycles: ") < nUntil && t.elapsed() < 60000 && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        sOut += p.readAllStandardOutput().toStdString();
    }
}

TEST(SharedFolderHarvest, AnotherUsersDanglingLinkAtTheLogIsRefusedAndTheHarvestGoesOn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's links need root to make";
    TCountingDevice device;
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(top.path()).constData(), 0755), 0);
    const std::string sWork = top.path().toStdString() + "/work";
    const std::string sPrivate = top.path().toStdString() + "/private";
    ASSERT_EQ(::mkdir(sWork.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(sWork.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(sPrivate.c_str(), 0700), 0);
    const QString qsWork = QString::fromStdString(sWork);
    WriteFileBytes(qsWork + u"/GX512ini.txt"_s, "[MainElements]\r\nIPAddr=" + device.HostAndPort() +
                                                    "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n");
    const std::string sLog = sWork + "/DtLgGX512.txt", sWhere = sPrivate + "/made-by-the-link";
    ASSERT_TRUE(boPlantLinkAsNobody(sWhere, sLog));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_DATA_HOME"_s, top.filePath(u"data"_s));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(qsWork);
    p.start(QDir(sBuildDir()).filePath(u"tests/core/harvest_child"_s), {u"50"_s});
    ASSERT_TRUE(p.waitForStarted(10000));
    std::string sOut;
    WaitForCycles(p, sOut, 75); // two flushes meet the link
    ASSERT_EQ(p.state(), QProcess::Running)
        << "the link ended the harvest: " << p.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(sWhere))) << "the link was followed";
    std::string sErr = p.readAllStandardError().toStdString();
    EXPECT_EQ(nCount(sErr, "\"" + sLog + "\": it is a symbolic link that belongs to another user"), 1u)
        << sErr;
    EXPECT_FALSE(QDir(qsWork).entryList({u"DtLgGX512-unsaved-*.txt"_s}, QDir::Files).isEmpty()) << sErr;

    ASSERT_EQ(::unlink(sLog.c_str()), 0); // the link is gone: the next flush writes the log
    WaitForCycles(p, sOut, 40);
    ASSERT_TRUE(boSignalStartedChild(p, SIGTERM));
    ASSERT_TRUE(p.waitForFinished(20000));
    sOut += p.readAllStandardOutput().toStdString();
    sErr += p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << sErr;

    struct stat st {};
    ASSERT_EQ(::lstat(sLog.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(sWhere)));
    EXPECT_TRUE(QDir(qsWork).entryList({u"DtLgGX512-unsaved-*.txt"_s}, QDir::Files).isEmpty()) << sErr;
    // Every record taken is in the log, once.
    std::map<std::string, int> mInLog;
    for (const std::string& s : lsDataLogRecords(ReadFileBytes(QString::fromStdString(sLog))))
        if (s.find(',') != std::string::npos && !s.starts_with("==="))
            ++mInLog[s];
    std::size_t nTaken = 0;
    for (std::size_t i = sOut.find("Record: "); i != std::string::npos; i = sOut.find("Record: ", i + 1)) {
        const std::string sRecord = sOut.substr(i + 8, sOut.find('\n', i) - i - 8);
        ++nTaken;
        EXPECT_EQ(mInLog[sRecord], 1) << sRecord;
    }
    EXPECT_GT(nTaken, 100u);
    EXPECT_EQ(mInLog.size(), nTaken);
}

// A rescue file left by an earlier run (killed during a fault) is named at the start, so
// the user can add it; it is not added, as it does not say which data log it belongs to.
// Another user's file of that name, or a link, is not named.
TEST(SharedFolderHarvest, RescueFilesOfAnEarlierRunAreNamedAtTheStartAndLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's file needs root to make";
    TCountingDevice device;
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(top.path()).constData(), 0755), 0);
    const std::string sWork = top.path().toStdString() + "/work";
    ASSERT_EQ(::mkdir(sWork.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(sWork.c_str(), 01777), 0);
    const QString qsWork = QString::fromStdString(sWork);
    WriteFileBytes(qsWork + u"/GX512ini.txt"_s, "[MainElements]\r\nIPAddr=" + device.HostAndPort() +
                                                    "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n");
    const std::string sOwn = sWork + "/DtLgGX512-unsaved-20260101-120000.txt";
    const std::string sRecord = "26c01h12,   0,  255,   12";
    WriteFileBytes(QString::fromStdString(sOwn), sRecord + "\r\n");
    const std::string sOthers = sWork + "/DtLgGX512-unsaved-20260101-130000.txt";
    WriteFileBytes(QString::fromStdString(sOthers), "26c01h13,   0,  255,   13\r\n");
    ASSERT_EQ(::chown(sOthers.c_str(), kNobody, kNobody), 0);
    const std::string sLink = sWork + "/DtLgGX512-unsaved-20260101-140000.txt";
    ASSERT_EQ(::symlink(sOwn.c_str(), sLink.c_str()), 0);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_DATA_HOME"_s, top.filePath(u"data"_s));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(qsWork);
    p.start(QDir(sBuildDir()).filePath(u"tests/core/harvest_child"_s), {u"50"_s});
    ASSERT_TRUE(p.waitForStarted(10000));
    std::string sOut;
    QElapsedTimer t;
    t.start();
    while (nCount(sOut, "Cycles: ") < 40 && t.elapsed() < 60000 && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        sOut += p.readAllStandardOutput().toStdString();
    }
    ASSERT_TRUE(boSignalStartedChild(p, SIGTERM));
    ASSERT_TRUE(p.waitForFinished(20000));
    const std::string sErr = p.readAllStandardError().toStdString();
    EXPECT_EQ(nCount(sErr, "\"" + sOwn + "\""), 1u) << sErr;
    EXPECT_EQ(nCount(sErr, "rescue file left by an earlier run"), 1u) << sErr;
    EXPECT_EQ(nCount(sErr, sOthers), 0u) << sErr;
    EXPECT_EQ(nCount(sErr, sLink), 0u) << sErr;
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(sOwn)), sRecord + "\r\n");
    const std::string sLog = ReadFileBytes(qsWork + u"/DtLgGX512.txt"_s);
    EXPECT_FALSE(lsDataLogRecords(sLog).empty());
    EXPECT_EQ(nCount(sLog, sRecord), 0u);
}

// The output of gx512-report with lsArgs, run in sFolder.
std::string sReportOutput(const QStringList& lsArgs, const QString& sFolder, std::string& sErr)
{
    QProcess p;
    p.setProgram(QDir(sBuildDir()).filePath(u"gx512-report"_s));
    p.setArguments(lsArgs);
    p.setWorkingDirectory(sFolder);
    p.start();
    if (!p.waitForFinished(60000))
        return {};
    sErr = p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

// A write fault (EIO from the data log's sync, by tests/core/eio_shim.cpp) spills the
// readings to a rescue file; once it ends they rejoin the log, and the day's CSV and chart
// of gx512-report (the history's reader and views) hold every reading of the run once.
TEST(RescuedReadings, AfterTheFaultTheyAreInTheLogOnceAndInTheReportsCsvAndChart)
{
    TCountingDevice device;
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString qsWork = top.filePath(u"work"_s), sFlag = top.filePath(u"eio-now"_s);
    ASSERT_TRUE(QDir().mkpath(qsWork));
    WriteFileBytes(qsWork + u"/GX512ini.txt"_s, "[MainElements]\r\nIPAddr=" + device.HostAndPort() +
                                                    "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n");
    WriteFileBytes(sFlag, "");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_DATA_HOME"_s, top.filePath(u"data"_s));
    PreloadEioShim(env, sFlag);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(qsWork);
    p.start(QDir(sBuildDir()).filePath(u"tests/core/harvest_child"_s), {u"50"_s});
    ASSERT_TRUE(p.waitForStarted(10000));
    std::string sOut;
    WaitForCycles(p, sOut, 75); // two flushes meet the failing sync
    ASSERT_FALSE(QDir(qsWork).entryList({u"DtLgGX512-unsaved-*.txt"_s}, QDir::Files).isEmpty());
    QFile::remove(sFlag);
    WaitForCycles(p, sOut, 40);
    ASSERT_TRUE(boSignalStartedChild(p, SIGTERM));
    ASSERT_TRUE(p.waitForFinished(20000));
    sOut += p.readAllStandardOutput().toStdString();
    const std::string sTold = p.readAllStandardError().toStdString();
    ASSERT_EQ(p.exitCode(), 0) << sTold;
    EXPECT_TRUE(QDir(qsWork).entryList({u"DtLgGX512-unsaved-*.txt"_s}, QDir::Files).isEmpty()) << sTold;
    const std::size_t nTaken = nCount(sOut, "Record: ");
    ASSERT_GE(nTaken, 100u);

    std::map<std::string, int> mInLog;
    for (const std::string& s : lsDataLogRecords(ReadFileBytes(qsWork + u"/DtLgGX512.txt"_s)))
        if (s.find(',') != std::string::npos && !s.starts_with("==="))
            ++mInLog[s];
    for (std::size_t i = sOut.find("Record: "); i != std::string::npos; i = sOut.find("Record: ", i + 1))
        EXPECT_EQ(mInLog[sOut.substr(i + 8, sOut.find('\n', i) - i - 8)], 1);
    EXPECT_EQ(mInLog.size(), nTaken);

    std::string sErr;
    const std::string sCsv =
        sReportOutput({u"csv"_s, u"day"_s, u"--settings"_s, u"GX512ini.txt"_s}, qsWork, sErr);
    EXPECT_EQ(nCount(sCsv, "\n"), nTaken + 1) << "a header and a row per reading\n" << sErr << sCsv;
    sReportOutput(
        {u"chart"_s, u"day"_s, u"--out"_s, u"day.png"_s, u"--settings"_s, u"GX512ini.txt"_s, u"--verbose"_s},
        qsWork, sErr);
    EXPECT_NE(sErr.find("day.png: " + std::to_string(nTaken) + " readings"), std::string::npos) << sErr;
}

} // namespace
