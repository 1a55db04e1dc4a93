/*
 * Builds the published page as one HTML string and settles the names of the files around it.
 * PublishedFilesIn gives the paths that both the publisher and the page's image links are made
 * from, so the two agree. PublishedPageHtml writes the state line, the tables of values and one
 * section per view, from the facts it is handed and without reading a file. Staleness is judged
 * twice: here against the time of writing, and later in the browser by a script that reads the
 * same limit from the state line's attributes. Text from outside is escaped as it is put in.
 */
#include "history/PublishedPage.h"

#include "history/HistoryChart.h"
#include "history/LocalMinute.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

TPublishedFiles PublishedFilesIn(const QString& sFolder)
{
    // Adds a separator only where one is needed: "pub" and "pub/" both give "pub/index.html", and
    // an empty folder gives "index.html", relative to the current directory.
    const auto in = [&](const QString& sName) {
        return sFolder.isEmpty() || sFolder.endsWith(QLatin1Char('/')) ? sFolder + sName
                                                                       : sFolder + QLatin1Char('/') + sName;
    };
    TPublishedFiles f;
    f.sFolder = sFolder;
    f.sPage = in(QStringLiteral("index.html"));
    f.sStripChart = in(QStringLiteral("strip-chart.jpg"));
    // Index i means kHistoryViews[i] here and in every array of views on the page, so a file, its
    // title and its figures stay together.
    for (std::size_t i = 0; i < f.sView.size(); ++i) {
        const QString sName = QLatin1String(sViewName(kHistoryViews[i]));
        f.sView[i] = in(sName + QStringLiteral(".png"));
        f.sNarrowView[i] = in(sName + QStringLiteral("-narrow.png"));
    }
    return f;
}

// Bare names without the folder: the page, the strip chart, then for each view the wide image
// followed by the narrow one.
QStringList TPublishedFiles::lsFileNames() const
{
    QStringList ls{QFileInfo(sPage).fileName(), QFileInfo(sStripChart).fileName()};
    for (std::size_t i = 0; i < sView.size(); ++i)
        ls << QFileInfo(sView[i]).fileName() << QFileInfo(sNarrowView[i]).fileName();
    return ls;
}

int iStaleAfterSeconds(const TPageFacts& f)
{
    return kReadPeriodsUntilStale * f.iReadPeriodSeconds;
}

// Age is measured at the time of writing, not at the time of the call, so the same facts always
// give the same answer. No reading at all counts as stale.
bool boReadingIsStale(const TPageFacts& f)
{
    if (!f.odtLastReading)
        return true;
    // Strictly more than the limit: with a limit of 30 s, a reading 30 s old is still current and
    // one of 31 s is stale. The script in the page compares in the same way.
    return f.odtLastReading->secsTo(f.dtWritten) > qint64(iStaleAfterSeconds(f));
}

QString sHtmlEscaped(const QString& s)
{
    // toHtmlEscaped deals with &, <, > and the double quote; the apostrophe is added so that the
    // text also fits a single-quoted attribute. It has to come second, or the ampersand of its own
    // entity would be escaped again.
    return s.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

namespace {

// "2026-12-16 05:00:00+01:00" in a <time> element that carries the instant for machines.
QString sTime(const QDateTime& dt)
{
    // The offset is that of dt itself, so the wall-clock time shown and the offset behind it
    // always belong together. It is put into both the attribute and the visible text.
    const QString sOffset = sUtcOffsetText(dt.offsetFromUtc());
    return QStringLiteral("<time datetime=\"%1%3\">%2%3</time>")
        .arg(dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")),
             dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), sOffset);
}

QString sWhen(const std::optional<QDateTime>& odt)
{
    return odt ? sTime(*odt) : QStringLiteral("none since GX512 started");
}

// Marks the page stale by the visitor's clock once it is older than the stale period:
// the writer rewrites it after every read, so a page that old has been left behind.
// It reads the instant and the period from the mark's own attributes.
const char* const ksStaleScript = R"(<script>
(function () {
  var e = document.getElementById('state');
  var written = Number(e.getAttribute('data-written-ms'));
  var limit = Number(e.getAttribute('data-stale-after-s'));
  var period = Number(e.getAttribute('data-read-period-s'));
  function age(s) {
    if (s < 120) return Math.floor(s) + ' seconds';
    if (s < 7200) return Math.floor(s / 60) + ' minutes';
    if (s < 172800) return Math.floor(s / 3600) + ' hours';
    return Math.floor(s / 86400) + ' days';
  }
  function check() {
    var s = (Date.now() - written) / 1000;
    if (!(s > limit)) return;
    e.className = 'state stale';
    e.textContent = 'STALE: this page was written ' + age(s) + ' ago by your clock, and GX512 has ' +
      'not rewritten it since; it rewrites it after every read, every ' + period + ' s.';
  }
  check();
  setInterval(check, 5000);
})();
</script>
)";

