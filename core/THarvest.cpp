// The harvest's lifecycle and its cycle: one run of HeartOfCode per tick of Timer1.

#include "core/THarvest.h"
#include "core/HarvestDataLog.h"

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
#include "settings/SettingsLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>

namespace {

QString sShownPath(const QString& sPath)
{
    return QDir::toNativeSeparators(sPath);
}

std::function<QDateTime()> LocalClockOf(TGX512Seams& seams)
{
    if (seams.clock)
        return std::move(seams.clock);
    auto pClock = std::make_shared<TCachedLocalClock>();
    return [pClock] { return pClock->Now(); };
}

// Ages and steps of the wall clock run on a clock that counts on through a suspend: a
// machine that slept an hour shows readings an hour older, and no step of the clock.
std::function<std::int64_t()> BootClockOf(TGX512Seams& seams)
{
    if (seams.bootClockMs)
        return std::move(seams.bootClockMs);
    if (seams.monoClockMs)
        return std::move(seams.monoClockMs);
    return &liBootClockMs;
}

std::string sFolderOnDisk(const QString& sFile)
{
    return QFile::encodeName(QFileInfo(sFile).absolutePath()).toStdString();
}

} // namespace

THarvest::THarvest(TGX512Seams seams, QObject* parent)
    : THarvestInterface(parent),
      m_sSettingsFile(seams.sSettingsFolder.isEmpty()
                          ? sSettingsFileFor(QCoreApplication::applicationDirPath(), sUserConfigHome())
                          : QDir(seams.sSettingsFolder).filePath(QString::fromLatin1(ksSettingsFileName))),
      m_msHttpTimeout(seams.msHttpTimeout), m_calendar(LocalClockOf(seams), BootClockOf(seams)),
      m_msCyclePeriod(seams.msCyclePeriod),
      // The publisher works on a thread of its own and says when it has done; its outcome
      // is taken here, on this object's thread, by a call by name that holds nothing of the
      // publisher thread's making.
      m_publisher(std::make_unique<TPagePublisher>(
          [this] { QMetaObject::invokeMethod(this, "TakePublishOutcome", Qt::QueuedConnection); })),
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
                    Tell(EMessageKind::kInformation, s);
                else
                    Say(s);
            },
            [this](const std::vector<std::string>& ls) { emit DevelMemoReplaced(ls); },
            [this] { RequestClose(); }, [this] { NoteFlushFailureForMetrics(); },
            [this] { PublishAfterFlush(); },
            [this] { return Now().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString(); }});
    m_dataLog->SetRecordBuffer(m_pBuffer);
    setObjectName(QStringLiteral("Harvest"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(seams.msCyclePeriod);
    Timer1->setTimerType(Qt::PreciseTimer); // a wake never comes before its tick
    connect(Timer1, &QTimer::timeout, this, &THarvest::OnTimer1);
    InitBoDoSincesEtc();
    m_msCalendarRead = liMonotonicMs(); // when the calendar read the time it holds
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
    // Asleep until a tick that the old schedule chose: the idle cycles so far are counted
    // under it, and the wake is set again under the new one (debug speed takes effect at
    // the next tick, as it always did).
    const bool boAsleep = boAsleepOnItsOwnTimer();
    if (boAsleep)
        CountIdleCyclesSoFar();
    m_settings = s;
    if (boAsleep)
        ScheduleNextWake(false);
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
        sm(QStringLiteral(
            "Error 19305b in ini file param colors specification. Probably not 6 characters, or non-hex. "
            "A valid value would be, say, 12FF89. Faulty spec was for param number 0"));
    if (r.bAColorErr[1] != 0)
        sm(QStringLiteral(
            "Error 19305c in ini file param colors specification. Probably not 6 characters, or non-hex. "
            "A valid value would be, say, 12FF89. Faulty spec was for param number 1"));

    // 0 and numbers beyond 16 bits are refused like text that is no number: 0 would leave
    // the read schedule without a period.
    if (const auto o = oHowOftenFromText(m_settings.file.sHowOftenCrudeControl.toStdString())) {
        m_settings.wHowOftenCrude = *o;
    } else {
        sm(QStringLiteral(
            "Invalid value (non integer) value found in ini file for the \"HowOften\"(Crude) edit box. "
            "Replacing with 3. Feel free to change again. If you will enter an integer. Err16a13d"));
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
        Tell(EMessageKind::kInformation, QStringLiteral("The settings file %1 could not be written: %2. The "
                                                        "settings are not saved.")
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
        Tell(EMessageKind::kInformation, QString::fromLocal8Bit(sWhy));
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
    if (!m_boCloseRequested) { // a close during start-up: the cycles never begin
        m_msTickBase = liMonotonicMs();
        m_liTicksDone = 0;
        ScheduleNextWake(true);
    }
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
    // The messages raised before, in their order, ahead of those of the close.
    QCoreApplication::sendPostedEvents(&m_messagePost, QEvent::MetaCall);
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
    FetchDeviceData(m_bWhichDevice);
    if (!m_boFetchPending)
        RestOfCycle(TCycleOutcome{}); // no read was due
}

void THarvest::RestOfCycle(TCycleOutcome outcome, std::optional<TReadVerdict> oVerdict)
{
    // The verdict comes from the data line alone; a rejected read keeps its record but is
    // neither plotted nor counted as a reading.
    if (oVerdict) {
        PrelimFillDataFrmRaw(m_bWhichDevice, m_sDataFrmDeviceN);
        oVerdict = CalcIntegerEquiv(m_bWhichDevice, m_sDataFrmDeviceN);
        UseDataInsDataInsDatumFrmDeviceNArray(m_bWhichDevice, *oVerdict);
        if (oVerdict->boCounts())
            PlotPoints(m_bWhichDevice);
    }
    ConsiderReviseWebPage();
    ConsiderReviseNumericalDisplay();
    boConsiderScroll();
    ConsiderWriteToErrLogFile();
    // A line that missed the journal lives only in memory: it goes to the disk at once.
    if (m_dataLog->boFlushDue())
        FlushBuffer(false);
    ++m_liCycles;
    outcome.liCycles = m_liCycles;
    outcome.boReadOk = outcome.boReadDue && oVerdict && oVerdict->boCounts();
    outcome.boReadPartial = outcome.boReadOk && oVerdict->eResult == EReadResult::Partial;
    outcome.sReadOutcome = m_sReadOutcome;
    emit CycleEnded(outcome);
}

void THarvest::CycleDone()
{
    m_boInCycle = false;
    PublishMetrics();
    if (m_boCloseRequested) {
        FinishClose();
        return;
    }
    if (m_boWakeCycle) {
        m_boWakeCycle = false;
        ScheduleNextWake(true);
    }
}

// ---- The wake schedule ----
//
// The ticks of the cycle fall every period from the tick of the latest cycle, as the timer
// would give them; a tick that comes while a cycle is in progress is dropped, as before. A
// tick whose cycle neither reads nor scrolls is an idle cycle: the harvest sleeps through
// it, and counts it (its cycle number, its end, its line) at the next wake. The timer is set
// for the next tick that reads or scrolls, or the next whole hour, whichever comes first;
// with a window that shows the count, for the next tick.

std::int64_t THarvest::msTicksPassed(std::int64_t msNow) const
{
    const std::int64_t msPeriod = std::max<std::int64_t>(1, m_msCyclePeriod.count());
    return msNow >= m_msTickBase ? (msNow - m_msTickBase) / msPeriod : 0;
}

std::int32_t THarvest::liNextCycleDue() const
{
    if (m_settings.boDebugMode || m_liCycles < 0)
        return m_liCycles; // every cycle is due, or the count went past its range: tick by tick
    const auto liNextMultiple = [this](std::int64_t n) { return (std::int64_t(m_liCycles) + n - 1) / n * n; };
    const std::int64_t liRead = m_settings.wHowOftenCrude == 0 ? std::numeric_limits<std::int64_t>::max()
                                                               : liNextMultiple(m_settings.wHowOftenCrude);
    const std::int64_t liDue = std::min(liRead, liNextMultiple(kCyclesPerScroll));
    return std::int32_t(std::min<std::int64_t>(liDue, std::numeric_limits<std::int32_t>::max()));
}

bool THarvest::boAsleepOnItsOwnTimer() const
{
    return m_boStarted && !m_boInCycle && !m_boCloseRequested && Timer1->isActive() &&
           Timer1->interval() == m_msWakeSet;
}

void THarvest::CountIdleCyclesSoFar()
{
    const std::int64_t liIdle = std::clamp<std::int64_t>(msTicksPassed(liMonotonicMs()) - m_liTicksDone + 1,
                                                         0, std::int64_t(liNextCycleDue()) - m_liCycles);
    if (liIdle == 0)
        return;
    CountIdleCyclesUpTo(std::int32_t(m_liCycles + liIdle), true);
    m_liTicksDone += liIdle;
}

void THarvest::SetWakeAtEveryTick(bool boOn)
{
    m_boWakeAtEveryTick = boOn;
    if (boAsleepOnItsOwnTimer())
        ScheduleNextWake(false);
}

void THarvest::CountIdleCyclesUpTo(std::int32_t liCycleDue, bool boReadTheClock)
{
    if (m_liCycles >= liCycleDue)
        return;
    // What each idle cycle did: the clock and the calendar (once, for all of them, unless
    // the cycle that follows at once reads them), its count and its end.
    if (boReadTheClock)
        Guarded([this] { MiscHousekeeping(); });
    while (m_liCycles < liCycleDue) {
        ++m_liCycles;
        TCycleOutcome outcome;
        outcome.liCycles = m_liCycles;
        emit CycleEnded(outcome);
    }
    if (m_dataLog->boFlushDue())
        Guarded([this] { FlushBuffer(false); });
    PublishMetrics();
}

void THarvest::OnTimer1()
{
    if (Timer1->interval() != m_msWakeSet) {
        // Started by hand at an interval of its own: each tick is a cycle, as it comes.
        Timer1Timer();
        return;
    }
    if (m_boInCycle || m_boCloseRequested)
        return;
    const std::int64_t msNow = liMonotonicMs();
    const std::int64_t liTicks = msTicksPassed(msNow);
    const std::int32_t liDue = liNextCycleDue();
    const std::int64_t liTickDue = m_liTicksDone + (liDue - m_liCycles);
    if (liTicks < liTickDue) {
        // The hour turned, or the tick is not yet here: the idle cycles so far are counted.
        const std::int64_t liIdle = std::max<std::int64_t>(0, liTicks - m_liTicksDone + 1);
        if (liIdle > 0) {
            CountIdleCyclesUpTo(std::int32_t(m_liCycles + liIdle), true);
            m_liTicksDone += liIdle;
        } else {
            Guarded([this] { MiscHousekeeping(); });
        }
        ScheduleNextWake(true);
        return;
    }
    CountIdleCyclesUpTo(liDue, false);
    // The ticks count from this cycle's own; a wake that came late by more than a period
    // starts the count afresh, as the timer would.
    const std::int64_t msPeriod = std::max<std::int64_t>(1, m_msCyclePeriod.count());
    const std::int64_t msTickDue = m_msTickBase + liTickDue * msPeriod;
    m_msTickBase = msNow - msTickDue < msPeriod ? msTickDue : msNow;
    m_liTicksDone = 1;
    m_boWakeCycle = true;
    Timer1Timer();
    if (!m_boInCycle && m_boWakeCycle) { // the cycle did not start (a close), or its end came first
        m_boWakeCycle = false;
        ScheduleNextWake(true);
    }
}

void THarvest::ScheduleNextWake(bool boAfterCycle)
{
    if (m_boCloseRequested || m_boCloseDone)
        return;
    const std::int64_t msNow = liMonotonicMs();
    const std::int64_t msPeriod = std::max<std::int64_t>(1, m_msCyclePeriod.count());
    // Ticks that came while the cycle ran were dropped.
    if (boAfterCycle)
        m_liTicksDone = std::max(m_liTicksDone, msTicksPassed(msNow) + 1);
    const std::int64_t liTickDue = m_liTicksDone + (liNextCycleDue() - m_liCycles);
    const std::int64_t msDue = m_msTickBase + liTickDue * msPeriod;
    // The hour's turn is taken from the time of the last cycle, on the same clock.
    const std::int64_t msHour =
        msNow + std::max<std::int64_t>(1, m_calendar.msToNextHour() - (msNow - m_msCalendarRead));
    // When every tick is a wake, the next tick; it may have passed already (the wake then
    // comes at once and counts the cycles so far).
    const std::int64_t msNext = m_boWakeAtEveryTick ? m_msTickBase + m_liTicksDone * msPeriod : msDue;
    const std::int64_t msWake = std::min({msDue, msNext, msHour});
    m_msWakeSet = int(std::clamp<std::int64_t>(msWake - msNow, 1, std::numeric_limits<int>::max() / 2));
    Timer1->start(m_msWakeSet);
}

void THarvest::FetchDeviceData(std::uint8_t /*bWhichServerL*/)
{
    m_sReadOutcome.clear();
    if (!boShouldTryToAccessDevice())
        return;
    m_boFetchPending = true;
    TryToAccessDevice([this](std::uint8_t bErrCode) {
        m_boFetchPending = false;
        if (bErrCode != kbFetchStepFailed)
            Guarded([&] {
                TCycleOutcome outcome;
                outcome.boReadDue = true;
                const std::optional<TReadVerdict> oVerdict = FetchEnded(bErrCode, outcome);
                RestOfCycle(std::move(outcome), oVerdict);
            });
        CycleDone();
    });
}

std::optional<TReadVerdict> THarvest::FetchEnded(std::uint8_t bErrCode, TCycleOutcome& outcome)
{
    if (bErrCode != 0) {
        NoteReadForMetrics(std::nullopt);
        m_dtLastFailedRead = m_dtNowish;
        return std::nullopt;
    }
    emit ReadingLine(m_sDataFrmDeviceN + "/" + m_sDataFmtCodeN);
    // The format line selects nothing: every data line is read with the one layout. A
    // change of it (a device that rebooted or took new firmware) is said once, and the
    // reads after it are judged by their own data lines.
    if (m_osLastFmt && m_sDataFmtCodeN != *m_osLastFmt) {
        const std::string sMsg = sFormatLineChangedMsg(*m_osLastFmt, m_sDataFmtCodeN);
        std::vector<std::string> lsEntry;
        AppendDevelEntry(lsEntry, {"Note: " + sMsg});
        emit DevelBytesLines(lsEntry); // it quotes device bytes
        outcome.sReadWarning = "Note: " + sMsg;
    }
    m_osLastFmt = m_sDataFmtCodeN;
    const TReadVerdict v = udrJudgeReading(m_sDataFrmDeviceN);
    // Lines that shifted (a line end split in two, a line added above the format line)
    // put some other line where the data line stands. Its record is kept as it came,
    // but it is not counted as a reading.
    if (v.eResult == EReadResult::Rejected) {
        std::vector<std::string> lsEntry;
        AppendDevelEntry(lsEntry, {"The page's lines do not hold a reading: " + v.sReason,
                                   "Its record is kept, but it does not count as a reading.",
                                   "Likely cause: Wrong value in ini file for WhereFmtCodeLineIs"});
        emit DevelBytesLines(lsEntry); // it may quote device bytes
        m_dtLastFailedRead = m_dtNowish;
    }
    NoteReadFault(v, outcome);
    NoteReadForMetrics(v.eResult);
    return v;
}

void THarvest::NoteReadFault(const TReadVerdict& v, TCycleOutcome& outcome)
{
    const std::string sFault = v.eResult == EReadResult::Good ? std::string() : v.sReason;
    // The same kind of fault again (the same channels failing, say) is the fault that lasts.
    std::string sKind = v.eResult == EReadResult::Partial ? "partial" : "rejected";
    for (const bool bo : v.boChannelFailed)
        sKind += bo ? '1' : '0';
    if (v.eResult == EReadResult::Good)
        sKind.clear();
    if (sKind == m_sReadFault)
        return;
    if (!m_sReadFault.empty())
        outcome.sReadFaultEnded = v.eResult == EReadResult::Good
                                      ? "The reads give whole readings again: every channel converts."
                                      : "The fault of the reads before has ended; another follows.";
    m_sReadFault = sKind;
    if (!sFault.empty()) {
        const std::string sHead = v.eResult == EReadResult::Partial ? "Partial reading: " : "Not a reading: ";
        outcome.sReadWarning += (outcome.sReadWarning.empty() ? "" : "\n") + sHead + sFault;
    }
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
    m_msCalendarRead = liMonotonicMs();
    // A step of the wall clock is written into the data log, so that a reader of the log
    // can tell why its times go back or skip.
    if (const auto oJump = m_calendar.oClockStep())
        AddToBuffer(sClockMovedLine(*oJump));
}

// ---- Messages ----

void THarvest::Say(const QString& sText)
{
    if (m_boCloseDone) {
        Tell(EMessageKind::kInformation, sText); // the harvest is over: the box may wait for its click
        return;
    }
    // Emitted from the event loop, once the step that raised it has returned: a box that
    // waits for a click then holds no cycle, and the timer ticks on beneath it. Qt's queue
    // keeps the order of the messages.
    QMetaObject::invokeMethod(
        &m_messagePost, [this, sText] { Tell(EMessageKind::kInformation, sText); }, Qt::QueuedConnection);
}

void THarvest::TakePublishOutcome()
{
    if (const auto o = m_publisher->oTakeFailures())
        ReportPublishFailures(*o);
}

void THarvest::Tell(EMessageKind eKind, const QString& sText)
{
    emit Message({eKind, sText, {}});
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
    Tell(EMessageKind::kWarning, QString::fromLocal8Bit(sWhat)); // shown in a box that does not wait
}
