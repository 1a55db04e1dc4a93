/*
 * Keeps a log's readings summed up in buckets of kSummaryBucketMinutes, stored in a file of their
 * own, so that a long chart need not read the whole log. Update checks that the stored summary
 * still fits the log, scans the bytes past m_iCovered, or all of them when it starts anew, and
 * writes the changed buckets back. The buckets held in m_lb are the tail of those on disk; Need
 * reads earlier ones, the first m_iBase of the file, when an earlier time is asked for.
 * FillColumns fills a chart from whole buckets and takes the edges from the log. Update has to
 * come first, as it sets the paths and loads the tail.
 */
#include "history/HistorySummary.h"

#include "files/AtomicFile.h"
#include "files/FileDescriptor.h"
#include "files/SafeOpen.h"
#include "history/HistoryCsv.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMagic[8] = {'G', 'X', '5', '1', '2', 'S', 'U', 'M'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kFingerprintBytes = 4096;

// The file's records, as they lie on disk (this machine's byte order; the header names
// it). Each bucket carries a checksum of its own, so that a view reads only its buckets.
struct TBucketRecord {
    // Must stay the first field: Need reads just these eight bytes of a record while it searches.
    std::int64_t iKey;
    std::uint64_t iFirstByte, iEndByte;
    std::int64_t liSum[kNumericChannels];
    std::int32_t iMin[kNumericChannels], iMax[kNumericChannels], n[kNumericChannels];
    std::int32_t nReadings, nFlagSet;
    std::uint64_t uCheck; // of the bytes above
};
// 24 bytes for key and span, 32 for sums, 48 for least, greatest and count, 8 for the two
// counters, 8 for the check: no padding, so the checksum meets no undefined bytes.
static_assert(sizeof(TBucketRecord) == 120);

struct THeader {
    char acMagic[8];
    std::uint32_t uVersion;
    std::uint32_t uByteOrder; // 0x01020304 as written
    std::uint32_t uBucketMinutes;
    std::uint32_t uBucketBytes;
    std::uint32_t uDirty; // 1 while buckets are being written
    // With iPrevious, the offset tracker's state after the last record covered, so that the next
    // Update can go on inside a repeated hour.
    std::uint32_t uSecondPass;
    std::uint64_t iDevice, iInode, iCovered;
    std::uint64_t uHead, uTail, uZone;
    std::uint64_t nBuckets;
    std::int64_t iPrevious;
    std::uint64_t uChecksum; // of the bytes above
};

std::uint64_t uFnv(const void* p, std::size_t n, std::uint64_t h = 1469598103934665603ull)
{
    const auto* pb = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ pb[i]) * 1099511628211ull;
    return h;
}

// A checksum of a bucket, eight bytes at a step.
std::uint64_t uBucketCheck(const TBucketRecord& r)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    const auto* p = reinterpret_cast<const unsigned char*>(&r);
    for (std::size_t i = 0; i < offsetof(TBucketRecord, uCheck); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    return h;
}

TBucketRecord RecordOf(const TSummaryBucket& b)
{
    TBucketRecord r{};
    r.iKey = b.iKey;
    r.iFirstByte = b.iFirstByte;
    r.iEndByte = b.iEndByte;
    for (std::size_t n = 0; n < kNumericChannels; ++n) {
        r.liSum[n] = b.col.ch[n].liSum;
        r.iMin[n] = b.col.ch[n].iMin;
        r.iMax[n] = b.col.ch[n].iMax;
        r.n[n] = b.col.ch[n].n;
    }
    r.nReadings = b.col.nReadings;
    r.nFlagSet = b.col.nFlagSet;
    r.uCheck = uBucketCheck(r);
    return r;
}

// The bucket of a record, if the record is sound.
std::optional<TSummaryBucket> oBucketOf(const TBucketRecord& r, std::uint64_t iCovered)
{
    // The span must end within iCovered, the part of the log that the header speaks for. A bucket
    // is made only when a record falls into it, so one without readings is damaged.
    if (r.uCheck != uBucketCheck(r) || r.iFirstByte >= r.iEndByte || r.iEndByte > iCovered ||
        r.nReadings <= 0 || r.nFlagSet < 0 || r.nFlagSet > r.nReadings)
        return std::nullopt;
    TSummaryBucket b{r.iKey, r.iFirstByte, r.iEndByte, {}};
    b.col.nReadings = r.nReadings;
    b.col.nFlagSet = r.nFlagSet;
    for (std::size_t n = 0; n < kNumericChannels; ++n) {
        // A channel may have fewer values than the bucket has readings, but not more. Least and
        // greatest are compared only where there is a value.
        if (r.n[n] < 0 || r.n[n] > r.nReadings || (r.n[n] > 0 && r.iMin[n] > r.iMax[n]))
            return std::nullopt;
        b.col.ch[n] = {r.iMin[n], r.iMax[n], r.liSum[n], r.n[n]};
    }
    return b;
}

