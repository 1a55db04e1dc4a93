#pragma once
// The command line of gx512-report, read into what to do; no file is touched here.

#include "history/HistoryColumns.h"

#include <optional>
#include <string>
#include <vector>

inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitFailure = 1;

struct TReportCommand {
    enum class EKind { Help, Version, Chart, Csv } eKind = EKind::Help;
    enum class EFormat { Png, Jpeg, Csv } eFormat = EFormat::Csv;
    std::optional<EHistoryView> oView; // a standard view up to now; else range holds FROM..TO
    TTimeRange range;                  // local minutes of the log's stamps
    std::string sOut = "-";            // "-": standard output
    std::string sLog = "DtLgGX512.txt";
    std::string sSettings; // empty: GX512ini.txt beside the program
    bool boVerbose = false;
};

struct TReportArgs {
    std::optional<TReportCommand> oCommand;
    std::string sError; // why the arguments were refused, when oCommand is empty
};

// lsArgs without the program's name.
TReportArgs ReadReportArgs(const std::vector<std::string>& lsArgs);

// "2026-12-01..2026-12-03T06:00", or a date alone ("2026-12-01", the whole day): a date
// at FROM means its first minute, at TO the end of that day; TO itself is not included.
// A year outside what the log's stamp holds is refused. Empty, with the reason in sError,
// when bad.
std::optional<TTimeRange> oReadRange(const std::string& s, std::string& sError);

std::string sReportHelp();
