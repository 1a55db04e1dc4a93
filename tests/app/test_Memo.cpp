// The display memo as the user meets it, shown offscreen: what a new line repaints, what the
// view then shows, and selecting and copying with the mouse and the keyboard.

#include "app/Memo.h"
#include "app/TGX512_readings_f1.h"
#include "tests/common/GX512Rig.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The region of every paint of a widget.
class TPaints : public QObject {
public:
    explicit TPaints(QWidget* w) { w->installEventFilter(this); }
    QRegion r;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            r += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

void Show(TMemo& me)
{
    me.resize(300, 150);
    me.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&me));
    // the lines drawn are measured, which may show the horizontal scroll bar
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// A memo that the user may edit shows a caret while it has the focus.
void NoCaret(TMemo& me)
{
    me.clearFocus();
    QApplication::processEvents();
}

QStringList lsNumbered(int iFrom, int iTo)
{
    QStringList ls;
    for (int i = iFrom; i < iTo; ++i)
        ls << QStringLiteral("reading %1 ,0,255,0512, +215,0487, -012,1").arg(i, 5, 10, QLatin1Char('0'));
    return ls;
}

// A line added to a memo whose view follows its end paints the new line and the rows below
// it, not every line in view, and the view then shows what a memo freshly filled with the
// same lines shows; so does a memo that the user may edit but has not.
TEST(MemoView, ANewLinePaintsOnlyItsRowsAndShowsWhatAFreshMemoShows)
{
    struct {
        const char* sCase;
        int nBefore, nBound; // lines before the new one; the memo's bound (0: none)
        bool boEditable;
    } const table[] = {
        {"the view not yet full", 3, 0, false},
        {"the view full, the memo growing", 40, 0, false},
        {"the memo at its bound, the oldest line going", 40, 40, false},
        {"a long memo growing: its scroll bar's handle moves by less than a pixel", 3000, 0, false},
        {"editable, the view not yet full", 3, 0, true},
        {"editable, the view full, the memo growing", 40, 0, true},
        {"editable, at its bound, the oldest line going", 40, 40, true},
        {"editable, a long memo growing", 3000, 0, true},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.sCase);
        TMemo me;
        me.setReadOnly(!c.boEditable);
        if (c.nBound > 0)
            me.KeepNewestLines(c.nBound);
        me.addLines(lsNumbered(0, c.nBefore));
        Show(me);
        NoCaret(me);
        TPaints paints(me.viewport()), paintsBars(me.verticalScrollBar());
        me.add(QStringLiteral("the new line"));
        QApplication::processEvents();
        if (c.nBefore >= 3000) {
            EXPECT_TRUE(paintsBars.r.isEmpty());
        }
        const int iRow = me.fontMetrics().height();
        EXPECT_FALSE(paints.r.isEmpty());
        // the new line, the empty row below it and the part of a row at the view's foot
        EXPECT_LE(paints.r.boundingRect().height(), 3 * iRow);
        EXPECT_EQ(me.line(me.count() - 1), u"the new line"_s);

        TMemo meFresh;
        meFresh.setReadOnly(!c.boEditable);
        if (c.nBound > 0)
            meFresh.KeepNewestLines(c.nBound);
        meFresh.addLines(me.lines());
        Show(meFresh);
        NoCaret(meFresh);
        EXPECT_EQ(me.verticalScrollBar()->value(), meFresh.verticalScrollBar()->value());
        EXPECT_TRUE(me.viewport()->grab().toImage() == meFresh.viewport()->grab().toImage());
    }
}

