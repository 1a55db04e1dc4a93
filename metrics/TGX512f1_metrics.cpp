// The Prometheus export: what the cycle notes for it, and the listener's start.

#include "Version.h"
#include "app/Memo.h"
#include "app/TGX512f1.h"
#include "decode/ChannelValues.h"
#include "files/DataLog.h"
#include "metrics/MetricsServer.h"

#include <QDir>
#include <QLineEdit>

namespace {

// Readings, failures and channel values are noted in udrMetrics as they come, and PublishMetrics
// adds the device, cycle count and buffer size before handing it to the listener. The noting
// methods don't ask whether a listener runs, so their tallies grow even with the export off. No
// lock guards udrMetrics here, so they all belong on the GUI thread.
double rSecondsSince1970(const QDateTime& dt)
{
    // The divisor is a double so that milliseconds survive: 1500 ms gives 1.5.
    return double(dt.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

void TGX512f1::StartMetricsExport()
{
    udrMetrics.sVersion = ksVersion;
    // Port 0 turns the export off; a repeated call keeps the listener already running.
    if (wMetricsPort == 0 || metricsServer)
        return;
    std::string sError;
    metricsServer = TMetricsServer::Start(sMetricsAddress.toStdString(), wMetricsPort, sError);
    if (!metricsServer) {
        // A box that does not wait: the harvest goes on without the export.
        Dialogs().ShowError(
            QStringLiteral("The Prometheus export is off: %1. Readings are harvested and "
                           "logged as usual. MetricsAddress and MetricsPort in "
                           "[OtherParamSettings] of %2 choose where it listens.")
                .arg(QString::fromStdString(sError), QDir::toNativeSeparators(SettingsFilePath())));
        return;
    }
    // Gives the listener the version and device now, ahead of the first cycle's end.
    PublishMetrics();
}

void TGX512f1::NoteReadForMetrics(bool boOk)
{
    if (boOk) {
        ++udrMetrics.liReadsOk;
        udrMetrics.orLastReadingTime = rSecondsSince1970(dtNowish);
    } else {
        ++udrMetrics.liReadsFailed;
        udrMetrics.orLastFailedReadTime = rSecondsSince1970(dtNowish);
    }
}

void TGX512f1::NoteChannelValuesForMetrics()
{
    for (int i = 0; i < kNumericChannels; ++i) {
        const auto o = oChannelValue(sDatumFrmDevice[std::size_t(i)]);
        // A failed conversion overwrites the previous value with nothing, so an old number does
        // not linger.
        udrMetrics.oChannelValue[std::size_t(i)] = o;
        if (!o)
            ++udrMetrics.liConversionErrors[std::size_t(i)];
    }
    udrMetrics.boDigitalFlag = boCrudeDigitalBitIs1;
    udrMetrics.boHaveReading = true;
}

void TGX512f1::NoteFlushFailureForMetrics()
{
    ++udrMetrics.liFlushFailures;
}

void TGX512f1::PublishMetrics()
{
    if (!metricsServer)
        return;
    udrMetrics.sDevice = eLoadFromIPAddr->text().toStdString();
    udrMetrics.liCycles = std::uint64_t(liCycles);
    std::vector<std::string> lsBuffer;
    for (int i = 0; i < meBufferForDataToGoToDataFile->count(); ++i)
        lsBuffer.push_back(meBufferForDataToGoToDataFile->lineBytes(i));
    // The memo holds heading lines too, so its own line count would be too high.
    udrMetrics.liRecordsBuffered = DataLogRecordsIn(lsBuffer).size();
    metricsServer->Publish(udrMetrics);
}
