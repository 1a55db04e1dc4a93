#include "app/TGX512f1.h"

#include "app/Anchors.h"
#include "app/AppInfo.h"
#include "app/Memo.h"
#include "app/SettingsLocation.h"
#include "app/TGX512_readings_f1.h"
#include "files/DataLog.h"
#include "files/TextFileNS4.h"
#include "graph/TGX512_graph_f1.h"
#include "graph/TImage.h"
#include "history/PagePublisher.h"
#include "metrics/MetricsServer.h"

#include "Version.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

namespace {

constexpr QSize kDesign{812, 429};

template <typename T> T* Named(T* w, const char* sName)
{
    w->setObjectName(QString::fromLatin1(sName));
    return w;
}

} // namespace

TGX512f1::TGX512f1(TGX512Seams seams)
    : msHttpTimeout(seams.msHttpTimeout),
      m_clock(seams.clock ? std::move(seams.clock) : [] { return QDateTime::currentDateTime(); }),
      m_dialogs(seams.dialogs ? std::move(seams.dialogs) : udrDialogsForThisDisplay(this)),
      m_sSettingsFile(seams.sSettingsFolder.isEmpty()
                          ? sSettingsFileFor(QCoreApplication::applicationDirPath(), sUserConfigHome())
                          : QDir(seams.sSettingsFolder).filePath(QString::fromLatin1(ksSettingsFileName))),
      m_anchors(std::make_unique<TAnchors>(kDesign)), m_publisher(std::make_unique<TPagePublisher>())
{
    setObjectName("GX512f1");
    CreateControls();
    ConnectEvents();
    Guarded([this] { FormCreate(); });
}

TGX512f1::~TGX512f1() = default;

QString TGX512f1::SettingsFilePath() const
{
    return m_sSettingsFile;
}

void TGX512f1::AttachCompanions(TGX512_readings_f1* readings, TGX512_graph_f1* graph)
{
    GX512_readings_f1 = readings;
    GX512_graph_f1 = graph;
}

