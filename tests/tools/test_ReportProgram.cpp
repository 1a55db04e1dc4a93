// The real gx512-report program: its errors, its CSV and its charts.

#include "Version.h"
#include "files/Journal.h"
#include "history/DataLogReader.h"
#include "history/HistoryChart.h"
#include "tests/common/LogMaker.h"
#include "tests/common/SimProcess.h"
#include "tests/common/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the built gx512-report as a separate process and judges it by exit status, standard output,
// standard error and the files it leaves. RunReport starts it, waits and fills a TRun, whose iExit
// stays -1 if the program did not start, finish in time or end normally. Most tests first write a
// log and settings into a work folder. ReportOnALog supplies records around 2026-12-01, BerlinLog
// a log across both clock changes of 2026, and the harvest tests use records still in the journal.
// RunReport sets the time zone to Berlin, on which expected offsets such as +01:00 rest.
struct TRun {
    int iExit = -1;
    std::string sOut, sErr;
};

// rlimAddressSpace: a cap on the program's address space (0: none), so that a run that
// holds a whole file in memory fails where one that reads it line by line does not.
TRun RunReport(const QStringList& lsArgs, const QString& sFolder = QDir::currentPath(),
               rlim_t rlimAddressSpace = 0)
{
    QProcess p;
    if (rlimAddressSpace != 0)
        p.setChildProcessModifier([rlimAddressSpace] {
            // The modifier runs in the child between fork and exec, so the cap holds for the
            // report and leaves the test process as it was. Soft and hard limit are set alike.
            const rlimit lim{rlimAddressSpace, rlimAddressSpace};
            ::setrlimit(RLIMIT_AS, &lim);
        });
    p.setProgram(QDir(sBuildDir()).filePath(QStringLiteral("gx512-report")));
    p.setArguments(lsArgs);
    p.setWorkingDirectory(sFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display and no platform named, the chart commands have to draw without a window
    // system. A display inherited from the desktop of whoever runs the tests would hide that they
    // need one.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Day bounds and the offsets in the CSV follow the local time zone; a fixed one gives the same
    // rows wherever the tests run.
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    p.setProcessEnvironment(env);
    p.start();
    TRun r;
    // The limits are in milliseconds: 10 s to start, 30 s to finish. Past either, r goes back as
    // it was built, with iExit -1 and no output, so a check for an exact status fails instead of
    // hanging. The destructor of p kills a program that is still running.
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000))
        return r;
    // The exit code has no meaning after a crash. -1 stands for one, since a program that ends
    // normally gives 0 to 255 here.
    r.iExit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.sOut = p.readAllStandardOutput().toStdString();
    r.sErr = p.readAllStandardError().toStdString();
    return r;
}

TEST(ReportProgram, BadArgumentsGetAClearMessageAndStatus2)
{
    struct TCase {
        QStringList lsArgs;
        // A part of the expected message, searched for in standard error, so the words around it
        // are free to change.
        const char* sSays;
    };
    // Dates have to exist in the calendar: month 13, 30 February and 24:00 are refused. A range
    // with times may not be empty, so 06:00..06:00 "ends before it starts". Long years differ:
    // 12000 is read as a year and found out of range, 120000 without a sign is no date at all, and
    // the long row of nines, too big for a 64-bit integer, still has to be named as out of range.
    const TCase cases[] = {
        {{}, "say what to do"},
        {{QStringLiteral("draw")}, "unknown command \"draw\""},
        {{QStringLiteral("chart"), QStringLiteral("--out"), QStringLiteral("x.png")}, "say which chart"},
        {{QStringLiteral("chart"), QStringLiteral("fortnight"), QStringLiteral("--out"),
          QStringLiteral("x.png")},
         "\"fortnight\" is not a view (day, week, month, year)"},
        {{QStringLiteral("chart"), QStringLiteral("week")}, "chart needs --out FILE.png, FILE.jpg or -"},
        {{QStringLiteral("chart"), QStringLiteral("week"), QStringLiteral("--out")}, "--out needs a value"},
        {{QStringLiteral("chart"), QStringLiteral("week"), QStringLiteral("--out"), QStringLiteral("a.png"),
          QStringLiteral("--out"), QStringLiteral("b.png")},
         "--out is given twice"},
        {{QStringLiteral("chart"), QStringLiteral("week"), QStringLiteral("--out"), QStringLiteral("a.png"),
          QStringLiteral("--colour"), QStringLiteral("red")},
         "unknown option --colour"},
        {{QStringLiteral("chart"), QStringLiteral("week"), QStringLiteral("--out"), QStringLiteral("a.gif")},
         "the chart is written as .png or .jpg"},
        {{QStringLiteral("chart"), QStringLiteral("week"), QStringLiteral("--out"), QStringLiteral("png")},
         "the chart is written as .png or .jpg"},
        {{QStringLiteral("chart"), QStringLiteral("2026-12-01..2026-13-01"), QStringLiteral("--out"),
          QStringLiteral("a.png")},
         "\"2026-13-01\" is not a date"},
        {{QStringLiteral("chart"), QStringLiteral("2026-02-30..2026-03-01"), QStringLiteral("--out"),
          QStringLiteral("a.png")},
         "\"2026-02-30\" is not a date"},
        {{QStringLiteral("csv"), QStringLiteral("2026-12-01T24:00..2026-12-02")},
         "\"2026-12-01T24:00\" is not a date"},
        {{QStringLiteral("csv"), QStringLiteral("2026-12-01T06:00..2026-12-01T06:00")},
         "ends before it starts"},
        {{QStringLiteral("csv"), QStringLiteral("2026-12-02..2026-12-01")}, "ends before it starts"},
        {{QStringLiteral("csv"), QStringLiteral("2026-12-01T06:00")},
         "is not a view (day, week, month, year), a date"},
        {{QStringLiteral("csv"), QStringLiteral("fortnight")}, "\"fortnight\" is not a view"},
        {{QStringLiteral("csv"), QStringLiteral("12000-01-01..12000-01-02")},
         "\"12000-01-01\" lies outside the years"},
        {{QStringLiteral("csv"), QStringLiteral("120000-01-01..2000-01-02")},
         "\"120000-01-01\" is not a date"},
        {{QStringLiteral("csv"), QStringLiteral("+12000-01-01..+12000-01-02")},
         "\"+12000-01-01\" lies outside the years that the data log's time stamps can hold (-7999 to 11999)"},
        {{QStringLiteral("csv"), QStringLiteral("-8000-12-31..2000-01-01")},
         "\"-8000-12-31\" lies outside the years"},
        {{QStringLiteral("csv"), QStringLiteral("2000-01-01..+99999999999999999999-01-01")},
         "lies outside the years"},
        {{QStringLiteral("csv"), QStringLiteral("2026-12-01..2026-12-02"), QStringLiteral("extra")},
         "unexpected argument \"extra\""},
        {{QStringLiteral("--help"), QStringLiteral("chart")}, "--help takes nothing after it"},
        {{QStringLiteral("--version"), QStringLiteral("x")}, "--version takes nothing after it"},
    };
    for (const TCase& c : cases) {
        const TRun r = RunReport(c.lsArgs);
        const std::string sArgs = c.lsArgs.join(u' ').toStdString();
        // Status 2 is for a command line that makes no sense; a file that can't be used gives 1 in
        // the tests further down.
        EXPECT_EQ(r.iExit, 2) << sArgs;
        EXPECT_NE(r.sErr.find(c.sSays), std::string::npos) << sArgs << " said: " << r.sErr;
        EXPECT_NE(r.sErr.find("Try gx512-report --help"), std::string::npos) << sArgs;
        // Nothing goes to standard output on an error, so that a CSV piped onward can't pick up a
        // message as data.
        EXPECT_EQ(r.sOut, "") << sArgs;
    }
}