// A file name as a relative address: percent-encoded, then fit for an attribute.
QString sImgSrc(const QString& sFileName)
{
    // Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing. A name such as
    // "a b.png" becomes "a%20b.png"; because that result holds a percent sign and digits, callers
    // must insert it with a single arg call, not a chain that would take it for a placeholder.
    return sHtmlEscaped(QString::fromLatin1(QUrl::toPercentEncoding(sFileName)));
}

// Each unit starts at two, so no singular form is needed: 119 gives "119 seconds", 120 "2
// minutes", 7199 "119 minutes", 7200 "2 hours". Fractions are cut off. The script's age function
// uses the same steps, so both texts read alike.
QString sAgo(qint64 liSeconds)
{
    if (liSeconds < 120)
        return QStringLiteral("%1 seconds").arg(liSeconds);
    if (liSeconds < 2 * 3600)
        return QStringLiteral("%1 minutes").arg(liSeconds / 60);
    if (liSeconds < 2 * 86400)
        return QStringLiteral("%1 hours").arg(liSeconds / 3600);
    return QStringLiteral("%1 days").arg(liSeconds / 86400);
}

// A value with the channel's unit, if it has one.
QString sWithUnit(const QString& sValue, const QString& sUnit)
{
    // The unit is escaped here, so callers pass it raw; the value is inserted as it is and must
    // already be fit for HTML, as the numbers passed below are.
    return sUnit.trimmed().isEmpty() ? sValue : sValue + QLatin1Char(' ') + sHtmlEscaped(sUnit.trimmed());
}

// One view: its title, when it was drawn, the chart for a wide screen and for a phone's
// width, and the table of its span.
QString sViewSection(const TPageFacts& f, std::size_t i, const std::array<QString, kNumericChannels>& sName)
{
    // The channel names come in unescaped and are escaped where each row is written. Titles and
    // ids come from the fixed view names and are used directly.
    const QString sTitle = QLatin1String(sViewTitle(kHistoryViews[i]));
    const QString sId = QLatin1String(sViewName(kHistoryViews[i]));
    const TPageFacts::TViewFacts& v = f.view[i];
    QString s =
        QStringLiteral("<section id=\"%1\">\n<h2>%2</h2>\n").arg(sId + QStringLiteral("-section"), sTitle);
    s += QStringLiteral("<p class=\"drawn\" id=\"drawn-%1\">Drawn: %2</p>\n")
             .arg(sId, v.odtDrawn ? sTime(*v.odtDrawn) : QStringLiteral("not yet"));
    s += QStringLiteral("<picture>");
    // The browser takes this source on screens up to 720 px wide and otherwise falls back to the
    // img element. Without a narrow file the wide chart serves both.
    if (!f.sNarrowViewFile[i].isEmpty())
        s += QStringLiteral("<source media=\"(max-width: 720px)\" srcset=\"%1\">")
                 .arg(sImgSrc(f.sNarrowViewFile[i]));
    s += QStringLiteral("<img id=\"view-%1\" src=\"%2\" alt=\"%3\"></picture>\n")
             .arg(sId, sImgSrc(f.sViewFile[i]), sTitle);
    // A view not yet drawn has no figures, so its section ends without a table; the image link
    // stays, as the file may be there from an earlier run.
    if (!v.odtDrawn)
        return s + QStringLiteral("</section>\n");
    s += QStringLiteral("<table class=\"stats\" id=\"stats-%1\">\n<tr><th>%2</th><th>min</th><th>mean</th>"
                        "<th>max</th><th>last</th></tr>\n")
             .arg(sId, sTitle);
    for (std::size_t n = 0; n < std::size_t(kNumericChannels); ++n) {
        const TChannelStats& st = v.stats[n];
        const QString& sUnit = f.sUnit[n];
        const QString sNone = QStringLiteral("none");
        // Least, mean and greatest depend on the count, while the last value is tested by itself,
        // because a view can have values whose last one was not found. A channel without values
        // shows "none" rather than a misleading 0. The mean gets one decimal: 12.34 is shown as
        // 12.3.
        s += QStringLiteral("<tr><th>%1</th><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>\n")
                 .arg(sHtmlEscaped(sName[n]), st.n ? sWithUnit(QString::number(st.iMin), sUnit) : sNone,
                      st.n ? sWithUnit(QString::number(st.rMean, 'f', 1), sUnit) : sNone,
                      st.n ? sWithUnit(QString::number(st.iMax), sUnit) : sNone,
                      st.oLast ? sWithUnit(QString::number(*st.oLast), sUnit) : sNone);
    }
    return s + QStringLiteral("</table>\n</section>\n");
}

} // namespace

