/*
 * Turns the command line of the report tool into a checked command, or into one sentence saying
 * why it was refused. ReadReportArgs settles the verb first, then collects the options and the one
 * positional argument, and only then interprets that argument: as a named view, or failing that
 * through oReadRange, which has oReadDateTime parse each end. Nothing here touches a file or keeps
 * state between calls. A problem travels upwards as an empty optional plus a message string.
 */
#include "tools/report/ReportArgs.h"

#include <cctype>

namespace {

// "2026-12-01" or "2026-12-01T06:00"; the year may have five digits, or carry a sign and more
// ("+12000-01-01"), so that a year beyond the log's can be named and refused. bDateOnly
// tells which form; sError is set when the date is well formed but out of reach.
std::optional<TLocalMinute> oReadDateTime(const std::string& s, bool& boDateOnly, std::string& sError)
{
    // Reads exactly n digits at i into v. The length test comes first, so callers may pass
    // positions past the end of a short string. On failure v may hold part of the number, which
    // does no harm because every caller then drops c.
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
    std::size_t i = 0;
    const bool boNegative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+'))
        ++i;
    std::size_t nYearDigits = 0;
    // The year's length is variable, so every later position is counted from its end. In
    // "2026-12-01T06:00" k is 4: the month is read at 5, the day at 8, the hour at 11 and the
    // minute at 14.
    while (i + nYearDigits < s.size() && std::isdigit(static_cast<unsigned char>(s[i + nYearDigits])))
        ++nYearDigits;
    // Four digits, five for the years past 9999 that the stamps reach; more only with a sign.
    if (nYearDigits < 4 || (nYearDigits > 5 && i == 0))
        return std::nullopt;
    const std::string sDate = s.substr(i + nYearDigits);
    // A date alone never writes hour and minute, so its time of day is whatever TCivilMinute
    // starts with.
    TCivilMinute c;
    // The size test must stay in front, since it covers the fixed positions 0 and 3 read after it.
    if (sDate.size() < 6 || sDate[0] != '-' || sDate[3] != '-')
        return std::nullopt;
    const std::string sRest = s.substr(i + nYearDigits); // "-MM-DD[THH:MM]"
    std::size_t k = i + nYearDigits;
    if (!digits(k + 1, 2, c.month) || !digits(k + 4, 2, c.day))
        return std::nullopt;
    // Six characters are "-MM-DD" and twelve are "-MM-DDTHH:MM"; any other length is refused, so
    // trailing text or seconds do not pass.
    boDateOnly = sRest.size() == 6;
    if (!boDateOnly) {
        if (sRest.size() != 12 || sRest[6] != 'T' || !digits(k + 7, 2, c.hour) || sRest[9] != ':' ||
            !digits(k + 10, 2, c.minute) || c.hour > 23 || c.minute > 59)
            return std::nullopt;
    }
    // The year: too many digits is out of reach before it is read.
    const std::string sYear = s.substr(i, nYearDigits);
    // Leading zeros don't count towards the size: "+0002026" is the year 2026. A year of zeros
    // only would leave nothing, so it becomes "0".
    const std::size_t iFirst = sYear.find_first_not_of('0');
    const std::string sSignificant = iFirst == std::string::npos ? "0" : sYear.substr(iFirst);
    // Six digits fit an int, so std::stoi can't throw. A longer year gets the placeholder 0, which
    // may itself be in range; that is why boFits is tested again below.
    const bool boFits = sSignificant.size() <= 6;
    c.year = boFits ? std::stoi(sSignificant) * (boNegative ? -1 : 1) : 0;
    // The one failure that fills sError. All others return with it untouched, and oReadRange
    // relies on that to choose between this message and its own.
    if (!boFits || c.year < kEarliestStampYear || c.year > kLatestStampYear) {
        sError = "\"" + s + "\" lies outside the years that the data log's time stamps can hold (" +
                 std::to_string(kEarliestStampYear) + " to " + std::to_string(kLatestStampYear) + ")";
        return std::nullopt;
    }
    if (!boValidDate(c.year, c.month, c.day))
        return std::nullopt;
    return iLocalMinuteOf(c);
}

// The match is exact, case included. A view added to kHistoryViews is accepted here at once, but
// the messages below and the help text list the names by hand.
std::optional<EHistoryView> oViewNamed(const std::string& s)
{
    for (EHistoryView e : kHistoryViews)
        if (s == sViewName(e))
            return e;
    return std::nullopt;
}

} // namespace