TEST(ReportProgram, HelpSaysHowTheRepeatedHourIsRead)
{
    const TRun r = RunReport({QStringLiteral("--help")});
    EXPECT_EQ(r.iExit, 0);
    EXPECT_NE(r.sOut.find("When summer time ends, the clock repeats an hour"), std::string::npos) << r.sOut;
    // Help that was asked for is an answer, not an error: it comes on standard output with status
    // 0.
    EXPECT_NE(r.sOut.find("chart WHEN --out FILE.png|FILE.jpg|-"), std::string::npos);
}

class ReportOnALog : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<std::string> ls = lsNoticeAndRunHeadingLines();
        // This record and the last one, at 00:00 on 2 December, lie just outside the day of
        // 2026-12-01, while those at 00:00 and 23:59 lie just inside. A bound that is off by one
        // minute shows as a row too many or too few.
        ls.push_back(sLogRecord({2026, 11, 30, 23, 59}, {1, 2, 3, 4}, false, 0));
        ls.push_back(sLogRecord({2026, 12, 1, 0, 0}, {500, -200, 480, 170}, true, 3));
        // The fields are text here, as a device might send them. "+2x5" is no number and leaves
        // its CSV cell empty, "-012" becomes -12, and with three channels left the row is called
        // partial.
        ls.push_back(sLogRecord({2026, 12, 1, 6, 0}, {"0512", "+2x5", "0487", "-012"}, '0', 6));
        // This line is no record. It gives no row and no message, and the record after it must
        // still be read.
        ls.push_back("garbled line");
        ls.push_back(sLogRecord({2026, 12, 1, 23, 59}, {9, 9, 9, 9}, true, 123456));
        ls.push_back(sLogRecord({2026, 12, 2, 0, 0}, {7, 7, 7, 7}, false, 9));
        WriteLogLines(dir.File(QStringLiteral("DtLgGX512.txt")).toStdString(), ls);
        // Tests pass this with --settings to get the default captions, whatever settings the user
        // of the machine has.
        WriteFileBytes(dir.File(QStringLiteral("empty.ini")), "");
    }
    TTempWorkDir dir;
};

// The CSV of 2026-12-01 from the log above, with the default captions' names.
constexpr const char* ksCsvOfTheDay =
    "time,channel 0,Tture on P0,channel 2,Tture on P1,flag,cycle,reading\r\n"
    "2026-12-01T00:00+01:00,500,-200,480,170,1,3,good\r\n"
    "2026-12-01T06:00+01:00,512,,487,-12,0,6,partial\r\n"
    "2026-12-01T23:59+01:00,9,9,9,9,1,123456,good\r\n";
// The whole log: the three rows of the day with one neighbour on either side.
constexpr const char* ksCsvOfAll = "time,channel 0,Tture on P0,channel 2,Tture on P1,flag,cycle,reading\r\n"
                                   "2026-11-30T23:59+01:00,1,2,3,4,0,0,good\r\n"
                                   "2026-12-01T00:00+01:00,500,-200,480,170,1,3,good\r\n"
                                   "2026-12-01T06:00+01:00,512,,487,-12,0,6,partial\r\n"
                                   "2026-12-01T23:59+01:00,9,9,9,9,1,123456,good\r\n"
                                   "2026-12-02T00:00+01:00,7,7,7,7,0,9,good\r\n";
// The exact output where a range holds no records, and the expected start of the output for views
// such as week, whose rows depend on the day the test runs.
constexpr const char* ksCsvHeaderAlone =
    "time,channel 0,Tture on P0,channel 2,Tture on P1,flag,cycle,reading\r\n";