// The user drags over the shown text and copies it with Ctrl+C: the clipboard holds the
// characters between the press and the release, the lines joined by line breaks; Ctrl+A takes everything, a
// double click a word.
TEST(MemoView, MouseSelectionAndTheKeysCopyTheShownText)
{
    TMemo me;
    me.addLines({u"alpha one"_s, u"beta two"_s, u"gamma three"_s});
    Show(me);
    const QFontMetrics fm = me.fontMetrics();
    const auto at = [&](int iLine, const QString& sBefore) {
        return QPoint(4 + fm.horizontalAdvance(sBefore), 4 + iLine * fm.height() + fm.height() / 2);
    };
    struct {
        const char* sCase;
        QPoint ptFrom, ptTo;
        QString sCopied;
    } const table[] = {
        {"within a line", at(0, u"alpha "_s), at(0, u"alpha one"_s), u"one"_s},
        {"across lines", at(0, u"al"_s), at(1, u"beta"_s), u"pha one\nbeta"_s},
        {"upwards", at(2, u"gamma"_s), at(1, u"beta "_s), u"two\ngamma"_s},
        {"below the last line, its break too", at(1, u""_s), QPoint(10, 140), u"beta two\ngamma three\n"_s},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.sCase);
        QApplication::clipboard()->clear();
        QTest::mousePress(me.viewport(), Qt::LeftButton, Qt::NoModifier, c.ptFrom);
        QTest::mouseMove(me.viewport(), c.ptTo);
        QTest::mouseRelease(me.viewport(), Qt::LeftButton, Qt::NoModifier, c.ptTo);
        QTest::keyClick(&me, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), c.sCopied);
    }
    QTest::keyClick(&me, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&me, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"alpha one\nbeta two\ngamma three\n"_s);

    // A selection stays on its lines while new ones come and the oldest go.
    me.KeepNewestLines(3);
    QTest::mousePress(me.viewport(), Qt::LeftButton, Qt::NoModifier, at(1, u""_s));
    QTest::mouseMove(me.viewport(), at(1, u"beta"_s));
    QTest::mouseRelease(me.viewport(), Qt::LeftButton, Qt::NoModifier, at(1, u"beta"_s));
    me.add(u"delta four"_s);
    QTest::keyClick(&me, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"beta"_s);
    QTest::mouseDClick(me.viewport(), Qt::LeftButton, Qt::NoModifier, at(2, u"del"_s));
    QTest::keyClick(&me, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"delta"_s);
}

} // namespace

