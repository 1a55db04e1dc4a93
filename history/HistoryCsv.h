#pragma once
// The records of a time range as CSV: one header line, then per record its ISO 8601
// local time with the UTC offset, the four channel values (empty where the device's
// field was no whole number), the flag (1 or 0) and the cycle number. Lines end in CR LF.

#include "history/DataLogReader.h"

#include <string>

std::string sCsvHeader(); // "time,channel 0,channel 1,channel 2,channel 3,flag,cycle" and CR LF

// "2026-12-01T06:05+01:00"
std::string sIsoLocalTime(TLocalMinute iMinute, int iUtcOffsetSeconds);

// Gives each record, in file order, the UTC offset that was in force. A wall-clock minute
// that the end of summer time repeats is taken as the first pass, unless the records
// before it show that the clock had gone back: a record earlier than the one before it,
// while both lie in repeated minutes or the first is later.
class TUtcOffsetTracker {
public:
    int iOffsetOf(const TLogRecord& r);

private:
    TLocalMinute m_iCached = INT32_MIN;
    TUtcOffsets m_cached;
    TLocalMinute m_iPrevious = INT32_MIN;
    bool m_boSecondPass = false;
};

std::string sCsvLine(const TLogRecord& r, int iUtcOffsetSeconds);
