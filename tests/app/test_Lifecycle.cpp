// The windows' creation, first and later activations, closing, and the three commands.
// The harvest's own start and close are in tests/core.

#include "app/TGX512_graph_f1.h"
#include "app/TGX512_readings_f1.h"
#include "app/TImage.h"
#include "tests/common/GX512Rig.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives the windows and their harvest through a TGX512Rig and compares labels, memo lines, the
// clipboard and the recorded dialog messages with fixed texts. A test that needs settings has them
// written to the rig's folder before the windows are made, since they are read at creation. Making
// the rig only creates the windows; start-up is a separate step that a test takes by calling
// Activate, so the state before and after it can be checked apart. The memo line tests need no
// settings, and one of them uses a bare TMemo without a rig.
const QStringList kDevelStart{QStringLiteral("Watch this memo for error messages"), QString(34, u'-')};
const QStringList kBufferHeadings = QLines(lsRunHeadingLines());
const QStringList kReadingsStart{QStringLiteral("One moment please."),
                                 QStringLiteral("Raw data and format code returned by server..."),
                                 QStringLiteral("One moment please...")};

// The count's label moves at every tick, the idle cycles included, while the harvest's
// next read or scroll is far off.
TEST(CycleLabel, CountsTheIdleCyclesAsTheirTicksCome)
{
    // A period of 25 ms brings the eighth tick after about 200 ms, while a read every 1000 cycles
    // and the scroll at 240 stay out of reach.
    TGX512Rig rig([](TGX512Seams& seams, const TTempWorkDir& dir) {
        seams.msCyclePeriod = std::chrono::milliseconds(25);
        WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")),
                       "[MainElements]\r\nIPAddr=127.0.0.1:1\r\nHowOftenCrudeControl=1000\r\n");
    });
    rig.Activate();
    rig.core->CycleTimer()->start(); // next due: the scroll at cycle 240, 6 s away
    QElapsedTimer t;
    t.start();
    // The exact text is awaited, so a label that stands still or jumps past 8 runs into the 3 s
    // limit and fails the check below instead of hanging the test. The limit also ends well before
    // the scroll is due.
    while (rig.f1->laCycles->text() != QStringLiteral("Cycles: 8") && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    rig.core->RequestClose();
    EXPECT_EQ(rig.f1->laCycles->text(), QStringLiteral("Cycles: 8"));
}

TEST(Creation, SetsStartValuesAndLeavesTheTimerOff)
{
    // Activate is not called here, so every value checked below comes from creation alone.
    TGX512Rig rig;
    TGX512f1& f = *rig.f1;
    QTimer* Timer1 = rig.core->CycleTimer();
    EXPECT_EQ(f.windowTitle(),
              QStringLiteral(
                  "GX512- Harvest data from HTTP server. Ver: Fork-of-31-Jan-19. Vers of fork:05 Mar 19."));
    EXPECT_EQ(f.laTmp->text(), QStringLiteral("Welcome"));
    EXPECT_EQ(f.laCycles->text(), QStringLiteral("Cycles: 0"));
    EXPECT_FALSE(Timer1->isActive());
    EXPECT_FALSE(f.eSaveToStaticFn->isEnabled());
    EXPECT_FALSE(f.eSaveToStaticExt->isEnabled());
    // isVisible() is false for any child of a window that is not shown and would prove nothing;
    // isHidden() tells that the widget itself is hidden and would stay so when its window is
    // shown.
    for (QWidget* w : {static_cast<QWidget*>(f.eHowOften), static_cast<QWidget*>(f.eTimeFrmHr),
                       static_cast<QWidget*>(f.eCodeDataInSrc), static_cast<QWidget*>(f.buSaveBMP),
                       static_cast<QWidget*>(f.buForEventHandlerToSetFilename)})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_EQ(rig.windows->GX512_graph_f1->imGraph->size(), QSize(700, 200));
    EXPECT_FALSE(f.boMainFormActivateExecutedAlready);
    // The companions do not exist yet while the main window is being created.
    EXPECT_EQ(rig.Lines(rig.windows->GX512_readings_f1->meTmpMemoForDevelMsgs),
              QStringList{QStringLiteral("meTmpMemoForDevelMsgs")});
}

