// The settings file "GX512ini.txt": read at creation, written on request and at close.

#include "app/Anchors.h"
#include "app/SettingsFile.h"
#include "app/TGX512_readings_f1.h"
#include "app/TGX512f1.h"
#include "cycle/Schedule.h"
#include "graph/TGX512_graph_f1.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>

#include <cmath>

namespace {

// Carries the settings between the settings file and the window's controls and fields, in both
// directions. Reading reports a read error or damage in a box and then fills the window from the
// settings record it was given, so start-up goes on either way. Saving gathers a new record from
// the live controls and fields and writes it in one call, reporting a failure. Plain edit boxes go
// through one table that serves both directions. The companion windows' places wait in fields of
// the main window until its first activation, and a save before then writes those fields back.
QString sShownPath(const QString& sPath)
{
    return QDir::toNativeSeparators(sPath);
}

// The companion windows' places as they stand; until the first activation has placed them
// they still stand where they were designed, so the places read from the file are kept.
void TakeCompanionGeometry(const TGX512f1& f, TGX512Settings& s)
{
    // Both companions must also be attached, since either pointer may still be null. The graph's
    // width is not taken here: reading sets it to 730.
    if (f.boMainFormActivateExecutedAlready && f.GX512_readings_f1 && f.GX512_graph_f1) {
        const QRect rRe = rWindowPlace(f.GX512_readings_f1);
        const QRect rGr = rWindowPlace(f.GX512_graph_f1);
        s.iReadingsLeft = rRe.x();
        s.iReadingsTop = rRe.y();
        s.iReadingsWidth = rRe.width();
        s.iReadingsHeight = rRe.height();
        s.iGraphLeft = rGr.x();
        s.iGraphTop = rGr.y();
        s.iGraphHeight = rGr.height();
        return;
    }
    s.iReadingsLeft = f.iWPSReL;
    s.iReadingsTop = f.iWPSReT;
    s.iReadingsWidth = f.iWPSReW;
    s.iReadingsHeight = f.iWPSReH;
    s.iGraphLeft = f.iWPSGrL;
    s.iGraphTop = f.iWPSGrT;
    s.iGraphHeight = f.iWPSGrH;
}

// The settings that are the text of an edit box as it stands, read into it and saved from it.
struct TEditSetting {
    QString TGX512Settings::*psValue;
    QLineEdit* TGX512f1::*peEdit;
};
// Each row pairs a settings member with the edit box that shows it, through pointers to members,
// so one new row adds a box to both reading and saving.
constexpr TEditSetting kEditSettings[] = {
    {&TGX512Settings::sIPAddr, &TGX512f1::eLoadFromIPAddr},
    {&TGX512Settings::sWhatSourceIs, &TGX512f1::eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL},
    {&TGX512Settings::sPage, &TGX512f1::eLoadFromPageName},
    {&TGX512Settings::sSaveTo, &TGX512f1::eSaveTo},
    {&TGX512Settings::sExtension, &TGX512f1::eExten},
    {&TGX512Settings::sCodeForTypeOfDataSource, &TGX512f1::eCodeDataInSrc},
    {&TGX512Settings::sSaveToStaticFN, &TGX512f1::eSaveToStaticFn},
};

} // namespace

