#pragma once
// The data-log sink of the harvest: the data-log file, the lock that makes this program
// its only harvester, the journal that holds every record until a flush reached the disk,
// the spill of what a flush could not write, and the rejoining of spilled records once the
// data log takes writes again. It tells the user through one callback.

#include "core/RecordBuffer.h"
#include "files/FlushFault.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataLogJournal;
class THarvestLock;
class TTextFileNS4;

// How a message of the data log is to be shown.
enum class TDataLogTell {
    kSay, // a message box, once the current step has returned
    kSm,  // a developer message
    kNow, // at close: shown at once
};

class THarvestDataLog {
public:
    struct THooks {
        std::function<void(TDataLogTell, const QString&)> tell;
        std::function<void(const std::vector<std::string>&)> noticeMade; // a new data log's notice
        std::function<void()> requestClose;                              // the data log cannot be made
        std::function<void()> flushFailed;                               // a flush did not reach its end
        std::function<void()> flushed;                                   // a flush reached the disk
        std::function<std::string()> stamp;                              // "yyyyMMdd-HHmmss", now
    };

    // sPathNS4: the folder of the data log, absolute, with its "/" (local 8-bit bytes).
    THarvestDataLog(std::string sPathNS4, std::vector<std::string> lsRescueFolders, THooks hooks);
    ~THarvestDataLog();
    THarvestDataLog(const THarvestDataLog&) = delete;
    THarvestDataLog& operator=(const THarvestDataLog&) = delete;

    void SetRecordBuffer(TRecordBuffer* pBuffer) { m_pBuffer = pBuffer; }
    TRecordBuffer& Buffer() { return *m_pBuffer; }
    std::string sDataLogPath() const;

    // Takes the lock of the data log. Empty when held; else what the user is told, and
    // nothing may be written.
    std::string sTakeLock();
    // What a run that was killed left in the journal goes to the data log, exactly once.
    void RecoverJournal();

    // A line for the data log: into the buffer, and onto the disk in the journal.
    void AddToBuffer(const std::string& sLine);
    // Whether the cycle that ends now flushes: a full batch, or a line that missed the journal.
    bool boFlushDue() const;
    // The flush of a cycle or of the close: a failure sends the records to a rescue file at
    // once and tells the user once per fault; it never ends the cycle.
    void FlushBuffer(bool boAtClose);

    // True when the buffer reached the data log and its sync.
    bool ConsiderWriteToDataLogFile(bool boTrimEndsL, bool boSkipEmptyLines);
    void FileOpenRewriteOrAppendNS4(const QString& sPathNS4L, const QString& sFilenameNS4L,
                                    std::unique_ptr<TTextFileNS4>& dfHndlNS4L, std::uint8_t& bErrCodeNS4L);
    void LineToFileNS4(const std::string& sToGoToDiskFileNS4, TTextFileNS4& dfHndlNS4L);
    void FileCloseNS4(std::unique_ptr<TTextFileNS4>& dfHndlNS4L);

    // For the tests.
    std::unique_ptr<TTextFileNS4>& dfHndlNS4() { return m_dfHndlNS4; }
    const std::vector<std::string>& lsRescueFilesToRejoin() const { return m_lsToRejoin; }

private:
    void SpillAfterFailedFlush(const std::string& sWhy, bool boAtClose);
    void RejoinRescueFiles();
    void SettleRejoinCutShort();
    void SettleSpillCutShort();
    void Tell(TDataLogTell how, const std::string& s) const;
    void ClearJournal();

    std::string m_sPathNS4;
    THooks m_hooks;
    std::unique_ptr<TTextFileNS4> m_dfHndlNS4; // open only inside a flush
    std::unique_ptr<THarvestLock> m_lock;
    std::unique_ptr<TDataLogJournal> m_journal;
    bool m_boJournalFailed = false;   // a line missed the journal: the buffer is flushed at once
    bool m_boToldJournalLost = false; // the user knows the journal no longer keeps the records
    TRescueSpill m_spill;
    TFaultReporter m_flushFault;
    std::vector<std::string> m_lsToRejoin; // rescue files whose records the data log still lacks
    TPlainRecordBuffer m_plainBuffer;
    TRecordBuffer* m_pBuffer = &m_plainBuffer;
};
