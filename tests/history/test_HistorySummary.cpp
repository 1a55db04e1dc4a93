/*
 * Checks that a log's summary, kept in a file of its own, gives the same history as the log
 * itself. The tests write a log, let Update make, extend or accept the summary, and compare the
 * result either with columns scanned straight from the log or with a summary made anew from a
 * copy. Others damage the summary, change the log or lock the folder in between, and check the
 * reported reason and that the views still come out right. A TTimeZone must be alive throughout,
 * because the real minutes of the records depend on the zone's rules.
 */
#include "history/HistoryCsv.h"
#include "history/HistorySummary.h"
#include "tests/common/FileFaults.h"
#include "tests/common/LogMaker.h"
#include "tests/common/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// Two weeks of Berlin around the end of summer time, a record a minute: the repeated
// hour written twice, 28 October missing, values that wander.
std::vector<std::string> lsBerlinLog()
{
    // 13 days of 1440 minutes plus the repeated hour give 18780 records. Tests rely on the last
    // one being 2 November 23:59 and on the lines standing in the order of time.
    std::vector<std::string> ls = lsNoticeAndRunHeadingLines();
    int iCount = 0;
    const auto rec = [&](const TCivilMinute& c, bool boFlag) {
        // 37 and 1000 share no factor, so v takes 1000 different values before it repeats; v - 500
        // brings negative values into channel 1.
        const int v = (iCount * 37) % 1000;
        ls.push_back(sLogRecord(c, {v, v - 500, 999 - v, iCount % 7}, boFlag, iCount));
        ++iCount;
    };
    for (TLocalMinute i = LocalMinuteAt(2026, 10, 20, 0, 0); i < LocalMinuteAt(2026, 11, 3, 0, 0); ++i) {
        const TCivilMinute c = CivilOf(i);
        if (c.month == 10 && c.day == 28)
            continue;
        rec(c, c.hour % 5 == 0);
        // The loop counts local minutes and so meets 02:00 to 02:59 just once. The second pass has
        // to follow 02:59 directly, as a clock set back would log it. Its flag is set while the
        // first pass has it clear (2 % 5 is not 0), so mixing up the two hours shows in the flag
        // counts.
        if (c.month == 10 && c.day == 25 && c.hour == 2 && c.minute == 59)
            for (int m = 0; m < 60; ++m)
                rec({2026, 10, 25, 2, m}, true);
    }
    return ls;
}

// The members are initialised in the order declared, each from the one before it: dir has to stay
// first, and sLog before sSummary.
struct TSummaryFolder {
    TTempWorkDir dir;
    std::string sLog = dir.File(QStringLiteral("DtLgGX512.txt")).toStdString();
    QString sSummary = QString::fromStdString(THistorySummary::sPathFor(sLog));
};

// The columns read straight from the log, every record in its own column.
THistoryColumns DirectColumns(const std::string& sLog, const TTimeRange& range)
{
    THistoryColumns cols(range);
    // The tracker lives for the whole scan, from the first record of the log, even where the range
    // starts later: records outside the range still tell it which of the two hours is running.
    TUtcOffsetTracker offsets;
    ScanDataLog(sLog, [&](const TLogRecord& r) { cols.Add(r, offsets.iRealMinuteOf(r)); });
    return cols;
}

