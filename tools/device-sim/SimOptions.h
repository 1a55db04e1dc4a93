#pragma once
// Command line of the device simulator.

#include "SimPage.h"

#include <optional>
#include <string>
#include <vector>

struct TSimOptions {
    int iPort = 8512;  // 0: any free port (the one taken is printed)
    int iStatus = 200; // the status of every answer
    int iDelayMs = 0;  // wait before answering
    ESimDataLine eDataLine = ESimDataLine::Normal;
    int iLinesOnly = 0;     // > 0: serve only the page's first lines
    int iChannel0 = -1;     // >= 0: channel 0 holds this value instead of drifting
    bool boHelp = false;    // print the usage and stop
    bool boVersion = false; // print the version and stop
};

inline constexpr const char* ksSimUsage =
    "usage: gx512-device-sim [--port N] [--status N] [--delay-ms N] [--short | --garbled] [--lines-only N]\n"
    "                        [--channel0 N]\n"
    "  --port N        listen on 127.0.0.1:N (default 8512; 0 picks a free port)\n"
    "  --status N      answer every request with HTTP status N (default 200)\n"
    "  --delay-ms N    wait N milliseconds before answering\n"
    "  --short         serve a data line shorter than 17 characters\n"
    "  --garbled       serve a data line whose numeric fields are no numbers\n"
    "  --lines-only N  serve only the first N lines of the page\n"
    "  --channel0 N    hold channel 0 at N (0 to 9999), to tell several simulators apart\n"
    "  --help          print this and stop\n"
    "  --version       print the version and stop\n";

// Nothing, with sError set, when the arguments are not understood.
std::optional<TSimOptions> oParseSimOptions(const std::vector<std::string>& lsArgs, std::string& sError);
