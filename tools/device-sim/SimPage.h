#pragma once
// The simulated device's page: a few HTML lines, the format line at line 8 and the
// data line at line 9, with CR LF line ends as the device sends them.

#include <string>

enum class ESimDataLine {
    Normal,  // 17 characters whose values drift slowly
    Short,   // stops inside the fourth field
    Garbled, // 17 characters, but the numeric fields are no numbers
};

inline constexpr const char* ksSimFormatLine = "hhhhsttthhhhstttb";

// rSeconds: time since the simulator started; the values are a smooth function of it.
// iChannel0 >= 0 holds channel 0 at that value.
std::string sSimDataLine(double rSeconds, ESimDataLine eKind, int iChannel0 = -1);

// iLinesOnly > 0 cuts the page to its first iLinesOnly lines.
std::string sSimPage(double rSeconds, ESimDataLine eKind, int iLinesOnly, int iChannel0 = -1);
