#pragma once
// A chart of the columns of a time range, drawn offscreen: a 700 x 200 plot area with a
// value axis and its light grid, a time axis labelled to fit the range, the midnight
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

inline constexpr int kChartPlotLeft = 60; // pixels from the image's left edge to the plot area
inline constexpr int kChartPlotTop = 44;
inline constexpr int kChartPlotWidth = 700;
inline constexpr int kChartPlotHeight = 200;

struct TChartStyle {
    std::array<TColor, kNumericChannels> clChannel{};
    TColor clFlag = 0;
    std::array<QString, kNumericChannels> sCaption;
    QString sFlagCaption = QStringLiteral("digital flag");
};

// The chart's title: "Last week: 2026-12-09 06:00 to 2026-12-16 06:00".
QString sChartTitle(const QString& sWhat, const TTimeRange& range);

// The chart image (QImage::Format_RGB32); columns must have kChartPlotWidth columns.
QImage RenderHistoryChart(const THistoryColumns& columns, const TChartStyle& style, const QString& sTitle);

// The image as a PNG file's bytes; empty when encoding failed.
QByteArray PngBytes(const QImage& img);
