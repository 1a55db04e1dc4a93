// The web page beside the graph image, and the Prometheus export.

#include "core/THarvest.h"

#include "Version.h"
#include "cycle/PageLines.h"
#include "decode/ChannelValues.h"
#include "decode/Extract.h"
#include "files/DataLog.h"
#include "history/PagePublisher.h"
#include "metrics/MetricsServer.h"

#include <QDir>

#include <algorithm>
#include <exception>

namespace {

double rSecondsSince1970(const QDateTime& dt)
{
    return double(dt.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

// ---- Published page ----

TPublishRequest THarvest::PublishRequest() const
{
    const TGX512Settings& s = m_settings.file;
    TPublishRequest rq;
    rq.sImageBase = s.sSaveToStaticFN;
    rq.sImageFile = m_sSaveToStaticPathAndExtn;
    rq.sLogPath = (m_sPathNS4 + QString::fromLatin1(ksDataLogFileName)).toLocal8Bit().toStdString();
    rq.lsUnflushed = m_pBuffer->Lines();
    rq.dtNow = Now();
    for (std::size_t n = 0; n < std::size_t(kNumericChannels); ++n) {
        rq.style.clChannel[n] = s.clPColor[n];
        rq.style.sCaption[n] = s.sChannelCaption[n];
        rq.facts.sValue[n] = m_sDatumFrmDevice[n];
        rq.facts.sCaption[n] = s.sChannelCaption[n];
    }
    rq.style.clFlag = s.clPColor[kiDigitalChannel];

    TPageFacts& facts = rq.facts;
    facts.sDeviceAddress =
        QString::fromStdString(sBuildPageURL(s.sIPAddr.toStdString(), s.sPage.toStdString()));
    facts.sNote = s.sWhatSourceIs;
    facts.sInfoURL = s.sInfoURL;
    facts.dtWritten = rq.dtNow;
    if (m_dtLastReading.isValid())
        facts.odtLastReading = m_dtLastReading;
    if (m_dtLastFailedRead.isValid())
        facts.odtLastFailedRead = m_dtLastFailedRead;
    facts.boFlag = m_boCrudeDigitalBitIs1;
    facts.iReadPeriodSeconds =
        (m_settings.boDebugMode ? 1 : std::max<int>(1, m_settings.wHowOftenCrude)) * kCyclePeriodMs / 1000;
    return rq;
}

void THarvest::PublishPageBesideImage()
{
    // Failures are reported, never thrown: the image is saved and the scroll goes on.
    try {
        ReportPublishFailures(m_publisher->lsPublish(PublishRequest()));
    } catch (const std::exception& e) {
        ReportPublishFailures({QString::fromLocal8Bit(e.what())});
    }
}

void THarvest::ConsiderReviseWebPage()
{
    // Between saves of the image the page alone follows each read, so the values and the
    // stale mark in it are those of the last read.
    if (!m_settings.file.boPublishPage || !m_boCanWriteToImageFile || !boShouldTryToAccessDevice() ||
        boShouldScroll())
        return;
    ReportPublishFailures(m_publisher->lsPublishPage(PublishRequest()));
}

void THarvest::ReportPublishFailures(const QStringList& lsWhy)
{
    const QString sWhy = lsWhy.join(QLatin1Char('\n'));
    if (sWhy == m_sLastPublishFailure)
        return; // the same failure at every read would bury every other message
    m_sLastPublishFailure = sWhy;
    if (sWhy.isEmpty())
        return;
    std::vector<std::string> ls{"Could not publish the web page beside the image:"};
    for (const QString& s : lsWhy)
        ls.push_back(s.toLocal8Bit().toStdString());
    DoLogItemHeaderInMeTmpMemoForDevelMsgs();
    AddDevelLines(ls);
}

// ---- Prometheus export ----

void THarvest::StartMetricsExport()
{
    m_udrMetrics.sVersion = ksVersion;
    if (m_settings.file.wMetricsPort == 0 || m_metricsServer)
        return;
    std::string sError;
    m_metricsServer = TMetricsServer::Start(m_settings.file.sMetricsAddress.toStdString(),
                                            m_settings.file.wMetricsPort, sError);
    if (!m_metricsServer) {
        // A box that does not wait: the harvest goes on without the export.
        Dialogs().ShowError(
            QStringLiteral("The Prometheus export is off: %1. Readings are harvested and "
                           "logged as usual. MetricsAddress and MetricsPort in "
                           "[OtherParamSettings] of %2 choose where it listens.")
                .arg(QString::fromStdString(sError), QDir::toNativeSeparators(SettingsFilePath())));
        return;
    }
    PublishMetrics();
}

void THarvest::NoteReadForMetrics(bool boOk)
{
    if (boOk) {
        ++m_udrMetrics.liReadsOk;
        m_udrMetrics.orLastReadingTime = rSecondsSince1970(m_dtNowish);
    } else {
        ++m_udrMetrics.liReadsFailed;
        m_udrMetrics.orLastFailedReadTime = rSecondsSince1970(m_dtNowish);
    }
}

void THarvest::NoteChannelValuesForMetrics()
{
    for (std::size_t i = 0; i < std::size_t(kNumericChannels); ++i) {
        const auto o = oChannelValue(m_sDatumFrmDevice[i]);
        m_udrMetrics.oChannelValue[i] = o;
        if (!o)
            ++m_udrMetrics.liConversionErrors[i];
    }
    m_udrMetrics.boDigitalFlag = m_boCrudeDigitalBitIs1;
    m_udrMetrics.boHaveReading = true;
}

void THarvest::NoteFlushFailureForMetrics()
{
    ++m_udrMetrics.liFlushFailures;
}

void THarvest::PublishMetrics()
{
    if (!m_metricsServer)
        return;
    m_udrMetrics.sDevice = m_settings.file.sIPAddr.toStdString();
    m_udrMetrics.liCycles = std::uint64_t(m_liCycles);
    m_udrMetrics.liRecordsBuffered = DataLogRecordsIn(m_pBuffer->Lines()).size();
    m_metricsServer->Publish(m_udrMetrics);
}