// The zone's rules as the summary placed records with them: the offsets at the turns of
// the seasons over the years the program meets.
std::uint64_t uZoneFingerprint()
{
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 1990; y <= 2060; ++y)
        for (int m : {1, 4, 7, 10}) {
            // Noon on the first of January, April, July and October over 71 years, 284 samples. -1
            // stands for an absent offset, so a minute with one offset hashes unlike a repeated
            // one with two.
            const TUtcOffsets o = UtcOffsetsOf(iLocalMinuteOf(TCivilMinute{y, m, 1, 12, 0}));
            const int a[2] = {o.oFirst.value_or(-1), o.oSecond.value_or(-1)};
            h = uFnv(a, sizeof a, h);
        }
    return h;
}

// Fingerprints of the log's first bytes and of those before iCovered.
bool boFingerprints(int fd, std::uint64_t iCovered, std::uint64_t& uHead, std::uint64_t& uTail)
{
    char ac[kFingerprintBytes];
    // A covered part shorter than 4096 bytes is hashed whole, twice: at 1000 bytes both cover 0 to
    // 999, while at 10000 the tail covers 5904 to 9999.
    const std::size_t nHead = std::size_t(std::min<std::uint64_t>(iCovered, kFingerprintBytes));
    if (::pread(fd, ac, nHead, 0) != ssize_t(nHead))
        return false;
    uHead = uFnv(ac, nHead);
    if (::pread(fd, ac, nHead, off_t(iCovered - nHead)) != ssize_t(nHead))
        return false;
    uTail = uFnv(ac, nHead);
    return true;
}

void AddToColumn(THistoryColumn& c, const TLogRecord& r)
{
    ++c.nReadings;
    c.nFlagSet += r.boFlag ? 1 : 0;
    for (std::size_t n = 0; n < kNumericChannels; ++n) {
        if (!r.boHasValue(int(n)))
            continue;
        TChannelColumn& cc = c.ch[n];
        const std::int32_t v = r.iValue[n];
        // The first value replaces the initial 0, which would otherwise pass for a reading: of 5
        // and 7 the least is 5, not 0.
        cc.iMin = cc.n == 0 ? v : std::min(cc.iMin, v);
        cc.iMax = cc.n == 0 ? v : std::max(cc.iMax, v);
        cc.liSum += v;
        ++cc.n;
    }
}

std::int64_t iFloorDiv(std::int64_t a, std::int64_t b)
{
    // C++ division rounds toward zero; this rounds down, so that buckets before 1970 are as wide
    // as the others: -1 by 10 gives 0, less 1 for the unlike signs, so -1.
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

} // namespace

void THistorySummary::Clear()
{
    m_lb.clear();
    m_iBase = 0;
    m_iCovered = 0;
    m_uHead = m_uTail = 0;
    m_iPrevious = kNoMinute;
    m_boSecondPass = false;
    m_iFirstChanged = 0;
}

void THistorySummary::Add(const TLogRecord& r, TRealMinute iAt, std::uint64_t iLineStart,
                          std::uint64_t iLineEnd)
{
    const std::int64_t iKey = iFloorDiv(iAt, kSummaryBucketMinutes);
    // Records come in time order: mostly the last bucket, or a new one after it.
    std::size_t i = m_lb.size();
    if (m_lb.empty() || m_lb.back().iKey < iKey) {
        m_lb.push_back({iKey, iLineStart, iLineEnd, {}});
        i = m_lb.size() - 1;
    } else if (m_lb.back().iKey == iKey) {
        i = m_lb.size() - 1;
    } else {
        // An earlier bucket may be on disk but not held. Making a second one with its key would
        // break the file's rising order, so the earlier ones are read in first.
        if (m_iBase > 0 && iKey < m_lb.front().iKey && !Need(iKey * kSummaryBucketMinutes))
            return; // the summary proved damaged: it is made again at the next Update
        const auto it = std::lower_bound(m_lb.begin(), m_lb.end(), iKey,
                                         [](const TSummaryBucket& b, std::int64_t k) { return b.iKey < k; });
        i = std::size_t(it - m_lb.begin());
        // Insertion moves the later buckets up one place; m_iFirstChanged, lowered to i below,
        // makes sWrite store those again as well.
        if (it == m_lb.end() || it->iKey != iKey)
            m_lb.insert(it, {iKey, iLineStart, iLineEnd, {}});
    }
    TSummaryBucket& b = m_lb[i];
    // A record out of order widens its bucket's span, so spans can overlap and take in lines that
    // belong to other buckets.
    b.iFirstByte = std::min(b.iFirstByte, iLineStart);
    b.iEndByte = std::max(b.iEndByte, iLineEnd);
    AddToColumn(b.col, r);
    m_iFirstChanged = std::min(m_iFirstChanged, i);
}

