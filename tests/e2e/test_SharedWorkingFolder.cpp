// The real program, headless, publishing its page, in a working folder others may write:
// another user (uid nobody) has planted links at every name it writes there, pointing at
// files of the user who runs it (mode 600, in a folder of the user's own). Through two
// cycles that read, draw and publish, and the flush at the close, none of those files is
// touched, no link is replaced, the data log's refusal is told once, and the records go to
// a rescue file. The user's own link
// of the image into a web server's folder is followed.
//
// The program runs as root and the links are nobody's: with fs.protected_symlinks at 0 the
// kernel follows every one of them for root, so only the program's own rule refuses them.

#include "tests/common/LogMaker.h"
#include "tests/common/OtherUser.h"
#include "tests/common/SimProcess.h"
#include "tests/common/StartedChild.h"
#include "tests/common/TestSupport.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct TFileState {
    std::string sBytes;
    struct timespec tsModified {};
    bool operator==(const TFileState& o) const
    {
        return sBytes == o.sBytes && tsModified.tv_sec == o.tsModified.tv_sec &&
               tsModified.tv_nsec == o.tsModified.tv_nsec;
    }
};

TFileState StateOf(const std::string& sPath)
{
    TFileState s;
    struct stat st {};
    if (::stat(sPath.c_str(), &st) == 0)
        s.tsModified = st.st_mtim;
    s.sBytes = ReadFileBytes(QString::fromStdString(sPath));
    return s;
}

std::string sLinkTarget(const std::string& sPath)
{
    char ac[4096];
    const ssize_t n = ::readlink(sPath.c_str(), ac, sizeof ac);
    return n < 0 ? std::string() : std::string(ac, std::size_t(n));
}

std::size_t nCount(const std::string& s, const std::string& sWhat)
{
    std::size_t n = 0;
    for (std::size_t i = s.find(sWhat); i != std::string::npos; i = s.find(sWhat, i + 1))
        ++n;
    return n;
}