TEST_F(ReportOnALog, TheCommandLineKeepsTheUsualConventions)
{
    WriteFileBytes(dir.File(QStringLiteral("empty.ini")), "");
    struct TCase {
        QStringList lsArgs;
        std::string sOut; // standard output exactly, or its start when boOutStart
        bool boOutStart = false;
        QString sFile{}; // a file the command writes, and the start of its bytes
        std::string sFileStart{};
        std::string sErr{}; // standard error holds it; empty: standard error is empty
    };
    // The first bytes of the file tell the two picture formats apart. The hex escape ends at P,
    // which is no hex digit, so sPng holds six bytes.
    const std::string sPng = "\x89PNG\r\n";
    const std::string sJpeg = "\xFF\xD8\xFF";
    // An end given as a date takes in that whole day: 2026-12-01..2026-12-01 runs until midnight
    // of 2 December, although the same time on both sides would be refused as empty. -7999 and
    // +11999 are the outermost years accepted. A range from +10000 on is valid too, but the log
    // has nothing there, so the header stands alone.
    const TCase cases[] = {
        // Ranges: a date alone is its day; the same ranges for csv and chart.
        {{QStringLiteral("csv"), QStringLiteral("2026-12-01")}, ksCsvOfTheDay},
        {{QStringLiteral("csv"), QStringLiteral("2026-12-01..2026-12-01")}, ksCsvOfTheDay},
        {{QStringLiteral("csv"), QStringLiteral("0000-01-01..9999-12-31")}, ksCsvOfAll},
        {{QStringLiteral("csv"), QStringLiteral("2000-01-01..9999-12-31")}, ksCsvOfAll},
        {{QStringLiteral("csv"), QStringLiteral("-7999-01-01..+11999-12-31")}, ksCsvOfAll},
        {{QStringLiteral("csv"), QStringLiteral("+10000-01-01..+11999-12-31")}, ksCsvHeaderAlone},
        {{QStringLiteral("csv"), QStringLiteral("week")}, ksCsvHeaderAlone, true},
        {{QStringLiteral("csv"), QStringLiteral("year")}, ksCsvHeaderAlone, true},
        // Output: "-" is standard output, a file name a file; nothing else said.
        {{QStringLiteral("csv"), QStringLiteral("2026-12-01"), QStringLiteral("--out"), QStringLiteral("-")},
         ksCsvOfTheDay},
        {{QStringLiteral("csv"), QStringLiteral("2026-12-01"), QStringLiteral("--out"),
          QStringLiteral("day.csv")},
         "",
         false,
         QStringLiteral("day.csv"),
         ksCsvOfTheDay},
        {{QStringLiteral("chart"), QStringLiteral("2026-12-01"), QStringLiteral("--out"),
          QStringLiteral("-")},
         sPng,
         true},
        {{QStringLiteral("chart"), QStringLiteral("2026-12-01"), QStringLiteral("--out"),
          QStringLiteral("a.png")},
         "",
         false,
         QStringLiteral("a.png"),
         sPng},
        {{QStringLiteral("chart"), QStringLiteral("2026-12-01"), QStringLiteral("--out"),
          QStringLiteral("b.PNG")},
         "",
         false,
         QStringLiteral("b.PNG"),
         sPng},
        {{QStringLiteral("chart"), QStringLiteral("2026-12-01"), QStringLiteral("--out"),
          QStringLiteral("c.jpg")},
         "",
         false,
         QStringLiteral("c.jpg"),
         sJpeg},
        {{QStringLiteral("chart"), QStringLiteral("2026-12-01"), QStringLiteral("--out"),
          QStringLiteral("d.jpeg")},
         "",
         false,
         QStringLiteral("d.jpeg"),
         sJpeg},
        {{QStringLiteral("chart"), QStringLiteral("week"), QStringLiteral("--out"), QStringLiteral("e.png")},
         "",
         false,
         QStringLiteral("e.png"),
         sPng},
        {{QStringLiteral("chart"), QStringLiteral("2026-12-01"), QStringLiteral("--out"),
          QStringLiteral("f.png"), QStringLiteral("--verbose")},
         "",
         false,
         QStringLiteral("f.png"),
         sPng,
         "f.png: 3 readings from 2026-12-01 00:00+01:00 to 2026-12-02 00:00+01:00"},
        {{QStringLiteral("--version")}, std::string("gx512-report ") + ksVersion + "\n"},
    };
    for (const TCase& c : cases) {
        const std::string sArgs = c.lsArgs.join(u' ').toStdString();
        const TRun r = RunReport(
            QStringList(c.lsArgs) << QStringLiteral("--settings") << QStringLiteral("empty.ini"), dir.Path());
        // --version takes nothing after it, so the run above, with --settings added, doesn't
        // count. It is run again with its own arguments alone.
        if (c.lsArgs.front() == QStringLiteral("--version")) {
            const TRun rv = RunReport(c.lsArgs, dir.Path());
            EXPECT_EQ(rv.iExit, 0);
            EXPECT_EQ(rv.sOut, c.sOut);
            continue;
        }
        EXPECT_EQ(r.iExit, 0) << sArgs << ": " << r.sErr;
        // With boOutStart as many bytes are compared as the case gives, six for a PNG; otherwise
        // the whole output has to match, which also catches extra rows.
        EXPECT_EQ(c.boOutStart ? r.sOut.substr(0, c.sOut.size()) : r.sOut, c.sOut) << sArgs;
        // Success is silent on standard error; of these cases the one with --verbose expects a
        // message there.
        EXPECT_TRUE(c.sErr.empty() ? r.sErr.empty() : r.sErr.find(c.sErr) != std::string::npos)
            << sArgs << " said: " << r.sErr;
        if (!c.sFile.isEmpty()) {
            const std::string sBytes = ReadFileBytes(dir.File(c.sFile));
            EXPECT_EQ(sBytes.substr(0, c.sFileStart.size()), c.sFileStart) << sArgs;
        }
        // A file named "-" would show that the dash was taken for a path and not for standard
        // output.
        EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("-")))) << sArgs;
    }
    // A chart written to standard output is a whole image.
    const TRun r = RunReport({QStringLiteral("chart"), QStringLiteral("2026-12-01"), QStringLiteral("--out"),
                              QStringLiteral("-"), QStringLiteral("--settings"), QStringLiteral("empty.ini")},
                             dir.Path());
    // The loop compared the first six bytes alone; decoding goes through the data behind them,
    // which a message mixed into the output would spoil.
    EXPECT_FALSE(QImage::fromData(QByteArray::fromStdString(r.sOut), "PNG").isNull());
}

TEST_F(ReportOnALog, CsvOfAnEmptyRangeIsTheHeaderAlone)
{
    // An end with a time is not part of the range. The record at 23:59 falls on the end and is
    // left out, the one at 06:00 is a minute before the start, and nothing lies between.
    const TRun r = RunReport({QStringLiteral("csv"), QStringLiteral("2026-12-01T06:01..2026-12-01T23:59"),
                              QStringLiteral("--log"), dir.File(QStringLiteral("DtLgGX512.txt"))});
    EXPECT_EQ(r.iExit, 0) << r.sErr;
    EXPECT_EQ(r.sOut.substr(0, 5), "time,");
    // The first line end is also the last two bytes of the output, so there is one line and it is
    // finished.
    EXPECT_EQ(r.sOut.find("\r\n"), r.sOut.size() - 2);
}

TEST_F(ReportOnALog, WhatIsNoRegularFileIsRefusedAndSaysSoWithoutWaiting)
{
    TRun r = RunReport({QStringLiteral("csv"), QStringLiteral("day"), QStringLiteral("--settings"),
                        QStringLiteral("/dev/zero")},
                       dir.Path());
    // /dev/zero has no end. A program that tried to read it whole would not come back with this
    // status and a message.
    EXPECT_EQ(r.iExit, 1);
    EXPECT_NE(r.sErr.find("the settings file /dev/zero is not a regular file"), std::string::npos) << r.sErr;
    // A FIFO that no one writes: the report must not wait for a writer.
    const QString sFifo = dir.File(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(sFifo.toLocal8Bit().constData(), 0600), 0);
    for (const QStringList& ls :
         {QStringList{QStringLiteral("csv"), QStringLiteral("2026-12-01"), QStringLiteral("--log"), sFifo},
          QStringList{QStringLiteral("chart"), QStringLiteral("2026-12-01"), QStringLiteral("--out"),
                      QStringLiteral("f.png"), QStringLiteral("--log"), sFifo}}) {
        r = RunReport(QStringList(ls) << QStringLiteral("--settings") << QStringLiteral("empty.ini"),
                      dir.Path());
        // A report stuck in opening the FIFO would be cut off after the 30 s in RunReport and give
        // -1, so status 1 also shows that it did not wait.
        EXPECT_EQ(r.iExit, 1) << ls.join(u' ').toStdString();
        EXPECT_NE(r.sErr.find("it is not a regular file"), std::string::npos) << r.sErr;
    }
}

