// The harvest's lifecycle and its cycle: one run of HeartOfCode per tick of Timer1.

#include "core/THarvest.h"
#include "core/HarvestDataLog.h"

#include "app/SettingsLocation.h"
#include "cycle/Schedule.h"
#include "decode/Extract.h"
#include "decode/ReadingCheck.h"
#include "files/DataLog.h"
#include "files/DevelMsgs.h"
#include "files/HarvestLock.h"
#include "files/Journal.h"
#include "files/TextFileNS4.h"
#include "graph/GraphBitmap.h"
#include "history/PagePublisher.h"
#include "metrics/MetricsServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <chrono>

namespace {

QString sShownPath(const QString& sPath)
{
    return QDir::toNativeSeparators(sPath);
}

std::int64_t liSteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string sFolderOnDisk(const QString& sFile)
{
    return QFile::encodeName(QFileInfo(sFile).absolutePath()).toStdString();
}

} // namespace

THarvest::THarvest(TGX512Seams seams, QObject* parent)
    : QObject(parent),
      m_clock(seams.clock ? std::move(seams.clock) : [] { return QDateTime::currentDateTime(); }),
      m_dialogs(seams.dialogs ? std::move(seams.dialogs) : std::make_shared<TStderrDialogs>()),
      m_sSettingsFile(seams.sSettingsFolder.isEmpty()
                          ? sSettingsFileFor(QCoreApplication::applicationDirPath(), sUserConfigHome())
                          : QDir(seams.sSettingsFolder).filePath(QString::fromLatin1(ksSettingsFileName))),
      m_msHttpTimeout(seams.msHttpTimeout),
      m_monoClockMs(seams.monoClockMs ? std::move(seams.monoClockMs) : &liSteadyMs),
      // The publisher works on a thread of its own and says when it has done; its outcome
      // is taken here, on this object's thread.
      m_publisher(std::make_unique<TPagePublisher>([this] {
          QMetaObject::invokeMethod(
              this,
              [this] {
                  if (const auto o = m_publisher->oTakeFailures())
                      ReportPublishFailures(*o);
              },
              Qt::QueuedConnection);
      })),
      m_sPathNS4(QDir::currentPath() + QLatin1Char('/'))
{
    m_dataLog = std::make_unique<THarvestDataLog>(
        QFile::encodeName(m_sPathNS4).toStdString(), RescueFolders(sFolderOnDisk(m_sSettingsFile)),
        THarvestDataLog::THooks{
            // The one way its messages come here.
            [this](TDataLogTell how, const QString& s) {
                if (how == TDataLogTell::kSm)
                    sm(s);
                else if (how == TDataLogTell::kNow)
                    Dialogs().ShowMessage(s);
                else
                    Say(s);
            },
            [this](const std::vector<std::string>& ls) { emit DevelMemoReplaced(ls); },
            [this] { RequestClose(); }, [this] { NoteFlushFailureForMetrics(); },
            [this] {
                if (m_settings.file.boPublishPage) // the history views read the summary beside the log
                    m_publisher->NoteLogFlushed(QFile::encodeName(sDataLogPath()).toStdString());
            },
            [this] { return Now().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString(); }});
    m_dataLog->SetRecordBuffer(m_pBuffer);
    setObjectName(QStringLiteral("Harvest"));
    for (int i = 0; i <= 4; ++i)
        m_sDatumFrmDevice[std::size_t(i)] = "p" + std::to_string(i);
    m_boSuppressParamsData[0] = true; // channel 0 is not plotted
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(seams.msCyclePeriod);
    connect(Timer1, &QTimer::timeout, this, &THarvest::Timer1Timer);
    m_dtNowish = Now();
    InitBoDoSincesEtc();
    m_boNoErrorYet = true;
    m_picture = BlankGraph(kiGraphWidth, kiGraphHeight, kclGraphBG);
    ReadIniFileSettings();
}

THarvest::~THarvest()
{
    m_boCloseRequested = true; // a fetch in progress gives up
    WaitForFetch();
    m_publisher.reset(); // its last work may still report here
}

QString THarvest::sDataLogPath() const
{
    return m_sPathNS4 + QString::fromLatin1(ksDataLogFileName);
}

void THarvest::SetSettings(const THarvestSettings& s)
{
    m_settings = s;
}

