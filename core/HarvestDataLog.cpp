// The data-log file, the rescue of what a flush could not write, and the start-up
// scratch-file test.

#include "core/THarvest.h"

#include "files/DataLog.h"
#include "files/TextFileNS4.h"
#include "files/WriteTests.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr std::uint8_t kErrDataLogStillMissing = 1;

// Closes the data-log file however the flush ends, so the next flush can open it again.
struct TReleaseDataLogOnExit {
    std::unique_ptr<TTextFileNS4>& df;
    ~TReleaseDataLogOnExit() { df.reset(); }
};

QStringList QLinesOfBytes(const std::vector<std::string>& ls)
{
    QStringList q;
    q.reserve(qsizetype(ls.size()));
    for (const std::string& s : ls)
        q << QString::fromLatin1(s.data(), qsizetype(s.size()));
    return q;
}

} // namespace

void THarvest::ConsiderWriteToDataLogFile(bool boTrimEndsL, bool boSkipEmptyLines)
{
    // Counts the flush as failed for the export unless it reached its end.
    bool boDone = false;
    struct TOutcome {
        THarvest& h;
        bool& boDone;
        ~TOutcome()
        {
            if (!boDone)
                h.NoteFlushFailureForMetrics();
        }
    } outcome{*this, boDone};
    std::uint8_t bErrCodeNS4 = 0;
    m_sPathNS4 = QString();
    const QString sFilenameNS4 = QString::fromLatin1(ksDataLogFileName);
    const TReleaseDataLogOnExit release{m_dfHndlNS4};
    FileOpenRewriteOrAppendNS4(m_sPathNS4, sFilenameNS4, m_dfHndlNS4, bErrCodeNS4);
    if (bErrCodeNS4 != 0)
        return;
    bool boWroteLines = false;
    FlushLines(
        *m_pBuffer,
        [this, &boWroteLines](const std::string& s) {
            LineToFileNS4(s, *m_dfHndlNS4);
            boWroteLines = true;
        },
        boTrimEndsL, boSkipEmptyLines);
    if (boWroteLines)
        m_dfHndlNS4->Sync(); // once per flush, so that a power cut cannot take back what it wrote
    FileCloseNS4(m_dfHndlNS4);
    boDone = true;
}

void THarvest::FileOpenRewriteOrAppendNS4(const QString& sPathNS4L, const QString& sFilenameNS4L,
                                          std::unique_ptr<TTextFileNS4>& dfHndlNS4L,
                                          std::uint8_t& bErrCodeNS4L)
{
    bErrCodeNS4L = 0;
    const QString sName = sPathNS4L + sFilenameNS4L;
    const std::string sNameOnDisk = QFile::encodeName(sName).toStdString();
    if (!QFileInfo::exists(sName)) {
        // The notice opens the new file, and the developer memo shows what it holds.
        const std::vector<std::string> lsNotice = DataLogNoticeLines(sName.toStdString());
        emit DevelMemoReplaced(lsNotice);
        // False when another program made the file meanwhile: it is then appended to.
        boCreateTextFileWithLines(sNameOnDisk, lsNotice);
    }
    if (QFileInfo::exists(sName)) {
        dfHndlNS4L = std::make_unique<TTextFileNS4>(sNameOnDisk);
        return;
    }
    sm(QString::fromStdString(sDataLogStillMissingMsg(sName.toStdString())));
    RequestClose();
    bErrCodeNS4L = kErrDataLogStillMissing;
}

void THarvest::LineToFileNS4(const std::string& sToGoToDiskFileNS4, TTextFileNS4& dfHndlNS4L)
{
    dfHndlNS4L.WriteLine(sToGoToDiskFileNS4);
}

void THarvest::FileCloseNS4(std::unique_ptr<TTextFileNS4>& dfHndlNS4L)
{
    const std::unique_ptr<TTextFileNS4> df = std::move(dfHndlNS4L); // released even if Close throws
    if (df)
        df->Close();
}

void THarvest::RescueUnwrittenDataLogLines(const QString& sWhy)
{
    const std::vector<std::string> lsLeft = DataLogRecordsIn(m_pBuffer->Lines());
    if (lsLeft.empty())
        return;
    const QString sReason =
        sWhy.isEmpty() ? QStringLiteral("the data-log file does not exist and could not be created") : sWhy;
    const std::string sStamp = Now().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    const std::string sSettingsFolder =
        QFile::encodeName(QFileInfo(SettingsFilePath()).absolutePath()).toStdString();
    const TRescueResult rescue =
        RescueLines(lsLeft, {QFile::encodeName(m_sPathNS4).toStdString(), sSettingsFolder}, sStamp);
    Dialogs().ShowMessage(
        QString::fromLocal8Bit(sCloseFlushFailureMsg(lsLeft, sReason.toLocal8Bit().toStdString(), rescue)));
}

void THarvest::TestCanSaveScratchFile()
{
    ShowRawPage({"Device supplying data has not been read yet."});
    if (boTestCanSaveMemoToFile(QLinesOfBytes(m_lsPageShown),
                                QString::fromLatin1(kScratchFileGX512WebAsFetched)))
        return;
    DoLogItemHeaderInMeTmpMemoForDevelMsgs();
    AddDevelLines({"Problem saving scratch file. Probably due", "to .exe file not being in a folder which",
                   "the user running the .exe can write to.", "Move .exe to such a folder.", ""});
}

void THarvest::ShowRawPage(const std::vector<std::string>& lsPage)
{
    m_lsPageShown = lsPage;
    emit RawPage(lsPage, 0);
}
