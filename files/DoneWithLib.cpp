/*
 * Turns a date and time into compact text for data records. The QDateTime overload splits the
 * value into plain numbers and hands them to the other overload, which joins the parts that the
 * bit mask selects. The small renderers return fixed-width text for values in range.
 */
#include "files/DoneWithLib.h"

#include <QDateTime>

#include <cmath>

TDateTimeParts DecodeDateTime(const QDateTime& dtWhen)
{
    const QDate d = dtWhen.date();
    const QTime t = dtWhen.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}

std::string sTwoDigits(std::uint8_t bToRender)
{
    if (bToRender >= 100)
        return "xx";
    std::string s = std::to_string(bToRender);
    return s.size() == 1 ? "0" + s : s;
}

std::string sMoInOne(std::uint8_t bToRender)
{
    if (bToRender >= 1 && bToRender <= 9)
        return std::string(1, char('0' + bToRender));
    // October, November and December become a, b and c, so the month stays one character wide.
    if (bToRender >= 10 && bToRender <= 12)
        return std::string(1, char('a' + (bToRender - 10)));
    return "M";
}

std::string sSecPlusMillisToTenths(std::uint8_t bToRender, std::uint16_t wToRender)
{
    // Round half to even, as the worked examples require (12.250 s -> 122, 12.350 s -> 124).
    const double rTenths = (double(wToRender) / 1000.0 + double(bToRender)) * 10.0;
    // 5.300 s gives 53, padded below to "053"; 59.960 s gives "600", with no carry into the
    // minute.
    const auto liTenths =
        static_cast<long>(std::nearbyint(rTenths)); // default mode: to nearest, ties to even
    std::string s = std::to_string(liTenths);
    while (s.size() < 3)
        s.insert(s.begin(), '0');
    return s;
}

std::string sBuildKepDateTime(const TDateTimeParts& dtWhen, std::uint8_t bWhatParts)
{
    std::string s;
    if (bWhatParts & 4)
        s += std::to_string(dtWhen.year - 2000) + sMoInOne(std::uint8_t(dtWhen.month)) +
             sTwoDigits(std::uint8_t(dtWhen.day));
    if (bWhatParts & 2)
        s += char('a' + dtWhen.hour) + sTwoDigits(std::uint8_t(dtWhen.minute));
    if (bWhatParts & 1) {
        // The dash only separates: seconds selected alone give "053".
        if (!s.empty())
            s += '-';
        s += sSecPlusMillisToTenths(std::uint8_t(dtWhen.second), std::uint16_t(dtWhen.millisecond));
    }
    return s;
}

std::string sBuildKepDateTime(const QDateTime& dtWhen, std::uint8_t bWhatParts)
{
    return sBuildKepDateTime(DecodeDateTime(dtWhen), bWhatParts);
}

std::string sAddSpacesLeft(std::string sTmpL, std::uint8_t bHowManyTotal)
{
    // The test also keeps the unsigned subtraction from wrapping when the text is already longer.
    if (sTmpL.size() < bHowManyTotal)
        sTmpL.insert(0, bHowManyTotal - sTmpL.size(), ' ');
    return sTmpL;
}
