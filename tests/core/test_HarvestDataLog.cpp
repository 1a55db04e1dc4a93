// The data-log flush of the harvest alone, its notice, its failures, the rescue at close
// and the scratch-file test of the start, in a temporary working folder with real
// file-system faults. The buffer is the harvest's own plain list.

#include "core/HarvestDataLog.h"
#include "files/DataLog.h"
#include "files/Journal.h"
#include "files/TextFileNS4.h"
#include "tests/common/FileFaults.h"
#include "tests/common/HarvestRig.h"
#include "tests/common/LoopbackServers.h"
#include "tests/core/HarvestLines.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

using namespace Qt::StringLiterals;

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::vector<std::string> kHeadings = lsRunHeadingLines();
const char* const kLog = "DtLgGX512.txt";
const char* const kRescueName = "DtLgGX512-unsaved-20190305-100705.txt";
const char* const kRescueName2 = "DtLgGX512-unsaved-20190305-100705-2.txt"; // a second in the same second

// Uses the program's own notice lines: the tests check when the notice is written, not how it is
// worded.
std::string sNotice()
{
    return sCrLf(DataLogNoticeLines(kLog));
}

// Records of one width, numbered from iFirst: "19305k07-053,0,255,0512,  +215,0487, -012,1,   17".
std::vector<std::string> Records(int iFirst, int n)
{
    std::vector<std::string> ls;
    for (int i = iFirst; i < iFirst + n; ++i) {
        const std::string sNo = std::to_string(i);
        // Pads the number to five places: 17 gets three blanks before it. The number must not have
        // more than five digits, since the subtraction is unsigned.
        ls.push_back("19305k07-053,0,255,0512,  +215,0487, -012,1," + std::string(5 - sNo.size(), ' ') + sNo);
    }
    return ls;
}

// The first list is taken by value and extended, so kHeadings and other arguments stay as they
// were.
std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Seams with a settings file whose device address nothing listens on: no cycle reads a
// record of its own (a device simulator may be running on the default address).
std::function<void(TGX512Seams&, const TTempWorkDir&)>
NoDevice(const std::function<void(TGX512Seams&, const TTempWorkDir&)>& tweak = {})
{
    return [tweak](TGX512Seams& seams, const TTempWorkDir& dir) {
        if (tweak)
            tweak(seams, dir);
        WriteFileBytes(QDir(seams.sSettingsFolder).filePath(u"GX512ini.txt"_s),
                       "[MainElements]\r\nIPAddr=127.0.0.1:" + std::to_string(iClosedPort()) + "\r\n");
    };
}

// A started harvest without windows: the two heading lines in its buffer.
class HarvestDataLog : public ::testing::Test {
protected:
    // The memo lines are connected before Activate, so they include what the start reports.
    // Messages from the start are dropped, so each test counts just those it causes itself.
    explicit HarvestDataLog(const std::function<void(TGX512Seams&, const TTempWorkDir&)>& tweak = {})
        : rig(NoDevice(tweak)), shown(*rig.core)
    {
        rig.Activate();
        rig.dialogs->lsMessages.clear();
    }

    TRecordBuffer& Buffer() const { return rig.core->RecordBuffer(); }
    void Add(const std::vector<std::string>& ls) const
    {
        for (const std::string& s : ls)
            Buffer().Add(s);
    }
    std::string sLogBytes() const { return ReadFileBytes(rig.dir.File(QLatin1String(kLog))); }
    bool boClose()
    {
        bool boClosed = false;
        QObject::connect(rig.core, &THarvest::Closed, [&] { boClosed = true; });
        rig.core->RequestClose();
        return boClosed;
    }
    std::int32_t liCycles() { return rig.core->liCycles(); }
    bool boDataLogOpen() { return rig.core->DataLog().dfHndlNS4() != nullptr; }

    // Has to stay ahead of shown, whose constructor connects to this rig's harvest; members are
    // built in the order of their declaration.
    THarvestRig rig;
    THarvestLines shown;
};

// ---- When the cycle flushes ----

struct TThresholdCase {
    int nRecords; // after the two heading lines
    bool boFlush;
};

// GoogleTest finds this through the type's own namespace and uses it to describe a failing case in
// words.
void PrintTo(const TThresholdCase& c, std::ostream* os)
{
    *os << c.nRecords << " records after the headings";
}

