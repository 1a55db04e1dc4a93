/*
 * Builds page facts in memory, turns them into HTML with PublishedPageHtml and searches the text
 * for exact fragments, so no file is written. Each page test starts from the same valid Facts and
 * changes just the fields it is about. The checks cover escaping, names, times, staleness and the
 * statistics of each view. A separate test covers the paths of the published files. As the
 * fragments are compared literally, a change to the page's markup must be matched here.
 */
#include "history/PublishedPage.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A fresh and complete reading: taken 10 seconds before the page was written, with a read period
// of 18 seconds, so well within the 54 seconds after which it would be stale.
TPageFacts Facts()
{
    TPageFacts f;
    f.sDeviceAddress = QStringLiteral("http://127.0.0.1:8512/index.htm");
    f.sNote = QStringLiteral("Greenhouse");
    f.dtWritten = QDateTime(QDate(2026, 12, 16), QTime(5, 0, 0));
    f.odtLastReading = f.dtWritten.addSecs(-10);
    f.sValue = {"0512", "+215", "0487", "-012"};
    f.boFlag = true;
    f.sCaption = {QStringLiteral("60 deg F"), QStringLiteral("Tture on P0"), QStringLiteral("70 deg F"),
                  QStringLiteral("Tture on P1")};
    f.iReadPeriodSeconds = 18;
    f.sStripChartFile = QStringLiteral("strip-chart.jpg");
    f.sViewFile = {QStringLiteral("day.png"), QStringLiteral("week.png"), QStringLiteral("month.png"),
                   QStringLiteral("year.png")};
    return f;
}

QString sPage(const TPageFacts& f)
{
    return QString::fromUtf8(PublishedPageHtml(f));
}

// Puts markup into fields that come from outside and checks each for the escaping its place needs:
// entities in text, percent codes in a file address.
TEST(PublishedPage, TextFromTheDeviceAndTheSettingsIsShownAsText)
{
    TPageFacts f = Facts();
    // The first three pieces would form script tags if joined unescaped. The fourth holds a quote,
    // an ampersand, an apostrophe and a closing bracket, to check that each is escaped exactly
    // once.
    f.sValue = {"<scr", "ipt>", "</sc", "\"&'>"}; // four-character fields of a hostile device
    f.sNote = QStringLiteral("<script>alert(1)</script> & more");
    f.sDeviceAddress = QStringLiteral("http://<script>/x");
    f.sCaption[0] = QStringLiteral("<img src=x onerror=alert(1)>");
    // With chained QString::arg calls, a %2 inside inserted text would be filled in by a later
    // call; the caption must come out unchanged.
    f.sCaption[1] = QStringLiteral("%2 of %3"); // no placeholder of the page's own pattern
    f.sStripChartFile = QStringLiteral("a\"b <c>.jpg");
    const QString s = sPage(f);
    EXPECT_EQ(s.count(QStringLiteral("<script"), Qt::CaseInsensitive), 1)
        << s.toStdString(); // the page's own alone
    EXPECT_FALSE(s.contains(QStringLiteral("<img src=x"))) << s.toStdString();
    EXPECT_TRUE(s.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; &amp; more")));
    EXPECT_TRUE(s.contains(QStringLiteral(">&lt;scr</td>")));
    EXPECT_TRUE(s.contains(QStringLiteral(">&quot;&amp;&#39;&gt;</td>")));
    EXPECT_TRUE(s.contains(QStringLiteral("<th id=\"name1\">%2 of %3</th>")));
    EXPECT_TRUE(s.contains(QStringLiteral("<th id=\"ref-name0\">&lt;img src=x onerror=alert(1)&gt;</th>")));
    // In an address the quote becomes %22, the space %20, and the angle brackets %3C and %3E.
    EXPECT_TRUE(s.contains(QStringLiteral("src=\"a%22b%20%3Cc%3E.jpg\"")));
}

// The information address comes from the settings file: a web address becomes a link,
// anything else stays text, and both are escaped.
TEST(PublishedPage, TheInformationAddressIsEscapedAndOnlyAWebAddressIsALink)
{
    // Covers no address, two web addresses, a script address and plain words. The script address
    // must not become a link, because following it would run code in the page.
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
        f.sInfoURL = QLatin1String(c.sURL);
        const QString s = sPage(f);
        // An empty address leaves out the whole paragraph, not just its text.
        if (*c.sExpected == 0) {
            EXPECT_FALSE(s.contains(QStringLiteral("id=\"info\""))) << s.toStdString();
            continue;
        }
        // The added line break pins the end of the paragraph, so nothing may follow it on the same
        // line.
        EXPECT_TRUE(s.contains(QLatin1String(c.sExpected) + u'\n')) << c.sURL << "\n" << s.toStdString();
        EXPECT_EQ(s.count(QStringLiteral("<script"), Qt::CaseInsensitive), 1) << c.sURL;
        EXPECT_LT(s.indexOf(QStringLiteral("id=\"note\"")),
                  s.indexOf(QStringLiteral("id=\"info\""))); // under the user's note
    }
}