TEST_F(ReportOnALog, EveryYearTheStampsHoldCanBeAskedFor)
{
    std::vector<std::string> ls = lsNoticeAndRunHeadingLines();
    // The last minute of the last year accepted. The day asked for ends at the first midnight of
    // year 12000, a year that can't be asked for itself, so working out the end of the range must
    // not fail on it.
    ls.push_back(sLogRecord({11999, 12, 31, 23, 59}, {1, 2, 3, 4}, false, 5));
    WriteLogLines(dir.File(QStringLiteral("far.txt")).toStdString(), ls);
    const TRun r =
        RunReport({QStringLiteral("csv"), QStringLiteral("11999-12-31"), QStringLiteral("--log"),
                   QStringLiteral("far.txt"), QStringLiteral("--settings"), QStringLiteral("empty.ini")},
                  dir.Path());
    EXPECT_EQ(r.iExit, 0) << r.sErr;
    EXPECT_NE(r.sOut.find("11999-12-31T23:59+01:00,1,2,3,4,0,5,good"), std::string::npos) << r.sOut;
    EXPECT_EQ(r.sErr, "");
}

TEST_F(ReportOnALog, RowsThatWereNoGoodReadingSaySo)
{
    std::vector<std::string> ls = lsNoticeAndRunHeadingLines();
    ls.push_back(sLogRecord({2026, 12, 1, 6, 0}, {"0512", "0215", "0487", "0012"}, '0', 1));
    ls.push_back(sLogRecord({2026, 12, 1, 6, 1}, {"1000", "0+25", "0054", "1+17"}, '2', 2));
    // None of the four fields can be used, so the row is rejected; the row above still has
    // something to show and is partial.
    ls.push_back(sLogRecord({2026, 12, 1, 6, 2}, {"abcd", "----", "x   ", "    "}, '0', 3));
    // The literal is split after \0 because an octal escape takes up to three digits: "\02" would
    // be the one character with value 2. The length 4 is passed because a string built from the
    // pointer alone would end at the NUL. A NUL inside a record makes it damaged.
    ls.push_back(sLogRecord({2026, 12, 1, 6, 3},
                            {std::string("05\0"
                                         "2",
                                         4),
                             "0215", "0487", "0012"},
                            '0', 4));
    WriteLogLines(dir.File(QStringLiteral("mixed.txt")).toStdString(), ls);
    const TRun r =
        RunReport({QStringLiteral("csv"), QStringLiteral("2026-12-01"), QStringLiteral("--log"),
                   QStringLiteral("mixed.txt"), QStringLiteral("--settings"), QStringLiteral("empty.ini")},
                  dir.Path());
    ASSERT_EQ(r.iExit, 0) << r.sErr;
    // The output ends with a line end, which would leave an empty last part; SkipEmptyParts drops
    // it and mid(1) drops the header, so four records give four rows.
    const QStringList lsRows =
        QString::fromStdString(r.sOut).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1);
    ASSERT_EQ(lsRows.size(), 4) << r.sOut;
    // In the order of the records above. The comma put before the word in the check makes it the
    // whole last field.
    const char* const asVerdict[] = {"good", "partial", "rejected", "damaged"};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(lsRows[i].endsWith(QStringLiteral(",") + QLatin1String(asVerdict[i])))
            << lsRows[i].toStdString();
}

TEST_F(ReportOnALog, ALineLongerThanAnyRecordIsSkippedNotHeld)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP()
        << "AddressSanitizer maps terabytes of shadow memory: it cannot start under an address-space cap";
#endif
    // A 2 GiB line (sparse: NUL bytes that take no disk) between two records. Reading it
    // whole would need 2 GiB and more; the cap below leaves room for the program alone.
    std::vector<std::string> ls = lsNoticeAndRunHeadingLines();
    ls.push_back(sLogRecord({2026, 12, 1, 6, 0}, {1, 2, 3, 4}, false, 1));
    WriteLogLines(dir.File(QStringLiteral("long.txt")).toStdString(), ls);
    {
        QFile f(dir.File(QStringLiteral("long.txt")));
        ASSERT_TRUE(f.open(QIODevice::Append));
        // 2 << 30 is 2,147,483,648, one more than a 32-bit int holds, so the shift is done in
        // qint64.
        ASSERT_TRUE(f.resize(f.size() + (qint64(2) << 30)));
        ASSERT_TRUE(f.seek(f.size()));
        // The line end in front closes the long line, so that the second record starts on a line
        // of its own.
        f.write(QByteArray::fromStdString("\r\n" + sLogRecord({2026, 12, 1, 6, 1}, {5, 6, 7, 8}, true, 2) +
                                          "\r\n"));
    }
    // 1536 << 20 is 1,610,612,736 bytes. The limit counts address space and not memory in use, so
    // mapping the whole log would fail just as reading it into one buffer would.
    const rlim_t rlimCap = rlim_t(1536) << 20; // well under the line's 2 GiB
    for (const QStringList& lsArgs : {QStringList{QStringLiteral("csv"), QStringLiteral("2026-12-01")},
                                      QStringList{QStringLiteral("chart"), QStringLiteral("2026-12-01"),
                                                  QStringLiteral("--out"), QStringLiteral("long.png")}}) {
        const TRun r =
            RunReport(QStringList(lsArgs) << QStringLiteral("--log") << QStringLiteral("long.txt")
                                          << QStringLiteral("--settings") << QStringLiteral("empty.ini"),
                      dir.Path(), rlimCap);
        EXPECT_EQ(r.iExit, 0) << lsArgs.join(u' ').toStdString() << ": " << r.sErr;
        EXPECT_EQ(r.sErr, "");
        if (lsArgs.front() == QStringLiteral("csv")) {
            // The records on both sides of the long line come out as good rows: reading picks up
            // again at the next line, and the skipped one is not mentioned on standard error.
            EXPECT_EQ(r.sOut, "time,channel 0,Tture on P0,channel 2,Tture on P1,flag,cycle,reading\r\n"
                              "2026-12-01T06:00+01:00,1,2,3,4,0,1,good\r\n"
                              "2026-12-01T06:01+01:00,5,6,7,8,1,2,good\r\n");
        }
    }
}

