/*
 * Makes data-log text for the tests out of the program's own builders. The whole-number sLogRecord
 * formats its values and hands them to the string one, which builds the record; WriteLogLines puts
 * finished lines on disk.
 */
#include "tests/common/LogMaker.h"

#include "decode/DataRecord.h"
#include "files/DataLog.h"
#include "files/DoneWithLib.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

std::string sLogRecord(const TCivilMinute& when, const std::array<std::string, 4>& sField, char cFlag,
                       int iCycle)
{
    // The last two parts are fixed, so equal minutes give equal date-time parts.
    const TDateTimeParts dt{when.year, when.month, when.day, when.hour, when.minute, 12, 300};
    const std::array<std::string, 5> sAll{sField[0], sField[1], sField[2], sField[3], std::string(1, cFlag)};
    const std::array<std::uint8_t, 5> bWidths{4, 5, 4, 5, 1};
    return sBuildDataRecord(sBuildKepDateTime(dt, 6), 0, sAll, bWidths, iCycle);
}

std::string sLogRecord(const TCivilMinute& when, const std::array<int, 4>& iValue, bool boFlag, int iCycle)
{
    char ac[4][16];
    std::snprintf(ac[0], sizeof ac[0], "%04d", iValue[0]);
    // The width of 4 counts the sign: 5 becomes "+005" and -12 becomes "-012". A longer number is
    // not cut.
    std::snprintf(ac[1], sizeof ac[1], "%+04d", iValue[1]);
    std::snprintf(ac[2], sizeof ac[2], "%04d", iValue[2]);
    std::snprintf(ac[3], sizeof ac[3], "%+04d", iValue[3]);
    return sLogRecord(when, {ac[0], ac[1], ac[2], ac[3]}, boFlag ? '1' : '0', iCycle);
}

std::vector<std::string> lsNoticeLines()
{
    return DataLogNoticeLines(ksDataLogFileName);
}

std::vector<std::string> lsNoticeAndRunHeadingLines()
{
    std::vector<std::string> ls = lsNoticeLines();
    for (const std::string& s : lsRunHeadingLines())
        ls.push_back(s);
    return ls;
}

TLocalMinute LocalMinuteAt(int y, int mo, int d, int h, int mi)
{
    return iLocalMinuteOf(TCivilMinute{y, mo, d, h, mi});
}

TRealMinute RealMinuteAt(int y, int mo, int d, int h, int mi)
{
    return TZoneRules().iRealMinuteOf(LocalMinuteAt(y, mo, d, h, mi));
}

void WriteLogLines(const std::string& sPath, const std::vector<std::string>& lsLines)
{
    std::ofstream f(sPath, std::ios::binary | std::ios::trunc);
    f << sCrLf(lsLines);
    // The flush brings a failed write to light here, where the destructor would hide it; a file
    // that did not open fails here too.
    if (!f.flush())
        throw std::runtime_error("cannot write " + sPath);
}
