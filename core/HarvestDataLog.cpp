// The data-log file, the rescue of what a flush could not write, and the start-up
// scratch-file test.

#include "core/THarvest.h"

#include "files/DataLog.h"
#include "files/Journal.h"
#include "files/TextFileNS4.h"
#include "files/WriteTests.h"
#include "history/PagePublisher.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

constexpr std::uint8_t kErrDataLogStillMissing = 1;

// Closes the data-log file however the flush ends, so the next flush can open it again.
struct TReleaseDataLogOnExit {
    std::unique_ptr<TTextFileNS4>& df;
    ~TReleaseDataLogOnExit() { df.reset(); }
};

} // namespace

bool THarvest::ConsiderWriteToDataLogFile(bool boTrimEndsL, bool boSkipEmptyLines)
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
    const QString sFilenameNS4 = QString::fromLatin1(ksDataLogFileName);
    const TReleaseDataLogOnExit release{m_dfHndlNS4};
    FileOpenRewriteOrAppendNS4(m_sPathNS4, sFilenameNS4, m_dfHndlNS4, bErrCodeNS4);
    if (bErrCodeNS4 != 0)
        return false;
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
    return true;
}

void THarvest::FlushBuffer(bool boAtClose)
{
    bool boWritten = false;
    std::string sWhy;
    try {
        boWritten = ConsiderWriteToDataLogFile(true, true);
    } catch (const std::exception& e) {
        sWhy = e.what();
    } catch (...) {
        sWhy = "Unknown error";
    }
    if (!boWritten) {
        SpillAfterFailedFlush(sWhy, boAtClose);
        return;
    }
    // The records are on the disk in the data log: the journal's copies can go.
    if (m_journal)
        m_boJournalFailed = !m_journal->sClear().empty();
    m_flushFault.NoteGoodFlush();
    m_spill.EndFault();
    if (m_settings.file.boPublishPage) // the history views read the summary beside the log
        m_publisher->NoteLogFlushed(QFile::encodeName(sDataLogPath()).toStdString());
}

void THarvest::SpillAfterFailedFlush(const std::string& sWhy, bool boAtClose)
{
    const std::vector<std::string> lsLeft = DataLogRecordsIn(m_pBuffer->Lines());
    if (lsLeft.empty())
        return;
    // At once, not only at close: a crash or a power cut must find them on the disk.
    const std::string sStamp = Now().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    const TRescueResult rescue = m_spill.Spill(lsLeft, sStamp);
    if (!rescue.sPath.empty()) {
        m_pBuffer->Clear();
        if (m_journal)
            m_boJournalFailed = !m_journal->sClear().empty();
    }
    const std::string sReason =
        sWhy.empty() ? std::string("the data-log file does not exist and could not be created") : sWhy;
    if (boAtClose) {
        Tell(EMessageKind::kInformation,
             QString::fromLocal8Bit(sCloseFlushFailureMsg(lsLeft, sReason, rescue)));
        return;
    }
    // Once per fault: the same message at every cycle would bury every other one.
    if (m_flushFault.boTellFailure())
        Say(QString::fromLocal8Bit(sFlushFaultMsg(lsLeft, sReason, rescue)));
}

void THarvest::AddToBuffer(const std::string& sLine)
{
    m_pBuffer->Add(sLine);
    if (m_journal && !m_journal->sAppend(sLine).empty())
        m_boJournalFailed = true;
}

void THarvest::FileOpenRewriteOrAppendNS4(const QString& sPathNS4L, const QString& sFilenameNS4L,
                                          std::unique_ptr<TTextFileNS4>& dfHndlNS4L,
                                          std::uint8_t& bErrCodeNS4L)
{
    bErrCodeNS4L = 0;
    const QString sName = sPathNS4L + sFilenameNS4L;
    const std::string sNameOnDisk = QFile::encodeName(sName).toStdString();
    // A working folder that is gone (a disk unmounted, a folder removed) fails this flush;
    // once it is back, the next flush writes there again.
    if (!QFileInfo(sPathNS4L).isDir())
        throw std::runtime_error("the folder " + QFile::encodeName(sPathNS4L).toStdString() +
                                 " of the data log does not exist");
    if (!QFileInfo::exists(sName)) {
        // The notice opens the new file, and the developer memo shows what it holds. It names
        // the file as the user knows it, wherever the folder is.
        const std::vector<std::string> lsNotice = DataLogNoticeLines(sFilenameNS4L.toStdString());
        emit DevelMemoReplaced(lsNotice);
        // False when another program made the file meanwhile: it is then appended to.
        boCreateTextFileWithLines(sNameOnDisk, lsNotice);
    }
    if (QFileInfo::exists(sName)) {
        dfHndlNS4L = std::make_unique<TTextFileNS4>(sNameOnDisk);
        return;
    }
    sm(QString::fromStdString(sDataLogStillMissingMsg(sFilenameNS4L.toStdString())));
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

void THarvest::TestCanSaveScratchFile()
{
    const QString sLine = QStringLiteral("Device supplying data has not been read yet.");
    emit RawPage({sLine.toStdString()}, 0);
    if (boTestCanSaveMemoToFile({sLine}, QString::fromLatin1(kScratchFileGX512WebAsFetched)))
        return;
    DoLogItemHeaderInMeTmpMemoForDevelMsgs();
    AddDevelLines({"Problem saving scratch file. Probably due", "to .exe file not being in a folder which",
                   "the user running the .exe can write to.", "Move .exe to such a folder.", ""});
}
