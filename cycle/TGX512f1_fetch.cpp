// Reading the device: one HTTP GET of the watched page per read.

#include "app/Memo.h"
#include "app/TGX512f1.h"
#include "cycle/HttpFetch.h"
#include "cycle/PageLines.h"
#include "decode/Extract.h"
#include "files/DevelMsgs.h"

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

QStringList lsLatin1Lines(const std::vector<std::string>& lsBytes)
{
    QStringList ls;
    ls.reserve(qsizetype(lsBytes.size()));
    for (const std::string& s : lsBytes)
        ls << QString::fromLatin1(s.data(), qsizetype(s.size()));
    return ls;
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
    meRawFromDevice->setLines(lsLatin1Lines(lsPage));

    const auto oLines = boOk ? oTakeFmtAndDataLines(lsPage, bWhereFmtCodeIsInPageWatched) : std::nullopt;
    if (!oLines) {
        bErrCodeRet = 1;
        return;
    }
    // A data line without its digital channel is no reading: the cycle treats it like a
    // failed read, and the developer memo says why.
    if (!boDataLineIsComplete(oLines->sDataLine)) {
        const std::string& d = oLines->sDataLine;
        const std::string sShown = QString::fromLatin1(d.data(), qsizetype(d.size())).toStdString();
        std::vector<std::string> lsEntry;
        AppendDevelEntry(lsEntry,
                         {"Data line shorter than " + std::to_string(kcbDataLine) + " characters:" + sShown,
                          "Reading skipped: no values, record or plot this time.",
                          "Likely cause: Wrong value in ini file for WhereFmtCodeLineIs"});
        AddDevelLines(lsEntry);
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
    std::string sError;
    if (!boWriteFileAtomically(TargetFile, udr.sBody, sError))
        throw std::runtime_error("Cannot save the page fetched from the device to " +
                                 TargetFile.toStdString() + ": " + sError);
    return true;
}
