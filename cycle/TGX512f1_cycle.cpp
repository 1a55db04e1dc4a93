// The cycle: one run of HeartOfCode per tick of Timer1, and the boxes that steer it.

#include "app/Memo.h"
#include "app/TGX512_readings_f1.h"
#include "app/TGX512f1.h"
#include "cycle/Schedule.h"
#include "decode/Extract.h"
#include "files/DataLog.h"
#include "files/DevelMsgs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

void TGX512f1::Timer1Timer()
{
    // The fetch and a modal message raised inside a cycle run nested event loops in which
    // the timer keeps ticking; those ticks are dropped, so no cycle starts inside another.
    // Once a close is asked for, no cycle starts at all.
    if (boInCycle || boCloseRequested)
        return;
    boInCycle = true;
    Guarded([this] { HeartOfCode(); });
    boInCycle = false;
    PublishMetrics();
    if (boCloseWhenCycleEnds)
        close();
}

void TGX512f1::HeartOfCode()
{
    MiscHousekeeping();
    bWhichDevice = bUpdateWhoseTurn();
    boDataCollectedSinceLastProcessStringsFromFetchDeviceData = false;
    FetchDeviceData(bWhichDevice);
    if (boDataCollectedSinceLastProcessStringsFromFetchDeviceData)
        PrelimFillDataFrmRaw(bWhichDevice, sDataFrmDeviceN);
    if (boDataCollectedSinceLastProcessStringsFromFetchDeviceData)
        CalcIntegerEquiv(bWhichDevice);
    if (boDataCollectedSinceLastProcessStringsFromFetchDeviceData)
        UseDataInsDataInsDatumFrmDeviceNArray(bWhichDevice);
    if (boDataCollectedSinceLastProcessStringsFromFetchDeviceData)
        PlotPoints(bWhichDevice);
    ConsiderReviseWebPage();
    ConsiderReviseNumericalDisplay();
    boConsiderScroll();
    ConsiderWriteToErrLogFile();
    if (meBufferForDataToGoToDataFile->count() >= kLinesPerFlush)
        ConsiderWriteToDataLogFile(true, true);
    ++liCycles;
    laCycles->setText(QStringLiteral("Cycles: %1").arg(liCycles));
    emit CycleEnded();
}

void TGX512f1::FetchDeviceData(std::uint8_t /*bWhichServerL*/)
{
    sReadOutcome.clear();
    if (!boShouldTryToAccessDevice()) {
        boNoErrorYet = false;
    } else {
        std::uint8_t bErrCode = 0;
        TryToAccessDevice(bErrCode, sDataFmtCodeN, sDataFrmDeviceN);
        boNoErrorYet = bErrCode == 0;
        if (boNoErrorYet)
            GX512_readings_f1->meReadings->addBytes(sDataFrmDeviceN + "/" + sDataFmtCodeN);
        // A data line without its digital channel is no reading: the cycle treats it like
        // a failed read, and the developer memo says why.
        if (boNoErrorYet && !boDataLineIsComplete(sDataFrmDeviceN)) {
            std::vector<std::string> lsEntry;
            AppendDevelEntry(lsEntry, {"Data line shorter than " + std::to_string(kcbDataLine) +
                                           " characters:" + sDataFrmDeviceN,
                                       "Reading skipped: no values, record or plot this time.",
                                       "Likely cause: Wrong value in ini file for WhereFmtCodeLineIs"});
            GX512_readings_f1->meTmpMemoForDevelMsgs->addBytesLines(lsEntry); // it quotes device bytes
            sReadOutcome = "Read failed: data line shorter than " + std::to_string(kcbDataLine) +
                           " characters: " + sDataFrmDeviceN;
            boNoErrorYet = false;
        }
        NoteReadForMetrics(boNoErrorYet);
        if (!boNoErrorYet)
            dtLastFailedRead = dtNowish;
    }
    boDataCollectedSinceLastProcessStringsFromFetchDeviceData = boNoErrorYet;
}

bool TGX512f1::boConsiderScroll()
{
    const bool boScroll = boShouldScroll();
    if (boScroll)
        ScrollGraphPrepNewLines();
    return boScroll;
}

bool TGX512f1::boShouldTryToAccessDevice() const
{
    return boReadIsDue(liCycles, wHowOftenCrude, boDebugMode);
}

bool TGX512f1::boShouldScroll() const
{
    return boScrollIsDue(liCycles, boDebugMode);
}

void TGX512f1::MiscHousekeeping()
{
    UpdateBoDoSincesEtc();
}

void TGX512f1::cbOperationSpeedChange()
{
    boDebugMode = cbOperationSpeed->isChecked();
}

void TGX512f1::eHowOftenEnter()
{
    sWhatWasInEditBoxOnEntry = eHowOften->text();
}

void TGX512f1::eHowOftenEditingDone()
{
    // 0, and numbers beyond 16 bits, are refused like text that is no number: 0 would
    // leave the read schedule without a period.
    if (const auto o = oHowOftenFromText(eHowOften->text().toStdString())) {
        wHowOftenCrude = *o;
        return;
    }
    sm("Invalid value (non integer) value found in ini file for the \"HowOften\"(Crude) edit box. Replacing "
       "with previous value. You can always change it again... if you will enter an integer. Err16a13e");
    eHowOften->setText(sWhatWasInEditBoxOnEntry);
}

void TGX512f1::eTimeFrmHrChange()
{
    const QString s = eTimeFrmHr->text();
    if (s.isEmpty()) {
        bHrStrt = 0;
        return;
    }
    const auto o = oHourFromText(s.toStdString());
    bHrStrt = o.value_or(0);
    if (!o)
        eTimeFrmHr->clear(); // runs this handler again, with the empty text
}

void TGX512f1::eTimeToHrChange()
{
    const QString s = eTimeToHr->text();
    if (s.isEmpty()) {
        bHrLast = 0;
        return;
    }
    bHrLast = oHourFromText(s.toStdString()).value_or(23);
    const QString sShown = QString::number(bHrLast);
    if (sShown != s)
        eTimeToHr->setText(sShown); // runs this handler again, which then changes nothing
}

void TGX512f1::eCodeDataInSrcChange()
{
    if (boMainFormActivateExecutedAlready)
        Dialogs().ShowMessage("Currently done by other means! (ini file)");
}
