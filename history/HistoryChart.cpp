/*
 * Turns the columns of a time range into an image, and an image into PNG bytes. RenderHistoryChart
 * settles the geometry first, because in the narrow chart the wrapped title and legend decide
 * where the plot area begins, and only then creates the image. TChartPainter derives the value
 * scale from the columns and paints in layers, later steps covering earlier ones. One column is
 * one pixel of the plot area, so column count and plot width must agree. Layout and painting both
 * take their entries from LegendOf and their font from ChartFont, which keeps measured and drawn
 * text in step.
 */
#include "history/HistoryChart.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr int kBandGap = 6;
constexpr int kBandHeight = 12;
constexpr int kMinLabelSpacing = 64;   // pixels between time labels
constexpr int kMinSixHourSpacing = 20; // pixels between six-hour marks, or none are drawn
// Pixels between midnight marks; below this neither kind of mark is drawn.
constexpr int kMinMidnightSpacing = 40;

// Indexed by month - 1.
const char* const kasMonth[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed by iWeekdayOf() - 1, so Monday must stay first.
const char* const kasWeekday[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

QColor Qc(TColor cl, int iAlpha = 255)
{
    return QColor(RedOf(cl), GreenOf(cl), BlueOf(cl), iAlpha);
}

// The value axis: round steps of 1, 2 or 5 times a power of ten.
struct TValueScale {
    // These defaults are also the axis of a chart without any value: 0 to 100 in steps of 20.
    double rLo = 0, rHi = 100, rStep = 20;
    int iTop = kChartPlotTop, iHeight = kChartPlotHeight; // the plot area's pixels
    // Pixel rows grow downwards, so the value is subtracted from the bottom. With iTop 44, iHeight
    // 200 and an axis of 0 to 100, the value 50 gives 44 + 200 - 100 = 144. rHi must be greater
    // than rLo, or this divides by zero.
    double rY(double v) const { return iTop + iHeight - (v - rLo) / (rHi - rLo) * iHeight; }
};

// Where the parts of a chart lie, in its image's pixels.
struct TChartGeometry {
    int iLeft = kChartPlotLeft, iTop = kChartPlotTop, iWidth = kChartPlotWidth, iHeight = kChartPlotHeight;
    int iRightMargin = 20, iAxisHeight = 22, iFontPx = 11;
    bool boCompact = false; // the title and legend wrap in rows above the plot area
    // With the defaults the image is 60 + 700 + 20 = 780 pixels wide and 44 + 200 + 6 + 12 + 22 =
    // 284 high.
    int iImageWidth() const { return iLeft + iWidth + iRightMargin; }
    int iBandTop() const { return iTop + iHeight + kBandGap; }
    int iImageHeight() const { return iBandTop() + kBandHeight + iAxisHeight; }
};

// The size is set in pixels rather than points, so that the text keeps its proportion to the pixel
// geometry whatever the image's resolution setting.
QFont ChartFont(int iPx)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(iPx);
    return f;
}

// The rows of a compact chart's title and legend: each entry placed left to right,
// wrapping at the image's width. Returns the height they take.
struct TPlaced {
    QRect rcText;
    QRect rcSwatch;
};
// Called once with null pointers, for the height alone, before the image exists, and again while
// painting to get the rectangles. Both calls give the same layout because nothing here reads
// g.iTop, the one field set from the result.
int iLayOutCompact(const TChartGeometry& g, const QString& sTitle, const std::vector<TLegendEntry>& l,
                   QRect* prcTitle, std::vector<TPlaced>* plPlaced)
{
    QFont fBold = ChartFont(g.iFontPx);
    fBold.setBold(true);
    const QFontMetrics fmBold(fBold);
    const QFontMetrics fm(ChartFont(g.iFontPx));
    const int xLeft = 4, xRight = g.iImageWidth() - 4;
    const QRect rcTitle =
        fmBold.boundingRect(QRect(xLeft, 4, xRight - xLeft, 1000), Qt::AlignLeft | Qt::TextWordWrap, sTitle);
    if (prcTitle)
        *prcTitle = rcTitle;
    // All legend rows share one height, the regular font's plus 4 pixels.
    const int iRow = fm.height() + 4;
    int x = xLeft, y = rcTitle.bottom() + 6;
    for (const TLegendEntry& e : l) {
        // 22 is the 18 pixel swatch and a gap of 4; the last 2 are slack for the text.
        const int w = 22 + fm.horizontalAdvance(e.sText) + 2;
        // The test x > xLeft keeps an entry that is wider than a whole row on the row it starts,
        // instead of leaving an empty row above it.
        if (x > xLeft && x + w > xRight) {
            x = xLeft;
            y += iRow;
        }
        if (plPlaced) {
            const int yMid = y + fm.height() / 2;
            plPlaced->push_back({QRect(x + 22, y, w - 22, fm.height()),
                                 e.boLine ? QRect(x, yMid - 1, 18, 2) : QRect(x, yMid - 3, 18, 6)});
        }
        x += w + 12;
    }
    return y + iRow + 4;
}

// Takes the extremes over all channels and columns, adds a margin, and widens both ends to
// multiples of a round step. For values from 100 to 200 the margin gives 96 to 204; a fifth of
// that is 21.6, so the step is 50 and the axis runs from 50 to 250.
TValueScale ValueScaleOf(const THistoryColumns& cols)
{
    bool boAny = false;
    double rMin = 0, rMax = 0;
    for (int i = 0; i < cols.nColumns(); ++i)
        for (const TChannelColumn& c : cols[i].ch)
            if (c.n > 0) {
                rMin = boAny ? std::min(rMin, double(c.iMin)) : c.iMin;
                rMax = boAny ? std::max(rMax, double(c.iMax)) : c.iMax;
                boAny = true;
            }
    if (!boAny)
        return {};
    // A flat series would make the span 0 and its logarithm useless. A constant 150 becomes 149 to
    // 151 here, and ends as an axis from 148.5 to 151.5 in steps of 0.5.
    if (rMax - rMin < 1)
        rMin -= 1, rMax += 1;
    // A margin, so that no value is drawn on the frame of the plot area.
    const double rMargin = (rMax - rMin) * 0.04;
    rMin -= rMargin;
    rMax += rMargin;
    const double rRaw = (rMax - rMin) / 5;
    const double rPow = std::pow(10.0, std::floor(std::log10(rRaw)));
    // Stays in force when even 5 * rPow is too small: a raw step of 7.2 has rPow 1 and gets the
    // step 10.
    double rStep = rPow * 10;
    for (double m : {1.0, 2.0, 5.0})
        if (m * rPow >= rRaw) {
            rStep = m * rPow;
            break;
        }
    TValueScale s;
    s.rStep = rStep;
    s.rLo = std::floor(rMin / rStep) * rStep;
    s.rHi = std::ceil(rMax / rStep) * rStep;
    // rY divides by rHi - rLo, so the axis must never have zero length.
    if (s.rHi <= s.rLo)
        s.rHi = s.rLo + rStep;
    return s;
}

// A step of the time axis: so many minutes, or so many calendar months.
struct TTimeStep {
    int iMinutes = 0; // 0: a step in months
    int iMonths = 0;
};

// Must stay in ascending order: DrawTimeAxis takes the first step whose labels have room, and
// falls back on the last one, 60 months.
constexpr TTimeStep kTimeSteps[] = {
    {1, 0},   {2, 0},    {5, 0},    {10, 0},       {15, 0}, {30, 0}, {60, 0}, {120, 0}, {180, 0}, {360, 0},
    {720, 0}, {1440, 0}, {2880, 0}, {7 * 1440, 0}, {0, 1},  {0, 3},  {0, 6},  {0, 12},  {0, 60},
};

double rStepPixels(const TTimeStep& s, const THistoryColumns& cols)
{
    // 30.44 days is an average month. It serves only to estimate the spacing; the ticks themselves
    // come from the calendar.
    const double rMinutes = s.iMinutes > 0 ? s.iMinutes : s.iMonths * 30.44 * kMinutesPerDay;
    return rMinutes * cols.nColumns() / double(cols.Range().liMinutes());
}

// The tick times of the step inside the local range, aligned to the calendar.
std::vector<TLocalMinute> lLocalTicks(const TTimeStep& s, const TTimeRange& r)
{
    std::vector<TLocalMinute> l;
    if (s.iMinutes > 0) {
        // Weeks start on Mondays; shorter steps divide the day. 2000-01-03 was a Monday.
        const TLocalMinute iAnchor = s.iMinutes == 7 * 1440 ? 2 * kMinutesPerDay : 0;
        const std::int64_t liOff = r.iFrom - iAnchor;
        // Rounds up to the first multiple of the step at or after iFrom, with a separate branch
        // because integer division cuts towards zero. With a step of 60, an offset of 61 gives 120
        // and an offset of -61 gives -60.
        std::int64_t li =
            (liOff >= 0 ? (liOff + s.iMinutes - 1) / s.iMinutes : -((-liOff) / s.iMinutes)) * s.iMinutes +
            iAnchor;
        for (; li < r.iTo; li += s.iMinutes)
            l.push_back(li);
        return l;
    }
    TCivilMinute c = CivilOf(r.iFrom);
    // Months are counted from January of year 0, so a multiple of 12 is a January and a 60-month
    // step falls on years divisible by 5.
    std::int64_t iMonths = std::int64_t(c.year) * 12 + c.month - 1;
    // Goes back to the start of the step, also for negative counts. With a step of 3, May 2026 is
    // 24316, remainder 1, and becomes 24315, April. That tick may lie before the range, which is
    // why iFrom is tested in the loop.
    iMonths -= ((iMonths % s.iMonths) + s.iMonths) % s.iMonths; // steps start in January
    for (;; iMonths += s.iMonths) {
        // Divides rounding down, so that the month left over stays within 0 to 11 for negative
        // counts too.
        const std::int64_t iYear = iMonths >= 0 ? iMonths / 12 : (iMonths - 11) / 12;
        const TLocalMinute i =
            iLocalMinuteOf(TCivilMinute{int(iYear), int(iMonths - iYear * 12) + 1, 1, 0, 0});
        if (i >= r.iTo)
            break;
        if (i >= r.iFrom)
            l.push_back(i);
    }
    return l;
}

// A tick: its local time, and where the zone rules place it.
struct TTick {
    TLocalMinute iLocal = 0;
    TRealMinute iReal = 0;
};

// The ticks of the step inside the real range r: a wall-clock time that the clock skips
// has none, one that it repeats has its first pass.
std::vector<TTick> lTicks(const TTimeStep& s, const TTimeRange& r)
{
    // The local times of the range's ends, widened by the largest change of offset.
    const TTimeRange local{LocalOfReal(r.iFrom).iLocal - 180, LocalOfReal(r.iTo).iLocal + 180};
    std::vector<TTick> l;
    TZoneRules zone;
    for (TLocalMinute i : lLocalTicks(s, local)) {
        // The offsets are in seconds, and oFirst is empty for a wall-clock time that does not
        // occur.
        const TUtcOffsets o = zone.OffsetsOf(i);
        if (!o.oFirst)
            continue;
        // Local minutes count from 2000-01-01 and real minutes from 1970-01-01, 10957 days
        // earlier. An offset of 3600 seconds takes off 60 minutes.
        const TRealMinute iReal = i + 10957 * kMinutesPerDay - *o.oFirst / 60;
        // The widened local range also yields ticks just outside the real one; they are dropped
        // here.
        if (r.boHolds(iReal))
            l.push_back({i, iReal});
    }
    return l;
}

// The coarser the step, the coarser the label: the year alone, the month with the year added in
// January, or the time of day with the date in its place at midnight. That way a change of year or
// day shows on the axis without a second row of labels.
QString sTickLabel(TLocalMinute i, const TTimeStep& s, const TTimeRange& r) // r: the real range
{
    const TCivilMinute c = CivilOf(i);
    if (s.iMonths >= 12)
        return QString::number(c.year);
    if (s.iMonths > 0)
        return c.month == 1 ? QStringLiteral("%1 %2").arg(QLatin1String(kasMonth[0])).arg(c.year)
                            : QString(QLatin1String(kasMonth[c.month - 1]));
    const bool boMidnight = c.hour == 0 && c.minute == 0;
    if (s.iMinutes < 1440 && !boMidnight)
        return QString::asprintf("%02d:%02d", c.hour, c.minute);
    // Up to 14 days the weekday tells the ticks apart, as in "Mon 3"; a longer range needs the
    // month, as in "3 Jan".
    if (r.liMinutes() <= 14 * kMinutesPerDay)
        return QStringLiteral("%1 %2").arg(QLatin1String(kasWeekday[iWeekdayOf(i) - 1])).arg(c.day);
    return QStringLiteral("%1 %2").arg(c.day).arg(QLatin1String(kasMonth[c.month - 1]));
}

// Paints one chart. The QPainter is open on the image from construction to destruction, so the
// image must outlive this object and be used only after it is gone.
class TChartPainter {
public:
    TChartPainter(QImage& img, const THistoryColumns& cols, const TChartStyle& style, const TChartGeometry& g)
        : m_p(&img), m_cols(cols), m_style(style), m_scale(ValueScaleOf(cols)), m_g(g)
    {
        // ValueScaleOf knows only the values; the pixels of the plot area have to be filled in
        // before rY is used.
        m_scale.iTop = g.iTop;
        m_scale.iHeight = g.iHeight;
        m_p.setFont(ChartFont(g.iFontPx));
    }

    // The order is the stacking order: grid, marks and reference lines lie beneath the channels,
    // and a channel with a higher number covers a lower one. The frame comes last, over line ends
    // that touch it.
    void Draw(const QString& sTitle)
    {
        DrawTitleAndLegend(sTitle);
        DrawValueAxis();
        DrawUnit();
        DrawTimeAxis();
        DrawMarks();
        DrawReferenceLevels();
        if (m_cols.nReadings() == 0) {
            DrawEmptyNotice();
        } else {
            for (int n = 0; n < kNumericChannels; ++n)
                DrawChannel(n);
        }
        DrawFlagBand();
        m_p.setPen(QColor(120, 120, 120));
        m_p.setBrush(Qt::NoBrush);
        // drawRect covers one pixel more than the width and height it is given, so this outline
        // lies just outside the plot's own pixels.
        m_p.drawRect(m_g.iLeft - 1, m_g.iTop - 1, m_g.iWidth + 1, m_g.iHeight + 1);
    }

private:
    void DrawTitleAndLegend(const QString& sTitle)
    {
        if (m_g.boCompact) {
            DrawCompactTitleAndLegend(sTitle);
            return;
        }
        QFont fBold = m_p.font();
        fBold.setBold(true);
        // The bold font must not remain set: the legend below is measured and drawn in the regular
        // one.
        m_p.save();
        m_p.setFont(fBold);
        m_p.setPen(Qt::black);
        m_p.drawText(QRect(m_g.iLeft, 4, m_g.iWidth, 16), Qt::AlignLeft | Qt::AlignVCenter, sTitle);
        m_p.restore();
        // The channels and the flag on the second row from the left; the reference
        // levels on the title's row, at its right end.
        const std::vector<TLegendEntry> l = LegendOf(m_style);
        // Starts at the right edge and goes back by the full width of each line entry. The sum 22
        // + text + 16 must match what the drawing loop advances, or the block no longer ends at
        // the plot's edge.
        int xLines = m_g.iImageWidth() - m_g.iRightMargin;
        for (const TLegendEntry& e : l)
            if (e.boLine)
                xLines -= 22 + m_p.fontMetrics().horizontalAdvance(e.sText) + 16;
        int x = m_g.iLeft;
        for (const TLegendEntry& e : l) {
            // Each row has its own running position, and the reference picks the one this entry
            // moves on.
            int& xAt = e.boLine ? xLines : x;
            const int yText = e.boLine ? 4 : 21;
            if (e.boLine)
                m_p.fillRect(QRect(xAt, yText + 7, 18, 2), Qc(e.cl));
            else
                m_p.fillRect(QRect(xAt, yText + 5, 18, 6), Qc(e.cl));
            xAt += 22;
            const int w = m_p.fontMetrics().horizontalAdvance(e.sText);
            m_p.setPen(Qt::black);
            m_p.drawText(QRect(xAt, yText, w + 2, 16), Qt::AlignLeft | Qt::AlignVCenter, e.sText);
            xAt += w + 16;
        }
    }

    void DrawCompactTitleAndLegend(const QString& sTitle)
    {
        const std::vector<TLegendEntry> l = LegendOf(m_style);
        QRect rcTitle;
        std::vector<TPlaced> lPlaced;
        // lPlaced gets one element per legend entry in the same order, so one index serves both
        // lists below.
        iLayOutCompact(m_g, sTitle, l, &rcTitle, &lPlaced);
        QFont fBold = m_p.font();
        fBold.setBold(true);
        m_p.save();
        m_p.setFont(fBold);
        m_p.setPen(Qt::black);
        m_p.drawText(rcTitle, Qt::AlignLeft | Qt::TextWordWrap, sTitle);
        m_p.restore();
        for (std::size_t i = 0; i < l.size(); ++i) {
            m_p.fillRect(lPlaced[i].rcSwatch, Qc(l[i].cl));
            m_p.setPen(Qt::black);
            m_p.drawText(lPlaced[i].rcText, Qt::AlignLeft | Qt::AlignVCenter, l[i].sText);
        }
    }

    // The unit of the values, above the value axis.
    void DrawUnit()
    {
        if (m_style.sUnit.isEmpty())
            return;
        const QFontMetrics fm = m_p.fontMetrics();
        m_p.setPen(QColor(60, 60, 60));
        const int w = std::max(m_g.iLeft - 6, fm.horizontalAdvance(m_style.sUnit) + 2);
        // The top axis label is centred on iTop; this box ends a pixel above that label's.
        m_p.drawText(QRect(m_g.iLeft - 6 - w, m_g.iTop - fm.height() / 2 - fm.height() - 1, w, fm.height()),
                     Qt::AlignRight | Qt::AlignVCenter, m_style.sUnit);
    }

    // The reference levels that the value axis reaches, as lines across the plot area.
    void DrawReferenceLevels()
    {
        for (const TReferenceLevel& ref : m_style.reference) {
            // The axis follows the data alone, so a level beyond its ends would be drawn outside
            // the plot area.
            if (ref.iValue < m_scale.rLo || ref.iValue > m_scale.rHi)
                continue;
            const int y = int(std::lround(m_scale.rY(ref.iValue)));
            m_p.setPen(QPen(Qc(ref.cl), 1, Qt::DashLine));
            m_p.drawLine(m_g.iLeft, y, m_g.iLeft + m_g.iWidth - 1, y);
        }
    }

    void DrawValueAxis()
    {
        const QFontMetrics fm = m_p.fontMetrics();
        // Adding the step repeatedly gathers rounding errors. The allowance of a thousandth of a
        // step keeps the top label from being lost when v lands slightly above rHi.
        for (double v = m_scale.rLo; v <= m_scale.rHi + m_scale.rStep / 1000; v += m_scale.rStep) {
            const int y = int(std::lround(m_scale.rY(v)));
            m_p.setPen(QColor(228, 228, 228));
            m_p.drawLine(m_g.iLeft, y, m_g.iLeft + m_g.iWidth - 1, y);
            m_p.setPen(QColor(60, 60, 60));
            // Ten significant digits hide the same rounding errors: 0.30000000000000004 is shown
            // as 0.3.
            m_p.drawText(QRect(0, y - fm.height() / 2, m_g.iLeft - 6, fm.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'g', 10));
        }
    }

    void DrawTimeAxis()
    {
        // For a week on 700 columns, 360 minutes take 25 pixels and 720 take 50, both under 64;
        // 1440 take 100, so the ticks are daily.
        const TTimeStep* pStep = &kTimeSteps[std::size(kTimeSteps) - 1];
        for (const TTimeStep& s : kTimeSteps)
            if (rStepPixels(s, m_cols) >= kMinLabelSpacing) {
                pStep = &s;
                break;
            }
        const int yLabels = m_g.iBandTop() + kBandHeight + 3;
        for (const TTick& t : lTicks(*pStep, m_cols.Range())) {
            const TLocalMinute i = t.iLocal;
            const int x = m_g.iLeft + int(std::floor(m_cols.rXOf(t.iReal)));
            m_p.setPen(QColor(240, 240, 240));
            m_p.drawLine(x, m_g.iTop, x, m_g.iTop + m_g.iHeight - 1);
            m_p.setPen(QColor(120, 120, 120));
            m_p.drawLine(x, m_g.iBandTop() + kBandHeight, x, m_g.iBandTop() + kBandHeight + 3);
            m_p.setPen(QColor(60, 60, 60));
            const QString s = sTickLabel(i, *pStep, m_cols.Range());
            const int w = m_p.fontMetrics().horizontalAdvance(s);
            // Centres the label on its tick but keeps it inside the image. std::clamp needs its
            // lower bound not above the upper, so a label must be at least 4 pixels narrower than
            // the image.
            const int xText = std::clamp(x - w / 2, 2, m_g.iImageWidth() - w - 2);
            m_p.drawText(QRect(xText, yLabels, w + 2, m_g.iAxisHeight - 4), Qt::AlignLeft | Qt::AlignTop, s);
        }
    }

    // The strip chart's bars: grey at 06:00, 12:00 and 18:00, magenta at midnight, drawn
    // behind the data where they stand far enough apart to be read.
    void DrawMarks()
    {
        const double rPixelsPerMinute = m_cols.nColumns() / double(m_cols.Range().liMinutes());
        const bool boSixHours = rPixelsPerMinute * 360 >= kMinSixHourSpacing;
        const bool boMidnights = rPixelsPerMinute * kMinutesPerDay >= kMinMidnightSpacing;
        // Nothing is lost by returning here: six-hour marks 20 pixels apart would mean midnights
        // 80 apart. A week on 700 columns has 25 and 100 pixels and shows both; 31 days have under
        // 23 per day and show none.
        if (!boMidnights)
            return;
        for (const TTick& t : lTicks(TTimeStep{boSixHours ? 360 : int(kMinutesPerDay), 0}, m_cols.Range())) {
            const bool boMidnight = t.iLocal % kMinutesPerDay == 0;
            // The mark stands on the very column that collects the readings of that minute.
            const int x = m_g.iLeft + m_cols.iColumnOf(t.iReal);
            m_p.setPen(boMidnight ? QColor(255, 0, 255, 150) : QColor(128, 128, 128, 110));
            m_p.drawLine(x, m_g.iTop, x, m_g.iTop + m_g.iHeight - 1);
        }
    }

    void DrawEmptyNotice()
    {
        m_p.setPen(QColor(90, 90, 90));
        m_p.drawText(QRect(m_g.iLeft, m_g.iTop, m_g.iWidth, m_g.iHeight), Qt::AlignCenter,
                     QStringLiteral("No readings from %1 to %2")
                         .arg(sRealMinuteText(m_cols.Range().iFrom), sRealMinuteText(m_cols.Range().iTo)));
    }

    void DrawChannel(int n)
    {
        const QColor cSolid = Qc(m_style.clChannel[std::size_t(n)]);
        const QColor cFaint = Qc(m_style.clChannel[std::size_t(n)], 70);
        // The ranges are drawn for all columns before the mean, so that a channel's faint bars
        // never cover its own mean line.
        m_p.setPen(QPen(cFaint, 1));
        for (int i = 0; i < m_cols.nColumns(); ++i) {
            const TChannelColumn& c = m_cols[i].ch[std::size_t(n)];
            // A column with one value, or with equal values, has no extent to show; the mean marks
            // it.
            if (c.n > 1 && c.iMax > c.iMin)
                m_p.drawLine(m_g.iLeft + i, int(std::lround(m_scale.rY(c.iMin))), m_g.iLeft + i,
                             int(std::lround(m_scale.rY(c.iMax))));
        }
        // The mean: a line through neighbouring columns that both have readings, a dot
        // for a column alone; never across a column without one. Drawn pixel-sharp, in
        // the channel's own colour.
        m_p.setPen(QPen(cSolid, 1));
        // The mean point of the column just before, empty at the start and after a gap.
        std::optional<QPoint> oPrev;
        for (int i = 0; i < m_cols.nColumns(); ++i) {
            const TChannelColumn& c = m_cols[i].ch[std::size_t(n)];
            if (c.n == 0) {
                oPrev.reset();
                continue;
            }
            const QPoint pt(m_g.iLeft + i, int(std::lround(m_scale.rY(c.rMean()))));
            const bool boNextEmpty = i + 1 >= m_cols.nColumns() || m_cols[i + 1].ch[std::size_t(n)].n == 0;
            if (oPrev)
                m_p.drawLine(*oPrev, pt);
            else if (boNextEmpty)
                m_p.drawLine(pt, pt + QPoint(0, 1));
            oPrev = pt;
        }
    }

    void DrawFlagBand()
    {
        m_p.setPen(QColor(60, 60, 60));
        m_p.drawText(QRect(0, m_g.iBandTop() - 2, m_g.iLeft - 6, kBandHeight + 4),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("flag"));
        for (int i = 0; i < m_cols.nColumns(); ++i) {
            const THistoryColumn& c = m_cols[i];
            // No readings leaves the band white, which differs from the grey of readings with the
            // flag clear.
            if (c.nReadings == 0)
                continue;
            const double rSet = double(c.nFlagSet) / c.nReadings;
            // The opacity grows with the share of readings that have the flag set, from a base of
            // 60 so that a single one among many still shows. Three of four give 60 + 146 = 206.
            const QColor cl =
                c.nFlagSet == 0 ? QColor(215, 215, 215) : Qc(m_style.clFlag, int(60 + 195 * rSet));
            m_p.fillRect(QRect(m_g.iLeft + i, m_g.iBandTop(), 1, kBandHeight), cl);
        }
        m_p.setPen(QColor(200, 200, 200));
        m_p.setBrush(Qt::NoBrush);
        m_p.drawRect(m_g.iLeft - 1, m_g.iBandTop() - 1, m_g.iWidth + 1, kBandHeight + 1);
    }

    QPainter m_p;
    // Columns and style are held by reference and must outlive the painter.
    const THistoryColumns& m_cols;
    const TChartStyle& m_style;
    TValueScale m_scale;
    TChartGeometry m_g;
};

} // namespace

