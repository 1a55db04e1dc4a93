// The web page beside the graph image, and the Prometheus export.

#include "core/THarvest.h"

#include "Version.h"
#include "cycle/PageLines.h"
#include "decode/ChannelValues.h"
#include "decode/Extract.h"
#include "files/DataLog.h"
#include "files/SafeOpen.h"
#include "history/PagePublisher.h"
#include "metrics/MetricsServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <utility>

namespace {

double rSecondsSince1970(const QDateTime& dt)
{
    return double(dt.toMSecsSinceEpoch()) / 1000.0;
}

// The folder that the page and its views are published in, and their file names, the
// page first: all of it that the export's listener serves.
std::pair<QString, QStringList> PublishedFolderAndNames(const TPublishRequest& rq)
{
    const TPublishedFiles f = PublishedFilesIn(rq.sPublishFolder);
    return {f.sFolder, f.lsFileNames()};
}

// The files that the export's listener serves besides /metrics, by the request path that
// names each: the published page at "/" and by its own name, its views and the strip
// chart's image (sImageFile, wherever the settings put it) by theirs. Nothing else of the
// folders they are in is served: not the data log, the settings, the scratch page nor the
// journal. The page and its views only while the page is published; the image always.
std::map<std::string, TServedFile> ServedFilesFor(const std::pair<QString, QStringList>& published,
                                                  const QString& sImageFile, bool boPublishPage)
{
    std::map<std::string, TServedFile> files;
    const auto add = [&](const QString& sFile) {
        const QFileInfo fi(sFile);
        const std::string sName = fi.fileName().toStdString();
        if (const auto osType = osContentTypeOf(sName); osType && !sName.empty())
            files["/" + sName] = TServedFile{QFile::encodeName(fi.absoluteFilePath()).toStdString(), *osType};
    };
    add(sImageFile);
    if (boPublishPage && !published.second.isEmpty()) {
        const QDir folder(published.first);
        for (const QString& sName : published.second)
            add(folder.filePath(sName));
        if (const auto it = files.find("/" + published.second.front().toStdString()); it != files.end())
            files["/"] = it->second;
    }
    return files;
}

std::string sServedFilesKey(const std::map<std::string, TServedFile>& files)
{
    std::string s;
    for (const auto& [sName, file] : files)
        s.append(sName).append(1, '\0').append(file.sPath).append(1, '\0');
    return s;
}

} // namespace

// ---- Published page ----

TPublishRequest THarvest::PublishRequest() const
{
    const TGX512Settings& s = m_settings.file;
    TPublishRequest rq;
    rq.sPublishFolder = sPublishFolder();
    rq.sLogPath = (m_sPathNS4 + QString::fromLatin1(ksDataLogFileName)).toLocal8Bit().toStdString();
    rq.lsUnflushed = m_pBuffer->Lines();
    rq.dtNow = Now();
    rq.style = ChartStyleOf(
        {s.clPColor[0], s.clPColor[1], s.clPColor[2], s.clPColor[3], s.clPColor[kiDigitalChannel]},
        s.clAColor, s.sChannelCaption, s.sChannelName, s.sChannelUnit);
    rq.facts.sUnit = s.sChannelUnit;
    for (std::size_t n = 0; n < std::size_t(kNumericChannels); ++n) {
        rq.facts.sValue[n] = m_channels.sDatumFrmDevice[n];
        rq.facts.boValueFailed[n] = m_channels.boChannelFailed[n];
        rq.facts.sCaption[n] = s.sChannelCaption[n];
    }
    rq.facts.sOwnName = s.sChannelName;

    TPageFacts& facts = rq.facts;
    // A login in the address is never shown.
    facts.sDeviceAddress =
        QString::fromStdString(sPageAddressForShow(s.sIPAddr.toStdString(), s.sPage.toStdString()));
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
    facts.boFlag = m_channels.boCrudeDigitalBitIs1;
    facts.iReadPeriodSeconds =
        (m_settings.boDebugMode ? 1 : std::max<int>(1, m_settings.wHowOftenCrude)) * kCyclePeriodMs / 1000;
    return rq;
}

QString THarvest::sPublishFolder() const
{
    // A folder of its own in the working folder: a web server given it serves the page
    // and its images, never the data log, the scratch page or the journal beside them.
    return m_sPathNS4 + QString::fromLatin1(ksPublishFolderName);
}

void THarvest::WaitForPublisher()
{
    m_publisher->WaitUntilIdle();
}

