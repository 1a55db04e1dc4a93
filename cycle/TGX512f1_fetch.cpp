// Reading the device: one HTTP GET of the watched page per read.

#include "app/Memo.h"
#include "app/TGX512f1.h"
#include "cycle/HttpFetch.h"
#include "cycle/PageLines.h"
#include "files/AtomicFile.h"

#include <QFile>
#include <QLineEdit>

#include <stdexcept>

namespace {

std::string sReadScratchFile(const QString& sPath)
{
    QFile f(sPath);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            "Cannot read the file " + sPath.toStdString() +
            " that holds the page fetched from the device: " + f.errorString().toStdString());
    const QByteArray ba = f.readAll();
    return std::string(ba.constData(), std::size_t(ba.size()));
}

} // namespace

void TGX512f1::TryToAccessDevice(std::uint8_t& bErrCodeRet, std::string& sFmtCdRet,
                                 std::string& sDataFrmDevRet)
{
    bErrCodeRet = 0;
    const QString sScratchFile = QString::fromLatin1(kScratchFileGX512WebAsFetched);
    const QString sHost = eLoadFromIPAddr->text();
    // A host box with nothing in it names no device: no request is made.
    std::string sPage;
    const bool boOk =
        !sHost.trimmed().isEmpty() &&
        DownloadHTTP(sBuildPageURL(sHost.toStdString(), eLoadFromPageName->text().toStdString()),
                     sScratchFile, &sPage);
    // A failed read shows the last page that did come back.
    const std::vector<std::string> lsPage = SplitPageLines(boOk ? sPage : sReadScratchFile(sScratchFile));
    meRawFromDevice->setBytesLines(lsPage);

    const auto oLines = boOk ? oTakeFmtAndDataLines(lsPage, bWhereFmtCodeIsInPageWatched) : std::nullopt;
    if (!oLines) {
        bErrCodeRet = 1;
        return;
    }
    sFmtCdRet = oLines->sFmtLine;
    sDataFrmDevRet = oLines->sDataLine;
}

bool TGX512f1::DownloadHTTP(const std::string& sURL, const QString& TargetFile, std::string* psPage)
{
    THttpFetchOptions udrOptions;
    udrOptions.msTimeout = msHttpTimeout;
    THttpReply udr = udrHttpGet(sURL, udrOptions);
    if (!udr.boOk)
        return false;
    // The file only shows the last page; the reading never waits on it nor fails with it.
    const QString sError =
        sWriteFileInPlace(TargetFile, QByteArrayView(udr.sBody.data(), qsizetype(udr.sBody.size())));
    if (!sError.isEmpty()) {
        DoLogItemHeaderInMeTmpMemoForDevelMsgs();
        AddDevelLines({"Could not save the page fetched from the device to " + TargetFile.toStdString(),
                       "Reason: " + sError.toStdString(), "The reading goes on from the page in memory."});
    }
    if (psPage)
        *psPage = std::move(udr.sBody);
    return true;
}
