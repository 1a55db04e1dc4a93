/*
 * Takes the data-log journal through the ways a run can end and checks that recovery puts its
 * records into the data log, or failing that a rescue file, exactly once. TJournalDir gives a test
 * its own folder: Take fills the journal, Flush writes to the data log without clearing the
 * journal, and Recover stands for the next start, so the order of these calls sets the moment of
 * the crash. Table tests build such moments by hand and kill tests get them from helper processes.
 * The rest hand recovery journals that are foreign, damaged, impossible to empty or huge.
 */
#include "files/DataLog.h"
#include "files/Journal.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/FileFaults.h"
#include "tests/common/OtherUser.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The cycle number is padded to five places, so cycle 7 ends the line with four spaces and a 7.
// The min keeps the unsigned subtraction from wrapping for longer numbers. Equal cycles give equal
// lines, which is what makes the matching tests hard.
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

// The fold over the comma operator runs from left to right, so the lists end up in the order of
// the arguments.
template <class... TLists> std::vector<std::string> lsJoined(const TLists&... lls)
{
    std::vector<std::string> ls;
    (ls.insert(ls.end(), lls.begin(), lls.end()), ...);
    return ls;
}

// Members are built in the order they stand, and the two paths and the journal depend on dir, so
// dir must stay first. That also makes it the last to be destroyed. The constructor makes the
// rescue folder but no data log, so a test starts with the log absent.
struct TJournalDir {
    QTemporaryDir dir;
    std::string sLog = dir.filePath(QLatin1String(ksDataLogFileName)).toStdString();
    std::string sRescue = dir.filePath(QStringLiteral("rescue")).toStdString();
    TDataLogJournal journal{sLog};

    TJournalDir() { QDir().mkpath(QString::fromStdString(sRescue)); }
    std::string sLogBytes() const { return ReadFileBytes(QString::fromStdString(sLog)); }
    // A failing ASSERT leaves only this helper, not the test that called it: the failure is
    // recorded and the test runs on.
    void Take(const std::vector<std::string>& ls)
    {
        for (const std::string& s : ls)
            ASSERT_EQ(journal.sAppend(s), "");
    }
    // The journal stays full, as in a run cut off after the log was written and before the journal
    // was cleared. Passing only the first lines of what Take got gives a flush cut short.
    void Flush(const std::vector<std::string>& ls)
    {
        TVectorLineQueue q(ls);
        AppendToDataLog(sLog, q);
    }
    // The fixed stamp becomes part of a rescue file's name, so a test can state the full name
    // beforehand.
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
    EXPECT_EQ(d.journal.sPath(),
              QDir(d.dir.path()).filePath(QStringLiteral("DtLgGX512.journal")).toStdString());
    // Outer blanks are trimmed and a line of blanks alone is dropped, so the three strings given
    // leave two records.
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
    // An immutable file refuses writes even to root, which permission bits would not. Making one
    // may not be possible where the test runs, hence the skip.
    const TImmutable locked(QString::fromStdString(d.journal.sPath()));
    GX_SKIP_IF_NOT_MADE(locked);
    EXPECT_THAT(d.journal.sAppend(sRecord(2)), HasSubstr(std::strerror(EPERM)));
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(d.journal.sPath())), sBefore);
}

TEST(DataLogJournal, AnAppendIntoAFolderThatIsGoneFailsRatherThanWritingIntoNothing)
{
    TJournalDir d;
    d.Take({sRecord(1)});
    const QString sSub = d.dir.filePath(QStringLiteral("work"));
    QDir().mkpath(sSub);
    TDataLogJournal journal((sSub + u'/' + QLatin1String(ksDataLogFileName)).toStdString());
    ASSERT_EQ(journal.sAppend(sRecord(1)), "");
    // A descriptor kept open since the first append would still accept bytes here, into a file
    // that no longer has a name. ENOENT shows that the append goes by the path.
    QDir(sSub).removeRecursively();
    EXPECT_THAT(journal.sAppend(sRecord(2)), HasSubstr(std::strerror(ENOENT)));
    QDir().mkpath(sSub); // the folder comes back: the journal is found again by its path
    EXPECT_EQ(journal.sAppend(sRecord(3)), "");
    // Record 1 went away with the folder and record 2 was refused, so record 3 stands alone.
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
    // The two add up to the size of lsJournal. A torn tail counts in neither.
    std::size_t nRecovered, nAlreadyInLog;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const TCrashCase& c, std::ostream* os)
{
    *os << c.sName;
}

