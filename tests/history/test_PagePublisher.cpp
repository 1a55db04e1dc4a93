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
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives TPagePublisher with real files in a temporary folder, then reads back the page, the
// images and the summary it left there. Request builds the common starting point: a publish folder
// and a log path in the test's own folder, and a fixed clock of 16 December 2026, 12:00, which a
// test can move on. Tests that queue work call WaitUntilIdle before they look at files or take
// failures, while lsPublish hands its failures straight back. Where a log is used, it is written
// before the publisher is asked to read it.
TPublishRequest Request(const TTempWorkDir& dir, const QString& sNote)
{
    TPublishRequest rq;
    rq.sPublishFolder = dir.File(QStringLiteral("public"));
    rq.sLogPath = dir.File(QStringLiteral("DtLgGX512.txt")).toStdString();
    rq.dtNow = QDateTime(QDate(2026, 12, 16), QTime(12, 0, 0));
    rq.style =
        ChartStyleOf({1, 2, 3, 4, 5}, {6, 7},
                     {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    rq.facts.sNote = sNote;
    rq.facts.dtWritten = rq.dtNow;
    return rq;
}

// The callback runs as each piece of work ends, so its counter tells how many requests were
// carried out. Blocking inside it keeps the worker busy while two more requests arrive. Had either
// call waited for the worker, the test would hang, since boRelease is set only after both have
// returned.
TEST(PagePublisherWorker, WorkThatHoldsTheWorkerNeverHoldsTheCallerAndTheNewestRequestWins)
{
    const TTimeZone berlin("Europe/Berlin");
    TTempWorkDir dir;
    const std::string sLog = dir.File(QStringLiteral("DtLgGX512.txt")).toStdString();
    WriteLogLines(sLog, {sLogRecord({2026, 12, 16, 11, 0}, {500, 200, 480, 170}, true, 1)});
    // The first piece of work holds the worker until the test lets it go.
    std::atomic<int> nDone{0};
    // Shared between the test's thread and the worker, hence atomic. They are declared before the
    // publisher so that they are destroyed after it and the references held by the callback stay
    // valid.
    std::atomic<bool> boHeld{false}, boRelease{false};
    TPagePublisher publisher([&] {
        // The post-increment lets only the first call see 0; the next piece of work passes through
        // without waiting.
        if (nDone++ == 0) {
            boHeld = true;
            while (!boRelease)
                ::usleep(1000);
        }
    });

    publisher.Publish(Request(dir, QStringLiteral("first")));
    // Waits up to about 10 seconds (10000 sleeps of 1 ms). Sending the next requests earlier would
    // spoil the test: a first request that had not yet started could itself be replaced.
    for (int i = 0; i < 10000 && !boHeld; ++i)
        ::usleep(1000);
    ASSERT_TRUE(boHeld) << "the worker never finished the first piece of work";
    publisher.Publish(Request(dir, QStringLiteral("second"))); // waits behind the first...
    publisher.PublishPage(
        Request(dir, QStringLiteral("third"))); // ...and is replaced: views and the newest page
    EXPECT_EQ(nDone.load(), 1);
    boRelease = true;
    publisher.WaitUntilIdle();

    EXPECT_EQ(nDone.load(), 2); // the first and the third; the second never ran
    // No value means that there is nothing new to take, an empty list means success, and a filled
    // list holds the reasons. Taking the outcome clears it, so the second call below gets no
    // value.
    const std::optional<QStringList> olsWhy = publisher.oTakeFailures();
    ASSERT_TRUE(olsWhy.has_value());
    EXPECT_TRUE(olsWhy->isEmpty()) << olsWhy->join(u'\n').toStdString();
    EXPECT_FALSE(publisher.oTakeFailures().has_value()); // taken once
    EXPECT_TRUE(QString::fromStdString(ReadFileBytes(dir.File(QStringLiteral("public/index.html"))))
                    .contains(QStringLiteral(">third</p>")));
    for (const char* sView :
         {"day.png", "week.png", "month.png", "year.png", "day-narrow.png", "year-narrow.png"})
        EXPECT_TRUE(QFile::exists(dir.File(QStringLiteral("public/")) + QLatin1String(sView))) << sView;
    EXPECT_TRUE(QFile::exists(dir.File(QStringLiteral("DtLgGX512.txt.summary"))));
}

// One publisher serves all four calls, at 12:00, 12:09, 13:09 and 13:09 the next day. Image bytes
// are compared with those of the first call. Equal bytes could also come from an identical redraw,
// so the "Drawn" times in the page are checked as well.
TEST(PagePublisherWorker, TheDayViewFollowsEachPublishTheWeekEachHourTheMonthAndYearEachDay)
{
    // The expected texts below carry +01:00, the winter offset of this zone, so the result must
    // not depend on the zone of the machine.
    const TTimeZone berlin("Europe/Berlin");
    TTempWorkDir dir;
    const std::string sLog = dir.File(QStringLiteral("DtLgGX512.txt")).toStdString();
    std::vector<std::string> ls = lsNoticeAndRunHeadingLines();
    ls.push_back(sLogRecord({2026, 12, 16, 11, 0}, {500, 200, 480, 170}, true, 1));
    WriteLogLines(sLog, ls);
    TPagePublisher publisher;
    TPublishRequest rq = Request(dir, QStringLiteral("n"));
    ASSERT_TRUE(publisher.lsPublish(rq).isEmpty());
    const auto bytes = [&](const char* sName) {
        return ReadFileBytes(dir.File(QStringLiteral("public/")) + QLatin1String(sName));
    };
    const std::string sDay = bytes("day.png"), sWeek = bytes("week.png"), sMonth = bytes("month.png");
    // Cuts one view's "Drawn" text out of the page, from its id up to the end of that paragraph,
    // so that a time belonging to another view cannot satisfy the check.
    const auto drawn = [&](const char* sView) {
        const QString s = QString::fromStdString(bytes("index.html"));
        const qsizetype i = s.indexOf(QStringLiteral("id=\"drawn-%1\">").arg(QLatin1String(sView)));
        return s.mid(i, s.indexOf(QStringLiteral("</p>"), i) - i).toStdString();
    };
    EXPECT_NE(drawn("month").find("2026-12-16 12:00:00+01:00"), std::string::npos) << drawn("month");

    // Nine minutes later a flush brings a new reading: the day view shows it, the others wait.
    ls.push_back(sLogRecord({2026, 12, 16, 12, 8}, {900, 900, 900, 900}, false, 2));
    WriteLogLines(sLog, ls);
    rq.dtNow = rq.dtNow.addSecs(9 * 60);
    ASSERT_TRUE(publisher.lsPublish(rq).isEmpty());
    EXPECT_NE(bytes("day.png"), sDay);
    EXPECT_EQ(bytes("week.png"), sWeek);
    EXPECT_NE(drawn("day").find("2026-12-16 12:09:00+01:00"), std::string::npos) << drawn("day");
    EXPECT_NE(drawn("week").find("2026-12-16 12:00:00+01:00"), std::string::npos) << drawn("week");
    const QString sPage = QString::fromStdString(bytes("index.html"));
    // Lowest, mean, highest and last of 500 and 900: the mean is (500 + 900) / 2 = 700.0, and the
    // last is the 12:08 reading.
    EXPECT_TRUE(sPage.contains(
        QStringLiteral("<tr><th>channel 0</th><td>500</td><td>700.0</td><td>900</td><td>900</td></tr>")))
        << sPage.toStdString();

    // An hour on, the week; a day on, the month and the year.
    rq.dtNow = rq.dtNow.addSecs(3600);
    ASSERT_TRUE(publisher.lsPublish(rq).isEmpty());
    EXPECT_NE(bytes("week.png"), sWeek);
    EXPECT_EQ(bytes("month.png"), sMonth);
    rq.dtNow = rq.dtNow.addSecs(86400);
    ASSERT_TRUE(publisher.lsPublish(rq).isEmpty());
    EXPECT_NE(bytes("month.png"), sMonth);
    EXPECT_NE(drawn("year").find("2026-12-17 13:09:00+01:00"), std::string::npos) << drawn("year");
}

// A flush notice alone, with no publish request, must bring the summary up to date. A fresh
// THistorySummary then finds nothing left to add, and its covered bytes equal the whole size of
// the log.
TEST(PagePublisherWorker, FlushedRecordsReachTheSummaryBesideTheLog)
{
    const TTimeZone berlin("Europe/Berlin");
    TTempWorkDir dir;
    const std::string sLog = dir.File(QStringLiteral("DtLgGX512.txt")).toStdString();
    WriteLogLines(sLog, {sLogRecord({2026, 12, 16, 11, 0}, {500, 200, 480, 170}, true, 1)});
    TPagePublisher publisher;
    publisher.NoteLogFlushed(sLog);
    publisher.WaitUntilIdle();
    THistorySummary summary;
    EXPECT_EQ(summary.Update(sLog).e, THistorySummary::EUpdate::UpToDate);
    EXPECT_EQ(summary.iCoveredBytes(), std::uint64_t(ReadFileBytes(QString::fromStdString(sLog)).size()));
}

// In the file 500 comes first and 100 last, but by time 100 (10:00) precedes 500 (11:00). The row
// must therefore read lowest 100, mean (500 + 100) / 2 = 300.0, highest 500 and last 500; taking
// the last line of the file would give 100.
TEST(PagePublisherWorker, RecordsAppendedLaterInTheLogArePlacedByTheirTime)
{
    // Rescued readings come back at the log's end after a heading that names their file:
    // every view counts them at their time, and the last value is the latest by time.
    const TTimeZone berlin("Europe/Berlin");
    TTempWorkDir dir;
    std::vector<std::string> ls = lsNoticeAndRunHeadingLines();
    ls.push_back(sLogRecord({2026, 12, 16, 11, 0}, {500, 200, 480, 170}, true, 1));
    ls.push_back("=== Records rescued from DtLgGX512-unsaved-20261216-100000.txt");
    ls.push_back(sLogRecord({2026, 12, 16, 10, 0}, {100, 200, 480, 170}, true, 7));
    WriteLogLines(dir.File(QStringLiteral("DtLgGX512.txt")).toStdString(), ls);
    TPagePublisher publisher;
    ASSERT_TRUE(publisher.lsPublish(Request(dir, QStringLiteral("n"))).isEmpty());
    const QString sPage =
        QString::fromStdString(ReadFileBytes(dir.File(QStringLiteral("public/index.html"))));
    for (const char* sView : {"day", "week", "year"}) {
        const qsizetype i = sPage.indexOf(QStringLiteral("id=\"stats-%1\"").arg(QLatin1String(sView)));
        ASSERT_GE(i, 0) << sView;
        // Both searches start at this view's table. Equal positions mean that the first channel 0
        // row found there is the expected one, and not a matching row of a later view.
        EXPECT_EQ(sPage.indexOf(
                      QStringLiteral(
                          "<tr><th>channel 0</th><td>100</td><td>300.0</td><td>500</td><td>500</td></tr>"),
                      i),
                  sPage.indexOf(QStringLiteral("<tr><th>channel 0</th>"), i))
            << sView << ": " << sPage.toStdString();
    }
}

TEST(PagePublisherWorker, ALineLongerThanAnyRecordIsNeverHeldInMemory)
{
    // A 2 GiB line (sparse: it takes no disk) between two records of the day.
    const TTimeZone berlin("Europe/Berlin");
    TTempWorkDir dir;
    const QString sLog = dir.File(QStringLiteral("DtLgGX512.txt"));
    WriteLogLines(sLog.toStdString(), {sLogRecord({2026, 12, 16, 11, 0}, {500, 200, 480, 170}, true, 1)});
    {
        // The inner scope closes the file, which writes out what QFile still buffers, before the
        // publisher opens the log.
        QFile f(sLog);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() + (qint64(2) << 30)));
        ASSERT_TRUE(f.seek(f.size()));
        // The leading line break ends the 2 GiB line of zero bytes, so the second record starts on
        // a line of its own.
        f.write(QByteArray::fromStdString(
            "\r\n" + sLogRecord({2026, 12, 16, 11, 1}, {900, 200, 480, 170}, true, 2) + "\r\n"));
    }
    // On Linux ru_maxrss is the highest resident size so far, in kB. The limit of 256 * 1024 kB is
    // 256 MiB, an eighth of the long line.
    rusage ruBefore{};
    ::getrusage(RUSAGE_SELF, &ruBefore);
    TPagePublisher publisher;
    ASSERT_TRUE(publisher.lsPublish(Request(dir, QStringLiteral("n"))).isEmpty());
    rusage ruAfter{};
    ::getrusage(RUSAGE_SELF, &ruAfter);
    // The peak grew by far less than the line: it was read past, never held.
    EXPECT_LT(ruAfter.ru_maxrss - ruBefore.ru_maxrss, 256 * 1024) << "kB";
    const QString sPage =
        QString::fromStdString(ReadFileBytes(dir.File(QStringLiteral("public/index.html"))));
    // Both records count, which shows that reading goes on after the long line instead of stopping
    // at it.
    EXPECT_TRUE(sPage.contains(
        QStringLiteral("<tr><th>channel 0</th><td>500</td><td>700.0</td><td>900</td><td>900</td></tr>")))
        << sPage.toStdString();
}

// The parent folder is missing too, so the publish folder cannot be made. That gives one reason
// naming the folder, not a further one for each file that could not be written.
TEST(PagePublisherWorker, FailuresComeBackToTheCaller)
{
    TTempWorkDir dir;
    TPagePublisher publisher;
    TPublishRequest rq = Request(dir, QStringLiteral("note"));
    rq.sPublishFolder = dir.File(QStringLiteral("no such folder/public"));
    publisher.PublishPage(rq);
    publisher.WaitUntilIdle();
    const std::optional<QStringList> olsWhy = publisher.oTakeFailures();
    ASSERT_TRUE(olsWhy.has_value());
    ASSERT_EQ(olsWhy->size(), 1);
    EXPECT_TRUE(olsWhy->front().startsWith(dir.File(QStringLiteral("no such folder/public")) +
                                           QStringLiteral(": the folder could not be made: ")))
        << olsWhy->front().toStdString();
}

} // namespace