TEST_F(ReportOnALog, RecordsAppendedLaterInTheFileArePlacedByTheirTime)
{
    // Rescued readings come back at the log's end, after a heading that names the rescue
    // file: the CSV and the chart of their day find them there.
    std::vector<std::string> ls = lsNoticeAndRunHeadingLines();
    ls.push_back(sLogRecord({2026, 11, 20, 6, 0}, {1, 1, 1, 1}, false, 1));
    // Two hundred records of a later day stand between the two of 20 November. A reader that
    // stopped at the first record past the day asked for, or searched the file as if it were
    // sorted by time, would miss the second one.
    for (int i = 0; i < 200; ++i)
        ls.push_back(sLogRecord({2026, 12, 1, 6, 0}, {2, 2, 2, 2}, false, 2 + i));
    ls.push_back("=== Records rescued from DtLgGX512-rescue-20261120.txt");
    ls.push_back(sLogRecord({2026, 11, 20, 6, 1}, {3, 3, 3, 3}, true, 7));
    WriteLogLines(dir.File(QStringLiteral("rescued.txt")).toStdString(), ls);
    const TRun r =
        RunReport({QStringLiteral("csv"), QStringLiteral("2026-11-20"), QStringLiteral("--log"),
                   QStringLiteral("rescued.txt"), QStringLiteral("--settings"), QStringLiteral("empty.ini")},
                  dir.Path());
    ASSERT_EQ(r.iExit, 0) << r.sErr;
    EXPECT_EQ(r.sOut, "time,channel 0,Tture on P0,channel 2,Tture on P1,flag,cycle,reading\r\n"
                      "2026-11-20T06:00+01:00,1,1,1,1,0,1,good\r\n"
                      "2026-11-20T06:01+01:00,3,3,3,3,1,7,good\r\n");
    const TRun rChart =
        RunReport({QStringLiteral("chart"), QStringLiteral("2026-11-20"), QStringLiteral("--out"),
                   QStringLiteral("r.png"), QStringLiteral("--log"), QStringLiteral("rescued.txt"),
                   QStringLiteral("--settings"), QStringLiteral("empty.ini"), QStringLiteral("--verbose")},
                  dir.Path());
    // The count given by --verbose shows that the chart found both records, without having to look
    // for them in the picture.
    EXPECT_NE(rChart.sErr.find("r.png: 2 readings"), std::string::npos) << rChart.sErr;
}

TEST(ReportOfAHarvest, TheJournalsRecordsFollowTheLogsAndNothingIsSaidOnSuccess)
{
    // A harvest of five reads: every record in the journal, none flushed to the log yet.
    const TTimeZone tz("Europe/Berlin");
    TTempWorkDir dir;
    // The test writes no record to this log until further down. The first report has to find the
    // five in the journal that goes with this file name.
    const std::string sLog = dir.File(QStringLiteral("DtLgGX512.txt")).toStdString();
    TDataLogJournal journal(sLog);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(journal.sAppend(sLogRecord({2026, 12, 1, 6, i}, {10 + i, 2, 3, 4}, false, i + 1)), "");
    // The report finds GX512's settings beside itself, or in the user's folder: never the real one.
    const QString sHome = dir.File(QStringLiteral("home"));
    QDir().mkpath(sHome);
    // RunReport is not used here: this run needs a home folder of its own, and it gets neither
    // --settings nor --log, so the report looks both up by itself.
    QProcess p;
    p.setProgram(QDir(sBuildDir()).filePath(QStringLiteral("gx512-report")));
    p.setArguments({QStringLiteral("csv"), QStringLiteral("2026-12-01")});
    p.setWorkingDirectory(dir.Path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), sHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), sHome + QStringLiteral("/.config"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    p.setProcessEnvironment(env);
    p.start();
    ASSERT_TRUE(p.waitForFinished(30000));
    const std::string sOut = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardError().toStdString(), "");
    const QStringList lsRows =
        QString::fromStdString(sOut).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1);
    ASSERT_EQ(lsRows.size(), 5) << sOut;
    // Record i is stamped with minute i and holds 10 + i in channel 0: for i = 3 the row starts
    // with 2026-12-01T06:03+01:00,13. This checks the order as well as the content.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(lsRows[i].startsWith(QStringLiteral("2026-12-01T06:0%1+01:00,%2,").arg(i).arg(10 + i)))
            << lsRows[i].toStdString();

    // Once the first two reach the log, each record is still listed once.
    WriteLogLines(sLog,
                  {lsNoticeAndRunHeadingLines()[0], sLogRecord({2026, 12, 1, 6, 0}, {10, 2, 3, 4}, false, 1),
                   sLogRecord({2026, 12, 1, 6, 1}, {11, 2, 3, 4}, false, 2)});
    WriteFileBytes(dir.File(QStringLiteral("empty.ini")), "");
    const TRun r = RunReport({QStringLiteral("csv"), QStringLiteral("2026-12-01"),
                              QStringLiteral("--settings"), QStringLiteral("empty.ini")},
                             dir.Path());
    EXPECT_EQ(r.iExit, 0) << r.sErr;
    EXPECT_EQ(r.sErr, "");
    // The header and five rows make six parts. The first two records now stand in the log and in
    // the journal; listed from both, they would make it eight.
    EXPECT_EQ(QString::fromStdString(r.sOut).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 6)
        << r.sOut;
}