void THarvest::PublishPageBesideImage()
{
    // On the publisher's thread: the views of a long log never hold the cycle. Its
    // failures come back here and are reported; the image is saved and the scroll goes on.
    TPublishRequest rq = PublishRequest();
    rq.imgStripChart = m_picture; // shared until the graph next changes: no copy here
    m_publisher->Publish(std::move(rq));
}

void THarvest::PublishAfterFlush()
{
    // The records just flushed reach the summary beside the log, and, when the page is
    // published, the strip chart and the day view on it: neither is older than a flush.
    if (!m_settings.file.boPublishPage)
        return;
    PublishPageBesideImage();
    m_publisher->NoteLogFlushed(QFile::encodeName(sDataLogPath()).toStdString());
}

void THarvest::ConsiderReviseWebPage()
{
    // Between saves of the image the page alone follows each read, so the values and the
    // stale mark in it are those of the last read.
    if (!m_settings.file.boPublishPage || !boShouldTryToAccessDevice() || boShouldScroll())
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
    std::vector<std::string> ls{"Could not publish the web page in its folder:"};
    for (const QString& s : lsWhy)
        ls.push_back(s.toLocal8Bit().toStdString());
    DoLogItemHeaderInMeTmpMemoForDevelMsgs();
    AddDevelLines(ls);
    // A link planted by another user in the folder is said where the user looks too, once
    // for each file it stands at.
    QStringList lsRefused;
    for (const QString& s : lsWhy)
        if (s.contains(QLatin1String(ksOthersLinkRefused)) && boFirstRefusalOf(s.toStdString()))
            lsRefused << s;
    if (!lsRefused.isEmpty())
        Say(QStringLiteral("The web page was not published in full: %1")
                .arg(lsRefused.join(QStringLiteral("; "))));
}

// ---- Prometheus export ----

void THarvest::StartMetricsExport()
{
    m_udrMetrics.sVersion = ksVersion;
    if (m_metricsServer)
        return;
    if (!m_settings.file.sMetricsPortRefused.isEmpty()) {
        Tell(EMessageKind::kWarning,
             QStringLiteral("The Prometheus export is off: MetricsPort=%1 is no port (a port is "
                            "a number from 1 to 65535, 0 or none turns the export off). "
                            "Readings are harvested and logged as usual. MetricsAddress and "
                            "MetricsPort in [OtherParamSettings] of %2 choose where it listens.")
                 .arg(m_settings.file.sMetricsPortRefused, QDir::toNativeSeparators(SettingsFilePath())));
        return;
    }
    if (m_settings.file.wMetricsPort == 0)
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

void THarvest::NoteReadForMetrics(std::optional<EReadResult> oResult)
{
    // Each read counts under one result; a partial reading is a reading.
    const bool boOk = oResult && *oResult != EReadResult::Rejected;
    m_udrMetrics.oboLastReadOk = boOk;
    if (oResult == EReadResult::Rejected)
        ++m_udrMetrics.liReadsRejected;
    else if (!oResult)
        ++m_udrMetrics.liReadsFailed;
    else if (*oResult == EReadResult::Partial)
        ++m_udrMetrics.liReadsPartial;
    else
        ++m_udrMetrics.liReadsOk;
    if (boOk) {
        m_udrMetrics.orLastReadingTime = rSecondsSince1970(m_dtNowish);
    } else {
        m_udrMetrics.orLastFailedReadTime = rSecondsSince1970(m_dtNowish);
    }
}

void THarvest::NoteChannelValuesForMetrics(bool boReading)
{
    for (std::size_t i = 0; i < std::size_t(kNumericChannels); ++i) {
        const auto o = m_channels.oValue(i);
        if (!o)
            ++m_udrMetrics.liConversionErrors[i];
        if (boReading)
            m_udrMetrics.oChannelValue[i] = o;
    }
    if (!boReading) {
        m_udrMetrics.boHaveReading = false; // no reading: no value passes for one
        return;
    }
    m_udrMetrics.boDigitalFlag = m_channels.boCrudeDigitalBitIs1;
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

    // The files served follow the image's place and the publish setting.
    auto files = ServedFilesFor(PublishedFolderAndNames(PublishRequest()), m_sSaveToStaticPathAndExtn,
                                s.boPublishPage);
    if (std::string sKey = sServedFilesKey(files); sKey != m_sServedFilesKey) {
        m_sServedFilesKey = std::move(sKey);
        m_metricsServer->SetFileLookup([files = std::move(files)](const std::string& sPath) {
            const auto it = files.find(sPath);
            return it == files.end() ? std::nullopt : std::optional<TServedFile>(it->second);
        });
    }
}
