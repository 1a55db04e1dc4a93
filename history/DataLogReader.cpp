#include "history/DataLogReader.h"

#include "files/DataLog.h"
#include "files/FileDescriptor.h"
#include "files/IntegerText.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool boDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads only the first two characters, so a longer tail may be passed; both must already be known
// to be digits.
int iTwoDigits(std::string_view s)
{
    return (s[0] - '0') * 10 + (s[1] - '0');
}

} // namespace

// Read from the end, because only the year varies in length. "25a07n45" has minute 45, hour n =
// 13, day 07, month a = 10 and year 25, which is 2025-10-07 13:45.
std::optional<TLocalMinute> oParseKepMinute(std::string_view s)
{
    // <year - 2000><month 1-9abc><day dd><hour a-x><minute mm>
    if (s.size() < 7)
        return std::nullopt;
    const std::size_t n = s.size();
    const char cHour = s[n - 3];
    if (cHour < 'a' || cHour > 'x' || !boDigit(s[n - 2]) || !boDigit(s[n - 1]) || !boDigit(s[n - 5]) ||
        !boDigit(s[n - 4]))
        return std::nullopt;
    const int iMinute = iTwoDigits(s.substr(n - 2));
    const int iDay = iTwoDigits(s.substr(n - 5));
    const char cMonth = s[n - 6];
    int iMonth = 0;
    if (cMonth >= '1' && cMonth <= '9')
        iMonth = cMonth - '0';
    else if (cMonth >= 'a' && cMonth <= 'c')
        iMonth = cMonth - 'a' + 10;
    else
        return std::nullopt;
    std::string_view sYear = s.substr(0, n - 6);
    // At least seven characters leave at least one for the year, so front() is valid. A minus
    // counts back from 2000: "-5" is 1995.
    const bool boNegative = sYear.front() == '-';
    if (boNegative)
        sYear.remove_prefix(1);
    // Rejects a lone minus, and four digits at most keep the sum within int.
    if (sYear.empty() || sYear.size() > 4)
        return std::nullopt;
    int iYear = 0;
    for (char c : sYear) {
        if (!boDigit(c))
            return std::nullopt;
        iYear = iYear * 10 + (c - '0');
    }
    iYear = 2000 + (boNegative ? -iYear : iYear);
    if (iMinute > 59 || !boValidDate(iYear, iMonth, iDay))
        return std::nullopt;
    return iLocalMinuteOf(TCivilMinute{iYear, iMonth, iDay, cHour - 'a', iMinute});
}

