#include "history/HistoryChart.h"
#include "history/HistoryColumns.h"
#include "history/HistoryCsv.h"
#include "history/PagePublisher.h"
#include "tests/common/LogMaker.h"
#include "tests/common/Pixels.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The columns of view that hold readings, read back from a log written for the test.
struct TViewLog {
    TTempWorkDir dir;
    std::string sPath = dir.File(QStringLiteral("DtLgGX512.txt")).toStdString();
};

TEST(HistoryColumns, ReadingsFallIntoTheirColumnsAndAGapStaysEmpty)
{
    // 700 minutes over 700 columns: one column per minute, so every column is known.
    const TLocalMinute iFrom = LocalMinuteAt(2026, 12, 1, 0, 0);
    THistoryColumns cols({iFrom, iFrom + 700});
    const auto rec = [&](int iMinute, int v, bool boFlag) {
        TLogRecord r;
        r.iMinute = iFrom + iMinute;
        r.iValue = {v, v + 1, v + 2, v + 3};
        r.bValid = 0xF;
        r.boFlag = boFlag;
        return r;
    };
    cols.Add(rec(10, 100, true), iFrom + 10);
    cols.Add(rec(10, 120, false), iFrom + 10); // same minute: one column, min 100, max 120, mean 110
    cols.Add(rec(11, 130, true), iFrom + 11);
    cols.Add(rec(500, 90, false), iFrom + 500); // 12:00 onwards missing except here
    TLogRecord rBefore = rec(0, 1, false);
    rBefore.iMinute = iFrom - 1;
    cols.Add(rBefore, rBefore.iMinute); // outside the range: ignored
    TLogRecord rAfter = rec(0, 1, false);
    rAfter.iMinute = iFrom + 700;
    cols.Add(rAfter, rAfter.iMinute);

    EXPECT_EQ(cols.nReadings(), 4);
    for (int i = 0; i < cols.nColumns(); ++i) {
        const int nExpected = i == 10 ? 2 : (i == 11 || i == 500 ? 1 : 0);
        ASSERT_EQ(cols[i].nReadings, nExpected) << "column " << i;
    }
    const TChannelColumn& c = cols[10].ch[0];
    EXPECT_EQ(c.iMin, 100);
    EXPECT_EQ(c.iMax, 120);
    EXPECT_DOUBLE_EQ(c.rMean(), 110.0);
    EXPECT_EQ(cols[10].nFlagSet, 1);
    EXPECT_EQ(cols[10].ch[3].iMax, 123);
}

TEST(HistoryColumns, AChannelWithoutANumberIsNoValueButTheReadingCounts)
{
    const TLocalMinute iFrom = LocalMinuteAt(2026, 12, 1, 0, 0);
    THistoryColumns cols({iFrom, iFrom + 700});
    TLogRecord r;
    r.iMinute = iFrom + 5;
    r.iValue = {0, 7, 0, 0};
    r.bValid = 0b0010;
    cols.Add(r, r.iMinute);
    EXPECT_EQ(cols[5].nReadings, 1);
    EXPECT_EQ(cols[5].ch[0].n, 0);
    EXPECT_EQ(cols[5].ch[1].n, 1);
}

TEST(HistoryColumns, WideAndNarrowRangesShareMinutesOut)
{
    struct TCase {
        TLocalMinute iMinutes; // the range's length
        int iMinute;           // a reading's minute from the range start
        int iFirst, iLast;     // the columns it fills
    };
    const TCase cases[] = {
        {1440, 0, 0, 0}, {1440, 1439, 699, 699}, {1440, 720, 350, 350}, // a day: 2.06 minutes per column
        {70, 0, 0, 9},   {70, 69, 690, 699},                            // 70 minutes: 10 columns per minute
        {1050, 3, 2, 2},                                                // 1.5 minutes per column
    };
    for (const TCase& c : cases) {
        THistoryColumns cols({0, c.iMinutes});
        TLogRecord r;
        r.iMinute = c.iMinute;
        r.bValid = 1;
        cols.Add(r, r.iMinute);
        for (int i = 0; i < cols.nColumns(); ++i)
            ASSERT_EQ(cols[i].nReadings, i >= c.iFirst && i <= c.iLast ? 1 : 0)
                << c.iMinutes << " minutes, reading at " << c.iMinute << ", column " << i;
    }
}

