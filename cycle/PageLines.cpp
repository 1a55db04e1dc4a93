#include "cycle/PageLines.h"

#include "files/AsciiText.h"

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

std::vector<std::string> SplitPageLines(std::string_view sPage)
{
    std::vector<std::string> ls;
    std::size_t iStart = 0;
    for (std::size_t i = 0; i < sPage.size(); ++i) {
        const char c = sPage[i];
        if (c != '\r' && c != '\n')
            continue;
        ls.emplace_back(sPage.substr(iStart, i - iStart));
        if (c == '\r' && i + 1 < sPage.size() && sPage[i + 1] == '\n')
            ++i;
        iStart = i + 1;
    }
    if (iStart < sPage.size())
        ls.emplace_back(sPage.substr(iStart));
    return ls;
}

std::optional<TFmtAndDataLines> oTakeFmtAndDataLines(const std::vector<std::string>& lsPage,
                                                     std::uint8_t bFmtLineIndex)
{
    const std::size_t iFmt = bFmtLineIndex;
    if (iFmt + 1 >= lsPage.size())
        return std::nullopt;
    return TFmtAndDataLines{lsPage[iFmt], lsPage[iFmt + 1]};
}
