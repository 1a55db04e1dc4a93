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
    const bool boOk =
        !sHost.trimmed().isEmpty() &&
        DownloadHTTP(sBuildPageURL(sHost.toStdString(), eLoadFromPageName->text().toStdString()),
                     sScratchFile);

    const std::vector<std::string> lsPage = SplitPageLines(sReadScratchFile(sScratchFile));
    meRawFromDevice->setBytesLines(lsPage);

    const auto oLines = boOk ? oTakeFmtAndDataLines(lsPage, bWhereFmtCodeIsInPageWatched) : std::nullopt;
    if (!oLines) {
        bErrCodeRet = 1;
        return;
    }
    sFmtCdRet = oLines->sFmtLine;
    sDataFrmDevRet = oLines->sDataLine;
}

bool TGX512f1::DownloadHTTP(const std::string& sURL, const QString& TargetFile)
{
    THttpFetchOptions udrOptions;
    udrOptions.msTimeout = msHttpTimeout;
    const THttpReply udr = udrHttpGet(sURL, udrOptions);
    if (!udr.boOk)
        return false;
    const QString sError =
        sWriteFileAtomically(TargetFile, QByteArrayView(udr.sBody.data(), qsizetype(udr.sBody.size())));
    if (!sError.isEmpty())
        throw std::runtime_error("Cannot save the page fetched from the device to " +
                                 TargetFile.toStdString() + ": " + sError.toStdString());
    return true;
}