TEST(HistoryViews, EachEndsNowAndCoversItsSpan)
{
    const TTimeZone berlin("Europe/Berlin");
    struct TCase {
        TCivilMinute now;
        EHistoryView e;
        TCivilMinute from; // local
        TRealMinute liMinutes;
    };
    const TCase cases[] = {
        {{2026, 12, 16, 5, 30}, EHistoryView::Day, {2026, 12, 15, 5, 31}, 1440},
        {{2026, 12, 16, 5, 30}, EHistoryView::Week, {2026, 12, 9, 5, 31}, 7 * 1440},
        {{2026, 12, 16, 5, 30}, EHistoryView::Month, {2026, 11, 16, 5, 31}, 30 * 1440},
        {{2026, 12, 16, 5, 30}, EHistoryView::Year, {2025, 12, 16, 5, 31}, 365 * 1440},
        // A day is 24 real hours: across the start of summer time it starts an hour
        // later by the clock, across its end an hour earlier.
        {{2026, 3, 29, 12, 0}, EHistoryView::Day, {2026, 3, 28, 11, 1}, 1440},
        {{2026, 10, 25, 12, 0}, EHistoryView::Day, {2026, 10, 24, 13, 1}, 1440},
        // A calendar month across the end of summer time holds an hour more.
        {{2026, 11, 10, 12, 0}, EHistoryView::Month, {2026, 10, 10, 12, 1}, 31 * 1440 + 60},
    };
    for (const TCase& c : cases) {
        const TRealMinute iNow = RealMinuteAt(c.now.year, c.now.month, c.now.day, c.now.hour, c.now.minute);
        const TTimeRange r = ViewRange(c.e, iNow);
        EXPECT_EQ(r.iTo, iNow + 1) << sViewName(c.e);
        EXPECT_EQ(r.iFrom, RealMinuteAt(c.from.year, c.from.month, c.from.day, c.from.hour, c.from.minute))
            << sViewName(c.e) << " to " << c.now.month << "-" << c.now.day;
        EXPECT_EQ(r.liMinutes(), c.liMinutes) << sViewName(c.e) << " to " << c.now.month << "-" << c.now.day;
    }
}

TEST(HistoryViews, TheViewsOfALogMadeForTheTestHoldItsReadingsAndItsGaps)
{
    // Readings every minute from 2026-12-10 00:00 to now, except 12 December, which is
    // missing; two records are still in the buffer, not yet in the log.
    TViewLog log;
    const TLocalMinute iNowLocal = LocalMinuteAt(2026, 12, 16, 5, 59);
    const TRealMinute iNow = RealMinuteAt(2026, 12, 16, 5, 59);
    std::vector<std::string> ls = lsNoticeLines();
    for (TLocalMinute i = LocalMinuteAt(2026, 12, 10, 0, 0); i <= iNowLocal - 2; ++i) {
        const TCivilMinute c = CivilOf(i);
        if (c.day != 12)
            ls.push_back(sLogRecord(c, {500, 200, 480, 170}, c.hour < 12, int(i % 100000)));
    }
    WriteLogLines(log.sPath, ls);
    const std::vector<std::string> lsBuffer{
        sLogRecord(CivilOf(iNowLocal - 1), {501, 201, 481, 171}, false, 1),
        sLogRecord(CivilOf(iNowLocal), {502, 202, 482, 172}, false, 2)};

    // The columns, drawn through the same pass the page uses.
    std::vector<std::unique_ptr<THistoryColumns>> lcols;
    for (EHistoryView e : kHistoryViews)
        lcols.push_back(std::make_unique<THistoryColumns>(ViewRange(e, iNow)));
    TUtcOffsetTracker offsets;
    const auto add = [&](const TLogRecord& r) {
        const TRealMinute iAt = offsets.iRealMinuteOf(r);
        for (auto& p : lcols)
            p->Add(r, iAt);
    };
    ScanDataLog(log.sPath, add);
    TLogScan scan;
    ScanLogLines(lsBuffer, add, scan);

    const THistoryColumns& day = *lcols[0];
    for (int i = 0; i < day.nColumns(); ++i)
        ASSERT_GT(day[i].nReadings, 0) << "day column " << i; // every 2.06 minutes hold a reading
    EXPECT_EQ(day[699].ch[0].iMax, 502);                      // the buffered records are there

    const THistoryColumns& week = *lcols[1];
    const int iGapFirst = week.iColumnOf(RealMinuteAt(2026, 12, 12, 0, 0));
    const int iGapEnd = week.iColumnOf(RealMinuteAt(2026, 12, 13, 0, 0));
    const int iDataFrom = week.iColumnOf(RealMinuteAt(2026, 12, 10, 0, 0));
    for (int i = 0; i < week.nColumns(); ++i) {
        const bool boData = i >= iDataFrom && (i < iGapFirst || i >= iGapEnd);
        // The columns on the edges of the gap hold the minutes just before or after it.
        if (i == iGapFirst)
            continue;
        ASSERT_EQ(week[i].nReadings > 0, boData) << "week column " << i;
    }
    // Half of each day's readings have the flag set.
    const THistoryColumn& cMorning = week[week.iColumnOf(RealMinuteAt(2026, 12, 14, 6, 0))];
    EXPECT_EQ(cMorning.nFlagSet, cMorning.nReadings);
    const THistoryColumn& cEvening = week[week.iColumnOf(RealMinuteAt(2026, 12, 14, 18, 0))];
    EXPECT_EQ(cEvening.nFlagSet, 0);

    const THistoryColumns& year = *lcols[3];
    int nWithData = 0;
    for (int i = 0; i < year.nColumns(); ++i)
        nWithData += year[i].nReadings > 0 ? 1 : 0;
    // Six days of the 365 are in the log: about 6 / 365 of 700 columns, 12 hours each.
    EXPECT_GE(nWithData, 10);
    EXPECT_LE(nWithData, 14);
}