class FlushThreshold : public HarvestDataLog, public ::testing::WithParamInterface<TThresholdCase> {};

TEST_P(FlushThreshold, ThirtyLinesAreWrittenTogetherAndTwentyNineWait)
{
    const auto lsRecords = Records(1, GetParam().nRecords);
    Add(lsRecords);
    rig.RunCycles(1);
    if (GetParam().boFlush) {
        EXPECT_EQ(sLogBytes(), sNotice() + sCrLf(Cat(kHeadings, lsRecords)));
        EXPECT_EQ(Buffer().count(), 0);
    } else {
        EXPECT_FALSE(QFileInfo::exists(rig.dir.File(QLatin1String(kLog))));
        EXPECT_EQ(Buffer().Lines(), Cat(kHeadings, lsRecords));
    }
    EXPECT_EQ(liCycles(), 1);
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
    EXPECT_FALSE(boDataLogOpen());
}

// The limit counts the headings too: 27 + 2 = 29 lines wait, and 28 + 2 = 30 are written.
INSTANTIATE_TEST_SUITE_P(Cases, FlushThreshold,
                         ::testing::Values(TThresholdCase{27, false}, TThresholdCase{28, true}));

TEST_F(HarvestDataLog, ANewFileGetsTheNoticeWhichReplacesTheDevelLines)
{
    rig.core->AddDevelLines({"an earlier entry"});
    Add(Records(1, 28));
    rig.RunCycles(1);
    EXPECT_EQ(sLogBytes(), sNotice() + sCrLf(Cat(kHeadings, Records(1, 28))));
    EXPECT_EQ(shown.lsDevel, QLines(DataLogNoticeLines(kLog)));
}

TEST_F(HarvestDataLog, AnExistingEmptyFileGetsNoNotice)
{
    WriteFileBytes(rig.dir.File(QLatin1String(kLog)), "");
    rig.core->AddDevelLines({"an earlier entry"});
    Add(Records(1, 28));
    rig.RunCycles(1);
    EXPECT_EQ(sLogBytes(), sCrLf(Cat(kHeadings, Records(1, 28))));
    EXPECT_THAT(shown.lsDevel, ::testing::Contains(QString(u"an earlier entry"_s)));
}

// ---- Flush at close ----

struct TCloseCase {
    // Becomes part of the test's name through the generator below, so it must be unique and made
    // of letters, digits or underscores.
    const char* sLabel;
    const char* sFileBefore;           // nullptr: no data-log file
    std::vector<std::string> lsBuffer; // replaces the buffer
    std::string sFileAfter;
};

void PrintTo(const TCloseCase& c, std::ostream* os)
{
    *os << c.sLabel;
}

class FlushAtClose : public HarvestDataLog, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(FlushAtClose, WritesWhatIsLeftTrimmedWithoutEmptyLines)
{
    const TCloseCase& c = GetParam();
    if (c.sFileBefore)
        WriteFileBytes(rig.dir.File(QLatin1String(kLog)), c.sFileBefore);
    Buffer().Clear();
    Add(c.lsBuffer);
    EXPECT_TRUE(boClose());
    EXPECT_EQ(sLogBytes(), c.sFileAfter);
    EXPECT_EQ(Buffer().count(), 0);
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
    EXPECT_TRUE(QDir(rig.dir.Path()).entryList({u"DtLgGX512-unsaved-*"_s}).isEmpty());
}

// In the first case the buffer holds five lines. The six blanks and the tab trim to nothing and
// are dropped, and "  12,5  " becomes "12,5", so three lines reach the file. The second case shows
// that a close creates the log even when there is nothing to write.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlushAtClose,
    ::testing::Values(TCloseCase{"BlankLinesAreDroppedAndEndsTrimmed", "",
                                 Cat(kHeadings, {"      ", "  12,5  ", "\t"}),
                                 sCrLf(Cat(kHeadings, {"12,5"}))},
                      TCloseCase{"EmptyBufferAndNoFileGivesJustTheNotice", nullptr, {}, sNotice()},
                      TCloseCase{"EmptyBufferLeavesAFileAsItWas", "old\r\n", {}, "old\r\n"},
                      TCloseCase{"BeforeTheFirstReadingJustTheHeadings", "old\r\n", kHeadings,
                                 "old\r\n" + sCrLf(kHeadings)}),
    [](const auto& info) { return std::string(info.param.sLabel); });

