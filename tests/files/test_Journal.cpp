#include "files/DataLog.h"
#include "files/Journal.h"
#include "tests/common/FileFaults.h"
#include "tests/common/TestSupport.h"
#include "tests/files/ChildProcess.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string sRecord(int iCycle)
{
    const std::string sCycle = std::to_string(iCycle);
    return "26c16h05,0,255,  12, -34, 567,  89,0," +
           std::string(5 - std::min<std::size_t>(5, sCycle.size()), ' ') + sCycle;
}

std::vector<std::string> lsRecordsFrom(int iFirst, int n)
{
    std::vector<std::string> ls;
    for (int i = iFirst; i < iFirst + n; ++i)
        ls.push_back(sRecord(i));
    return ls;
}

std::vector<std::string> lsNotice()
{
    return DataLogNoticeLines(ksDataLogFileName);
}

template <class... TLists> std::vector<std::string> lsJoined(const TLists&... lls)
{
    std::vector<std::string> ls;
    (ls.insert(ls.end(), lls.begin(), lls.end()), ...);
    return ls;
}

struct TJournalDir {
    QTemporaryDir dir;
    std::string sLog = dir.filePath(ksDataLogFileName).toStdString();
    std::string sRescue = dir.filePath("rescue").toStdString();
    TDataLogJournal journal{sLog};

    TJournalDir() { QDir().mkpath(QString::fromStdString(sRescue)); }
    std::string sLogBytes() const { return ReadFileBytes(QString::fromStdString(sLog)); }
    void Take(const std::vector<std::string>& ls)
    {
        for (const std::string& s : ls)
            ASSERT_EQ(journal.sAppend(s), "");
    }
    void Flush(const std::vector<std::string>& ls)
    {
        TVectorLineQueue q(ls);
        AppendToDataLog(sLog, q);
    }
    TJournalRecovery Recover() { return journal.Recover({sRescue}, "20261216-170005"); }
    std::vector<std::string> lsRescueFiles() const
    {
        std::vector<std::string> ls;
        for (const QString& s : QDir(QString::fromStdString(sRescue)).entryList(QDir::Files))
            ls.push_back(s.toStdString());
        return ls;
    }
};

// ---- The journal's own steps ----

TEST(DataLogJournal, HoldsEachRecordAsTheFlushWillWriteItUntilCleared)
{
    TJournalDir d;
    EXPECT_EQ(d.journal.sPath(), QDir(d.dir.path()).filePath("DtLgGX512.journal").toStdString());
    d.Take({"  " + sRecord(1) + " \t", "   ", sRecord(2)});
    EXPECT_THAT(d.journal.lsRecords(), ElementsAre(sRecord(1), sRecord(2)));
    EXPECT_EQ(d.journal.sClear(), "");
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(d.journal.sPath())), "");
    EXPECT_THAT(d.journal.lsRecords(), IsEmpty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(d.sLog))); // the journal never writes the data log
}

TEST(DataLogJournal, AFailedAppendLeavesTheJournalAsItWasAndSaysWhy)
{
    TJournalDir d;
    d.Take({sRecord(1)});
    const std::string sBefore = ReadFileBytes(QString::fromStdString(d.journal.sPath()));
    const TImmutable locked(QString::fromStdString(d.journal.sPath()));
    GX_SKIP_IF_NOT_MADE(locked);
    EXPECT_THAT(d.journal.sAppend(sRecord(2)), HasSubstr("Operation not permitted"));
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(d.journal.sPath())), sBefore);
}

TEST(DataLogJournal, AnAppendIntoAFolderThatIsGoneFailsRatherThanWritingIntoNothing)
{
    TJournalDir d;
    d.Take({sRecord(1)});
    const QString sSub = d.dir.filePath("work");
    QDir().mkpath(sSub);
    TDataLogJournal journal((sSub + "/" + ksDataLogFileName).toStdString());
    ASSERT_EQ(journal.sAppend(sRecord(1)), "");
    QDir(sSub).removeRecursively();
    EXPECT_THAT(journal.sAppend(sRecord(2)), HasSubstr("No such file or directory"));
    QDir().mkpath(sSub); // the folder comes back: the journal is found again by its path
    EXPECT_EQ(journal.sAppend(sRecord(3)), "");
    EXPECT_THAT(journal.lsRecords(), ElementsAre(sRecord(3)));
}

// ---- Recovery: each moment a run can end at ----

struct TCrashCase {
    const char* sName;
    std::vector<std::string> lsLogBefore; // the data log when the journal's first record came ({}: absent)
    std::vector<std::string> lsJournal;   // the journal's records
    std::vector<std::string> lsFlushed;   // what a flush had written to the data log before the end
    std::string sTornJournalTail;         // bytes of a line the journal was being given
    std::vector<std::string> lsLogAfter;  // the data log after recovery
    std::size_t nRecovered, nAlreadyInLog;
};

