#pragma once
// The colours the tests look for in the program's pictures, and a pixel read back as
// the program's own colour value.

#include "graph/Colour.h"

#include <QImage>

#include <cstdint>

constexpr TColor kWhite = RGBToColor(0xFF, 0xFF, 0xFF);
constexpr TColor kGrey = RGBToColor(0x80, 0x80, 0x80);
constexpr TColor kRed = RGBToColor(0xFF, 0x00, 0x00);
constexpr TColor kMagenta = RGBToColor(0xFF, 0x00, 0xFF);

inline TColor PixelAt(const QImage& img, int x, int y)
{
    const QRgb p = img.pixel(x, y);
    return RGBToColor(std::uint8_t(qRed(p)), std::uint8_t(qGreen(p)), std::uint8_t(qBlue(p)));
}