// Once the user edits the buffer memo, its editor fills the memo's place in the window, at its
// first size and after every resize, as the window's anchors stretch it.
TEST(MemoView, AnEditableMemoFillsItsPlace)
{
    QWidget window;
    TMemo* const me = new TMemo(&window);
    me->setReadOnly(false);
    me->setGeometry(419, 219, 378, 130);
    window.resize(800, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(me, Qt::Key_X);
    const QPlainTextEdit* const pEdit = me->findChild<QPlainTextEdit*>();
    ASSERT_NE(pEdit, nullptr);
    EXPECT_EQ(pEdit->geometry(), me->rect());
    me->resize(500, 90);
    QCoreApplication::processEvents();
    EXPECT_EQ(pEdit->geometry(), me->rect());
    EXPECT_EQ(pEdit->geometry().size(), QSize(500, 90));
}

namespace {

// The editor of a memo, while it shows.
const QPlainTextEdit* pShownEditor(const TMemo& me)
{
    for (const QPlainTextEdit* p : me.findChildren<QPlainTextEdit*>())
        if (p->isVisible())
            return p;
    return nullptr;
}

// A memo that the user may edit, in a window with another field to move the focus to.
struct TEditRig {
    QWidget window;
    TMemo* me = new TMemo(&window);
    QLineEdit* other = new QLineEdit(&window);
    TEditRig()
    {
        me->setReadOnly(false);
        me->setGeometry(0, 0, 300, 150);
        other->setGeometry(0, 160, 300, 24);
        window.resize(300, 190);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QPoint at(int iLine, const QString& sBefore) const
    {
        const QFontMetrics fm = me->fontMetrics();
        const int iTop = me->verticalScrollBar()->value();
        return {4 + fm.horizontalAdvance(sBefore), 4 + (iLine - iTop) * fm.height() + fm.height() / 2};
    }
};

} // namespace

// The user clicks into an editable memo and types: the keys edit that line at that place,
// the first keystroke too, in the editor that came with the first key; a selection is typed
// over. Once the focus has gone elsewhere, the program's next line keeps the user's edit, and
// the memo is its lean view again: the line after paints only its rows.
TEST(MemoEditing, TypedKeysEditTheLineAndTheNextLineOfTheProgramKeepsTheEdit)
{
    TEditRig rig;
    TMemo& me = *rig.me;
    me.addLines(lsNumbered(0, 40));
    QApplication::processEvents();
    me.verticalScrollBar()->setValue(10);
    EXPECT_EQ(pShownEditor(me), nullptr);
    const QString s12 = me.line(12);
    QTest::mouseClick(me.viewport(), Qt::LeftButton, Qt::NoModifier, rig.at(12, s12.left(13)));
    EXPECT_TRUE(me.hasFocus());
    EXPECT_EQ(pShownEditor(me), nullptr); // a click edits nothing
    QTest::keyClicks(QApplication::focusWidget(), u"AB"_s);
    const QPlainTextEdit* const pEdit = pShownEditor(me);
    ASSERT_NE(pEdit, nullptr);
    EXPECT_TRUE(pEdit->hasFocus());
    EXPECT_EQ(pEdit->verticalScrollBar()->value(), 10); // the view stayed where it was
    EXPECT_EQ(me.line(12), s12.left(13) + u"AB"_s + s12.mid(13));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(me.line(12), s12.left(13) + u"A"_s + s12.mid(13));

    // a program's line while the user edits goes into the editor
    me.add(u"while editing"_s);
    EXPECT_EQ(pShownEditor(me), pEdit);
    const QStringList lsEdited = me.lines();
    EXPECT_EQ(lsEdited.last(), u"while editing"_s);

    rig.other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(me.lines(), lsEdited); // nothing changes until the program's next change
    me.add(u"after editing"_s);
    EXPECT_EQ(pShownEditor(me), nullptr);
    EXPECT_EQ(me.lines(), lsEdited + QStringList{u"after editing"_s});
    EXPECT_FALSE(me.isReadOnly());
    me.verticalScrollBar()->setValue(me.verticalScrollBar()->maximum());
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    TPaints paints(me.viewport());
    me.add(u"the next line"_s);
    QApplication::processEvents();
    EXPECT_FALSE(paints.r.isEmpty());
    EXPECT_LE(paints.r.boundingRect().height(), 3 * me.fontMetrics().height());

    // A selection made in the view is what the first key types over.
    const QString s3 = me.line(me.count() - 3);
    me.setFocus();
    QTest::mousePress(me.viewport(), Qt::LeftButton, Qt::NoModifier, rig.at(me.count() - 3, s3.left(8)));
    QTest::mouseMove(me.viewport(), rig.at(me.count() - 3, s3.left(13)));
    QTest::mouseRelease(me.viewport(), Qt::LeftButton, Qt::NoModifier, rig.at(me.count() - 3, s3.left(13)));
    ASSERT_EQ(me.selectedText(), s3.mid(8, 5));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z);
    EXPECT_EQ(me.line(me.count() - 3), s3.left(8) + u"z"_s + s3.mid(13));
}

// The editor's own menu comes with the right button, and the memo stays as the user left it
// while the menu is open.
TEST(MemoEditing, TheContextMenuIsTheEditorsOwn)
{
    TEditRig rig;
    TMemo& me = *rig.me;
    me.addLines({u"alpha"_s, u"beta"_s});
    bool boSeen = false, boRan = false;
    QTimer::singleShot(0, [&] {
        boRan = true;
        const QWidget* const menu = QApplication::activePopupWidget();
        boSeen = menu && pShownEditor(me) != nullptr &&
                 menu->findChildren<QAction*>().size() >= 5; // Undo, Cut, Paste...
        me.add(u"while the menu is open"_s);
        boSeen = boSeen && pShownEditor(me) != nullptr;
        if (QWidget* w = QApplication::activePopupWidget())
            w->close();
    });
    const QPoint pt = rig.at(0, u"al"_s);
    QContextMenuEvent e(QContextMenuEvent::Mouse, pt, me.viewport()->mapToGlobal(pt));
    QApplication::sendEvent(me.viewport(), &e);
    EXPECT_TRUE(QTest::qWaitFor([&] { return boRan; }));
    EXPECT_TRUE(boSeen);
    EXPECT_EQ(me.lines(), (QStringList{u"alpha"_s, u"beta"_s, u"while the menu is open"_s}));
}

// A focused editable view shows a caret that blinks at the platform's flash time, each blink
// repainting the caret's small rect only; a read-only memo or one without the focus has none.
TEST(MemoEditing, AFocusedEditableViewBlinksItsCaretInItsRectOnly)
{
    const int iFlash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(200);
    for (const bool boEditable : {true, false}) {
        SCOPED_TRACE(boEditable ? "editable" : "read-only");
        TEditRig rig;
        TMemo& me = *rig.me;
        me.setReadOnly(!boEditable);
        me.addLines({u"alpha"_s, u"beta"_s});
        QTest::mouseClick(me.viewport(), Qt::LeftButton, Qt::NoModifier, rig.at(1, u"be"_s));
        ASSERT_TRUE(me.hasFocus());
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        TPaints paints(me.viewport());
        QTest::qWait(450); // two blinks or more
        if (!boEditable) {
            EXPECT_TRUE(paints.r.isEmpty());
            continue;
        }
        const QRect r = paints.r.boundingRect();
        EXPECT_FALSE(r.isEmpty());
        EXPECT_LE(r.width(), 3);
        EXPECT_EQ(r.height(), me.fontMetrics().height());
        EXPECT_NEAR(r.center().x(), rig.at(1, u"be"_s).x(), 2);
        rig.other->setFocus();
        QApplication::processEvents();
        paints.r = {};
        QTest::qWait(450);
        EXPECT_TRUE(paints.r.isEmpty()); // no caret and no timer without the focus
        EXPECT_EQ(pShownEditor(me), nullptr);
    }
    QApplication::setCursorFlashTime(iFlash);
}

// The developer-message memo, the raw memo and the readings memo may be edited by the user,
// as the buffer memo; the log memo only shows.
TEST(MemoEditing, TheWindowsMemosThatTheUserMayEdit)
{
    TGX512Rig rig;
    TGX512_readings_f1& re = *rig.windows->GX512_readings_f1;
    for (const TMemo* me : {re.meTmpMemoForDevelMsgs, re.meReadings, rig.f1->meRawFromDevice,
                            rig.f1->meBufferForDataToGoToDataFile}) {
        SCOPED_TRACE(me->objectName().toStdString());
        EXPECT_FALSE(me->isReadOnly());
    }
    EXPECT_TRUE(rig.f1->meLog->isReadOnly());
}

// Text dropped on an editable memo goes in where it is dropped; a read-only memo takes none.
TEST(MemoEditing, DroppedTextGoesInWhereItIsDropped)
{
    for (const bool boEditable : {true, false}) {
        SCOPED_TRACE(boEditable ? "editable" : "read-only");
        TEditRig rig;
        TMemo& me = *rig.me;
        me.setReadOnly(!boEditable);
        me.addLines({u"alpha"_s, u"beta"_s});
        QMimeData md;
        md.setText(u"XY"_s);
        const QPoint pt = rig.at(1, u"be"_s);
        QDragEnterEvent enter(pt, Qt::CopyAction, &md, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(me.viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), boEditable);
        if (!boEditable)
            continue;
        QDropEvent drop(pt, Qt::CopyAction, &md, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(me.viewport(), &drop);
        EXPECT_EQ(me.lines(), (QStringList{u"alpha"_s, u"beXYta"_s}));
    }
}

// Keys that edit nothing keep an editable memo the lean view: the modifiers alone, Select All
// and Copy, which copies what the view shows.
TEST(MemoEditing, CopyAndSelectAllKeepTheView)
{
    TEditRig rig;
    TMemo& me = *rig.me;
    me.addLines({u"alpha"_s, u"beta"_s});
    QTest::mouseClick(me.viewport(), Qt::LeftButton, Qt::NoModifier, rig.at(1, u"be"_s));
    ASSERT_TRUE(me.hasFocus());
    QApplication::clipboard()->clear();
    QTest::keyClick(&me, Qt::Key_Shift);
    QTest::keyClick(&me, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyClick(&me, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&me, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(pShownEditor(me), nullptr);
    EXPECT_EQ(QApplication::clipboard()->text(), u"alpha\nbeta\n"_s);
}