namespace {

// A field of blanks, an optional sign and decimal digits, as devices send them, is read
// directly; the other forms of integer text go the general way. False when the field is
// no whole number from liMin to liMax. (A flag and an out value rather than an optional:
// this runs six times for each of a year's million lines.)
inline bool boFieldValue(std::string_view s, std::int64_t liMin, std::int64_t liMax, std::int64_t& v)
{
    const char* p = s.data();
    const char* const pEnd = p + s.size();
    while (p < pEnd && *p == ' ')
        ++p;
    const bool boNegative = p < pEnd && *p == '-';
    p += p < pEnd && (*p == '-' || *p == '+') ? 1 : 0;
    const std::ptrdiff_t nDigits = pEnd - p;
    v = 0;
    // Eighteen digits cannot overflow 64 bits; a longer field goes the general way, which
    // checks every step.
    unsigned uNotDigit = nDigits > 0 && nDigits <= 18 ? 0 : 1;
    for (; p < pEnd && !uNotDigit; ++p) {
        // A character below '0' wraps round to a huge unsigned number, so the one test d > 9
        // catches both sides.
        const unsigned d = unsigned(*p) - unsigned('0');
        uNotDigit |= d > 9 ? 1 : 0;
        v = v * 10 + std::int64_t(d);
    }
    if (uNotDigit) {
        // Parses the whole field afresh; the partial sum in v is dropped.
        const std::optional<std::int64_t> o = oParseIntegerText(s, liMin, liMax);
        v = o.value_or(0);
        return o.has_value();
    }
    v = boNegative ? -v : v;
    // Out of range, v still holds the number: "300" with limits 0 to 255 returns false and leaves
    // 300. Callers must test the result before using v.
    return v >= liMin && v <= liMax;
}

// Where the commas of s are (the first nMax of them), and how many it holds. Reads eight
// bytes at a time: a record is read for each of a year's million lines.
std::size_t nCommasIn(std::string_view s, std::size_t* aiComma, std::size_t nMax)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kCommas = kOnes * ',';
    constexpr std::uint64_t kLow7 = kOnes * 0x7F;
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += 8) {
        std::uint64_t w = 0;
        if (s.size() - i >= 8) {
            std::memcpy(&w, s.data() + i, 8);
        } else {
            unsigned char ab[8] = {}; // the bytes past the end stay 0, no comma
            for (std::size_t k = i; k < s.size(); ++k)
                ab[k - i] = static_cast<unsigned char>(s[k]);
            std::memcpy(&w, ab, 8);
        }
        // Puts the first character in the lowest byte, which the bit count below relies on.
        if constexpr (std::endian::native == std::endian::big)
            w = __builtin_bswap64(w);
        const std::uint64_t x = w ^ kCommas;                    // 0 in the bytes that are commas
        // A comma byte is 0 in x and gives 0x7F before the inversion, so 0x80 after it. Any other
        // byte has its top bit set by the addition or by x itself, and gives 0. The sum is at most
        // 0xFE, so nothing carries into the next byte.
        std::uint64_t m = ~(((x & kLow7) + kLow7) | x | kLow7); // the top bit of each such byte
        // Clearing the lowest set bit each time yields the commas in text order. The third byte's
        // mark is bit 23, and 23 / 8 is index 2. Counting goes on past nMax, so the caller can
        // tell that there are too many.
        for (; m != 0; m &= m - 1, ++n)
            if (n < nMax)
                aiComma[n] = i + std::size_t(std::countr_zero(m)) / 8;
    }
    return n;
}

// The last time stamp read and its minute: consecutive records mostly share one.
struct TStampCache {
    std::string sStamp;
    TLocalMinute iMinute = 0;
};

// Reads the record in sLine into r; false when the line is none.
bool boParseRecord(std::string_view sLine, TStampCache& cache, TLogRecord& r)
{
    constexpr int kFields = 3 + kNumericChannels + 2;
    std::size_t aiComma[kFields];
    if (nCommasIn(sLine, aiComma, kFields - 1) != kFields - 1)
        return false; // a record has exactly kFields - 1 commas
    aiComma[kFields - 1] = sLine.size();
    std::string_view sField[kFields];
    const int nFields = kFields;
    for (int i = 0, iStart = 0; i < kFields; iStart = int(aiComma[i]) + 1, ++i)
        sField[i] = std::string_view(sLine.data() + iStart, aiComma[i] - std::size_t(iStart));
    if (nFields != kFields || sField[2] != "255" || sField[7].size() != 1)
        return false;
    if (sField[0] != cache.sStamp) {
        const std::optional<TLocalMinute> oMinute = oParseKepMinute(sField[0]);
        if (!oMinute)
            return false;
        cache.sStamp = sField[0];
        cache.iMinute = *oMinute;
    }
    std::int64_t v = 0;
    if (!boFieldValue(sField[1], 0, 255, v) || !boFieldValue(sField[8], 0, INT64_MAX, r.liCycle))
        return false;

    r.iMinute = cache.iMinute;
    r.bValid = 0;
    for (int i = 0; i < kNumericChannels; ++i) {
        const bool boValue = boFieldValue(sField[3 + i], INT32_MIN, INT32_MAX, v);
        r.iValue[std::size_t(i)] = boValue ? std::int32_t(v) : 0;
        r.bValid |= std::uint8_t(boValue ? 1u << i : 0u);
    }
    r.boFlag = sField[7][0] != '0';
    unsigned uControl = 0;
    for (char c : sLine)
        uControl |= static_cast<unsigned char>(c) < 0x20 && c != '\t' ? 1u : 0u;
    r.boControlBytes = uControl != 0;
    return true;
}