// b is an rvalue reference so that a temporary from FreshSummary can be passed directly. A failed
// ASSERT leaves only this function; the calling test goes on.
void ExpectSameBuckets(THistorySummary& a, THistorySummary&& b)
{
    // Need comes before Buckets(), since buckets are read only as they are wanted; kNoMinute is
    // used here to get them all.
    ASSERT_TRUE(a.Need(kNoMinute));
    ASSERT_TRUE(b.Need(kNoMinute));
    ASSERT_EQ(a.Buckets().size(), b.Buckets().size());
    ASSERT_EQ(a.iCoveredBytes(), b.iCoveredBytes());
    for (std::size_t i = 0; i < a.Buckets().size(); ++i) {
        const TSummaryBucket& x = a.Buckets()[i];
        const TSummaryBucket& y = b.Buckets()[i];
        ASSERT_EQ(x.iKey, y.iKey) << i;
        ASSERT_EQ(x.iFirstByte, y.iFirstByte) << i;
        ASSERT_EQ(x.iEndByte, y.iEndByte) << i;
        ASSERT_EQ(x.col.nReadings, y.col.nReadings) << i;
        ASSERT_EQ(x.col.nFlagSet, y.col.nFlagSet) << i;
        for (std::size_t n = 0; n < 4; ++n) {
            ASSERT_EQ(x.col.ch[n].n, y.col.ch[n].n) << i;
            ASSERT_EQ(x.col.ch[n].liSum, y.col.ch[n].liSum) << i;
            ASSERT_EQ(x.col.ch[n].iMin, y.col.ch[n].iMin) << i;
            ASSERT_EQ(x.col.ch[n].iMax, y.col.ch[n].iMax) << i;
        }
    }
}

// A summary made from nothing, in memory only.
THistorySummary FreshSummary(const std::string& sLog)
{
    // The copy has another name, so the summary under test is not the one found for it.
    // QFile::copy does not overwrite an existing file, hence the removal first, as a test may call
    // this more than once.
    const std::string sCopy = sLog + ".fresh";
    QFile::remove(QString::fromStdString(sCopy));
    QFile::copy(QString::fromStdString(sLog), QString::fromStdString(sCopy));
    THistorySummary s;
    s.Update(sCopy);
    return s;
}

TEST(HistorySummary, ViewsFromTheSummaryHoldWhatTheLogHolds)
{
    const TTimeZone berlin("Europe/Berlin");
    TSummaryFolder f;
    WriteLogLines(f.sLog, lsBerlinLog());
    THistorySummary summary;
    const THistorySummary::TUpdate u = summary.Update(f.sLog);
    EXPECT_EQ(u.e, THistorySummary::EUpdate::Made);
    EXPECT_EQ(u.sWhyMade, QStringLiteral("there was none"));
    EXPECT_TRUE(u.sWriteError.isEmpty()) << u.sWriteError.toStdString();
    EXPECT_TRUE(QFile::exists(f.sSummary));

    // The minute of the log's last record, so each view ends exactly where the data ends.
    const TRealMinute iNow = RealMinuteAt(2026, 11, 2, 23, 59);
    struct TCase {
        const char* sWhat;
        TTimeRange range;
    };
    // The year starts long before the log does, and the odd edges, 03:07 and 17:53, lie off the
    // full hour; the totals have to agree exactly in these cases too.
    const TCase cases[] = {
        {"week", ViewRange(EHistoryView::Week, iNow)},
        {"month", ViewRange(EHistoryView::Month, iNow)},
        {"year", ViewRange(EHistoryView::Year, iNow)},
        {"day (from the log alone)", ViewRange(EHistoryView::Day, iNow)},
        {"odd edges", {RealMinuteAt(2026, 10, 21, 3, 7), RealMinuteAt(2026, 10, 30, 17, 53)}},
    };
    for (const TCase& c : cases) {
        THistoryColumns viaSummary(c.range);
        EXPECT_TRUE(summary.FillColumns(f.sLog, viaSummary).isEmpty());
        const THistoryColumns direct = DirectColumns(f.sLog, c.range);
        // The same records, to the last value...
        ASSERT_EQ(viaSummary.nReadings(), direct.nReadings()) << c.sWhat;
        // The first index is 0 for the columns from the summary and 1 for those from the log.
        // Totals over the whole range are compared exactly, because a bucket that lands in the
        // neighbouring column moves its readings but must not lose or double them.
        std::int64_t aliSum[2][4] = {}, anFlags[2] = {};
        for (int i = 0; i < direct.nColumns(); ++i)
            for (int k = 0; k < 2; ++k) {
                const THistoryColumn& col = (k == 0 ? viaSummary : direct)[i];
                anFlags[k] += col.nFlagSet;
                for (int n = 0; n < 4; ++n)
                    aliSum[k][n] += col.ch[std::size_t(n)].liSum;
            }
        EXPECT_EQ(anFlags[0], anFlags[1]) << c.sWhat;
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(aliSum[0][n], aliSum[1][n]) << c.sWhat << " channel " << n;
        // ...in the same columns, give or take the bucket on a column's edge.
        for (int i = 0; i < direct.nColumns(); ++i)
            ASSERT_LE(std::abs(viaSummary[i].nReadings - direct[i].nReadings), kSummaryBucketMinutes)
                << c.sWhat << ": column " << i;
    }
    // The missing day stays empty in the week.
    const THistoryColumns week = [&] {
        THistoryColumns cols(ViewRange(EHistoryView::Week, iNow));
        summary.FillColumns(f.sLog, cols);
        return cols;
    }();
    // A week's column is 10080 / 700 = 14.4 minutes wide. Staying half an hour inside the missing
    // day leaves about two columns at each end for readings from the days beside it.
    for (int i = week.iColumnOf(RealMinuteAt(2026, 10, 28, 0, 30));
         i < week.iColumnOf(RealMinuteAt(2026, 10, 28, 23, 30)); ++i)
        ASSERT_EQ(week[i].nReadings, 0) << i;
}

