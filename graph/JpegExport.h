#pragma once
// The graph as a JPEG file: libjpeg through its IJG API, colour, baseline, no chroma
// subsampling (4:4:4), so that a single coloured pixel keeps its colour in the image.

#include <QImage>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

inline constexpr int kJpegQuality = 75;

struct TJpegResult {
    std::vector<unsigned char> bytes; // the whole JPEG file
    std::string sError;               // empty when the encode succeeded
    bool boOk() const { return sError.empty(); }
};

// Encodes iHeight rows of iWidth RGB pixels, 3 bytes each, iStride bytes apart.
// libjpeg's errors come back in sError; nothing is thrown.
TJpegResult EncodeRgbAsJpeg(const unsigned char* pRgb, int iWidth, int iHeight, std::ptrdiff_t iStride,
                            int iQuality);

TJpegResult EncodeImageAsJpeg(const QImage& img, int iQuality = kJpegQuality);

// Encodes img and writes it to sPath whole or not at all (files/AtomicFile.h). Returns the reason of a
// failure, or empty.
[[nodiscard]] QString sSaveImageAsJpegFile(const QImage& img, const QString& sPath);
