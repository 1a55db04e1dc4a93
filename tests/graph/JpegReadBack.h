#pragma once
// Reads a JPEG file back with libjpeg's decompressor, for checking what the encoder wrote.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TJpegReadBack {
    std::string sError; // empty when the file decoded
    int iWidth = 0, iHeight = 0, iComponents = 0;
    bool boProgressive = false;
    bool boBaseline = false;                              // a baseline SOF0 frame
    std::vector<std::array<int, 2>> lsSampling;           // h, v per component
    std::array<std::array<std::uint16_t, 64>, 2> quant{}; // luminance, chrominance; natural order
    std::vector<unsigned char> rgb;                       // iHeight rows of iWidth * 3 bytes

    std::array<int, 3> Pixel(int x, int y) const
    {
        const std::size_t i = (std::size_t(y) * std::size_t(iWidth) + std::size_t(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

TJpegReadBack ReadJpeg(const std::string& sBytes);

// The two quantization tables that jpeg_set_quality(iQuality, TRUE) gives, natural order.
std::array<std::array<std::uint16_t, 64>, 2> ExpectedQuantTables(int iQuality);

// Empty when j is what the program publishes: a 700 x 200 colour, baseline JPEG with the
// tables of quality 75 and no chroma subsampling; else what differs.
std::string sDiffersFromPublishedGraph(const TJpegReadBack& j);