// Takes one winter and one summer time, because the offset must be that of the date shown (+01:00
// in December, +02:00 in July) and not the one in force when the page is written.
TEST(PublishedPage, HoldsTheValuesTheTimesWithTheirOffsetsAndTheImages)
{
    const TTimeZone berlin("Europe/Berlin");
    TPageFacts f = Facts();
    f.dtWritten = QDateTime(QDate(2026, 12, 16), QTime(5, 0, 0));
    f.odtLastReading = f.dtWritten.addSecs(-10);
    f.odtLastFailedRead = QDateTime(QDate(2026, 7, 1), QTime(12, 0, 0));
    const QString s = sPage(f);
    EXPECT_TRUE(s.contains(QStringLiteral("<meta http-equiv=\"refresh\" content=\"60\">")));
    EXPECT_TRUE(s.contains(
        QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">")));
    EXPECT_TRUE(s.contains(QStringLiteral("<td class=\"v\" id=\"value1\">+215</td>")));
    EXPECT_TRUE(s.contains(QStringLiteral("<td class=\"v\" id=\"flag\">1</td>")));
    // Every time with its offset: winter and summer.
    EXPECT_TRUE(s.contains(
        QStringLiteral("id=\"last-reading\"><time datetime=\"2026-12-16T04:59:50+01:00\">2026-12-16 "
                       "04:59:50+01:00</time><")))
        << s.toStdString();
    EXPECT_TRUE(
        s.contains(QStringLiteral("id=\"last-failed\"><time datetime=\"2026-07-01T12:00:00+02:00\">")));
    EXPECT_TRUE(s.contains(QStringLiteral("id=\"written\"><time datetime=\"2026-12-16T05:00:00+01:00\">")));
    // The stale mark knows when the page was written and when it goes stale.
    EXPECT_TRUE(s.contains(
        QStringLiteral("data-written-ms=\"%1\" data-stale-after-s=\"54\" data-read-period-s=\"18\"")
            .arg(f.dtWritten.toMSecsSinceEpoch())));
    const qsizetype iStrip = s.indexOf(QStringLiteral("src=\"strip-chart.jpg\""));
    // Each image must come after the one before it; starting from the strip chart puts that first.
    qsizetype iPrev = iStrip;
    EXPECT_GE(iStrip, 0);
    for (const char* sView : {"day.png", "week.png", "month.png", "year.png"}) {
        const qsizetype i = s.indexOf(QStringLiteral("src=\"%1\"").arg(QLatin1String(sView)));
        EXPECT_GT(i, iPrev) << sView; // the strip chart, then the four views in order
        iPrev = i;
    }
    // One script, inline, after everything it reads; nothing loaded from elsewhere.
    EXPECT_EQ(s.count(QStringLiteral("<script")), 1);
    EXPECT_TRUE(s.contains(QStringLiteral("<script>\n")));
    EXPECT_FALSE(s.contains(QStringLiteral("<script src")));
    // An inline script runs as soon as the browser reaches it, so the elements it looks up must
    // already stand above it.
    EXPECT_GT(s.indexOf(QStringLiteral("<script>")), s.indexOf(QStringLiteral("id=\"view-year\"")));
    // A semicolon after the 60 would introduce another address to load; without it the page
    // reloads itself.
    EXPECT_FALSE(s.contains(QStringLiteral("http-equiv=\"refresh\" content=\"60;")));
    EXPECT_FALSE(s.contains(QStringLiteral("<link")));
    EXPECT_TRUE(s.contains(QStringLiteral("height:auto")));
}