TEST(Activation, TheFirstStartsUp)
{
    TGX512Rig rig;
    rig.Activate();
    TGX512f1& f = *rig.f1;
    EXPECT_TRUE(f.boMainFormActivateExecutedAlready);
    // Only the first two lines are compared, so messages that follow them do not matter. They also
    // show that start-up replaced the memo's own name, which it held after creation.
    EXPECT_EQ(rig.DevelLines().mid(0, 2), kDevelStart);
    EXPECT_EQ(rig.Lines(f.meBufferForDataToGoToDataFile), kBufferHeadings);
    EXPECT_EQ(rig.Lines(f.meLog), QStringList{});
    EXPECT_EQ(rig.Lines(rig.windows->GX512_readings_f1->meReadings), kReadingsStart);
}

TEST(Activation, LaterOnesClearNothingAndMakeNothingNew)
{
    TGX512Rig rig;
    rig.Activate();
    TGX512f1& f = *rig.f1;
    // These added lines are markers. A later activation that cleared a memo would remove them, and
    // one that wrote the headings or start lines again would put something after them; checking
    // the last line catches both.
    f.meBufferForDataToGoToDataFile->add(QStringLiteral("a record"));
    rig.windows->GX512_readings_f1->meTmpMemoForDevelMsgs->add(QStringLiteral("a message"));
    rig.core->CycleTimer()->stop(); // so that a restart would show
    rig.Activate();
    EXPECT_EQ(rig.Lines(f.meBufferForDataToGoToDataFile).last(), QStringLiteral("a record"));
    EXPECT_EQ(rig.DevelLines().last(), QStringLiteral("a message"));
    EXPECT_FALSE(rig.core->CycleTimer()->isActive());
}

// The information address is the settings key InfoURL; by default there is none.
const char* const ksInfoURL = "https://gx.example.net/docs/gx512.html";
const QString ksNoInfoURL =
    QStringLiteral("No information address is set (settings file: InfoURL in [MainElements]).");
const QString ksMaker =
    QStringLiteral("GX512, a data harvester for small networked devices, by the GX512 team.");

// The tests that use this rig never call Activate: the address must already be in the label and
// behind the buttons once the windows are made.
std::unique_ptr<TGX512Rig> RigWithInfoURL()
{
    return std::make_unique<TGX512Rig>([](TGX512Seams&, const TTempWorkDir& dir) {
        WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")),
                       std::string("[MainElements]\r\nInfoURL=") + ksInfoURL + "\r\n");
    });
}

TEST(Commands, HelpShowsFourLinesWithTheAddress)
{
    const auto rig = RigWithInfoURL();
    rig->f1->buHelp->click();
    // The address is broken after the slash that ends the host, not at its last slash, so
    // "docs/gx512.html" stays whole on the fourth line, indented two spaces deeper.
    EXPECT_EQ(
        rig->dialogs->lsMessages,
        QStringList{ksMaker +
                    QStringLiteral("\nInformation at....\n  https://gx.example.net/\n    docs/gx512.html")});
    EXPECT_EQ(rig->f1->laInfoDocs->text(), QStringLiteral("Information: ") + QLatin1String(ksInfoURL));
}

TEST(Commands, CopyAddressTellsThenCopies)
{
    const auto rig = RigWithInfoURL();
    // Emptied first, so that an address left by an earlier test cannot satisfy the check below.
    QApplication::clipboard()->clear();
    rig->f1->buInfoURLToClipBrd->click();
    EXPECT_EQ(rig->dialogs->lsMessages,
              QStringList{QStringLiteral("Ok... URL has been copied to your clipboard")});
    EXPECT_EQ(QApplication::clipboard()->text(), QLatin1String(ksInfoURL));
}

