#pragma once
// What the windows see of the harvest: its settings snapshot and their setters, the image
// file's checks, the record buffer's hookup, the picture, the start and the close, and the
// signals that tell what happened. THarvest (core/THarvest.h) is the harvest itself; the
// windows hold this and nothing more of it.

#include "core/Messages.h"
#include "core/RecordBuffer.h"
#include "settings/SettingsFile.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int kCyclePeriodMs = 6000; // between the ticks of the cycle
// The strip chart's size.
inline constexpr int kiGraphWidth = 700;
inline constexpr int kiGraphHeight = 200;

// What the harvest reads of its settings. The file's values, and what the user changed
// since in the window; the core takes a new snapshot whenever its owner gives one.
struct THarvestSettings {
    TGX512Settings file;              // as read, with the user's later changes
    std::uint16_t wHowOftenCrude = 3; // the read period in cycles, never 0
    bool boDebugMode = false;         // a read and a scroll in every cycle
};

// How a cycle ended, for the view and the status line.
struct TCycleOutcome {
    std::int32_t liCycles = 0;  // cycles ended so far, this one included
    bool boReadDue = false;     // a read was due in this cycle
    bool boReadOk = false;      // and it gave a reading, whole or partial
    bool boReadPartial = false; // a reading in which some channels were no number
    std::string sReadOutcome;   // "Record: ...", "Read failed: ...", or empty when no read was due
    // A fault of the reads that began with this one (a partial or rejected read, a format
    // line that changed): said once, not at every read while it lasts. Its record is kept.
    std::string sReadWarning;
    std::string sReadFaultEnded; // the fault said before has ended with this read
};

class THarvestInterface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~THarvestInterface() override = default;

    // See THarvest for what each does.
    virtual bool Start() = 0;
    virtual void RequestClose() = 0;
    virtual bool boClosed() const = 0;

    virtual const THarvestSettings& Settings() const = 0;
    virtual void SetSettings(const THarvestSettings& s) = 0;
    virtual void SaveIniFileSettings() = 0;
    virtual void SetWindowPlacesSource(std::function<void(TGX512Settings&)> fill) = 0;
    virtual QString SettingsFilePath() const = 0;

    virtual void BuildsSaveToStaticPathAndExtn(const QString& sPathAndName2, const QString& sExt2) = 0;
    virtual bool boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents(const QString& sPathAndName,
                                                                              const QString& sExt) = 0;
    virtual void SetCanWriteToImageFile(bool bo) = 0;

    virtual void SetRecordBuffer(TRecordBuffer* pBuffer) = 0;
    virtual TRecordBuffer& RecordBuffer() = 0;

    virtual const QImage& GraphPicture() const = 0;
    virtual std::int32_t liCycles() const = 0;
    virtual void SetWakeAtEveryTick(bool boOn) = 0;

signals:
    void RawPage(const std::vector<std::string>& lsShown, int nMoreLines); // device bytes
    void ReadingLine(const std::string& sLine);                            // data line "/" format line
    void RecordTaken(const std::string& sRecord);
    void DevelLines(const std::vector<std::string>& lsLines);      // appended to the developer memo
    void DevelBytesLines(const std::vector<std::string>& lsLines); // the same, quoting device bytes
    void DevelMemoReplaced(const std::vector<std::string>& lsLines);
    void GraphChanged(const QRect& rChanged);
    void CycleEnded(const TCycleOutcome& outcome);
    void Closed(); // the records are written or rescued and the settings saved
    // A message for the user, in the order raised: never from inside a cycle step.
    void Message(const THarvestMessage& msg);
};