TEST(HarvestDataLogRuns, TwoRunsInARowShareOneNotice)
{
    std::string sAfterFirst;
    {
        THarvestRig rig;
        rig.Activate();
        rig.core->RecordBuffer().Add(Records(1, 1)[0]);
        rig.core->RequestClose();
        sAfterFirst = ReadFileBytes(rig.dir.File(QLatin1String(kLog)));
    }
    THarvestRig rig([&](TGX512Seams&, const TTempWorkDir& dir) {
        WriteFileBytes(dir.File(QLatin1String(kLog)), sAfterFirst);
    });
    rig.Activate();
    rig.core->RecordBuffer().Add(Records(2, 1)[0]);
    rig.core->RequestClose();
    EXPECT_EQ(ReadFileBytes(rig.dir.File(QLatin1String(kLog))),
              sNotice() + sCrLf(Cat(Cat(kHeadings, Records(1, 1)), Cat(kHeadings, Records(2, 1)))));
}

// ---- Faults in the cycle's flush ----

// A flush that fails sends its records to a rescue file at once, says so once for the
// whole fault, and the cycles go on counting; the fault's later flushes add to that file,
// and once the log takes lines again they go there.
TEST_F(HarvestDataLog, AReadOnlyFileSpillsAtOnceTellsOnceAndTheCyclesGoOn)
{
    WriteFileBytes(rig.dir.File(QLatin1String(kLog)), "old\r\n");
    Add(Records(1, 28));
    {
        const TImmutable ro(rig.dir.File(QLatin1String(kLog)));
        GX_SKIP_IF_NOT_MADE(ro);
        rig.RunCycles(1);
        ASSERT_EQ(rig.dialogs->lsMessages.size(), 1);
        const std::string sMsg = rig.dialogs->lsMessages[0].toStdString();
        EXPECT_THAT(sMsg, HasSubstr("28 records and 2 heading lines could not be written"));
        EXPECT_THAT(sMsg, HasSubstr(std::string("/DtLgGX512.txt\" for appending: ") + std::strerror(EPERM)));
        EXPECT_THAT(sMsg, HasSubstr(kRescueName));
        EXPECT_EQ(liCycles(), 1); // the failure does not stop the count
        EXPECT_FALSE(boDataLogOpen());
        EXPECT_EQ(Buffer().count(), 0);
        EXPECT_EQ(ReadFileBytes(rig.dir.File(QLatin1String(kRescueName))),
                  sCrLf(Cat(kHeadings, Records(1, 28))));

        // The next batch meets the same fault: no second message, and a rescue file of its
        // own, whole (an append could be left half written by a power cut).
        Add(Records(29, 30));
        rig.RunCycles(1);
        EXPECT_EQ(rig.dialogs->lsMessages.size(), 1);
        EXPECT_EQ(liCycles(), 2);
        EXPECT_EQ(ReadFileBytes(rig.dir.File(QLatin1String(kRescueName))),
                  sCrLf(Cat(kHeadings, Records(1, 28))));
        EXPECT_EQ(ReadFileBytes(rig.dir.File(QLatin1String(kRescueName2))), sCrLf(Records(29, 30)));
        EXPECT_EQ(sLogBytes(), "old\r\n");
    }
    // The log takes lines again: the rescue files' records come back first, each after a
    // line that names its file, which is then removed; the user is told.
    Add(Records(59, 30));
    rig.RunCycles(1);
    const std::string sRescue = rig.dir.File(QLatin1String(kRescueName)).toStdString();
    const std::string sRescue2 = rig.dir.File(QLatin1String(kRescueName2)).toStdString();
    EXPECT_EQ(
        sLogBytes(),
        "old\r\n" +
            sCrLf(Cat(Cat({"=== Rescued readings from the file " + sRescue}, Cat(kHeadings, Records(1, 28))),
                      Cat(Cat({"=== Rescued readings from the file " + sRescue2}, Records(29, 30)),
                          Records(59, 30)))));
    EXPECT_FALSE(QFile::exists(rig.dir.File(QLatin1String(kRescueName))));
    EXPECT_FALSE(QFile::exists(rig.dir.File(QLatin1String(kRescueName2))));
    EXPECT_EQ(Buffer().count(), 0);
    ASSERT_EQ(rig.dialogs->lsMessages.size(), 3);
    EXPECT_THAT(rig.dialogs->lsMessages[1].toStdString(),
                HasSubstr("28 readings saved in the rescue file \"" + sRescue));
    EXPECT_THAT(rig.dialogs->lsMessages[2].toStdString(),
                HasSubstr("30 readings saved in the rescue file \"" + sRescue2));
}

