#include "history/DataLogReader.h"
#include "tests/common/LogMaker.h"
#include "tests/common/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <tuple>

namespace {

// Collects the records in file order, which need not be time order. The scan's counts are copied
// out only if pScan is given; the cursor goes through to ScanDataLog, which may move it.
std::vector<TLogRecord> lAll(const std::string& sPath, TLogScan* pScan = nullptr,
                             TLogCursor* pCursor = nullptr, TLocalMinute iWantFrom = kNoMinute)
{
    std::vector<TLogRecord> l;
    const TLogScan scan = ScanDataLog(
        sPath, [&](const TLogRecord& r) { l.push_back(r); }, pCursor, iWantFrom);
    if (pScan)
        *pScan = scan;
    return l;
}

TEST(LogTimeStamp, ReadsTheCompactFormToTheMinute)
{
    struct TCase {
        const char* s;
        std::optional<TLocalMinute> o;
    };
    // The last six characters are fixed: month as 1 to 9 or a to c, two digits of day, hour as a
    // letter from a = 0 to x = 23, two digits of minute. What stands before them is the year
    // counted from 2000. So 5b09n45 is year 5, month 11, day 09, hour 13, minute 45, and -1704g30
    // falls in 1999.
    const TCase cases[] = {
        {"26c01g05", LocalMinuteAt(2026, 12, 1, 6, 5)},
        {"19305k07", LocalMinuteAt(2019, 3, 5, 10, 7)},
        {"5b09n45", LocalMinuteAt(2005, 11, 9, 13, 45)},
        {"-1704g30", LocalMinuteAt(1999, 7, 4, 6, 30)},
        {"26229x59", std::nullopt}, // 29 February 2026 does not exist
        {"28229x59", LocalMinuteAt(2028, 2, 29, 23, 59)},
        {"26c01y05", std::nullopt},
        {"26c01g60", std::nullopt},
        {"26d01g05", std::nullopt},
        {"26c0g05", std::nullopt},
        {"c01g05", std::nullopt},
        {"", std::nullopt},
        // The ends of what the stamp holds: four digits of years either side of 2000.
        {"9999c31x59", LocalMinuteAt(11999, 12, 31, 23, 59)},
        {"-9999101a00", LocalMinuteAt(-7999, 1, 1, 0, 0)},
        {"4084101a00", LocalMinuteAt(6084, 1, 1, 0, 0)}, // past 32-bit minutes
        {"10000101a00", std::nullopt},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(oParseKepMinute(c.s), c.o) << c.s;
}

TEST(LogRecord, ReadsWhatTheProgramWrites)
{
    const std::string s = sLogRecord({2026, 12, 1, 6, 5}, {"0512", "+215", "0487", "-012"}, '1', 42);
    ASSERT_EQ(s, "26c01g05,0,255,0512, +215,0487, -012,1,   42");
    const std::optional<TLogRecord> o = oParseLogRecord(s);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->iMinute, LocalMinuteAt(2026, 12, 1, 6, 5));
    // Leading zeros are padding and do not make a number octal: 0512 is 512 and -012 is -12.
    // Blanks before a number are allowed.
    EXPECT_EQ(o->iValue, (std::array<std::int32_t, 4>{512, 215, 487, -12}));
    EXPECT_EQ(o->bValid, 0xF);
    EXPECT_TRUE(o->boFlag);
    EXPECT_EQ(o->liCycle, 42);

    // A field that is no number is no value, and the rest of the record stands.
    const std::optional<TLogRecord> oBad =
        oParseLogRecord(sLogRecord({2026, 12, 1, 6, 5}, {"ab12", "+215", "04 7", "-012"}, '0', 123456));
    ASSERT_TRUE(oBad);
    // Bit i stands for channel i. Channels 0 and 2 hold "ab12" and "04 7", so only bits 1 and 3
    // are set; a blank between digits spoils a number, though one in front does not.
    EXPECT_EQ(oBad->bValid, 0b1010);
    EXPECT_FALSE(oBad->boFlag);
    EXPECT_EQ(oBad->liCycle, 123456);

    // Unlike a bad channel, a fault anywhere else rejects the whole line: a field too few or too
    // many, 254 in place of 255, a flag of two digits, or a letter in the cycle number.
    for (const char* sNot :
         {"=== Defined data types:", "---", "26c01g05,0,255,0512, +215,0487, -012,1",
          "26c01g05,0,255,0512, +215,0487, -012,1,   42,7", "26c01g05,0,254,0512, +215,0487, -012,1,42",
          "26c01g05,0,255,0512, +215,0487, -012,10,42", "26c01g05,0,255,0512, +215,0487, -012,1,4x"})
        EXPECT_FALSE(oParseLogRecord(sNot)) << sNot;
}

TEST(LogRecord, LongDigitRunsAreCheckedNotWrapped)
{
    // Fields of 19 and 20 digits overflow 64 bits when read carelessly (the sanitizer
    // build stops there); a channel that large is no value, a cycle that large no record.
    struct TCase {
        const char* sChannel0;
        const char* sCycle;
        bool boRecord;
        std::uint8_t bValid;
        std::int64_t liCycle;
    };
    // The value decides, not the number of digits: a long run of zeros before 512 is still 512.
    // The cycle may go up to 2^63 - 1 and one more is refused; 2^64 is there because it would wrap
    // round to a harmless-looking 0.
    const TCase cases[] = {
        {"12345678901234567890", "1", true, 0b1110, 1},
        {"-99999999999999999999", "1", true, 0b1110, 1},
        {"000000000000000000000512", "1", true, 0b1111, 1},
        {"0512", "9223372036854775807", true, 0b1111, INT64_MAX},
        {"0512", "9223372036854775808", false, 0, 0},
        {"0512", "18446744073709551616", false, 0, 0},
    };
    for (const TCase& c : cases) {
        const std::string s =
            std::string("26c01g05,0,255,") + c.sChannel0 + ", +215,0487, -012,1," + c.sCycle;
        const std::optional<TLogRecord> o = oParseLogRecord(s);
        ASSERT_EQ(o.has_value(), c.boRecord) << s;
        // The ASSERT above has already confirmed that this row expects no record, so there is
        // nothing left to compare.
        if (!o)
            continue;
        EXPECT_EQ(o->bValid, c.bValid) << s;
        EXPECT_EQ(o->liCycle, c.liCycle) << s;
        if (c.bValid & 1) {
            EXPECT_EQ(o->iValue[0], 512) << s;
        }
    }
}

class LogFile : public ::testing::Test {
protected:
    // Two runs, a damaged line in the first, and a gap from 06:03 to 08:59 between them.
    void SetUp() override
    {
        std::vector<std::string> ls = lsNoticeAndRunHeadingLines();
        ls.push_back(sLogRecord({2026, 12, 1, 6, 0}, {500, 200, 480, 170}, false, 0));
        ls.push_back(sLogRecord({2026, 12, 1, 6, 1}, {501, 201, 481, 171}, true, 3));
        ls.push_back("26c01g02,0,255,0512, +2"); // a line cut short
        ls.push_back(sLogRecord({2026, 12, 1, 6, 2}, {502, 202, 482, 172}, true, 6));
        for (const std::string& s : lsRunHeadingLines())
            ls.push_back(s);
        ls.push_back(sLogRecord({2026, 12, 1, 9, 0}, {510, 210, 490, 180}, false, 0));
        ls.push_back(sLogRecord({2026, 12, 1, 9, 1}, {511, 211, 491, 181}, false, 3));
        WriteLogLines(sPath, ls);
    }

