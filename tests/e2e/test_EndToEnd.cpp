// The real GX512 program against the device simulator: its first cycle reads the page
// into the scratch file, and the record of that read reaches the data-log file at close.

#include "tests/common/TestSupport.h"
#include "tests/e2e/SimProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The program reads its settings from its own folder, so it runs from a copy.
QString sCopyProgramTo(const QString& sFolder)
{
    const QString sCopy = QDir(sFolder).filePath("GX512");
    if (!QFile::copy(QDir(sBuildDir()).filePath("GX512"), sCopy))
        throw std::runtime_error("cannot copy the GX512 program");
    QFile::setPermissions(sCopy, QFile::permissions(sCopy) | QFile::ExeOwner | QFile::ReadOwner);
    return sCopy;
}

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

TEST(EndToEnd, TheFirstCycleReadsTheSimulatorAndLogsARecord)
{
    TSimProcess sim;
    TTempWorkDir dir;
    const QString sProgram = sCopyProgramTo(dir.Path());
    WriteFileBytes(dir.File("GX512ini.txt"), "[MainElements]\r\nIPAddr=" + sim.HostAndPort() +
                                                 "\r\nPage=index.htm\r\nWhereFmtCodeLineIs=8\r\n");

    QProcess gx;
    gx.setProgram(sProgram);
    gx.setWorkingDirectory(dir.Path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    gx.setProcessEnvironment(env);
    gx.setProcessChannelMode(QProcess::ForwardedChannels);
    gx.start();
    ASSERT_TRUE(gx.waitForStarted(10000)) << gx.errorString().toStdString();

    // The first tick comes 6 s after the main window's first activation.
    std::string sPage;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000 && gx.state() == QProcess::Running) {
        sPage = ReadFileBytes(dir.File("ScratchFileGX512.txt"));
        if (sPage.find("hhhhsttthhhhstttb") != std::string::npos)
            break;
        QThread::msleep(100);
    }
    const std::vector<std::string> lsPage = lsLinesOf(sPage);
    ::kill(pid_t(gx.processId()), SIGTERM);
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

    const std::vector<std::string> lsLog = lsLinesOf(ReadFileBytes(dir.File("DtLgGX512.txt")));
    int nRecords = 0;
    for (const std::string& s : lsLog)
        if (s.size() > sExpectedTail.size() && s.ends_with(sExpectedTail))
            ++nRecords;
    EXPECT_EQ(nRecords, 1) << "no record of cycle 0 for the data line " << d << " in DtLgGX512.txt";
}

} // namespace
