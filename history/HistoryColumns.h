#pragma once
// A time range cut into the columns of a chart, and what the readings of each column
// add up to: per channel the least, the greatest and the mean value, and how often the
// digital flag was set. A column that no reading falls into stays empty. The charts'
// ranges are real time (TRealMinute): an hour that the clock skips takes no width, one
// that it repeats takes two hours'.

#include "history/DataLogReader.h"
#include "history/LocalMinute.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

inline constexpr int kViewColumns = 700;

// Minutes from iFrom (included) to iTo (not included): local minutes for a range of the
// log's stamps, real minutes for a chart.
struct TTimeRange {
    std::int64_t iFrom = 0;
    std::int64_t iTo = 0;
    std::int64_t liMinutes() const { return iTo - iFrom; }
    bool boHolds(std::int64_t i) const { return i >= iFrom && i < iTo; }
};

struct TChannelColumn {
    std::int32_t iMin = 0, iMax = 0;
    std::int64_t liSum = 0;
    std::int32_t n = 0; // readings with a value for this channel
    double rMean() const { return double(liSum) / double(n); }
};

struct THistoryColumn {
    std::array<TChannelColumn, kNumericChannels> ch;
    std::int32_t nReadings = 0;
    std::int32_t nFlagSet = 0;
};

class THistoryColumns {
public:
    // range must hold at least one minute.
    explicit THistoryColumns(TTimeRange range, int nColumns = kViewColumns);

    // Adds a record whose real minute iAt lies in the range; others are ignored. A
    // record stands for its whole minute, so in a range of fewer minutes than columns it
    // fills every column that its minute covers.
    void Add(const TLogRecord& r, TRealMinute iAt);
    // Takes only the record's values as the last ones, when it is the latest yet: for the
    // records of a range already added as summary buckets.
    void NoteLast(const TLogRecord& r, TRealMinute iAt);
    // Adds what a summary bucket of the minutes [iFrom, iTo) holds (see HistorySummary.h);
    // it falls into the column of its first minute.
    void AddColumn(const THistoryColumn& c, TRealMinute iFrom);

    const TTimeRange& Range() const { return m_range; }
    int nColumns() const { return int(m_lcol.size()); }
    const THistoryColumn& operator[](int i) const { return m_lcol[std::size_t(i)]; }
    std::int64_t nReadings() const { return m_nReadings; } // records added
    // The value of channel n in the latest record added that has one (records added
    // through AddColumn give none); nothing when none did.
    std::optional<std::int32_t> oLastValue(int n) const
    {
        return m_aiLastAt[std::size_t(n)] == kNoMinute ? std::nullopt
                                                       : std::optional(m_aiLast[std::size_t(n)]);
    }

    // The column that holds the start of minute iMinute; may lie outside 0..n-1.
    int iColumnOf(std::int64_t iMinute) const;
    // Where the start of iMinute lies, in columns from the left edge (fractional).
    double rXOf(std::int64_t iMinute) const;

private:
    int iColumnStartingFrom(std::int64_t iMinute) const; // the first column that starts at or after it

    TTimeRange m_range;
    std::vector<THistoryColumn> m_lcol;
    std::int64_t m_nReadings = 0;
    std::array<TRealMinute, kNumericChannels> m_aiLastAt{kNoMinute, kNoMinute, kNoMinute, kNoMinute};
    std::array<std::int32_t, kNumericChannels> m_aiLast{};
    TRealMinute m_iCachedMinute = kNoMinute; // the minute of the last record added, and its columns
    int m_iFirst = 0, m_iLast = -1;
};

enum class EHistoryView { Day, Week, Month, Year };
inline constexpr EHistoryView kHistoryViews[] = {EHistoryView::Day, EHistoryView::Week, EHistoryView::Month,
                                                 EHistoryView::Year};

// Each channel's least, mean, greatest and last value over the columns' range; n 0: none.
struct TChannelStats {
    std::int32_t iMin = 0, iMax = 0;
    double rMean = 0;
    std::int64_t n = 0;
    std::optional<std::int32_t> oLast;
};
std::array<TChannelStats, kNumericChannels> StatsOf(const THistoryColumns& cols);

const char* sViewName(EHistoryView e);  // "day", "week", "month", "year"
const char* sViewTitle(EHistoryView e); // "Last day", ...

// The view's range in real time ending with the real minute iNow (included): the last
// 24 hours, 7 times 24 hours, or from the same wall-clock time a calendar month or a
// calendar year earlier.
TTimeRange ViewRange(EHistoryView e, TRealMinute iNow);