// Opens the file at sPath for reading when it is a regular file; otherwise -1 with the
// reason in sError. The open does not wait: a FIFO at the name would hold it until
// someone writes.
int iOpenLogForReading(const std::string& sPath, std::string& sError)
{
    const int fd = ::open(sPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        sError = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        sError = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

// Gathers the start of a line that a chunk ended inside, up to the cap: a longer line is
// dropped as it comes (it is no record) and counted once its end is found.
struct TLineCarry {
    std::string s;
    bool boTooLong = false;

    bool boEmpty() const { return s.empty() && !boTooLong; }
    void Append(const char* p, const char* pEnd)
    {
        if (boTooLong)
            return;
        if (s.size() + std::size_t(pEnd - p) > kMaxLogLineBytes) {
            boTooLong = true;
            s.clear();
            s.shrink_to_fit();
            return;
        }
        s.append(p, pEnd);
    }
};

// Takes one complete line (without its line end): counts it and passes a record on.
struct TLineSink {
    // Both references must outlive the sink.
    const std::function<void(const TLogRecord&)>& onRecord;
    TLogScan& scan;
    TLocalMinute iLatest = kNoMinute; // latest record time of the lines taken
    TStampCache cache;
    TLogRecord rec; // reused, line after line

    void Take(std::string_view sLine)
    {
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.remove_suffix(1);
        ++scan.nLines;
        if (boParseRecord(sLine, cache, rec)) {
            ++scan.nRecords;
            // Keeps the maximum, since a later line may carry an earlier time.
            if (rec.iMinute > iLatest)
                iLatest = rec.iMinute;
            onRecord(rec);
            return;
        }
        // A run heading is no record either, so it counts both here and in nRuns. Each line taken
        // adds one to nLines and one to either nRecords or nSkipped.
        ++scan.nSkipped;
        if (sLine == kRunHeadingLines[0])
            ++scan.nRuns;
    }

    // The line that ends at pNl, whose start the carry may hold; the carry is emptied.
    void TakeEnd(TLineCarry& carry, const char* p, const char* pNl)
    {
        if (carry.boEmpty()) {
            if (std::size_t(pNl - p) > kMaxLogLineBytes)
                TakeTooLong();
            else
                Take(std::string_view(p, std::size_t(pNl - p)));
            return;
        }
        carry.Append(p, pNl);
        if (carry.boTooLong)
            TakeTooLong();
        else
            Take(carry.s);
        carry.s.clear();
        carry.boTooLong = false;
    }
    void TakeTooLong()
    {
        ++scan.nLines;
        ++scan.nSkipped;
        ++scan.nTooLong;
    }
};

} // namespace

std::optional<TLogRecord> oParseLogRecord(std::string_view sLine)
{
    TStampCache cache;
    TLogRecord r;
    if (!boParseRecord(sLine, cache, r))
        return std::nullopt;
    return r;
}
TLogScan ScanDataLog(const std::string& sPath, const std::function<void(const TLogRecord&)>& onRecord,
                     TLogCursor* pCursor, TLocalMinute iWantFrom)
{
    TLogScan scan;
    const TFd f(iOpenLogForReading(sPath, scan.sError));
    if (f.get() < 0)
        return scan;
    struct stat st {};
    ::fstat(f.get(), &st);
    scan.boOpened = true;

    std::uint64_t iOffset = 0;
    if (pCursor) {
        const bool boSameFile = pCursor->iDevice == std::uint64_t(st.st_dev) &&
                                pCursor->iInode == std::uint64_t(st.st_ino) &&
                                pCursor->iOffset <= std::uint64_t(st.st_size);
        if (!boSameFile)
            *pCursor = TLogCursor{0, std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), kNoMinute};
        iOffset = pCursor->iOffset;
        if (iOffset > 0 && ::lseek(f.get(), off_t(iOffset), SEEK_SET) < 0) {
            scan.boOpened = false;
            scan.sError = std::strerror(errno);
            return scan;
        }
    }
    ::posix_fadvise(f.get(), off_t(iOffset), 0, POSIX_FADV_SEQUENTIAL);

    TLineSink sink{onRecord, scan, kNoMinute, {}, {}};
    bool boCursorMoves = pCursor != nullptr && pCursor->iPrefixLatest < iWantFrom;
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<char> buf(kChunk);
    TLineCarry carry; // the start of a line that the last chunk ended inside
    std::uint64_t nCarried = 0;
    while (true) {
        const ssize_t nRead = ::read(f.get(), buf.data(), buf.size());
        if (nRead < 0) {
            if (errno == EINTR)
                continue;
            scan.boOpened = false;
            scan.sError = std::strerror(errno);
            return scan;
        }
        if (nRead == 0)
            break;
        const char* p = buf.data();
        const char* const pEnd = p + nRead;
        while (p < pEnd) {
            const char* pNl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(pEnd - p)));
            if (!pNl) {
                nCarried += std::uint64_t(pEnd - p);
                carry.Append(p, pEnd);
                break;
            }
            std::uint64_t nLineBytes = std::uint64_t(pNl - p) + 1 + nCarried;
            nCarried = 0;
            sink.TakeEnd(carry, p, pNl);
            iOffset += nLineBytes;
            if (boCursorMoves) {
                if (sink.iLatest >= iWantFrom) {
                    boCursorMoves = false;
                } else {
                    pCursor->iOffset = iOffset;
                    pCursor->iPrefixLatest = std::max(pCursor->iPrefixLatest, sink.iLatest);
                }
            }
            p = pNl + 1;
        }
    }
    scan.boUnfinishedLastLine = !carry.boEmpty();
    return scan;
}