// The peak memory (VmHWM, in kB) of the real program publishing its page over a log with
// lsLines and, when boHugeLine, a 2 GiB line (sparse: it takes no disk) before the last
// record; -1 when it did not publish.
long kbPeakOfAPublishingRun(const TSimProcess& sim, bool boHugeLine)
{
    QTemporaryDir dir;
    const QString sFolder = dir.path();
    const QString sProgram = sCopyProgramTo(sFolder);
    WriteFileBytes(sFolder + u"/GX512ini.txt"_s, "[MainElements]\r\nIPAddr=" + sim.HostAndPort() +
                                                     "\r\nPage=index.htm\r\nWhereFmtCodeLineIs=8\r\n"
                                                     "[OtherParamSettings]\r\nPublishPage=1\r\n");
    std::vector<std::string> ls = lsNoticeAndRunHeadingLines();
    // Records of the last hours, in the day's view.
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(-3 * 3600);
    const auto civil = [](const QDateTime& t) {
        return TCivilMinute{t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                            t.time().minute()};
    };
    for (int i = 0; i < 50; ++i)
        ls.push_back(sLogRecord(civil(t0.addSecs(60 * i)), {500 + i, 200, 480, 170}, false, i + 1));
    const std::string sLog = (sFolder + u"/DtLgGX512.txt"_s).toStdString();
    WriteLogLines(sLog, ls);
    {
        QFile f(QString::fromStdString(sLog));
        if (!f.open(QIODevice::ReadWrite))
            return -1;
        if (boHugeLine && !f.resize(f.size() + (qint64(2) << 30)))
            return -1;
        f.seek(f.size());
        f.write(QByteArray::fromStdString(
            "\r\n" + sLogRecord(civil(t0.addSecs(3600)), {900, 200, 480, 170}, false, 60) + "\r\n"));
    }
    QProcess gx;
    gx.setProgram(sProgram);
    gx.setWorkingDirectory(sFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_DATA_HOME"_s, sFolder + u"/data"_s);
    env.insert(u"HOME"_s, sFolder + u"/home"_s);
    gx.setProcessEnvironment(env);
    gx.setProcessChannelMode(QProcess::MergedChannels);
    gx.start();
    if (!gx.waitForStarted(10000))
        return -1;
    QDeadlineTimer deadline(40000);
    while (!QFile::exists(sFolder + u"/public/week.png"_s) && !deadline.hasExpired() &&
           gx.state() == QProcess::Running)
        QThread::msleep(100);
    QThread::msleep(1000); // the views of the first cycle are all written
    long kb = -1;
    const std::string sStatus = ReadFileBytes(QStringLiteral("/proc/%1/status").arg(gx.processId()));
    if (const std::size_t i = sStatus.find("VmHWM:"); i != std::string::npos)
        kb = std::strtol(sStatus.c_str() + i + 6, nullptr, 10);
    if (!QFile::exists(sFolder + u"/public/week.png"_s))
        kb = -1;
    // The views were drawn from the log, read to its end past the line.
    if (!QFile::exists(sFolder + u"/DtLgGX512.txt.summary"_s))
        kb = -1;
    boSignalStartedChild(gx, SIGTERM);
    gx.waitForFinished(20000);
    return kb;
}

struct TSharedCase {
    const char* pName;
    mode_t modeFolder;    // 01777, or 0775 for the group nobody is in
    bool boPublicIsALink; // "public" itself planted (and the image the user's own link)
};

class SharedWorkingFolder : public ::testing::TestWithParam<TSharedCase> {};

TEST_P(SharedWorkingFolder, NoFileOfTheUserIsTouchedAndEachRefusalIsTold)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's links need root to make";
    const TSharedCase c = GetParam();
    TSimProcess sim;
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(top.path()).constData(), 0755), 0);
    const std::string sTop = top.path().toStdString();
    const std::string sShared = sTop + "/shared", sPrivate = sTop + "/private", sWeb = sTop + "/web";
    ASSERT_EQ(::mkdir(sShared.c_str(), 0700), 0);
    ASSERT_EQ(::chown(sShared.c_str(), 0, kNobody), 0);
    ASSERT_EQ(::chmod(sShared.c_str(), c.modeFolder), 0);
    ASSERT_EQ(::mkdir(sPrivate.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(sWeb.c_str(), 0755), 0);

    // The user's own files, each a target of a planted link.
    std::map<std::string, std::string> mTargetOf; // name in the shared folder -> the user's file
    std::vector<std::string> lsNames{"ScratchFileGX512.txt", "DtLgGX512.txt", "DtLgGX512.txt.summary"};
    if (c.boPublicIsALink) {
        // The page and the views would go into a folder of the user's that holds files of
        // those names.
        ASSERT_EQ(::mkdir((sPrivate + "/pub").c_str(), 0700), 0);
        for (const char* p : {"index.html", "day.png", "week.png"})
            mTargetOf[std::string("public/") + p] = sPrivate + "/pub/" + p;
        lsNames.push_back("public");
    } else {
        ASSERT_EQ(::mkdir((sShared + "/public").c_str(), 0700), 0);
        ASSERT_EQ(::chmod((sShared + "/public").c_str(), c.modeFolder), 0);
        ASSERT_EQ(::chown((sShared + "/public").c_str(), 0, kNobody), 0);
        lsNames.insert(lsNames.end(), {"tmp.jpg", "public/index.html", "public/day.png", "public/week.png"});
    }
    for (const std::string& sName : lsNames)
        if (sName != "public")
            mTargetOf[sName] = sPrivate + "/" + std::to_string(mTargetOf.size()) + ".secret";
    for (const auto& [sName, sTarget] : mTargetOf) {
        const int fd = ::open(sTarget.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << sTarget;
        const std::string s = "the user's own " + sName + "\n";
        ASSERT_EQ(::write(fd, s.data(), s.size()), ssize_t(s.size()));
        ::close(fd);
    }
    std::map<std::string, std::string> mPlanted; // link in the shared folder -> its target
    for (const std::string& sName : lsNames)
        mPlanted[sShared + "/" + sName] = sName == "public" ? sPrivate + "/pub" : mTargetOf[sName];
    for (const auto& [sLink, sTarget] : mPlanted)
        ASSERT_TRUE(boPlantLinkAsNobody(sTarget, sLink)) << sLink;
    std::map<std::string, TFileState> mBefore;
    for (const auto& [sName, sTarget] : mTargetOf)
        mBefore[sTarget] = StateOf(sTarget);
    if (c.boPublicIsALink) { // the user's own: the image into a web server's folder
        ASSERT_EQ(::symlink((sWeb + "/gx512.jpg").c_str(), (sShared + "/tmp.jpg").c_str()), 0);
    }

    const QString qsShared = QString::fromStdString(sShared);
    const QString sProgram = sCopyProgramTo(qsShared);
    WriteFileBytes(qsShared + u"/GX512ini.txt"_s, "[MainElements]\r\nIPAddr=" + sim.HostAndPort() +
                                                      "\r\nPage=index.htm\r\nWhereFmtCodeLineIs=8\r\n"
                                                      "[OtherParamSettings]\r\nPublishPage=1\r\n");
    QProcess gx;
    gx.setProgram(sProgram);
    gx.setWorkingDirectory(qsShared);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_DATA_HOME"_s, QString::fromStdString(sTop + "/data"));
    env.insert(u"HOME"_s, QString::fromStdString(sTop + "/home"));
    gx.setProcessEnvironment(env);
    gx.setChildProcessModifier([] { ::umask(022); });
    gx.start();
    ASSERT_TRUE(gx.waitForStarted(10000)) << gx.errorString().toStdString();
    // The first cycle reads, draws the image and publishes the page; then a second read.
    std::string sOut, sErr;
    QDeadlineTimer deadline(30000);
    while (nCount(sOut, "\nRecord: ") < 2 && !deadline.hasExpired() && gx.state() == QProcess::Running) {
        gx.waitForReadyRead(200);
        sOut += gx.readAllStandardOutput().toStdString();
        sErr += gx.readAllStandardError().toStdString();
    }
    QThread::msleep(500); // the publish runs beside the cycle
    ASSERT_TRUE(boSignalStartedChild(gx, SIGTERM));
    ASSERT_TRUE(gx.waitForFinished(20000));
    sOut += gx.readAllStandardOutput().toStdString();
    sErr += gx.readAllStandardError().toStdString();
    EXPECT_EQ(gx.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gx.exitCode(), 0) << sErr;

    // The settings, saved at the close (the address may hold a password), for the user alone.
    struct stat stIni {};
    ASSERT_EQ(::stat((sShared + "/GX512ini.txt").c_str(), &stIni), 0);
    EXPECT_EQ(stIni.st_mode & 07777, 0600u);
    for (const auto& [sTarget, state] : mBefore)
        EXPECT_TRUE(StateOf(sTarget) == state) << "touched: " << sTarget;
    for (const auto& [sLink, sTarget] : mPlanted)
        EXPECT_EQ(sLinkTarget(sLink), sTarget) << "the link was replaced: " << sLink;
    // The data log's refusal told once, however many flushes meet it.
    const std::string sLog = sShared + "/DtLgGX512.txt";
    EXPECT_EQ(nCount(sErr, "\"" + sLog + "\": it is a symbolic link that belongs to another user"), 1u)
        << sErr;
    // So are the scratch file's and the page's: where the user looks, once, not at each read.
    EXPECT_EQ(nCount(sErr, "The page fetched from the device was not saved to"), 1u) << sErr;
    EXPECT_EQ(nCount(sErr, "The web page was not published in full"), 1u) << sErr;
    // The records the log could not take are in a rescue file beside it.
    const QStringList lsRescue = QDir(qsShared).entryList({u"DtLgGX512-unsaved-*.txt"_s}, QDir::Files);
    ASSERT_EQ(lsRescue.size(), 1) << sErr;
    EXPECT_EQ(lsDataLogRecords(ReadFileBytes(qsShared + u"/"_s + lsRescue[0])).size(),
              nCount(sOut, "\nRecord: "))
        << sOut;
    if (c.boPublicIsALink) {
        const std::string sImage = ReadFileBytes(QString::fromStdString(sWeb + "/gx512.jpg"));
        EXPECT_TRUE(sImage.starts_with("\xFF\xD8\xFF"))
            << "the user's own link of the image was not followed";
        EXPECT_EQ(sLinkTarget(sShared + "/tmp.jpg"), sWeb + "/gx512.jpg");
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, SharedWorkingFolder,
                         ::testing::Values(TSharedCase{"Sticky", 01777, false},
                                           TSharedCase{"GroupWritable", 0775, false},
                                           TSharedCase{"StickyWithPublicLinked", 01777, true},
                                           TSharedCase{"GroupWritableWithPublicLinked", 0775, true}),
                         [](const auto& info) { return std::string(info.param.pName); });

// A data log holding a 2 GiB line: the program publishing its page reads past it, its peak
// memory within 1.2 times that of a run over the same log without it.
TEST(PublishingOverAHugeLine, ThePeakMemoryStaysWithinThatOfANormalRun)
{
    TSimProcess sim;
    const long kbNormal = kbPeakOfAPublishingRun(sim, false);
    const long kbHuge = kbPeakOfAPublishingRun(sim, true);
    std::printf("[          ] peak memory: %ld kB, %ld kB with the 2 GiB line\n", kbNormal, kbHuge);
    ASSERT_GT(kbNormal, 0);
    ASSERT_GT(kbHuge, 0);
    EXPECT_LE(double(kbHuge), 1.2 * double(kbNormal));
}

} // namespace
