#pragma once
// The two caption lines written into the top-left corner of the graph, so that every
// saved image says when it was made and where its data comes from.

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QString>

inline constexpr int kCaptionLine2Top = 17; // pixels from the top of the graph

// "GX512 Fork-... Data at: " + short date + " " + long time + " (Time where GX512 is running)".
QString sCaptionLine1(const QDateTime& dt, const QLocale& locale);

// The information address, three spaces, then the free-text note about the watched
// source; only the note when no address is set.
QString sCaptionLine2(const QString& sInfoURL, const QString& sNote);

// Writes sText with its top-left corner at (x, y): black text in the default font on an
// opaque white box that covers whatever was there. Text wider than the image is cut off.
void DrawCaptionText(QImage& img, int x, int y, const QString& sText);
