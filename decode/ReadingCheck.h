#pragma once
// Whether a read gave a reading: the page's lines may have shifted (a line end the
// program splits as two, a line added above the format line), and then the line taken
// as the data line is some other line. Such a read is reported and is not counted as a
// good reading; its record is kept as it is.

#include <string>
#include <string_view>

struct TReadingVerdict {
    bool boGood = true;
    std::string sReason; // empty when good
};

// sLastGoodFmtLine: the format line of the last good read (empty: none yet). A read is
// not good when its format line differs from that one, or when no numeric channel of its
// data line holds a whole number. The caller remembers sFmtLine when the read is good.
TReadingVerdict udrCheckReading(std::string_view sLastGoodFmtLine, std::string_view sFmtLine,
                                std::string_view sDataLine);
