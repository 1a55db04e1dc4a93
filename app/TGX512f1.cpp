/*
 * Runs the main window as a control panel and display for the harvest object. Edits in the boxes
 * go to the harvest as settings changes, and its signals fill the memos, the cycle count and the
 * graph across three windows. The constructor loads the settings into the controls before it
 * connects the control events, so loading them runs no handler. AttachCompanions has to be called
 * before the window is first activated, because activation writes to both companion windows. A
 * close goes through only once the harvest reports itself closed.
 */
#include "app/TGX512f1.h"

#include "app/Anchors.h"
#include "app/AppInfo.h"
#include "app/Memo.h"
#include "app/TGX512_graph_f1.h"
#include "app/TGX512_readings_f1.h"
#include "app/TImage.h"
#include "cycle/Schedule.h"
#include "files/DevelMsgs.h"
#include "graph/ImageFileName.h"
#include "settings/SettingsChecks.h"

#include "Version.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

// The buffer memo as the harvest's record buffer: records are added at its end and leave
// from its top, and what the user edits in it is what is written.
class TMemoRecordBuffer : public TRecordBuffer {
public:
    explicit TMemoRecordBuffer(TMemo& me) : m_me(me) {}
    int count() const override { return m_me.count(); }
    std::string sFront() const override { return m_me.lineBytes(0); }
    void PopFront() override { m_me.deleteLine(0); }
    void Add(const std::string& sLine) override { m_me.addBytes(sLine); }
    // Returns a copy, so later edits in the memo do not reach a list already taken.
    std::vector<std::string> Lines() const override
    {
        std::vector<std::string> ls;
        // Latin-1 gives one byte per character: U+00E9 becomes the single byte 0xE9, where UTF-8
        // would make two.
        for (const QString& s : m_me.lines())
            ls.push_back(s.toLatin1().toStdString());
        return ls;
    }
    void Clear() override { m_me.clear(); }

private:
    // Not owned. The memo is a child widget, deleted by the QWidget destructor, which runs after
    // the window's own members, this buffer among them, are gone.
    TMemo& m_me;
};

namespace {

constexpr QSize kDesign{812, 429};
constexpr int kiGraphWindowWidth = 730; // the settings do not keep the graph window's width

// Hands the widget back with its own type, so that a control can be made, named and assigned in
// one expression.
template <typename T> T* Named(T* w, const char* sName)
{
    w->setObjectName(QString::fromLatin1(sName));
    return w;
}

const QString ksChangeDestPrompt = QStringLiteral("Enter where you want the image file with the\r"
                                                  "graph saved. It can be simple (MyFile), or complex...\r"
                                                  "(C:\\Users\\Me\\MyFile)... or in between.\r"
                                                  "Do not put the extension on.");

// The settings that are the text of an edit box: shown in it, and taken from it as it changes.
struct TEditSetting {
    // Pointers to members, not to objects: the pair is joined to a settings object and a window
    // only where it is used, as in s.*psValue and this->*peEdit.
    QString TGX512Settings::*psValue;
    QLineEdit* TGX512f1::*peEdit;
};
// FormCreate walks this table to fill the boxes and ConnectEvents walks it to store what is typed.
// A new row therefore gets both directions without further code, but its box must be made in
// CreateControls first.
constexpr TEditSetting kEditSettings[] = {
    {&TGX512Settings::sIPAddr, &TGX512f1::eLoadFromIPAddr},
    {&TGX512Settings::sWhatSourceIs, &TGX512f1::eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL},
    {&TGX512Settings::sPage, &TGX512f1::eLoadFromPageName},
    {&TGX512Settings::sSaveTo, &TGX512f1::eSaveTo},
    {&TGX512Settings::sExtension, &TGX512f1::eExten},
    {&TGX512Settings::sCodeForTypeOfDataSource, &TGX512f1::eCodeDataInSrc},
    {&TGX512Settings::sSaveToStaticFN, &TGX512f1::eSaveToStaticFn},
    {&TGX512Settings::sSaveToStaticExt, &TGX512f1::eSaveToStaticExt},
};

// The label sits in no layout, so adjustSize has to follow setText, or a longer caption would be
// cut off at the old width. The palette is changed in a copy and set back, which leaves its other
// colours as they were.
void SetLegendLabel(QLabel* la, const QString& sCaption, TColor cl)
{
    la->setText(sCaption);
    QPalette pal = la->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgb(ColorToQRgb(cl)));
    la->setPalette(pal);
    la->adjustSize();
}