void PrintTo(const TCrashCase& c, std::ostream* os)
{
    *os << c.sName;
}

class JournalRecovery : public ::testing::TestWithParam<TCrashCase> {};

TEST_P(JournalRecovery, EveryRecordEndsInTheDataLogOnce)
{
    const TCrashCase& c = GetParam();
    TJournalDir d;
    if (!c.lsLogBefore.empty())
        WriteFileBytes(QString::fromStdString(d.sLog), sCrLf(c.lsLogBefore));
    d.Take(c.lsJournal);
    if (!c.lsFlushed.empty())
        d.Flush(c.lsFlushed);
    if (!c.sTornJournalTail.empty()) {
        QFile f(QString::fromStdString(d.journal.sPath()));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(c.sTornJournalTail.data(), qint64(c.sTornJournalTail.size()));
    }

    const TJournalRecovery r = d.Recover();
    EXPECT_EQ(r.sError, "");
    EXPECT_EQ(r.nRecovered, c.nRecovered);
    EXPECT_EQ(r.nAlreadyInLog, c.nAlreadyInLog);
    EXPECT_EQ(r.boTornLineDropped, !c.sTornJournalTail.empty());
    EXPECT_EQ(r.sWhere, c.nRecovered > 0 ? d.sLog : "");
    EXPECT_EQ(d.sLogBytes(), sCrLf(c.lsLogAfter));
    EXPECT_THAT(d.journal.lsRecords(), IsEmpty());
    EXPECT_THAT(d.lsRescueFiles(), IsEmpty());

    // A second start finds nothing more to do.
    const TJournalRecovery r2 = d.Recover();
    EXPECT_EQ(r2.nRecovered, 0u);
    EXPECT_EQ(d.sLogBytes(), sCrLf(c.lsLogAfter));
}

const std::vector<std::string> kOld = lsJoined(lsNotice(), lsRunHeadingLines(), lsRecordsFrom(1, 3));
const std::vector<std::string> kRun =
    lsJoined(lsRunHeadingLines(), lsRecordsFrom(1, 5)); // the same headings and times

INSTANTIATE_TEST_SUITE_P(
    Moments, JournalRecovery,
    ::testing::Values(
        TCrashCase{"BeforeAnyFlush", kOld, kRun, {}, "", lsJoined(kOld, kRun), 7, 0},
        TCrashCase{"BeforeAnyFlushIntoANewDataLog", {}, kRun, {}, "", lsJoined(lsNotice(), kRun), 7, 0},
        TCrashCase{"MidFlush", kOld, kRun, {kRun.begin(), kRun.begin() + 4}, "", lsJoined(kOld, kRun), 3, 4},
        TCrashCase{"MidFlushIntoANewDataLog",
                   {},
                   kRun,
                   {kRun.begin(), kRun.begin() + 2},
                   "",
                   lsJoined(lsNotice(), kRun),
                   5,
                   2},
        TCrashCase{"AfterTheDataLogWasSyncedBeforeTheJournalWasCleared", kOld, kRun, kRun, "",
                   lsJoined(kOld, kRun), 0, 7},
        TCrashCase{"MidJournalWrite", kOld, kRun, {}, sRecord(6).substr(0, 20), lsJoined(kOld, kRun), 7, 0},
        TCrashCase{
            "MidJournalWriteBeforeItsLineEnd", kOld, kRun, {}, sRecord(6) + "\r", lsJoined(kOld, kRun), 7, 0},
        // The journal's lines equal the data log's last lines (a run that took only its
        // headings, twice) but none of them reached it.
        TCrashCase{"SameLinesAsTheDataLogEndsWithButNotWritten",
                   lsJoined(lsNotice(), lsRunHeadingLines()),
                   lsRunHeadingLines(),
                   {},
                   "",
                   lsJoined(lsNotice(), lsRunHeadingLines(), lsRunHeadingLines()),
                   2,
                   0}),
    [](const auto& info) { return std::string(info.param.sName); });

TEST(JournalRecovery, ALastLineTornByAPowerCutIsWrittenWholeOnce)
{
    TJournalDir d;
    WriteFileBytes(QString::fromStdString(d.sLog), sCrLf(kOld));
    d.Take(kRun);
    d.Flush({kRun.begin(), kRun.begin() + 3});
    {
        QFile f(QString::fromStdString(d.sLog));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(kRun[3].substr(0, 12).c_str()); // the next line, cut short
    }
    const TJournalRecovery r = d.Recover();
    EXPECT_EQ(r.nAlreadyInLog, 3u);
    EXPECT_EQ(r.nRecovered, 4u);
    EXPECT_EQ(d.sLogBytes(), sCrLf(lsJoined(kOld, kRun)));
}

