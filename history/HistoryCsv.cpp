#include "history/HistoryCsv.h"

#include <cstdio>
#include <cstdlib>

std::string sCsvHeader()
{
    return "time,channel 0,channel 1,channel 2,channel 3,flag,cycle\r\n";
}

std::string sIsoLocalTime(TLocalMinute iMinute, int iUtcOffsetSeconds)
{
    const TCivilMinute c = CivilOf(iMinute);
    const int iOffMinutes = std::abs(iUtcOffsetSeconds) / 60;
    char ac[48];
    std::snprintf(ac, sizeof ac, "%04d-%02d-%02dT%02d:%02d%c%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, iUtcOffsetSeconds < 0 ? '-' : '+', iOffMinutes / 60, iOffMinutes % 60);
    return ac;
}

int TUtcOffsetTracker::iOffsetOf(const TLogRecord& r)
{
    if (r.iMinute != m_iCached) {
        m_cached = UtcOffsetsOf(r.iMinute);
        // A minute that the start of summer time skips: the offset from just before it.
        for (int i = 1; !m_cached.oFirst && i <= 180; ++i)
            m_cached = UtcOffsetsOf(r.iMinute - i);
        m_iCached = r.iMinute;
    }
    const bool boRepeated = m_cached.oSecond.has_value();
    if (!boRepeated)
        m_boSecondPass = false;
    else if (m_iPrevious != INT32_MIN && r.iMinute < m_iPrevious)
        m_boSecondPass = true;
    m_iPrevious = r.iMinute;
    if (boRepeated && m_boSecondPass)
        return *m_cached.oSecond;
    return m_cached.oFirst.value_or(0);
}

std::string sCsvLine(const TLogRecord& r, int iUtcOffsetSeconds)
{
    std::string s = sIsoLocalTime(r.iMinute, iUtcOffsetSeconds);
    for (int n = 0; n < kNumericChannels; ++n) {
        s += ',';
        if (r.boHasValue(n))
            s += std::to_string(r.iValue[std::size_t(n)]);
    }
    s += r.boFlag ? ",1," : ",0,";
    s += std::to_string(r.liCycle);
    s += "\r\n";
    return s;
}