TEST(HistorySummary, NewLinesOfTheLogAreAddedAndAnUnfinishedLineWaits)
{
    const TTimeZone berlin("Europe/Berlin");
    TSummaryFolder f;
    std::vector<std::string> ls = lsBerlinLog();
    // The last 3000 records, from 31 October 22:00 on, are copied before resize cuts them off the
    // first part.
    const std::vector<std::string> lsLater(ls.end() - 3000, ls.end());
    ls.resize(ls.size() - 3000);
    WriteLogLines(f.sLog, ls);
    THistorySummary summary;
    ASSERT_EQ(summary.Update(f.sLog).e, THistorySummary::EUpdate::Made);
    // Nothing was written in between, so the second call has nothing to add.
    EXPECT_EQ(summary.Update(f.sLog).e, THistorySummary::EUpdate::UpToDate);

    // The records flushed since, the last of them still being written.
    {
        // Binary mode keeps the hand-written \r\n as it is, and the end of the block closes the
        // file, so the bytes have reached it before Update reads.
        std::ofstream out(f.sLog, std::ios::binary | std::ios::app);
        for (std::size_t i = 0; i + 1 < lsLater.size(); ++i)
            out << lsLater[i] << "\r\n";
        // Ten characters and no line end: 2999 of the 3000 records are complete now.
        out << lsLater.back().substr(0, 10);
    }
    EXPECT_EQ(summary.Update(f.sLog).e, THistorySummary::EUpdate::Extended);
    // The fresh summary reads the same unfinished line, and the comparison includes iCoveredBytes,
    // so both must stop at the same byte.
    ExpectSameBuckets(summary, FreshSummary(f.sLog));
    {
        std::ofstream out(f.sLog, std::ios::binary | std::ios::app);
        // Continues at character 10, which joins the two pieces into one whole line. Had the first
        // piece been counted as covered, this record would be lost.
        out << lsLater.back().substr(10) << "\r\n";
    }
    EXPECT_EQ(summary.Update(f.sLog).e, THistorySummary::EUpdate::Extended);
    ExpectSameBuckets(summary, FreshSummary(f.sLog));

    // Another program (or the next start) reads the file as written in place.
    THistorySummary again;
    // A new object knows only what the file holds, so UpToDate shows that the extensions were
    // written to it as well.
    const THistorySummary::TUpdate u = again.Update(f.sLog);
    EXPECT_EQ(u.e, THistorySummary::EUpdate::UpToDate) << u.sWhyMade.toStdString();
    ExpectSameBuckets(again, std::move(summary));
}