std::array<QString, kNumericChannels>
ChannelNamesOf(const std::array<QString, kNumericChannels>& sGraphCaption,
               const std::array<QString, 2>& sOwnName)
{
    // Only channels 0 and 2 have a fallback; an empty caption 1 or 3 is passed on as an empty
    // name.
    return {sOwnName[0].isEmpty() ? QStringLiteral("channel 0") : sOwnName[0], sGraphCaption[1],
            sOwnName[1].isEmpty() ? QStringLiteral("channel 2") : sOwnName[1], sGraphCaption[3]};
}

TChartStyle ChartStyleOf(const std::array<TColor, kNumericChannels + 1>& clPlot,
                         const std::array<TColor, 2>& clReference,
                         const std::array<QString, kNumericChannels>& sGraphCaption,
                         const std::array<QString, 2>& sOwnName,
                         const std::array<QString, kNumericChannels>& sUnit)
{
    TChartStyle style;
    QStringList lsUnits;
    // Units are compared without surrounding blanks and kept in channel order: " V", "V", "" and
    // "A" give "V / A".
    for (const QString& sU : sUnit)
        if (!sU.trimmed().isEmpty() && !lsUnits.contains(sU.trimmed()))
            lsUnits << sU.trimmed();
    style.sUnit = lsUnits.join(QStringLiteral(" / "));
    for (std::size_t n = 0; n < kNumericChannels; ++n)
        style.clChannel[n] = clPlot[n];
    // clPlot has one element more than there are channels, and the last is the flag's.
    style.clFlag = clPlot[kNumericChannels];
    style.sCaption = ChannelNamesOf(sGraphCaption, sOwnName);
    style.reference[0] = {kReferenceLevels[0], clReference[0], sGraphCaption[0]};
    style.reference[1] = {kReferenceLevels[1], clReference[1], sGraphCaption[2]};
    return style;
}