// A window place from the settings, kept where a window can be: a place far off any
// screen, or so large that its right edge overflows, is brought back within bounds.
QRect rPlaceOf(std::int32_t iLeft, std::int32_t iTop, std::int32_t iWidth, std::int32_t iHeight)
{
    constexpr std::int32_t kiMaxSize = 16384; // larger than any screen
    // Room left for the frame that a window manager draws around the window.
    constexpr std::int32_t kiMaxOffset = 32767 - kiMaxSize - 256;
    // kiMaxOffset comes to 32767 - 16384 - 256 = 16127, so the farthest right or bottom edge is
    // 16127 + 16384 = 32511, still 256 short of 32767. A left of 50000 becomes 16127, and a width
    // of 0 or below becomes 1.
    return {std::clamp(iLeft, -kiMaxOffset, kiMaxOffset), std::clamp(iTop, -kiMaxOffset, kiMaxOffset),
            std::clamp(iWidth, 1, kiMaxSize), std::clamp(iHeight, 1, kiMaxSize)};
}

} // namespace

TGX512f1::TGX512f1(THarvestInterface& harvest, std::shared_ptr<TDialogs> dialogs)
    : m_harvest(harvest), m_dialogs(std::move(dialogs)), m_anchors(std::make_unique<TAnchors>(kDesign))
{
    // The harvest emits its messages outside its cycle steps, in their order; the window
    // only shows them.
    connect(&m_harvest, &THarvestInterface::Message, this,
            [this](const THarvestMessage& msg) { ShowHarvestMessage(Dialogs(), msg); });
    setObjectName("GX512f1");
    // The controls have to exist before FormCreate fills them, before ConnectEvents connects them
    // and before the record buffer is wrapped around one of the memos.
    CreateControls();
    Guarded([this] { FormCreate(); });
    ConnectEvents();
    m_buffer = std::make_unique<TMemoRecordBuffer>(*meBufferForDataToGoToDataFile);
    // The records the harvest already holds stay in the memo's keeping.
    for (const std::string& s : m_harvest.RecordBuffer().Lines())
        m_buffer->Add(s);
    // The records were copied over first, because from here on the harvest works with the memo's
    // buffer. It gets a bare pointer; the window keeps the ownership.
    m_harvest.SetRecordBuffer(m_buffer.get());
    m_harvest.SetWindowPlacesSource([this](TGX512Settings& s) { PutWindowPlaces(s); });
    // Once the harvest has written its records and saved the settings, the window goes.
    connect(&m_harvest, &THarvestInterface::Closed, this, [this] { close(); });
}

TGX512f1::~TGX512f1()
{
    // The harvest holds a bare pointer to m_buffer and a callback that captures this window. Both
    // are withdrawn while the members still exist; otherwise the harvest would be left with
    // dangling ones. The harvest must therefore outlive the window.
    m_harvest.SetRecordBuffer(nullptr);
    m_harvest.SetWindowPlacesSource({});
}

// Both pointers must be non-null, since ShowHarvest follows them at once. It is meant for a single
// call: a second one would make the connections again and show each reading twice. The window does
// not delete the companions.
void TGX512f1::AttachCompanions(TGX512_readings_f1* readings, TGX512_graph_f1* graph)
{
    GX512_readings_f1 = readings;
    GX512_graph_f1 = graph;
    ShowHarvest();
}

