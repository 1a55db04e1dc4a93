#pragma once
// Data-log files made for the tests, line by line, with the program's own record and
// time-stamp builders, so that the reader meets exactly what the program writes.

#include "history/LocalMinute.h"
#include "tests/common/TestSupport.h"

#include <array>
#include <string>
#include <vector>

// A record as the program writes it: fields padded to 4, 5, 4, 5 and 1 characters.
std::string sLogRecord(const TCivilMinute& when, const std::array<std::string, 4>& sField, char cFlag,
                       int iCycle);
// The same with whole numbers as fields ("0512", " +215" and so on).
std::string sLogRecord(const TCivilMinute& when, const std::array<int, 4>& iValue, bool boFlag, int iCycle);

std::vector<std::string> lsNoticeLines();
// The start of a new log with one run in it: the notice, then the run's heading lines.
std::vector<std::string> lsNoticeAndRunHeadingLines();

// The local minute of a civil date and time, as the history views count them.
TLocalMinute LocalMinuteAt(int y, int mo, int d, int h, int mi);

// Where the zone rules of the process's time zone place that local minute (its first
// pass, when the clock repeats it), as the charts count time.
TRealMinute RealMinuteAt(int y, int mo, int d, int h, int mi);

// Writes the lines, each ended by CR LF.
void WriteLogLines(const std::string& sPath, const std::vector<std::string>& lsLines);
