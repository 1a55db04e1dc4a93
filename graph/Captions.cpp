/*
 * Builds the two caption texts and paints a caption into an image. The text functions depend only
 * on their arguments and the version constant. The painter measures the text with the same font it
 * draws with, so the white box matches the text's advance and line height.
 */
#include "graph/Captions.h"

#include "Version.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

QString sCaptionLine1(const QDateTime& dt, const QLocale& locale)
{
    return QStringLiteral("GX512 ") + QString::fromLatin1(ksVersionText) + QStringLiteral(". Data at: ") +
           locale.toString(dt.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(dt.time(), QLocale::LongFormat) + QStringLiteral(" (Time where GX512 is running)");
}

QString sCaptionLine2(const QString& sInfoURL, const QString& sNote)
{
    if (sInfoURL.isEmpty())
        return sNote;
    return sInfoURL + QStringLiteral("   ") + sNote;
}

void DrawCaptionText(QImage& img, int x, int y, const QString& sText)
{
    if (img.isNull())
        return;
    QPainter p(&img);
    const QFont font = QGuiApplication::font();
    p.setFont(font);
    const QFontMetrics fm(font, &img);
    p.fillRect(QRect(x, y, fm.horizontalAdvance(sText), fm.height()), Qt::white);
    p.setPen(Qt::black);
    // drawText takes the baseline, so the ascent is added to make y the top edge.
    p.drawText(x, y + fm.ascent(), sText);
}