// Works in two passes: first the controls, each a child that is deleted with the window, then
// their places, which go to m_anchors for resizeEvent to apply.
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

    laTmp = label("laTmp", QStringLiteral("laTmp"));
    laCycles = label("laCycles", QStringLiteral("laCycles"));
    buSaveIniFileSettings = button("buSaveIniFileSettings", QStringLiteral("Save Settings"));
    buHelp = button("buHelp", QStringLiteral("&Help"));
    buQuit = button("buQuit", QStringLiteral("&Quit"));
    eLoadFromIPAddr = edit("eLoadFromIPAddr");
    laPgtoWatchTxt = label("laPgtoWatchTxt", QStringLiteral("Watched URL"));
    eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL = edit("eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL");
    laTxtFreeTextAboutURL = label("laTxtFreeTextAboutURL", QStringLiteral("Free text- URL info"));
    eLoadFromPageName = edit("eLoadFromPageName");
    laWatchedPg = label("laWatchedPg", QStringLiteral("Watched page"));
    buInfoURLToClipBrd =
        button("buInfoURLToClipBrd", QStringLiteral("Click here to copy URL for info to your clipboard"));
    laTxtSaveToStatic = label("laTxtSaveToStatic", QStringLiteral("Filename to use for saving image"));
    eSaveToStaticFn = edit("eSaveToStaticFn");
    eSaveToStaticExt = edit("eSaveToStaticExt");
    eSaveToStaticExt->setText(QStringLiteral(".jpg"));
    laTxtAboutsBuildsSaveToStaticPathAndExtn =
        label("laTxtAboutsBuildsSaveToStaticPathAndExtn",
              QStringLiteral(
                  "Static name must incude path, name, and have NO '.' at end. Ext must statr '.' because "
                  "sBuildsSaveToStaticPathAndExtn is crude, so far."));
    buChangeImageFileSpec = button("buChangeImageFileSpec", QStringLiteral("Change Image File Destination"));
    cbOperationSpeed =
        Named(new QCheckBox(QStringLiteral("Tick for debug speed/ Untick for realistic cycle times."), this),
              "cbOperationSpeed");
    cbOperationSpeed->adjustSize();
    cbPublishPage = Named(new QCheckBox(QStringLiteral("Publish web page"), this), "cbPublishPage");
    cbPublishPage->setToolTip(
        QStringLiteral("At every save of the image, also write a web page and day, week, month and "
                       "year charts of the data log beside it"));
    laTxtMeLog = label("laTxtMeLog", QStringLiteral("Transient summary of massaged results from device(s)"));
    meLog = memo("meLog");
    meLog->setReadOnly(true);
    meLog->KeepNewestLines(kiDisplayMemoLines);
    laTxtBufferForData = label("laTxtBufferForData", QStringLiteral("Buffer- data en route to data file"));
    meBufferForDataToGoToDataFile = memo("meBufferForDataToGoToDataFile");
    meBufferForDataToGoToDataFile->setReadOnly(false); // what the user edits there is what is written
    QFont fFixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Qt tries the families in this order, so the system's own fixed font is the last resort. Its
    // name is read while the list is being built, before setFamilies replaces it.
    fFixed.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Courier"),
                        QStringLiteral("Liberation Mono"), fFixed.family()});
    fFixed.setStyleHint(QFont::Monospace);
    fFixed.setPixelSize(13);
    meBufferForDataToGoToDataFile->setFont(fFixed);
    meRawFromDevice = memo("meRawFromDevice");
    meRawFromDevice->setReadOnly(false);
    laInfoHistory = label(
        "laInfoHistory",
        QStringLiteral("Settings file: %1").arg(QDir::toNativeSeparators(m_harvest.SettingsFilePath())));
    laInfoHistory->setTextFormat(Qt::PlainText); // the path is the user's
    laInfoDocs = label("laInfoDocs", QString());
    laInfoDocs->setTextFormat(Qt::PlainText); // the address is the user's
    ShowInfoURL();

    // The controls from here to the places get no Place call, because FormCreate hides them. The
    // hidden boxes still carry settings, and their change events are connected like those of the
    // visible ones.
    eHowOften = edit("eHowOften");
    eTimeFrmHr = edit("eTimeFrmHr");
    eTimeToHr = edit("eTimeToHr");
    eCodeDataInSrc = edit("eCodeDataInSrc");
    eSaveTo = edit("eSaveTo");
    eExten = edit("eExten");
    imgLocal = Named(new TImage(this), "imgLocal");
    buSaveImage = button("buSaveImage", QStringLiteral("Save image"));
    buSaveBMP = button("buSaveBMP", QStringLiteral("Save BMP"));
    buAnotherSave = button("buAnotherSave", QStringLiteral("Another save"));
    buTestCanWriteImg = button("buTestCanWriteImg", QStringLiteral("Test can write image"));
    buForEventHandlerToSetFilename =
        button("buForEventHandlerToSetFilename", QStringLiteral("Set file name"));

    // Places at the design size 812 x 429; anchors keep them as the window resizes.
    TAnchors& a = *m_anchors;
    // Left together with right makes the width follow the window. Top and right without left keeps
    // the width and holds the control at its distance from the right edge.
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
    // Each control's event runs its handler, guarded.
    auto on = [this](auto* sender, auto signal, void (TGX512f1::*handler)()) {
        // With this window as the receiver, Qt drops the connection when the window is destroyed.
        // The signal's argument is not passed on, so each handler reads the state from its
        // control.
        connect(sender, signal, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    on(buQuit, &QPushButton::clicked, &TGX512f1::buQuitClick);
    on(buHelp, &QPushButton::clicked, &TGX512f1::buHelpClick);
    on(buInfoURLToClipBrd, &QPushButton::clicked, &TGX512f1::buInfoURLToClipBrdClick);
    on(buSaveIniFileSettings, &QPushButton::clicked, &TGX512f1::buSaveIniFileSettingsClick);
    on(buChangeImageFileSpec, &QPushButton::clicked, &TGX512f1::buChangeImageFileSpecClick);
    on(cbOperationSpeed, &QCheckBox::stateChanged, &TGX512f1::cbOperationSpeedChange);
    connect(cbPublishPage, &QCheckBox::toggled, this,
            [this](bool bo) { ChangeSettings([bo](THarvestSettings& s) { s.file.boPublishPage = bo; }); });

    eHowOften->installEventFilter(this); // its "enter" event: the box receives the focus
    on(eHowOften, &QLineEdit::textChanged, &TGX512f1::eHowOftenChange);
    on(eHowOften, &QLineEdit::editingFinished, &TGX512f1::eHowOftenEditingDone);
    on(eTimeFrmHr, &QLineEdit::textChanged, &TGX512f1::eTimeFrmHrChange);
    on(eTimeToHr, &QLineEdit::textChanged, &TGX512f1::eTimeToHrChange);
    on(eCodeDataInSrc, &QLineEdit::textChanged, &TGX512f1::eCodeDataInSrcChange);
    // This box has a second slot on textChanged, from kEditSettings below. Qt runs slots in the
    // order they were connected, so the file name is built before the setting is stored. That
    // works because the handler takes both texts from the boxes and not from the settings.
    on(eSaveToStaticFn, &QLineEdit::textChanged, &TGX512f1::buForEventHandlerToSetFilenameClick);
    on(eSaveToStaticFn, &QLineEdit::editingFinished, &TGX512f1::buTestCanWriteImgClick);
    on(eSaveToStaticExt, &QLineEdit::textChanged, &TGX512f1::buForEventHandlerToSetFilenameClick);
    for (const TEditSetting& e : kEditSettings) {
        QLineEdit* edit = this->*e.peEdit;
        // The table row is captured by copy, so the slot does not depend on the loop variable,
        // which is gone by the time the box changes.
        connect(edit, &QLineEdit::textChanged, this, [this, e](const QString& sText) {
            ChangeSettings([&](THarvestSettings& s) { s.file.*e.psValue = sText; });
        });
    }
}

// What the harvest reports goes into the controls of the three windows.
void TGX512f1::ShowHarvest()
{
    TMemo* meDevel = GX512_readings_f1->meTmpMemoForDevelMsgs;
    TMemo* meReadings = GX512_readings_f1->meReadings;
    TImage* imGraph = GX512_graph_f1->imGraph;
    // Only the picture's address is handed over. The harvest goes on drawing in its own picture,
    // which is why GraphChanged needs to bring no more than the rectangle to repaint.
    imGraph->SetPicture(&m_harvest.GraphPicture());
    connect(&m_harvest, &THarvestInterface::RawPage, this,
            [this](const std::vector<std::string>& ls, int nMore) {
                meRawFromDevice->setBytesLines(ls);
                if (nMore > 0)
                    meRawFromDevice->add(QStringLiteral("(%1 more lines not shown)").arg(nMore));
            });
    // The target memo is the receiver here, not this window, so the connection ends with the memo
    // and the captured pointer is not used after the memo is deleted.
    connect(&m_harvest, &THarvestInterface::ReadingLine, meReadings,
            [meReadings](const std::string& s) { meReadings->addBytes(s); });
    connect(&m_harvest, &THarvestInterface::RecordTaken, meLog,
            [this](const std::string& s) { meLog->addBytes(s); });
    connect(&m_harvest, &THarvestInterface::DevelLines, meDevel,
            [meDevel](const std::vector<std::string>& ls) {
                // fromStdString reads these lines as UTF-8. Lines that are to be shown as raw
                // bytes come through DevelBytesLines instead.
                for (const std::string& s : ls)
                    meDevel->add(QString::fromStdString(s));
            });
    connect(&m_harvest, &THarvestInterface::DevelBytesLines, meDevel,
            [meDevel](const std::vector<std::string>& ls) { meDevel->addBytesLines(ls); });
    connect(&m_harvest, &THarvestInterface::DevelMemoReplaced, meDevel,
            [meDevel](const std::vector<std::string>& ls) {
                // These lines are the memo's whole new content, so the old lines go first, unlike
                // with DevelLines, which adds to them.
                meDevel->clear();
                for (const std::string& s : ls)
                    meDevel->add(QString::fromStdString(s));
            });
    connect(&m_harvest, &THarvestInterface::GraphChanged, imGraph,
            [imGraph](const QRect& r) { imGraph->update(r); });
    connect(&m_harvest, &THarvestInterface::CycleEnded, laCycles, [this](const TCycleOutcome& o) {
        laCycles->setText(QStringLiteral("Cycles: %1").arg(o.liCycles));
    });
    // The label counts every cycle as its tick comes, the idle ones included: the harvest
    // wakes at each tick for it, and a read's tick is one wake, not two.
    m_harvest.SetWakeAtEveryTick(true);
    imGraph->setFixedSize(kiGraphWidth, kiGraphHeight);
}

void TGX512f1::FormCreate()
{
    // The destination boxes take no typing: a new name comes in through ChangeImageDestSpec, which
    // tests it first. Being disabled does not stop setText, nor the textChanged it raises.
    eSaveToStaticFn->setEnabled(false);
    eSaveToStaticExt->setEnabled(false);

    for (QWidget* w : {static_cast<QWidget*>(buAnotherSave), static_cast<QWidget*>(buSaveBMP),
                       static_cast<QWidget*>(buSaveImage), static_cast<QWidget*>(buTestCanWriteImg),
                       static_cast<QWidget*>(imgLocal)})
        w->hide();
    for (QWidget* w : {eExten, eHowOften, eCodeDataInSrc, eSaveTo, eTimeFrmHr, eTimeToHr})
        w->hide();

    laTmp->setText(QStringLiteral("Welcome"));
    laCycles->setText(QStringLiteral("Cycles: %1").arg(m_harvest.liCycles()));

    QApplication::setApplicationName(QStringLiteral("GX512"));
    setWindowTitle(QStringLiteral("GX512- Harvest data from HTTP server. Ver: ") +
                   QString::fromLatin1(ksVersionText));

    // The controls show the settings the harvest read.
    const THarvestSettings& hs = m_harvest.Settings();
    const TGX512Settings& s = hs.file;
    // For eSaveToStaticExt this replaces the .jpg that CreateControls put there.
    for (const TEditSetting& e : kEditSettings)
        (this->*e.peEdit)->setText(s.*e.psValue);
    cbPublishPage->setChecked(s.boPublishPage);
    cbOperationSpeed->setChecked(hs.boDebugMode);
    // The box shows the saved text. The number that goes with it, wHowOftenCrude, is a separate
    // setting, changed in eHowOftenEditingDone.
    eHowOften->setText(s.sHowOftenCrudeControl);
    // Gives eHowOftenEditingDone a text to put back even when no focus event has come yet.
    m_sWhatWasInEditBoxOnEntry = eHowOften->text();
    eTimeFrmHr->setText(QString::number(s.bStartHr));
    eTimeToHr->setText(QString::number(s.bLastHr));
    PlaceWindow(this, rPlaceOf(s.iMainLeft, s.iMainTop, s.iMainWidth, s.iMainHeight));
    ShowInfoURL();

    // Starting at 0 makes the first click on the save button show its message.
    bIniFileSaves = 0;
    buForEventHandlerToSetFilename->hide();
}

// Runs at each activation. The legend is refreshed every time, but the rest happens only at the
// first: done again, it would undo the user's moving of the companion windows and wipe the
// readings collected so far.
void TGX512f1::FormActivate()
{
    UpdateLegendLabels();
    if (!boMainFormActivateExecutedAlready) {
        meLog->clear();
        const TGX512Settings& s = m_harvest.Settings().file;
        PlaceWindow(GX512_readings_f1,
                    rPlaceOf(s.iReadingsLeft, s.iReadingsTop, s.iReadingsWidth, s.iReadingsHeight));
        PlaceWindow(GX512_graph_f1, rPlaceOf(s.iGraphLeft, s.iGraphTop, kiGraphWindowWidth, s.iGraphHeight));

        TMemo* meReadings = GX512_readings_f1->meReadings;
        meReadings->clear();
        meReadings->add(QStringLiteral("One moment please."));
        meReadings->add(QStringLiteral("Raw data and format code returned by server..."));
        meReadings->add(QStringLiteral("One moment please..."));
    }
    // Set after the companions have been placed, because PutWindowPlaces takes it as the sign that
    // their positions are worth saving. eCodeDataInSrcChange also stays quiet until then.
    boMainFormActivateExecutedAlready = true;
}

// The window places to save: where the windows stand, or, until the first activation has
// placed the companions, where the settings put them.
void TGX512f1::PutWindowPlaces(TGX512Settings& s) const
{
    // The places are stored as they stand, without limits; rPlaceOf brings them within bounds when
    // they are next used.
    const QRect rMain = rWindowPlace(this);
    s.iMainLeft = rMain.x();
    s.iMainTop = rMain.y();
    s.iMainWidth = rMain.width();
    s.iMainHeight = rMain.height();
    // Until the first activation the companions stand where their constructors put them, at 112,
    // 170 and 71, 179. Saving those would overwrite the places loaded from the settings.
    if (!boMainFormActivateExecutedAlready || !GX512_readings_f1 || !GX512_graph_f1)
        return;
    const QRect rRe = rWindowPlace(GX512_readings_f1);
    const QRect rGr = rWindowPlace(GX512_graph_f1);
    s.iReadingsLeft = rRe.x();
    s.iReadingsTop = rRe.y();
    s.iReadingsWidth = rRe.width();
    s.iReadingsHeight = rRe.height();
    s.iGraphLeft = rGr.x();
    s.iGraphTop = rGr.y();
    s.iGraphHeight = rGr.height();
}

void TGX512f1::FormCloseQuery(bool& CanClose)
{
    CanClose = true;
}

void TGX512f1::buQuitClick()
{
    // Takes the same path as the window's own close button: close() raises closeEvent, which can
    // put the close off.
    close();
}

void TGX512f1::buHelpClick()
{
    Dialogs().ShowMessage(sHelpText(m_harvest.Settings().file.sInfoURL));
}

void TGX512f1::buInfoURLToClipBrdClick()
{
    const QString sInfoURL = m_harvest.Settings().file.sInfoURL;
    if (sInfoURL.isEmpty()) {
        Dialogs().ShowMessage(QString::fromLatin1(ksNoInfoURLMsg) +
                              QStringLiteral(" Nothing was copied to your clipboard."));
        return;
    }
    Dialogs().ShowMessage(QStringLiteral("Ok... URL has been copied to your clipboard"));
    QApplication::clipboard()->setText(sInfoURL);
}

void TGX512f1::ShowInfoURL()
{
    const QString sInfoURL = m_harvest.Settings().file.sInfoURL;
    laInfoDocs->setText(sInfoURL.isEmpty() ? QString::fromLatin1(ksNoInfoURLMsg)
                                           : QStringLiteral("Information: %1").arg(sInfoURL));
}

void TGX512f1::buSaveIniFileSettingsClick()
{
    // The message comes at the first, fifth and ninth click and so on, when the count is 0, 4 or
    // 8. As 256 is a multiple of 4, the wrap does not disturb this rhythm.
    if (bIniFileSaves % 4 == 0)
        Dialogs().ShowMessage(QStringLiteral("Settings also saved on exit."));
    ++bIniFileSaves; // 255 wraps to 0
    m_harvest.SaveIniFileSettings();
}

// ---- The boxes that steer the harvest ----

void TGX512f1::cbOperationSpeedChange()
{
    const bool boDebug = cbOperationSpeed->isChecked();
    ChangeSettings([boDebug](THarvestSettings& s) { s.boDebugMode = boDebug; });
}

// Called from eventFilter as the focus arrives, so the text is kept before the user can type.
void TGX512f1::eHowOftenEnter()
{
    m_sWhatWasInEditBoxOnEntry = eHowOften->text();
}

// Runs at each change and stores only the text. Typing 15 stores "1" and then "15", while the
// number waits for eHowOftenEditingDone, so a half-typed value does not become the interval.
void TGX512f1::eHowOftenChange()
{
    const QString sText = eHowOften->text(); // saved as it stands
    ChangeSettings([&](THarvestSettings& s) { s.file.sHowOftenCrudeControl = sText; });
}

void TGX512f1::eHowOftenEditingDone()
{
    // An empty result means the text was refused. The number then keeps its last accepted value,
    // and the box goes back to the text it had on entry.
    if (const auto o = oHowOftenFromBox(eHowOften->text())) {
        ChangeSettings([&](THarvestSettings& s) { s.wHowOftenCrude = *o; });
        return;
    }
    Dialogs().ShowMessage(QString::fromLatin1(ksDevelMsgPrefix) + QString::fromLatin1(ksHowOftenRefusedMsg));
    // This setText raises textChanged, so eHowOftenChange runs and puts the old text back into the
    // settings too, replacing the refused one.
    eHowOften->setText(m_sWhatWasInEditBoxOnEntry);
}

void TGX512f1::eTimeFrmHrChange()
{
    const QString s = eTimeFrmHr->text();
    // The hour is stored at each change, before the text is corrected. StartHrFromBox must give
    // back its own sShown unchanged; otherwise the setText below and this handler would call each
    // other without end.
    const THourBox h = StartHrFromBox(s);
    ChangeSettings([&](THarvestSettings& hs) { hs.file.bStartHr = h.bHour; });
    if (h.sShown != s)
        eTimeFrmHr->setText(h.sShown); // runs this handler again, which then changes nothing
}

void TGX512f1::eTimeToHrChange()
{
    const QString s = eTimeToHr->text();
    // The same pattern as in eTimeFrmHrChange, with the same demand on LastHrFromBox: a text it
    // has corrected must come back as it is.
    const THourBox h = LastHrFromBox(s);
    ChangeSettings([&](THarvestSettings& hs) { hs.file.bLastHr = h.bHour; });
    if (h.sShown != s)
        eTimeToHr->setText(h.sShown); // runs this handler again, which then changes nothing
}

void TGX512f1::eCodeDataInSrcChange()
{
    // The notice does not hold the edit back: the slot from kEditSettings stores the typed text
    // all the same.
    if (boMainFormActivateExecutedAlready)
        Dialogs().ShowMessage(QStringLiteral("Currently done by other means! (ini file)"));
}

// Asks for a name, trims it, tests it, and only then puts it into the box. A name that fails the
// test leaves the box, the settings and the built file name untouched.
void TGX512f1::ChangeImageDestSpec()
{
    std::optional<QString> oAnswer =
        Dialogs().InputBox(QStringLiteral("Change where image saved"), ksChangeDestPrompt, QString());
    if (!oAnswer)
        return; // cancelled: the destination stays as it is
    // A reference, so that boStripTrailingDots shortens the answer itself and the test and the box
    // below get the trimmed name.
    QString& sNewSpec = *oAnswer;
    // The extension brings its own dot: "MyFile." with ".jpg" would otherwise have two dots in a
    // row.
    if (boStripTrailingDots(sNewSpec))
        Dialogs().ShowMessage(QStringLiteral("Name should not end with '.'  All have been removed for you."));
    if (m_harvest.boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents(sNewSpec,
                                                                               eSaveToStaticExt->text())) {
        // When the text differs, textChanged carries the new name both into the settings and into
        // the built file name.
        eSaveToStaticFn->setText(sNewSpec);
        // setText raises no change event when the text stays the same.
        buForEventHandlerToSetFilenameClick();
        m_harvest.SetCanWriteToImageFile(true);
    } else {
        Dialogs().ShowMessage(QStringLiteral("Sorry... not satisfactory... but you can try again!"));
    }
}

void TGX512f1::buChangeImageFileSpecClick()
{
    ChangeImageDestSpec();
}

void TGX512f1::buForEventHandlerToSetFilenameClick()
{
    m_harvest.BuildsSaveToStaticPathAndExtn(eSaveToStaticFn->text(), eSaveToStaticExt->text());
}

void TGX512f1::UpdateLegendLabels()
{
    // Captions 0 and 2 name the two reference levels, 1 and 3 the channels drawn.
    const TGX512Settings& s = m_harvest.Settings().file;
    SetLegendLabel(GX512_graph_f1->laColor0, s.sChannelCaption[0], s.clAColor[0]);
    SetLegendLabel(GX512_graph_f1->laColor1, s.sChannelCaption[1], s.clPColor[1]);
    // Caption 2 goes with clAColor[1], not [2]: the reference levels number their colours 0 and 1,
    // while a channel's colour has the same index as its caption.
    SetLegendLabel(GX512_graph_f1->laColor2, s.sChannelCaption[2], s.clAColor[1]);
    SetLegendLabel(GX512_graph_f1->laColor3, s.sChannelCaption[3], s.clPColor[3]);
}

// ---- Lifecycle ----

void TGX512f1::CloseFromSignal()
{
    // Swapped before any box is closed, because code that was waiting for that box may run on and
    // show a message of its own.
    m_dialogs = std::make_shared<TStderrDialogs>(); // the close's messages, too
    // A modal box (one the user opened) would hold up the close until someone clicks it;
    // nobody will.
    if (QWidget* box = QApplication::activeModalWidget())
        box->close();
    // Ends in closeEvent just as a click on Quit does, so the records and the settings are still
    // written.
    close();
}

void TGX512f1::ShowEscapedError(const char* sWhat)
{
    // The text is decoded in the system's local 8-bit encoding, not as Latin-1 like the fixed
    // messages here.
    Dialogs().ShowError(QString::fromLocal8Bit(sWhat));
}

void TGX512f1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Losing activation raises the same event; only gaining it counts here.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Guarded([this] { FormActivate(); });
}

