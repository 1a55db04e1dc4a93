// Decoding a reading, the calendar of the bars, and the strip chart: plotting, scrolling,
// captions, and saving it as a JPEG file.

#include "core/THarvest.h"

#include "cycle/Calendar.h"
#include "decode/ChannelValues.h"
#include "decode/DataRecord.h"
#include "decode/Extract.h"
#include "files/DoneWithLib.h"
#include "files/WriteTests.h"
#include "graph/Captions.h"
#include "graph/GraphBitmap.h"
#include "graph/ImageFileName.h"
#include "graph/JpegExport.h"

#include <QFile>
#include <QLocale>

#include <exception>
#include <stdexcept>

static_assert(kNumericChannels == 4 && kiDigitalChannel == 4,
              "the record's field widths are for 4 channels and the flag");

// ---- Decoding ----

void THarvest::PrelimFillDataFrmRaw(std::uint8_t /*bWhichServerL*/, const std::string& sDataFrmDeviceL)
{
    m_channels.PrelimFillDataFrmRaw(sDataFrmDeviceL);
}

TReadVerdict THarvest::CalcIntegerEquiv(std::uint8_t /*bWhichServerL*/, const std::string& sDataFrmDeviceL)
{
    std::vector<std::string> lsDevel;
    const TReadVerdict v = m_channels.CalcIntegerEquiv(sDataFrmDeviceL, lsDevel);
    if (!lsDevel.empty())
        emit DevelBytesLines(lsDevel); // they quote device bytes
    NoteChannelValuesForMetrics(v.boCounts());
    return v;
}

void THarvest::UseDataInsDataInsDatumFrmDeviceNArray(std::uint8_t /*bWhichServerL*/, const TReadVerdict& v)
{
    const std::string sRecord = m_channels.UseDataInsDataInsDatumFrmDeviceNArray(
        sBuildKepDateTime(m_dtNowish, 6), m_bWhichDevice, m_liCycles);
    AddToBuffer(sRecord);
    emit RecordTaken(sRecord);
    if (v.boCounts()) {
        m_dtLastReading = m_dtNowish;
        m_msMonoLastReading = MonoMs();
    }
    m_sReadOutcome = "Record: " + sRecord;
}

// ---- Graph ----

void THarvest::SetUpGraph()
{
    m_picture = BlankGraph(kiGraphWidth, kiGraphHeight, kclGraphBG);
    UpdateLegendOnGraph();
}

void THarvest::PlotPixel(std::int32_t iYValue, TColor clColorForPixel)
{
    PlotValue(m_picture, kiGraphWidth - 1, iYValue, clColorForPixel);
}

void THarvest::PlotPoints(std::uint8_t /*bWhichServerL*/)
{
    TPlotInputs in;
    in.clAColor = m_settings.file.clAColor;
    in.clPColor = m_settings.file.clPColor;
    in.iDatumForPlotPoint = m_channels.iDatumForPlotPoint;
    // A field that was no number leaves a gap in its trace: its stand-in value would be
    // drawn as if the device had measured it.
    in.boSuppressParamsData = m_channels.boNotPlotted();
    in.bParamIndexLast = m_channels.bParamIndexLast;
    in.boCrudeDigitalBitIs1 = m_channels.boCrudeDigitalBitIs1;
    for (const TPlotPoint& p : lsPointsOfCycle(in))
        PlotPixel(p.iValue, p.cl);
    // Only the newest column changed: repainting the whole graph at every read would cost
    // more than the read.
    emit GraphChanged(QRect(kiGraphWidth - 1, 0, 1, kiGraphHeight));
}

void THarvest::ScrollGraphPrepNewLines()
{
    UpdateLegendOnGraph();
    if (m_boCanWriteToImageFile) {
        // A failed save must not stop the graph: the scroll and the cycle go on, and
        // the next scroll tries again.
        try {
            SaveImgToStatic3();
        } catch (const std::exception& e) {
            DoLogItemHeaderInMeTmpMemoForDevelMsgs();
            AddDevelLines(lsImageNotSavedLines(m_sSaveToStaticPathAndExtn, QString::fromStdString(e.what())));
        }
    } else {
        DoLogItemHeaderInMeTmpMemoForDevelMsgs();
        AddDevelLines(
            {"Not saving graph to image file at present.", "Try changing spec of where to save it."});
    }

    const int iNewest = kiGraphWidth - 1;
    ScrollLeftOneColumn(m_picture);
    DrawColumn(m_picture, iNewest, kclGraphBG);
    if (m_calendar.boTakeSixHourBar())
        DrawColumn(m_picture, iNewest, kclGraphHHB);
    if (m_calendar.boTakeMidnightBar())
        DrawColumn(m_picture, iNewest, kclGraphMnB);
    emit GraphChanged(m_picture.rect());
}

void THarvest::UpdateLegendOnGraph()
{
    DrawCaptionText(m_picture, 0, 0, sMsgForGraph());
    DrawCaptionText(m_picture, 0, kCaptionLine2Top, sMsgForGraph2());
    emit GraphChanged(m_picture.rect());
}

QString THarvest::sMsgForGraph() const
{
    return sCaptionLine1(Now(), QLocale::system());
}

QString THarvest::sMsgForGraph2() const
{
    return sCaptionLine2(m_settings.file.sInfoURL, m_settings.file.sWhatSourceIs);
}

// ---- Image export ----

void THarvest::BuildsSaveToStaticPathAndExtn(const QString& sPathAndName2, const QString& sExt2)
{
    m_sSaveToStaticPathAndExtn = sBuildsSaveToStaticPathAndExtn(sPathAndName2, sExt2);
}

bool THarvest::boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents(const QString& sPathAndName,
                                                                            const QString& sExt)
{
    // The image is saved as a new file beside it and renamed over it: the test makes a
    // file of the program's own in that folder. No file that is there is touched.
    if (boTestCanWriteBeside(sBuildsSaveToStaticPathAndExtn(sPathAndName, sExt)))
        return true;
    DoLogItemHeaderInMeTmpMemoForDevelMsgs();
    AddDevelLines(lsProbeNotSavedLines());
    return false;
}

void THarvest::SaveImgToStatic3()
{
    const QString sReason = sSaveImageAsJpegFile(m_picture, m_sSaveToStaticPathAndExtn);
    if (!sReason.isEmpty())
        throw std::runtime_error(sReason.toStdString());
    if (m_settings.file.boPublishPage)
        PublishPageBesideImage();
}
