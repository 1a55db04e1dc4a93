/*
 * Turns log records into CSV text: a line holds the record's wall-clock time with a UTC offset,
 * its channel values and a word on its soundness. The offset comes from TUtcOffsetTracker, which
 * carries the previous minute and the pass through a repeated hour from record to record, so it
 * must see the records in file order.
 */
#include "history/HistoryCsv.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

std::string sCsvHeader(const std::array<QString, kNumericChannels>& sName)
{
    std::string s = "time";
    for (const QString& sN : sName) {
        const std::string sField = sN.toStdString();
        s += ',';
        // A name with a comma, quote or line break goes in quotes, its own quotes doubled: a"b
        // becomes "a""b".
        if (sField.find_first_of(",\"\r\n") == std::string::npos) {
            s += sField;
            continue;
        }
        s += '"';
        for (char c : sField)
            s += c == '"' ? std::string("\"\"") : std::string(1, c);
        s += '"';
    }
    return s + ",flag,cycle,reading\r\n";
}

std::string sIsoLocalTime(TLocalMinute iMinute, int iUtcOffsetSeconds)
{
    const TCivilMinute c = CivilOf(iMinute);
    // The sign is printed apart, so an offset under an hour keeps it: -1800 seconds gives 30
    // minutes and -00:30.
    const int iOffMinutes = std::abs(iUtcOffsetSeconds) / 60;
    char ac[48];
    std::snprintf(ac, sizeof ac, "%04d-%02d-%02dT%02d:%02d%c%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, iUtcOffsetSeconds < 0 ? '-' : '+', iOffMinutes / 60, iOffMinutes % 60);
    return ac;
}

int TUtcOffsetTracker::iOffsetOf(const TLogRecord& r)
{
    TUtcOffsets o = m_zone.OffsetsOf(r.iMinute);
    if (!o.oFirst) // a minute that the start of summer time skips: the offset from just before it
        o.oFirst = m_zone.iOffsetAt(r.iMinute);
    const bool boRepeated = o.oSecond.has_value();
    // A step back starts the second pass, which holds until a minute that is not repeated: 02:58,
    // 02:59, 02:00 give first, first, second.
    if (!boRepeated)
        m_boSecondPass = false;
    else if (m_iPrevious != kNoMinute && r.iMinute < m_iPrevious)
        m_boSecondPass = true;
    m_iPrevious = r.iMinute;
    if (boRepeated && m_boSecondPass)
        return *o.oSecond;
    return *o.oFirst;
}

std::string sCsvLine(const TLogRecord& r, int iUtcOffsetSeconds)
{
    std::string s;
    AppendCsvLine(s, sIsoLocalTime(r.iMinute, iUtcOffsetSeconds), r);
    return s;
}

namespace {

void AppendNumber(std::string& s, std::int64_t v)
{
    char ac[24];
    const std::to_chars_result res = std::to_chars(ac, ac + sizeof ac, v);
    s.append(ac, res.ptr);
}

} // namespace

void AppendCsvLine(std::string& s, std::string_view sTime, const TLogRecord& r)
{
    s += sTime;
    for (int n = 0; n < kNumericChannels; ++n) {
        s += ',';
        if (r.boHasValue(n))
            AppendNumber(s, r.iValue[std::size_t(n)]);
    }
    s += r.boFlag ? ",1," : ",0,";
    AppendNumber(s, r.liCycle);
    s += r.boControlBytes ? ",damaged\r\n"
         : r.boGood()     ? ",good\r\n"
         : r.bValid != 0  ? ",partial\r\n"
                          : ",rejected\r\n";
}