TEST(ReportOfAHarvest, ARunningHarvestsFirstFiveReadsAreInItsCsv)
{
    // The real GX512 against the simulator, a read at every cycle: after five reads every
    // record is in the journal and none yet in the log (it is written in batches of 30).
    TSimProcess sim;
    TTempWorkDir dir;
    // The copy reads the GX512ini.txt that lies beside it and keeps its log in the same folder,
    // where the report looks for it.
    const QString sProgram = sCopyProgramTo(dir.Path());
    WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")),
                   "[MainElements]\r\nIPAddr=" + sim.HostAndPort() + "\r\nHowOftenCrudeControl=1\r\n");
    QProcess gx;
    gx.setProgram(sProgram);
    gx.setWorkingDirectory(dir.Path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // GX512 gets Qt's offscreen platform, so that it can run on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), dir.File(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.File(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.File(QStringLiteral("home/.local/share")));
    gx.setProcessEnvironment(env);
    gx.setStandardOutputFile(QProcess::nullDevice());
    gx.setStandardErrorFile(QProcess::nullDevice());
    gx.start();
    ASSERT_TRUE(gx.waitForStarted(10000)) << gx.errorString().toStdString();
    const pid_t pid = pid_t(gx.processId());
    // kill() takes 0 for the whole process group of the caller and -1 for every process it may
    // signal, so the number has to be positive before the signals below are sent.
    ASSERT_GT(pid, 0);
    const std::string sLog = dir.File(QStringLiteral("DtLgGX512.txt")).toStdString();
    // Counts the journal lines that can be read as log records. A line of another kind is left
    // out, so the number can be compared with the rows of the CSV.
    const auto nInJournal = [&] {
        std::string sWhy;
        std::size_t n = 0;
        for (const std::string& sLine : JournalRecordsBeside(sLog, sWhy))
            n += oParseLogRecord(sLine) ? 1 : 0;
        return n;
    };
    QElapsedTimer t;
    t.start();
    // The loop also ends after 90 s or when GX512 is no longer running. It doesn't tell these
    // cases apart; the check of nRecords further down fails if fewer than five records came.
    while (nInJournal() < 5 && t.elapsed() < 90000 && gx.state() == QProcess::Running)
        QThread::msleep(100);
    // Held still while the report reads, so that what it lists can be counted.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // Counted anew, since more records may have been added after the loop's last look. With GX512
    // stopped, this count and the report work from the same records.
    const std::size_t nRecords = nInJournal();
    const TRun r = RunReport({QStringLiteral("csv"), QStringLiteral("day"), QStringLiteral("--settings"),
                              QStringLiteral("GX512ini.txt")},
                             dir.Path());
    ::kill(pid, SIGCONT);
    ::kill(pid, SIGTERM);
    // A stopped process acts on SIGTERM once it is continued, which is why SIGCONT is sent as
    // well. It then has 15 s to end.
    EXPECT_TRUE(gx.waitForFinished(15000));
    // Checked after GX512 has been let go: a failed ASSERT leaves the test at once, and before the
    // signals it would leave a stopped process behind.
    ASSERT_GE(nRecords, 5u);
    // A log this small shows that the rows counted below came from the journal.
    EXPECT_FALSE(QFileInfo(dir.File(QStringLiteral("DtLgGX512.txt"))).size() > 2000)
        << "the log holds more than its notice";
    EXPECT_EQ(r.iExit, 0) << r.sErr;
    EXPECT_EQ(r.sErr, "");
    const QStringList lsRows =
        QString::fromStdString(r.sOut).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1);
    EXPECT_EQ(std::size_t(lsRows.size()), nRecords) << r.sOut;
    for (const QString& sRow : lsRows)
        EXPECT_TRUE(sRow.endsWith(QStringLiteral(",good"))) << sRow.toStdString();
}

TEST_F(ReportOnALog, AMissingLogOrSettingsFileIsAFailureThatSaysWhich)
{
    TRun r = RunReport({QStringLiteral("csv"), QStringLiteral("2026-12-01..2026-12-02"),
                        QStringLiteral("--log"), QStringLiteral("nowhere.txt")},
                       dir.Path());
    EXPECT_EQ(r.iExit, 1);
    // The reason is taken from strerror, so the test expects the system's own wording and doesn't
    // spell it out.
    EXPECT_NE(
        r.sErr.find(std::string("the data log nowhere.txt could not be read: ") + std::strerror(ENOENT)),
        std::string::npos)
        << r.sErr;
    r = RunReport({QStringLiteral("chart"), QStringLiteral("day"), QStringLiteral("--out"),
                   QStringLiteral("x.png"), QStringLiteral("--settings"), QStringLiteral("nowhere.ini")},
                  dir.Path());
    EXPECT_EQ(r.iExit, 1);
    EXPECT_NE(r.sErr.find("the settings file nowhere.ini does not exist"), std::string::npos) << r.sErr;
    // The settings are refused before a picture is written, so a failed run leaves no file that
    // could pass for a chart.
    EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("x.png"))));
}

TEST_F(ReportOnALog, ChartsWithoutADisplayInTheSettingsColours)
{
    WriteFileBytes(dir.File(QStringLiteral("my.ini")),
                   "[Colors]\r\nPColor 0=FF0000\r\n[GraphCaptions]\r\nChannel 0=Boiler\r\n");
    TRun r = RunReport({QStringLiteral("chart"), QStringLiteral("2026-12-01..2026-12-01"),
                        QStringLiteral("--out"), QStringLiteral("day.png"), QStringLiteral("--settings"),
                        QStringLiteral("my.ini"), QStringLiteral("--verbose")},
                       dir.Path());
    ASSERT_EQ(r.iExit, 0) << r.sErr;
    // The records at 00:00, 06:00 and 23:59. The partial one counts as a reading, the garbled line
    // does not.
    EXPECT_NE(r.sErr.find("day.png: 3 readings from 2026-12-01 00:00+01:00 to 2026-12-02 00:00+01:00\n"),
              std::string::npos)
        << r.sErr;
    EXPECT_EQ(r.sOut, "");
    QImage img(dir.File(QStringLiteral("day.png")));
    ASSERT_FALSE(img.isNull());
    // Lower bounds and not exact sizes, so the margins around the plot can grow without a change
    // here.
    EXPECT_GE(img.width(), 700 + 60);
    EXPECT_GE(img.height(), 200 + 44);
    bool boRed = false;
    // Looks for pure red, FF0000 in my.ini, and stops at the first such pixel. Mixed shades, as at
    // a smoothed edge, don't match.
    for (int y = 0; y < img.height() && !boRed; ++y)
        for (int x = 0; x < img.width() && !boRed; ++x)
            boRed = img.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_TRUE(boRed) << "channel 0 is not drawn in its colour from the settings";

    // A range without records is no failure: the picture is still written and can be read, just as
    // the CSV still has its header.
    r = RunReport({QStringLiteral("chart"), QStringLiteral("2027-01-01..2027-01-01"), QStringLiteral("--out"),
                   QStringLiteral("empty.png"), QStringLiteral("--settings"), QStringLiteral("my.ini"),
                   QStringLiteral("--verbose")},
                  dir.Path());
    EXPECT_EQ(r.iExit, 0) << r.sErr;
    EXPECT_NE(r.sErr.find(": 0 readings"), std::string::npos) << r.sErr;
    EXPECT_FALSE(QImage(dir.File(QStringLiteral("empty.png"))).isNull());

    // What these views show depends on the day the test runs, so the checks stop at the exit
    // status and a picture that can be read.
    for (const char* sView : {"day", "week", "month", "year"}) {
        r = RunReport({QStringLiteral("chart"), QLatin1String(sView), QStringLiteral("--out"),
                       QStringLiteral("%1.png").arg(QLatin1String(sView)), QStringLiteral("--settings"),
                       QStringLiteral("my.ini")},
                      dir.Path());
        EXPECT_EQ(r.iExit, 0) << sView << ": " << r.sErr;
        EXPECT_FALSE(QImage(dir.File(QStringLiteral("%1.png").arg(QLatin1String(sView)))).isNull()) << sView;
    }
}