TEST(JournalRecovery, ADataLogEndingInsideSomeoneElsesLineGetsItsLineEndFirst)
{
    TJournalDir d;
    WriteFileBytes(QString::fromStdString(d.sLog), sCrLf(kOld) + "a note typed by hand");
    d.Take(kRun);
    const TJournalRecovery r = d.Recover();
    EXPECT_EQ(r.nRecovered, kRun.size());
    EXPECT_EQ(d.sLogBytes(),
              sCrLf(kOld) + sCrLf(lsJoined(std::vector<std::string>{"a note typed by hand"}, kRun)));
}

TEST(JournalRecovery, ADataLogReplacedSinceIsMatchedByItsLastLines)
{
    TJournalDir d;
    WriteFileBytes(QString::fromStdString(d.sLog), sCrLf(kOld));
    d.Take(kRun);
    d.Flush({kRun.begin(), kRun.begin() + 4});
    // The user copies the file over itself: the same bytes, another file.
    const QString sLog = QString::fromStdString(d.sLog);
    const std::string sBytes = ReadFileBytes(sLog);
    QFile::remove(sLog);
    WriteFileBytes(sLog, sBytes);
    const TJournalRecovery r = d.Recover();
    EXPECT_EQ(r.nAlreadyInLog, 4u);
    EXPECT_EQ(d.sLogBytes(), sCrLf(lsJoined(kOld, kRun)));
}

TEST(JournalRecovery, ADataLogThatTakesNothingSendsTheRecordsToARescueFileOnce)
{
    TJournalDir d;
    WriteFileBytes(QString::fromStdString(d.sLog), sCrLf(kOld));
    d.Take(kRun);
    const TImmutable locked(QString::fromStdString(d.sLog));
    GX_SKIP_IF_NOT_MADE(locked);
    const TJournalRecovery r = d.Recover();
    EXPECT_EQ(r.sError, "");
    EXPECT_EQ(r.nRecovered, kRun.size());
    EXPECT_EQ(r.sWhere, d.sRescue + "/DtLgGX512-unsaved-20261216-170005.txt");
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(r.sWhere)), sCrLf(kRun));
    EXPECT_EQ(d.sLogBytes(), sCrLf(kOld));
    EXPECT_THAT(d.journal.lsRecords(), IsEmpty());
    EXPECT_THAT(
        sJournalRecoveryMsg(r, d.journal.sPath()),
        HasSubstr(
            "5 readings (and 2 heading or clock lines) of the last run, which ended before they reached "
            "the data-log file, were "
            "recovered from \"" +
            d.journal.sPath() + "\" into \"" + r.sWhere + "\"."));
}

TEST(JournalRecovery, WithNowhereToWriteTheJournalIsKeptForTheNextStart)
{
    TJournalDir d;
    WriteFileBytes(QString::fromStdString(d.sLog), sCrLf(kOld));
    d.Take(kRun);
    const TImmutable lockedLog(QString::fromStdString(d.sLog));
    GX_SKIP_IF_NOT_MADE(lockedLog);
    const TImmutable lockedRescue(QString::fromStdString(d.sRescue));
    GX_SKIP_IF_NOT_MADE(lockedRescue);
    const TJournalRecovery r = d.Recover();
    EXPECT_THAT(r.sError, HasSubstr("Operation not permitted"));
    EXPECT_EQ(r.nRecovered, 0u);
    EXPECT_THAT(d.journal.lsRecords(), ElementsAreArray(kRun));
    EXPECT_THAT(sJournalRecoveryMsg(r, d.journal.sPath()), HasSubstr("The journal is kept"));
}

// ---- Real processes, killed ----

struct TLogCount {
    std::map<int, int> mnCycle; // how many times each record's cycle number is there
    int nHeadings = 0;
    int nNotices = 0;
};

void CountLines(const std::string& sBytes, TLogCount& count)
{
    std::size_t i = 0;
    for (std::size_t j; (j = sBytes.find("\r\n", i)) != std::string::npos; i = j + 2) {
        const std::string s = sBytes.substr(i, j - i);
        if (s.find(",0,255,") != std::string::npos)
            ++count.mnCycle[std::stoi(s.substr(s.rfind(',') + 1))];
        count.nHeadings += s == kRunHeadingLines[0] ? 1 : 0;
        count.nNotices += s == lsNotice()[0] ? 1 : 0;
    }
    EXPECT_EQ(i, sBytes.size()) << "a file ends inside a line";
}

int iLastTaken(const std::vector<std::string>& lsOut, int iBefore)
{
    for (const std::string& s : lsOut)
        if (s.starts_with("taken "))
            iBefore = std::max(iBefore, std::stoi(s.substr(6)));
    return iBefore;
}