// The parameterized suite is registered as Moments/JournalRecovery, so the plain TESTs named
// JournalRecovery form a suite of their own and don't use this class.
class JournalRecovery : public ::testing::TestWithParam<TCrashCase> {};

TEST_P(JournalRecovery, EveryRecordEndsInTheDataLogOnce)
{
    const TCrashCase& c = GetParam();
    TJournalDir d;
    if (!c.lsLogBefore.empty())
        WriteFileBytes(QString::fromStdString(d.sLog), sCrLf(c.lsLogBefore));
    d.Take(c.lsJournal);
    // The flush has to follow Take. The log's state is noted when the journal gets its first
    // record, and lines already there by then don't count as the journal's.
    if (!c.lsFlushed.empty())
        d.Flush(c.lsFlushed);
    if (!c.sTornJournalTail.empty()) {
        // The bytes go straight into the file, behind the whole lines that Take wrote, since
        // sAppend would add a complete line.
        QFile f(QString::fromStdString(d.journal.sPath()));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(c.sTornJournalTail.data(), qint64(c.sTornJournalTail.size()));
    }

    const TJournalRecovery r = d.Recover();
    EXPECT_EQ(r.sError, "");
    EXPECT_EQ(r.nRecovered, c.nRecovered);
    EXPECT_EQ(r.nAlreadyInLog, c.nAlreadyInLog);
    EXPECT_EQ(r.boTornLineDropped, !c.sTornJournalTail.empty());
    // sWhere is set only when something was written, so it stays empty when the log already held
    // every record.
    EXPECT_EQ(r.sWhere, c.nRecovered > 0 ? d.sLog : "");
    EXPECT_EQ(d.sLogBytes(), sCrLf(c.lsLogAfter));
    EXPECT_THAT(d.journal.lsRecords(), IsEmpty());
    EXPECT_THAT(d.lsRescueFiles(), IsEmpty());

    // A second start finds nothing more to do.
    const TJournalRecovery r2 = d.Recover();
    EXPECT_EQ(r2.nRecovered, 0u);
    EXPECT_EQ(d.sLogBytes(), sCrLf(c.lsLogAfter));
}

// The log's old end, two headings and records 1 to 3, equals the first five lines of kRun.
// Matching by text alone would take those five as already written and recover only two, where
// BeforeAnyFlush expects all seven.
const std::vector<std::string> kOld = lsJoined(lsNotice(), lsRunHeadingLines(), lsRecordsFrom(1, 3));
const std::vector<std::string> kRun =
    lsJoined(lsRunHeadingLines(), lsRecordsFrom(1, 5)); // the same headings and times

// In MidFlush four of the seven lines, the headings and records 1 and 2, had reached the log, so 4
// are already there and records 3 to 5 make up the 3 recovered. Into a new log the notice is
// written too, but it is no journal line and is not counted. A torn tail is dropped even when only
// the line feed is missing, because that line was never completed.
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
        // Twelve characters of record 2, "26c16h05,0,2", stand without a line end. The fragment is
        // the start of the next journal line, so it doesn't count as written: 3 lines are there
        // and 4 are recovered, and no half line may remain in the log.
        f.write(kRun[3].substr(0, 12).c_str()); // the next line, cut short
    }
    const TJournalRecovery r = d.Recover();
    EXPECT_EQ(r.nAlreadyInLog, 3u);
    EXPECT_EQ(r.nRecovered, 4u);
    EXPECT_EQ(d.sLogBytes(), sCrLf(lsJoined(kOld, kRun)));
}

// The unfinished line here is not the start of a journal line, so it must survive. It gets its
// line end first, or the first heading would be glued to it.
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
    // The log now ends with the headings and records 1 and 2. The longest start of kRun that is
    // also the log's end is those 4 lines: five would need record 3 last. Records 3 to 5 are still
    // to be written.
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