TEST(Commands, WithoutAnAddressHelpAndCopySaySoAndNothingIsCopied)
{
    TGX512Rig rig;
    EXPECT_EQ(rig.f1->laInfoDocs->text(), ksNoInfoURL);
    rig.f1->buHelp->click();
    // A known text is better than an empty clipboard here: it also shows a copy that puts an empty
    // text there.
    QApplication::clipboard()->setText(QStringLiteral("the user's own"));
    rig.f1->buInfoURLToClipBrd->click();
    // The recorded messages pile up in the order of the clicks, so one comparison covers both
    // commands and shows that neither gave a second message.
    EXPECT_EQ(rig.dialogs->lsMessages,
              (QStringList{ksMaker + QStringLiteral("\n") + ksNoInfoURL,
                           ksNoInfoURL + QStringLiteral(" Nothing was copied to your clipboard.")}));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("the user's own"));
}

TEST(Closing, QuitClosesWithoutAsking)
{
    TGX512Rig rig;
    rig.Activate();
    bool boClosed = false;
    QObject::connect(rig.core, &THarvest::Closed, [&] { boClosed = true; });
    // Without this the window would not be visible in the first place, and the last check would
    // pass even if Quit did nothing.
    rig.f1->show();
    rig.f1->buQuit->click();
    // No events are served between the click and this check, so Closed must be emitted while the
    // click is still being handled.
    EXPECT_TRUE(boClosed);
    EXPECT_FALSE(rig.f1->isVisible());
}

// Months of readings must not fill the memory: the display memos keep their newest lines,
// while the buffer memo keeps every record that is not yet on disk.
TEST(Memos, DisplayMemosKeepTheirNewest1000LinesAndTheBufferKeepsAll)
{
    TGX512Rig rig;
    rig.Activate();
    TGX512_readings_f1& re = *rig.windows->GX512_readings_f1;
    for (TMemo* me :
         {rig.f1->meLog, re.meReadings, re.meTmpMemoForDevelMsgs, rig.f1->meBufferForDataToGoToDataFile})
        for (int i = 0; i < 1500; ++i)
            me->add(QStringLiteral("line %1").arg(i));
    for (TMemo* me : {rig.f1->meLog, re.meReadings, re.meTmpMemoForDevelMsgs}) {
        SCOPED_TRACE(me->objectName().toStdString());
        EXPECT_EQ(me->count(), 1000);
        EXPECT_EQ(me->line(0), QStringLiteral("line 500"));
        EXPECT_EQ(me->line(999), QStringLiteral("line 1499"));
    }
    TMemo* meBuffer = rig.f1->meBufferForDataToGoToDataFile;
    EXPECT_EQ(meBuffer->count(), 1502); // after the two heading lines
    EXPECT_EQ(meBuffer->line(2), QStringLiteral("line 0"));
    EXPECT_FALSE(meBuffer->isUndoRedoEnabled()); // no history of the program's own edits piles up
}

