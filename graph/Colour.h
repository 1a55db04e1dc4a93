#pragma once
#include <cstdint>

// The program's colour value: red in bits 0-7, green in 8-15, blue in 16-23, top byte 0.
using TColor = std::uint32_t;

constexpr TColor RGBToColor(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
constexpr std::uint8_t RedOf(TColor cl)
{
    return std::uint8_t(cl & 0xFF);
}
constexpr std::uint8_t GreenOf(TColor cl)
{
    return std::uint8_t((cl >> 8) & 0xFF);
}
constexpr std::uint8_t BlueOf(TColor cl)
{
    return std::uint8_t((cl >> 16) & 0xFF);
}

// The same colour as Qt's 0xAARRGGBB pixel value, opaque.
std::uint32_t ColorToQRgb(TColor cl);