TEST_F(HarvestDataLog, ADiskThatFillsPartWayKeepsTheRestForTheNextFlush)
{
    WriteFileBytes(rig.dir.File(QLatin1String(kLog)), "");
    const auto lsAll = Cat(kHeadings, Records(1, 38));
    Add(Records(1, 28));
    const std::string sFirstTwelve = sCrLf({lsAll.begin(), lsAll.begin() + 12});
    {
        const TFileSizeLimit limit(sFirstTwelve.size() + 20); // the 13th line stops part-way
        rig.RunCycles(1);
    }
    ASSERT_EQ(rig.dialogs->lsMessages.size(), 1);
    EXPECT_THAT(rig.dialogs->lsMessages[0].toStdString(),
                HasSubstr(std::string("/DtLgGX512.txt\": ") + std::strerror(EFBIG)));
    EXPECT_THAT(rig.dialogs->lsMessages[0].toStdString(),
                HasSubstr("each later flush tries to write them again"));
    // The lines of the failed flush are taken back out of the file: all wait in the buffer.
    EXPECT_EQ(sLogBytes(), "");
    EXPECT_EQ(Buffer().Lines(), std::vector<std::string>(lsAll.begin(), lsAll.begin() + 30));
    EXPECT_FALSE(boDataLogOpen());

    Add(Records(29, 10));
    rig.RunCycles(1);
    EXPECT_EQ(sLogBytes(), sCrLf(lsAll));
    Add(Records(39, 2)); // not yet 30
    rig.RunCycles(1);
    EXPECT_EQ(sLogBytes(), sCrLf(lsAll));
    EXPECT_EQ(Buffer().count(), 2);
    EXPECT_EQ(rig.dialogs->lsMessages.size(), 1);
}

TEST_F(HarvestDataLog, AFileStillMissingAfterCreationClosesTheHarvest)
{
    // A link to nowhere: the name is taken, yet no file can be opened by it.
    ASSERT_TRUE(QFile::link(u"no-such-folder/x.txt"_s, rig.dir.File(QLatin1String(kLog))));
    Add(Records(1, 28));
    bool boClosed = false;
    QObject::connect(rig.core, &THarvest::Closed, [&] { boClosed = true; });
    rig.RunCycles(1);
    EXPECT_TRUE(boClosed);
    ASSERT_GE(rig.dialogs->lsMessages.size(), 2);
    EXPECT_EQ(rig.dialogs->lsMessages[0],
              QString::fromStdString(std::string("debug- 08 Sep 18: ") + sDataLogStillMissingMsg(kLog)));
    // The records went to the rescue file at that flush, and the user was told where.
    EXPECT_THAT(rig.dialogs->lsMessages[1].toStdString(),
                HasSubstr("28 records and 2 heading lines could not be written"));
    EXPECT_EQ(ReadFileBytes(rig.dir.File(QLatin1String(kRescueName))), sCrLf(Cat(kHeadings, Records(1, 28))));
    EXPECT_EQ(Buffer().count(), 0);
}

// ---- Faults in the flush at close ----

TEST_F(HarvestDataLog, AFailedFlushAtCloseRescuesTheLinesAndStillCloses)
{
    WriteFileBytes(rig.dir.File(QLatin1String(kLog)), "old\r\n");
    Add({"   "});
    Add(Records(1, 3));
    const TImmutable ro(rig.dir.File(QLatin1String(kLog)));
    GX_SKIP_IF_NOT_MADE(ro);
    EXPECT_TRUE(boClose());
    EXPECT_EQ(ReadFileBytes(rig.dir.File(QLatin1String(kRescueName))), sCrLf(Cat(kHeadings, Records(1, 3))));
    ASSERT_EQ(rig.dialogs->lsMessages.size(), 1);
    const std::string sMsg = rig.dialogs->lsMessages[0].toStdString();
    EXPECT_THAT(sMsg, HasSubstr("3 records and 2 heading lines could not be written to the data-log file "
                                "\"DtLgGX512.txt\""));
    EXPECT_THAT(sMsg, HasSubstr(std::string("/DtLgGX512.txt\" for appending: ") + std::strerror(EPERM)));
    EXPECT_THAT(sMsg, HasSubstr("\"" + QDir(rig.dir.Path()).canonicalPath().toStdString() + "/" +
                                kRescueName + "\""));
    EXPECT_EQ(sLogBytes(), "old\r\n");
}