// A flush first writes back the records that an earlier flush had to spill, then the
// buffer's: a cut before the journal is emptied leaves the rejoined block between the
// journal's place and its records.
TEST(JournalRecovery, RecordsWrittenAfterARejoinedBlockAreNotWrittenAgain)
{
    // One round cuts the flush after three lines, the other lets it finish. In both, the rejoined
    // block of a heading and records 40 and 41 comes before the journal's lines and must not be
    // counted among them.
    for (const std::size_t nFlushed : {std::size_t(3), kRun.size()}) {
        SCOPED_TRACE(nFlushed);
        TJournalDir d;
        WriteFileBytes(QString::fromStdString(d.sLog), sCrLf(kOld));
        d.Take(kRun);
        const std::vector<std::string> lsRejoined = lsJoined(
            std::vector<std::string>{std::string(ksRescuedHeadingStart) + d.sRescue + "/spilled.txt"},
            lsRecordsFrom(40, 2));
        d.Flush(lsRejoined);
        d.Flush({kRun.begin(), kRun.begin() + std::ptrdiff_t(nFlushed)});
        const TJournalRecovery r = d.Recover();
        EXPECT_EQ(r.nAlreadyInLog, nFlushed);
        EXPECT_EQ(d.sLogBytes(), sCrLf(lsJoined(kOld, lsRejoined, kRun)));
    }
}

TEST(JournalRecovery, ADataLogThatTakesNothingSendsTheRecordsToARescueFileOnce)
{
    TJournalDir d;
    WriteFileBytes(QString::fromStdString(d.sLog), sCrLf(kOld));
    d.Take(kRun);
    // Only the log is locked. The journal can still be cleared and the rescue folder written, so
    // recovery succeeds with an empty sError and sWhere names the rescue file.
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
    // An immutable folder accepts no new file, which closes the second way out as well. Both locks
    // are declared after d and so are released before its folder is removed.
    const TImmutable lockedRescue(QString::fromStdString(d.sRescue));
    GX_SKIP_IF_NOT_MADE(lockedRescue);
    const TJournalRecovery r = d.Recover();
    EXPECT_THAT(r.sError, HasSubstr(std::strerror(EPERM)));
    EXPECT_EQ(r.nRecovered, 0u);
    // The journal is now the only copy of the records, so it may be emptied only once they have
    // been written elsewhere.
    EXPECT_THAT(d.journal.lsRecords(), ElementsAreArray(kRun));
    EXPECT_THAT(sJournalRecoveryMsg(r, d.journal.sPath()), HasSubstr("The journal is kept"));
}

// ---- Real processes, killed ----

struct TLogCount {
    std::map<int, int> mnCycle; // how many times each record's cycle number is there
    int nHeadings = 0;
    int nNotices = 0;
};

// Adds to count rather than resetting it, so the log and the rescue files can be summed into one
// tally and a record present in two files shows as 2.
void CountLines(const std::string& sBytes, TLogCount& count)
{
    std::size_t i = 0;
    for (std::size_t j; (j = sBytes.find("\r\n", i)) != std::string::npos; i = j + 2) {
        const std::string s = sBytes.substr(i, j - i);
        // The fixed fields ",0,255," tell a record from headings and notices. The cycle follows
        // the last comma, and stoi skips its padding: "    7" gives 7.
        if (s.find(",0,255,") != std::string::npos)
            ++count.mnCycle[std::stoi(s.substr(s.rfind(',') + 1))];
        count.nHeadings += s == kRunHeadingLines[0] ? 1 : 0;
        count.nNotices += s == lsNotice()[0] ? 1 : 0;
    }
    // After the loop i stands just past the last line end, so it equals the size only if nothing
    // follows that.
    EXPECT_EQ(i, sBytes.size()) << "a file ends inside a line";
}

