#pragma once
// The floors of the figures: the same work as the program's, done the plainest way, with
// none of the program's code. A figure is the program's time over one of these.

#include <cstdint>
#include <string>
#include <vector>

// A device page of about 1.5 KB: the format line is line 8, the data line 0512+2150487-0121
// line 9, and the rest of the page follows them.
std::string sBenchDevicePage();
inline constexpr int kiBenchFmtLine = 7; // from 0

// One HTTP/1.0 GET with a fresh libcurl handle and nothing else set; the body, or empty
// when the GET failed.
std::string sBareGet(const std::string& sURL);

// A 700 x 200 strip chart of 32-bit pixels (as QImage::Format_RGB32 holds them).
struct TBareChart {
    static constexpr int kiWidth = 700;
    static constexpr int kiHeight = 200;
    std::vector<std::uint32_t> vPixels =
        std::vector<std::uint32_t>(std::size_t(kiWidth) * kiHeight, 0xffffffffu);

    void Shift(); // every row one pixel to the left, by memmove
    void Set(int x, int y, std::uint32_t rgb) { vPixels[std::size_t(y) * kiWidth + std::size_t(x)] = rgb; }
};

// libjpeg straight from the 32-bit pixels: quality 75, 4:4:4, default settings otherwise.
std::vector<unsigned char> BareEncode(const unsigned char* pPixels, int iWidth, int iHeight, int iStride);

// Writes the bytes to sPath + ".tmp" and renames that over sPath; false on any failure.
bool boBareWriteAndRename(const std::string& sPath, const std::vector<unsigned char>& bytes);

// One scroll with its save: shift, encode, write and rename.
bool boBareScroll(TBareChart& chart, const std::string& sPath);

// The data line after the format line at line iFmtLine (from 0) of a page, cut into four
// whole numbers and a digital flag; false when the page has no such line.
struct TBareReading {
    int aiValue[4] = {};
    bool boDigital = false;
};
bool boBareDecode(const std::string& sPage, int iFmtLine, TBareReading& udr);

// Appends one line to a file, opened and closed for it.
bool boBareAppendLine(const std::string& sPath, const std::string& sLine);
// The same, and on the disk before it returns (fdatasync), as every reading of the program is.
bool boBareAppendLineSynced(const std::string& sPath, const std::string& sLine);