class HarvestDataLogOwnSettingsFolder : public HarvestDataLog {
protected:
    // Static because the base constructor already runs the tweak that reads it, before any member
    // of this class exists. The suite hooks make the folder before the first test and remove it
    // after the last.
    static inline QTemporaryDir* settings = nullptr;
    static void SetUpTestSuite() { settings = new QTemporaryDir; }
    static void TearDownTestSuite() { delete settings; }
    HarvestDataLogOwnSettingsFolder()
        : HarvestDataLog(
              [](TGX512Seams& seams, const TTempWorkDir&) { seams.sSettingsFolder = settings->path(); })
    {
    }
};

TEST_F(HarvestDataLogOwnSettingsFolder, ARescueRefusedByTheWorkingFolderGoesToTheSettingsFolder)
{
    Add(Records(1, 2));
    const TImmutable ro(rig.dir.Path()); // the data-log file cannot be made, nor the rescue file beside it
    GX_SKIP_IF_NOT_MADE(ro);
    EXPECT_TRUE(boClose());
    const QString sRescue = QDir(settings->path()).filePath(QLatin1String(kRescueName));
    EXPECT_EQ(ReadFileBytes(sRescue), sCrLf(Cat(kHeadings, Records(1, 2))));
    ASSERT_EQ(rig.dialogs->lsMessages.size(), 1);
    const std::string sMsg = rig.dialogs->lsMessages[0].toStdString();
    EXPECT_THAT(sMsg, HasSubstr("2 records and 2 heading lines could not be written"));
    EXPECT_THAT(sMsg, HasSubstr(std::string("/DtLgGX512.txt\": ") + std::strerror(EPERM)));
    EXPECT_THAT(sMsg, HasSubstr(QFileInfo(sRescue).absoluteFilePath().toStdString()));
    EXPECT_FALSE(QFileInfo::exists(rig.dir.File(QLatin1String(kLog))));
    EXPECT_EQ(shown.lsDevel, QLines(DataLogNoticeLines(kLog))); // the notice was staged all the same
}

// ---- The scratch-file test of the start ----

enum class EScratchFault { None, FolderCannotBeWritten, FileCannotBeReplaced };

struct TScratchCase {
    const char* sLabel;
    EScratchFault eFault;
};

void PrintTo(const TScratchCase& c, std::ostream* os)
{
    *os << c.sLabel;
}

// Does not build on HarvestDataLog, whose constructor starts the harvest: here the fault has to be
// in place before the start.
class ScratchFileTest : public ::testing::TestWithParam<TScratchCase> {};

