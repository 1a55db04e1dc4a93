/*
 * Gathers log records into a fixed number of equal columns over a time range, keeping per channel
 * the count, sum and extremes, from which a chart or overall statistics can be drawn. Readings
 * enter one at a time through Add or already summed through AddColumn; StatsOf then folds the
 * columns together. The last value of each channel is kept apart from the columns, since they hold
 * no times. ViewRange supplies the ranges of the named views.
 */
#include "history/HistoryColumns.h"

#include <algorithm>
#include <stdexcept>

THistoryColumns::THistoryColumns(TTimeRange range, int nColumns)
    : m_range(range), m_lcol(std::size_t(nColumns))
{
    // The column arithmetic divides by the length of the range, so an empty or reversed one is
    // refused here.
    if (range.liMinutes() <= 0 || nColumns <= 0)
        throw std::invalid_argument("a chart needs a range of at least one minute");
}

int THistoryColumns::iColumnOf(std::int64_t iMinute) const
{
    const std::int64_t liOff = iMinute - m_range.iFrom;
    // Multiplying before dividing keeps the result exact. With 700 columns over 10080 minutes,
    // minute 15 gives 10500 / 10080, column 1, and minute -1 gives column -1.
    const std::int64_t liNum = liOff * std::int64_t(m_lcol.size());
    const std::int64_t liDen = m_range.liMinutes();
    // Rounds towards minus infinity, so minutes before the range get negative columns.
    return int(liNum >= 0 ? liNum / liDen : -((-liNum + liDen - 1) / liDen));
}

int THistoryColumns::iColumnStartingFrom(std::int64_t iMinute) const
{
    // Rounds up to the first column that starts at or after the minute. With 10 columns over 4
    // minutes, minute 1 gives 13 / 4 = 3, as column 2 starts at 0.8 and column 3 at 1.2.
    const std::int64_t liNum = (iMinute - m_range.iFrom) * std::int64_t(m_lcol.size());
    const std::int64_t liDen = m_range.liMinutes();
    return int((liNum + liDen - 1) / liDen); // iMinute lies in the range: liNum >= 0
}

double THistoryColumns::rXOf(std::int64_t iMinute) const
{
    return double(iMinute - m_range.iFrom) * double(m_lcol.size()) / double(m_range.liMinutes());
}

void THistoryColumns::Add(const TLogRecord& r, TRealMinute iAt)
{
    if (!m_range.boHolds(iAt))
        return;
    ++m_nReadings;
    NoteLast(r, iAt);
    if (iAt != m_iCachedMinute) { // records come minute by minute
        m_iCachedMinute = iAt;
        m_iFirst = m_iLast = iColumnOf(iAt);
        if (std::int64_t(nColumns()) > m_range.liMinutes()) {
            // Columns shorter than a minute: the record fills every column that starts in its minute.
            m_iFirst = iColumnStartingFrom(iAt);
            // The next minute's first column, less one, ends this minute's share: in that example
            // minute 0 fills columns 0 to 2 and minute 1 fills 3 and 4.
            m_iLast = std::min(nColumns(), iColumnStartingFrom(iAt + 1)) - 1;
        }
    }
    // A record may count in several columns, so the columns' counts can add up to more than
    // m_nReadings.
    for (int i = m_iFirst; i <= m_iLast; ++i) {
        THistoryColumn& c = m_lcol[std::size_t(i)];
        ++c.nReadings;
        c.nFlagSet += r.boFlag ? 1 : 0;
        for (int n = 0; n < kNumericChannels; ++n) {
            if (!r.boHasValue(n))
                continue;
            TChannelColumn& cc = c.ch[std::size_t(n)];
            const std::int32_t v = r.iValue[std::size_t(n)];
            // The first value sets both extremes; the initial 0 must not pass for a reading.
            if (cc.n == 0 || v < cc.iMin)
                cc.iMin = v;
            if (cc.n == 0 || v > cc.iMax)
                cc.iMax = v;
            cc.liSum += v;
            ++cc.n;
        }
    }
}