    TTempWorkDir dir;
    std::string sPath = dir.File(QStringLiteral("DtLgGX512.txt")).toStdString();
};

TEST_F(LogFile, TwoRunsABadLineAndAGapReadBackAsTheyStandAndTheFileStaysAsItWas)
{
    const std::string sBefore = ReadFileBytes(QString::fromStdString(sPath));
    struct stat stBefore {};
    // The file's time is taken before the scan, so that even a rewrite with the same bytes would
    // show up.
    ASSERT_EQ(::stat(sPath.c_str(), &stBefore), 0);

    TLogScan scan;
    const std::vector<TLogRecord> l = lAll(sPath, &scan);
    ASSERT_TRUE(scan.boOpened) << scan.sError;
    // 5 notice lines, 2 of heading, 3 records and the damaged line, then 2 of heading and 2
    // records. Each line is counted either as a record or as skipped: 5 + 10 = 15.
    EXPECT_EQ(scan.nLines, 15);
    EXPECT_EQ(scan.nRecords, 5);
    EXPECT_EQ(scan.nSkipped, 10); // the notice, two headings of two lines each, the damaged line
    EXPECT_EQ(scan.nRuns, 2);
    EXPECT_FALSE(scan.boUnfinishedLastLine);
    ASSERT_EQ(l.size(), 5u);
    const TLocalMinute aExpected[] = {LocalMinuteAt(2026, 12, 1, 6, 0), LocalMinuteAt(2026, 12, 1, 6, 1),
                                      LocalMinuteAt(2026, 12, 1, 6, 2), LocalMinuteAt(2026, 12, 1, 9, 0),
                                      LocalMinuteAt(2026, 12, 1, 9, 1)};
    for (std::size_t i = 0; i < l.size(); ++i)
        EXPECT_EQ(l[i].iMinute, aExpected[i]) << i;
    EXPECT_EQ(l[2].iValue[0], 502);
    EXPECT_EQ(l[3].liCycle, 0); // the second run counts its cycles from 0 again

    struct stat stAfter {};
    ASSERT_EQ(::stat(sPath.c_str(), &stAfter), 0);
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(sPath)), sBefore);
    EXPECT_EQ(stAfter.st_mtim.tv_sec, stBefore.st_mtim.tv_sec);
    EXPECT_EQ(stAfter.st_mtim.tv_nsec, stBefore.st_mtim.tv_nsec);
}