TEST_P(ScratchFileTest, AFailureIsReportedOnlyInTheDevelLines)
{
    THarvestRig rig;
    const THarvestLines shown(*rig.core);
    const QString sScratch = rig.dir.File(u"ScratchFileGX512.txt"_s);
    std::unique_ptr<TImmutable> ro;
    if (GetParam().eFault == EScratchFault::FolderCannotBeWritten) {
        WriteFileBytes(rig.dir.File(u"DtLgGX512.lock"_s), ""); // without its lock no harvest starts
        ro = std::make_unique<TImmutable>(rig.dir.Path());
        GX_SKIP_IF_NOT_MADE(*ro);
    }
    if (GetParam().eFault == EScratchFault::FileCannotBeReplaced) {
        WriteFileBytes(sScratch, "page\r\n");
        ro = std::make_unique<TImmutable>(sScratch);
        GX_SKIP_IF_NOT_MADE(*ro);
    }
    rig.core->Start();
    const bool boTimerRuns = rig.core->CycleTimer()->isActive();
    THarvestRig::Settle();
    const QStringList lsEntry{u"---"_s,
                              u"((datestamp to go here eventually))"_s,
                              u"Problem saving scratch file. Probably due"_s,
                              u"to .exe file not being in a folder which"_s,
                              u"the user running the .exe can write to."_s,
                              u"Move .exe to such a folder."_s,
                              u""_s};
    // A folder that takes no new file takes no journal either: that alone is said in a box.
    if (GetParam().eFault == EScratchFault::FolderCannotBeWritten) {
        ASSERT_EQ(rig.dialogs->lsMessages.size(), 1);
        EXPECT_THAT(rig.dialogs->lsMessages[0].toStdString(), HasSubstr("no longer keeps the records"));
    } else {
        EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
    }
    EXPECT_TRUE(boTimerRuns);
    switch (GetParam().eFault) {
    case EScratchFault::None:
        EXPECT_EQ(ReadFileBytes(sScratch), "Device supplying data has not been read yet.\r\n");
        EXPECT_FALSE(shown.lsDevel.contains(u"Problem saving scratch file. Probably due"_s));
        break;
    case EScratchFault::FolderCannotBeWritten:
    case EScratchFault::FileCannotBeReplaced:
        ASSERT_GE(shown.lsDevel.size(), 2 + lsEntry.size());
        EXPECT_EQ(shown.lsDevel.mid(0, 2),
                  QStringList({u"Watch this memo for error messages"_s, QString(34, u'-')}));
        EXPECT_EQ(shown.lsDevel.mid(2, lsEntry.size()), lsEntry);
        break;
    }
    if (GetParam().eFault == EScratchFault::FileCannotBeReplaced) {
        EXPECT_EQ(ReadFileBytes(sScratch), "page\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScratchFileTest,
    ::testing::Values(TScratchCase{"Writable", EScratchFault::None},
                      TScratchCase{"FolderCannotBeWritten", EScratchFault::FolderCannotBeWritten},
                      TScratchCase{"FileCannotBeReplaced", EScratchFault::FileCannotBeReplaced}),
    [](const auto& info) { return std::string(info.param.sLabel); });

} // namespace

// ---- The data-log sink alone ----

namespace {

struct TSink {
    QTemporaryDir dir;
    QTemporaryDir rescue;
    std::vector<std::pair<TDataLogTell, std::string>> lsTold;
    THarvestDataLog log{QFile::encodeName(dir.path()).toStdString() + "/",
                        {QFile::encodeName(rescue.path()).toStdString()},
                        THarvestDataLog::THooks{[this](TDataLogTell how, const QString& s) {
                                                    lsTold.emplace_back(how, s.toStdString());
                                                },
                                                {},
                                                {},
                                                {},
                                                {},
                                                [] { return std::string("20261216-170005"); }}};
    std::string sLog() const { return ReadFileBytes(dir.filePath(u"DtLgGX512.txt"_s)); }
    void Add(const std::vector<std::string>& ls)
    {
        for (const std::string& s : ls)
            log.AddToBuffer(s);
    }
};

TEST(HarvestDataLogSink, OneSinkPerFolderHoldsTheLock)
{
    TSink a;
    EXPECT_EQ(a.log.sTakeLock(), "");
    THarvestDataLog b(QFile::encodeName(a.dir.path()).toStdString() + "/", {}, {});
    EXPECT_THAT(b.sTakeLock(), HasSubstr("Another GX512 (process " + std::to_string(::getpid()) + ")"));
}

// A flush refused by an immutable log leaves the file as it was and every line in the buffer
// and the journal; the spill takes them; once the log takes writes again they come back
// into it before the next batch, and the rescue file goes.
TEST(HarvestDataLogSink, AFaultSpillsAndTheRescuedLinesRejoinTheLogInOrder)
{
    TSink s;
    ASSERT_EQ(s.log.sTakeLock(), "");
    s.log.RecoverJournal();
    WriteFileBytes(s.dir.filePath(u"DtLgGX512.txt"_s), "old\r\n");
    s.Add(Cat(kHeadings, Records(1, 28)));
    ASSERT_TRUE(s.log.boFlushDue());
    {
        const TImmutable ro(s.dir.filePath(u"DtLgGX512.txt"_s));
        GX_SKIP_IF_NOT_MADE(ro);
        s.log.FlushBuffer(false);
    }
    EXPECT_EQ(s.sLog(), "old\r\n");
    const std::string sRescue =
        QDir(s.rescue.path()).filePath(u"DtLgGX512-unsaved-20261216-170005.txt"_s).toStdString();
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(sRescue)), sCrLf(Cat(kHeadings, Records(1, 28))));
    EXPECT_EQ(s.log.Buffer().count(), 0);
    ASSERT_EQ(s.lsTold.size(), 1u);
    EXPECT_THAT(s.lsTold[0].second, HasSubstr(std::strerror(EPERM)));

    s.Add(Records(29, 30));
    s.log.FlushBuffer(false);
    EXPECT_EQ(s.sLog(), "old\r\n" + sCrLf(Cat({"=== Rescued readings from the file " + sRescue},
                                              Cat(Cat(kHeadings, Records(1, 28)), Records(29, 30)))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(sRescue)));
    EXPECT_THAT(s.log.lsRescueFilesToRejoin(), IsEmpty());
    ASSERT_EQ(s.lsTold.size(), 2u);
    EXPECT_THAT(s.lsTold[1].second, HasSubstr("28 readings saved in the rescue file"));
    std::string sWhy;
    EXPECT_THAT(JournalRecordsBeside(s.dir.filePath(u"DtLgGX512.txt"_s).toStdString(), sWhy), IsEmpty());
}