TEST(HistorySummary, ASummaryThatCannotBeBelievedIsMadeAgainFromTheLog)
{
    const TTimeZone berlin("Europe/Berlin");
    struct TCase {
        const char* sWhat;
        std::function<void(const TSummaryFolder&)> spoil;
        const char* sWhy;
        // The zone in force when the spoilt summary is read. The first one is made under Berlin in
        // every case, so only a case that names another zone changes the rules.
        const char* sZone = "Europe/Berlin";
    };
    // Some of the spoil functions keep a reference to this lambda, so it has to outlive cases.
    const auto bytes = [](const TSummaryFolder& f) { return ReadFileBytes(f.sSummary); };
    const TCase cases[] = {
        {"missing", [](const TSummaryFolder& f) { QFile::remove(f.sSummary); }, "there was none"},
        {"foreign bytes", [](const TSummaryFolder& f) { WriteFileBytes(f.sSummary, std::string(4096, 'x')); },
         "it is no summary of this program's, or damaged"},
        {"the last bucket's byte changed",
         [&](const TSummaryFolder& f) {
             std::string s = bytes(f);
             // XOR flips one bit, so the byte is sure to change while the length stays right; the
             // damage can't be reported as a wrong length.
             s[s.size() - 60] = char(s[s.size() - 60] ^ 0x10);
             WriteFileBytes(f.sSummary, s);
         },
         "it is damaged"},
        {"cut short",
         [&](const TSummaryFolder& f) {
             const std::string s = bytes(f);
             WriteFileBytes(f.sSummary, s.substr(0, s.size() - 128));
         },
         "its length does not match its header"},
        {"the header only",
         [&](const TSummaryFolder& f) { WriteFileBytes(f.sSummary, bytes(f).substr(0, 40)); },
         "it could not be read"},
        {"another log under the name",
         [](const TSummaryFolder& f) {
             // A copy, same bytes, moved over the log: another file all the same.
             const std::string sCopy = f.sLog + ".copy";
             WriteFileBytes(QString::fromStdString(sCopy), ReadFileBytes(QString::fromStdString(f.sLog)));
             // rename puts the copy in the log's place. Length and bytes are equal, which leaves
             // the file's identity as the only difference.
             ASSERT_EQ(std::rename(sCopy.c_str(), f.sLog.c_str()), 0);
         },
         "the log is another file"},
        {"the log cut short",
         [](const TSummaryFolder& f) {
             const std::string s = ReadFileBytes(QString::fromStdString(f.sLog));
             // truncate works on the file in place, so it is still the same file and only its
             // length gives it away.
             ASSERT_EQ(::truncate(f.sLog.c_str(), off_t(s.size() / 2)), 0);
         },
         "the log is shorter than what was summarised"},
        {"the log's last bytes rewritten",
         [](const TSummaryFolder& f) {
             std::string s = ReadFileBytes(QString::fromStdString(f.sLog));
             // Picks a digit that differs from the one there, whichever that is.
             s[s.size() - 5] = s[s.size() - 5] == '1' ? '2' : '1';
             // Opening with in and out together does not empty the file. The same number of bytes
             // goes back into the same file, so neither identity nor length differs, only the
             // content.
             std::fstream out(f.sLog, std::ios::binary | std::ios::in | std::ios::out);
             out.write(s.data(), std::streamsize(s.size()));
         },
         "the log's bytes differ from those summarised"},
        {"another time zone", [](const TSummaryFolder&) {}, "it was made with another time zone's rules",
         "America/New_York"},
    };
    for (const TCase& c : cases) {
        TSummaryFolder f;
        WriteLogLines(f.sLog, lsBerlinLog());
        {
            // The block ends the first summary's life before the spoiling, so the next one has
            // only the files to go by.
            THistorySummary first;
            ASSERT_EQ(first.Update(f.sLog).e, THistorySummary::EUpdate::Made);
        }
        c.spoil(f);
        // Built after the first summary was made and alive until the end of the round, so the
        // fresh summary below is made under the same zone as the one it is compared with.
        const TTimeZone zone(c.sZone);
        THistorySummary summary;
        const THistorySummary::TUpdate u = summary.Update(f.sLog);
        EXPECT_EQ(u.e, THistorySummary::EUpdate::Made) << c.sWhat;
        EXPECT_EQ(u.sWhyMade, QString::fromLatin1(c.sWhy)) << c.sWhat;
        EXPECT_TRUE(u.sWriteError.isEmpty()) << c.sWhat;
        ExpectSameBuckets(summary, FreshSummary(f.sLog));
        // Made again and written: the next reader believes it.
        THistorySummary next;
        EXPECT_EQ(next.Update(f.sLog).e, THistorySummary::EUpdate::UpToDate) << c.sWhat;
    }
}

