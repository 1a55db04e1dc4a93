#include "cycle/PageLines.h"

#include "files/AsciiText.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

bool boUrlCarries(unsigned char c)
{
    return c > 0x20 && c < 0x7F && std::string_view("<>\"\\^`{|}").find(char(c)) == std::string_view::npos;
}

} // namespace

std::string sBuildPageURL(const std::string& sHost, const std::string& sPage)
{
    std::string sURL(sTrimmedBlanks(sHost));
    if (sURL.empty() || (sURL.back() != '/' && sURL.back() != '\\'))
        sURL += '/';
    static constexpr char kacHex[] = "0123456789ABCDEF";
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

std::string sAddressForShow(std::string_view sUrlOrHost)
{
    // The authority starts after the first "://" when nothing of a path comes before it;
    // the scheme's letters are not checked, so a misspelt one hides no login either.
    // "admin:pw@host" has no "//" after its colon, so "admin" is no scheme.
    std::size_t iAuthority = 0;
    if (const std::size_t i = sUrlOrHost.find("://");
        i != std::string_view::npos && i < sUrlOrHost.find_first_of("/?#"))
        iAuthority = i + 3;
    const std::size_t iAuthorityEnd =
        std::min(sUrlOrHost.find_first_of("/?#", iAuthority), sUrlOrHost.size());
    const std::string_view sAuthority = sUrlOrHost.substr(iAuthority, iAuthorityEnd - iAuthority);
    const std::size_t iAt = sAuthority.rfind('@');
    if (iAt == std::string_view::npos)
        return std::string(sUrlOrHost);
    const std::string_view sLogin = sAuthority.substr(0, iAt);
    const std::size_t iColon = sLogin.find(':');
    std::string s(sUrlOrHost.substr(0, iAuthority));
    if (iColon != std::string_view::npos)
        s.append(sLogin.substr(0, iColon + 1));
    s.append("***");
    s.append(sUrlOrHost.substr(iAuthority + iAt));
    return s;
}

TPageHead udrSplitPageHead(std::string_view sPage, std::size_t nMax)
{
    TPageHead head;
    std::size_t iStart = 0;
    const auto EndLine = [&](std::size_t iEnd) {
        if (head.lsLines.size() < nMax)
            head.lsLines.emplace_back(sPage.substr(iStart, iEnd - iStart));
        else
            ++head.nMore;
    };
    for (std::size_t i = 0; i < sPage.size(); ++i) {
        const char c = sPage[i];
        if (c != '\r' && c != '\n')
            continue;
        EndLine(i);
        if (c == '\r' && i + 1 < sPage.size() && sPage[i + 1] == '\n')
            ++i;
        iStart = i + 1;
    }
    if (iStart < sPage.size())
        EndLine(sPage.size());
    return head;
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