// The four graph captions name, in order, reference level 0, channel 1, reference level 1
// and channel 3, as the graph window's legend shows them.
TEST(PublishedPage, APartialReadingIsMarkedAndItsFailedValuesSaySo)
{
    TPageFacts f = Facts();
    EXPECT_FALSE(sPage(f).contains(QStringLiteral("id=\"partial\"")));
    f.sValue = {"1000", "0+25", "0054", "1+17"};
    f.boValueFailed = {false, true, false, true};
    const QString s = sPage(f);
    EXPECT_TRUE(s.contains(QStringLiteral("<p id=\"partial\" class=\"state partial\">Partial reading:")))
        << s.toStdString();
    EXPECT_TRUE(s.contains(QStringLiteral("<td class=\"v\" id=\"value1\">0+25 (no number)</td>")));
    EXPECT_TRUE(s.contains(QStringLiteral("<td class=\"v\" id=\"value2\">0054</td>")));
}

// Channels 1 and 3 take their names from captions 1 and 3, while captions 0 and 2 name the
// reference levels. Channels 0 and 2 have no caption, so their names come from sOwnName[0] and
// sOwnName[1].
TEST(PublishedPage, TheTableNamesWhatTheCaptionsName)
{
    struct TCase {
        std::array<QString, 2> sOwnName;
        const char* asName[4];
    };
    // An empty own name falls back to "channel 0" or "channel 2", separately for each of the two.
    const TCase cases[] = {
        {{}, {"channel 0", "Boiler flow", "channel 2", "Boiler return"}},
        {{QStringLiteral("Pump current"), QStringLiteral("")},
         {"Pump current", "Boiler flow", "channel 2", "Boiler return"}},
        {{QStringLiteral("Pump current"), QStringLiteral("Valve")},
         {"Pump current", "Boiler flow", "Valve", "Boiler return"}},
    };
    for (const TCase& c : cases) {
        TPageFacts f = Facts();
        f.sCaption = {QStringLiteral("Frost line"), QStringLiteral("Boiler flow"),
                      QStringLiteral("Comfort line"), QStringLiteral("Boiler return")};
        f.sOwnName = c.sOwnName;
        const QString s = sPage(f);
        for (int n = 0; n < 4; ++n)
            EXPECT_TRUE(s.contains(
                QStringLiteral("<th id=\"name%1\">%2</th>").arg(n).arg(QLatin1String(c.asName[n]))))
                << n << ": " << s.toStdString();
        EXPECT_TRUE(s.contains(
            QStringLiteral("<th id=\"ref-name0\">Frost line</th><td id=\"ref0\">reference level 156")));
        EXPECT_TRUE(s.contains(
            QStringLiteral("<th id=\"ref-name1\">Comfort line</th><td id=\"ref1\">reference level 211")));
    }
}

// The limit itself is still fresh: with a period of 18 seconds, an age of 54 passes and 55 is
// stale. Having no reading at all also counts as stale. The function and the page's wording must
// agree in each case.
TEST(PublishedPage, AReadingOlderThanThreeReadPeriodsIsStaleInWordsAndColour)
{
    struct TCase {
        std::optional<int> oAgeSeconds; // nothing: no reading yet
        bool boStale;
    };
    for (const TCase& c :
         {TCase{0, false}, TCase{54, false}, TCase{55, true}, TCase{3600, true}, TCase{std::nullopt, true}}) {
        TPageFacts f = Facts();
        // Facts already holds a reading 10 seconds old, which must be cleared for the case without
        // one.
        f.odtLastReading.reset();
        if (c.oAgeSeconds)
            f.odtLastReading = f.dtWritten.addSecs(-*c.oAgeSeconds);
        EXPECT_EQ(boReadingIsStale(f), c.boStale) << c.oAgeSeconds.value_or(-1);
        const QString s = sPage(f);
        EXPECT_EQ(s.contains(QStringLiteral("class=\"state stale\">STALE:")), c.boStale)
            << c.oAgeSeconds.value_or(-1);
        EXPECT_EQ(s.contains(QStringLiteral("class=\"state fresh\">")), !c.boStale);
    }
}