TEST_F(LogFile, ALastLineWithoutItsLineEndIsNotTakenForARecord)
{
    // A record being appended by another process: its cycle number is not all there yet.
    std::string sBytes = ReadFileBytes(QString::fromStdString(sPath));
    // In the layout spelled out in the LogRecord test the cycle number fills characters 40 to 44,
    // so the first 43 end in 1234. That looks like a whole record with a wrong number, and only
    // the missing line end gives it away.
    sBytes += sLogRecord({2026, 12, 1, 9, 2}, {512, 212, 492, 182}, false, 12345).substr(0, 43);
    WriteFileBytes(QString::fromStdString(sPath), sBytes);
    TLogScan scan;
    const std::vector<TLogRecord> l = lAll(sPath, &scan);
    EXPECT_EQ(l.size(), 5u);
    EXPECT_TRUE(scan.boUnfinishedLastLine);
    // The unfinished line is reported by its own flag and is not added to the skipped lines.
    EXPECT_EQ(scan.nSkipped, 10);
}

TEST_F(LogFile, ACursorSkipsOnlyLinesThatAreAllEarlierThanWanted)
{
    TLogCursor cursor;
    // This first scan reads from the start and leaves in the cursor the place from which a later
    // scan for 09:00 may begin.
    lAll(sPath, nullptr, &cursor, LocalMinuteAt(2026, 12, 1, 9, 0));
    const std::uint64_t iAfterFirstRun = cursor.iOffset;
    EXPECT_GT(iAfterFirstRun, 0u);
    // The scan from the cursor begins at the second run's heading or later.
    std::vector<TLogRecord> l = lAll(sPath, nullptr, &cursor, LocalMinuteAt(2026, 12, 1, 9, 0));
    // The three records from 06:00 to 06:02 are no longer read, and both records of the second run
    // still are.
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].iMinute, LocalMinuteAt(2026, 12, 1, 9, 0));

    // A clock set back: a later run with earlier times. The cursor must not pass the
    // records of 09:00 and 09:01, which are later than what a scan from 08:00 wants.
    std::string sBytes = ReadFileBytes(QString::fromStdString(sPath));
    // The line end is needed here, or the record would be taken for one still being written.
    sBytes += sLogRecord({2026, 12, 1, 8, 30}, {1, 2, 3, 4}, false, 0) + "\r\n";
    WriteFileBytes(QString::fromStdString(sPath), sBytes);
    TLogCursor c2;
    lAll(sPath, nullptr, &c2, LocalMinuteAt(2026, 12, 1, 8, 0));
    l = lAll(sPath, nullptr, &c2, LocalMinuteAt(2026, 12, 1, 8, 0));
    // In file order these are 09:00, 09:01 and 08:30, so the latest line holds the earliest time.
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[2].iMinute, LocalMinuteAt(2026, 12, 1, 8, 30));
}