void THarvest::SetWindowPlacesSource(std::function<void(TGX512Settings&)> fill)
{
    m_fillWindowPlaces = std::move(fill);
}

void THarvest::SetRecordBuffer(TRecordBuffer* pBuffer)
{
    m_pBuffer = pBuffer ? pBuffer : &m_plainBuffer;
    m_dataLog->SetRecordBuffer(m_pBuffer);
}

void THarvest::UseStderrDialogs()
{
    m_dialogs = std::make_shared<TStderrDialogs>();
}

void THarvest::ReadIniFileSettings()
{
    const TSettingsRead r = ReadSettingsFile(SettingsFilePath());
    if (!r.sReadError.isEmpty())
        Say(QStringLiteral("The settings file %1 could not be read: %2. Every setting "
                           "takes its default, and the file is not written over.")
                .arg(sShownPath(SettingsFilePath()), r.sReadError));
    if (!r.sDamage.isEmpty())
        Say(QStringLiteral("The settings file %1 is damaged: %2. The settings above that line are used, all "
                           "others take their defaults. The program will not overwrite the file: mend it "
                           "by hand, or remove it to start afresh.")
                .arg(sShownPath(SettingsFilePath()), r.sDamage));
    m_settings.file = r.settings;
    // The extension is not the user's to choose: the image is always a JPEG.
    m_settings.file.sSaveToStaticExt = QStringLiteral(".jpg");
    BuildsSaveToStaticPathAndExtn(m_settings.file.sSaveToStaticFN, m_settings.file.sSaveToStaticExt);

    for (int n = 0; n < kChannels; ++n)
        if (r.bPColorErr[std::size_t(n)] != 0)
            sm(QStringLiteral(
                   "Error in ini file param colors specification. Probably not 6 characters, or "
                   "non-hex. A valid value would be, say, 12FF89. Faulty spec was for param number ") +
               QString::number(n));
    if (r.bAColorErr[0] != 0)
        sm("Error 19305b in ini file param colors specification. Probably not 6 characters, or non-hex. "
           "A valid value would be, say, 12FF89. Faulty spec was for param number 0");
    if (r.bAColorErr[1] != 0)
        sm("Error 19305c in ini file param colors specification. Probably not 6 characters, or non-hex. "
           "A valid value would be, say, 12FF89. Faulty spec was for param number 1");

    // 0 and numbers beyond 16 bits are refused like text that is no number: 0 would leave
    // the read schedule without a period.
    if (const auto o = oHowOftenFromText(m_settings.file.sHowOftenCrudeControl.toStdString())) {
        m_settings.wHowOftenCrude = *o;
    } else {
        sm("Invalid value (non integer) value found in ini file for the \"HowOften\"(Crude) edit box. "
           "Replacing with 3. Feel free to change again. If you will enter an integer. Err16a13d");
        m_settings.wHowOftenCrude = 3;
        m_settings.file.sHowOftenCrudeControl = QStringLiteral("3");
    }
}

void THarvest::SaveIniFileSettings()
{
    TGX512Settings s = m_settings.file;
    if (m_fillWindowPlaces)
        m_fillWindowPlaces(s);
    // A file that cannot be written must not stop the program, nor its closing.
    QString sReason;
    if (!boWriteSettingsFile(SettingsFilePath(), s, sReason))
        Dialogs().ShowMessage(QStringLiteral("The settings file %1 could not be written: %2. The settings "
                                             "are not saved.")
                                  .arg(sShownPath(SettingsFilePath()), sReason));
}

bool THarvest::Start()
{
    if (m_boStarted)
        return !m_boCloseDone;
    m_boStarted = true;
    // Without the lock (another harvester holds it, or it cannot be taken at all) this one
    // goes without a trace: no file, no settings saved.
    if (const std::string sWhy = m_dataLog->sTakeLock(); !sWhy.empty()) {
        m_boCloseRequested = true;
        m_boCloseDone = true;
        Dialogs().ShowMessage(QString::fromLocal8Bit(sWhy));
        return false;
    }
    m_dataLog->RecoverJournal();

    emit DevelMemoReplaced({"Watch this memo for error messages", std::string(34, '-')});
    TestCanSaveScratchFile();
    m_boCanWriteToImageFile = boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents(
        m_settings.file.sSaveToStaticFN, m_settings.file.sSaveToStaticExt);
    m_pBuffer->Clear();
    for (const std::string_view sHeading : kRunHeadingLines)
        AddToBuffer(std::string(sHeading));
    SetUpGraph();
    StartMetricsExport();
    if (!m_boCloseRequested) // a close during start-up: the cycles never begin
        Timer1->start();
    return true;
}

