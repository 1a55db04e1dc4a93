// The real gx512-report program: its errors, its CSV and its charts.

#include "Version.h"
#include "history/DataLogReader.h"
#include "tests/common/LogMaker.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct TRun {
    int iExit = -1;
    std::string sOut, sErr;
};

TRun RunReport(const QStringList& lsArgs, const QString& sFolder = QDir::currentPath())
{
    QProcess p;
    p.setProgram(QDir(sBuildDir()).filePath("gx512-report"));
    p.setArguments(lsArgs);
    p.setWorkingDirectory(sFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("TZ", "Europe/Berlin");
    p.setProcessEnvironment(env);
    p.start();
    TRun r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000))
        return r;
    r.iExit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.sOut = p.readAllStandardOutput().toStdString();
    r.sErr = p.readAllStandardError().toStdString();
    return r;
}

TEST(ReportProgram, BadArgumentsGetAClearMessageAndStatus2)
{
    struct TCase {
        QStringList lsArgs;
        const char* sSays;
    };
    const TCase cases[] = {
        {{}, "say what to do"},
        {{"draw"}, "unknown command \"draw\""},
        {{"chart", "--out", "x.png"}, "say which chart"},
        {{"chart", "fortnight", "--out", "x.png"}, "\"fortnight\" is not a view (day, week, month, year)"},
        {{"chart", "week"}, "chart needs --out FILE.png, FILE.jpg or -"},
        {{"chart", "week", "--out"}, "--out needs a value"},
        {{"chart", "week", "--out", "a.png", "--out", "b.png"}, "--out is given twice"},
        {{"chart", "week", "--out", "a.png", "--colour", "red"}, "unknown option --colour"},
        {{"chart", "week", "--out", "a.gif"}, "the chart is written as .png or .jpg"},
        {{"chart", "week", "--out", "png"}, "the chart is written as .png or .jpg"},
        {{"chart", "2026-12-01..2026-13-01", "--out", "a.png"}, "\"2026-13-01\" is not a date"},
        {{"chart", "2026-02-30..2026-03-01", "--out", "a.png"}, "\"2026-02-30\" is not a date"},
        {{"csv", "2026-12-01T24:00..2026-12-02"}, "\"2026-12-01T24:00\" is not a date"},
        {{"csv", "2026-12-01T06:00..2026-12-01T06:00"}, "ends before it starts"},
        {{"csv", "2026-12-02..2026-12-01"}, "ends before it starts"},
        {{"csv", "2026-12-01T06:00"}, "is not a view (day, week, month, year), a date"},
        {{"csv", "fortnight"}, "\"fortnight\" is not a view"},
        {{"csv", "12000-01-01..12000-01-02"}, "\"12000-01-01\" is not a date"},
        {{"csv", "+12000-01-01..+12000-01-02"},
         "\"+12000-01-01\" lies outside the years that the data log's time stamps can hold (-7999 to 11999)"},
        {{"csv", "-8000-12-31..2000-01-01"}, "\"-8000-12-31\" lies outside the years"},
        {{"csv", "2000-01-01..+99999999999999999999-01-01"}, "lies outside the years"},
        {{"csv", "2026-12-01..2026-12-02", "extra"}, "unexpected argument \"extra\""},
        {{"--help", "chart"}, "--help takes nothing after it"},
        {{"--version", "x"}, "--version takes nothing after it"},
    };
    for (const TCase& c : cases) {
        const TRun r = RunReport(c.lsArgs);
        const std::string sArgs = c.lsArgs.join(' ').toStdString();
        EXPECT_EQ(r.iExit, 2) << sArgs;
        EXPECT_NE(r.sErr.find(c.sSays), std::string::npos) << sArgs << " said: " << r.sErr;
        EXPECT_NE(r.sErr.find("Try gx512-report --help"), std::string::npos) << sArgs;
        EXPECT_EQ(r.sOut, "") << sArgs;
    }
}

TEST(ReportProgram, HelpSaysHowTheRepeatedHourIsRead)
{
    const TRun r = RunReport({"--help"});
    EXPECT_EQ(r.iExit, 0);
    EXPECT_NE(r.sOut.find("When summer time ends, the clock repeats an hour"), std::string::npos) << r.sOut;
    EXPECT_NE(r.sOut.find("chart WHEN --out FILE.png|FILE.jpg|-"), std::string::npos);
}