// Fills the controls and fields in an order that matters in places: boxes come before the calls
// that read their text, and the interval is checked last, once its box holds the file's text.
void TGX512f1::ReadIniFileSettings()
{
    const TSettingsRead r = ReadSettingsFile(SettingsFilePath());
    if (!r.sReadError.isEmpty())
        Dialogs().ShowMessage(QStringLiteral("The settings file %1 could not be read: %2. Every setting "
                                             "takes its default, and the file is not written over.")
                                  .arg(sShownPath(SettingsFilePath()), r.sReadError));
    if (!r.sDamage.isEmpty())
        Dialogs().ShowMessage(
            QStringLiteral("The settings file %1 is damaged: %2. The settings above that line are used, all "
                           "others take their defaults. The program will not overwrite the file: mend it "
                           "by hand, or remove it to start afresh.")
                .arg(sShownPath(SettingsFilePath()), r.sDamage));
    const TGX512Settings& s = r.settings;

    for (const TEditSetting& e : kEditSettings)
        (this->*e.peEdit)->setText(s.*e.psValue);
    // While the extension box is disabled it keeps its own text and the file's value is passed
    // over. Saving takes whatever the box holds.
    if (eSaveToStaticExt->isEnabled())
        eSaveToStaticExt->setText(s.sSaveToStaticExt);
    // Takes its arguments from the boxes, so both must have been filled first.
    BuildsSaveToStaticPathAndExtn(eSaveToStaticFn->text(), eSaveToStaticExt->text());

    cbPublishPage->setChecked(s.boPublishPage);

    sHowOftenCrude = s.sHowOftenCrudeControl;
    eHowOften->setText(sHowOftenCrude);

    // The file counts from 1 and the field from 0: 5 in the file becomes 4 here, and saving adds
    // the 1 back.
    bWhereFmtCodeIsInPageWatched = std::uint8_t(s.iWhereFmtCodeLineIs - 1);

    // The edits' change handlers read the same values back.
    bHrStrt = s.bStartHr;
    eTimeFrmHr->setText(QString::number(bHrStrt));
    bHrLast = s.bLastHr;
    eTimeToHr->setText(QString::number(bHrLast));

    PlaceWindow(this, {s.iMainLeft, s.iMainTop, s.iMainWidth, s.iMainHeight});

    iWPSReL = s.iReadingsLeft;
    iWPSReT = s.iReadingsTop;
    iWPSReW = s.iReadingsWidth;
    iWPSReH = s.iReadingsHeight;
    iWPSGrL = s.iGraphLeft;
    iWPSGrT = s.iGraphTop;
    iWPSGrW = 730;
    iWPSGrH = s.iGraphHeight;

    for (int n = 0; n < kChannels; ++n) {
        wPltOffset[n] = s.wOffset[n];
        // The file holds the scale as whole thousandths: 1500 becomes 1.5 here and is saved as
        // 1500 again.
        rPltScale[n] = s.liScaleFactorx1000[n] / 1000.0;
        bPDataTypeCode[n] = s.bDataTypeCode[n];
        clPColor[n] = s.clPColor[n];
        // A faulty colour is reported but does not stop the loop. The number shown counts from 0,
        // so the first channel is reported as 0.
        if (r.bPColorErr[n] != 0)
            sm(QStringLiteral(
                   "Error in ini file param colors specification. Probably not 6 characters, or "
                   "non-hex. A valid value would be, say, 12FF89. Faulty spec was for param number ") +
               QString::number(n));
    }
    clAColor[0] = s.clAColor[0];
    if (r.bAColorErr[0] != 0)
        sm("Error 19305b in ini file param colors specification. Probably not 6 characters, or non-hex. "
           "A valid value would be, say, 12FF89. Faulty spec was for param number 0");
    clAColor[1] = s.clAColor[1];
    if (r.bAColorErr[1] != 0)
        sm("Error 19305c in ini file param colors specification. Probably not 6 characters, or non-hex. "
           "A valid value would be, say, 12FF89. Faulty spec was for param number 1");

    for (int n = 0; n < kGraphCaptions; ++n)
        sGraphCap[n] = s.sChannelCaption[n];

    sInfoURL = s.sInfoURL;
    ShowInfoURL();
    sMetricsAddress = s.sMetricsAddress;
    wMetricsPort = s.wMetricsPort;

    // 0 and numbers beyond 16 bits are refused like text that is no number: 0 would leave
    // the read schedule without a period.
    if (const auto o = oHowOftenFromText(sHowOftenCrude.toStdString())) {
        wHowOftenCrude = *o;
    } else {
        sm("Invalid value (non integer) value found in ini file for the \"HowOften\"(Crude) edit box. "
           "Replacing with 3. Feel free to change again. If you will enter an integer. Err16a13d");
        // The number and its box are changed together, so a later save writes 3 and not the
        // refused text.
        wHowOftenCrude = 3;
        eHowOften->setText("3");
    }
    // Taken after the fallback, so it holds the text the box ended up with.
    sWhatWasInEditBoxOnEntry = eHowOften->text();
}

// Reads the live state, not what was loaded, so edits made since start-up are included.
void TGX512f1::SaveIniFileSettings()
{
    TGX512Settings s;
    for (const TEditSetting& e : kEditSettings)
        s.*e.psValue = (this->*e.peEdit)->text();
    s.sSaveToStaticExt = eSaveToStaticExt->text();
    s.sHowOftenCrudeControl = eHowOften->text();
    s.iWhereFmtCodeLineIs = std::int32_t(bWhereFmtCodeIsInPageWatched) + 1;
    s.boPublishPage = cbPublishPage->isChecked();

    const QRect rMain = rWindowPlace(this);
    s.iMainLeft = rMain.x();
    s.iMainTop = rMain.y();
    s.iMainWidth = rMain.width();
    s.iMainHeight = rMain.height();
    TakeCompanionGeometry(*this, s);

    s.bStartHr = bHrStrt;
    s.bLastHr = bHrLast;

    for (int n = 0; n < kChannels; ++n) {
        s.wOffset[n] = wPltOffset[n];
        // Rounds rather than truncates, because a product such as 2.3 times 1000 may land just
        // below the whole number and would lose a thousandth.
        s.liScaleFactorx1000[n] = std::int32_t(std::llround(rPltScale[n] * 1000.0));
        s.bDataTypeCode[n] = bPDataTypeCode[n];
        s.clPColor[n] = clPColor[n];
    }
    s.clAColor = clAColor;
    for (int n = 0; n < kGraphCaptions; ++n)
        s.sChannelCaption[n] = sGraphCap[n];

    // A file that cannot be written must not stop the program, nor its closing.
    QString sReason;
    if (!boWriteSettingsFile(SettingsFilePath(), s, sReason))
        Dialogs().ShowMessage(QStringLiteral("The settings file %1 could not be written: %2. The settings "
                                             "are not saved.")
                                  .arg(sShownPath(SettingsFilePath()), sReason));
}

void TGX512f1::buSaveIniFileSettingsClick()
{
    // Tested before the count goes up, so the reminder appears on presses 1, 5, 9 and so on. As
    // 256 is a multiple of 4, the wrap to 0 does not disturb that rhythm.
    if (bIniFileSaves % 4 == 0)
        Dialogs().ShowMessage("Settings also saved on exit.");
    ++bIniFileSaves; // 255 wraps to 0
    SaveIniFileSettings();
}
