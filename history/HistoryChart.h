#pragma once
// A chart of the columns of a real time range, drawn offscreen: a 700 x 200 plot area
// with a value axis and its light grid, a continuous time axis labelled in local time to
// fit the range, the reference levels as lines, the midnight
// and six-hour marks of the strip chart where they stand apart, each channel's range
// (faint) and mean (solid) per column in its own colour, gaps left open, the digital
// flag as a band below, and a legend. Drawing text needs a QGuiApplication (any
// platform, offscreen included).

#include "graph/Colour.h"
#include "history/HistoryColumns.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int kChartPlotLeft = 60; // pixels from the image's left edge to the plot area
inline constexpr int kChartPlotTop = 44;
inline constexpr int kChartPlotWidth = 700;
inline constexpr int kChartPlotHeight = 200;
// The chart for a phone's width: its plot area has as many pixels as the columns (best
// kNarrowChartColumns), its text kNarrowChartFontPx, and its title and legend wrap in
// rows above it. Shown at its own size, its text reads at 12 CSS px or more.
inline constexpr int kNarrowChartColumns = 290;
inline constexpr int kNarrowChartPlotLeft = 52;
inline constexpr int kNarrowChartFontPx = 13;
inline constexpr int kNarrowChartWidth = kNarrowChartPlotLeft + kNarrowChartColumns + 8;

// The two reference levels of the strip chart, drawn there at these values in the two
// reference colours; the settings' captions 0 and 2 name them.
inline constexpr std::array<std::int32_t, 2> kReferenceLevels{156, 211};

struct TReferenceLevel {
    std::int32_t iValue = 0;
    TColor cl = 0;
    QString sCaption;
};

struct TChartStyle {
    std::array<TColor, kNumericChannels> clChannel{};
    TColor clFlag = 0;
    std::array<QString, kNumericChannels> sCaption; // the name of each channel
    QString sFlagCaption = QStringLiteral("digital flag");
    QString sUnit; // the values' unit, above the value axis; empty: none
    // Drawn as lines at their values where the value axis reaches them.
    std::array<TReferenceLevel, 2> reference{
        {{kReferenceLevels[0], 0, QString()}, {kReferenceLevels[1], 0, QString()}}};
};

// What the channels are called outside the strip chart. The graph captions name, in
// order, reference level 0, channel 1, reference level 1 and channel 3; channels 0 and
// 2 have no caption of their own and are called "channel 0" and "channel 2" unless
// sOwnName gives them a name (empty: none).
std::array<QString, kNumericChannels>
ChannelNamesOf(const std::array<QString, kNumericChannels>& sGraphCaption,
               const std::array<QString, 2>& sOwnName = {});

// A chart's style from the program's colours and captions: clPlot holds the colours of
// channels 0 to 3 and of the digital flag, clReference the two reference colours.
// sUnit: each channel's unit (empty: none); the axis names those given, once each.
TChartStyle ChartStyleOf(const std::array<TColor, kNumericChannels + 1>& clPlot,
                         const std::array<TColor, 2>& clReference,
                         const std::array<QString, kNumericChannels>& sGraphCaption,
                         const std::array<QString, 2>& sOwnName = {},
                         const std::array<QString, kNumericChannels>& sUnit = {});

// The legend, in its order: the channels, the flag, then the reference levels.
struct TLegendEntry {
    TColor cl = 0;
    QString sText;
    bool boLine = false; // a reference level, drawn as a thin line
};
std::vector<TLegendEntry> LegendOf(const TChartStyle& style);

// The chart's title, its real range in local time with the offsets:
// "Last week: 2026-12-09 06:00+01:00 to 2026-12-16 06:00+01:00".
QString sChartTitle(const QString& sWhat, const TTimeRange& range);

// The chart image (QImage::Format_RGB32). Wide: columns must have kChartPlotWidth
// columns; narrow: the plot area takes as many pixels as there are columns.
enum class EChartSize { Wide, Narrow };
QImage RenderHistoryChart(const THistoryColumns& columns, const TChartStyle& style, const QString& sTitle,
                          EChartSize eSize = EChartSize::Wide);

// The image as a PNG file's bytes; empty when encoding failed.
QByteArray PngBytes(const QImage& img);