class ReportOnALog : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<std::string> ls = lsNoticeAndRunHeadingLines();
        ls.push_back(sLogRecord({2026, 11, 30, 23, 59}, {1, 2, 3, 4}, false, 0));
        ls.push_back(sLogRecord({2026, 12, 1, 0, 0}, {500, -200, 480, 170}, true, 3));
        ls.push_back(sLogRecord({2026, 12, 1, 6, 0}, {"0512", "+2x5", "0487", "-012"}, '0', 6));
        ls.push_back("garbled line");
        ls.push_back(sLogRecord({2026, 12, 1, 23, 59}, {9, 9, 9, 9}, true, 123456));
        ls.push_back(sLogRecord({2026, 12, 2, 0, 0}, {7, 7, 7, 7}, false, 9));
        WriteLogLines(dir.File("DtLgGX512.txt").toStdString(), ls);
    }
    TTempWorkDir dir;
};

// The CSV of 2026-12-01 from the log above, with the default captions' names.
constexpr const char* ksCsvOfTheDay = "time,channel 0,Tture on P0,channel 2,Tture on P1,flag,cycle\r\n"
                                      "2026-12-01T00:00+01:00,500,-200,480,170,1,3\r\n"
                                      "2026-12-01T06:00+01:00,512,,487,-12,0,6\r\n"
                                      "2026-12-01T23:59+01:00,9,9,9,9,1,123456\r\n";
constexpr const char* ksCsvOfAll = "time,channel 0,Tture on P0,channel 2,Tture on P1,flag,cycle\r\n"
                                   "2026-11-30T23:59+01:00,1,2,3,4,0,0\r\n"
                                   "2026-12-01T00:00+01:00,500,-200,480,170,1,3\r\n"
                                   "2026-12-01T06:00+01:00,512,,487,-12,0,6\r\n"
                                   "2026-12-01T23:59+01:00,9,9,9,9,1,123456\r\n"
                                   "2026-12-02T00:00+01:00,7,7,7,7,0,9\r\n";
constexpr const char* ksCsvHeaderAlone = "time,channel 0,Tture on P0,channel 2,Tture on P1,flag,cycle\r\n";

TEST_F(ReportOnALog, TheCommandLineKeepsTheUsualConventions)
{
    WriteFileBytes(dir.File("empty.ini"), "");
    struct TCase {
        QStringList lsArgs;
        std::string sOut;       // standard output exactly, or its start when boOutStart
        bool boOutStart = false;
        QString sFile{};        // a file the command writes, and the start of its bytes
        std::string sFileStart{};
        std::string sErr{};     // standard error holds it; empty: standard error is empty
    };
    const std::string sPng = "\x89PNG\r\n";
    const std::string sJpeg = "\xFF\xD8\xFF";
    const TCase cases[] = {
        // Ranges: a date alone is its day; the same ranges for csv and chart.
        {{"csv", "2026-12-01"}, ksCsvOfTheDay},
        {{"csv", "2026-12-01..2026-12-01"}, ksCsvOfTheDay},
        {{"csv", "0000-01-01..9999-12-31"}, ksCsvOfAll},
        {{"csv", "2000-01-01..9999-12-31"}, ksCsvOfAll},
        {{"csv", "-7999-01-01..+11999-12-31"}, ksCsvOfAll},
        {{"csv", "+10000-01-01..+11999-12-31"}, ksCsvHeaderAlone},
        {{"csv", "week"}, ksCsvHeaderAlone, true},
        {{"csv", "year"}, ksCsvHeaderAlone, true},
        // Output: "-" is standard output, a file name a file; nothing else said.
        {{"csv", "2026-12-01", "--out", "-"}, ksCsvOfTheDay},
        {{"csv", "2026-12-01", "--out", "day.csv"}, "", false, "day.csv", ksCsvOfTheDay},
        {{"chart", "2026-12-01", "--out", "-"}, sPng, true},
        {{"chart", "2026-12-01", "--out", "a.png"}, "", false, "a.png", sPng},
        {{"chart", "2026-12-01", "--out", "b.PNG"}, "", false, "b.PNG", sPng},
        {{"chart", "2026-12-01", "--out", "c.jpg"}, "", false, "c.jpg", sJpeg},
        {{"chart", "2026-12-01", "--out", "d.jpeg"}, "", false, "d.jpeg", sJpeg},
        {{"chart", "week", "--out", "e.png"}, "", false, "e.png", sPng},
        {{"chart", "2026-12-01", "--out", "f.png", "--verbose"}, "", false, "f.png", sPng,
         "f.png: 3 readings from 2026-12-01 00:00+01:00 to 2026-12-02 00:00+01:00"},
        {{"--version"}, std::string("gx512-report ") + ksVersion + "\n"},
    };
    for (const TCase& c : cases) {
        const std::string sArgs = c.lsArgs.join(' ').toStdString();
        const TRun r = RunReport(QStringList(c.lsArgs) << "--settings" << "empty.ini", dir.Path());
        if (c.lsArgs.front() == "--version") {
            const TRun rv = RunReport(c.lsArgs, dir.Path());
            EXPECT_EQ(rv.iExit, 0);
            EXPECT_EQ(rv.sOut, c.sOut);
            continue;
        }
        EXPECT_EQ(r.iExit, 0) << sArgs << ": " << r.sErr;
        if (c.boOutStart)
            EXPECT_EQ(r.sOut.substr(0, c.sOut.size()), c.sOut) << sArgs;
        else
            EXPECT_EQ(r.sOut, c.sOut) << sArgs;
        if (c.sErr.empty())
            EXPECT_EQ(r.sErr, "") << sArgs;
        else
            EXPECT_NE(r.sErr.find(c.sErr), std::string::npos) << sArgs << " said: " << r.sErr;
        if (!c.sFile.isEmpty()) {
            const std::string sBytes = ReadFileBytes(dir.File(c.sFile));
            EXPECT_EQ(sBytes.substr(0, c.sFileStart.size()), c.sFileStart) << sArgs;
        }
        EXPECT_FALSE(QFile::exists(dir.File("-"))) << sArgs;
    }
    // A chart written to standard output is a whole image.
    const TRun r = RunReport({"chart", "2026-12-01", "--out", "-", "--settings", "empty.ini"}, dir.Path());
    EXPECT_FALSE(QImage::fromData(QByteArray::fromStdString(r.sOut), "PNG").isNull());
}

