// The page's address and its lines.

#include "cycle/PageLines.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

TEST(PageLines, BuildsTheAddressFromHostAndPage)
{
    struct TCase {
        std::string sHost, sPage, sURL;
    };
    for (const TCase& c : std::vector<TCase>{
             {"192.168.1.20", "index.htm", "192.168.1.20/index.htm"},
             {"192.168.1.20/", "index.htm", "192.168.1.20/index.htm"},
             {"192.168.1.20\\", "index.htm", "192.168.1.20\\index.htm"},
             {"127.0.0.1:8512", "index.htm", "127.0.0.1:8512/index.htm"},
             {"device.local", "", "device.local/"},
             {"  192.168.1.20:8080 \t", "index.htm", "192.168.1.20:8080/index.htm"},
             {"192.168.1.20", "my page.htm", "192.168.1.20/my%20page.htm"},
             {"192.168.1.20", " a\tb\x7f\"<>\\^`{|}", "192.168.1.20/%20a%09b%7F%22%3C%3E%5C%5E%60%7B%7C%7D"},
             {"192.168.1.20", "caf\xc3\xa9.htm", "192.168.1.20/caf%C3%A9.htm"},
             {"192.168.1.20", "dir/a%20b.cgi?x=1&y=2", "192.168.1.20/dir/a%20b.cgi?x=1&y=2"},
             // a login is escaped whole: the URL's reader takes the host after its last "@"
             {"admin:se#cret@h:80", "i.htm", "admin:se%23cret@h:80/i.htm"},
             {"admin:s/e?c@r:t@h", "", "admin:s%2Fe%3Fc%40r%3At@h/"},
             {"http://ad min:p%41ss%@h", "x", "http://ad%20min:p%41ss%25@h/x"},
             {"token@h", "", "token@h/"},
         })
        EXPECT_EQ(sBuildPageURL(c.sHost, c.sPage), c.sURL) << c.sHost << " + " << c.sPage;
}

TEST(PageLines, AnAddressIsShownWithoutItsPassword)
{
    struct TCase {
        std::string sAddress, sShown;
    };
    for (const TCase& c : std::vector<TCase>{
             {"192.168.1.20", "192.168.1.20"},
             {"192.168.1.20:8080/index.htm", "192.168.1.20:8080/index.htm"},
             {"admin:s3cret@host", "admin:***@host"},
             {"admin:s3cret@host/page", "admin:***@host/page"},
             {"admin:s3cret@192.168.1.20:8080/index.htm", "admin:***@192.168.1.20:8080/index.htm"},
             {"http://admin:s3cret@host/index.htm", "http://admin:***@host/index.htm"},
             {"HTTP://admin:s3cret@host", "HTTP://admin:***@host"},
             {"svn+http://u:p@host", "svn+http://u:***@host"},
             {"token@host/a", "***@host/a"}, // no colon: all of it may be the secret
             {"http://token@host", "http://***@host"},
             {"admin:@host", "admin:***@host"},
             {"@host", "***@host"},
             {"admin:p@ss@host/x", "admin:***@host/x"}, // the login ends at the last "@"
             {"admin:pa:ss@host", "admin:***@host"},
             {"admin:s3cret@", "admin:***@"},
             {"admin:s3cret@[::1]:8080/", "admin:***@[::1]:8080/"},
             // The login is everything before the last "@", whatever it holds.
             {"admin:se#cret@127.0.0.1:8080", "admin:***@127.0.0.1:8080"},
             {"admin:sec/ret@host", "admin:***@host"},
             {"admin:sec?ret@host", "admin:***@host"},
             {"admin:a@b:c%23d@host", "admin:***@host"},
             {"http://admin:se#c/r?e@t@host/x", "http://admin:***@host/x"},
             {"host/page@2x.htm", "***@2x.htm"}, // more hidden than needed, never less
             {"u:p@host/x@y", "u:***@y"},
             {"1http://u:p@host", "1http://u:***@host"}, // a misspelt scheme hides no login
             {"://u:p@host", "://u:***@host"},
             {"ht tp://u:p@host", "ht tp://u:***@host"},
             {"host/x://u:p@y", "host/x:***@y"},
             {"", ""},
         })
        EXPECT_EQ(sAddressForShow(c.sAddress), c.sShown) << c.sAddress;
}

