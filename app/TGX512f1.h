#pragma once
// The main window: the user's controls and three memos. It shows what the harvest
// (core/Harvest.h) reports and hands it the settings as the user changes them; it holds
// no reading and runs no cycle.

#include "app/Dialogs.h"
#include "core/Guarded.h"
#include "core/Harvest.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TImage;
class TMemo;
class TMemoRecordBuffer;
class TGX512_readings_f1;
class TGX512_graph_f1;
class TAnchors;

class TGX512f1 : public QWidget {
    Q_OBJECT
public:
    // The window shows its own boxes and the harvest's messages through dialogs.
    TGX512f1(THarvestInterface& harvest, std::shared_ptr<TDialogs> dialogs);
    ~TGX512f1() override;

    // The companion windows exist only after this window's creation handler ran.
    void AttachCompanions(TGX512_readings_f1* readings, TGX512_graph_f1* graph);

    // Closes through the normal close path, reporting on standard error instead of in
    // message boxes (SIGTERM, SIGINT, SIGHUP). A box left open is closed as if OK was pressed.
    void CloseFromSignal();

    THarvestInterface& Harvest() { return m_harvest; }
    TDialogs& Dialogs() { return *m_dialogs; }

    // ---- Controls of the main window: made in CreateControls ----
    QLabel* laTmp = nullptr;
    QLabel* laCycles = nullptr;
    QPushButton* buSaveIniFileSettings = nullptr;
    QPushButton* buHelp = nullptr;
    QPushButton* buQuit = nullptr;
    QLineEdit* eLoadFromIPAddr = nullptr;
    QLabel* laPgtoWatchTxt = nullptr;
    QLineEdit* eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL = nullptr;
    QLabel* laTxtFreeTextAboutURL = nullptr;
    QLineEdit* eLoadFromPageName = nullptr;
    QLabel* laWatchedPg = nullptr;
    QPushButton* buInfoURLToClipBrd = nullptr;
    QLabel* laTxtSaveToStatic = nullptr;
    QLineEdit* eSaveToStaticFn = nullptr;
    QLineEdit* eSaveToStaticExt = nullptr;
    QLabel* laTxtAboutsBuildsSaveToStaticPathAndExtn = nullptr;
    QPushButton* buChangeImageFileSpec = nullptr;
    QCheckBox* cbOperationSpeed = nullptr;
    QCheckBox* cbPublishPage = nullptr;
    QLabel* laTxtMeLog = nullptr;
    TMemo* meLog = nullptr;
    QLabel* laTxtBufferForData = nullptr;
    TMemo* meBufferForDataToGoToDataFile = nullptr;
    TMemo* meRawFromDevice = nullptr;
    QLabel* laInfoHistory = nullptr;
    QLabel* laInfoDocs = nullptr;
    // Hidden controls that hold text the settings file keeps.
    QLineEdit* eHowOften = nullptr;
    QLineEdit* eTimeFrmHr = nullptr;
    QLineEdit* eTimeToHr = nullptr;
    QLineEdit* eCodeDataInSrc = nullptr;
    QLineEdit* eSaveTo = nullptr;
    QLineEdit* eExten = nullptr;
    TImage* imgLocal = nullptr;
    QPushButton* buSaveImage = nullptr;
    QPushButton* buSaveBMP = nullptr;
    QPushButton* buAnotherSave = nullptr;
    QPushButton* buTestCanWriteImg = nullptr;
    QPushButton* buForEventHandlerToSetFilename = nullptr;

    TGX512_readings_f1* GX512_readings_f1 = nullptr;
    TGX512_graph_f1* GX512_graph_f1 = nullptr;

    bool boMainFormActivateExecutedAlready = false;
    std::uint8_t bIniFileSaves = 0; // presses of "Save Settings", modulo 256

    // ---- Start-up and lifecycle ----
    void FormCreate();
    void FormActivate();
    void FormCloseQuery(bool& CanClose);
    void FormResize() {}
    void buQuitClick();
    void buHelpClick();
    void buInfoURLToClipBrdClick();
    void ShowInfoURL(); // in laInfoDocs
    void buSaveIniFileSettingsClick();

    // ---- The boxes that steer the harvest ----
    void cbOperationSpeedChange();
    void eHowOftenEnter();
    void eHowOftenEditingDone();
    void eHowOftenChange();
    void eTimeFrmHrChange();
    void eTimeToHrChange();
    void eCodeDataInSrcChange();
    void ChangeImageDestSpec();
    void buChangeImageFileSpecClick();
    void buForEventHandlerToSetFilenameClick();
    void buTestCanWriteImgClick() {} // developer command; its button is never shown
    void UpdateLegendLabels();

    // Runs one event handler; an error that escapes it is shown in a box that does not
    // wait, and the program carries on, as a toolkit's top-level handler would.
    template <typename F> void Guarded(F&& handler);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ConnectEvents();
    void ShowHarvest();
    void ShowEscapedError(const char* sWhat);
    // Changes the harvest's settings snapshot.
    template <typename F> void ChangeSettings(F&& change);
    void PutWindowPlaces(TGX512Settings& s) const;

    THarvestInterface& m_harvest;
    std::shared_ptr<TDialogs> m_dialogs;
    QString m_sWhatWasInEditBoxOnEntry;
    std::unique_ptr<TAnchors> m_anchors;
    std::unique_ptr<TMemoRecordBuffer> m_buffer;
};

template <typename F> void TGX512f1::Guarded(F&& handler)
{
    RunGuarded(std::forward<F>(handler), [this](const char* sWhat) { ShowEscapedError(sWhat); });
}

template <typename F> void TGX512f1::ChangeSettings(F&& change)
{
    THarvestSettings s = m_harvest.Settings();
    change(s);
    m_harvest.SetSettings(s);
}