// A new page replaces only the lines that differ when it has as many lines as the old one;
// whatever the memo held, it then holds the new lines, each ending in its break.
TEST(Memos, SetLinesLeavesExactlyTheNewLines)
{
    // The last two cases are those where counting lines misleads. "a\nb\ntyped" has three lines
    // like its replacement, but the third has no break, and the result must still end in one.
    // "b\nc" is one string of two, yet fills two lines of the memo.
    struct {
        const char* sCase;
        QString sBefore; // the memo's text
        QStringList lsNew;
    } const table[] = {
        {"one line differs",
         QStringLiteral("a\nb\nc\n"),
         {QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("c")}},
        {"none differs",
         QStringLiteral("a\nb\nc\n"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"all differ, one now empty",
         QStringLiteral("a\nb\nc\n"),
         {QStringLiteral("x"), QStringLiteral(""), QStringLiteral("zz")}},
        {"more lines",
         QStringLiteral("a\nb\n"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"fewer lines", QStringLiteral("a\nb\nc\n"), {QStringLiteral("a")}},
        {"to nothing", QStringLiteral("a\nb\n"), {}},
        {"from nothing", QStringLiteral(""), {QStringLiteral("a"), QStringLiteral("b")}},
        {"text typed after the last break",
         QStringLiteral("a\nb\ntyped"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"a new line holds a break", QStringLiteral("a\nb\n"), {QStringLiteral("a"), QStringLiteral("b\nc")}},
    };
    for (const bool boReadOnly : {true, false})
        for (const auto& c : table) {
            SCOPED_TRACE(c.sCase + std::string(boReadOnly ? ", read-only" : ", editable"));
            TMemo me;
            me.setReadOnly(boReadOnly);
            me.setPlainText(c.sBefore);
            me.setLines(c.lsNew);
            // One break follows each string, the last included, so an empty list expects an empty
            // text and not a lone break.
            QString sExpected;
            for (const QString& s : c.lsNew)
                sExpected += s + QStringLiteral("\n");
            EXPECT_EQ(me.toPlainText(), sExpected);
        }
}

TEST(ErrorsAtTheEdge, AnEscapingErrorIsShownAndTheProgramGoesOn)
{
    TGX512Rig rig;
    // The exception must be caught inside Guarded: if it got out, the test would end here and the
    // check of the message would not be reached.
    rig.f1->Guarded([] { throw std::runtime_error("disk on fire"); });
    EXPECT_EQ(rig.dialogs->lsMessages, QStringList{QStringLiteral("disk on fire")});
}

// Window places from the settings at the ends of their range are brought within what a
// screen and a QRect can hold: no edge overflows, no size is empty, and the places saved
// at close are read back the same way.
TEST(WindowPlaces, ExtremeValuesFromTheSettingsAreKeptWithinBounds)
{
    // The large numbers are the ends of a 32-bit int, where a right edge computed as left + width
    // - 1 would overflow; -1 and -7 try sizes that are negative but small.
    const std::string sIni = "[WindowPosnAndSize]\r\nMainLeft=2147483647\r\nMainTop=-2147483648\r\n"
                             "MainWidth=2147483647\r\nMainHeight=-2147483648\r\n"
                             "ReadingsLeft=-2147483648\r\nReadingsTop=2147483647\r\n"
                             "ReadingsWidth=-1\r\nReadingsHeight=2147483647\r\n"
                             "GraphLeft=2147483647\r\nGraphTop=2147483647\r\nGraphHeight=-7\r\n";
    // The frame is checked as well as the inside, because a title bar and borders can reach past a
    // bound that the inside still keeps. The limits fit each other: a left of 16384 with the
    // largest width, 16384, has its right edge at 32767.
    const auto Within = [](const QWidget* w) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QRect rInner = w->geometry();
        EXPECT_GE(rInner.width(), 1);
        EXPECT_GE(rInner.height(), 1);
        EXPECT_LE(rInner.width(), 16384);
        EXPECT_LE(rInner.height(), 16384);
        for (const QRect& r : {rInner, w->frameGeometry()}) {
            EXPECT_LE(r.left(), r.right()); // an edge that overflowed would come before the other
            EXPECT_LE(r.top(), r.bottom());
            for (const int i : {r.left(), r.right(), r.top(), r.bottom()}) {
                EXPECT_GE(i, -32768);
                EXPECT_LE(i, 32767);
            }
        }
    };
    std::string sSaved;
    {
        const auto rig = RigWithSettings(sIni);
        rig->windows->ShowAll();
        rig->Activate();
        QCoreApplication::processEvents();
        for (const QWidget* w : {static_cast<const QWidget*>(rig->f1),
                                 static_cast<const QWidget*>(rig->windows->GX512_readings_f1.get()),
                                 static_cast<const QWidget*>(rig->windows->GX512_graph_f1.get())})
            Within(w);
        // Closing writes the places to the settings file, so the file is read after it, and while
        // the rig that owns the folder still exists.
        rig->f1->close();
        sSaved = ReadFileBytes(rig->SettingsFile());
    }
    // The second run starts from the corrected places, in a new rig, so values that were bounded
    // on screen but saved in a form that reads back badly would show here.
    const auto rig = RigWithSettings(sSaved);
    rig->Activate();
    for (const QWidget* w : {static_cast<const QWidget*>(rig->f1),
                             static_cast<const QWidget*>(rig->windows->GX512_readings_f1.get()),
                             static_cast<const QWidget*>(rig->windows->GX512_graph_f1.get())})
        Within(w);
}

} // namespace