TLogScan ScanDataLogSpan(
    const std::string& sPath, std::uint64_t iFrom, std::uint64_t iTo,
    const std::function<void(const TLogRecord&, std::uint64_t iLineStart, std::uint64_t iLineEnd)>& onRecord)
{
    TLogScan scan;
    const TFd f(iOpenLogForReading(sPath, scan.sError));
    if (f.get() < 0)
        return scan;
    struct stat st {};
    ::fstat(f.get(), &st);
    scan.boOpened = true;
    scan.iWholeLinesEnd = iFrom;
    iTo = std::min(iTo, std::uint64_t(st.st_size));
    if (iFrom >= iTo)
        return scan;
    ::posix_fadvise(f.get(), off_t(iFrom), off_t(iTo - iFrom), POSIX_FADV_SEQUENTIAL);
    std::uint64_t iLineStart = iFrom;
    // One sink for the whole span, so that its stamp cache carries from line to line.
    std::uint64_t iLineEnd = 0;
    const std::function<void(const TLogRecord&)> onOne = [&](const TLogRecord& r) {
        onRecord(r, iLineStart, iLineEnd);
    };
    TLineSink sink{onOne, scan, kNoMinute, {}, {}};
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<char> buf(kChunk);
    TLineCarry carry;
    std::uint64_t iPos = iFrom;
    while (iPos < iTo) {
        const ssize_t nRead = ::pread(f.get(), buf.data(),
                                      std::size_t(std::min<std::uint64_t>(kChunk, iTo - iPos)), off_t(iPos));
        if (nRead < 0) {
            if (errno == EINTR)
                continue;
            scan.boOpened = false;
            scan.sError = std::strerror(errno);
            return scan;
        }
        if (nRead == 0)
            break;
        const char* p = buf.data();
        const char* const pEnd = p + nRead;
        while (p < pEnd) {
            const char* pNl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(pEnd - p)));
            if (!pNl) {
                carry.Append(p, pEnd);
                break;
            }
            iLineEnd = iPos + std::uint64_t(pNl - buf.data()) + 1;
            sink.TakeEnd(carry, p, pNl);
            iLineStart = iLineEnd;
            scan.iWholeLinesEnd = iLineEnd;
            p = pNl + 1;
        }
        iPos += std::uint64_t(nRead);
    }
    scan.boUnfinishedLastLine = !carry.boEmpty();
    return scan;
}

// Adds to the counts already in scan and does not reset them. The lines must come without their
// newline.
void ScanLogLines(const std::vector<std::string>& lsLines,
                  const std::function<void(const TLogRecord&)>& onRecord, TLogScan& scan)
{
    TLineSink sink{onRecord, scan, kNoMinute, {}, {}};
    for (const std::string& s : lsLines)
        sink.Take(s);
}