TEST(JournalUnderKill, EveryTakenRecordIsInTheDataLogOrARescueFileOnce)
{
    TJournalDir d;
    std::mt19937 rng(std::random_device{}());
    const unsigned iSeed = rng();
    rng.seed(iSeed);
    SCOPED_TRACE("seed " + std::to_string(iSeed));
    int iLastTakenCycle = 0, iNext = 1, nRuns = 0;
    std::size_t nRecoveredAll = 0;
    for (int iKill = 0; iKill < 20; ++iKill) {
        TChildProcess child({GX_FILES_HELPER, "journal", d.dir.path().toStdString(), std::to_string(iNext)});
        ++nRuns;
        // The kill falls after a random number of records and a random pause: one time in
        // three just after a flush began, so that kills land mid-flush and mid-journal-write.
        int nRecords = std::uniform_int_distribution<int>(1, 75)(rng);
        if (iKill % 3 == 0)
            nRecords = 28 + 30 * std::uniform_int_distribution<int>(0, 1)(rng);
        const int iPauseUs = std::uniform_int_distribution<int>(0, 3000)(rng);
        std::string s;
        for (int n = 0; n < nRecords && !(s = child.sReadLine()).empty();)
            if (s.starts_with("taken ")) {
                iLastTakenCycle = std::max(iLastTakenCycle, std::stoi(s.substr(6)));
                ++n;
            }
        ASSERT_FALSE(s.empty()) << "the helper ended by itself";
        ::usleep(useconds_t(iPauseUs));
        child.Kill();
        iLastTakenCycle = iLastTaken(child.lsRestOfOutput(), iLastTakenCycle);

        const TJournalRecovery r = d.Recover();
        ASSERT_EQ(r.sError, "");
        nRecoveredAll += r.nRecovered;
        TLogCount count;
        CountLines(d.sLogBytes(), count);
        iNext = (count.mnCycle.empty() ? 0 : count.mnCycle.rbegin()->first) + 1;
    }
    TLogCount count;
    CountLines(d.sLogBytes(), count);
    for (const std::string& sFile : d.lsRescueFiles())
        CountLines(ReadFileBytes(QString::fromStdString(d.sRescue + "/" + sFile)), count);
    for (int i = 1; i <= iLastTakenCycle; ++i)
        EXPECT_EQ(count.mnCycle[i], 1) << "record of cycle " << i;
    for (const auto& [iCycle, n] : count.mnCycle)
        EXPECT_EQ(n, 1) << "record of cycle " << iCycle;
    EXPECT_EQ(count.nNotices, 1);
    EXPECT_EQ(count.nHeadings, nRuns); // each run took its headings before its first record
    EXPECT_THAT(d.lsRescueFiles(), IsEmpty());
    EXPECT_GT(nRecoveredAll, 0u);
}

struct TStopCase {
    const char* sName;
    std::vector<std::string> lsStop;
    std::size_t nAlreadyInLog, nRecovered;
};

class JournalUnderKillAt : public ::testing::TestWithParam<TStopCase> {};

TEST_P(JournalUnderKillAt, AFlushCutShortIsCompletedOnce)
{
    TJournalDir d;
    std::vector<std::string> lsArgs{GX_FILES_HELPER, "journal", d.dir.path().toStdString(), "1"};
    lsArgs.insert(lsArgs.end(), GetParam().lsStop.begin(), GetParam().lsStop.end());
    TChildProcess child(lsArgs);
    ASSERT_TRUE(child.boWaitStopped());
    child.Kill();
    const int iLastTakenCycle = iLastTaken(child.lsRestOfOutput(), 0);
    EXPECT_EQ(iLastTakenCycle, kLinesPerFlush - 2); // the flush comes with the 28th record

    const TJournalRecovery r = d.Recover();
    EXPECT_EQ(r.nAlreadyInLog, GetParam().nAlreadyInLog);
    EXPECT_EQ(r.nRecovered, GetParam().nRecovered);
    EXPECT_EQ(d.sLogBytes(), sCrLf(lsJoined(lsNotice(), lsRunHeadingLines(), lsRecordsFrom(1, 28))));
}

INSTANTIATE_TEST_SUITE_P(Points, JournalUnderKillAt,
                         ::testing::Values(TStopCase{"AfterTheDataLogWasSynced", {"before-clear"}, 30, 0},
                                           TStopCase{"AfterTenLinesOfTheFlush", {"mid-flush", "10"}, 10, 20},
                                           TStopCase{
                                               "AfterTheFirstLineOfTheFlush", {"mid-flush", "1"}, 1, 29}),
                         [](const auto& info) { return std::string(info.param.sName); });

} // namespace
