// The data-log file and the start-up scratch-file test.

#include "app/Memo.h"
#include "app/TGX512_readings_f1.h"
#include "app/TGX512f1.h"
#include "files/DataLog.h"
#include "files/TextFileNS4.h"
#include "files/WriteTests.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr std::uint8_t kErrDataLogStillMissing = 1;

// The buffer memo as the flush sees it: lines leave from the top.
class TMemoLineQueue : public TLineQueue {
public:
    explicit TMemoLineQueue(TMemo& me) : m_me(me) {}
    int count() const override { return m_me.count(); }
    std::string sFront() const override { return m_me.lineBytes(0); }
    void PopFront() override { m_me.deleteLine(0); }

private:
    TMemo& m_me;
};

// Closes the data-log file however the flush ends, so the next flush can open it again.
struct TReleaseDataLogOnExit {
    std::unique_ptr<TTextFileNS4>& df;
    ~TReleaseDataLogOnExit() { df.reset(); }
};

// Counts the flush as failed for the export unless it reached its end.
struct TFlushOutcomeForMetrics {
    TGX512f1& f;
    bool boDone = false;
    ~TFlushOutcomeForMetrics()
    {
        if (!boDone)
            f.NoteFlushFailureForMetrics();
    }
};

std::vector<std::string> BytesOfLines(const QStringList& ls)
{
    std::vector<std::string> v;
    v.reserve(std::size_t(ls.size()));
    for (const QString& s : ls)
        v.push_back(s.toLatin1().toStdString());
    return v;
}

} // namespace

void TGX512f1::ConsiderWriteToDataLogFile(bool boTrimEndsL, bool boSkipEmptyLines)
{
    TFlushOutcomeForMetrics outcome{*this};
    std::uint8_t bErrCodeNS4 = 0;
    sPathNS4 = QString();
    sFilenameNS4 = QString::fromLatin1(ksDataLogFileName);
    const TReleaseDataLogOnExit release{dfHndlNS4};
    FileOpenRewriteOrAppendNS4(sPathNS4, sFilenameNS4, dfHndlNS4, bErrCodeNS4);
    if (bErrCodeNS4 != 0)
        return;
    TMemoLineQueue buffer(*meBufferForDataToGoToDataFile);
    bool boWroteLines = false;
    FlushLines(
        buffer,
        [this, &boWroteLines](const std::string& s) {
            LineToFileNS4(s, *dfHndlNS4);
            boWroteLines = true;
        },
        boTrimEndsL, boSkipEmptyLines);
    if (boWroteLines)
        dfHndlNS4->Sync(); // once per flush, so that a power cut cannot take back what it wrote
    FileCloseNS4(dfHndlNS4);
    outcome.boDone = true;
}

void TGX512f1::FileOpenRewriteOrAppendNS4(const QString& sPathNS4L, const QString& sFilenameNS4L,
                                          std::unique_ptr<TTextFileNS4>& dfHndlNS4L,
                                          std::uint8_t& bErrCodeNS4L)
{
    bErrCodeNS4L = 0;
    const QString sName = sPathNS4L + sFilenameNS4L;
    const std::string sNameOnDisk = QFile::encodeName(sName).toStdString();
    if (!QFileInfo::exists(sName)) {
        // The notice goes through the developer memo, which then shows what the new file holds.
        TMemo* meDevel = GX512_readings_f1->meTmpMemoForDevelMsgs;
        meDevel->clear();
        for (const std::string& s : DataLogNoticeLines(sName.toStdString()))
            meDevel->add(QString::fromStdString(s));
        // False when another program made the file meanwhile: it is then appended to.
        boCreateTextFileWithLines(sNameOnDisk, BytesOfLines(meDevel->lines()));
    }
    if (QFileInfo::exists(sName)) {
        dfHndlNS4L = std::make_unique<TTextFileNS4>(sNameOnDisk);
        return;
    }
    sm(QString::fromStdString(sDataLogStillMissingMsg(sName.toStdString())));
    close();
    bErrCodeNS4L = kErrDataLogStillMissing;
}

void TGX512f1::LineToFileNS4(const std::string& sToGoToDiskFileNS4, TTextFileNS4& dfHndlNS4L)
{
    dfHndlNS4L.WriteLine(sToGoToDiskFileNS4);
}

void TGX512f1::FileCloseNS4(std::unique_ptr<TTextFileNS4>& dfHndlNS4L)
{
    const std::unique_ptr<TTextFileNS4> df = std::move(dfHndlNS4L); // released even if Close throws
    if (df)
        df->Close();
}

void TGX512f1::RescueUnwrittenDataLogLines(const QString& sWhy)
{
    const std::vector<std::string> lsLeft =
        DataLogRecordsIn(BytesOfLines(meBufferForDataToGoToDataFile->lines()));
    if (lsLeft.empty())
        return;
    const QString sReason =
        sWhy.isEmpty() ? QStringLiteral("the data-log file does not exist and could not be created") : sWhy;
    const std::string sStamp = Now().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    const std::string sSettingsFolder =
        QFile::encodeName(QFileInfo(SettingsFilePath()).absolutePath()).toStdString();
    const TRescueResult rescue =
        RescueLines(lsLeft, {QFile::encodeName(sPathNS4).toStdString(), sSettingsFolder}, sStamp);
    Dialogs().ShowMessage(
        QString::fromLocal8Bit(sCloseFlushFailureMsg(lsLeft, sReason.toLocal8Bit().toStdString(), rescue)));
}

void TGX512f1::TestCanSaveScratchFile()
{
    meRawFromDevice->clear();
    meRawFromDevice->add("Device supplying data has not been read yet.");
    if (boTestCanSaveMemoToFile(meRawFromDevice->lines(), QString::fromLatin1(kScratchFileGX512WebAsFetched)))
        return;
    DoLogItemHeaderInMeTmpMemoForDevelMsgs();
    AddDevelLines({"Problem saving scratch file. Probably due", "to .exe file not being in a folder which",
                   "the user running the .exe can write to.", "Move .exe to such a folder.", ""});
}