// Reads the file's buckets from iFrom up to, not including, iTo, and fails as a whole on a short
// read, an unsound record or keys that do not rise. m_sSummaryPath and m_iCovered must be set
// before.
bool THistorySummary::boReadBuckets(std::uint64_t iFrom, std::uint64_t iTo,
                                    std::vector<TSummaryBucket>& lb) const
{
    const TFd f(::open(m_sSummaryPath.c_str(), O_RDONLY | O_CLOEXEC));
    std::vector<TBucketRecord> lr(iTo - iFrom);
    const std::size_t nBytes = lr.size() * sizeof(TBucketRecord);
    if (f.get() < 0 ||
        (nBytes > 0 && ::pread(f.get(), lr.data(), nBytes,
                               off_t(sizeof(THeader) + iFrom * sizeof(TBucketRecord))) != ssize_t(nBytes)))
        return false;
    lb.clear();
    lb.reserve(lr.size());
    for (const TBucketRecord& r : lr) {
        const std::optional<TSummaryBucket> o = oBucketOf(r, m_iCovered);
        if (!o || (!lb.empty() && lb.back().iKey >= o->iKey))
            return false;
        lb.push_back(*o);
    }
    return true;
}

QString THistorySummary::sLoad(const std::string& sPath)
{
    Clear();
    m_sSummaryPath = sPath;
    const TFd f(::open(sPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.get() < 0)
        return errno == ENOENT ? QStringLiteral("there was none")
                               : QString::fromLocal8Bit(std::strerror(errno));
    struct stat st {};
    THeader h{};
    if (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode) || ::pread(f.get(), &h, sizeof h, 0) != sizeof h)
        return QStringLiteral("it could not be read");
    if (std::memcmp(h.acMagic, kMagic, sizeof kMagic) != 0 ||
        h.uChecksum != uFnv(&h, offsetof(THeader, uChecksum)))
        return QStringLiteral("it is no summary of this program's, or damaged");
    if (h.uVersion != kVersion || h.uByteOrder != 0x01020304u || h.uBucketMinutes != kSummaryBucketMinutes ||
        h.uBucketBytes != sizeof(TBucketRecord))
        return QStringLiteral("it is of another form");
    if (h.uDirty != 0)
        return QStringLiteral("it was left half written");
    if (std::uint64_t(st.st_size) != sizeof h + h.nBuckets * sizeof(TBucketRecord))
        return QStringLiteral("its length does not match its header");
    if (h.uZone != uZoneFingerprint())
        return QStringLiteral("it was made with another time zone's rules");
    m_iDevice = h.iDevice;
    m_iInode = h.iInode;
    m_iCovered = h.iCovered;
    // The last bucket only, where the log's new records go; a view reads what it needs.
    m_iBase = h.nBuckets > 0 ? h.nBuckets - 1 : 0;
    if (!boReadBuckets(m_iBase, h.nBuckets, m_lb)) {
        Clear();
        return QStringLiteral("it is damaged");
    }
    m_uHead = h.uHead;
    m_uTail = h.uTail;
    m_iPrevious = h.iPrevious;
    m_boSecondPass = h.uSecondPass != 0;
    m_iFirstChanged = m_lb.size();
    return {};
}