// A power cut in a rejoin: the data log ends with the block (heading and the rescue file's
// records) whole but the rescue file's removal never reached the disk, or with the block
// cut short. A start leaves every record once, with no torn line: the file removed, or the
// block cut back and the file rejoined at the next flush. A block that is not the file's
// is left alone.
struct TCutRejoin {
    const char* sLabel;
    long liKeep;          // bytes of the block the log holds after "old": 0 all, < 0 all but so many
    bool boLastLineGone;  // the log lacks the block's last line, whole
    bool boChangedRecord; // the log's block differs from the file in one record
};

void PrintTo(const TCutRejoin& c, std::ostream* os)
{
    *os << c.sLabel;
}

class RejoinCutShort : public ::testing::TestWithParam<TCutRejoin> {};

TEST_P(RejoinCutShort, AStartLeavesEveryRecordOnceAndNoTornLine)
{
    const TCutRejoin& c = GetParam();
    TSink s;
    const std::vector<std::string> lsRecords = Cat(kHeadings, Records(1, 5));
    const std::string sRescue =
        QDir(s.rescue.path()).filePath(u"DtLgGX512-unsaved-20261216-165900.txt"_s).toStdString();
    WriteFileBytes(QString::fromStdString(sRescue), sCrLf(lsRecords));
    std::vector<std::string> lsInLog = lsRecords;
    if (c.boChangedRecord)
        lsInLog[3] = "27103m14,0,255,0099, +2";
    const std::string sBlock = sCrLf(Cat({"=== Rescued readings from the file " + sRescue}, lsInLog));
    std::size_t nKeep = c.liKeep > 0 ? std::size_t(c.liKeep) : sBlock.size() - std::size_t(-c.liKeep);
    if (c.boLastLineGone)
        nKeep = sBlock.size() - lsInLog.back().size() - 2;
    const std::string sBefore = "old\r\n" + sBlock.substr(0, nKeep);
    WriteFileBytes(s.dir.filePath(u"DtLgGX512.txt"_s), sBefore);

    ASSERT_EQ(s.log.sTakeLock(), "");
    s.log.RecoverJournal();
    if (c.boChangedRecord) {
        // Left as it is, and named as a rescue file of an earlier run for the user to add.
        EXPECT_EQ(s.sLog(), sBefore);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(sRescue)));
        ASSERT_EQ(s.lsTold.size(), 1u);
        EXPECT_NE(s.lsTold.front().second.find("left by an earlier run"), std::string::npos);
        EXPECT_NE(s.lsTold.front().second.find(sRescue), std::string::npos);
        return;
    }
    if (nKeep == sBlock.size()) {
        EXPECT_EQ(s.sLog(), sBefore);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(sRescue)));
        ASSERT_EQ(s.lsTold.size(), 1u);
        EXPECT_THAT(s.lsTold[0].second, HasSubstr("were already in the data-log file"));
        return;
    }
    EXPECT_EQ(s.sLog(), "old\r\n");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(sRescue)));
    ASSERT_EQ(s.lsTold.size(), 1u);
    EXPECT_THAT(s.lsTold[0].second, HasSubstr("that part was cut back"));
    s.log.FlushBuffer(true);
    EXPECT_EQ(s.sLog(), "old\r\n" + sBlock);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(sRescue)));
}