TEST_F(LogFile, ACursorOfAnotherFileStartsAgain)
{
    TLogCursor cursor;
    lAll(sPath, nullptr, &cursor, LocalMinuteAt(2026, 12, 1, 9, 0));
    // The log replaced by a shorter file.
    WriteLogLines(sPath, {sLogRecord({2026, 12, 2, 0, 0}, {1, 2, 3, 4}, false, 0)});
    // The saved offset lies behind the first run's three records and so past the end of this
    // one-line file. The scan has to notice that and begin at the top, or it would find nothing.
    const std::vector<TLogRecord> l = lAll(sPath, nullptr, &cursor, LocalMinuteAt(2026, 12, 1, 9, 0));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].iMinute, LocalMinuteAt(2026, 12, 2, 0, 0));
}

TEST(LogFileMissing, SaysWhy)
{
    TTempWorkDir dir;
    TLogScan scan;
    lAll(dir.File(QStringLiteral("absent.txt")).toStdString(), &scan);
    EXPECT_FALSE(scan.boOpened);
    EXPECT_EQ(scan.sError, std::strerror(ENOENT));
}

TEST(LogFileNotRegular, IsRefusedWithoutWaiting)
{
    // A FIFO that no one writes would hold an open for reading until someone did.
    TTempWorkDir dir;
    const std::string sFifo = dir.File(QStringLiteral("fifo")).toStdString();
    ASSERT_EQ(::mkfifo(sFifo.c_str(), 0600), 0);
    for (const std::string& sPath : {sFifo, std::string("/dev/zero"), dir.Path().toStdString()}) {
        TLogScan scan;
        lAll(sPath, &scan);
        EXPECT_FALSE(scan.boOpened) << sPath;
        EXPECT_NE(scan.sError.find(sPath == dir.Path().toStdString() ? "folder" : "not a regular file"),
                  std::string::npos)
            << sPath << ": " << scan.sError;
        const TLogScan span =
            ScanDataLogSpan(sPath, 0, 1 << 20, [](const TLogRecord&, std::uint64_t, std::uint64_t) {});
        EXPECT_FALSE(span.boOpened) << sPath;
    }
}

TEST(LogFileLongLines, AreSkippedAndCountedAndTheRecordsAroundThemRead)
{
    // Lines at the cap, just over it and far over it, between records, so that each
    // begins and ends inside different chunks of the reads.
    TTempWorkDir dir;
    const std::string sPath = dir.File(QStringLiteral("DtLgGX512.txt")).toStdString();
    std::string sBytes;
    const std::size_t anLong[] = {kMaxLogLineBytes - 1, kMaxLogLineBytes, 3 * kMaxLogLineBytes + 17, 10};
    for (std::size_t i = 0; i < std::size(anLong); ++i) {
        sBytes += sLogRecord({2026, 12, 1, 6, int(i)}, {1, 2, 3, 4}, false, int(i)) + "\r\n";
        sBytes += std::string(anLong[i], 'x') + "\r\n";
    }
    sBytes += sLogRecord({2026, 12, 1, 7, 0}, {5, 6, 7, 8}, true, 99) + "\r\n";
    WriteFileBytes(QString::fromStdString(sPath), sBytes);

    TLogScan scan;
    const std::vector<TLogRecord> l = lAll(sPath, &scan);
    ASSERT_TRUE(scan.boOpened) << scan.sError;
    EXPECT_EQ(l.size(), 5u);
    EXPECT_EQ(scan.nLines, 9);
    EXPECT_EQ(scan.nTooLong, 2); // at the cap, its CR included, is still a line that is read
    EXPECT_EQ(scan.nSkipped, 4);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[4].liCycle, 99);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> lSpans;
    const TLogScan span = ScanDataLogSpan(sPath, 0, sBytes.size(),
                                          [&](const TLogRecord&, std::uint64_t iStart, std::uint64_t iEnd) {
                                              lSpans.emplace_back(iStart, iEnd);
                                          });
    EXPECT_EQ(span.nTooLong, 2);
    EXPECT_EQ(span.iWholeLinesEnd, sBytes.size());
    ASSERT_EQ(lSpans.size(), 5u);
    // Each record's bytes are where it stands in the file, after the long lines too.
    for (const auto& [iStart, iEnd] : lSpans)
        EXPECT_TRUE(oParseLogRecord(std::string_view(sBytes).substr(iStart, iEnd - iStart - 2))) << iStart;
    EXPECT_EQ(lSpans.back().second, sBytes.size());

    // A cursor moves past the long lines as past any other.
    TLogCursor cursor;
    lAll(sPath, nullptr, &cursor, LocalMinuteAt(2026, 12, 1, 7, 0));
    EXPECT_EQ(cursor.iOffset,
              sBytes.size() - (sLogRecord({2026, 12, 1, 7, 0}, {5, 6, 7, 8}, true, 99).size() + 2));
}