// Makes sure that the buckets from iFrom on are held, reading missing ones in front of m_lb;
// kNoMinute asks for all. On damage it drops everything held, sets m_boDamaged for the next Update
// and returns false.
bool THistorySummary::Need(TRealMinute iFrom)
{
    if (m_iBase == 0)
        return true;
    const std::int64_t iKey = iFrom == kNoMinute ? INT64_MIN : iFloorDiv(iFrom, kSummaryBucketMinutes);
    // Strictly less: a held bucket before iKey proves that those from iKey on are held too.
    if (!m_lb.empty() && m_lb.front().iKey < iKey)
        return true;
    // The first bucket of the file at or after iKey, found by halves among those not held.
    const TFd f(::open(m_sSummaryPath.c_str(), O_RDONLY | O_CLOEXEC));
    std::uint64_t lo = 0, hi = m_iBase;
    while (f.get() >= 0 && lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        std::int64_t iMidKey = 0;
        if (::pread(f.get(), &iMidKey, sizeof iMidKey,
                    off_t(sizeof(THeader) + mid * sizeof(TBucketRecord))) != sizeof iMidKey)
            break;
        if (iMidKey < iKey)
            lo = mid + 1;
        else
            hi = mid;
    }
    // One before, so that a bucket damaged in its key cannot hide the start.
    const std::uint64_t iFirst = lo > 0 ? lo - 1 : 0;
    std::vector<TSummaryBucket> lb;
    // iFirst lies below m_iBase, so a successful read gives at least one bucket and lb.back()
    // exists. Its key must come before the first held one, or the two parts do not join.
    if (f.get() < 0 || !boReadBuckets(iFirst, m_iBase, lb) ||
        (!m_lb.empty() && lb.back().iKey >= m_lb.front().iKey)) {
        Clear();
        m_boDamaged = true;
        return false;
    }
    m_lb.insert(m_lb.begin(), lb.begin(), lb.end());
    // Positions in m_lb shift by the buckets put in front, while m_iBase plus position, a bucket's
    // place in the file, stays the same.
    m_iFirstChanged += lb.size();
    m_iBase = iFirst;
    return true;
}

