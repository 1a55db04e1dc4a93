#pragma once
// The watched page as the program reads it: its address, built from the host and page
// boxes, and its lines, kept as the device's bytes so that positions count bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "192.168.1.20" and "index.htm" give "192.168.1.20/index.htm"; a host that already ends
// in "/" or a backslash gets no "/" added. Blanks around the host are dropped; bytes of the
// page name that a URL cannot carry (blanks, controls, non-ASCII, "<>\"\\^`{|}") are
// percent-encoded, and a "%" already there is kept as the user wrote it. A login in the
// host box is everything before its last "@" (after a scheme, if any): user name and
// password, split at the first ":", are each escaped but for letters, digits, "-._~",
// "!$&'()*+,;=" and escapes "%XX" already there, so "admin:se#cr/et@host" reaches the
// device with the password "se#cr/et".
std::string sBuildPageURL(const std::string& sHost, const std::string& sPage);

// The host box as the program shows it (metrics, page, windows, memos, terminal lines): a
// login in front of the host is masked, because the host box may carry one for the
// device ("admin:s3cret@192.168.1.20" sends that login) and a password must not be shown.
// The login is everything before the last "@", whatever it holds: "admin:s3cret@host"
// gives "admin:***@host", "a:b#c/d@host" gives "a:***@host"; a login without a colon may
// be a token as a whole, so "token@host" gives "***@host". With or without a scheme
// ("http://admin:pw@host" gives "http://admin:***@host"; whatever stands before the first
// "://" counts as the scheme, unchecked). Anything else is kept byte for byte.
std::string sAddressForShow(std::string_view sHostBox);
// The page's address as shown: the host box masked, then the page as sBuildPageURL adds it.
std::string sPageAddressForShow(const std::string& sHost, const std::string& sPage);

// Lines end at CR LF, LF or CR. A break at the very end closes the last line and opens
// no new one, so "a\r\nb\r\n" is two lines. Every other byte, NUL included, stays in its line.
std::vector<std::string> SplitPageLines(std::string_view sPage);

// The first nMax lines of sPage as SplitPageLines cuts them, and how many more it has: a
// page of a million empty lines costs no more than its bytes.
struct TPageHead {
    std::vector<std::string> lsLines;
    std::size_t nMore = 0;
};
TPageHead udrSplitPageHead(std::string_view sPage, std::size_t nMax);

struct TFmtAndDataLines {
    std::string sFmtLine;
    std::string sDataLine;
};

// The format line at index bFmtLineIndex (from 0) and the data line after it; nothing
// when the page has too few lines for both.
std::optional<TFmtAndDataLines> oTakeFmtAndDataLines(const std::vector<std::string>& lsPage,
                                                     std::uint8_t bFmtLineIndex);

// The same two lines straight from the page, no other line set up; nLines is the page's
// count of lines when they are not there (so many as were passed when they are).
struct TPageFmtAndData {
    std::optional<TFmtAndDataLines> oLines;
    std::size_t nLines = 0;
};
TPageFmtAndData udrTakeFmtAndDataLines(std::string_view sPage, std::uint8_t bFmtLineIndex);