TEST(LocalMinute, CalendarArithmetic)
{
    EXPECT_EQ(LocalMinuteAt(2000, 1, 1, 0, 0), 0);
    EXPECT_EQ(iWeekdayOf(LocalMinuteAt(2026, 12, 16, 12, 0)), 3); // a Wednesday
    EXPECT_EQ(iWeekdayOf(LocalMinuteAt(1999, 12, 27, 0, 0)), 1);  // a Monday, before the epoch
    for (TLocalMinute i : {LocalMinuteAt(1999, 12, 31, 23, 59), LocalMinuteAt(2024, 2, 29, 12, 1),
                           LocalMinuteAt(2100, 3, 1, 0, 0)}) {
        const TCivilMinute c = CivilOf(i);
        EXPECT_EQ(iLocalMinuteOf(c), i);
    }
    EXPECT_EQ(iAddMonths(LocalMinuteAt(2026, 3, 31, 6, 0), -1), LocalMinuteAt(2026, 2, 28, 6, 0));
    EXPECT_EQ(iAddMonths(LocalMinuteAt(2026, 1, 15, 6, 0), -12), LocalMinuteAt(2025, 1, 15, 6, 0));
    EXPECT_EQ(sLocalMinuteText(LocalMinuteAt(2026, 12, 1, 6, 5)), QStringLiteral("2026-12-01 06:05"));
}

TEST(LocalMinute, EveryYearTheStampHoldsRoundTripsInOrder)
{
    // Years past 6083 overflowed 32-bit minutes and came back as false dates.
    const TCivilMinute aWhen[] = {
        {kEarliestStampYear, 1, 1, 0, 0},
        {-1, 12, 31, 23, 59},
        {0, 1, 1, 0, 0},
        {1, 3, 1, 0, 0},
        {1999, 12, 31, 23, 59},
        {2000, 1, 1, 0, 0},
        {6083, 6, 1, 12, 0},
        {6084, 1, 1, 0, 0},
        {9999, 12, 31, 23, 59},
        {kLatestStampYear, 12, 31, 23, 59},
    };
    TLocalMinute iPrevious = kNoMinute;
    for (const TCivilMinute& c : aWhen) {
        const TLocalMinute i = iLocalMinuteOf(c);
        const TCivilMinute back = CivilOf(i);
        EXPECT_EQ(std::tie(back.year, back.month, back.day, back.hour, back.minute),
                  std::tie(c.year, c.month, c.day, c.hour, c.minute))
            << c.year;
        EXPECT_GT(i, iPrevious) << c.year;
        iPrevious = i;
    }
    EXPECT_EQ(sLocalMinuteText(LocalMinuteAt(11999, 12, 31, 23, 59)), QStringLiteral("11999-12-31 23:59"));
    EXPECT_EQ(iAddMonths(LocalMinuteAt(11999, 12, 31, 0, 0), -12), LocalMinuteAt(11998, 12, 31, 0, 0));
}

} // namespace
