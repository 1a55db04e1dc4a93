/*
 * Builds the simulated device's page from a time in seconds, so the same time and options give the
 * same page. Waves give the four channel values, fixed-width fields join them into the
 * 17-character data line, and the page sets that line ninth, right after the format line.
 */
#include "SimPage.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

// One slow wave plus a slower one, so that the curves do not look machine-made.
double rWave(double rSeconds, double rPeriodS, double rPhase)
{
    const double w = 2.0 * std::numbers::pi / rPeriodS;
    return std::sin(w * rSeconds + rPhase) + 0.3 * std::sin(0.37 * w * rSeconds + 2.0 * rPhase);
}

std::string sFourDigits(int i) // "hhhh"
{
    char ac[8];
    std::snprintf(ac, sizeof ac, "%04d", i < 0 ? 0 : (i > 9999 ? 9999 : i));
    return ac;
}

std::string sSignAndThree(int i) // "sttt"
{
    if (i > 999)
        i = 999;
    if (i < -999)
        i = -999;
    char ac[8];
    // The sign is printed apart from the digits, so -12 gives -012 and 0 gives +000, both four
    // characters.
    std::snprintf(ac, sizeof ac, "%c%03d", i < 0 ? '-' : '+', i < 0 ? -i : i);
    return ac;
}

} // namespace

std::string sSimDataLine(double rSeconds, ESimDataLine eKind, int iChannel0)
{
    // Cut into fields this is ab12, +x5Z, 0487, -?12 and 1. The length stays right and iChannel0
    // is ignored.
    if (eKind == ESimDataLine::Garbled)
        return "ab12+x5Z0487-?121";
    // Channels 1 and 3 are temperatures in the graph's visible band (91..290).
    const int i0 = iChannel0 >= 0 ? iChannel0 : int(std::lround(512 + 120 * rWave(rSeconds, 900, 0.0)));
    const int i1 = int(std::lround(200 + 45 * rWave(rSeconds, 600, 1.0)));
    const int i2 = int(std::lround(487 + 80 * rWave(rSeconds, 1300, 2.0)));
    const int i3 = int(std::lround(170 + 40 * rWave(rSeconds, 750, 3.0)));
    const bool boBit = (long(rSeconds) / 150) % 2 == 1; // toggles every two and a half minutes
    const std::string s =
        sFourDigits(i0) + sSignAndThree(i1) + sFourDigits(i2) + sSignAndThree(i3) + (boBit ? "1" : "0");
    // Fourteen characters end in the middle of channel 3's field, so the digital bit is missing
    // too.
    return eKind == ESimDataLine::Short ? s.substr(0, 14) : s;
}

std::string sSimPage(double rSeconds, ESimDataLine eKind, int iLinesOnly, int iChannel0)
{
    const std::vector<std::string> ls{
        "<html>",
        "<head><title>GX512 device simulator</title></head>",
        "<body>",
        "<h1>Simulated device</h1>",
        "<p>Line 8 is the format line, line 9 the data line.</p>",
        "<!-- channels: 0 hhhh, 1 sttt, 2 hhhh, 3 sttt, 4 digital bit -->",
        "<pre>",
        ksSimFormatLine,
        sSimDataLine(rSeconds, eKind, iChannel0),
        "</pre>",
        "</body>",
        "</html>",
    };
    std::string sPage;
    int n = 0;
    for (const std::string& s : ls) {
        // With 8, the lines numbered 0 to 7 pass and the ninth stops the loop; 0 serves the whole
        // page.
        if (iLinesOnly > 0 && n++ >= iLinesOnly)
            break;
        sPage += s + "\r\n";
    }
    return sPage;
}