// ---- The chart as drawn ----

bool boStrongRed(QRgb px)
{
    return qRed(px) > 200 && qGreen(px) < 80 && qBlue(px) < 80;
}

bool boColumnHasStrongRed(const QImage& img, int iColumn)
{
    for (int y = kChartPlotTop; y < kChartPlotTop + kChartPlotHeight; ++y)
        if (boStrongRed(img.pixel(kChartPlotLeft + iColumn, y)))
            return true;
    return false;
}

TEST(HistoryChart, MeansAreDrawnWhereReadingsAreAndNeverAcrossAGap)
{
    const TLocalMinute iFrom = LocalMinuteAt(2026, 12, 1, 0, 0);
    THistoryColumns cols({iFrom, iFrom + 700});
    for (int i = 0; i < 700; ++i) {
        if (i >= 300 && i < 400)
            continue; // the gap
        TLogRecord r;
        r.iMinute = iFrom + i;
        r.iValue = {100 + (i < 300 ? 0 : 50), 0, 0, 0};
        r.bValid = 1;
        cols.Add(r, r.iMinute);
    }
    TChartStyle style;
    style.clChannel = {kRed, 0, 0, 0};
    style.clFlag = RGBToColor(0, 0, 0xFF);
    style.sCaption = {QStringLiteral("red"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    const QImage img = RenderHistoryChart(cols, style, QStringLiteral("test"));
    ASSERT_EQ(img.width(), kChartPlotLeft + kChartPlotWidth + 20);

    for (int i : {0, 150, 298, 401, 550, 699})
        EXPECT_TRUE(boColumnHasStrongRed(img, i)) << "column " << i;
    for (int i = 302; i < 398; ++i)
        ASSERT_FALSE(boColumnHasStrongRed(img, i)) << "the gap is bridged in column " << i;
}

TEST(HistoryChart, AnEmptyRangeSaysSo)
{
    THistoryColumns cols({0, 1440});
    const QImage img = RenderHistoryChart(cols, TChartStyle{}, QStringLiteral("empty"));
    // Dark text in the middle of the plot area, and nothing else drawn in it.
    int nDark = 0;
    for (int y = kChartPlotTop + 90; y < kChartPlotTop + 110; ++y)
        for (int x = kChartPlotLeft + 200; x < kChartPlotLeft + 500; ++x)
            nDark += qGray(img.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(nDark, 50);
    EXPECT_FALSE(PngBytes(img).isEmpty());
}

TEST(HistoryChart, TheLegendNamesWhatTheCaptionsName)
{
    const std::array<QString, 4> sCaption{QStringLiteral("Frost line"), QStringLiteral("Boiler flow"),
                                          QStringLiteral("Comfort line"), QStringLiteral("Boiler return")};
    struct TCase {
        std::array<QString, 2> sOwnName;
        std::vector<QString> lsLegend;
    };
    const TCase cases[] = {
        {{},
         {QStringLiteral("channel 0"), QStringLiteral("Boiler flow"), QStringLiteral("channel 2"),
          QStringLiteral("Boiler return"), QStringLiteral("digital flag"), QStringLiteral("Frost line (156)"),
          QStringLiteral("Comfort line (211)")}},
        {{QStringLiteral("Pump"), QStringLiteral("Valve")},
         {QStringLiteral("Pump"), QStringLiteral("Boiler flow"), QStringLiteral("Valve"),
          QStringLiteral("Boiler return"), QStringLiteral("digital flag"), QStringLiteral("Frost line (156)"),
          QStringLiteral("Comfort line (211)")}},
    };
    const std::array<TColor, 5> clPlot{1, 2, 3, 4, 5};
    const std::array<TColor, 2> clRef{6, 7};
    for (const TCase& c : cases) {
        const std::vector<TLegendEntry> l = LegendOf(ChartStyleOf(clPlot, clRef, sCaption, c.sOwnName));
        ASSERT_EQ(l.size(), c.lsLegend.size());
        for (std::size_t i = 0; i < l.size(); ++i) {
            EXPECT_EQ(l[i].sText, c.lsLegend[i]) << i;
            EXPECT_EQ(l[i].cl, TColor(i + 1)) << i; // channels 0-3, flag, then the reference colours
            EXPECT_EQ(l[i].boLine, i >= 5) << i;
        }
    }
}

TEST(HistoryChart, MidnightAndSixHourMarksStandInTheirColumns)
{
    // 2026-12-01 03:00 for 24 hours: midnight at column 612.5 (21 h of 24), 06:00 at 87.5.
    const TRealMinute iFrom = RealMinuteAt(2026, 12, 1, 3, 0);
    THistoryColumns cols({iFrom, iFrom + 1440});
    const QImage img = RenderHistoryChart(cols, TChartStyle{}, QStringLiteral("marks"));
    const auto boMagenta = [](QRgb px) { return qRed(px) > 200 && qGreen(px) < 200 && qBlue(px) > 200; };
    const auto boGrey = [](QRgb px) {
        return qRed(px) == qGreen(px) && qGreen(px) == qBlue(px) && qRed(px) > 150 && qRed(px) < 215;
    };
    const int y = kChartPlotTop + 20;
    EXPECT_TRUE(boMagenta(img.pixel(kChartPlotLeft + cols.iColumnOf(RealMinuteAt(2026, 12, 2, 0, 0)), y)));
    EXPECT_TRUE(boGrey(img.pixel(kChartPlotLeft + cols.iColumnOf(RealMinuteAt(2026, 12, 1, 6, 0)), y)));
    EXPECT_TRUE(boGrey(img.pixel(kChartPlotLeft + cols.iColumnOf(RealMinuteAt(2026, 12, 1, 18, 0)), y)));
    EXPECT_FALSE(boGrey(img.pixel(kChartPlotLeft + cols.iColumnOf(RealMinuteAt(2026, 12, 1, 9, 0)) + 3, y)));

    // A week: six-hour marks 25 columns apart still stand; a month: only midnights would
    // be 23 apart, so none stand.
    const THistoryColumns week(ViewRange(EHistoryView::Week, RealMinuteAt(2026, 12, 16, 4, 39)));
    const QImage imgWeek = RenderHistoryChart(week, TChartStyle{}, QStringLiteral("week"));
    for (int h : {6, 12, 18})
        EXPECT_TRUE(
            boGrey(imgWeek.pixel(kChartPlotLeft + week.iColumnOf(RealMinuteAt(2026, 12, 14, h, 0)), y)))
            << h;
    EXPECT_TRUE(
        boMagenta(imgWeek.pixel(kChartPlotLeft + week.iColumnOf(RealMinuteAt(2026, 12, 14, 0, 0)), y)));
    const THistoryColumns month(ViewRange(EHistoryView::Month, RealMinuteAt(2026, 12, 16, 4, 39)));
    const QImage imgMonth = RenderHistoryChart(month, TChartStyle{}, QStringLiteral("month"));
    EXPECT_FALSE(
        boMagenta(imgMonth.pixel(kChartPlotLeft + month.iColumnOf(RealMinuteAt(2026, 12, 14, 0, 0)), y)));
}

} // namespace
