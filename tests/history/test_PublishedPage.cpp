#include "history/PublishedPage.h"

#include <gtest/gtest.h>

namespace {

TPageFacts Facts()
{
    TPageFacts f;
    f.sDeviceAddress = "http://127.0.0.1:8512/index.htm";
    f.sNote = "Greenhouse";
    f.dtWritten = QDateTime(QDate(2026, 12, 16), QTime(5, 0, 0));
    f.odtLastReading = f.dtWritten.addSecs(-10);
    f.sValue = {"0512", "+215", "0487", "-012"};
    f.boFlag = true;
    f.sCaption = {"60 deg F", "Tture on P0", "70 deg F", "Tture on P1"};
    f.iReadPeriodSeconds = 18;
    f.sStripChartFile = "tmp.jpg";
    f.sViewFile = {"tmp-day.png", "tmp-week.png", "tmp-month.png", "tmp-year.png"};
    return f;
}

QString sPage(const TPageFacts& f)
{
    return QString::fromUtf8(PublishedPageHtml(f));
}

TEST(PublishedPage, TextFromTheDeviceAndTheSettingsIsShownAsText)
{
    TPageFacts f = Facts();
    f.sValue = {"<scr", "ipt>", "</sc", "\"&'>"}; // four-character fields of a hostile device
    f.sNote = "<script>alert(1)</script> & more";
    f.sDeviceAddress = "http://<script>/x";
    f.sCaption[0] = "<img src=x onerror=alert(1)>";
    f.sCaption[1] = "%2 of %3"; // no placeholder of the page's own pattern
    f.sStripChartFile = "a\"b <c>.jpg";
    const QString s = sPage(f);
    EXPECT_FALSE(s.contains("<script", Qt::CaseInsensitive)) << s.toStdString();
    EXPECT_FALSE(s.contains("<img src=x")) << s.toStdString();
    EXPECT_TRUE(s.contains("&lt;script&gt;alert(1)&lt;/script&gt; &amp; more"));
    EXPECT_TRUE(s.contains(">&lt;scr</td>"));
    EXPECT_TRUE(s.contains(">&quot;&amp;&#39;&gt;</td>"));
    EXPECT_TRUE(s.contains("<th>%2 of %3</th>"));
    EXPECT_TRUE(s.contains("src=\"a%22b%20%3Cc%3E.jpg\""));
}

// The information address comes from the settings file: a web address becomes a link,
// anything else stays text, and both are escaped.
TEST(PublishedPage, TheInformationAddressIsEscapedAndOnlyAWebAddressIsALink)
{
    const struct {
        const char* sURL;
        const char* sExpected; // the whole paragraph; empty: none
    } table[] = {
        {"", ""},
        {"https://gx.example.net/docs/",
         "<p id=\"info\">Information: <a href=\"https://gx.example.net/docs/\">"
         "https://gx.example.net/docs/</a></p>"},
        {"http://x/?a=1&b=\"2\"><script>alert(1)</script>",
         "<p id=\"info\">Information: <a href=\"http://x/?a=1&amp;b=&quot;2&quot;&gt;&lt;script&gt;alert(1)"
         "&lt;/script&gt;\">http://x/?a=1&amp;b=&quot;2&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;</a></"
         "p>"},
        {"javascript:alert('x')", "<p id=\"info\">Information: javascript:alert(&#39;x&#39;)</p>"},
        {"see the wiki <b>", "<p id=\"info\">Information: see the wiki &lt;b&gt;</p>"},
    };
    for (const auto& c : table) {
        TPageFacts f = Facts();
        f.sInfoURL = c.sURL;
        const QString s = sPage(f);
        if (*c.sExpected == 0) {
            EXPECT_FALSE(s.contains("id=\"info\"")) << s.toStdString();
            continue;
        }
        EXPECT_TRUE(s.contains(QString(c.sExpected) + "\n")) << c.sURL << "\n" << s.toStdString();
        EXPECT_FALSE(s.contains("<script", Qt::CaseInsensitive)) << c.sURL;
        EXPECT_LT(s.indexOf("id=\"note\""), s.indexOf("id=\"info\"")); // under the user's note
    }
}

TEST(PublishedPage, HoldsTheValuesTheTimesAndTheImagesAndNoScript)
{
    const QString s = sPage(Facts());
    EXPECT_TRUE(s.contains("<meta http-equiv=\"refresh\" content=\"60\">"));
    EXPECT_TRUE(s.contains("<td class=\"v\" id=\"value1\">+215</td>"));
    EXPECT_TRUE(s.contains("<td class=\"v\" id=\"flag\">1</td>"));
    EXPECT_TRUE(s.contains("id=\"last-reading\">2026-12-16 04:59:50<"));
    EXPECT_TRUE(s.contains("id=\"last-failed\">none since GX512 started<"));
    const qsizetype iStrip = s.indexOf("src=\"tmp.jpg\"");
    qsizetype iPrev = iStrip;
    EXPECT_GE(iStrip, 0);
    for (const char* sView : {"tmp-day.png", "tmp-week.png", "tmp-month.png", "tmp-year.png"}) {
        const qsizetype i = s.indexOf(QStringLiteral("src=\"%1\"").arg(sView));
        EXPECT_GT(i, iPrev) << sView; // the strip chart, then the four views in order
        iPrev = i;
    }
    EXPECT_FALSE(s.contains("script", Qt::CaseInsensitive));
    EXPECT_FALSE(s.contains("http-equiv=\"refresh\" content=\"60;"));
    EXPECT_FALSE(s.contains("<link"));
}

TEST(PublishedPage, AReadingOlderThanThreeReadPeriodsIsStaleInWordsAndColour)
{
    struct TCase {
        std::optional<int> oAgeSeconds; // nothing: no reading yet
        bool boStale;
    };
    for (const TCase& c :
         {TCase{0, false}, TCase{54, false}, TCase{55, true}, TCase{3600, true}, TCase{std::nullopt, true}}) {
        TPageFacts f = Facts();
        f.odtLastReading.reset();
        if (c.oAgeSeconds)
            f.odtLastReading = f.dtWritten.addSecs(-*c.oAgeSeconds);
        EXPECT_EQ(boReadingIsStale(f), c.boStale) << c.oAgeSeconds.value_or(-1);
        const QString s = sPage(f);
        EXPECT_EQ(s.contains("class=\"state stale\">STALE:"), c.boStale) << c.oAgeSeconds.value_or(-1);
        EXPECT_EQ(s.contains("class=\"state fresh\">"), !c.boStale);
    }
}

TEST(PublishedFiles, BesideTheImageAndNeverIndexHtml)
{
    struct TCase {
        const char* sBase;
        const char* sPage;
        const char* sDay;
    };
    const TCase cases[] = {
        {"/srv/www/tmp", "/srv/www/tmp.html", "/srv/www/tmp-day.png"},
        {"tmp", "tmp.html", "tmp-day.png"},
        {"/srv/www/index", "/srv/www/index-gx512.html", "/srv/www/index-gx512-day.png"},
        {"/srv/www/INDEX", "/srv/www/INDEX-gx512.html", "/srv/www/INDEX-gx512-day.png"},
        {"", "-gx512.html", "-gx512-day.png"},
        {"/srv/www/", "/srv/www/-gx512.html", "/srv/www/-gx512-day.png"},
    };
    for (const TCase& c : cases) {
        const TPublishedFiles f = PublishedFilesFor(c.sBase);
        EXPECT_EQ(f.sPage, c.sPage) << c.sBase;
        EXPECT_EQ(f.sView[0], c.sDay) << c.sBase;
    }
    EXPECT_EQ(PublishedFilesFor("/srv/www/tmp").sView[3], "/srv/www/tmp-year.png");
}

} // namespace
