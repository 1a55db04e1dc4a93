#pragma once
// The records of a time range as CSV: one header line, then per record its ISO 8601
// local time with the UTC offset, the four channel values (empty where the device's
// field was no whole number), the flag (1 or 0), the cycle number and what the record
// was: "good" (every channel a whole number), "partial" (some), "rejected" (none) or
// "damaged" (the line holds control bytes). Lines end in CR LF.

#include "history/DataLogReader.h"
#include "history/LocalMinute.h"

#include <QString>

#include <array>
#include <string>
#include <string_view>

// "time,channel 0,channel 1,channel 2,channel 3,flag,cycle,reading" and CR LF, with the channels
// named as given (ChannelNamesOf in HistoryChart.h), in UTF-8, quoted where CSV needs it.
std::string sCsvHeader(const std::array<QString, kNumericChannels>& sName = {
                           QStringLiteral("channel 0"), QStringLiteral("channel 1"),
                           QStringLiteral("channel 2"), QStringLiteral("channel 3")});

// "2026-12-01T06:05+01:00"
std::string sIsoLocalTime(TLocalMinute iMinute, int iUtcOffsetSeconds);

// Gives each record, in file order, the UTC offset that was in force. A wall-clock minute
// that the end of summer time repeats is taken as the first pass, unless the records
// before it show that the clock had gone back: a record earlier than the one before it,
// while both lie in repeated minutes or the first is later.
class TUtcOffsetTracker {
public:
    int iOffsetOf(const TLogRecord& r);
    // The record's real instant, from the offset above: call it instead, once a record.
    TRealMinute iRealMinuteOf(const TLogRecord& r)
    {
        return r.iMinute + kUnixMinutesAt2000 - iOffsetOf(r) / 60;
    }

    static constexpr TRealMinute kUnixMinutesAt2000 = 10957 * kMinutesPerDay;

    // What the tracker knows of the records so far, to go on from later.
    struct TState {
        TLocalMinute iPrevious = kNoMinute;
        bool boSecondPass = false;
    };
    TState State() const { return {m_iPrevious, m_boSecondPass}; }
    void Restore(const TState& s)
    {
        m_iPrevious = s.iPrevious;
        m_boSecondPass = s.boSecondPass;
    }

private:
    TZoneRules m_zone;
    TLocalMinute m_iPrevious = kNoMinute;
    bool m_boSecondPass = false;
};

std::string sCsvLine(const TLogRecord& r, int iUtcOffsetSeconds);
// The same appended to s, with the time already as sIsoLocalTime gives it.
void AppendCsvLine(std::string& s, std::string_view sTime, const TLogRecord& r);