// The four graph captions name reference level 0, channel 1, reference level 1 and
// channel 3; channels 0 and 2 are "channel 0" and "channel 2" unless named by hand.
TEST_F(ReportOnALog, TheLabelsNameWhatTheCaptionsName)
{
    // Of these five names three reach the CSV: "Boiler flow", "Valve" and "Boiler, return". "Frost
    // line" and "Comfort line" belong to the reference levels, which have no column. Channel 0
    // gets no name by hand and stays "channel 0".
    WriteFileBytes(dir.File(QStringLiteral("labels.ini")),
                   "[Colors]\r\nAColor 0=00FFFF\r\nAColor 1=FF8000\r\n"
                   "[GraphCaptions]\r\nChannel 0=Frost line\r\nChannel 1=Boiler flow\r\n"
                   "Channel 2=Comfort line\r\nChannel 3=Boiler, return\r\nName 2=Valve\r\n");
    TRun r = RunReport({QStringLiteral("csv"), QStringLiteral("2026-12-02"), QStringLiteral("--settings"),
                        QStringLiteral("labels.ini")},
                       dir.Path());
    ASSERT_EQ(r.iExit, 0) << r.sErr;
    // The caption with a comma has to be quoted, or the header would have nine columns above rows
    // of eight.
    EXPECT_EQ(r.sOut, "time,channel 0,Boiler flow,Valve,\"Boiler, return\",flag,cycle,reading\r\n"
                      "2026-12-02T00:00+01:00,7,7,7,7,0,9,good\r\n");

    // The chart draws the reference levels as lines in their colours, 156 below 211, and
    // names them in the legend's top row with their swatches.
    r = RunReport({QStringLiteral("chart"), QStringLiteral("2026-12-01"), QStringLiteral("--out"),
                   QStringLiteral("labels.png"), QStringLiteral("--settings"), QStringLiteral("labels.ini")},
                  dir.Path());
    ASSERT_EQ(r.iExit, 0) << r.sErr;
    const QImage img(dir.File(QStringLiteral("labels.png")));
    ASSERT_FALSE(img.isNull());
    // Gives one entry for each row from yFrom up to, but without, yTo that has the colour in it:
    // the number of such pixels, or the row negated if there are more than 200 and the scan starts
    // at the top of the plot. Counts are above zero, so the sign tells the two apart: a line
    // across row 120 gives -120, a swatch 10 pixels wide gives 10. Scans of the legend start at
    // row 0 and return counts alone.
    const auto rowsOf = [&](QRgb cl, int yFrom, int yTo) {
        std::vector<int> l;
        for (int y = yFrom; y < yTo; ++y) {
            int n = 0;
            for (int x = kChartPlotLeft; x < kChartPlotLeft + kChartPlotWidth; ++x)
                n += img.pixel(x, y) == cl ? 1 : 0;
            if (n > 0)
                l.push_back(n);
            if (n > 200 && yFrom == kChartPlotTop)
                l.back() = -y; // a line across the plot: its row
        }
        return l;
    };
    const QRgb clCyan = qRgb(0, 255, 255), clOrange = qRgb(255, 128, 0);
    int yCyan = 0, yOrange = 0;
    // Positive entries are short runs of the colour and are passed over. If several rows qualify,
    // the lowest in the picture stays; 0 means that no line was found.
    for (int n : rowsOf(clCyan, kChartPlotTop, kChartPlotTop + kChartPlotHeight))
        yCyan = n < 0 ? -n : yCyan;
    for (int n : rowsOf(clOrange, kChartPlotTop, kChartPlotTop + kChartPlotHeight))
        yOrange = n < 0 ? -n : yOrange;
    EXPECT_GT(yCyan, 0) << "no line at 156 in the first reference colour";
    EXPECT_GT(yOrange, 0) << "no line at 211 in the second reference colour";
    // Rows are counted downwards, so the lower level, 156, has the larger row number.
    EXPECT_GT(yCyan, yOrange);
    EXPECT_FALSE(rowsOf(clCyan, 0, 20).empty()) << "no swatch of the first reference colour in the legend";
    EXPECT_FALSE(rowsOf(clOrange, 0, 20).empty()) << "no swatch of the second reference colour in the legend";
}

// ---- Summer time: a Berlin log across both changes of 2026 ----

class BerlinLog : public ::testing::Test {
protected:
    // One record a minute over two days around each change, stamped by the local clock:
    // no stamp in the skipped hour of 29 March, the repeated hour of 25 October written
    // twice. Channel 0 counts the records of each part; the flag is set in the repeated
    // hour's second pass only.
    void SetUp() override
    {
        std::vector<std::string> ls = lsNoticeAndRunHeadingLines();
        // Covers the day before the change and the day itself, 2 * 1440 = 2880 minutes of the
        // clock. In March 60 of them are skipped, which leaves 2820 records; in October 60 are
        // written twice, which makes 2940.
        const auto part = [&](int iMonth, int iDay) {
            int iCount = 0;
            const TLocalMinute iFrom = LocalMinuteAt(2026, iMonth, iDay - 1, 0, 0);
            for (TLocalMinute i = iFrom; i < iFrom + 2 * kMinutesPerDay; ++i) {
                const TCivilMinute c = CivilOf(i);
                const bool boChangeHour = c.day == iDay && c.hour == 2;
                if (boChangeHour && iMonth == 3)
                    continue;
                // Starting at 1000 keeps the field four digits wide: the largest value is 1000 +
                // 2939 = 3939. The other three fields hold no number, so channel 0 is the one with
                // a mean to draw.
                ls.push_back(sLogRecord(c, {std::to_string(1000 + iCount++), "x", "x", "x"}, '0', iCount));
                // The second pass follows as a block after 02:59, in the order in which a running
                // program would have written it. Both passes carry the stamps 02:00 to 02:59, with
                // nothing in the stamp to say which pass is meant.
                if (boChangeHour && c.minute == 59) // the clock goes back: the hour again
                    for (int m = 0; m < 60; ++m)
                        ls.push_back(sLogRecord({2026, 10, 25, 2, m},
                                                {std::to_string(1000 + iCount++), "x", "x", "x"}, '1',
                                                iCount));
            }
        };
        part(3, 29);
        part(10, 25);
        WriteLogLines(dir.File(QStringLiteral("DtLgGX512.txt")).toStdString(), ls);
        // oMeanRow looks for the red of channel 0. The blue colours the flag in the band under the
        // plot, which BandPixel reads.
        WriteFileBytes(dir.File(QStringLiteral("my.ini")),
                       "[Colors]\r\nPColor 0=FF0000\r\nPColor 4=0000FF\r\n");
    }