void TGX512f1::CreateControls()
{
    auto label = [this](const char* sName, const QString& sCaption) {
        auto* la = Named(new QLabel(sCaption, this), sName);
        la->adjustSize();
        return la;
    };
    auto edit = [this](const char* sName) { return Named(new QLineEdit(this), sName); };
    auto button = [this](const char* sName, const QString& sCaption) {
        return Named(new QPushButton(sCaption, this), sName);
    };
    auto memo = [this](const char* sName) { return Named(new TMemo(this), sName); };

    laTmp = label("laTmp", "laTmp");
    laCycles = label("laCycles", "laCycles");
    buSaveIniFileSettings = button("buSaveIniFileSettings", "Save Settings");
    buHelp = button("buHelp", "&Help");
    buQuit = button("buQuit", "&Quit");
    eLoadFromIPAddr = edit("eLoadFromIPAddr");
    laPgtoWatchTxt = label("laPgtoWatchTxt", "Watched URL");
    eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL = edit("eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL");
    laTxtFreeTextAboutURL = label("laTxtFreeTextAboutURL", "Free text- URL info");
    eLoadFromPageName = edit("eLoadFromPageName");
    laWatchedPg = label("laWatchedPg", "Watched page");
    buInfoURLToClipBrd = button("buInfoURLToClipBrd", "Click here to copy URL for info to your clipboard");
    laTxtSaveToStatic = label("laTxtSaveToStatic", "Filename to use for saving image");
    eSaveToStaticFn = edit("eSaveToStaticFn");
    eSaveToStaticExt = edit("eSaveToStaticExt");
    eSaveToStaticExt->setText(".jpg");
    laTxtAboutsBuildsSaveToStaticPathAndExtn =
        label("laTxtAboutsBuildsSaveToStaticPathAndExtn",
              "Static name must incude path, name, and have NO '.' at end. Ext must statr '.' because "
              "sBuildsSaveToStaticPathAndExtn is crude, so far.");
    buChangeImageFileSpec = button("buChangeImageFileSpec", "Change Image File Destination");
    cbOperationSpeed = Named(new QCheckBox("Tick for debug speed/ Untick for realistic cycle times.", this),
                             "cbOperationSpeed");
    cbOperationSpeed->adjustSize();
    cbPublishPage = Named(new QCheckBox("Publish web page", this), "cbPublishPage");
    cbPublishPage->setToolTip("At every save of the image, also write a web page and day, week, month and "
                              "year charts of the data log beside it");
    laTxtMeLog = label("laTxtMeLog", "Transient summary of massaged results from device(s)");
    meLog = memo("meLog");
    meLog->setReadOnly(true);
    meLog->KeepNewestLines(kiDisplayMemoLines);
    laTxtBufferForData = label("laTxtBufferForData", "Buffer- data en route to data file");
    meBufferForDataToGoToDataFile = memo("meBufferForDataToGoToDataFile");
    QFont fFixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fFixed.setFamilies({"Courier New", "Courier", "Liberation Mono", fFixed.family()});
    fFixed.setStyleHint(QFont::Monospace);
    fFixed.setPixelSize(13);
    meBufferForDataToGoToDataFile->setFont(fFixed);
    meRawFromDevice = memo("meRawFromDevice");
    laInfoHistory =
        label("laInfoHistory",
              QStringLiteral("Settings file: %1").arg(QDir::toNativeSeparators(SettingsFilePath())));
    laInfoHistory->setTextFormat(Qt::PlainText); // the path is the user's
    laInfoDocs = label("laInfoDocs", QString());
    laInfoDocs->setTextFormat(Qt::PlainText); // the address is the user's
    ShowInfoURL();

    eHowOften = edit("eHowOften");
    eTimeFrmHr = edit("eTimeFrmHr");
    eTimeToHr = edit("eTimeToHr");
    eCodeDataInSrc = edit("eCodeDataInSrc");
    eSaveTo = edit("eSaveTo");
    eExten = edit("eExten");
    imgLocal = Named(new TImage(this), "imgLocal");
    buSaveImage = button("buSaveImage", "Save image");
    buSaveBMP = button("buSaveBMP", "Save BMP");
    buAnotherSave = button("buAnotherSave", "Another save");
    buTestCanWriteImg = button("buTestCanWriteImg", "Test can write image");
    buForEventHandlerToSetFilename = button("buForEventHandlerToSetFilename", "Set file name");

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");

    // Places at the design size 812 x 429; anchors keep them as the window resizes.
    TAnchors& a = *m_anchors;
    const unsigned akStretch = akLeft | akTop | akRight;
    const unsigned akTopRight = akTop | akRight;
    a.Place(laTmp, {88, 12, 300, 17});
    a.Place(laCycles, {412, 12, 120, 17}, akTopRight);
    a.Place(buSaveIniFileSettings, {536, 8, 96, 25}, akTopRight);
    a.Place(buHelp, {640, 8, 75, 25}, akTopRight);
    a.Place(buQuit, {725, 8, 75, 25}, akTopRight);
    a.Place(eLoadFromIPAddr, {8, 37, 679, 23}, akStretch);
    a.Place(laPgtoWatchTxt, {698, 41, 110, 17}, akTopRight);
    a.Place(eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL, {11, 64, 675, 23}, akStretch);
    a.Place(laTxtFreeTextAboutURL, {692, 68, 118, 17}, akTopRight);
    a.Place(eLoadFromPageName, {10, 93, 399, 23}, akStretch);
    a.Place(laWatchedPg, {421, 97, 96, 17}, akTopRight);
    a.Place(buInfoURLToClipBrd, {521, 97, 278, 17}, akTopRight);
    a.Place(laTxtSaveToStatic, {10, 123, 200, 17});
    a.Place(eSaveToStaticFn, {214, 120, 540, 23}, akStretch);
    a.Place(eSaveToStaticExt, {760, 120, 38, 23}, akTopRight);
    // Wraps onto a second line when the window is narrower than the text.
    laTxtAboutsBuildsSaveToStaticPathAndExtn->setWordWrap(true);
    laTxtAboutsBuildsSaveToStaticPathAndExtn->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    a.Place(laTxtAboutsBuildsSaveToStaticPathAndExtn, {12, 144, 790, 30}, akStretch);
    a.Place(buChangeImageFileSpec, {609, 162, 186, 25}, akTopRight);
    a.Place(cbOperationSpeed, {12, 176, 420, 21});
    // In the free space between the debug box's text and the image button, at the
    // default width of 700 as at the design width.
    a.Place(cbPublishPage, {352, 176, 140, 21});
    a.Place(laTxtMeLog, {10, 202, 390, 17});
    a.Place(meLog, {10, 219, 390, 130});
    a.Place(laTxtBufferForData, {419, 202, 378, 17});
    a.Place(meBufferForDataToGoToDataFile, {419, 219, 378, 130}, akStretch);
    // The raw-page memo takes the height left above the two information labels, so
    // that they stay in sight at any window height.
    a.Place(meRawFromDevice, {10, 360, 787, 25}, akLeft | akTop | akRight | akBottom);
    a.Place(laInfoHistory, {10, 389, 787, 17}, akLeft | akRight | akBottom);
    a.Place(laInfoDocs, {10, 407, 787, 17}, akLeft | akRight | akBottom);
}

