// The publisher's worker: the caller's thread is never held by the log, a newer request
// replaces one that waits, and the outcome comes back to be taken on the caller's thread.

#include "history/PagePublisher.h"
#include "tests/common/LogMaker.h"
#include "tests/common/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TPublishRequest Request(const TTempWorkDir& dir, const QString& sNote)
{
    TPublishRequest rq;
    rq.sImageBase = dir.File("graph");
    rq.sImageFile = dir.File("graph.jpg");
    rq.sLogPath = dir.File("DtLgGX512.txt").toStdString();
    rq.dtNow = QDateTime(QDate(2026, 12, 16), QTime(12, 0, 0));
    rq.style = ChartStyleOf({1, 2, 3, 4, 5}, {6, 7}, {"a", "b", "c", "d"});
    rq.facts.sNote = sNote;
    rq.facts.dtWritten = rq.dtNow;
    return rq;
}

TEST(PagePublisherWorker, ALogThatHoldsTheWorkerNeverHoldsTheCallerAndTheNewestRequestWins)
{
    const TTimeZone berlin("Europe/Berlin");
    TTempWorkDir dir;
    const std::string sLog = dir.File("DtLgGX512.txt").toStdString();
    // A log that cannot be read until the test says so: a FIFO, whose reader waits for a writer.
    ASSERT_EQ(::mkfifo(sLog.c_str(), 0600), 0);
    std::atomic<int> nDone{0};
    TPagePublisher publisher([&] { ++nDone; });

    publisher.Publish(Request(dir, "first"));
    // The worker has the log open once a writer can join it; the writer, held open,
    // keeps the worker waiting in its read.
    int fdWriter = -1;
    for (int i = 0; i < 1000 && fdWriter < 0; ++i) {
        fdWriter = ::open(sLog.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fdWriter < 0)
            ::usleep(10000);
    }
    ASSERT_GE(fdWriter, 0) << "the worker never opened the log";
    publisher.Publish(Request(dir, "second"));    // waits behind the first...
    publisher.PublishPage(Request(dir, "third")); // ...and is replaced: views and the newest page
    EXPECT_EQ(nDone.load(), 0);
    EXPECT_FALSE(publisher.oTakeFailures().has_value());

    // A real log takes the FIFO's place; the writer's end lets the waiting read finish.
    WriteLogLines(sLog + ".real", {sLogRecord({2026, 12, 16, 11, 0}, {500, 200, 480, 170}, true, 1)});
    ASSERT_EQ(std::rename((sLog + ".real").c_str(), sLog.c_str()), 0);
    ::close(fdWriter);
    publisher.WaitUntilIdle();

    EXPECT_EQ(nDone.load(), 2); // the first and the third; the second never ran
    const std::optional<QStringList> olsWhy = publisher.oTakeFailures();
    ASSERT_TRUE(olsWhy.has_value());
    EXPECT_TRUE(olsWhy->isEmpty()) << olsWhy->join('\n').toStdString();
    EXPECT_FALSE(publisher.oTakeFailures().has_value()); // taken once
    EXPECT_TRUE(QString::fromStdString(ReadFileBytes(dir.File("graph.html"))).contains(">third</p>"));
    for (const char* sView : {"graph-day.png", "graph-week.png", "graph-month.png", "graph-year.png"})
        EXPECT_TRUE(QFile::exists(dir.File(sView))) << sView;
    EXPECT_TRUE(QFile::exists(dir.File("DtLgGX512.txt.summary")));
}

TEST(PagePublisherWorker, FlushedRecordsReachTheSummaryBesideTheLog)
{
    const TTimeZone berlin("Europe/Berlin");
    TTempWorkDir dir;
    const std::string sLog = dir.File("DtLgGX512.txt").toStdString();
    WriteLogLines(sLog, {sLogRecord({2026, 12, 16, 11, 0}, {500, 200, 480, 170}, true, 1)});
    TPagePublisher publisher;
    publisher.NoteLogFlushed(sLog);
    publisher.WaitUntilIdle();
    THistorySummary summary;
    EXPECT_EQ(summary.Update(sLog).e, THistorySummary::EUpdate::UpToDate);
    EXPECT_EQ(summary.iCoveredBytes(), std::uint64_t(ReadFileBytes(QString::fromStdString(sLog)).size()));
}

TEST(PagePublisherWorker, FailuresComeBackToTheCaller)
{
    TTempWorkDir dir;
    TPagePublisher publisher;
    TPublishRequest rq = Request(dir, "note");
    rq.sImageBase = dir.File("no such folder/graph");
    publisher.PublishPage(rq);
    publisher.WaitUntilIdle();
    const std::optional<QStringList> olsWhy = publisher.oTakeFailures();
    ASSERT_TRUE(olsWhy.has_value());
    ASSERT_EQ(olsWhy->size(), 1);
    EXPECT_TRUE(olsWhy->front().startsWith(dir.File("no such folder/graph.html") + ": "))
        << olsWhy->front().toStdString();
}

} // namespace