void THarvest::RequestClose()
{
    m_boCloseRequested = true;
    Timer1->stop();
    if (m_boInCycle)
        return; // the cycle ends first, as for a failed read, and then the close runs
    FinishClose();
}

void THarvest::FinishClose()
{
    if (m_boCloseDone)
        return;
    m_boCloseDone = true;
    ShowPendingMessages(); // in the order they were raised, before those of the close
    // A failed flush must not keep the settings from being saved or the program from
    // ending; the lines it could not write are rescued and the user is told.
    Guarded([this] { FlushBuffer(true); });
    Guarded([this] { SaveIniFileSettings(); });
    m_publisher->WaitUntilIdle(); // the last page is written before the program ends
    emit Closed();
}

// ---- The cycle ----

void THarvest::Timer1Timer()
{
    // Ticks that come while a cycle waits for its fetch are dropped, so no cycle starts
    // inside another. Once a close is asked for, no cycle starts at all.
    if (m_boInCycle || m_boCloseRequested)
        return;
    m_boInCycle = true;
    m_boFetchPending = false;
    Guarded([this] { HeartOfCode(); });
    if (!m_boFetchPending)
        CycleDone();
}

void THarvest::HeartOfCode()
{
    MiscHousekeeping();
    m_bWhichDevice = bUpdateWhoseTurn();
    m_boDataCollected = false;
    FetchDeviceData(m_bWhichDevice);
    if (!m_boFetchPending)
        RestOfCycle();
}

void THarvest::RestOfCycle()
{
    if (m_boDataCollected)
        PrelimFillDataFrmRaw(m_bWhichDevice, m_sDataFrmDeviceN);
    if (m_boDataCollected)
        CalcIntegerEquiv(m_bWhichDevice);
    if (m_boDataCollected)
        UseDataInsDataInsDatumFrmDeviceNArray(m_bWhichDevice);
    if (m_boDataCollected)
        PlotPoints(m_bWhichDevice);
    ConsiderReviseWebPage();
    ConsiderReviseNumericalDisplay();
    boConsiderScroll();
    ConsiderWriteToErrLogFile();
    // A line that missed the journal lives only in memory: it goes to the disk at once.
    if (m_dataLog->boFlushDue())
        FlushBuffer(false);
    ++m_liCycles;
    TCycleOutcome outcome;
    outcome.liCycles = m_liCycles;
    outcome.boReadDue = m_boReadDue;
    outcome.boReadOk = m_boReadDue && m_boDataCollected && !m_boReadRejected;
    outcome.sReadOutcome = m_sReadOutcome;
    outcome.sReadWarning = m_sReadWarning;
    emit CycleEnded(outcome);
}

void THarvest::CycleDone()
{
    m_boInCycle = false;
    PublishMetrics();
    if (m_boCloseRequested)
        FinishClose();
}

void THarvest::FetchDeviceData(std::uint8_t /*bWhichServerL*/)
{
    m_sReadOutcome.clear();
    m_sReadWarning.clear();
    m_boReadRejected = false;
    m_boReadDue = boShouldTryToAccessDevice();
    if (!m_boReadDue) {
        m_boNoErrorYet = false;
        m_boDataCollected = false;
        return;
    }
    m_boFetchPending = true;
    TryToAccessDevice([this](std::uint8_t bErrCode) {
        m_boFetchPending = false;
        if (bErrCode != kbFetchStepFailed)
            Guarded([&] {
                FetchEnded(bErrCode);
                RestOfCycle();
            });
        CycleDone();
    });
}

