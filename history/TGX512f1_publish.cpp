// The web page beside the graph image: written with the history views after each save
// of the image, and on its own after each read in between.

#include "app/Memo.h"
#include "app/TGX512f1.h"
#include "cycle/PageLines.h"
#include "decode/Extract.h"
#include "files/DataLog.h"
#include "history/PagePublisher.h"

#include <QCheckBox>
#include <QLineEdit>

#include <exception>

namespace {

TPublishRequest RequestFrom(const TGX512f1& f)
{
    TPublishRequest rq;
    rq.sImageBase = f.eSaveToStaticFn->text();
    rq.sImageFile = f.sSaveToStaticPathAndExtn;
    rq.sLogPath = (f.sPathNS4 + QString::fromLatin1(ksDataLogFileName)).toLocal8Bit().toStdString();
    for (const QString& s : f.meBufferForDataToGoToDataFile->lines())
        rq.lsUnflushed.push_back(s.toLatin1().toStdString());
    rq.dtNow = f.Now();
    for (int n = 0; n < kNumericChannels; ++n) {
        rq.style.clChannel[std::size_t(n)] = f.clPColor[std::size_t(n)];
        rq.style.sCaption[std::size_t(n)] = f.sGraphCap[std::size_t(n)];
        rq.facts.sValue[std::size_t(n)] = f.sDatumFrmDevice[std::size_t(n)];
        rq.facts.sCaption[std::size_t(n)] = f.sGraphCap[std::size_t(n)];
    }
    rq.style.clFlag = f.clPColor[kiDigitalChannel];

    TPageFacts& facts = rq.facts;
    facts.sDeviceAddress = QString::fromStdString(
        sBuildPageURL(f.eLoadFromIPAddr->text().toStdString(), f.eLoadFromPageName->text().toStdString()));
    facts.sNote = f.eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL->text();
    facts.sInfoURL = f.sInfoURL;
    facts.dtWritten = rq.dtNow;
    if (f.dtLastReading.isValid())
        facts.odtLastReading = f.dtLastReading;
    if (f.dtLastFailedRead.isValid())
        facts.odtLastFailedRead = f.dtLastFailedRead;
    facts.boFlag = f.boCrudeDigitalBitIs1;
    facts.iReadPeriodSeconds =
        (f.boDebugMode ? 1 : std::max<int>(1, f.wHowOftenCrude)) * kCyclePeriodMs / 1000;
    return rq;
}

} // namespace

void TGX512f1::PublishPageBesideImage()
{
    // Failures are reported, never thrown: the image is saved and the scroll goes on.
    try {
        ReportPublishFailures(m_publisher->lsPublish(RequestFrom(*this)));
    } catch (const std::exception& e) {
        ReportPublishFailures({QString::fromLocal8Bit(e.what())});
    }
}

void TGX512f1::ConsiderReviseWebPage()
{
    // Between saves of the image the page alone follows each read, so the values and the
    // stale mark in it are those of the last read.
    if (!cbPublishPage->isChecked() || !boCanWriteToImageFile || !boShouldTryToAccessDevice() ||
        boShouldScroll())
        return;
    ReportPublishFailures(m_publisher->lsPublishPage(RequestFrom(*this)));
}

void TGX512f1::ReportPublishFailures(const QStringList& lsWhy)
{
    const QString sWhy = lsWhy.join(QLatin1Char('\n'));
    if (sWhy == sLastPublishFailure)
        return; // the same failure at every read would bury every other message
    sLastPublishFailure = sWhy;
    if (sWhy.isEmpty())
        return;
    std::vector<std::string> ls{"Could not publish the web page beside the image:"};
    for (const QString& s : lsWhy)
        ls.push_back(s.toLocal8Bit().toStdString());
    DoLogItemHeaderInMeTmpMemoForDevelMsgs();
    AddDevelLines(ls);
}