// Returns the whole document as UTF-8, the encoding that its own meta element declares. The device
// address, note, captions, units and values must arrive unescaped, or they would be escaped twice.
QByteArray PublishedPageHtml(const TPageFacts& f)
{
    const bool boStale = boReadingIsStale(f);
    QString s;
    s += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    // The browser loads the page anew at this interval, so a page left open picks up later writes
    // without the visitor's help.
    s += QStringLiteral("<meta http-equiv=\"refresh\" content=\"%1\">\n").arg(kPageRefreshSeconds);
    s += QStringLiteral("<title>GX512: %1</title>\n").arg(sHtmlEscaped(f.sDeviceAddress));
    // The value cells keep their white space, so padding inside a device's text survives. Images
    // shrink to the width of the window but keep their proportions. The class names used here are
    // also those that the script and the state lines set.
    s += QStringLiteral(
        "<style>\n"
        "body{font-family:sans-serif;margin:1em 2em;color:#222;background:#fff}\n"
        "@media (max-width:600px){body{margin:.5em}}\n"
        "h1{font-size:1.5em;overflow-wrap:anywhere}\n"
        "p{overflow-wrap:anywhere}\n"
        "table{border-collapse:collapse;margin:.5em 0}\n"
        "th,td{border:1px solid #ccc;padding:.2em .6em;text-align:left;overflow-wrap:anywhere}\n"
        "td.v{font-family:monospace;white-space:pre}\n"
        ".state{padding:.4em .8em;margin:.6em 0;font-weight:bold;border-radius:4px}\n"
        ".fresh{background:#e3f4e3;color:#17601a;border:1px solid #17601a}\n"
        ".stale{background:#fde2e2;color:#a00000;border:1px solid #a00000}\n"
        "img{display:block;margin:.4em 0 .4em 0;border:1px solid #ddd;max-width:100%;"
        "height:auto;box-sizing:border-box}\n"
        "p.drawn{margin:.2em 0;color:#555}\n"
        "table.stats{margin-bottom:1.4em}\n"
        "table.stats td{font-family:monospace;text-align:right}\n"
        "</style>\n</head>\n<body>\n");
    s +=
        QStringLiteral("<h1>GX512: <span id=\"device\">%1</span></h1>\n").arg(sHtmlEscaped(f.sDeviceAddress));
    s += QStringLiteral("<p id=\"note\">%1</p>\n").arg(sHtmlEscaped(f.sNote));
    if (!f.sInfoURL.isEmpty()) {
        // A link only to a web address: any other scheme ("javascript:", say) stays text.
        const bool boWeb = f.sInfoURL.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                           f.sInfoURL.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
        // Escaped once and used for both the link's target and its visible text, which lets an
        // address holding "&" or a quote stay within the attribute.
        const QString sText = sHtmlEscaped(f.sInfoURL);
        s += boWeb ? QStringLiteral("<p id=\"info\">Information: <a href=\"%1\">%1</a></p>\n").arg(sText)
                   : QStringLiteral("<p id=\"info\">Information: %1</p>\n").arg(sText);
    }
    // Put on the state line whether it is fresh or stale, since the script needs it in both cases.
    // The time is in milliseconds since the epoch, so the visitor's time zone does not matter when
    // the script subtracts it from its own clock.
    const QString sStateData =
        QStringLiteral(" data-written-ms=\"%1\" data-stale-after-s=\"%2\" data-read-period-s=\"%3\"")
            .arg(QString::number(f.dtWritten.toMSecsSinceEpoch()), QString::number(iStaleAfterSeconds(f)),
                 QString::number(f.iReadPeriodSeconds));
    if (boStale) {
        const QString sAge = f.odtLastReading ? QStringLiteral("the last reading is %1 old")
                                                    .arg(sAgo(f.odtLastReading->secsTo(f.dtWritten)))
                                              : QStringLiteral("no reading yet");
        // The arguments go in with one call, so nothing inside them is taken for a placeholder.
        // The id must stay "state": the script finds the line by it and replaces its text.
        s += QStringLiteral("<p id=\"state\"%4 class=\"state stale\">STALE: %1, more than %2 read periods "
                            "of %3 s.</p>\n")
                 .arg(sAge, QString::number(kReadPeriodsUntilStale), QString::number(f.iReadPeriodSeconds),
                      sStateData);
    } else {
        s += QStringLiteral(
                 "<p id=\"state\"%3 class=\"state fresh\">Current: read within the last %1 read periods "
                 "of %2 s.</p>\n")
                 .arg(QString::number(kReadPeriodsUntilStale), QString::number(f.iReadPeriodSeconds),
                      sStateData);
    }
    // The two readings may be absent and then say so in words; the time of writing is always
    // there.
    s += QStringLiteral("<table>\n<tr><th>Last reading</th><td id=\"last-reading\">%1</td></tr>\n"
                        "<tr><th>Last failed reading</th><td id=\"last-failed\">%2</td></tr>\n"
                        "<tr><th>Page written</th><td id=\"written\">%3</td></tr>\n</table>\n")
             .arg(sWhen(f.odtLastReading), sWhen(f.odtLastFailedRead), sTime(f.dtWritten));
    s += QStringLiteral("<h2>As last read</h2>\n");
    // One failed channel is enough for the notice; the rows below mark which ones it was.
    if (std::find(f.boValueFailed.begin(), f.boValueFailed.end(), true) != f.boValueFailed.end())
        s += QStringLiteral("<p id=\"partial\" class=\"state partial\">Partial reading: the values marked "
                            "\"no number\" did not convert.</p>\n");
    s += QStringLiteral("<table id=\"values\">\n");
    // Worked out once and handed to each view's section too, so that a channel has the same name
    // in every table.
    const std::array<QString, kNumericChannels> sName = ChannelNamesOf(f.sCaption, f.sOwnName);
    for (int n = 0; n < kNumericChannels; ++n) {
        // The text is read as Latin-1, one character per byte, so any byte from the device yields
        // a character and none is rejected as bad UTF-8.
        const std::string& sv = f.sValue[std::size_t(n)];
        // One pass over the pattern: a caption holding "%2" stays as it is.
        s += QStringLiteral("<tr><th id=\"name%2\">%1</th><td class=\"v\" id=\"value%2\">%3</td></tr>\n")
                 .arg(sHtmlEscaped(sName[std::size_t(n)]), QString::number(n),
                      sHtmlEscaped(QString::fromLatin1(sv.data(), qsizetype(sv.size()))) +
                          (f.boValueFailed[std::size_t(n)] ? QStringLiteral(" (no number)") : QString()));
    }
    s += QStringLiteral("<tr><th>digital flag</th><td class=\"v\" id=\"flag\">%1</td></tr>\n")
             .arg(f.boFlag ? 1 : 0);
    // The reference levels of the strip chart, under the captions that name them.
    for (std::size_t i = 0; i < kReferenceLevels.size(); ++i)
        s += QStringLiteral(
                 "<tr><th id=\"ref-name%1\">%2</th><td id=\"ref%1\">reference level %3 on the strip "
                 "chart</td></tr>\n")
                 .arg(QString::number(i), sHtmlEscaped(f.sCaption[2 * i]),
                      QString::number(kReferenceLevels[i]));
    s += QStringLiteral("</table>\n");
    // The fixed width and height let the browser set aside the room before the image has loaded.
    // The link is written whether or not the file exists.
    s += QStringLiteral("<h2>Strip chart</h2>\n<img id=\"strip\" src=\"%1\" width=\"700\" height=\"200\" "
                        "alt=\"Strip chart\">\n")
             .arg(sImgSrc(f.sStripChartFile));
    for (std::size_t i = 0; i < f.sViewFile.size(); ++i)
        s += sViewSection(f, i, sName);
    // Must stand after the state line: the script runs as soon as it is parsed and would not find
    // the element if it came earlier.
    s += QLatin1String(ksStaleScript);
    s += QStringLiteral("</body>\n</html>\n");
    return s.toUtf8();
}
