/*
 * Supplies the harvest's time of day and decides when its six-hour and midnight bars fall due.
 * Each update reads the injected clock once and keeps that instant, from which the flags, the
 * clock-step check and the wait to the next hour are then worked out. The flags are set up once at
 * start, refreshed by each update, and used up by the two take methods.
 */
#include "core/HarvestCalendar.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

namespace {

std::int64_t liClockMs(clockid_t id)
{
    timespec ts{};
    ::clock_gettime(id, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

TLocalClockTime ClockTimeOf(const QDateTime& dt)
{
    return {dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute()};
}

constexpr std::int64_t kmsOffsetKept = 15 * 60 * 1000; // offsets change on quarter hours at the finest

} // namespace

std::int64_t liBootClockMs()
{
    return liClockMs(CLOCK_BOOTTIME);
}

std::int64_t liMonotonicMs()
{
    return liClockMs(CLOCK_MONOTONIC);
}

// Both checks run to the end, with no early return, so that one call records a new TZ and a new
// zone file together. An unset TZ counts as different from an empty one.
bool TCachedLocalClock::boZoneChanged()
{
    bool boChanged = false;
    const char* pTZ = std::getenv("TZ");
    if ((pTZ != nullptr) != m_boHaveTZ || (pTZ && m_sTZ != pTZ)) {
        m_boHaveTZ = pTZ != nullptr;
        m_sTZ = pTZ ? pTZ : "";
        boChanged = true;
    }
    struct stat st {};
    // A file that cannot be read by stat gets the stamp -1, so its disappearance and its return
    // each count as a change.
    const std::int64_t liStamp = ::stat("/etc/localtime", &st) == 0
                                     ? std::int64_t(st.st_ino) ^ (std::int64_t(st.st_mtim.tv_sec) << 20) ^
                                           std::int64_t(st.st_mtim.tv_nsec)
                                     : -1;
    if (liStamp != m_liZoneFileStamp) {
        m_liZoneFileStamp = liStamp;
        boChanged = true;
    }
    return boChanged;
}

QDateTime TCachedLocalClock::Now()
{
    const std::int64_t ms = QDateTime::currentMSecsSinceEpoch();
    // The zone check stands first so that it runs on every call. The lower bound catches a clock
    // set back to before the cached quarter hour.
    if (boZoneChanged() || ms >= m_msValidUntil || ms < m_msValidUntil - kmsOffsetKept) {
        ::tzset();
        const std::time_t t = std::time_t(ms / 1000);
        std::tm tm{};
        if (::localtime_r(&t, &tm) == nullptr)
            return QDateTime::currentDateTime();
        m_iOffsetSecs = int(tm.tm_gmtoff);
        // The end of the current quarter hour: ms = 1,000,000 gives (1 + 1) * 900,000 = 1,800,000.
        m_msValidUntil = (ms / kmsOffsetKept + 1) * kmsOffsetKept;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, m_iOffsetSecs);
}

THarvestCalendar::THarvestCalendar(std::function<QDateTime()> clock,
                                   std::function<std::int64_t()> bootClockMs)
    : m_clock(std::move(clock)), m_bootClockMs(std::move(bootClockMs))
{
    m_dtNowish = Now();
}

void THarvestCalendar::InitBoDoSincesEtc()
{
    const QDateTime dt = Now();
    m_liLatestMinute = liClockMinute(ClockTimeOf(dt));
    const TCalendarFlags flags = CalendarAtStart(dt.date().day(), dt.time().hour(), dt.time().minute());
    m_bCurrDay = flags.bCurrDay;
    m_bCurrHH = flags.bCurrHH;
    m_boHHBarDoneThisHH = flags.boHHBarDoneThisHH;
    m_boMidnightBarDoneToday = flags.boMidnightBarDoneToday;
}

void THarvestCalendar::UpdateBoDoSincesEtc()
{
    m_dtNowish = Now();
    TCalendarFlags flags{m_bCurrDay, m_bCurrHH, m_boHHBarDoneThisHH, m_boMidnightBarDoneToday};
    // The bars follow the latest time the clock has shown: a clock set back draws none, a
    // clock set forward at most one of each.
    UpdateCalendarOnClock(flags, m_liLatestMinute, ClockTimeOf(m_dtNowish));
    m_bCurrDay = flags.bCurrDay;
    m_bCurrHH = flags.bCurrHH;
    m_boHHBarDoneThisHH = flags.boHHBarDoneThisHH;
    m_boMidnightBarDoneToday = flags.boMidnightBarDoneToday;
}

// Call it right after UpdateBoDoSincesEtc: the boot clock is read now but the wall time then, and
// a delay between them would count towards a step.
std::optional<TClockJump> THarvestCalendar::oClockStep()
{
    return m_clockJumps.oCheck(m_dtNowish.toMSecsSinceEpoch(), BootMs());
}

// Taking the bar marks it drawn, so a caller that gets true must draw it. Hours 0, 6, 12 and 18
// qualify.
bool THarvestCalendar::boTakeSixHourBar()
{
    if (m_boHHBarDoneThisHH || m_bCurrHH % 6 != 0)
        return false;
    m_boHHBarDoneThisHH = true;
    return true;
}

bool THarvestCalendar::boTakeMidnightBar()
{
    if (m_boMidnightBarDoneToday)
        return false;
    m_boMidnightBarDoneToday = true;
    return true;
}

// From 1 to 3,600,000, never 0: 14:59:30.250 gives 60,000 - 30,000 - 250 = 29,750, and a whole
// hour gives the full hour.
std::int64_t THarvestCalendar::msToNextHour() const
{
    const QTime t = m_dtNowish.time();
    return std::int64_t(60 - t.minute()) * 60'000 - std::int64_t(t.second()) * 1000 - t.msec();
}
