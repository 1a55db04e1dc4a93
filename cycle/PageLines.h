#pragma once
// The watched page as the program reads it: its address, built from the host and page
// boxes, and its lines, kept as the device's bytes so that positions count bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "192.168.1.20" and "index.htm" give "192.168.1.20/index.htm"; a host that already ends
// in "/" or a backslash gets no "/" added. Blanks around the host are dropped; bytes of the
// page name that a URL cannot carry (blanks, controls, non-ASCII, "<>\"\\^`{|}") are
// percent-encoded, and a "%" already there is kept as the user wrote it.
std::string sBuildPageURL(const std::string& sHost, const std::string& sPage);

// Lines end at CR LF, LF or CR. A break at the very end closes the last line and opens
// no new one, so "a\r\nb\r\n" is two lines. Every other byte, NUL included, stays in its line.
std::vector<std::string> SplitPageLines(std::string_view sPage);

struct TFmtAndDataLines {
    std::string sFmtLine;
    std::string sDataLine;
};

// The format line at index bFmtLineIndex (from 0) and the data line after it; nothing
// when the page has too few lines for both.
std::optional<TFmtAndDataLines> oTakeFmtAndDataLines(const std::vector<std::string>& lsPage,
                                                     std::uint8_t bFmtLineIndex);