void THistoryColumns::NoteLast(const TLogRecord& r, TRealMinute iAt)
{
    if (!m_range.boHolds(iAt))
        return;
    // Within one minute the record passed later wins, while an older record arriving late changes
    // nothing.
    for (std::size_t n = 0; n < std::size_t(kNumericChannels); ++n)
        if (r.boHasValue(int(n)) && iAt >= m_aiLastAt[n]) {
            m_aiLastAt[n] = iAt;
            m_aiLast[n] = r.iValue[n];
        }
}

void THistoryColumns::AddColumn(const THistoryColumn& add, TRealMinute iFrom)
{
    if (!m_range.boHolds(iFrom) || add.nReadings == 0)
        return;
    m_nReadings += add.nReadings;
    // The whole of add goes into the one column holding iFrom and is not spread. Last values stay
    // as they are; NoteLast sets those.
    THistoryColumn& c = m_lcol[std::size_t(iColumnOf(iFrom))];
    c.nReadings += add.nReadings;
    c.nFlagSet += add.nFlagSet;
    for (std::size_t n = 0; n < c.ch.size(); ++n) {
        const TChannelColumn& a = add.ch[n];
        TChannelColumn& cc = c.ch[n];
        if (a.n == 0)
            continue;
        cc.iMin = cc.n == 0 ? a.iMin : std::min(cc.iMin, a.iMin);
        cc.iMax = cc.n == 0 ? a.iMax : std::max(cc.iMax, a.iMax);
        cc.liSum += a.liSum;
        cc.n += a.n;
    }
}

std::array<TChannelStats, kNumericChannels> StatsOf(const THistoryColumns& cols)
{
    std::array<TChannelStats, kNumericChannels> a{};
    std::array<std::int64_t, kNumericChannels> liSum{};
    for (int i = 0; i < cols.nColumns(); ++i)
        for (std::size_t n = 0; n < a.size(); ++n) {
            const TChannelColumn& c = cols[i].ch[n];
            if (c.n == 0)
                continue;
            a[n].iMin = a[n].n == 0 ? c.iMin : std::min(a[n].iMin, c.iMin);
            a[n].iMax = a[n].n == 0 ? c.iMax : std::max(a[n].iMax, c.iMax);
            a[n].n += c.n;
            liSum[n] += c.liSum;
        }
    for (std::size_t n = 0; n < a.size(); ++n) {
        // Divides the total sum by the total count, so full columns weigh more: sums 10 and 60
        // with counts 1 and 3 give 17.5, not the 15 of averaged means.
        a[n].rMean = a[n].n == 0 ? 0 : double(liSum[n]) / double(a[n].n);
        a[n].oLast = cols.oLastValue(int(n));
    }
    return a;
}

namespace {

struct TViewNames {
    const char* sName;
    const char* sTitle;
};
// Indexed by the value of EHistoryView, so the order must match the enumerators.
constexpr TViewNames kViewNames[] = {
    {"day", "Last day"}, {"week", "Last week"}, {"month", "Last month"}, {"year", "Last year"}};

} // namespace

const char* sViewName(EHistoryView e)
{
    return kViewNames[std::size_t(e)].sName;
}

const char* sViewTitle(EHistoryView e)
{
    return kViewNames[std::size_t(e)].sTitle;
}

TTimeRange ViewRange(EHistoryView e, TRealMinute iNow)
{
    // The end is exclusive; the extra minute brings iNow itself into the range.
    const TRealMinute iTo = iNow + 1;
    TZoneRules zone;
    const auto calendar = [&](int nMonths) {
        // The same wall-clock time so many months earlier, at its first pass.
        const TLocalMinute iLocalTo = LocalOfReal(iTo).iLocal;
        return TTimeRange{zone.iRealMinuteOf(iAddMonths(iLocalTo, -nMonths)), iTo};
    };
    switch (e) {
    case EHistoryView::Day:
        // Days and weeks are fixed numbers of real minutes, so across a clock change the range
        // starts at a different wall-clock time than it ends.
        return {iTo - kMinutesPerDay, iTo};
    case EHistoryView::Week:
        return {iTo - 7 * kMinutesPerDay, iTo};
    case EHistoryView::Month:
        return calendar(1);
    case EHistoryView::Year:
        return calendar(12);
    }
    return {iTo - kMinutesPerDay, iTo};
}