// Takes the highest cycle announced, and iBefore when there is no such line: "taken 28" gives 28,
// as the prefix is six characters long.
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
    // The generator is seeded again with a number that the trace prints, so the random choices of
    // a failed run can be repeated.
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
        // Two headings and 28 records fill the first flush of 30 lines and 30 more records the
        // second, so 28 and 58 are the counts at which a flush begins.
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
        // The child may have announced more records between the last line read and its death. They
        // count as taken too, so the rest of the pipe is read before checking.
        iLastTakenCycle = iLastTaken(child.lsRestOfOutput(), iLastTakenCycle);

        const TJournalRecovery r = d.Recover();
        ASSERT_EQ(r.sError, "");
        nRecoveredAll += r.nRecovered;
        TLogCount count;
        CountLines(d.sLogBytes(), count);
        // The next run starts after the highest cycle found in the log, not after the last one
        // announced. A record may have reached the journal without its "taken" line being read,
        // and using its number again would look like a duplicate.
        iNext = (count.mnCycle.empty() ? 0 : count.mnCycle.rbegin()->first) + 1;
    }
    TLogCount count;
    CountLines(d.sLogBytes(), count);
    for (const std::string& sFile : d.lsRescueFiles())
        CountLines(ReadFileBytes(QString::fromStdString(d.sRescue + "/" + sFile)), count);
    // This loop finds announced records that were lost or doubled. The next one also covers
    // records past the last announced cycle, which may be present but then only once.
    for (int i = 1; i <= iLastTakenCycle; ++i)
        EXPECT_EQ(count.mnCycle[i], 1) << "record of cycle " << i;
    for (const auto& [iCycle, n] : count.mnCycle)
        EXPECT_EQ(n, 1) << "record of cycle " << iCycle;
    // The notice belongs to a new data log, so the later runs must not add another.
    EXPECT_EQ(count.nNotices, 1);
    EXPECT_EQ(count.nHeadings, nRuns); // each run took its headings before its first record
    EXPECT_THAT(d.lsRescueFiles(), IsEmpty());
    // Without this the test could pass with each kill falling where nothing was left to recover.
    EXPECT_GT(nRecoveredAll, 0u);
}

// The two counts add up to 30 in each case: two headings and 28 records, the lines of one full
// flush.
struct TStopCase {
    const char* sName;
    std::vector<std::string> lsStop;
    std::size_t nAlreadyInLog, nRecovered;
};

class JournalUnderKillAt : public ::testing::TestWithParam<TStopCase> {};

TEST_P(JournalUnderKillAt, AFlushCutShortIsCompletedOnce)
{
    TJournalDir d;
    // The helper gets first cycle 1, and the words of lsStop after it tell it where to stop
    // itself.
    std::vector<std::string> lsArgs{GX_FILES_HELPER, "journal", d.dir.path().toStdString(), "1"};
    lsArgs.insert(lsArgs.end(), GetParam().lsStop.begin(), GetParam().lsStop.end());
    TChildProcess child(lsArgs);
    // Waiting for the stop makes the kill fall at an exact point of the flush, where the random
    // test depends on timing.
    ASSERT_TRUE(child.boWaitStopped());
    child.Kill();
    const int iLastTakenCycle = iLastTaken(child.lsRestOfOutput(), 0);
    EXPECT_EQ(iLastTakenCycle, kLinesPerFlush - 2); // the flush comes with the 28th record

    const TJournalRecovery r = d.Recover();
    EXPECT_EQ(r.nAlreadyInLog, GetParam().nAlreadyInLog);
    EXPECT_EQ(r.nRecovered, GetParam().nRecovered);
    // Wherever the flush was cut, the finished log is the same: the notice once, then the 30 lines
    // in order.
    EXPECT_EQ(d.sLogBytes(), sCrLf(lsJoined(lsNotice(), lsRunHeadingLines(), lsRecordsFrom(1, 28))));
}

INSTANTIATE_TEST_SUITE_P(Points, JournalUnderKillAt,
                         ::testing::Values(TStopCase{"AfterTheDataLogWasSynced", {"before-clear"}, 30, 0},
                                           TStopCase{"AfterTenLinesOfTheFlush", {"mid-flush", "10"}, 10, 20},
                                           TStopCase{
                                               "AfterTheFirstLineOfTheFlush", {"mid-flush", "1"}, 1, 29}),
                         [](const auto& info) { return std::string(info.param.sName); });

} // namespace

// ---- Journals that are not this log's own, damaged, or cannot be emptied ----