    // The picture comes through standard output, so no file of an earlier call can be taken for
    // the result. Output that is no PNG gives a null image, which the callers check.
    QImage Chart(const QString& sDay)
    {
        const TRun r = RunReport({QStringLiteral("chart"), sDay, QStringLiteral("--out"), QStringLiteral("-"),
                                  QStringLiteral("--settings"), QStringLiteral("my.ini")},
                                 dir.Path());
        EXPECT_EQ(r.iExit, 0) << r.sErr;
        return QImage::fromData(QByteArray::fromStdString(r.sOut), "PNG");
    }

    TTempWorkDir dir;
};

// The topmost solid red pixel of a column of the plot area: where channel 0's mean is.
std::optional<int> oMeanRow(const QImage& img, int iColumn)
{
    for (int y = kChartPlotTop; y < kChartPlotTop + kChartPlotHeight; ++y)
        if (img.pixel(kChartPlotLeft + iColumn, y) == qRgb(255, 0, 0))
            return y;
    // An empty result keeps a column without a mean apart from a real row, so the caller can fail
    // on it.
    return std::nullopt;
}

// The first row below the plot is kChartPlotTop + kChartPlotHeight; 12 further down lies inside
// the band that shows the flag. White there means that the column has no readings.
QRgb BandPixel(const QImage& img, int iColumn)
{
    return img.pixel(kChartPlotLeft + iColumn, kChartPlotTop + kChartPlotHeight + 12);
}

TEST_F(BerlinLog, TheSkippedHourLeavesNoGapAndTheRepeatedOneNoFold)
{
    for (const char* sDay : {"2026-03-29", "2026-10-25"}) {
        const QImage img = Chart(QLatin1String(sDay));
        ASSERT_FALSE(img.isNull()) << sDay;
        std::optional<int> oPrevious;
        for (int i = 0; i < kChartPlotWidth; ++i) {
            // Every column holds readings: the band is never left blank.
            ASSERT_NE(BandPixel(img, i), qRgb(255, 255, 255)) << sDay << ": no readings in column " << i;
            // The count climbs one a minute: the mean line rises smoothly, never steps back
            // or jumps as it would where an hour is folded onto itself.
            const std::optional<int> oRow = oMeanRow(img, i);
            ASSERT_TRUE(oRow) << sDay << ": column " << i;
            if (oPrevious) {
                // On 25 October the count runs from 2440 to 3939 across the plot, so the means of
                // neighbouring columns lie close together, one row apart at most. An hour folded
                // onto itself would mix counts that are 60 apart and show as a step.
                ASSERT_LE(std::abs(*oRow - *oPrevious), 1) << sDay << ": step at column " << i;
            }
            oPrevious = oRow;
        }
    }
}

TEST_F(BerlinLog, TheCsvAndTheChartPlaceEveryRecordAtTheSameInstant)
{
    // The day of 25 October is 25 real hours from its local midnight, 22:00 UTC the day
    // before; the columns of the flagged records follow from the instants in the CSV.
    const TRun csv = RunReport({QStringLiteral("csv"), QStringLiteral("2026-10-25"),
                                QStringLiteral("--settings"), QStringLiteral("my.ini")},
                               dir.Path());
    ASSERT_EQ(csv.iExit, 0) << csv.sErr;
    const QDateTime dtFrom = QDateTime::fromString(QStringLiteral("2026-10-24T22:00:00Z"), Qt::ISODate);
    const qint64 liMinutes = 25 * 60;
    std::vector<int> lFlagged(kChartPlotWidth, 0);
    int nLines = 0, nFlagged = 0;
    for (const QString& sLine :
         QString::fromStdString(csv.sOut).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1)) {
        const QStringList lsField = sLine.split(u',');
        // Time, four channels, flag, cycle and verdict; the flag is field 5. my.ini sets no
        // captions, and the default ones hold no comma, so a plain split is enough.
        ASSERT_EQ(lsField.size(), 8) << sLine.toStdString();
        const QDateTime dt = QDateTime::fromString(lsField[0], Qt::ISODate);
        ASSERT_TRUE(dt.isValid()) << sLine.toStdString();
        // The offset in the stamp tells the two passes apart: 02:30+02:00 is 00:30 UTC, 150
        // minutes after the start, and 02:30+01:00 is 01:30 UTC, 210 minutes after it.
        const qint64 liAt = dtFrom.secsTo(dt) / 60;
        ASSERT_GE(liAt, 0);
        ASSERT_LT(liAt, liMinutes);
        ++nLines;
        if (lsField[5] == QStringLiteral("1")) {
            ++nFlagged;
            // Whole-number scaling from minutes to columns. With a plot 700 wide, the second pass,
            // minutes 180 to 239, falls into columns 84 to 111. liAt is below liMinutes, so the
            // index stays below kChartPlotWidth.
            ++lFlagged[std::size_t(liAt * kChartPlotWidth / liMinutes)];
        }
    }
    // 24 * 60 minutes of the clock and the hour written twice make 1500 rows. 1440 would mean that
    // one pass had been dropped as a copy of the other.
    EXPECT_EQ(nLines, 25 * 60);
    EXPECT_EQ(nFlagged, 60);

    const QImage img = Chart(QStringLiteral("2026-10-25"));
    ASSERT_FALSE(img.isNull());
    for (int i = 0; i < kChartPlotWidth; ++i) {
        const QRgb px = BandPixel(img, i);
        // Blue has to lead red by more than 30, so a column where the blue is mixed with a lighter
        // colour still counts. White and greys have equal parts and don't.
        const bool boFlagColour = qBlue(px) > qRed(px) + 30;
        // Checked both ways: the flag colour has to appear in the columns that hold a flagged
        // record and in no others, so a shift by a single column at either edge fails.
        EXPECT_EQ(boFlagColour, lFlagged[std::size_t(i)] > 0) << "column " << i;
    }
}

} // namespace
