#include "cycle/PageLines.h"

#include "files/AsciiText.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string_view>

namespace {

bool boUrlCarries(unsigned char c)
{
    return c > 0x20 && c < 0x7F && std::string_view("<>\"\\^`{|}").find(char(c)) == std::string_view::npos;
}

} // namespace

namespace {

constexpr char kacHex[] = "0123456789ABCDEF";

bool boHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Where the authority of a host box or address starts: after the first "://" when
// nothing of a path comes before it. The scheme's letters are not checked, so a misspelt
// one hides no login either; "admin:pw@host" has no "//" after its colon, so "admin" is
// no scheme.
std::size_t iAuthorityStart(std::string_view s)
{
    if (const std::size_t i = s.find("://"); i != std::string_view::npos && i < s.find_first_of("/?#"))
        return i + 3;
    return 0;
}

// A byte of a user name or password as a URL carries it: unreserved and sub-delimiter
// characters as they are, an escape "%XX" as the user wrote it, anything else escaped.
void AppendUserInfoPart(std::string& sURL, std::string_view sPart)
{
    for (std::size_t i = 0; i < sPart.size(); ++i) {
        const char c = sPart[i];
        const auto b = static_cast<unsigned char>(c);
        const bool boPlain = (b < 0x80 && std::isalnum(b)) ||
                             std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
        const bool boEscape =
            c == '%' && i + 2 < sPart.size() && boHexDigit(sPart[i + 1]) && boHexDigit(sPart[i + 2]);
        if (boPlain || boEscape) {
            sURL += c;
        } else {
            sURL += '%';
            sURL += kacHex[b >> 4];
            sURL += kacHex[b & 0x0F];
        }
    }
}

} // namespace

std::string sBuildPageURL(const std::string& sHost, const std::string& sPage)
{
    const std::string_view sBox = sTrimmedBlanks(sHost);
    // The login is everything before the last "@", whatever it holds ("#", "/", "?", "@"
    // and ":" in a password included): escaped, so that the URL's reader takes it whole.
    const std::size_t iAuthority = iAuthorityStart(sBox);
    const std::size_t iAt = sBox.rfind('@');
    std::string sURL;
    if (iAt != std::string_view::npos && iAt >= iAuthority) {
        const std::string_view sLogin = sBox.substr(iAuthority, iAt - iAuthority);
        const std::size_t iColon = sLogin.find(':');
        sURL.append(sBox.substr(0, iAuthority));
        AppendUserInfoPart(sURL, sLogin.substr(0, iColon));
        if (iColon != std::string_view::npos) {
            sURL += ':';
            AppendUserInfoPart(sURL, sLogin.substr(iColon + 1));
        }
        sURL.append(sBox.substr(iAt));
    } else {
        sURL = std::string(sBox);
    }
    if (sURL.empty() || (sURL.back() != '/' && sURL.back() != '\\'))
        sURL += '/';
    for (const char c : sPage) {
        const auto b = static_cast<unsigned char>(c);
        if (boUrlCarries(b)) {
            sURL += c;
        } else {
            sURL += '%';
            sURL += kacHex[b >> 4];
            sURL += kacHex[b & 0x0F];
        }
    }
    return sURL;
}

std::string sAddressForShow(std::string_view sHostBox)
{
    const std::size_t iAuthority = iAuthorityStart(sHostBox);
    const std::size_t iAt = sHostBox.rfind('@');
    if (iAt == std::string_view::npos || iAt < iAuthority)
        return std::string(sHostBox);
    const std::string_view sLogin = sHostBox.substr(iAuthority, iAt - iAuthority);
    const std::size_t iColon = sLogin.find(':');
    std::string s(sHostBox.substr(0, iAuthority));
    if (iColon != std::string_view::npos)
        s.append(sLogin.substr(0, iColon + 1));
    s.append("***");
    s.append(sHostBox.substr(iAt));
    return s;
}

std::string sPageAddressForShow(const std::string& sHost, const std::string& sPage)
{
    return sBuildPageURL(sAddressForShow(sTrimmedBlanks(sHost)), sPage);
}

namespace {

// Calls onLine(iStart, iEnd) for each line of sPage in turn until it returns false. The next
// CR and the next LF are each found by memchr and looked for again only once the walk has
// passed them: a page of LF lines is searched for CR once.
template <class TOnLine> void WalkPageLines(std::string_view sPage, TOnLine onLine)
{
    constexpr std::size_t npos = std::string_view::npos;
    std::size_t iStart = 0;
    std::size_t iCR = sPage.find('\r'), iLF = sPage.find('\n');
    while (iStart < sPage.size()) {
        if (iCR != npos && iCR < iStart)
            iCR = sPage.find('\r', iStart);
        if (iLF != npos && iLF < iStart)
            iLF = sPage.find('\n', iStart);
        const std::size_t iBreak = std::min(iCR, iLF);
        if (iBreak == npos) {
            onLine(iStart, sPage.size());
            return;
        }
        if (!onLine(iStart, iBreak))
            return;
        iStart = iBreak + 1;
        if (sPage[iBreak] == '\r' && iStart < sPage.size() && sPage[iStart] == '\n')
            ++iStart;
    }
}

} // namespace

TPageHead udrSplitPageHead(std::string_view sPage, std::size_t nMax)
{
    TPageHead head;
    WalkPageLines(sPage, [&](std::size_t iStart, std::size_t iEnd) {
        if (head.lsLines.size() < nMax)
            head.lsLines.emplace_back(sPage.substr(iStart, iEnd - iStart));
        else
            ++head.nMore;
        return true;
    });
    return head;
}

TPageFmtAndData udrTakeFmtAndDataLines(std::string_view sPage, std::uint8_t bFmtLineIndex)
{
    const std::size_t iFmt = bFmtLineIndex;
    TPageFmtAndData udr;
    std::string_view sFmt;
    WalkPageLines(sPage, [&](std::size_t iStart, std::size_t iEnd) {
        const std::size_t iLine = udr.nLines++;
        if (iLine == iFmt)
            sFmt = sPage.substr(iStart, iEnd - iStart);
        if (iLine != iFmt + 1)
            return true;
        udr.oLines = TFmtAndDataLines{std::string(sFmt), std::string(sPage.substr(iStart, iEnd - iStart))};
        return false;
    });
    return udr;
}

std::vector<std::string> SplitPageLines(std::string_view sPage)
{
    return udrSplitPageHead(sPage, std::numeric_limits<std::size_t>::max()).lsLines;
}

std::optional<TFmtAndDataLines> oTakeFmtAndDataLines(const std::vector<std::string>& lsPage,
                                                     std::uint8_t bFmtLineIndex)
{
    const std::size_t iFmt = bFmtLineIndex;
    if (iFmt + 1 >= lsPage.size())
        return std::nullopt;
    return TFmtAndDataLines{lsPage[iFmt], lsPage[iFmt + 1]};
}