namespace {

std::string sFramed(const std::string& s)
{
    return sJournalFrame(s) + "\r\n";
}

// A journal of sLog as the program writes it, with its header, holding ls.
std::string sJournalOf(const std::string& sLog, const std::vector<std::string>& ls)
{
    // The header is framed like a record and names the data log that the journal belongs to, which
    // is how another log's journal can be told apart.
    std::string s = sFramed("=== GX512 journal; absent; data log " + sLog);
    for (const std::string& sLine : ls)
        s += sFramed(sLine);
    return s;
}

// The bytes come from a function because the header needs the log's path, which is known only once
// the test has made its folder. The lambdas capture nothing and so convert to a plain function
// pointer.
struct TBadJournal {
    const char* sName;
    // The journal's bytes, given this log's path and another folder's log path.
    std::string (*make)(const std::string& sLog, const std::string& sOtherLog);
    bool boOtherUser;                   // the journal belongs to another user
    std::vector<std::string> lsWritten; // what of it reaches the log
    bool boSetAside;                    // the journal is renamed beside itself
};

void PrintTo(const TBadJournal& c, std::ostream* os)
{
    *os << c.sName;
}

class BadJournal : public ::testing::TestWithParam<TBadJournal> {};

// The log starts as kOld, which already holds records 1 to 3. Where a case lists such a record as
// written, it is expected a second time after kOld.
TEST_P(BadJournal, NothingOfItButThisLogsWholeFramedRecordsReachesTheLog)
{
    const TBadJournal& c = GetParam();
    TJournalDir d;
    WriteFileBytes(QString::fromStdString(d.sLog), sCrLf(kOld));
    const QString sJournal = QString::fromStdString(d.journal.sPath());
    WriteFileBytes(sJournal, c.make(d.sLog, "/elsewhere/DtLgGX512.txt"));
    if (c.boOtherUser) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a file of another user needs root to make";
        ASSERT_EQ(::chown(QFile::encodeName(sJournal).constData(), kNobody, kNobody), 0);
    }
    // Read before recovery, so that the renamed file can be compared with what was there.
    const std::string sJournalBytes = ReadFileBytes(sJournal);
    const TJournalRecovery r = d.Recover();
    EXPECT_EQ(r.sError, "");
    EXPECT_EQ(d.sLogBytes(), sCrLf(lsJoined(kOld, c.lsWritten)));
    const std::string sMsg = sJournalRecoveryMsg(r, d.journal.sPath());
    if (c.boSetAside) {
        // The message must give the new name, since the user has no other way to learn where the
        // journal went.
        ASSERT_FALSE(r.sSetAside.empty()) << sMsg;
        EXPECT_EQ(ReadFileBytes(QString::fromStdString(r.sSetAside)), sJournalBytes); // untouched
        EXPECT_FALSE(QFile::exists(sJournal));
        EXPECT_THAT(sMsg, HasSubstr(r.sSetAside));
    }
    // A second start writes nothing more.
    d.Recover();
    EXPECT_EQ(d.sLogBytes(), sCrLf(lsJoined(kOld, c.lsWritten)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadJournal,
    ::testing::Values(TBadJournal{"BinaryLines",
                                  [](const std::string& sLog, const std::string&) {
                                      std::string s = sJournalOf(sLog, {sRecord(1)});
                                      s += std::string("\0\0\x01\xff binary\r\n", 14);
                                      s += sFramed(
                                          std::string("26c16h05,0,\0,255", 16)); // framed, yet no record
                                      s += std::string(4096, '\0') + "\r\n";
                                      // A whole record after the damage is still wanted: a bad
                                      // line is passed over and doesn't end the reading.
                                      s += sFramed(sRecord(2));
                                      return s;
                                  },
                                  false,
                                  {sRecord(1), sRecord(2)},
                                  true},
                      TBadJournal{"ALineDamagedInTheMiddle",
                                  [](const std::string& sLog, const std::string&) {
                                      std::string s = sJournalOf(sLog, {sRecord(1), sRecord(2), sRecord(3)});
                                      // The byte at offset 20 is the space before -34, and the
                                      // flipped bit turns it into "!". The line keeps its length
                                      // and its commas, so the frame is what gives the damage
                                      // away, and records 1 and 3 still pass.
                                      s[s.find(sRecord(2)) + 20] ^= 0x01; // one bit of the second record
                                      return s;
                                  },
                                  false,
                                  {sRecord(1), sRecord(3)},
                                  true},
                      TBadJournal{"AnotherLogsJournal",
                                  [](const std::string&, const std::string& sOther) {
                                      return sJournalOf(sOther, lsRecordsFrom(100, 20));
                                  },
                                  false,
                                  {},
                                  true},
                      TBadJournal{"ADamagedHeader",
                                  [](const std::string& sLog, const std::string&) {
                                      std::string s = sJournalOf(sLog, {sRecord(1)});
                                      // Byte 12 lies in the header line. With the header broken
                                      // nothing shows whose journal this is, so even the intact
                                      // record behind it is held back.
                                      s[12] = 'X';
                                      return s;
                                  },
                                  false,
                                  {},
                                  true},
                      TBadJournal{"AnUnframedJournal",
                                  [](const std::string&, const std::string&) { return sCrLf(kRun); },
                                  false,
                                  {},
                                  true},
                      TBadJournal{"AnotherUsersJournal",
                                  [](const std::string& sLog, const std::string&) {
                                      // The frames and the header are right for this log. The
                                      // file's owner alone keeps the record and the clock line
                                      // out.
                                      return sJournalOf(sLog, {sRecord(66),
                                                               "=== Clock moved from 2026-12-16 17:00:05 to "
                                                               "2026-12-16 16:00:07"});
                                  },
                                  true,
                                  {},
                                  true}),
    [](const auto& info) { return std::string(info.param.sName); });

// The records of a journal that cannot be emptied (immutable) reach the log once over
// three starts; the mark beside it says so, and goes once the journal can be emptied.
TEST(JournalRecovery, AJournalThatCannotBeEmptiedIsReplayedOnceOverThreeStarts)
{
    TJournalDir d;
    WriteFileBytes(QString::fromStdString(d.sLog), sCrLf(kOld));
    d.Take(kRun);
    std::vector<std::string> lsAfter = lsJoined(kOld, kRun);
    {
        // Only the journal is locked, not its folder, so the mark can still be made beside it.
        const TImmutable locked(QString::fromStdString(d.journal.sPath()));
        GX_SKIP_IF_NOT_MADE(locked);
        for (int iStart = 1; iStart <= 3; ++iStart) {
            const TJournalRecovery r = d.Recover();
            const std::string sMsg = sJournalRecoveryMsg(r, d.journal.sPath());
            EXPECT_EQ(r.sError, "") << iStart;
            EXPECT_EQ(r.nRecovered, iStart == 1 ? kRun.size() : 0u) << iStart;
            if (iStart == 1)
                EXPECT_THAT(sMsg, HasSubstr("5 readings (and 2 heading or clock lines)"));
            else
                EXPECT_THAT(sMsg, HasSubstr("was replayed at an earlier start")) << sMsg;
            // Each run flushes a batch of its own after the recovery.
            const std::vector<std::string> lsBatch = lsRecordsFrom(10 * iStart, 3);
            // The batches are records 10 to 12, 20 to 22 and 30 to 32. They move the replayed
            // lines away from the log's end, so the later starts can't know them by being the last
            // lines.
            d.Flush(lsBatch);
            lsAfter = lsJoined(lsAfter, lsBatch);
            EXPECT_EQ(d.sLogBytes(), sCrLf(lsAfter)) << iStart;
        }
    }
    // Once it can be emptied, the next flush's clearing empties it and the mark goes.
    EXPECT_EQ(d.journal.sClear(), "");
    EXPECT_FALSE(QFile::exists(d.dir.filePath(QLatin1String(ksJournalReplayedMarkName))));
    // With both the journal's content and the mark gone, a further start has nothing to replay.
    EXPECT_EQ(d.Recover().nRecovered, 0u);
    EXPECT_EQ(d.sLogBytes(), sCrLf(lsAfter));
}

// What the report reads: the lines a recovery would write, and nothing is changed.
TEST(JournalRecordsBeside, GivesWhatARecoveryWouldWriteAndChangesNothing)
{
    TJournalDir d;
    WriteFileBytes(QString::fromStdString(d.sLog), sCrLf(kOld));
    d.Take(kRun);
    // Three lines, the headings and record 1, are in the log, so the call must give records 2 to 5
    // and leave out what a reader of the log already has.
    d.Flush({kRun.begin(), kRun.begin() + 3});
    const std::string sJournalBefore = ReadFileBytes(QString::fromStdString(d.journal.sPath()));
    std::string sWhy;
    EXPECT_THAT(JournalRecordsBeside(d.sLog, sWhy), ElementsAreArray(kRun.begin() + 3, kRun.end()));
    EXPECT_EQ(sWhy, "");
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(d.journal.sPath())), sJournalBefore);
    EXPECT_EQ(d.sLogBytes(), sCrLf(lsJoined(kOld, std::vector<std::string>(kRun.begin(), kRun.begin() + 3))));
}