TEST(PageLines, SplitsAtCrLfLfOrCr)
{
    using TLines = std::vector<std::string>;
    struct TCase {
        std::string sPage;
        TLines lsLines;
    };
    for (const TCase& c : std::vector<TCase>{
             {"a\nb\n", {"a", "b"}},
             {"a\r\nb\r\n", {"a", "b"}},
             {"a\rb\r", {"a", "b"}},
             {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
             {"a\n\nb", {"a", "", "b"}},
             {"a\r\n\r\n", {"a", ""}},
             {"\n", {""}},
             {"", {}},
             {"a\n\rb", {"a", "", "b"}}, // LF then CR is two breaks
             {"x\0y\xff\n\xe9z"s, {"x\0y\xff"s, "\xe9z"}},
         })
        EXPECT_EQ(SplitPageLines(c.sPage), c.lsLines);
}

TEST(PageLines, CapsTheLinesKeptAndCountsTheRest)
{
    struct TCase {
        std::string sPage;
        std::size_t nMax;
        std::vector<std::string> lsLines;
        std::size_t nMore;
    };
    for (const TCase& c : std::vector<TCase>{
             {"a\r\nb\rc\n\nd", 2, {"a", "b"}, 3},
             {"a\r\nb\rc\n\nd", 5, {"a", "b", "c", "", "d"}, 0},
             {"a\r\nb\rc\n\nd", 0, {}, 5},
             {"\r\r\n\n\r", 1, {""}, 3},
             {"a\r", 1, {"a"}, 0},
             {"x\ry", 1, {"x"}, 1},
             {std::string(5000, '\n'), 1000, std::vector<std::string>(1000), 4000},
         }) {
        const TPageHead head = udrSplitPageHead(c.sPage, c.nMax);
        EXPECT_EQ(head.lsLines, c.lsLines) << c.sPage;
        EXPECT_EQ(head.nMore, c.nMore) << c.sPage;
    }
}

TEST(PageLines, TakesTheTwoLinesStraightFromThePageAsFromItsLines)
{
    for (const std::string& sPage :
         std::vector<std::string>{"", "f\r\nd", "f\r\nd\r\n", "a\rf\nd\r\nz", "a\n\nf\r\n\r\n", "a\r\nb",
                                  "a\r\nb\r\nc\r\n\r\nd\r\ne", "x\0y\r\nf\xff\nd\r"s, std::string(300, '\n')})
        for (const std::uint8_t bFmt : {0, 1, 2, 3, 254, 255}) {
            const std::vector<std::string> ls = SplitPageLines(sPage);
            const auto oWant = oTakeFmtAndDataLines(ls, bFmt);
            const TPageFmtAndData udr = udrTakeFmtAndDataLines(sPage, bFmt);
            ASSERT_EQ(udr.oLines.has_value(), oWant.has_value()) << sPage << int(bFmt);
            if (oWant) {
                EXPECT_EQ(udr.oLines->sFmtLine, oWant->sFmtLine);
                EXPECT_EQ(udr.oLines->sDataLine, oWant->sDataLine);
            } else {
                EXPECT_EQ(udr.nLines, ls.size()) << sPage;
            }
        }
}

TEST(PageLines, TakesTheFormatAndDataLinesByPosition)
{
    const std::vector<std::string> ls{"l1", "l2", "l3", "l4", "l5", "l6", "l7", "fmt", "data"};
    const auto o = oTakeFmtAndDataLines(ls, 7);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->sFmtLine, "fmt");
    EXPECT_EQ(o->sDataLine, "data");

    const auto oFirst = oTakeFmtAndDataLines(ls, 0);
    ASSERT_TRUE(oFirst);
    EXPECT_EQ(oFirst->sFmtLine, "l1");
    EXPECT_EQ(oFirst->sDataLine, "l2");

    EXPECT_FALSE(oTakeFmtAndDataLines(ls, 8)); // a format line without a data line
    EXPECT_FALSE(oTakeFmtAndDataLines(ls, 255));
    EXPECT_FALSE(oTakeFmtAndDataLines({}, 0));
}

} // namespace
