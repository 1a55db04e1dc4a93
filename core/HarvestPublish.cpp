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
#include <cstdio>
#include <cstdlib>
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
    rq.style = ChartStyleOf(
        {s.clPColor[0], s.clPColor[1], s.clPColor[2], s.clPColor[3], s.clPColor[kiDigitalChannel]},
        s.clAColor, s.sChannelCaption, s.sChannelName);
    for (std::size_t n = 0; n < std::size_t(kNumericChannels); ++n) {
        rq.facts.sValue[n] = m_sDatumFrmDevice[n];
        rq.facts.sCaption[n] = s.sChannelCaption[n];
    }
    rq.facts.sOwnName = s.sChannelName;

    TPageFacts& facts = rq.facts;
    // A login in the address is never shown.
    facts.sDeviceAddress = QString::fromStdString(
        sAddressForShow(sBuildPageURL(s.sIPAddr.toStdString(), s.sPage.toStdString())));
    facts.sNote = s.sWhatSourceIs;
    facts.sInfoURL = s.sInfoURL;
    facts.dtWritten = rq.dtNow;
    if (m_dtLastReading.isValid()) {
        // The age of the last reading is measured on a clock that never jumps: after the
        // wall clock was set back, a reading must not look newer than it is.
        const std::int64_t msAge = MonoMs() - m_msMonoLastReading;
        const bool boClockStepped = std::llabs(m_dtLastReading.msecsTo(rq.dtNow) - msAge) > 60'000;
        facts.odtLastReading = boClockStepped ? rq.dtNow.addMSecs(-msAge) : m_dtLastReading;
    }
    if (m_dtLastFailedRead.isValid())
        facts.odtLastFailedRead = m_dtLastFailedRead;
    facts.boFlag = m_boCrudeDigitalBitIs1;
    facts.iReadPeriodSeconds =
        (m_settings.boDebugMode ? 1 : std::max<int>(1, m_settings.wHowOftenCrude)) * kCyclePeriodMs / 1000;
    return rq;
}

void THarvest::PublishPageBesideImage()
{
    // On the publisher's thread: the views of a long log never hold the cycle. Its
    // failures come back here and are reported; the image is saved and the scroll goes on.
    m_publisher->Publish(PublishRequest());
}

void THarvest::ConsiderReviseWebPage()
{
    // Between saves of the image the page alone follows each read, so the values and the
    // stale mark in it are those of the last read.
    if (!m_settings.file.boPublishPage || !m_boCanWriteToImageFile || !boShouldTryToAccessDevice() ||
        boShouldScroll())
        return;
    m_publisher->PublishPage(PublishRequest());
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
        Tell(EMessageKind::kWarning,
             QStringLiteral("The Prometheus export is off: %1. Readings are harvested and "
                            "logged as usual. MetricsAddress and MetricsPort in "
                            "[OtherParamSettings] of %2 choose where it listens.")
                 .arg(QString::fromStdString(sError), QDir::toNativeSeparators(SettingsFilePath())));
        return;
    }
    std::printf("%s\n", m_metricsServer->sListeningLine().c_str());
    std::fflush(stdout);
    PublishMetrics();
}

void THarvest::NoteReadForMetrics(bool boOk)
{
    m_udrMetrics.oboLastReadOk = boOk;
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
    const TGX512Settings& s = m_settings.file;
    m_udrMetrics.sDevice = sAddressForShow(s.sIPAddr.toStdString()); // a login is never shown
    // Captions 1 and 3 name channels 1 and 3; captions 0 and 2 name the strip chart's
    // reference levels, so channels 0 and 2 carry only names of their own.
    for (std::size_t n = 0; n < std::size_t(kNumericChannels); ++n)
        m_udrMetrics.sChannelCaption[n] =
            (n % 2 == 1 ? s.sChannelCaption[n] : s.sChannelName[n / 2]).toUtf8().toStdString();
    m_udrMetrics.liCycles = std::uint64_t(m_liCycles);
    m_udrMetrics.liRecordsBuffered = DataLogRecordsIn(m_pBuffer->Lines()).size();
    m_metricsServer->Publish(m_udrMetrics);
}
