#pragma once
// Compact timestamp text: the date and time form used in every data record.
// "19305k07-053" is 2019-03-05 10:07:05.300 with all three parts selected.

#include <cstdint>
#include <string>

class QDateTime;

struct TDateTimeParts {
    int year = 2000;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;  // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

TDateTimeParts DecodeDateTime(const QDateTime& dtWhen);

// bWhatParts: 4 = date, 2 = time, 1 = seconds in tenths; higher bits are ignored.
std::string sBuildKepDateTime(const TDateTimeParts& dtWhen, std::uint8_t bWhatParts);
std::string sBuildKepDateTime(const QDateTime& dtWhen, std::uint8_t bWhatParts);

std::string sTwoDigits(std::uint8_t bToRender); // "05"; "xx" from 100 up
std::string sMoInOne(std::uint8_t bToRender);   // 1..9, a, b, c; else "M"
std::string sSecPlusMillisToTenths(std::uint8_t bToRender, std::uint16_t wToRender); // "000".."600"

// Right-aligns: blanks in front until the text is bHowManyTotal long; never cuts.
std::string sAddSpacesLeft(std::string sTmpL, std::uint8_t bHowManyTotal);