// A journal that is a FIFO, or 1 GB of nothing: refused or passed over, without a hang
// and without holding it in memory (a child's peak memory beside a normal recovery's).
long liPeakKiBOfRecovery(const QString& sFolder)
{
    // Recovery runs in a child because peak memory is kept per process and never falls: measured
    // in the test process, an earlier test could hide the journal's share.
    const pid_t pid = ::fork();
    if (pid == 0) {
        TDataLogJournal j(QDir(sFolder).filePath(QLatin1String(ksDataLogFileName)).toStdString());
        (void)j.Recover({}, "20261216-170005");
        ::_exit(0);
    }
    int iStatus = 0;
    struct rusage ru {};
    // wait4 gives the usage of this one child. A failed fork or a child that died of a signal
    // gives -1, which the caller's checks for more than 0 turn into a failure.
    if (pid < 0 || ::wait4(pid, &iStatus, 0, &ru) != pid || !WIFEXITED(iStatus))
        return -1;
    // Linux gives this value in KiB.
    return ru.ru_maxrss;
}

TEST(JournalRecovery, AHugeJournalOrAFifoIsReadWithinBounds)
{
    TJournalDir normal;
    normal.Take(kRun);
    // The ordinary journal sets the measure, since a forked child starts out with the test
    // program's own pages. Only the ratio between the two recoveries means anything.
    const long liNormal = liPeakKiBOfRecovery(normal.dir.path());

    TJournalDir huge;
    {
        QFile f(QString::fromStdString(huge.journal.sPath()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string sHead = sJournalOf(huge.sLog, kRun);
        f.write(sHead.data(), qint64(sHead.size()));
        // The hole reads as NUL bytes with no line end for a gigabyte, so a reader that gathers a
        // whole line before judging it would need all that memory.
        ASSERT_TRUE(f.resize(qint64(1) << 30)); // sparse: 1 GB of NUL bytes after the records
    }
    const long liHuge = liPeakKiBOfRecovery(huge.dir.path());
    ASSERT_GT(liNormal, 0);
    ASSERT_GT(liHuge, 0);
    // A sanitizer's shadow pages are no measure of the program's own memory.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(double(liHuge), 1.2 * double(liNormal)) << liHuge << " KiB against " << liNormal << " KiB";
#endif
    // The seven records at the front are still recovered, after the notice of a new log. The child
    // wrote them, and the test sees them through the file.
    EXPECT_EQ(huge.sLogBytes(), sCrLf(lsJoined(lsNotice(), kRun)));

    TJournalDir fifo;
    ASSERT_EQ(::mkfifo(fifo.journal.sPath().c_str(), 0600), 0);
    const TJournalRecovery r = fifo.Recover(); // returns: a FIFO is never opened to wait on
    EXPECT_THAT(sJournalRecoveryMsg(r, fifo.journal.sPath()), HasSubstr("not a regular file"));
    std::string sWhy;
    // The reading path has to turn the FIFO away as well: opening one to read normally blocks
    // until a writer comes, and here none does.
    EXPECT_THAT(JournalRecordsBeside(fifo.sLog, sWhy), IsEmpty());
}

} // namespace