// The result is half open: iFrom belongs to it, iTo does not. Every empty return has set sError.
std::optional<TTimeRange> oReadRange(const std::string& s, std::string& sError)
{
    const std::size_t iDots = s.find("..");
    // A date alone is that whole day.
    const std::string sFrom = iDots == std::string::npos ? s : s.substr(0, iDots);
    // Without ".." both ends are the same text, and the added day further down makes the range.
    // With it, the first ".." splits, so a second one lands in sTo and fails there.
    const std::string sTo = iDots == std::string::npos ? s : s.substr(iDots + 2);
    bool boFromDate = false, boToDate = false;
    std::string sWhy;
    const std::optional<TLocalMinute> oFrom = oReadDateTime(sFrom, boFromDate, sWhy);
    // TO is read only when FROM was good, so the message is about the first bad end.
    const std::optional<TLocalMinute> oTo = oFrom ? oReadDateTime(sTo, boToDate, sWhy) : std::nullopt;
    if (!sWhy.empty()) {
        sError = sWhy;
        return std::nullopt;
    }
    // A single date with a time, such as 2026-12-01T06:00, is refused here too: it names a minute,
    // not a span.
    if (iDots == std::string::npos && (!oFrom || !boFromDate)) {
        sError =
            "\"" + s + "\" is not a view (day, week, month, year), a date (2026-12-01) or a range FROM..TO";
        return std::nullopt;
    }
    // Reached with a bad end only when ".." was given. An end left empty, as in "2026-12-01..", is
    // reported as "".
    for (const auto& [o, sPart] : {std::pair{oFrom, sFrom}, std::pair{oTo, sTo}})
        if (!o) {
            sError =
                "\"" + sPart + "\" is not a date (2026-12-01) or a local date and time (2026-12-01T06:00)";
            return std::nullopt;
        }
    // Both ends lie within the stamps' years: the sums below stay far inside 64 bits.
    const TTimeRange r{*oFrom, *oTo + (boToDate ? kMinutesPerDay : 0)};
    // Equal ends are refused as well, being an empty range. 2026-12-01..2026-12-01 passes because
    // a TO without a time has already been moved one day on.
    if (r.iTo <= r.iFrom) {
        sError = "the range " + s + " ends before it starts";
        return std::nullopt;
    }
    return r;
}

// Expects the arguments without the program's name, so the verb is at index 0. Exactly one of
// oCommand and sError is meaningful in the result.
TReportArgs ReadReportArgs(const std::vector<std::string>& lsArgs)
{
    TReportArgs out;
    // Returns a copy of out. As oCommand is assigned only just before a successful return, a
    // refusal never carries a half-filled command.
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
        // eKind is left as constructed, so the default in TReportCommand decides what a help
        // request looks like to the caller.
        out.oCommand = cmd;
        return out;
    }
    if (sVerb == "--version") {
        if (lsArgs.size() > 1)
            return refuse("--version takes nothing after it");
        cmd.eKind = TReportCommand::EKind::Version;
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
        // One leading dash does not make an option, so a year before 0 such as -0044-03-15 can be
        // given as WHEN.
        if (!s.starts_with("--") || s == "-") {
            if (osWhat)
                return refuse("unexpected argument \"" + s + "\"");
            osWhat = s;
            continue;
        }
        // Only the bare form matches; "--verbose=1" goes on and is refused as an unknown option.
        if (s == "--verbose") {
            cmd.boVerbose = true;
            continue;
        }
        std::string sName = s, sValue;
        bool boHasValue = false;
        // Only the first '=' splits, so "--out=a=b.png" names the file a=b.png.
        if (const std::size_t iEq = s.find('='); iEq != std::string::npos) {
            sName = s.substr(0, iEq);
            sValue = s.substr(iEq + 1);
            boHasValue = true;
        }
        // Points at the slot of the option found, so the checks for a missing, repeated or empty
        // value are written once for all three.
        std::optional<std::string>* po = nullptr;
        if (sName == "--out")
            po = &osOut;
        else if (sName == "--settings")
            po = &osSettings;
        else if (sName == "--log")
            po = &osLog;
        else
            return refuse("unknown option " + sName + " for " + sVerb);
        if (!boHasValue) {
            if (i + 1 >= lsArgs.size())
                return refuse(sName + " needs a value");
            // The next argument is taken whatever it looks like, which lets "--out -" work; it
            // also means "--out --log" names a file "--log". Advancing i keeps the value from
            // being read again as WHEN.
            sValue = lsArgs[++i];
        }
        if (*po)
            return refuse(sName + " is given twice");
        if (sValue.empty())
            return refuse(sName + " needs a value");
        *po = sValue;
    }

    if (!osWhat)
        return refuse(boChart ? "say which chart: day, week, month, year, a date or FROM..TO"
                              : "say which range: day, week, month, year, a date or FROM..TO");
    // Names are tried before dates. When one matches, range is left unset, so a reader of the
    // command must look at oView first.
    cmd.oView = oViewNamed(*osWhat);
    if (!cmd.oView) {
        std::string sWhy;
        const std::optional<TTimeRange> o = oReadRange(*osWhat, sWhy);
        if (!o)
            return refuse(sWhy);
        cmd.range = *o;
    }
    if (boChart && !osOut)
        return refuse("chart needs --out FILE.png, FILE.jpg or - (standard output)");
    // The fallback serves csv only, as a chart without --out has just been refused.
    cmd.sOut = osOut.value_or("-");
    if (boChart) {
        // The format follows the name; standard output gets PNG.
        std::string sLower = cmd.sOut;
        // Only the copy is lowered: "Plot.PNG" selects PNG while sOut keeps its spelling. The cast
        // is needed because std::tolower is undefined for negative char values.
        for (char& c : sLower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (sLower == "-" || sLower.ends_with(".png"))
            cmd.eFormat = TReportCommand::EFormat::Png;
        else if (sLower.ends_with(".jpg") || sLower.ends_with(".jpeg"))
            cmd.eFormat = TReportCommand::EFormat::Jpeg;
        else
            return refuse("--out " + cmd.sOut +
                          ": the chart is written as .png or .jpg (or - for PNG on "
                          "standard output)");
    }
    cmd.sLog = osLog.value_or(cmd.sLog);
    // Empty means that --settings was not given; the loop refuses an empty value, so the two can't
    // be confused.
    cmd.sSettings = osSettings.value_or("");
    out.oCommand = cmd;
    return out;
}

