#include "history/HistoryColumns.h"

#include <algorithm>
#include <stdexcept>

THistoryColumns::THistoryColumns(TTimeRange range, int nColumns)
    : m_range(range), m_lcol(std::size_t(nColumns))
{
    if (range.liMinutes() <= 0 || nColumns <= 0)
        throw std::invalid_argument("a chart needs a range of at least one minute");
}

int THistoryColumns::iColumnOf(TLocalMinute iMinute) const
{
    const std::int64_t liOff = std::int64_t(iMinute) - m_range.iFrom;
    const std::int64_t liNum = liOff * std::int64_t(m_lcol.size());
    const std::int64_t liDen = m_range.liMinutes();
    // Rounds towards minus infinity, so minutes before the range get negative columns.
    return int(liNum >= 0 ? liNum / liDen : -((-liNum + liDen - 1) / liDen));
}

int THistoryColumns::iColumnStartingFrom(TLocalMinute iMinute) const
{
    const std::int64_t liNum = (std::int64_t(iMinute) - m_range.iFrom) * std::int64_t(m_lcol.size());
    const std::int64_t liDen = m_range.liMinutes();
    return int((liNum + liDen - 1) / liDen); // iMinute lies in the range: liNum >= 0
}

double THistoryColumns::rXOf(TLocalMinute iMinute) const
{
    return double(std::int64_t(iMinute) - m_range.iFrom) * double(m_lcol.size()) /
           double(m_range.liMinutes());
}

void THistoryColumns::Add(const TLogRecord& r)
{
    if (!m_range.boHolds(r.iMinute))
        return;
    ++m_nReadings;
    if (r.iMinute != m_iCachedMinute) { // records come minute by minute
        m_iCachedMinute = r.iMinute;
        m_iFirst = m_iLast = iColumnOf(r.iMinute);
        if (std::int64_t(nColumns()) > m_range.liMinutes()) {
            // Columns shorter than a minute: the record fills every column that starts in its minute.
            m_iFirst = iColumnStartingFrom(r.iMinute);
            m_iLast = std::min(nColumns(), iColumnStartingFrom(r.iMinute + 1)) - 1;
        }
    }
    for (int i = m_iFirst; i <= m_iLast; ++i) {
        THistoryColumn& c = m_lcol[std::size_t(i)];
        ++c.nReadings;
        c.nFlagSet += r.boFlag ? 1 : 0;
        for (int n = 0; n < kNumericChannels; ++n) {
            if (!r.boHasValue(n))
                continue;
            TChannelColumn& cc = c.ch[std::size_t(n)];
            const std::int32_t v = r.iValue[std::size_t(n)];
            if (cc.n == 0 || v < cc.iMin)
                cc.iMin = v;
            if (cc.n == 0 || v > cc.iMax)
                cc.iMax = v;
            cc.liSum += v;
            ++cc.n;
        }
    }
}

namespace {

struct TViewNames {
    const char* sName;
    const char* sTitle;
};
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

TTimeRange ViewRange(EHistoryView e, TLocalMinute iNow)
{
    const TLocalMinute iTo = iNow + 1;
    switch (e) {
    case EHistoryView::Day:
        return {iTo - kMinutesPerDay, iTo};
    case EHistoryView::Week:
        return {iTo - 7 * kMinutesPerDay, iTo};
    case EHistoryView::Month:
        return {iAddMonths(iTo, -1), iTo};
    case EHistoryView::Year:
        return {iAddMonths(iTo, -12), iTo};
    }
    return {iTo - kMinutesPerDay, iTo};
}