void THarvest::FetchEnded(std::uint8_t bErrCode)
{
    m_boNoErrorYet = bErrCode == 0;
    if (m_boNoErrorYet)
        emit ReadingLine(m_sDataFrmDeviceN + "/" + m_sDataFmtCodeN);
    // A data line without its digital channel is no reading: the cycle treats it like
    // a failed read, and the developer memo says why.
    if (m_boNoErrorYet && !boDataLineIsComplete(m_sDataFrmDeviceN)) {
        std::vector<std::string> lsEntry;
        AppendDevelEntry(lsEntry, {"Data line shorter than " + std::to_string(kcbDataLine) +
                                       " characters:" + m_sDataFrmDeviceN,
                                   "Reading skipped: no values, record or plot this time.",
                                   "Likely cause: Wrong value in ini file for WhereFmtCodeLineIs"});
        emit DevelBytesLines(lsEntry); // it quotes device bytes
        m_sReadOutcome = "Read failed: data line shorter than " + std::to_string(kcbDataLine) +
                         " characters: " + m_sDataFrmDeviceN;
        m_boNoErrorYet = false;
    }
    // Lines that shifted (a line end split in two, a line added above the format line)
    // put some other line where the data line stands. Its record is kept as it came,
    // but it is not counted as a reading.
    if (m_boNoErrorYet) {
        const TReadingVerdict v = udrCheckReading(m_sLastGoodFmt, m_sDataFmtCodeN, m_sDataFrmDeviceN);
        if (v.boGood) {
            m_sLastGoodFmt = m_sDataFmtCodeN;
        } else {
            m_boReadRejected = true;
            m_sReadWarning = "Not a reading: " + v.sReason;
            std::vector<std::string> lsEntry;
            AppendDevelEntry(lsEntry, {"The page's lines do not hold a reading: " + v.sReason,
                                       "Its record is kept, but it does not count as a reading."});
            emit DevelBytesLines(lsEntry); // it may quote device bytes
            ++m_udrMetrics.liReadsRejected;
        }
    }
    NoteReadForMetrics(m_boNoErrorYet && !m_boReadRejected);
    if (!m_boNoErrorYet || m_boReadRejected)
        m_dtLastFailedRead = m_dtNowish;
    m_boDataCollected = m_boNoErrorYet;
}

bool THarvest::boConsiderScroll()
{
    const bool boScroll = boShouldScroll();
    if (boScroll)
        ScrollGraphPrepNewLines();
    return boScroll;
}

bool THarvest::boShouldTryToAccessDevice() const
{
    return boReadIsDue(m_liCycles, m_settings.wHowOftenCrude, m_settings.boDebugMode);
}

bool THarvest::boShouldScroll() const
{
    return boScrollIsDue(m_liCycles, m_settings.boDebugMode);
}

void THarvest::MiscHousekeeping()
{
    UpdateBoDoSincesEtc();
    // A step of the wall clock is written into the data log, so that a reader of the log
    // can tell why its times go back or skip.
    if (const auto oJump = m_clockJumps.oCheck(m_dtNowish.toMSecsSinceEpoch(), MonoMs()))
        AddToBuffer(sClockMovedLine(*oJump));
}

// ---- Messages ----

void THarvest::Say(const QString& sText)
{
    if (m_boCloseDone) {
        Dialogs().ShowMessage(sText); // the harvest is over: the box may wait for its click
        return;
    }
    // Shown from the event loop, once the step that raised it has returned: a box that
    // waits for a click then holds no cycle, and the timer ticks on beneath it.
    m_lsPendingMessages << sText;
    if (m_lsPendingMessages.size() == 1)
        QMetaObject::invokeMethod(this, &THarvest::ShowPendingMessages, Qt::QueuedConnection);
}

void THarvest::ShowPendingMessages()
{
    while (!m_lsPendingMessages.isEmpty())
        Dialogs().ShowMessage(m_lsPendingMessages.takeFirst());
}

void THarvest::sm(const QString& sTmpL)
{
    Say(QString::fromLatin1(ksDevelMsgPrefix) + sTmpL);
}

void THarvest::DoLogItemHeaderInMeTmpMemoForDevelMsgs()
{
    AddDevelLines(DevelItemHeaderLines());
}

void THarvest::AddDevelLines(const std::vector<std::string>& lsLines)
{
    emit DevelLines(lsLines);
}

void THarvest::ShowEscapedError(const char* sWhat)
{
    Dialogs().ShowError(QString::fromLocal8Bit(sWhat)); // a box that does not wait
}
