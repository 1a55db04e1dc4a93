// Calendar tracking: the hour and day changes that the graph's bars need.

#include "app/TGX512f1.h"
#include "cycle/Calendar.h"

namespace {

TCalendarFlags FlagsOf(const TGX512f1& f1)
{
    // Values are matched to the members by position, so this order must follow TCalendarFlags;
    // swapping the two bools would still compile.
    return {f1.bCurrDay, f1.bCurrHH, f1.boHHBarDoneThisHH, f1.boMidnightBarDoneToday};
}

void StoreFlags(TGX512f1& f1, const TCalendarFlags& flags)
{
    f1.bCurrDay = flags.bCurrDay;
    f1.bCurrHH = flags.bCurrHH;
    f1.boHHBarDoneThisHH = flags.boHHBarDoneThisHH;
    f1.boMidnightBarDoneToday = flags.boMidnightBarDoneToday;
}

} // namespace

void TGX512f1::InitBoDoSincesEtc()
{
    const QDateTime dt = Now();
    StoreFlags(*this, CalendarAtStart(dt.date().day(), dt.time().hour(), dt.time().minute()));
}

void TGX512f1::UpdateBoDoSincesEtc()
{
    // Day and hour both come from this one reading, so they cannot fall on different sides of
    // midnight.
    dtNowish = Now();
    TCalendarFlags flags = FlagsOf(*this);
    UpdateCalendar(flags, dtNowish.date().day(), dtNowish.time().hour());
    StoreFlags(*this, flags);
}