TEST(HistorySummary, ADamagedBucketInTheMiddleIsFoundWhenAViewReadsIt)
{
    // Only the buckets that a view shows are read: the damage shows there, the view is
    // drawn from the log, and the next update makes the summary again.
    const TTimeZone berlin("Europe/Berlin");
    TSummaryFolder f;
    WriteLogLines(f.sLog, lsBerlinLog());
    // The temporary is there only to write the summary file; the test then changes one bit in its
    // middle.
    THistorySummary().Update(f.sLog);
    std::string s = ReadFileBytes(f.sSummary);
    s[s.size() / 2] = char(s[s.size() / 2] ^ 0x04);
    WriteFileBytes(f.sSummary, s);

    THistorySummary summary;
    EXPECT_EQ(summary.Update(f.sLog).e, THistorySummary::EUpdate::UpToDate); // the last bucket is sound
    // The month reaches back to 3 October, before the log's first record on the 20th, so it shows
    // every bucket, the damaged one included.
    const TTimeRange month = ViewRange(EHistoryView::Month, RealMinuteAt(2026, 11, 2, 23, 59));
    THistoryColumns cols(month);
    EXPECT_TRUE(summary.FillColumns(f.sLog, cols).isEmpty());
    const THistoryColumns direct = DirectColumns(f.sLog, month);
    // Exact equality, without the tolerance of a bucket allowed elsewhere: it holds only if the
    // columns came from the log and nothing read from the summary before the damage was met is
    // left in them.
    for (int i = 0; i < cols.nColumns(); ++i)
        ASSERT_EQ(cols[i].nReadings, direct[i].nReadings) << i; // the log's own columns
    // The same object is updated again: the log has not changed, so it is the damage met by
    // FillColumns that leads to Made here.
    const THistorySummary::TUpdate u = summary.Update(f.sLog);
    EXPECT_EQ(u.e, THistorySummary::EUpdate::Made);
    EXPECT_EQ(u.sWhyMade, QStringLiteral("it is damaged"));
    ExpectSameBuckets(summary, FreshSummary(f.sLog));
}

TEST(HistorySummary, AFolderThatTakesNoSummaryStillGivesTheViews)
{
    const TTimeZone berlin("Europe/Berlin");
    TSummaryFolder f;
    WriteLogLines(f.sLog, lsBerlinLog());
    // Locked only after the log is written, as the folder takes no new file from here on. Declared
    // after f, it is destroyed before the folder is.
    const TImmutable locked(f.dir.Path());
    GX_SKIP_IF_NOT_MADE(locked);
    THistorySummary summary;
    const THistorySummary::TUpdate u = summary.Update(f.sLog);
    // Made together with a write error: the summary exists in memory and can serve views although
    // no file was written.
    EXPECT_EQ(u.e, THistorySummary::EUpdate::Made);
    EXPECT_FALSE(u.sWriteError.isEmpty());
    EXPECT_FALSE(QFile::exists(f.sSummary));
    const TTimeRange week = ViewRange(EHistoryView::Week, RealMinuteAt(2026, 11, 2, 23, 59));
    THistoryColumns cols(week);
    EXPECT_TRUE(summary.FillColumns(f.sLog, cols).isEmpty());
    // Compared with the log directly, because FreshSummary would have to put its copy into the
    // locked folder.
    EXPECT_EQ(cols.nReadings(), DirectColumns(f.sLog, week).nReadings());
}

} // namespace