void TGX512f1::ConnectEvents()
{
    connect(buQuit, &QPushButton::clicked, this, [this] { Guarded([this] { buQuitClick(); }); });
    connect(buHelp, &QPushButton::clicked, this, [this] { Guarded([this] { buHelpClick(); }); });
    connect(buInfoURLToClipBrd, &QPushButton::clicked, this,
            [this] { Guarded([this] { buInfoURLToClipBrdClick(); }); });
    connect(buSaveIniFileSettings, &QPushButton::clicked, this,
            [this] { Guarded([this] { buSaveIniFileSettingsClick(); }); });
    connect(buChangeImageFileSpec, &QPushButton::clicked, this,
            [this] { Guarded([this] { buChangeImageFileSpecClick(); }); });
    connect(cbOperationSpeed, &QCheckBox::stateChanged, this,
            [this] { Guarded([this] { cbOperationSpeedChange(); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    eHowOften->installEventFilter(this); // its "enter" event: the box receives the focus
    connect(eHowOften, &QLineEdit::textChanged, this, [this] { Guarded([this] { eHowOftenChange(); }); });
    connect(eHowOften, &QLineEdit::editingFinished, this,
            [this] { Guarded([this] { eHowOftenEditingDone(); }); });
    connect(eTimeFrmHr, &QLineEdit::textChanged, this, [this] { Guarded([this] { eTimeFrmHrChange(); }); });
    connect(eTimeToHr, &QLineEdit::textChanged, this, [this] { Guarded([this] { eTimeToHrChange(); }); });
    connect(eCodeDataInSrc, &QLineEdit::textChanged, this,
            [this] { Guarded([this] { eCodeDataInSrcChange(); }); });
    connect(eSaveToStaticFn, &QLineEdit::textChanged, this,
            [this] { Guarded([this] { buForEventHandlerToSetFilenameClick(); }); });
    connect(eSaveToStaticFn, &QLineEdit::editingFinished, this,
            [this] { Guarded([this] { buTestCanWriteImgClick(); }); });
    connect(eSaveToStaticExt, &QLineEdit::textChanged, this,
            [this] { Guarded([this] { buForEventHandlerToSetFilenameClick(); }); });
}

void TGX512f1::FormCreate()
{
    eSaveToStaticFn->setEnabled(false);
    eSaveToStaticExt->setEnabled(false);

    for (QWidget* w : {static_cast<QWidget*>(buAnotherSave), static_cast<QWidget*>(buSaveBMP),
                       static_cast<QWidget*>(buSaveImage), static_cast<QWidget*>(buTestCanWriteImg),
                       static_cast<QWidget*>(imgLocal)})
        w->hide();

    boDataFileUsesOmnibusNotRecordPerSensor = true;
    for (int i = 0; i <= 4; ++i)
        sDatumFrmDevice[i] = "p" + std::to_string(i);
    bDeviceIndexMax = 0;
    bWhichDevice = 0;
    bParamIndexLast[0] = 4;
    for (int j = 0; j <= 4; ++j)
        boSuppressParamsData[0][j] = false;
    boSuppressParamsData[0][0] = true;
    bFixedFieldSize[0] = {4, 5, 4, 5, 1, 0, 0, 0};

    for (QWidget* w : {eExten, eHowOften, eCodeDataInSrc, eSaveTo, eTimeFrmHr, eTimeToHr})
        w->hide();

    laTmp->setText("Welcome");
    laCycles->setText("Cycles: 0");
    eHowOften->setText("999");

    dtNowish = Now();
    boMainFormActivateExecutedAlready = false;
    liCycles = 0;
    InitBoDoSincesEtc();
    boNoErrorYet = true;

    QApplication::setApplicationName("GX512");
    setWindowTitle(QStringLiteral("GX512- Harvest data from HTTP server. Ver: ") +
                   QString::fromLatin1(ksVersionText));

    Timer1->stop();
    Timer1->setInterval(kCyclePeriodMs);

    iGraphWidth = 700;
    iGraphHeight = 200;
    iGraphWidthM1 = 699;
    iGraphHeightM1 = 199;

    for (int n = 0; n < kNumericChannels; ++n)
        bPDataTypeCode[n] = 1;
    clGraphBG = RGBToColor(0xFF, 0xFF, 0xFF);
    clGraphMnB = RGBToColor(0xFF, 0x00, 0xFF);
    clGraphHHB = RGBToColor(0x80, 0x80, 0x80);
    boDebugMode = false;

    resize(700, 480); // the settings may place and size it otherwise
    move(10, 10);
    ReadIniFileSettings();

    bIniFileSaves = 0;
    buForEventHandlerToSetFilename->hide();
}

void TGX512f1::FormActivate()
{
    UpdateLegendLabels();
    if (!boMainFormActivateExecutedAlready) {
        TMemo* meDevel = GX512_readings_f1->meTmpMemoForDevelMsgs;
        meDevel->clear();
        meDevel->add("Watch this memo for error messages");
        meDevel->add(QString(34, QLatin1Char('-')));

        TestCanSaveScratchFile();
        boCanWriteToImageFile = boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents(
            eSaveToStaticFn->text(), eSaveToStaticExt->text());

        meRawFromDevice->clear();
        meBufferForDataToGoToDataFile->clear();
        meLog->clear();
        for (const std::string_view sHeading : kRunHeadingLines)
            meBufferForDataToGoToDataFile->add(QString::fromLatin1(sHeading));

        PlaceWindow(GX512_readings_f1, {iWPSReL, iWPSReT, iWPSReW, iWPSReH});
        PlaceWindow(GX512_graph_f1, {iWPSGrL, iWPSGrT, iWPSGrW, iWPSGrH});

        TMemo* meReadings = GX512_readings_f1->meReadings;
        meReadings->clear();
        meReadings->add("One moment please.");
        meReadings->add("Raw data and format code returned by server...");
        meReadings->add("One moment please...");

        SetUpGraph();
        StartMetricsExport();
        if (!boCloseRequested) // a close during start-up: the cycles never begin
            Timer1->start();
    }
    boMainFormActivateExecutedAlready = true;
}

void TGX512f1::FormCloseQuery(bool& CanClose)
{
    CanClose = true;
}

void TGX512f1::FormClose()
{
    // A failed flush must not keep the settings from being saved or the window from
    // closing; the lines it could not write are rescued and the user is told.
    QString sWhy;
    try {
        ConsiderWriteToDataLogFile(true, true);
    } catch (const std::exception& e) {
        sWhy = QString::fromLocal8Bit(e.what());
    } catch (...) {
        sWhy = QStringLiteral("Unknown error");
    }
    RescueUnwrittenDataLogLines(sWhy);
    SaveIniFileSettings();
}

void TGX512f1::buQuitClick()
{
    close();
}

void TGX512f1::buHelpClick()
{
    Dialogs().ShowMessage(sHelpText(sInfoURL));
}

void TGX512f1::buInfoURLToClipBrdClick()
{
    if (sInfoURL.isEmpty()) {
        Dialogs().ShowMessage(QString::fromLatin1(ksNoInfoURLMsg) +
                              QStringLiteral(" Nothing was copied to your clipboard."));
        return;
    }
    Dialogs().ShowMessage("Ok... URL has been copied to your clipboard");
    QApplication::clipboard()->setText(sInfoURL);
}

void TGX512f1::ShowInfoURL()
{
    laInfoDocs->setText(sInfoURL.isEmpty() ? QString::fromLatin1(ksNoInfoURLMsg)
                                           : QStringLiteral("Information: %1").arg(sInfoURL));
}

void TGX512f1::CloseFromSignal()
{
    boClosingFromSignal = true;
    boCloseRequested = true;
    m_dialogs = std::make_shared<TStderrDialogs>();
    // A modal box (from a cycle, or one the user opened) would hold up the close until
    // someone clicks it; nobody will.
    if (QWidget* box = QApplication::activeModalWidget())
        box->close();
    close();
}

void TGX512f1::ShowEscapedError(const char* sWhat)
{
    Dialogs().ShowError(QString::fromLocal8Bit(sWhat));
}

void TGX512f1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Guarded([this] { FormActivate(); });
}

void TGX512f1::closeEvent(QCloseEvent* event)
{
    bool CanClose = false;
    Guarded([&] { FormCloseQuery(CanClose); });
    if (!CanClose) {
        event->ignore();
        return;
    }
    // From here on no cycle starts, and a fetch in progress gives up.
    boCloseRequested = true;
    Timer1->stop();
    if (boInCycle) {
        // This close came from an event served inside a cycle (during its fetch, say). The
        // cycle ends first, as for a failed read, and then closes again.
        boCloseWhenCycleEnds = true;
        event->ignore();
        return;
    }
    if (!boCloseDone) {
        boCloseDone = true;
        Guarded([this] { FormClose(); });
        emit Closed();
    }
    event->accept();
}

void TGX512f1::resizeEvent(QResizeEvent* event)
{
    m_anchors->Apply(event->size());
    FormResize();
}

bool TGX512f1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == eHowOften && event->type() == QEvent::FocusIn)
        Guarded([this] { eHowOftenEnter(); });
    return QWidget::eventFilter(watched, event);
}
