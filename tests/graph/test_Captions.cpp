/*
 * Pins the two caption lines as text and then as pixels. The first tests compare the built strings
 * with exact literals, so spacing and punctuation count. The drawing tests paint on small
 * in-memory pictures and read single pixels back, which needs no window.
 */
#include "graph/Captions.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The date and time in the locale's short date and long time forms, with the zone's
// abbreviation; read against fixed texts at a fixed instant in a fixed zone.
TEST(CaptionLine1, CarriesTheVersionTheLocalTimeAndTheNote)
{
    const TTimeZone utc("UTC");
    // No zone is passed, so this is local time, and utc has to be in place first. The afternoon
    // hour tells the 12-hour form (2:07:09 PM) from the 24-hour one (14:07:09).
    const QDateTime dt(QDate(2019, 3, 5), QTime(14, 7, 9));
    const std::pair<QLocale, QString> kCases[] = {
        {QLocale::c(), u"5 Mar 2019 14:07:09 UTC"_s},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), u"05/03/2019 14:07:09 UTC"_s},
        {QLocale(QLocale::English, QLocale::UnitedStates), u"3/5/19 2:07:09 PM UTC"_s},
        {QLocale(QLocale::German, QLocale::Germany), u"05.03.19 14:07:09 UTC"_s},
    };
    for (const auto& [loc, sWhen] : kCases)
        EXPECT_EQ(sCaptionLine1(dt, loc), u"GX512 Fork-of-31-Jan-19. Vers of fork:05 Mar 19.. Data at: "_s +
                                              sWhen + u" (Time where GX512 is running)"_s)
            << loc.name().toStdString();
}

TEST(CaptionLine2, IsTheAddressThreeSpacesAndTheNoteOrTheNoteAlone)
{
    const QString sURL = u"https://gx.example.net/docs/"_s;
    EXPECT_EQ(sCaptionLine2(sURL, u"Garden sensors"_s), u"https://gx.example.net/docs/   Garden sensors"_s);
    // The three spaces depend on the address alone: they stay when the note is empty and go when
    // the address is.
    EXPECT_EQ(sCaptionLine2(sURL, u""_s), u"https://gx.example.net/docs/   "_s);
    EXPECT_EQ(sCaptionLine2(u""_s, u"Garden sensors"_s), u"Garden sensors"_s);
    EXPECT_EQ(sCaptionLine2(u""_s, u""_s), u""_s);
}

TEST(DrawCaptionText, IsBlackOnAnOpaqueWhiteBoxAtItsPoint)
{
    QImage img(700, 200, QImage::Format_RGB32);
    // Neither the text nor its box is red, so a pixel that is still red was not painted.
    const QRgb red = qRgb(255, 0, 0);
    img.fill(red);
    DrawCaptionText(img, 0, kCaptionLine2Top, u"Mmmm GX512 caption"_s);

    int nBlackish = 0;
    for (int y = kCaptionLine2Top; y < kCaptionLine2Top + 10; ++y)
        for (int x = 0; x < 40; ++x) {
            const QRgb p = img.pixel(x, y);
            EXPECT_NE(p, red) << x << "," << y; // covered, text or box
            // Red and white both have a red component of 255, so only dark text pixels fall below
            // 100.
            nBlackish += qRed(p) < 100 ? 1 : 0;
        }
    // An empty white box would pass the loop above; this demands that glyphs were drawn.
    EXPECT_GT(nBlackish, 5);
    for (int x = 0; x < 700; ++x)
        EXPECT_EQ(img.pixel(x, kCaptionLine2Top - 1), red) << x; // nothing above its top
    EXPECT_EQ(img.pixel(699, 199), red);
}

TEST(DrawCaptionText, TextWiderThanThePictureIsCutOff)
{
    QImage img(50, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    DrawCaptionText(img, 0, 0, QString(400, QLatin1Char('W')));
    EXPECT_EQ(img.size(), QSize(50, 20));
}

} // namespace