QString THistorySummary::sWrite(const std::string& sPath, bool boWhole)
{
    THeader h{};
    std::memcpy(h.acMagic, kMagic, sizeof kMagic);
    h.uVersion = kVersion;
    h.uByteOrder = 0x01020304u;
    h.uBucketMinutes = kSummaryBucketMinutes;
    h.uBucketBytes = sizeof(TBucketRecord);
    h.uSecondPass = m_boSecondPass ? 1 : 0;
    h.iDevice = m_iDevice;
    h.iInode = m_iInode;
    h.iCovered = m_iCovered;
    h.uHead = m_uHead;
    h.uTail = m_uTail;
    h.uZone = uZoneFingerprint();
    h.iPrevious = m_iPrevious;
    const auto seal = [](THeader& hh) { hh.uChecksum = uFnv(&hh, offsetof(THeader, uChecksum)); };

    h.nBuckets = m_iBase + m_lb.size();
    // When the log grew only by lines that are not records, no bucket has changed and just the
    // header is written.
    const std::size_t iFrom = boWhole ? 0 : std::min(m_iFirstChanged, m_lb.size());
    std::vector<TBucketRecord> lr;
    lr.reserve(m_lb.size() - iFrom);
    for (std::size_t i = iFrom; i < m_lb.size(); ++i)
        lr.push_back(RecordOf(m_lb[i]));
    const QString sFile = QString::fromLocal8Bit(sPath.c_str());
    if (boWhole) { // made from the log: every bucket is held
        seal(h);
        QByteArray ba(reinterpret_cast<const char*>(&h), sizeof h);
        ba.append(reinterpret_cast<const char*>(lr.data()), qsizetype(lr.size() * sizeof(TBucketRecord)));
        return sWriteFileAtomically(sFile, ba);
    }
    // In place: marked half written until the buckets and the new header are all there.
    std::string sRefused; // a link of another user is not followed
    const TFd f(iOpenForWriting(sPath, O_WRONLY, 0666, sRefused));
    if (f.get() < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    THeader hDirty = h;
    hDirty.uDirty = 1;
    seal(hDirty);
    seal(h);
    const std::size_t nBytes = lr.size() * sizeof(TBucketRecord);
    // m_lb[0] is bucket m_iBase of the file: with m_iBase 50 and iFrom 1, writing starts at bucket
    // 51, counted from 0.
    const off_t iAt = off_t(sizeof h + (m_iBase + iFrom) * sizeof(TBucketRecord));
    // The order matters: the header marked dirty, the buckets, the cut to the exact length that
    // sLoad checks, and the final header last. If a step between fails, uDirty stays 1 in the file
    // and sLoad refuses it.
    if (::pwrite(f.get(), &hDirty, sizeof hDirty, 0) != sizeof hDirty ||
        (nBytes > 0 && ::pwrite(f.get(), lr.data(), nBytes, iAt) != ssize_t(nBytes)) ||
        ::ftruncate(f.get(), off_t(iAt + off_t(nBytes))) != 0 ||
        ::pwrite(f.get(), &h, sizeof h, 0) != sizeof h)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

// u.sWhyMade decides the course: when empty, the summary is extended from m_iCovered; otherwise it
// is cleared and made from byte 0. A log that does not exist is no error and leaves sLogError
// empty.
THistorySummary::TUpdate THistorySummary::Update(const std::string& sLogPath)
{
    TUpdate u;
    const TFd f(::open(sLogPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (f.get() < 0 || ::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (f.get() >= 0 || errno != ENOENT)
            u.sLogError =
                f.get() < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("it is no file");
        Clear();
        m_boLoaded = false;
        return u;
    }
    const std::string sSummary = sPathFor(sLogPath);
    m_sSummaryPath = sSummary;
    if (m_boDamaged) {
        Clear();
        m_boDamaged = false;
        u.sWhyMade = QStringLiteral("it is damaged");
    } else if (!m_boLoaded || m_sLogPath != sLogPath) {
        u.sWhyMade = sLoad(sSummary);
        m_sLogPath = sLogPath;
        m_boLoaded = true;
    }
    // Still the log that was summarised, and no shorter?
    std::uint64_t uHead = 0, uTail = 0;
    if (u.sWhyMade.isEmpty() && m_iCovered > 0) {
        // Device and inode tell a log replaced under the same name; the hashes below tell one
        // whose first or last covered bytes were rewritten in place.
        if (m_iDevice != std::uint64_t(st.st_dev) || m_iInode != std::uint64_t(st.st_ino))
            u.sWhyMade = QStringLiteral("the log is another file");
        else if (std::uint64_t(st.st_size) < m_iCovered)
            u.sWhyMade = QStringLiteral("the log is shorter than what was summarised");
        else if (!boFingerprints(f.get(), m_iCovered, uHead, uTail) || uHead != m_uHead || uTail != m_uTail)
            u.sWhyMade = QStringLiteral("the log's bytes differ from those summarised");
    }
    const bool boMake = !u.sWhyMade.isEmpty();
    if (boMake)
        Clear();
    m_iDevice = std::uint64_t(st.st_dev);
    m_iInode = std::uint64_t(st.st_ino);
    const std::uint64_t iFrom = m_iCovered;
    m_iFirstChanged = m_lb.size();

    TUtcOffsetTracker offsets;
    // Without the earlier state, a log that grew in the middle of a repeated hour's second pass
    // would have its new records placed in the first.
    offsets.Restore({m_iPrevious, m_boSecondPass});
    std::uint64_t iEnd = iFrom;
    const TLogScan scan =
        ScanDataLogSpan(sLogPath, iFrom, std::uint64_t(st.st_size),
                        [&](const TLogRecord& r, std::uint64_t iStart, std::uint64_t iLineEnd) {
                            Add(r, offsets.iRealMinuteOf(r), iStart, iLineEnd);
                            iEnd = iLineEnd;
                        });
    if (!scan.boOpened) {
        u.sLogError = QString::fromStdString(scan.sError);
        Clear();
        m_boLoaded = false;
        return u;
    }
    // Need has cleared the buckets in mid-scan, so those held now cover only part of the log. The
    // second call sees m_boDamaged and starts from byte 0; m_iBase is then 0, where Need returns
    // at once, so it does not recur again.
    if (m_boDamaged) // an earlier bucket, read for a record out of order, proved damaged
        return Update(sLogPath);
    // Lines that are not records count as read too; an unfinished last line waits.
    iEnd = std::max(iEnd, scan.iWholeLinesEnd);
    const bool boGrew = iEnd > m_iCovered;
    m_iCovered = iEnd;
    const TUtcOffsetTracker::TState state = offsets.State();
    m_iPrevious = state.iPrevious;
    m_boSecondPass = state.boSecondPass;
    // A newly made summary is written even for an empty log, so that the next load finds one.
    if (!boMake && !boGrew) {
        u.e = EUpdate::UpToDate;
        return u;
    }
    // The tail moves with m_iCovered, so the hashes are taken again before sWrite puts them in the
    // header.
    boFingerprints(f.get(), m_iCovered, m_uHead, m_uTail);
    u.e = boMake ? EUpdate::Made : EUpdate::Extended;
    u.sWriteError = sWrite(sSummary, boMake);
    m_iFirstChanged = m_lb.size();
    return u;
}

// Gives the stretch of the log that holds the buckets touching the range, or nothing when none
// does. It may take in lines of other times, so the caller has to filter by minute.
std::optional<std::pair<std::uint64_t, std::uint64_t>> THistorySummary::oByteSpan(const TTimeRange& range)
{
    Need(range.iFrom);
    const std::int64_t iKeyFrom = iFloorDiv(range.iFrom, kSummaryBucketMinutes);
    // iTo is not included: with buckets of 10 minutes, 1000 to 1020 ends in bucket 101, not 102.
    const std::int64_t iKeyTo = iFloorDiv(range.iTo - 1, kSummaryBucketMinutes);
    auto it = std::lower_bound(m_lb.begin(), m_lb.end(), iKeyFrom,
                               [](const TSummaryBucket& b, std::int64_t k) { return b.iKey < k; });
    std::optional<std::pair<std::uint64_t, std::uint64_t>> o;
    for (; it != m_lb.end() && it->iKey <= iKeyTo; ++it)
        o = o ? std::pair{std::min(o->first, it->iFirstByte), std::max(o->second, it->iEndByte)}
              : std::pair{it->iFirstByte, it->iEndByte};
    return o;
}

QString THistorySummary::FillColumns(const std::string& sLogPath, THistoryColumns& cols)
{
    const TTimeRange& range = cols.Range();
    // The 180 minutes of lead match what readLog asks for below, so its calls to oByteSpan find
    // their buckets held.
    if (!Need(range.iFrom - 180)) {
        // The summary proved damaged: the log alone, this once.
        TUtcOffsetTracker offsets;
        const TLogScan scan =
            ScanDataLog(sLogPath, [&](const TLogRecord& r) { cols.Add(r, offsets.iRealMinuteOf(r)); });
        return scan.boOpened ? QString() : QString::fromStdString(scan.sError);
    }
    // Whole buckets where a column holds at least one; the rest from the log.
    const bool boBuckets = range.liMinutes() >= std::int64_t(cols.nColumns()) * kSummaryBucketMinutes;
    TTimeRange inner{range.iFrom, range.iFrom};
    if (boBuckets) {
        // The start is rounded up and the end down to bucket borders: with buckets of 10 minutes,
        // 1003 to 1027 gives 1010 to 1020, leaving 1003 to 1010 and 1020 to 1027 to the log.
        inner.iFrom =
            iFloorDiv(range.iFrom + kSummaryBucketMinutes - 1, kSummaryBucketMinutes) * kSummaryBucketMinutes;
        inner.iTo =
            std::max(inner.iFrom, iFloorDiv(range.iTo, kSummaryBucketMinutes) * kSummaryBucketMinutes);
        auto it = std::lower_bound(m_lb.begin(), m_lb.end(), inner.iFrom / kSummaryBucketMinutes,
                                   [](const TSummaryBucket& b, std::int64_t k) { return b.iKey < k; });
        for (; it != m_lb.end() && it->iKey * kSummaryBucketMinutes < inner.iTo; ++it)
            cols.AddColumn(it->col, it->iKey * kSummaryBucketMinutes);
    }
    // The edges: what lies outside the whole buckets. The log is read from three hours
    // earlier, so that the offsets of a repeated hour are told from the records before.
    QString sWhy;
    const auto readLog = [&](const TTimeRange& part) {
        if (part.liMinutes() <= 0 || !sWhy.isEmpty())
            return;
        const std::optional<std::pair<std::uint64_t, std::uint64_t>> oSpan =
            oByteSpan({part.iFrom - 180, part.iTo});
        if (!oSpan)
            return;
        TUtcOffsetTracker offsets;
        const TLogScan scan = ScanDataLogSpan(sLogPath, oSpan->first, oSpan->second,
                                              [&](const TLogRecord& r, std::uint64_t, std::uint64_t) {
                                                  const TRealMinute iAt = offsets.iRealMinuteOf(r);
                                                  // Drops the three hours of lead and whatever else
                                                  // the span takes in; otherwise a reading already
                                                  // counted in a whole bucket would count twice.
                                                  if (part.boHolds(iAt))
                                                      cols.Add(r, iAt);
                                              });
        if (!scan.boOpened)
            sWhy = QString::fromStdString(scan.sError);
    };
    if (inner.liMinutes() <= 0) {
        readLog(range);
    } else {
        readLog({range.iFrom, inner.iFrom});
        readLog({inner.iTo, range.iTo});
    }
    return sWhy;
}