INSTANTIATE_TEST_SUITE_P(Cases, RejoinCutShort,
                         ::testing::Values(TCutRejoin{"WholeBlockFileNotRemoved", 0, false, false},
                                           TCutRejoin{"TornInsideARecord", 150, false, false},
                                           TCutRejoin{"TornInsideTheHeading", 20, false, false},
                                           TCutRejoin{"TornBetweenCrAndLf", -1, false, false},
                                           TCutRejoin{"WholeLinesShortOfTheEnd", 0, true, false},
                                           TCutRejoin{"BlockNotTheFilesLeftAlone", 0, false, true}),
                         [](const auto& info) { return std::string(info.param.sLabel); });

// A power cut after a spill made its rescue file whole but before the journal was emptied:
// the records are in both. A start writes them once: the journal is emptied and the file
// rejoins the log. A rescue file that is not the journal's copy changes nothing.
TEST(HarvestDataLogSink, ASpillWhoseJournalWasNotEmptiedIsWrittenOnce)
{
    for (const bool boSameRecords : {true, false}) {
        SCOPED_TRACE(boSameRecords ? "the journal's copy" : "another rescue file");
        TSink s;
        const std::string sLogPath = QFile::encodeName(s.dir.filePath(u"DtLgGX512.txt"_s)).toStdString();
        WriteFileBytes(s.dir.filePath(u"DtLgGX512.txt"_s), "old\r\n");
        const std::vector<std::string> lsLines = Cat(kHeadings, Records(1, 4));
        TDataLogJournal journal(sLogPath);
        for (const std::string& sLine : lsLines)
            ASSERT_EQ(journal.sAppend(sLine), "");
        const std::string sRescue =
            QDir(s.rescue.path()).filePath(u"DtLgGX512-unsaved-20261216-165900.txt"_s).toStdString();
        const std::vector<std::string> lsInFile = boSameRecords ? lsLines : Records(7, 2);
        WriteFileBytes(QString::fromStdString(sRescue), sCrLf(lsInFile));

        ASSERT_EQ(s.log.sTakeLock(), "");
        s.log.RecoverJournal();
        std::string sWhy;
        EXPECT_THAT(JournalRecordsBeside(sLogPath, sWhy), IsEmpty());
        if (!boSameRecords) {
            EXPECT_EQ(s.sLog(), "old\r\n" + sCrLf(lsLines));
            EXPECT_EQ(ReadFileBytes(QString::fromStdString(sRescue)), sCrLf(lsInFile));
            continue;
        }
        EXPECT_EQ(s.sLog(), "old\r\n");
        ASSERT_EQ(s.lsTold.size(), 1u);
        EXPECT_THAT(s.lsTold[0].second, HasSubstr("still held the records saved in the rescue file"));
        s.log.FlushBuffer(true);
        EXPECT_EQ(s.sLog(),
                  "old\r\n" + sCrLf(Cat({"=== Rescued readings from the file " + sRescue}, lsLines)));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(sRescue)));
    }
}

} // namespace

namespace {

// The scratch file, read back when a read fails, linked to /dev/zero: refused at once, not
// read without end, and the memory stays as it was.
TEST_F(HarvestDataLog, AScratchFileLinkedToDevZeroIsRefusedNotReadWithoutEnd)
{
    const QString sScratch = rig.dir.File(u"ScratchFileGX512.txt"_s);
    QFile::remove(sScratch);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, sScratch));
    struct rusage ruBefore {};
    ::getrusage(RUSAGE_SELF, &ruBefore);
    rig.RunCycles(3);
    struct rusage ruAfter {};
    ::getrusage(RUSAGE_SELF, &ruAfter);
    EXPECT_LT(ruAfter.ru_maxrss - ruBefore.ru_maxrss, 64 * 1024) << "KiB more at the peak";
    QStringList lsTold = rig.dialogs->lsMessages;
    lsTold << shown.lsDevel;
    EXPECT_FALSE(lsTold.filter(u"is not a regular file"_s).isEmpty()) << lsTold.join(u"\n"_s).toStdString();
}

} // namespace