// The folder may be given with or without a closing slash, and the paths must come out the same,
// without a double slash.
TEST(PublishedFiles, InAFolderOfTheirOwn)
{
    for (const char* sFolder : {"/home/u/.local/share/GX512/public", "/home/u/.local/share/GX512/public/"}) {
        const TPublishedFiles f = PublishedFilesIn(QLatin1String(sFolder));
        EXPECT_EQ(f.sPage, QStringLiteral("/home/u/.local/share/GX512/public/index.html")) << sFolder;
        EXPECT_EQ(f.sStripChart, QStringLiteral("/home/u/.local/share/GX512/public/strip-chart.jpg"));
        EXPECT_EQ(f.sView[0], QStringLiteral("/home/u/.local/share/GX512/public/day.png"));
        EXPECT_EQ(f.sNarrowView[3], QStringLiteral("/home/u/.local/share/GX512/public/year-narrow.png"));
        // Bare names in a fixed order: the page, the strip chart, then each view directly followed
        // by its narrow form.
        EXPECT_EQ(f.lsFileNames(),
                  QStringList({QStringLiteral("index.html"), QStringLiteral("strip-chart.jpg"),
                               QStringLiteral("day.png"), QStringLiteral("day-narrow.png"),
                               QStringLiteral("week.png"), QStringLiteral("week-narrow.png"),
                               QStringLiteral("month.png"), QStringLiteral("month-narrow.png"),
                               QStringLiteral("year.png"), QStringLiteral("year-narrow.png")}));
    }
}

// Only the day view gets a drawing time, so it alone may show a table; the week stands for a view
// that has not been drawn.
TEST(PublishedPage, EachViewSaysWhenItWasDrawnAndWhatItsSpanHeld)
{
    const TTimeZone berlin("Europe/Berlin");
    TPageFacts f = Facts();
    f.sCaption = {QStringLiteral("Frost line"), QStringLiteral("Boiler flow"), QStringLiteral("Comfort line"),
                  QStringLiteral("Boiler return")};
    f.sUnit = {QStringLiteral(""), QStringLiteral("deg F"), QStringLiteral(""), QStringLiteral(" <b>% ")};
    f.sNarrowViewFile = {QStringLiteral("day-narrow.png"), QStringLiteral("week-narrow.png"),
                         QStringLiteral("month-narrow.png"), QStringLiteral("year-narrow.png")};
    f.view[0].odtDrawn = QDateTime(QDate(2026, 12, 16), QTime(5, 0, 0));
    // The members are not in the order of the columns. The row shows lowest -3, mean 12.25,
    // highest 40 and last 39; the fourth member, 10, does not appear in it.
    f.view[0].stats[1] = {-3, 40, 12.25, 10, 39};
    f.view[0].stats[3] = {1, 2, 1.5, 2, std::nullopt};
    const QString s = sPage(f);
    EXPECT_TRUE(s.contains(QStringLiteral(
        "<p class=\"drawn\" id=\"drawn-day\">Drawn: <time datetime=\"2026-12-16T05:00:00+01:00\">")))
        << s.toStdString();
    EXPECT_TRUE(s.contains(QStringLiteral("id=\"drawn-week\">Drawn: not yet</p>")));
    // Screens up to 720 pixels wide get the narrow image; wider ones use the img element inside
    // the same picture.
    EXPECT_TRUE(s.contains(QStringLiteral(
        "<source media=\"(max-width: 720px)\" srcset=\"day-narrow.png\"><img id=\"view-day\"")));
    // Channel 0 was given no statistics, yet its row stays and says "none" in each column.
    EXPECT_TRUE(s.contains(
        QStringLiteral("<tr><th>channel 0</th><td>none</td><td>none</td><td>none</td><td>none</td></tr>")));
    // 12.25 is exact in binary, so this is a true tie, and the page rounds it up to 12.3.
    // Formatting that rounds ties to even would print 12.2 and fail here.
    EXPECT_TRUE(s.contains(
        QStringLiteral("<tr><th>Boiler flow</th><td>-3 deg F</td><td>12.3 deg F</td><td>40 deg F</td>"
                       "<td>39 deg F</td></tr>")))
        << s.toStdString();
    // A unit is text, escaped; a channel with no last value says so.
    EXPECT_TRUE(s.contains(
        QStringLiteral("<tr><th>Boiler return</th><td>1 &lt;b&gt;%</td><td>1.5 &lt;b&gt;%</td><td>2 "
                       "&lt;b&gt;%</td><td>none</td></tr>")))
        << s.toStdString();
    EXPECT_FALSE(s.contains(QStringLiteral("id=\"stats-week\""))); // no table before the view is drawn
}

} // namespace