std::string sReportHelp()
{
    // The year limits, default names and views are typed out here, not built from the constants,
    // so a change to those needs the same change in this text.
    return R"(gx512-report: charts and CSV from GX512's data log.

Usage:
  gx512-report chart WHEN --out FILE.png|FILE.jpg|- [--log PATH] [--settings PATH] [--verbose]
  gx512-report csv WHEN [--out FILE|-] [--log PATH] [--settings PATH]
  gx512-report --help
  gx512-report --version

WHEN is one of
  day, week, month, year   the last 24 hours, 7 days, calendar month or calendar year
                           up to now
  2026-12-01               that whole day
  FROM..TO                 dates (2026-12-01) or local dates and times (2026-12-01T06:00)

chart   draws WHEN as a PNG or JPEG image, as the name of --out says (- writes PNG to
        standard output): each channel's mean per column, its range drawn faintly,
        the digital flag as a band, the reference levels as lines; gaps where no
        reading came stay open. Readings stand at their real instants: the hour that
        the clock skips when summer time starts takes no room, the hour it repeats
        takes two. Colours and captions come from the settings file. No display is
        needed.
csv     writes the records of WHEN (standard output unless --out names a file): a
        header line, then per record its local time in ISO 8601 with the UTC offset,
        the four channel values (empty where the device sent no whole number), the
        flag, the cycle number and what the record was: good (every channel a
        number), partial (some), rejected (none) or damaged (control bytes in the
        line). The header names the channels as the charts do.

Both read the data log, then the records of the journal beside it
(DtLgGX512.journal) that have not reached the log yet, so a harvest has its
charts and CSV from its first reading. Each record is placed by its time, wherever
it lies in the file. A line longer than 1 MiB is skipped; a log or settings file
that is not a regular file is refused.

FROM is included and TO is not; a date alone means the whole day, so
2026-12-01..2026-12-01 is that day, as is 2026-12-01 alone, and
2026-12-01T06:00..2026-12-01T12:00 takes the readings stamped 06:00 to 11:59.
Years run from -7999 to 11999, as far as the log's stamps reach (11999-12-31);
write a year with four digits at least (0999-01-01), one before 0 with its sign.

Times are local wall-clock times, as the log records them: to the minute, without
a UTC offset. When summer time ends, the clock repeats an hour; a time in that hour
matches the readings of both passes through it. In CSV, a reading in that hour is
given the summer-time offset, unless the log shows that the clock had already gone
back (a record earlier than the one before it); a chart places each reading at the
instant that offset gives.

--log PATH       the data log (default: DtLgGX512.txt in the current folder)
--settings PATH  the settings file (default: GX512's own, GX512ini.txt beside this
                 program, or ~/.config/GX512/GX512ini.txt when this program's folder
                 cannot be written)
--out FILE       where the output goes; a file is replaced whole or not at all
--verbose        a chart also says on standard error how many readings it holds

Nothing else is printed on success. Exit status: 0 done, 1 a file could not be read
or written, 2 bad arguments.
)";
}
