#include "cycle/Calendar.h"

TCalendarFlags CalendarAtStart(int iDay, int iHour, int iMinute)
{
    TCalendarFlags flags;
    flags.bCurrDay = std::uint8_t(iDay);
    flags.bCurrHH = std::uint8_t(iHour);
    flags.boMidnightBarDoneToday = true;
    flags.boHHBarDoneThisHH = true;
    if (iMinute < 5) {
        flags.boHHBarDoneThisHH = false;
        if (iHour == 0)
            flags.boMidnightBarDoneToday = false;
    }
    return flags;
}

void UpdateCalendar(TCalendarFlags& flags, int iDay, int iHour)
{
    if (iDay != flags.bCurrDay)
        flags.boMidnightBarDoneToday = false;
    if (iHour != flags.bCurrHH)
        flags.boHHBarDoneThisHH = false;
    flags.bCurrDay = std::uint8_t(iDay);
    flags.bCurrHH = std::uint8_t(iHour);
}