void TGX512f1::closeEvent(QCloseEvent* event)
{
    // Starts as false, so the window stays open unless FormCloseQuery gets as far as giving its
    // consent.
    bool CanClose = false;
    Guarded([&] { FormCloseQuery(CanClose); });
    if (!CanClose) {
        event->ignore();
        return;
    }
    // The harvest writes its records and saves the settings, now or, during a fetch, once
    // the fetch has given up; it then reports Closed, which ends the program.
    m_harvest.RequestClose();
    // During a fetch the harvest is not closed yet, so this close is refused and the window stays.
    // When Closed comes, the slot made in the constructor calls close() again; that second pass
    // finds boClosed() true and is accepted. RequestClose is thus called on both passes.
    if (!m_harvest.boClosed()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TGX512f1::resizeEvent(QResizeEvent* event)
{
    // m_anchors is made in the constructor's initializer list, so it exists before any resize can
    // arrive. FormResize runs after the controls have moved.
    m_anchors->Apply(event->size());
    FormResize();
}

bool TGX512f1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == eHowOften && event->type() == QEvent::FocusIn)
        Guarded([this] { eHowOftenEnter(); });
    // The filter only watches: the base class returns false for the event, so the box still gets
    // its focus in the normal way.
    return QWidget::eventFilter(watched, event);
}
