#include "tools/report/ReportArgs.h"

#include <cctype>

namespace {

// "2026-12-01" or "2026-12-01T06:00"; bDateOnly tells which.
std::optional<TLocalMinute> oReadDateTime(const std::string& s, bool& boDateOnly)
{
    auto digits = [&](std::size_t i, std::size_t n, int& v) {
        if (i + n > s.size())
            return false;
        v = 0;
        for (std::size_t k = i; k < i + n; ++k) {
            if (!std::isdigit(static_cast<unsigned char>(s[k])))
                return false;
            v = v * 10 + (s[k] - '0');
        }
        return true;
    };
    TCivilMinute c;
    if (!digits(0, 4, c.year) || s.size() < 10 || s[4] != '-' || !digits(5, 2, c.month) || s[7] != '-' ||
        !digits(8, 2, c.day) || !boValidDate(c.year, c.month, c.day))
        return std::nullopt;
    boDateOnly = s.size() == 10;
    if (!boDateOnly) {
        if (s.size() != 16 || s[10] != 'T' || !digits(11, 2, c.hour) || s[13] != ':' ||
            !digits(14, 2, c.minute) || c.hour > 23 || c.minute > 59)
            return std::nullopt;
    }
    return iLocalMinuteOf(c);
}

std::optional<EHistoryView> oViewNamed(const std::string& s)
{
    for (EHistoryView e : kHistoryViews)
        if (s == sViewName(e))
            return e;
    return std::nullopt;
}

} // namespace

std::optional<TTimeRange> oReadRange(const std::string& s, std::string& sError)
{
    const std::size_t iDots = s.find("..");
    if (iDots == std::string::npos) {
        sError = "\"" + s + "\" is not a range FROM..TO";
        return std::nullopt;
    }
    const std::string sFrom = s.substr(0, iDots);
    const std::string sTo = s.substr(iDots + 2);
    bool boFromDate = false, boToDate = false;
    const std::optional<TLocalMinute> oFrom = oReadDateTime(sFrom, boFromDate);
    const std::optional<TLocalMinute> oTo = oReadDateTime(sTo, boToDate);
    for (const auto& [o, sPart] : {std::pair{oFrom, sFrom}, std::pair{oTo, sTo}})
        if (!o) {
            sError =
                "\"" + sPart + "\" is not a date (2026-12-01) or a local date and time (2026-12-01T06:00)";
            return std::nullopt;
        }
    const TTimeRange r{*oFrom, *oTo + (boToDate ? kMinutesPerDay : 0)};
    if (r.iTo <= r.iFrom) {
        sError = "the range " + s + " ends before it starts";
        return std::nullopt;
    }
    return r;
}

TReportArgs ReadReportArgs(const std::vector<std::string>& lsArgs)
{
    TReportArgs out;
    auto refuse = [&](const std::string& sWhy) {
        out.sError = sWhy;
        return out;
    };
    if (lsArgs.empty())
        return refuse("say what to do: chart or csv");
    TReportCommand cmd;
    const std::string& sVerb = lsArgs[0];
    if (sVerb == "--help" || sVerb == "-h" || sVerb == "help") {
        if (lsArgs.size() > 1)
            return refuse("--help takes nothing after it");
        out.oCommand = cmd;
        return out;
    }
    if (sVerb == "chart")
        cmd.eKind = TReportCommand::EKind::Chart;
    else if (sVerb == "csv")
        cmd.eKind = TReportCommand::EKind::Csv;
    else
        return refuse("unknown command \"" + sVerb + "\": use chart or csv");
    const bool boChart = cmd.eKind == TReportCommand::EKind::Chart;

    std::optional<std::string> osWhat, osOut, osLog, osSettings;
    for (std::size_t i = 1; i < lsArgs.size(); ++i) {
        const std::string& s = lsArgs[i];
        if (!s.starts_with("--")) {
            if (osWhat)
                return refuse("unexpected argument \"" + s + "\"");
            osWhat = s;
            continue;
        }
        std::string sName = s, sValue;
        bool boHasValue = false;
        if (const std::size_t iEq = s.find('='); iEq != std::string::npos) {
            sName = s.substr(0, iEq);
            sValue = s.substr(iEq + 1);
            boHasValue = true;
        }
        std::optional<std::string>* po = nullptr;
        if (sName == "--out" && boChart)
            po = &osOut;
        else if (sName == "--settings" && boChart)
            po = &osSettings;
        else if (sName == "--log")
            po = &osLog;
        else
            return refuse("unknown option " + sName + " for " + sVerb);
        if (!boHasValue) {
            if (i + 1 >= lsArgs.size())
                return refuse(sName + " needs a value");
            sValue = lsArgs[++i];
        }
        if (*po)
            return refuse(sName + " is given twice");
        if (sValue.empty())
            return refuse(sName + " needs a value");
        *po = sValue;
    }

    if (!osWhat)
        return refuse(boChart ? "say which chart: day, week, month, year or FROM..TO"
                              : "say which range: FROM..TO");
    if (boChart) {
        if (const std::optional<EHistoryView> o = oViewNamed(*osWhat))
            cmd.oView = o;
    }
    if (!cmd.oView) {
        std::string sWhy;
        const std::optional<TTimeRange> o = oReadRange(*osWhat, sWhy);
        if (!o)
            return refuse(sWhy);
        cmd.range = *o;
    }
    if (boChart && !osOut)
        return refuse("chart needs --out FILE.png");
    cmd.sOut = osOut.value_or("");
    cmd.sLog = osLog.value_or(cmd.sLog);
    cmd.sSettings = osSettings.value_or("");
    out.oCommand = cmd;
    return out;
}

std::string sReportHelp()
{
    return R"(gx512-report: charts and CSV from GX512's data log.

Usage:
  gx512-report chart day|week|month|year|FROM..TO --out FILE.png [--log PATH] [--settings PATH]
  gx512-report csv FROM..TO [--log PATH]
  gx512-report --help

chart   draws the last day, week, calendar month or calendar year up to now, or the
        range FROM..TO, as a PNG image: each channel's mean per column, its range
        drawn faintly, the digital flag as a band; gaps where no reading came stay
        open. Colours and captions come from the settings file. No display is needed.
csv     writes the records of FROM..TO to standard output: a header line, then per
        record its local time in ISO 8601 with the UTC offset, the four channel
        values (empty where the device sent no whole number), the flag and the
        cycle number.

FROM and TO are dates (2026-12-01) or local dates and times (2026-12-01T06:00).
FROM is included and TO is not; a date alone means the whole day, so
2026-12-01..2026-12-01 is that day, and 2026-12-01T06:00..2026-12-01T12:00 takes
the readings stamped 06:00 to 11:59.

Times are local wall-clock times, as the log records them: to the minute, without
a UTC offset. When summer time ends, the clock repeats an hour; a time in that hour
matches the readings of both passes through it, and a chart draws them together.
In CSV, a reading in that hour is given the summer-time offset, unless the log shows
that the clock had already gone back (a record earlier than the one before it).

--log PATH       the data log (default: DtLgGX512.txt in the current folder)
--settings PATH  the settings file (default: GX512's own, GX512ini.txt beside this
                 program, or ~/.config/GX512/GX512ini.txt when this program's folder
                 cannot be written)
--out FILE.png   where the chart goes; the file is replaced whole or not at all

Exit status: 0 done, 1 a file could not be read or written, 2 bad arguments.
)";
}
