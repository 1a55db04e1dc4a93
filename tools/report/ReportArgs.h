#pragma once
// The command line of gx512-report, read into what to do; no file is touched here.

#include "history/HistoryColumns.h"

#include <optional>
#include <string>
#include <vector>

inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitFailure = 1;

struct TReportCommand {
    enum class EKind { Help, Chart, Csv } eKind = EKind::Help;
    std::optional<EHistoryView> oView; // a chart of a standard view; else range holds FROM..TO
    TTimeRange range;
    std::string sOut; // chart: the PNG file to write
    std::string sLog = "DtLgGX512.txt";
    std::string sSettings; // empty: GX512ini.txt beside the program
};

struct TReportArgs {
    std::optional<TReportCommand> oCommand;
    std::string sError; // why the arguments were refused, when oCommand is empty
};

// lsArgs without the program's name.
TReportArgs ReadReportArgs(const std::vector<std::string>& lsArgs);

// "2026-12-01..2026-12-03T06:00": a date alone at FROM means its first minute, at TO the
// end of that day; TO itself is not included. Empty, with the reason in sError, when bad.
std::optional<TTimeRange> oReadRange(const std::string& s, std::string& sError);

std::string sReportHelp();