TEST_F(ReportOnALog, CsvOfAnEmptyRangeIsTheHeaderAlone)
{
    const TRun r =
        RunReport({"csv", "2026-12-01T06:01..2026-12-01T23:59", "--log", dir.File("DtLgGX512.txt")});
    EXPECT_EQ(r.iExit, 0) << r.sErr;
    EXPECT_EQ(r.sOut.substr(0, 5), "time,");
    EXPECT_EQ(r.sOut.find("\r\n"), r.sOut.size() - 2);
}

TEST_F(ReportOnALog, AMissingLogOrSettingsFileIsAFailureThatSaysWhich)
{
    TRun r = RunReport({"csv", "2026-12-01..2026-12-02", "--log", "nowhere.txt"}, dir.Path());
    EXPECT_EQ(r.iExit, 1);
    EXPECT_NE(r.sErr.find("the data log nowhere.txt could not be read: No such file"), std::string::npos)
        << r.sErr;
    r = RunReport({"chart", "day", "--out", "x.png", "--settings", "nowhere.ini"}, dir.Path());
    EXPECT_EQ(r.iExit, 1);
    EXPECT_NE(r.sErr.find("the settings file nowhere.ini does not exist"), std::string::npos) << r.sErr;
    EXPECT_FALSE(QFile::exists(dir.File("x.png")));
}

TEST_F(ReportOnALog, ChartsWithoutADisplayInTheSettingsColours)
{
    WriteFileBytes(dir.File("my.ini"),
                   "[Colors]\r\nPColor 0=FF0000\r\n[GraphCaptions]\r\nChannel 0=Boiler\r\n");
    TRun r = RunReport(
        {"chart", "2026-12-01..2026-12-01", "--out", "day.png", "--settings", "my.ini", "--verbose"}, dir.Path());
    ASSERT_EQ(r.iExit, 0) << r.sErr;
    EXPECT_NE(r.sErr.find("3 readings from 2026-12-01 00:00+01:00 to 2026-12-02 00:00+01:00; 8 lines of the "
                          "log are not records"),
              std::string::npos)
        << r.sErr;
    EXPECT_EQ(r.sOut, "");
    QImage img(dir.File("day.png"));
    ASSERT_FALSE(img.isNull());
    EXPECT_GE(img.width(), 700 + 60);
    EXPECT_GE(img.height(), 200 + 44);
    bool boRed = false;
    for (int y = 0; y < img.height() && !boRed; ++y)
        for (int x = 0; x < img.width() && !boRed; ++x)
            boRed = img.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_TRUE(boRed) << "channel 0 is not drawn in its colour from the settings";

    r = RunReport({"chart", "2027-01-01..2027-01-01", "--out", "empty.png", "--settings", "my.ini", "--verbose"},
                  dir.Path());
    EXPECT_EQ(r.iExit, 0) << r.sErr;
    EXPECT_NE(r.sErr.find(": 0 readings"), std::string::npos) << r.sErr;
    EXPECT_FALSE(QImage(dir.File("empty.png")).isNull());

    for (const char* sView : {"day", "week", "month", "year"}) {
        r = RunReport({"chart", sView, "--out", QStringLiteral("%1.png").arg(sView), "--settings", "my.ini"},
                      dir.Path());
        EXPECT_EQ(r.iExit, 0) << sView << ": " << r.sErr;
        EXPECT_FALSE(QImage(dir.File(QStringLiteral("%1.png").arg(sView))).isNull()) << sView;
    }
}

} // namespace
