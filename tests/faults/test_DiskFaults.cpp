// The disk fails the program, one way per case, while it reads a good device every cycle:
// it goes on reading, the event loop is served, every reading reaches the data log (or a rescue
// file) once and in order, and the user is told what went wrong. Each fault is real: the
// immutable flag, a small tmpfs filled up, a folder removed.

#include "files/DataLog.h"
#include "tests/common/FileFaults.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/LoopbackServers.h"
#include "tests/core/HarvestLines.h"
#include "tests/faults/CycleDriver.h"

#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <memory>
#include <random>

using namespace Qt::StringLiterals;
using namespace std::string_literals;

namespace {

const QString ksLog = u"DtLgGX512.txt"_s;

// Cycle i reads a data line whose channel 0 is i, so that each record says which reading
// it holds; a record shows channel 0 as the 4 characters after "<time>,0,255,".
std::string sDataLine(int i)
{
    char ac[8];
    std::snprintf(ac, sizeof ac, "%04d", i);
    return ac + "+2150487-0121"s;
}

std::vector<int> lsReadingsIn(const std::vector<std::string>& lsRecords)
{
    std::vector<int> ls;
    for (const std::string& s : lsRecords) {
        const std::size_t i = s.find(",0,255,");
        ls.push_back(i == std::string::npos ? -1 : std::stoi(s.substr(i + 7, 4)));
    }
    return ls;
}

std::vector<int> lsUpTo(int n)
{
    std::vector<int> ls;
    for (int i = 0; i < n; ++i)
        ls.push_back(i);
    return ls;
}

// The records of the data log and then of the rescue files, oldest first, in the folders given.
std::vector<std::string> lsRecordsKept(const QStringList& lsFolders)
{
    std::vector<std::string> ls;
    for (const QString& sFolder : lsFolders) {
        QDir dir(sFolder);
        QStringList lsFiles{ksLog};
        lsFiles << dir.entryList({u"DtLgGX512-unsaved-*.txt"_s}, QDir::Files, QDir::Name);
        for (const QString& sFile : lsFiles)
            if (dir.exists(sFile))
                for (std::string& s : lsDataLogRecords(ReadFileBytes(dir.filePath(sFile))))
                    ls.push_back(std::move(s));
    }
    return ls;
}

enum class EDiskFault { ReadOnlyDataLog, FullDiskAtAFlush, DataLogFolderVanishes, FullDiskAtAJpegSave };

struct TDiskFault {
    const char* sName;
    EDiskFault eFault;
    int nCycles;
    int iFrom, iUntil;               // the fault holds from cycle iFrom up to (not with) cycle iUntil
    std::vector<std::string> lsTold; // a message box, or a developer-memo line, holds each
};

void PrintTo(const TDiskFault& c, std::ostream* os)
{
    *os << c.sName;
}

// Made when the tests are listed, after the test main has set the locale: the system's
// error texts are in the user's language, as the program's messages are.
std::vector<TDiskFault> lsDiskFaults()
{
    return {
        // 28 readings fill the buffer to 30 lines with the headings: cycles 27 to 31 try to flush.
        {"ReadOnlyDataLog",
         EDiskFault::ReadOnlyDataLog,
         36,
         0,
         32,
         {"/DtLgGX512.txt\" for appending: "s + std::strerror(EPERM), "They were saved in "}},
        {"FullDiskAtAFlush",
         EDiskFault::FullDiskAtAFlush,
         36,
         0,
         32,
         {"/DtLgGX512.txt\": "s + std::strerror(ENOSPC)}},
        // The folder stays away: each flush rescues the records into the settings folder.
        {"DataLogFolderVanishes",
         EDiskFault::DataLogFolderVanishes,
         36,
         5,
         36,
         {"of the data log does not exist", "They were saved in "}},
        {"FullDiskAtAJpegSave",
         EDiskFault::FullDiskAtAJpegSave,
         8,
         2,
         6,
         {"Could not save graph to image file ", "Reason: "s + std::strerror(ENOSPC)}},
    };
}

class DiskFault : public testing::TestWithParam<TDiskFault> {};

TEST_P(DiskFault, EveryReadingIsKeptOnceAndTheUserIsTold)
{
    const TDiskFault& c = GetParam();
    TSmallTmpfs disk(512 * 1024);
    const bool boNeedsTmpfs =
        c.eFault == EDiskFault::FullDiskAtAFlush || c.eFault == EDiskFault::FullDiskAtAJpegSave;
    if (boNeedsTmpfs && !disk.sWhyNot().empty())
        GTEST_SKIP() << disk.sWhyNot();
    if (c.eFault == EDiskFault::ReadOnlyDataLog) {
        // The flag is set mid-run: first see that it can be set here at all.
        QTemporaryFile probe;
        ASSERT_TRUE(probe.open());
        const TImmutable flag(probe.fileName());
        GX_SKIP_IF_NOT_MADE(flag);
    }

    TPageServer device;
    QTemporaryDir settings;
    // The working folder holds the data log: a folder of its own, or the small disk. The
    // harvest takes it as the folder it starts in.
    QString sWork;
    THarvestRig rig([&](TGX512Seams& seams, const TTempWorkDir& dir) {
        sWork = c.eFault == EDiskFault::FullDiskAtAFlush ? disk.Path() : dir.File(u"work"_s);
        ASSERT_TRUE(QDir().mkpath(sWork));
        ASSERT_TRUE(QDir::setCurrent(sWork)); // the rig goes back to its own folder at the end
        seams.sSettingsFolder = settings.path();
        WriteFileBytes(QDir(settings.path()).filePath(u"GX512ini.txt"_s),
                       "[MainElements]\r\nIPAddr=" + device.HostAndPort() +
                           "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n");
    });
    THarvest& h = *rig.core;
    rig.Activate();
    WriteFileBytes(ksLog, "");
    if (c.eFault == EDiskFault::FullDiskAtAJpegSave) {
        THarvestSettings s = h.Settings();
        s.boDebugMode = true; // a scroll, and so a save, every cycle
        h.SetSettings(s);
        h.BuildsSaveToStaticPathAndExtn(disk.File(u"graph"_s), u".jpg"_s);
        h.SetCanWriteToImageFile(true);
    }
    rig.dialogs->lsMessages.clear();
    const THarvestLines shown(h);

    std::unique_ptr<TImmutable> fixed;
    const auto MakeFault = [&] {
        switch (c.eFault) {
        case EDiskFault::ReadOnlyDataLog:
            fixed = std::make_unique<TImmutable>(QDir(sWork).filePath(ksLog));
            break;
        case EDiskFault::FullDiskAtAFlush:
        case EDiskFault::FullDiskAtAJpegSave:
            disk.Fill();
            break;
        case EDiskFault::DataLogFolderVanishes:
            ASSERT_TRUE(QDir(sWork).removeRecursively());
            break;
        }
    };
    const auto ClearFault = [&] {
        fixed.reset();
        if (boNeedsTmpfs)
            disk.Free();
    };
    const TCycleRun run = RunCyclesThroughTheTimer(h, c.nCycles, [&](int i) {
        if (i == c.iFrom)
            MakeFault();
        if (i == c.iUntil)
            ClearFault();
        rig.clock.dtNow = rig.clock.dtNow.addSecs(60); // one minute a cycle: each record has its own time
        device.Set("/index.htm", {200, sDevicePageWithDataLine(sDataLine(i)), {}});
    });
    ClearFault();

    // Every cycle read the device and made its record; none stopped the ticks.
    const int nRan = int(run.lsOutcomes.size());
    EXPECT_EQ(nRan, c.nCycles);
    for (int i = 0; i < nRan; ++i)
        EXPECT_EQ(run.lsOutcomes[std::size_t(i)].substr(0, 8), "Record: ") << "cycle " << i;
    RecordProperty("LongestUnservedMs", int(run.msLongestUnserved));
    EXPECT_LT(run.msLongestUnserved, 1000);
    EXPECT_EQ(lsReadingsIn(shown.lsRecords), lsUpTo(nRan));

    // Closed, the harvest has written each record once, to the data log or to the rescue
    // file that its failed flush filled at once; each file in order.
    h.RequestClose();
    EXPECT_TRUE(h.boClosed());
    for (const QString& sFolder : {sWork, settings.path(), rig.dir.Path()}) {
        const std::vector<int> viIn = lsReadingsIn(lsRecordsKept({sFolder}));
        EXPECT_TRUE(std::is_sorted(viIn.begin(), viIn.end())) << sFolder.toStdString();
    }
    std::vector<std::string> lsKept = lsRecordsKept({sWork, settings.path(), rig.dir.Path()});
    std::sort(lsKept.begin(), lsKept.end(), [](const std::string& a, const std::string& b) {
        return a.substr(a.size() - 5) < b.substr(b.size() - 5); // by cycle number
    });
    EXPECT_EQ(lsReadingsIn(lsKept), lsUpTo(nRan));
    EXPECT_EQ(lsKept, shown.lsRecords);
    // Told: in a message box, or in the developer memo.
    QStringList lsTold = rig.dialogs->lsMessages;
    lsTold << shown.lsDevel;
    for (const std::string& sTold : c.lsTold)
        EXPECT_GT(lsTold.filter(QString::fromStdString(sTold)).size(), 0)
            << sTold << "\n"
            << lsTold.join(u"\n"_s).toStdString();
    if (c.eFault == EDiskFault::FullDiskAtAJpegSave) {
        EXPECT_TRUE(QFile::exists(disk.File(u"graph.jpg"_s)))
            << "the image was not saved once the disk had room";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DiskFault, testing::ValuesIn(lsDiskFaults()),
                         [](const auto& info) { return std::string(info.param.sName); });

// The data log lives in the working folder, named relative to it: once that folder is gone
// the rescue goes on to the next folder, and says why it passed the first one over.
TEST(RescueLines, AWorkingFolderThatVanishedIsPassedOver)
{
    QTemporaryDir elsewhere;
    const QString sWas = QDir::currentPath();
    {
        QTemporaryDir work;
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        ASSERT_TRUE(QDir(work.path()).removeRecursively());
        const TRescueResult r = RescueLines(
            {"a record", "another"}, {"", QFile::encodeName(elsewhere.path()).toStdString()}, "20190305");
        QDir::setCurrent(sWas);
        ASSERT_FALSE(r.sPath.empty()) << (r.lsFailures.empty() ? "" : r.lsFailures[0]);
        EXPECT_EQ(ReadFileBytes(QString::fromStdString(r.sPath)), "a record\r\nanother\r\n");
        EXPECT_EQ(r.lsFailures,
                  std::vector<std::string>{"the folder \".\" cannot be found: "s + std::strerror(ENOENT)});
    }
}

// ---- The settings file ----
// Read through the windows: the box shows what the file says, and Save Settings is pressed.

std::string sLargeSettings()
{
    std::string s = "[MainElements]\r\nIPAddr=10.0.0.1\r\n";
    const std::string sPad = "; padding padding padding padding padding padding padding padding\r\n";
    s.reserve(50 * 1024 * 1024 + sPad.size());
    while (s.size() < 50 * 1024 * 1024)
        s += sPad;
    return s;
}

std::string sGarbage()
{
    std::mt19937 gen(512);
    std::string s(64 * 1024, '\0');
    for (char& c : s)
        c = char(gen() & 0xFF);
    return s;
}

enum class ESettingsFault { None, Immutable };

struct TSettingsFault {
    const char* sName;
    std::string sFile;
    ESettingsFault eFault;
    std::vector<std::string> lsTold; // message boxes hold each; none: no box about the settings file
    bool boKeptAsItWas;              // the file has its old bytes after Save Settings and the close
};

void PrintTo(const TSettingsFault& c, std::ostream* os)
{
    *os << c.sName;
}

// Made when the tests are listed, as the disk faults are.
std::vector<TSettingsFault> lsSettingsFaults()
{
    return {
        {"ReadOnly",
         "[MainElements]\r\nIPAddr=10.0.0.1\r\n",
         ESettingsFault::Immutable,
         {"could not be written: "s + std::strerror(EPERM)},
         true},
        {"FiftyMegabytes",
         sLargeSettings(),
         ESettingsFault::None,
         {"could not be read: it is larger than 1048576 bytes"},
         true},
        {"BinaryGarbage",
         sGarbage(),
         ESettingsFault::None,
         {" is damaged: line ", "will not overwrite it"},
         true},
        {"NotUtf8",
         "[MainElements]\r\nIPAddr=10.0.0.1\r\nWhatSourceIs=Caf\xe9 \xfc\xdf\r\n"s,
         ESettingsFault::None,
         {},
         false},
    };
}

class SettingsFileFault : public testing::TestWithParam<TSettingsFault> {};

TEST_P(SettingsFileFault, TheProgramReadsOnAndNeverLosesTheFile)
{
    const TSettingsFault& c = GetParam();
    TPageServer device;
    TGX512Rig rig(
        [&](TGX512Seams&, const TTempWorkDir& dir) { WriteFileBytes(dir.File(u"GX512ini.txt"_s), c.sFile); });
    TGX512f1& f = *rig.f1;
    std::unique_ptr<TImmutable> fixed;
    if (c.eFault == ESettingsFault::Immutable) {
        fixed = std::make_unique<TImmutable>(rig.SettingsFile());
        GX_SKIP_IF_NOT_MADE(*fixed);
    }
    rig.Activate();
    f.eLoadFromIPAddr->setText(QString::fromStdString(device.HostAndPort()));
    f.eLoadFromPageName->setText(u"index.htm"_s);
    THarvestSettings hs = rig.core->Settings();
    hs.wHowOftenCrude = 1;
    rig.core->SetSettings(hs);

    constexpr int kCycles = 5;
    const TCycleRun run = RunCyclesThroughTheTimer(*rig.core, kCycles, [&](int i) {
        rig.clock.dtNow = rig.clock.dtNow.addSecs(60);
        device.Set("/index.htm", {200, sDevicePageWithDataLine(sDataLine(i)), {}});
    });
    f.buSaveIniFileSettingsClick();
    f.close();
    fixed.reset();

    EXPECT_EQ(int(run.lsOutcomes.size()), kCycles);
    EXPECT_EQ(rig.core->liCycles(), kCycles);
    RecordProperty("LongestUnservedMs", int(run.msLongestUnserved));
    EXPECT_LT(run.msLongestUnserved, 1000);
    EXPECT_EQ(lsReadingsIn(lsDataLogRecords(ReadFileBytes(rig.dir.File(ksLog)))), lsUpTo(kCycles));
    const QStringList& ls = rig.dialogs->lsMessages;
    for (const std::string& sTold : c.lsTold)
        EXPECT_GT(ls.filter(QString::fromStdString(sTold)).size(), 0) << sTold << "\n"
                                                                      << ls.join(u"\n"_s).toStdString();
    if (c.lsTold.empty()) {
        EXPECT_EQ(ls.filter(u"settings file"_s).size(), 0) << ls.join(u"\n"_s).toStdString();
        EXPECT_EQ(f.eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL->text(),
                  QString::fromLatin1("Caf\xe9 \xfc\xdf"));
    }
    if (c.boKeptAsItWas) {
        EXPECT_TRUE(ReadFileBytes(rig.SettingsFile()) == c.sFile) << "the settings file was written over";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFileFault, testing::ValuesIn(lsSettingsFaults()),
                         [](const auto& info) { return std::string(info.param.sName); });

} // namespace