std::vector<TLegendEntry> LegendOf(const TChartStyle& style)
{
    std::vector<TLegendEntry> l;
    for (std::size_t n = 0; n < kNumericChannels; ++n)
        l.push_back({style.clChannel[n], style.sCaption[n], false});
    l.push_back({style.clFlag, style.sFlagCaption, false});
    // A level without a caption gets no legend entry, though its line is still drawn.
    for (const TReferenceLevel& ref : style.reference)
        if (!ref.sCaption.isEmpty())
            l.push_back({ref.cl, QStringLiteral("%1 (%2)").arg(ref.sCaption).arg(ref.iValue), true});
    return l;
}

QString sChartTitle(const QString& sWhat, const TTimeRange& range)
{
    // All three texts go into one arg call, so a "%1" or "%2" within sWhat is not taken for a
    // placeholder.
    return QStringLiteral("%1: %2 to %3")
        .arg(sWhat, sRealMinuteText(range.iFrom), sRealMinuteText(range.iTo));
}

QImage RenderHistoryChart(const THistoryColumns& columns, const TChartStyle& style, const QString& sTitle,
                          EChartSize eSize)
{
    TChartGeometry g;
    if (eSize == EChartSize::Narrow) {
        // The width, margins and font size must be set before iLayOutCompact is called, since it
        // wraps at the image's width and measures with that font.
        g.iWidth = columns.nColumns();
        g.iLeft = kNarrowChartPlotLeft;
        g.iRightMargin = 8;
        g.iHeight = 170;
        g.iFontPx = kNarrowChartFontPx;
        g.iAxisHeight = kNarrowChartFontPx + 12;
        g.boCompact = true;
        // Room for the unit above the value axis's top label.
        g.iTop = iLayOutCompact(g, sTitle, LegendOf(style), nullptr, nullptr) + 2 * kNarrowChartFontPx;
    }
    QImage img(g.iImageWidth(), g.iImageHeight(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is returned.
        TChartPainter p(img, columns, style, g);
        p.Draw(sTitle);
    }
    return img;
}

QByteArray PngBytes(const QImage& img)
{
    QByteArray ba;
    QBuffer buf(&ba);
    // On failure an empty array is returned, not whatever had been written by then.
    if (!buf.open(QIODevice::WriteOnly) || !img.save(&buf, "PNG"))
        return {};
    return ba;
}
